// TTarvelTable: table maintenance (create, alter, indexes, empty, delete,
// rename, copy, optimise, verify, repair, upgrade) and the table's import,
// export and streams.
//
// Each operation turns the component's definitions into the engine's
// 768-byte definition records (zero-filled, then written), runs on an
// engine cursor and reports through the dataset's events. The records, a
// temporary cursor and the database use flag are released whatever
// happens.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/TextRoutines.h"
#include "engine/components/EngineFieldType.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/DataFile.h"
#include "engine/files/IndexFormat.h"
#include "platform/data/DBError.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Strings.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace {

// Limit on the key fields BuildIndexDefinition takes into one definition.
constexpr std::uint8_t kMaxKeyFields = 128;
constexpr std::uint8_t kMaxDefinitionText = 100;
// The two system fields sit at the top of the 16-bit range, away from ordinary field numbers,
// which CreateTable counts from 1.
constexpr std::uint16_t kRecordIDFieldNum = 0xFFFF;
constexpr std::uint16_t kRecordHashFieldNum = 0xFFFE;
// The slot of the full-text index definition.
constexpr std::size_t kTextIndexSlot = 31;

// The names of a ';'-separated field list, each without surrounding
// blanks.
std::vector<std::string> FieldNameList(const std::string& Fields) {
  // "A; B" gives "A" and "B". A doubled separator gives an empty name in between, a trailing one
  // adds nothing because the loop ends at the end of the text, and an empty list gives no names.
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < Fields.size()) {
    std::size_t end = Fields.find(';', pos);
    if (end == std::string::npos) end = Fields.size();
    std::string name = Fields.substr(pos, end - pos);
    const std::size_t first = name.find_first_not_of(" \t\r\n");
    const std::size_t last = name.find_last_not_of(" \t\r\n");
    // A part made of blanks alone becomes an empty name and isn't skipped, so it reaches the field
    // lookup like the others.
    names.push_back(first == std::string::npos ? std::string() : name.substr(first, last - first + 1));
    pos = end + 1;
  }
  return names;
}

// Compares byte by byte and folds ASCII letters only, which is enough for the fixed system names
// it's used with.
bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (os::FoldedAscii(A[i]) != os::FoldedAscii(B[i])) return false;
  return true;
}

// A key field's engine number: the system fields by name, else the
// definition's FieldNo ("Field '%s' not found").
std::uint16_t KeyFieldNumber(const TTarvelFieldDefs& FieldDefs, const std::string& Name) {
  // The system names are checked before the definitions because they have none; looking them up
  // with Find would raise an error.
  if (SameText(Name, "RecordID")) return kRecordIDFieldNum;
  if (SameText(Name, "RecordHash")) return kRecordHashFieldNum;
  return static_cast<std::uint16_t>(FieldDefs.Find(Name)->FieldNo());
}

// Converts before the text goes into the record, so MaxLength applies to the engine's form and not
// to the UTF-8 bytes, of which there may be more.
void SetText(std::uint8_t* Field, std::uint8_t MaxLength, const std::string& Utf8) {
  SetShortString(Field, MaxLength, ToEngine(Utf8));
}

TFieldDefinition BuildFieldDefinition(const TTarvelFieldDef& Def) {
  TFieldDefinition result;
  // The members that aren't assigned below must read as zero, for example Length for types without
  // one and Decimals for types other than BCD.
  std::memset(&result, 0, sizeof result);
  result.FieldNum = static_cast<std::uint16_t>(Def.FieldNo());
  SetText(result.FieldName, kMaxFieldNameLength, Def.Name());
  SetText(result.Description, kMaxDescriptionLength, Def.Description);
  const TEngineFieldType type = EngineFieldType(Def.DataType());
  result.DataType = type.DataType;
  result.SubType = type.SubType;
  // Just the types whose size is chosen by the user carry a length; for the others the engine's
  // type decides and Length stays 0.
  switch (Def.DataType()) {
    case data::ftString:
    case data::ftBytes:
    case data::ftVarBytes:
    case data::ftFixedChar:
    case data::ftWideString:
      result.Length = static_cast<std::uint16_t>(Def.Size());
      break;
    case data::ftGuid:
      // The text form of a GUID: 32 hex digits, 4 dashes and 2 braces. The definition's own size
      // isn't used.
      result.Length = 38;
      break;
    default:
      break;
  }
  // For BCD the definition's Size is the number of decimals and not a length, which is why BCD is
  // missing from the cases above.
  if (Def.DataType() == data::ftBCD) result.Decimals = static_cast<std::uint8_t>(Def.Size() & 0xFF);
  result.Required = Def.Required() ? 1 : 0;
  result.CharCase = static_cast<std::uint8_t>(Def.CharCase);
  SetText(result.Minimum, kMaxDefinitionText, Def.MinValue);
  SetText(result.Maximum, kMaxDefinitionText, Def.MaxValue);
  SetText(result.Default, kMaxDefinitionText, Def.DefaultValue);
  result.Compression = Def.Compression;
  return result;
}

TIndexDefinition BuildIndexDefinition(const TTarvelFieldDefs& FieldDefs, const std::string& Name,
                                      bool NoKeyStatistics, TIndexCompression Compression,
                                      const std::string& DescFields, std::uint8_t Options,
                                      const std::string& Fields) {
  TIndexDefinition result;
  // The loop that adds key fields counts up from the zero this puts into KeyFieldCount.
  std::memset(&result, 0, sizeof result);
  SetText(result.IndexName, kMaxIndexNameLength, Name);
  result.KeyDescending = (Options & data::ixDescending) ? 1 : 0;
  result.KeyCaseInsensitive = (Options & data::ixCaseInsensitive) ? 1 : 0;
  result.KeyUnique = (Options & data::ixUnique) ? 1 : 0;
  // Without fields KeyFieldCount stays 0. CreateOrAlter relies on this for a full-text definition
  // without fields.
  if (!Fields.empty()) {
    for (const std::string& name : FieldNameList(Fields)) {
      if (result.KeyFieldCount >= kMaxKeyFields) break;
      result.KeyFields[result.KeyFieldCount++] = KeyFieldNumber(FieldDefs, name);
    }
  }
  if (!DescFields.empty()) {
    // Must run after the key fields are in place, because it marks positions among them. With
    // Fields "A;B" and DescFields "B" it sets KeyDescendingFields[1]. A known field that isn't
    // part of the key marks nothing; an unknown one raises the lookup error.
    for (const std::string& name : FieldNameList(DescFields)) {
      const std::uint16_t number = KeyFieldNumber(FieldDefs, name);
      for (int k = 0; k < result.KeyFieldCount; ++k)
        if (result.KeyFields[k] == number) result.KeyDescendingFields[k] = 1;
    }
  }
  result.KeyCompressionType = static_cast<std::uint8_t>(Compression);
  result.NoKeyStatistics = NoKeyStatistics ? 1 : 0;
  return result;
}

// Same conversion for a stored definition; AddIndex uses the longer form because it has no
// definition object.
TIndexDefinition BuildIndexDefinition(const TTarvelFieldDefs& FieldDefs, const TTarvelIndexDef& Def) {
  return BuildIndexDefinition(FieldDefs, Def.Name(), Def.NoKeyStatistics, Def.Compression, Def.DescFields(),
                              Def.Options(), Def.FieldExpression());
}

// The client data of the dataset's callbacks: the dataset itself, which
// they take back as a TTarvelDataSet.
TClientData ClientOf(TTarvelDataSet* DataSet) { return DataSet; }

}  // namespace

// ---- cursors ---------------------------------------------------------------------------

template <typename Work>
void TTarvelTable::WithTemporaryCursor(int Flag, bool Open, bool Exclusive, Work&& W) {
  // Raised before the cursor exists and lowered after it's freed, on both ways out, so the
  // database counts as in use for the cursor's whole life.
  SetUseFlag(Flag, true);
  // Stays null if CreateTemporaryCursor throws; the handler then has no cursor to free but still
  // has to lower the flag.
  TDataCursor* cursor = nullptr;
  try {
    cursor = CreateTemporaryCursor(Open, Exclusive);
    W(*cursor);
  } catch (...) {
    FreeTemporaryCursor(cursor);
    SetUseFlag(Flag, false);
    throw;
  }
  FreeTemporaryCursor(cursor);
  SetUseFlag(Flag, false);
}

// Works on the component's open cursor if there is one, else on a temporary one. Exclusive matters
// for the temporary cursor alone; the open one keeps the mode it was opened with.
template <typename Work>
void TTarvelTable::WithOwnOrTemporaryCursor(int Flag, bool Exclusive, Work&& W) {
  SetUseFlag(Flag, true);
  TDataCursor* cursor = nullptr;
  try {
    cursor = FHandle != nullptr ? FHandle : CreateTemporaryCursor(true, Exclusive);
    // The second argument tells the work whether it's acting on the dataset's own cursor, where
    // pending edits, buffers and position need care.
    W(*cursor, cursor == FHandle);
  } catch (...) {
    // FHandle is passed here as well when it was the one used, so FreeTemporaryCursor has to tell
    // it from a temporary cursor and leave it open.
    FreeTemporaryCursor(cursor);
    SetUseFlag(Flag, false);
    throw;
  }
  FreeTemporaryCursor(cursor);
  SetUseFlag(Flag, false);
}

// Without OnDataLost the cursor gets no data-lost callback: the engine
// then refuses a change that would lose data instead of going on
// unasked.
void TTarvelTable::SetDataLostCallbackOf(TDataCursor& Cursor) {
  // The else branch matters on the component's own cursor: it outlives the operation and could
  // still carry the callback of an earlier one.
  if (OnDataLost)
    Cursor.SetDataLostCallback(ClientOf(this), &TTarvelDataSet::DataLostCallback);
  else
    Cursor.SetDataLostCallback(nullptr, nullptr);
}

// ---- structure -------------------------------------------------------------------------

void TTarvelTable::EnsureFieldDefs() {
  // Definitions the user has filled in win; the rest only supplies defaults.
  if (FTarvelFieldDefs->Count() > 0) return;
  if (!DefaultFields()) {
    for (int i = 0; i < FieldCount(); ++i) {
      const data::TField* field = Fields()[i];
      // Calculated and lookup fields have no column in the table, so they don't become
      // definitions.
      if (field->FieldKind() != data::TFieldKind::fkData) continue;
      FTarvelFieldDefs->Add(field->FieldNo(), field->FieldName(), field->DataType(), field->Size(),
                            field->Required(), {}, {}, {}, {}, fcNoChange, 0);
    }
  }
  // Reached without persistent fields, or if none of them was a data field.
  if (FTarvelFieldDefs->Count() == 0) FTarvelFieldDefs->Assign(FieldDefs());
}

void TTarvelTable::CreateTable(int NewLocaleID, std::uint16_t NewUserMajorVersion,
                               std::uint16_t NewUserMinorVersion, bool NewEncrypted, const std::string& NewPassword,
                               const std::string& NewDescription, int NewIndexPageSize, int NewBlobBlockSize,
                               int NewLastAutoIncValue, const std::string& NewTextIndexFields,
                               data::TStrings* NewTextIndexStopWords, const std::string& NewTextIndexSpaceChars,
                               const std::string& NewTextIndexIncludeChars) {
  CheckInactive();
  EnsureFieldDefs();
  // Numbers follow the position in the list: fields numbered 7 and 3 become 1 and 2. This has to
  // happen before CreateOrAlter, which writes these numbers into the key fields of the indexes.
  for (int i = 0; i < FTarvelFieldDefs->Count(); ++i) (*FTarvelFieldDefs)[i]->SetFieldNo(i + 1);
  CreateOrAlter(false, NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, NewPassword,
                NewDescription, NewIndexPageSize, NewBlobBlockSize, NewLastAutoIncValue, NewTextIndexFields,
                NewTextIndexStopWords, NewTextIndexSpaceChars, NewTextIndexIncludeChars, false);
}

void TTarvelTable::AlterTable(int NewLocaleID, std::uint16_t NewUserMajorVersion, std::uint16_t NewUserMinorVersion,
                              bool NewEncrypted, const std::string& NewPassword, const std::string& NewDescription,
                              int NewIndexPageSize, int NewBlobBlockSize, int NewLastAutoIncValue,
                              const std::string& NewTextIndexFields, data::TStrings* NewTextIndexStopWords,
                              const std::string& NewTextIndexSpaceChars,
                              const std::string& NewTextIndexIncludeChars, bool SuppressBackups) {
  CheckInactive();
  EnsureFieldDefs();
  // Unlike CreateTable, this keeps the numbers already given and treats 0 as a new field. New ones
  // go above the largest, so they can't collide: 1, 0, 3, 0 becomes 1, 4, 3, 5.
  int largest = 0;
  for (int i = 0; i < FTarvelFieldDefs->Count(); ++i) largest = std::max(largest, (*FTarvelFieldDefs)[i]->FieldNo());
  for (int i = 0; i < FTarvelFieldDefs->Count(); ++i)
    if ((*FTarvelFieldDefs)[i]->FieldNo() == 0) (*FTarvelFieldDefs)[i]->SetFieldNo(++largest);
  CreateOrAlter(true, NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, NewPassword,
                NewDescription, NewIndexPageSize, NewBlobBlockSize, NewLastAutoIncValue, NewTextIndexFields,
                NewTextIndexStopWords, NewTextIndexSpaceChars, NewTextIndexIncludeChars, SuppressBackups);
}

// Shared by CreateTable and AlterTable. The callers have checked that the table is closed and have
// numbered the fields; here the records are built first and the cursor runs on them afterwards.
void TTarvelTable::CreateOrAlter(bool Alter, int NewLocaleID, std::uint16_t NewUserMajorVersion,
                                 std::uint16_t NewUserMinorVersion, bool NewEncrypted, const std::string& NewPassword,
                                 const std::string& NewDescription, int NewIndexPageSize, int NewBlobBlockSize,
                                 int NewLastAutoIncValue, const std::string& NewTextIndexFields,
                                 data::TStrings* NewTextIndexStopWords, const std::string& NewTextIndexSpaceChars,
                                 const std::string& NewTextIndexIncludeChars, bool SuppressBackups) {
  // The primary index goes first; a second one is refused.
  TTarvelIndexDefs& indexDefs = *FTarvelIndexDefs;
  // Starts at 1 because a primary index at 0 is in place already. With S, P, Q and both P and Q
  // primary, i = 1 moves P to the front, and i = 2 finds a primary at 0 and raises the error. The
  // move changes the component's own list, not a copy.
  for (int i = 1; i < indexDefs.Count(); ++i) {
    if ((indexDefs[i]->Options() & data::ixPrimary) == 0) continue;
    if (indexDefs[0]->Options() & data::ixPrimary) data::DatabaseError(SOnePrimaryIndex, this);
    indexDefs[i]->SetIndex(0);
  }

  std::vector<TFieldDefinition> fields;
  fields.reserve(static_cast<std::size_t>(FTarvelFieldDefs->Count()));
  for (int i = 0; i < FTarvelFieldDefs->Count(); ++i) fields.push_back(BuildFieldDefinition(*(*FTarvelFieldDefs)[i]));

  TIndexDefinitions indexes;
  std::memset(indexes.data(), 0, sizeof(TIndexDefinition) * indexes.size());
  const int count = indexDefs.Count();
  const bool primaryFirst = count > 0 && (indexDefs[0]->Options() & data::ixPrimary) != 0;
  // Without a primary definition slot 0 stays zeroed, a primary index without key fields, and the
  // secondary ones start at 1.
  const int first = primaryFirst ? 0 : 1;
  // 30 secondary indexes at most: the engine refuses more (9487).
  for (int i = 0; i < count && first + i < static_cast<int>(kTextIndexSlot); ++i)
    indexes[static_cast<std::size_t>(first + i)] = BuildIndexDefinition(*FTarvelFieldDefs, *indexDefs[i]);
  // The position of the last index, not the count. A primary and two secondary indexes give 2, two
  // secondary ones alone also give 2, and no definitions give 0.
  const int lastIndex = primaryFirst ? count - 1 : count;
  // Filled in even without full-text fields; it then has a name and no key fields. The slot is
  // fixed and isn't counted in lastIndex.
  indexes[kTextIndexSlot] =
      BuildIndexDefinition(*FTarvelFieldDefs, "Sys Text", true, icFull, {}, 0, NewTextIndexFields);

  // Declared out here because text keeps a pointer to it, which has to stay valid until the engine
  // call further down.
  std::vector<std::string> stopWords;
  TTextIndexParams text;
  if (NewTextIndexStopWords != nullptr) {
    stopWords = EngineList(*NewTextIndexStopWords);
    text.StopWords = &stopWords;
  }
  text.SpaceChars = StrToCharSet(ToEngine(NewTextIndexSpaceChars));
  text.IncludeChars = StrToCharSet(ToEngine(NewTextIndexIncludeChars));
  const std::string password = ToEngine(NewPassword);
  const std::string description = ToEngine(NewDescription);

  // Raised after the records are built, so an unknown field or a second primary index fails with
  // nothing to undo.
  SetUseFlag(3, true);
  try {
    // Owned inside the try block, so the cursor is destroyed before the flag is lowered, both on
    // success and on an error.
    auto cursor = std::make_unique<TDataCursor>(DBHandle(), false);
    cursor->SetTableName(ToEngine(FTableName));
    cursor->SetExclusive(true);
    cursor->SetReadOnly(false);
    // Past 30 secondary indexes the engine refuses the count (9487) before
    // it reads a definition.
    const auto lastPosition = static_cast<std::uint8_t>(std::min<int>(lastIndex, 255));
    if (!Alter) {
      cursor->CreateTable(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, password,
                          description, NewIndexPageSize, NewBlobBlockSize, NewLastAutoIncValue, text, false,
                          static_cast<std::uint16_t>(fields.size()), fields.data(), lastPosition, indexes.data(),
                          false);
    } else {
      // Altering converts existing records, so it can report progress and lost data; creating has
      // none to report. The two flags in the call tell the engine whether a handler is there.
      cursor->SetProgressCallback(ClientOf(this), &TTarvelDataSet::AlterProgressCallback);
      SetDataLostCallbackOf(*cursor);
      cursor->AlterTable(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, password, description,
                         NewIndexPageSize, NewBlobBlockSize, NewLastAutoIncValue, text, SuppressBackups,
                         static_cast<bool>(OnAlterProgress), static_cast<bool>(OnDataLost),
                         static_cast<std::uint16_t>(fields.size()), fields.data(), lastPosition, indexes.data());
    }
  } catch (...) {
    SetUseFlag(3, false);
    throw;
  }
  SetUseFlag(3, false);
}

// ---- indexes ---------------------------------------------------------------------------

void TTarvelTable::AddIndex(const std::string& Name, const std::string& Fields, std::uint8_t Options,
                            const std::string& DescFields, TIndexCompression Compression, bool NoKeyStatistics) {
  // Key fields are resolved to numbers by name just below, so the definitions have to be up to
  // date first.
  FTarvelFieldDefs->Update();
  // The descending option without a list of fields means the whole key: Fields "A;B" then marks
  // both. A list given explicitly is used as it is.
  const std::string descending = (Options & data::ixDescending) && DescFields.empty() ? Fields : DescFields;
  TIndexDefinition definition =
      BuildIndexDefinition(*FTarvelFieldDefs, Name, NoKeyStatistics, Compression, descending, Options, Fields);
  WithOwnOrTemporaryCursor(5, true, [&](TDataCursor& Cursor, bool Own) {
    // On the dataset's own cursor a pending edit is settled first, and the dataset is told that
    // the cursor may no longer stand on the record it shows.
    if (Own) {
      CheckBrowseMode();
      CursorPosChanged();
    }
    Cursor.SetProgressCallback(ClientOf(this), &TTarvelDataSet::IndexProgressCallback);
    SetDataLostCallbackOf(Cursor);
    // The option decides the engine call; the definition record itself has no member set for being
    // primary.
    if (Options & data::ixPrimary)
      Cursor.AddPrimaryIndex(definition, false, static_cast<bool>(OnIndexProgress), static_cast<bool>(OnDataLost));
    else
      Cursor.AddSecondaryIndex(definition, false, static_cast<bool>(OnIndexProgress), static_cast<bool>(OnDataLost));
  });
  // Reached only on success: the list is marked out of date so that the next update reads the new
  // index.
  FTarvelIndexDefs->Updated = false;
}

void TTarvelTable::DeleteIndex(const std::string& Name) {
  bool own = false;
  WithOwnOrTemporaryCursor(5, true, [&](TDataCursor& Cursor, bool Own) {
    // Carried out of the lambda because the follow-up on the open table runs after the use flag is
    // lowered again.
    own = Own;
    if (Own) CheckBrowseMode();
    Cursor.DeleteIndex(ToEngine(Name));
  });
  FTarvelIndexDefs->Updated = false;
  if (!own) return;
  // The active index itself is gone, so the empty name selects the primary one. The comparison
  // ignores letter case, as the name given may be spelled differently.
  if (data::AnsiCompareText(FIndexName, Name) == 0) {
    SetIndexName({});
  } else if (!FIndexName.empty()) {
    // The engine leaves its cursor on the primary index whichever index it
    // deleted: back to the active one (an index change, which also drops
    // a range). Fields no index serves any more fall back to the primary.
    std::string index;
    // FIndexName may hold a list of fields instead of a name, and the index that served them may
    // be the one just deleted, so it's resolved again. On failure index stays empty, which stands
    // for the primary index.
    try {
      index = ResolveIndexName(FIndexName, FFieldsIndex);
    } catch (const data::EDatabaseError&) {
      FIndexName.clear();
      FFieldsIndex = false;
    }
    // The order is fixed: the switch drops the range, so the master's range is applied after it,
    // and the buffers are read again last, from the final index and range.
    SwitchToIndex(ToEngine(index));
    ApplyMasterRange();
    Resync(0);
  }
}

void TTarvelTable::DeleteAllIndexes() {
  bool own = false;
  WithOwnOrTemporaryCursor(5, true, [&](TDataCursor& Cursor, bool Own) {
    own = Own;
    if (Own) CheckBrowseMode();
    Cursor.DeleteAllIndexes();
  });
  FTarvelIndexDefs->Updated = false;
  // No secondary index is left to go back to, so there's nothing to resolve as in DeleteIndex.
  if (own) SetIndexName({});
}

// ---- whole-table operations --------------------------------------------------------------

void TTarvelTable::EmptyTable() {
  WithOwnOrTemporaryCursor(3, true, [&](TDataCursor& Cursor, bool Own) {
    if (Own) CheckBrowseMode();
    Cursor.EmptyTable();
    // The dataset's buffers still hold records that no longer exist, so they're cleared before the
    // listeners are told to read again. With a temporary cursor nothing is shown.
    if (Own) {
      ClearBuffers();
      DataEvent(data::TDataEvent::deDataSetChange, 0);
    }
  });
}

void TTarvelTable::DeleteTable() {
  CheckInactive();
  // The cursor is created but not opened (false) and is exclusive (true); the other operations on
  // a closed table use the same pair.
  WithTemporaryCursor(3, false, true, [](TDataCursor& Cursor) { Cursor.DeleteTable(); });
}

void TTarvelTable::RenameTable(const std::string& NewTableName) {
  CheckInactive();
  WithTemporaryCursor(3, false, true, [&](TDataCursor& Cursor) {
    Cursor.RenameTable(ToEngine(NewTableName));
    // Takes the name back from the cursor instead of the argument, so the component keeps the form
    // the engine settled on. If the rename fails this isn't reached and the old name stays.
    FTableName = FromEngine(Cursor.TableName());
  });
}

void TTarvelTable::CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName) {
  // The copy reads the open cursor to its end: afterwards (also after a
  // failure) the cursor goes back to the dataset's record, so that a
  // pending edit is posted or cancelled on its own record (a remote cursor
  // releases the lock of the record it stands on).
  const bool open = Active();
  auto back = [&] {
    // A closed table was copied through a temporary cursor, so there's no position to restore.
    if (!open) return;
    CursorPosChanged();
    UpdateCursorPos();
  };
  try {
    // Copying reads the source, so exclusive use isn't asked for, and unlike rename or delete the
    // table may be open.
    WithOwnOrTemporaryCursor(3, false, [&](TDataCursor& Cursor, bool) {
      Cursor.SetProgressCallback(ClientOf(this), &TTarvelDataSet::CopyProgressCallback);
      Cursor.CopyTable(ToEngine(NewDatabaseName), ToEngine(NewTableName), true,
                       static_cast<bool>(OnCopyProgress));
    });
  } catch (...) {
    back();
    throw;
  }
  back();
}

void TTarvelTable::OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups) {
  CheckInactive();
  WithTemporaryCursor(3, false, true, [&](TDataCursor& Cursor) {
    Cursor.SetProgressCallback(ClientOf(this), &TTarvelDataSet::OptimizeProgressCallback);
    // The last argument asks for progress reports just when a handler is assigned, the pattern
    // used by the operations around it.
    Cursor.OptimizeTable(ToEngine(OptimizeIndexName), SuppressBackups, static_cast<bool>(OnOptimizeProgress));
  });
}

bool TTarvelTable::VerifyTable() {
  CheckInactive();
  bool result = false;
  WithTemporaryCursor(3, false, true, [&](TDataCursor& Cursor) {
    Cursor.SetSteppedProgressCallback(ClientOf(this), &TTarvelDataSet::VerifyProgressCallback);
    Cursor.SetLogCallback(ClientOf(this), &TTarvelDataSet::VerifyLogCallback);
    // Verify and repair share one engine call; the first argument, true here and false in
    // RepairTable, tells them apart. The index rebuild is left off as well, since a check has
    // nothing to rebuild.
    result = Cursor.RepairTable(true, false, static_cast<bool>(OnVerifyProgress), static_cast<bool>(OnVerifyLog),
                                false, false);
  });
  return result;
}

bool TTarvelTable::RepairTable(bool ForceIndexRebuild) {
  CheckInactive();
  // Set inside the lambda and returned after the cursor and flag are released; an exception passes
  // through without a result.
  bool result = false;
  WithTemporaryCursor(3, false, true, [&](TDataCursor& Cursor) {
    Cursor.SetSteppedProgressCallback(ClientOf(this), &TTarvelDataSet::RepairProgressCallback);
    Cursor.SetLogCallback(ClientOf(this), &TTarvelDataSet::RepairLogCallback);
    result = Cursor.RepairTable(false, false, static_cast<bool>(OnRepairProgress), static_cast<bool>(OnRepairLog),
                                ForceIndexRebuild, false);
  });
  return result;
}

void TTarvelTable::UpgradeTable() {
  CheckInactive();
  // Gives no result, unlike verify and repair: messages go to the log event and a failure comes as
  // an exception.
  WithTemporaryCursor(3, false, true, [&](TDataCursor& Cursor) {
    Cursor.SetSteppedProgressCallback(ClientOf(this), &TTarvelDataSet::UpgradeProgressCallback);
    Cursor.SetLogCallback(ClientOf(this), &TTarvelDataSet::UpgradeLogCallback);
    Cursor.UpgradeTable(static_cast<bool>(OnUpgradeProgress), static_cast<bool>(OnUpgradeLog));
  });
}

// ---- import, export, streams -------------------------------------------------------------

void TTarvelTable::ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                               data::TStrings* FieldsToImport, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecSeparator) {
  // Works on an open or a closed table without asking for exclusive use; the lambda ignores
  // whether the cursor is the dataset's own. ExportTable and the two stream methods are built the
  // same way.
  WithOwnOrTemporaryCursor(3, false, [&](TDataCursor& Cursor, bool) {
    DoImportTable(Cursor, FileToImport, Delimiter, ReadHeaders, FieldsToImport, DateFormat, TimeFormat,
                  DecSeparator);
  });
}

void TTarvelTable::ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                               data::TStrings* FieldsToExport, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecSeparator) {
  WithOwnOrTemporaryCursor(3, false, [&](TDataCursor& Cursor, bool) {
    DoExportTable(Cursor, ExportToFile, Delimiter, WriteHeaders, FieldsToExport, DateFormat, TimeFormat,
                  DecSeparator);
  });
}

void TTarvelTable::LoadFromStream(data::TStream& SourceStream) {
  // The stream stays the caller's; it's passed by reference and used just during this call.
  WithOwnOrTemporaryCursor(3, false, [&](TDataCursor& Cursor, bool) { DoLoadFromStream(Cursor, SourceStream); });
}

void TTarvelTable::SaveToStream(data::TStream& DestStream) {
  WithOwnOrTemporaryCursor(3, false, [&](TDataCursor& Cursor, bool) { DoSaveToStream(Cursor, DestStream); });
}

}  // namespace tarvel
