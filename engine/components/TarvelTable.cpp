#include "engine/components/TarvelTable.h"

#include <algorithm>

#include "engine/components/TarvelDatabase.h"
#include "engine/cursor/DataCursor.h"
#include "platform/data/Strings.h"

namespace tarvel {

TTarvelTable::TTarvelTable(data::TComponent* AOwner)
    : TTarvelDBDataSet(AOwner),
      FTarvelFieldDefs(std::make_unique<TTarvelFieldDefs>(this)),
      FTarvelIndexDefs(std::make_unique<TTarvelIndexDefs>(this)) {}

TTarvelTable::~TTarvelTable() { DestroyDataSet(); }

// ---- names -------------------------------------------------------------------------------

void TTarvelTable::SetTableName(const std::string& Value) {
  if (IsLoading()) {
    FTableName = Value;
    return;
  }
  std::string name = Value;
  std::replace(name.begin(), name.end(), '/', '\\');
  if (name == FTableName) return;
  CheckInactive();
  const bool isPath = name.find(':') != std::string::npos || name.find('\\') != std::string::npos;
  if (isPath) {
    const std::size_t split = name.find_last_of("\\:") + 1;
    SetDatabaseName(name.substr(0, split));
    FTableName = name.substr(split);
  } else {
    FTableName = name;
  }
  DataEvent(data::TDataEvent::dePropertyChange, 0);
}

void TTarvelTable::SetExclusive(bool Value) {
  if (Value == FExclusive) return;
  CheckInactive();
  FExclusive = Value;
}

void TTarvelTable::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

// ---- cursors -----------------------------------------------------------------------------

TDataCursor* TTarvelTable::CreateTemporaryCursor(bool Open, bool Exclusive) {
  auto cursor = std::make_unique<TDataCursor>(DBHandle(), false);
  cursor->SetTableName(ToEngine(FTableName));
  cursor->SetExclusive(Exclusive);
  cursor->SetReadOnly(FReadOnly);
  if (Open) cursor->OpenCursor(false, false);
  return cursor.release();
}

void TTarvelTable::FreeTemporaryCursor(TDataCursor*& Cursor) {
  if (Cursor == nullptr || Cursor == FHandle) return;
  delete Cursor;  // closes it
  Cursor = nullptr;
}

template <typename Work>
void TTarvelTable::WithCursor(int Flag, Work&& W) {
  SetUseFlag(Flag, true);
  TDataCursor* cursor = nullptr;
  try {
    cursor = FHandle != nullptr ? FHandle : CreateTemporaryCursor(true, false);
    W(*cursor);
  } catch (...) {
    FreeTemporaryCursor(cursor);
    SetUseFlag(Flag, false);
    throw;
  }
  FreeTemporaryCursor(cursor);
  SetUseFlag(Flag, false);
}

TDataCursor* TTarvelTable::CreateCursorHandle() {
  if (FTableName.empty()) data::DatabaseError(SNoTableName, this);
  FTarvelIndexDefs->Updated = false;
  TDataCursor* cursor = CreateTemporaryCursor(false, FExclusive);
  try {
    cursor->OpenCursor(false, false);
    FReadOnly = cursor->ReadOnly();
    const std::string index = ResolveIndexName(FIndexName, FFieldsIndex);
    if (!index.empty()) cursor->SetIndexName(ToEngine(index));
  } catch (...) {
    delete cursor;
    throw;
  }
  return cursor;
}

void TTarvelTable::CursorOpened() { ResolveIndexName(FIndexName, FFieldsIndex); }

// ---- index selection ---------------------------------------------------------------------

std::string TTarvelTable::ResolveIndexName(const std::string& Text, bool FieldsIndex) {
  if (Text.empty()) return std::string();
  FTarvelIndexDefs->Update();
  return FieldsIndex ? FTarvelIndexDefs->FindIndexForFields(Text)->Name() : Text;
}

void TTarvelTable::SetIndex(const std::string& Text, bool FieldsIndex) {
  if (Active()) CheckBrowseMode();
  if (Text == FIndexName && FieldsIndex == FFieldsIndex) return;
  if (Active()) SwitchToIndex(ToEngine(ResolveIndexName(Text, FieldsIndex)));
  FIndexName = Text;
  FFieldsIndex = FieldsIndex;
  if (Active()) Resync(0);
}

// ---- definitions ---------------------------------------------------------------------------

void TTarvelTable::AddFieldDefinition(const TConvertedFieldDef& Definition) {
  TTarvelDBDataSet::AddFieldDefinition(Definition);
  if (Definition.DataType == data::ftUnknown) return;
  FAddingTableDef = true;
  try {
    FTarvelFieldDefs->Add(Definition.FieldNo, Definition.FieldName, Definition.DataType, Definition.Size,
                          Definition.Required, Definition.Default, Definition.Minimum, Definition.Maximum,
                          Definition.Description, static_cast<TFieldCharCase>(Definition.CharCase),
                          Definition.Compression);
  } catch (...) {
    FAddingTableDef = false;
    throw;
  }
  FAddingTableDef = false;
}

void TTarvelTable::ClearFieldDefinitions() {
  TTarvelDBDataSet::ClearFieldDefinitions();
  FClearingTableDef = true;
  FTarvelFieldDefs->Clear();
  FClearingTableDef = false;
}

void TTarvelTable::InitFieldDefs() {
  if (FTableName.empty()) data::DatabaseError(SNoTableName, this);
  WithCursor(4, [this](TDataCursor& Cursor) {
    ClearFieldDefinitions();
    for (std::uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
      const TFieldDefinition* def = Cursor.GetFieldDefinition(i);
      if (def->Hidden) continue;
      AddFieldDefinition(ConvertFieldDefinition(*def));
    }
  });
}

namespace {
std::string IndexFieldList(const TIndexDefinition& Def, const TTarvelFieldDefs& Fields, bool DescendingOnly) {
  std::string list;
  for (int k = 0; k < std::min<int>(Def.KeyFieldCount, 128); ++k) {
    if (DescendingOnly && Def.KeyDescendingFields[k] == 0) continue;
    const std::uint16_t number = Def.KeyFields[k];
    std::string name;
    if (number == 0xFFFF)
      name = "RecordID";
    else if (number == 0xFFFE)
      name = "RecordHash";
    else if (number >= 1 && number <= Fields.Count())
      name = Fields[number - 1]->Name();
    else
      continue;
    if (!list.empty()) list += ';';
    list += name;
  }
  return list;
}
}  // namespace

void TTarvelTable::UpdateIndexDefs() {
  if (FTarvelIndexDefs->Updated) return;
  WithCursor(5, [this](TDataCursor& Cursor) {
    if (FTarvelFieldDefs->Count() == 0) InitFieldDefs();
    FTarvelIndexDefs->Clear();
    for (int position = 0; position <= Cursor.IndexCount(); ++position) {
      const TIndexDefinition& def = Cursor.GetIndexDefinition(static_cast<std::uint8_t>(position));
      TTarvelIndexDef* item = FTarvelIndexDefs->AddIndexDef();
      const std::size_t length = std::min<std::size_t>(def.IndexName[0], sizeof(def.IndexName) - 1);
      item->SetName(FromEngine(std::string(reinterpret_cast<const char*>(def.IndexName) + 1, length)));
      item->SetFields(IndexFieldList(def, *FTarvelFieldDefs, false));
      item->SetDescFields(IndexFieldList(def, *FTarvelFieldDefs, true));
      std::uint8_t options = 0;
      if (position == 0) options |= data::ixPrimary;
      if (def.KeyDescending) options |= data::ixDescending;
      if (def.KeyCaseInsensitive) options |= data::ixCaseInsensitive;
      if (def.KeyUnique) options |= data::ixUnique;
      item->SetOptions(options);
      item->Compression = static_cast<TIndexCompression>(def.KeyCompressionType);
      item->NoKeyStatistics = def.NoKeyStatistics != 0;
    }
  });
  FTarvelIndexDefs->Updated = true;
}

void TTarvelTable::GetIndexNames(data::TStrings& List) {
  FTarvelIndexDefs->Update();
  List.Clear();
  for (int i = 0; i < FTarvelIndexDefs->Count(); ++i) List.Add((*FTarvelIndexDefs)[i]->Name());
}

void TTarvelTable::DataEvent(data::TDataEvent Event, std::intptr_t Info) {
  if (Event == data::TDataEvent::dePropertyChange) {
    FieldDefs().Updated = false;
    FTarvelFieldDefs->Updated = false;
    FTarvelIndexDefs->Updated = false;
  }
  TTarvelDBDataSet::DataEvent(Event, Info);
}

// ---- locks ---------------------------------------------------------------------------------

void TTarvelTable::LockTable() {
  CheckActive();
  FHandle->LockTable();
}

void TTarvelTable::UnlockTable() {
  CheckActive();
  FHandle->UnlockTable();
}

bool TTarvelTable::RecordIsLocked() {
  CheckActive();
  UpdateCursorPos();
  return FHandle->RecordIsLocked();
}

bool TTarvelTable::TableIsLocked() {
  CheckActive();
  return FHandle->TableIsLocked();
}

bool TTarvelTable::LockSemaphore(int Value) {
  CheckActive();
  return FHandle->LockSemaphore(Value);
}

bool TTarvelTable::UnlockSemaphore(int Value) {
  CheckActive();
  return FHandle->UnlockSemaphore(Value);
}

}  // namespace tarvel
