/*
 * Implements a table component on top of an engine cursor: opening, index choice, key search,
 * ranges, master-detail links, definitions, header information and locks. Work that needs a cursor
 * borrows the open one or a temporary one through WithCursor, so much of the information can be
 * read while the table is closed. Field and index definitions are cached behind Updated flags,
 * which a property change clears. Key search, ranges and master links share one set of key
 * buffers, and the link narrows the table by filling both range buffers with the master's values.
 * Names and texts are converted on their way to and from the engine.
 */
#include "engine/components/TarvelTable.h"

#include <algorithm>

#include "engine/base/DataEngine.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/base/LocaleStringList.h"
#include "engine/database/DataDirectory.h"
#include "engine/files/IndexFormat.h"
#include "engine/cursor/DataCursor.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Params.h"
#include "platform/data/Strings.h"

namespace tarvel {

TTarvelTable::TTarvelTable(data::TComponent* AOwner)
    : TTarvelDBDataSet(AOwner),
      FTarvelFieldDefs(std::make_unique<TTarvelFieldDefs>(this)),
      FTarvelIndexDefs(std::make_unique<TTarvelIndexDefs>(this)),
      FMasterLink(std::make_unique<data::TMasterDataLink>(this)),
      FTempStopWords(std::make_unique<data::TStringList>()) {
  // The handlers capture this. The table owns the link, so the link does not outlive the object
  // they point to.
  FMasterLink->OnMasterChange = [this] { MasterChanged(); };
  FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
}

TTarvelTable::~TTarvelTable() {
  // Done in this destructor because the members of this class are still alive here. In a base
  // destructor they would be gone and virtual calls would no longer reach this class.
  DestroyDataSet();
  FMasterLink->SetDataSource(nullptr);
}

// ---- names -------------------------------------------------------------------------------

void TTarvelTable::SetTableName(const std::string& Value) {
  // While properties are being loaded the text is stored as it stands: no slash conversion, no
  // splitting and no change of the database name.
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
  // Reaches DataEvent below, which marks the cached field and index definitions as out of date for
  // the new table.
  DataEvent(data::TDataEvent::dePropertyChange, 0);
}

void TTarvelTable::SetExclusive(bool Value) {
  // An equal value returns before the state check and is therefore accepted on an open table.
  // SetReadOnly follows the same rule.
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
  // The smart pointer frees the cursor if a setter or OpenCursor throws. After release the caller
  // owns it and has to pass it to FreeTemporaryCursor or delete it.
  auto cursor = std::make_unique<TDataCursor>(DBHandle(), false);
  cursor->SetTableName(ToEngine(FTableName));
  cursor->SetExclusive(Exclusive);
  cursor->SetReadOnly(FReadOnly);
  if (Open) cursor->OpenCursor(false, false);
  return cursor.release();
}

void TTarvelTable::FreeTemporaryCursor(TDataCursor*& Cursor) {
  // Accepts null and the table's own two cursors and leaves them alone, so WithCursor can hand
  // over whatever it worked with without knowing where it came from.
  if (Cursor == nullptr || Cursor == FHandle || Cursor == FCachedHandle) return;
  delete Cursor;  // closes it
  Cursor = nullptr;
}

// Lends W a cursor and keeps the use flag set for as long as it runs. Open matters only when a
// temporary cursor has to be made: an existing one is passed as it is. Calls can nest, as when
// reading the index definitions (flag 5) reads the field definitions (flag 4). They use different
// flags, so the inner call does not clear the outer one's.
template <typename Work>
void TTarvelTable::WithCursor(int Flag, bool Open, Work&& W) {
  SetUseFlag(Flag, true);
  TDataCursor* cursor = nullptr;
  try {
    // While cached updates run the table itself is the cursor kept for them.
    cursor = FCachedHandle != nullptr ? FCachedHandle
             : FHandle != nullptr     ? FHandle
                                      : CreateTemporaryCursor(Open, false);
    W(*cursor);
  } catch (...) {
    // The cursor is freed before the flag is cleared, since it was created on the database handle
    // the flag stands for. If creating it failed, the pointer is still null and the call does
    // nothing.
    FreeTemporaryCursor(cursor);
    SetUseFlag(Flag, false);
    throw;
  }
  FreeTemporaryCursor(cursor);
  SetUseFlag(Flag, false);
}

TDataCursor* TTarvelTable::CreateCursorHandle() {
  if (FTableName.empty()) data::DatabaseError(SNoTableName, this);
  // Forces the index definitions to be read again for this opening, so the index name below is
  // resolved against the table as it is now.
  FTarvelIndexDefs->Updated = false;
  TDataCursor* cursor = CreateTemporaryCursor(false, FExclusive);
  try {
    cursor->OpenCursor(false, false);
    // Takes over the mode the cursor really opened in. The field is written directly because
    // SetReadOnly is meant for changes by the user and checks the state.
    FReadOnly = cursor->ReadOnly();
    const std::string index = ResolveIndexName(FIndexName, FFieldsIndex);
    if (!index.empty()) cursor->SetIndexName(ToEngine(index));
  } catch (...) {
    // The cursor belongs to this method until it is returned, so an index that cannot be selected
    // must not leave it behind, open.
    delete cursor;
    throw;
  }
  return cursor;
}

void TTarvelTable::CursorOpened() {
  // The returned name is dropped. The call is made for its side effect: with an index chosen it
  // brings the index definitions up to date.
  ResolveIndexName(FIndexName, FFieldsIndex);
  ApplyMasterRange();
}

// ---- index selection ---------------------------------------------------------------------

std::string TTarvelTable::ResolveIndexName(const std::string& Text, bool FieldsIndex) {
  // An empty text means that no index was chosen and stays empty. Otherwise Text is either an
  // index name, returned unchanged, or a field list, which is replaced by the name of an index
  // found for those fields.
  if (Text.empty()) return std::string();
  FTarvelIndexDefs->Update();
  return FieldsIndex ? FTarvelIndexDefs->FindIndexForFields(Text)->Name() : Text;
}

// Switches the cursor first and stores the new choice afterwards, so if the index cannot be found
// or selected the properties still describe the one in use. On a closed table the choice is only
// stored, and CreateCursorHandle applies it on opening.
void TTarvelTable::SetIndex(const std::string& Text, bool FieldsIndex) {
  if (Active()) CheckBrowseMode();
  if (Text == FIndexName && FieldsIndex == FFieldsIndex) return;
  if (Active()) {
    SwitchToIndex(ToEngine(ResolveIndexName(Text, FieldsIndex)));
    // The range built for the master's values belonged to the old index, so it is set up again on
    // the new one before the records are read anew.
    ApplyMasterRange();
  }
  FIndexName = Text;
  FFieldsIndex = FieldsIndex;
  if (Active()) Resync(0);
}

// ---- key search ------------------------------------------------------------------------------

namespace {
// The one error code that GotoKey takes to mean that the record was not found. Other errors are
// passed on.
constexpr std::int32_t kTableNoCurrentRecord = 8709;
}  // namespace

// Searches for the key held in the lookup buffer. When the search fails it returns false without
// resyncing, so the buffered records stay as they were.
bool TTarvelTable::GotoKey() {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  if (!FindKeyBuffer(false)) return false;
  bool result = true;
  try {
    // rmExact insists on the very record that was found. If it has gone by the time it is read,
    // the error is turned into false below.
    Resync(data::rmExact | data::rmCenter);
  } catch (const std::exception& e) {
    if (TDataEngine::ConvertExceptionToCode(e) != kTableNoCurrentRecord) throw;
    result = false;
  }
  DoAfterScroll();
  return result;
}

void TTarvelTable::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  if (FHandle == nullptr) return;
  // The result is not needed: any neighbouring record will do, and for the same reason the Resync
  // that follows leaves out rmExact.
  FindKeyBuffer(true);
  Resync(data::rmCenter);
  DoAfterScroll();
}

bool TTarvelTable::FindKey(const std::vector<data::TVariant>& KeyValues) {
  CheckBrowseMode();
  // Fills the lookup buffer that GotoKey then searches with. FindNearest prepares the same buffer
  // for GotoNearest.
  SetKeyFields(kiLookup, KeyValues);
  return GotoKey();
}

void TTarvelTable::FindNearest(const std::vector<data::TVariant>& KeyValues) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, KeyValues);
  GotoNearest();
}

// ---- ranges ----------------------------------------------------------------------------------

void TTarvelTable::ApplyRange() {
  CheckBrowseMode();
  // Moves to the first record only when ApplyKeyRange returns true. Otherwise the position is
  // kept.
  if (ApplyKeyRange()) First();
}

void TTarvelTable::CancelRange() {
  CheckBrowseMode();
  // Puts the cursor on the current record while the range still holds, so that the Resync
  // afterwards starts from that record among the wider set.
  UpdateCursorPos();
  if (ResetKeyRange()) Resync(0);
}

void TTarvelTable::SetRange(const std::vector<data::TVariant>& StartValues,
                            const std::vector<data::TVariant>& EndValues) {
  CheckBrowseMode();
  // Both ends are filled before the range is applied, so the cursor never works with a new start
  // and an old end.
  SetKeyFields(kiRangeStart, StartValues);
  SetKeyFields(kiRangeEnd, EndValues);
  ApplyRange();
}

bool TTarvelTable::Ranged() const { return FHandle != nullptr && FHandle->RangeInEffect(); }

// ---- master-detail -----------------------------------------------------------------------------

void TTarvelTable::SetMasterSource(data::TDataSource* Value) {
  // Refuses a source that depends on this table itself, since the two would then keep setting each
  // other's ranges.
  if (IsLinkedTo(Value)) data::DatabaseError(tarvel::SCircularDataLink, this);
  FMasterLink->SetDataSource(Value);
}

// Turns the master's current values into a range with equal start and end. Master field i is
// assigned to index field i, so the linked fields must be listed in the order of the index.
void TTarvelTable::SetLinkRanges(const std::vector<data::TField*>& Fields) {
  // In the set-key state an assignment to a field goes into the key buffer that FKeyBuffer points
  // to and not into a record. The old state is therefore restored on both ways out.
  const data::TDataSetState saved = SetTempState(data::TDataSetState::dsSetKey);
  try {
    FKeyBuffer = &FKeyBuffers[kiRangeStart];
    InitKeyBuffer(kiRangeStart);
    FKeyBuffer->Modified = true;
    for (std::size_t i = 0; i < Fields.size(); ++i) GetIndexField(static_cast<int>(i))->Assign(*Fields[i]);
    // Limits the comparison to the linked fields: one linked field on an index of two leaves the
    // second open, so all details with that first value are in the range.
    FKeyBuffer->FieldCount = static_cast<std::int32_t>(Fields.size());
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  // Copied after the start is complete, which makes the range an exact match. If an assignment
  // fails, the end buffer is not touched.
  FKeyBuffers[kiRangeEnd] = FKeyBuffers[kiRangeStart];
}

// Runs when the master moves to other values. ApplyRange checks the state again and goes to the
// first detail, unlike ApplyMasterRange, which leaves positioning to its caller.
void TTarvelTable::MasterChanged() {
  CheckBrowseMode();
  SetMasterRange();
  ApplyRange();
}

void TTarvelTable::MasterDisabled() { CancelRange(); }

void TTarvelTable::SaveViewState() {
  TTarvelDBDataSet::SaveViewState();
  FSaveMasterFields = FMasterLink->FieldNames();
  FSaveMasterSource = FMasterLink->DataSource();
  // Taken off after being saved, so that movements of the master cannot change the range while the
  // view state is set aside.
  FMasterLink->SetFieldNames(std::string());
  FMasterLink->SetDataSource(nullptr);
}

void TTarvelTable::RestoreViewState() {
  TTarvelDBDataSet::RestoreViewState();
  // The field names go back before the source, so the link already knows its fields when the
  // source is attached.
  FMasterLink->SetFieldNames(FSaveMasterFields);
  FMasterLink->SetDataSource(FSaveMasterSource);
}

// Used on opening and after an index switch, where the caller does the positioning itself. It does
// nothing without a linked master.
void TTarvelTable::ApplyMasterRange() {
  if (!MasterLinked()) return;
  SetMasterRange();
  ApplyKeyRange();
}

void TTarvelTable::DoOnNewRecord() {
  if (MasterLinked()) {
    const std::vector<data::TField*>& fields = FMasterLink->Fields();
    // Copies the master's values into the index fields before the base class step, so that step
    // already sees a record belonging to the current master.
    for (std::size_t i = 0; i < fields.size(); ++i) SetIndexField(static_cast<int>(i), fields[i]);
  }
  TTarvelDBDataSet::DoOnNewRecord();
}

void TTarvelTable::GetDetailLinkFields(std::vector<data::TField*>& MasterFields,
                                       std::vector<data::TField*>& DetailFields) {
  // Both lists are emptied first, so without a source, a data set or link fields the caller gets
  // two empty lists.
  MasterFields.clear();
  DetailFields.clear();
  data::TDataSource* source = MasterSource();
  if (source == nullptr || source->DataSet() == nullptr || this->MasterFields().empty()) return;
  source->DataSet()->GetFieldList(MasterFields, this->MasterFields());
  UpdateIndexDefs();
  TTarvelIndexDef* index = nullptr;
  if (!IndexName().empty())
    index = FTarvelIndexDefs->Find(IndexName());
  else if (!IndexFieldNames().empty())
    index = FTarvelIndexDefs->GetIndexForFields(IndexFieldNames(), false);
  // The fallback to the primary index. The loop condition also tests index, so nothing is searched
  // when the named index or the field list already gave one.
  for (int i = 0; i < FTarvelIndexDefs->Count() && index == nullptr; ++i)
    if ((*FTarvelIndexDefs)[i]->Options() & data::ixPrimary) index = (*FTarvelIndexDefs)[i];
  if (index != nullptr) GetFieldList(DetailFields, index->Fields());
}

// ---- positioning on another table's record ---------------------------------------------

void TTarvelTable::GotoCurrent(TTarvelTable* Table) {
  CheckActive();
  CheckBrowseMode();
  Table->CheckBrowseMode();
  // Both names are given the table extension before they are compared, so a name written with it
  // matches the same name written without.
  const std::string& ext = GetDataEngine().DataExtension;
  const bool sameTable = CompareTextInsensitive(ToEngine(ForceFileExt(FTableName, ext, ext)),
                                                ToEngine(ForceFileExt(Table->FTableName, ext, ext))) == 0;
  bool same;
  // Folder names are compared in the engine's text without regard to case. Other database names,
  // including the in-memory one, go through the platform's text comparison.
  if (IsPathName(DatabaseName()) && !IsMemoryDatabase(DatabaseName()))
    same = sameTable && CompareTextInsensitive(ToEngine(DatabaseName()), ToEngine(Table->DatabaseName())) == 0;
  else
    same = sameTable && data::AnsiCompareText(DatabaseName(), Table->DatabaseName()) == 0;
  if (!same) data::DatabaseError(SIncompatibleTables, this);
  // The other table may have buffered records ahead of its cursor. Its cursor has to stand on the
  // current record before its position is taken over.
  Table->UpdateCursorPos();
  if (FHandle != nullptr && Table->FHandle != nullptr) FHandle->SetToDataCursor(Table->FHandle);
  DoBeforeScroll();
  Resync(data::rmExact | data::rmCenter);
  DoAfterScroll();
}

// ---- definitions ---------------------------------------------------------------------------

void TTarvelTable::AddFieldDefinition(const TConvertedFieldDef& Definition) {
  TTarvelDBDataSet::AddFieldDefinition(Definition);
  // A field of unknown type is still passed to the base class but gets no entry in the table's own
  // definitions.
  if (Definition.DataType == data::ftUnknown) return;
  // Tells DefChanged that the coming change is read from the table. It is cleared on the error
  // path as well, or later changes by the user would go unnoticed.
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

void TTarvelTable::DefChanged(data::TPersistent*) {
  // Only changes that come from outside mark the definitions to be stored. Reading or clearing
  // them within this class does not.
  if (!FAddingTableDef && !FClearingTableDef) FStoreDefs = true;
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
    // Field numbers start at 1, so the loop includes FieldCount itself. Hidden fields are passed
    // over and get no definition.
    for (std::uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
      const TFieldDefinition* def = Cursor.GetFieldDefinition(i);
      if (def->Hidden) continue;
      AddFieldDefinition(ConvertFieldDefinition(*def));
    }
  });
}

namespace {
// Builds the field list of an index as names joined by semicolons. With DescendingOnly set, only
// the descending key fields are named, so an index on two fields of which the second is descending
// gives the second name alone.
std::string IndexFieldList(const TIndexDefinition& Def, const TTarvelFieldDefs& Fields, bool DescendingOnly) {
  std::string list;
  for (int k = 0; k < std::min<int>(Def.KeyFieldCount, 128); ++k) {
    if (DescendingOnly && Def.KeyDescendingFields[k] == 0) continue;
    const std::uint16_t number = Def.KeyFields[k];
    std::string name;
    // Two reserved numbers stand for record values that are not among the defined fields. A key of
    // field 2 and 0xFFFF gives the name of field 2, a semicolon and RecordID.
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
  // A guard that clears the flag when the function is left, also when an exception leaves it. It
  // is set up before the flag is raised.
  struct ClearFlag {
    bool& Flag;
    ~ClearFlag() { Flag = false; }
  } clearFlag{FAddingTableDef};
  WithCursor(5, [this](TDataCursor& Cursor) {
    // Must come before the flag is set: reading the field definitions clears FAddingTableDef again
    // when it finishes. The names are also needed to turn key field numbers into lists.
    if (FTarvelFieldDefs->Count() == 0) InitFieldDefs();
    // Read from the table: not a change to store.
    FAddingTableDef = true;
    FTarvelIndexDefs->Clear();
    // Position 0 is the primary index and is not included in IndexCount, hence the <=. A table
    // with IndexCount 2 yields three definitions.
    for (int position = 0; position <= Cursor.IndexCount(); ++position) {
      const TIndexDefinition& def = Cursor.GetIndexDefinition(static_cast<std::uint8_t>(position));
      TTarvelIndexDef* item = FTarvelIndexDefs->AddIndexDef();
      // The first byte holds the length and the text follows it. The length is capped at the room
      // in the array, so a larger value cannot read beyond it.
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
  // Set only when the whole list has been read. After an exception the flag stays false and the
  // next call reads again.
  FTarvelIndexDefs->Updated = true;
}

void TTarvelTable::GetIndexNames(data::TStrings& List) {
  // The update comes before the clearing, so if it fails the caller's list is unchanged.
  FTarvelIndexDefs->Update();
  List.Clear();
  for (int i = 0; i < FTarvelIndexDefs->Count(); ++i) List.Add((*FTarvelIndexDefs)[i]->Name());
}

void TTarvelTable::DataEvent(data::TDataEvent Event, std::intptr_t Info) {
  if (Event == data::TDataEvent::dePropertyChange) {
    // Only marks the three lists as out of date. They are read again when next needed, not here.
    FieldDefs().Updated = false;
    FTarvelFieldDefs->Updated = false;
    FTarvelIndexDefs->Updated = false;
  }
  TTarvelDBDataSet::DataEvent(Event, Info);
}

// ---- information -------------------------------------------------------------------------

template <typename Value>
Value TTarvelTable::HeaderValue(Value (TDataCursor::*Read)()) {
  // Reads one value through a pointer to a TDataCursor method. With Open false a temporary cursor
  // is created but not opened, so these values can be had from a closed table.
  Value result{};
  WithCursor(3, false, [&](TDataCursor& Cursor) { result = (Cursor.*Read)(); });
  return result;
}

int TTarvelTable::IndexPageSize() { return HeaderValue(&TDataCursor::IndexPageSize); }
int TTarvelTable::BlobBlockSize() { return HeaderValue(&TDataCursor::BlobBlockSize); }
int TTarvelTable::LastAutoIncValue() { return HeaderValue(&TDataCursor::LastAutoIncID); }
std::string TTarvelTable::VersionNum() { return FromEngine(HeaderValue(&TDataCursor::VersionNum)); }
int TTarvelTable::UserMajorVersion() { return HeaderValue(&TDataCursor::UserMajorVersion); }
int TTarvelTable::UserMinorVersion() { return HeaderValue(&TDataCursor::UserMinorVersion); }
int TTarvelTable::LocaleID() { return HeaderValue(&TDataCursor::LocaleID); }
std::string TTarvelTable::Description() { return FromEngine(HeaderValue(&TDataCursor::Description)); }
TDateTime TTarvelTable::LastUpdated() { return HeaderValue(&TDataCursor::LastUpdated); }
bool TTarvelTable::Encrypted() { return HeaderValue(&TDataCursor::Encrypted); }
std::string TTarvelTable::Password() { return FromEngine(HeaderValue(&TDataCursor::Password)); }

std::string TTarvelTable::TextIndexFields() {
  std::string result;
  // The text index settings need an open cursor, unlike the header values above, so a temporary
  // one is opened here.
  WithCursor(3, true, [&](TDataCursor& Cursor) {
    if (FTarvelFieldDefs->Count() == 0) InitFieldDefs();
    result = IndexFieldList(Cursor.GetIndexDefinition(kTextIndexPos), *FTarvelFieldDefs, false);
  });
  return result;
}

data::TStrings& TTarvelTable::TextIndexStopWords() {
  WithCursor(3, true, [&](TDataCursor& Cursor) {
    const TLocaleStringList& words = Cursor.TextStopWords();
    FTempStopWords->Clear();
    for (std::int32_t i = 0; i < words.Count(); ++i) FTempStopWords->Add(FromEngine(words[i]));
  });
  // Returns the table's own list, which the next call clears and fills again. A caller that wants
  // to keep the words has to copy them.
  return *FTempStopWords;
}

std::string TTarvelTable::TextIndexSpaceChars() {
  std::string result;
  WithCursor(3, true, [&](TDataCursor& Cursor) { result = FromEngine(CharSetToStr(Cursor.TextSpaceChars())); });
  return result;
}

std::string TTarvelTable::TextIndexIncludeChars() {
  std::string result;
  WithCursor(3, true, [&](TDataCursor& Cursor) { result = FromEngine(CharSetToStr(Cursor.TextIncludeChars())); });
  return result;
}

int TTarvelTable::PhysicalRecordCount() {
  CheckActive();
  return FHandle == nullptr ? 0 : FHandle->TotalRecordCount();
}

std::int64_t TTarvelTable::TableSize() {
  CheckActive();
  return FHandle == nullptr ? 0 : FHandle->TableSize();
}

std::string TTarvelTable::FullTableName() {
  CheckActive();
  TTarvelDatabase* database = Database();
  // Without a database only the table name can be given.
  if (database == nullptr) return FTableName;
  const bool remote = DBSession() != nullptr && DBSession()->SessionType() == stRemote;
  // A remote session uses the database's name on the server in place of a local folder. A
  // backslash is added if needed, so C:\Datos and Ventas give C:\Datos\Ventas, and an empty folder
  // leaves the bare name.
  std::string folder = remote ? database->RemoteDatabase() : database->Directory();
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + FTableName;
}

bool TTarvelTable::Exists() {
  // An open table exists by definition, so the directory is asked only for a closed one, and an
  // empty name is answered without asking.
  if (Active()) return true;
  if (FTableName.empty()) return false;
  bool result = false;
  // The flag is set before DBHandle is used and cleared on both ways out, as in WithCursor.
  SetUseFlag(3, true);
  try {
    TDataDirectory* directory = DBHandle();
    result = directory != nullptr && directory->DataTableExists(ToEngine(FTableName), false, false);
  } catch (...) {
    SetUseFlag(3, false);
    throw;
  }
  SetUseFlag(3, false);
  return result;
}

// ---- provider operations -----------------------------------------------------------------

void TTarvelTable::PSSetCommandText(const std::string& CommandText) {
  if (!CommandText.empty()) SetTableName(CommandText);
}

std::unique_ptr<data::TIndexDefs> TTarvelTable::PSGetIndexDefs(std::uint8_t IndexTypes) {
  FTarvelIndexDefs->Update();
  data::TIndexDefs copy(nullptr);
  copy.Assign(*FTarvelIndexDefs);
  std::unique_ptr<data::TIndexDefs> result;
  for (int i = 0; i < copy.Count(); ++i) {
    // An index is kept when it has at least one of the requested options. If none has, the result
    // stays null and is not an empty list.
    if ((copy[i]->Options() & IndexTypes) == 0) continue;
    if (!result) result = std::make_unique<data::TIndexDefs>(nullptr);
    result->AddIndexDef()->Assign(*copy[i]);
  }
  return result;
}

bool TTarvelTable::HasAllFields(const std::string& Fields) const {
  // With no field objects there is nothing to check against, so each index counts as usable.
  if (FieldCount() == 0) return true;
  for (const std::string& name : data::SplitFieldNames(Fields))
    if (FindField(name) == nullptr) return false;
  return true;
}

// Picks the index to sort by: the active one, then the primary, then a unique one, each only if
// the data set has all of its fields. The caller receives its own copy, or null if nothing fits.
std::unique_ptr<data::TIndexDef> TTarvelTable::PSGetDefaultOrder() {
  FTarvelIndexDefs->Update();
  TTarvelIndexDef* chosen = nullptr;
  try {
    if (!IndexName().empty())
      chosen = FTarvelIndexDefs->Find(IndexName());
    else if (!IndexFieldNames().empty())
      chosen = FTarvelIndexDefs->FindIndexForFields(IndexFieldNames());
    if (chosen != nullptr && !HasAllFields(chosen->Fields())) chosen = nullptr;
  } catch (...) {
    chosen = nullptr;  // no usable active index
  }
  // The primary pass is completed before the unique pass starts. Both end at once when chosen is
  // set, so an active index that was accepted above is not replaced.
  for (std::uint8_t wanted : {std::uint8_t{data::ixPrimary}, std::uint8_t{data::ixUnique}}) {
    for (int i = 0; i < FTarvelIndexDefs->Count() && chosen == nullptr; ++i) {
      TTarvelIndexDef* def = (*FTarvelIndexDefs)[i];
      if ((def->Options() & wanted) != 0 && HasAllFields(def->Fields())) chosen = def;
    }
  }
  if (chosen == nullptr) return nullptr;
  auto result = std::make_unique<data::TIndexDef>(nullptr);
  result->Assign(*chosen);
  return result;
}

std::string TTarvelTable::PSGetKeyFields() {
  std::string result = TTarvelDBDataSet::PSGetKeyFields();
  // The base class answer wins. The table is looked up only when that answer is empty, and then
  // the first unique index whose fields are all present supplies the key.
  if (!result.empty() || !Exists()) return result;
  FTarvelIndexDefs->Update();
  for (int i = 0; i < FTarvelIndexDefs->Count(); ++i) {
    TTarvelIndexDef* def = (*FTarvelIndexDefs)[i];
    if ((def->Options() & data::ixUnique) != 0 && HasAllFields(def->Fields())) return def->Fields();
  }
  return std::string();
}

void TTarvelTable::PSSetParams(data::TParams* Params) {
  // Used twice, for the start and for the end of the range, so the same values in both limit the
  // table to records equal to the parameters.
  auto assign = [this, Params] {
    for (int i = 0; i < Params->Count(); ++i) {
      data::TParam* param = (*Params)[i];
      // A parameter without a name goes by position to the index field of the same number, and a
      // named one to the field of that name.
      data::TField* field = param->Name().empty() ? GetIndexField(i) : FieldByName(param->Name());
      if (param->IsNull())
        field->Clear();
      else
        field->SetValue(param->Value());
    }
  };
  if (Params != nullptr && Params->Count() > 0) {
    Open();
    SetRangeStart();
    assign();
    SetRangeEnd();
    assign();
    ApplyRange();
  } else if (Active()) {
    // No parameters means no restriction, so a range from an earlier call is taken off an open
    // table.
    CancelRange();
  }
  TTarvelDBDataSet::PSReset();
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
  // The lock is asked for at the cursor's position, so the cursor first has to stand on the
  // current record. The table-wide check below does not need this.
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
