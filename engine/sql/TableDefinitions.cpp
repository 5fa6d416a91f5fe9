// Column and index clauses of CREATE TABLE (and, with the table cursor,
// CREATE INDEX and ALTER TABLE) turned into the engine's 768-byte field and
// index definitions.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/files/DataFile.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryPrepareSteps.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

// Turns parsed column and index clauses into field and index definitions held in the query's
// slots. CREATE TABLE builds them from the clauses alone, while CREATE INDEX and ALTER TABLE first
// open the located table and read its structure through the cursor. Fields come before indexes,
// because index builders turn key names into field numbers by searching the field definitions.
// Index slot 0 holds the primary index, the slots from 1 the secondary ones counted by
// FIndexCount, and kTextIndexPos the full-text index. Clause errors are raised through Verifier()
// at the clause's own position.
constexpr std::uint8_t kMaxValueTextLength = 100;

}  // namespace

// Fills one definition from one column clause. CREATE TABLE numbers fields by position, while
// ALTER TABLE passes the next unused number for an ADD, so FieldNum need not match the slot.
void TDataQuery::BuildFieldDefinition(const TCreateField& Field, std::uint16_t FieldNum,
                                      TFieldDefinition& Definition) {
  // The structure comes from a plain new and is not initialised, so it is cleared first; members
  // not assigned below then stay zero.
  std::memset(&Definition, 0, sizeof(Definition));
  Definition.FieldNum = FieldNum;
  SetShortString(Definition.FieldName, kMaxFieldNameLength, Field.FFieldName);
  SetShortString(Definition.Description, kMaxDescriptionLength, Field.FDescription);
  Definition.DataType = Field.FDataType;
  Definition.SubType = Field.FSubType;
  // Length is filled for these three types only. VARCHAR(20) gives 20, while DECIMAL(10,2) keeps
  // Length 0 and stores just its scale, 2, in Decimals.
  if (Field.FDataType == dtString || Field.FDataType == dtBytes || Field.FDataType == dtVarBytes)
    Definition.Length = Field.FLength;
  if (Field.FDataType == dtBCD) Definition.Decimals = Field.FDecimals;
  Definition.ExpressionField = 0;
  Definition.CharCase = Field.FCharCase;
  // Flags are stored as the bytes 1 and 0, here and in the index definitions.
  Definition.Required = Field.FRequired ? 1 : 0;
  SetShortString(Definition.Minimum, kMaxValueTextLength, Field.FMinimumValue);
  SetShortString(Definition.Maximum, kMaxValueTextLength, Field.FMaximumValue);
  SetShortString(Definition.Default, kMaxValueTextLength, Field.FDefaultValue);
  Definition.Compression = Field.FCompression;
}

namespace {

// The field number a key field name stands for: the first definition of
// that name; "RecordID" -1 and "RecordHash" -2 unless a definition met
// before carries the name. 0 when nothing matches.
std::uint16_t LookUpKeyField(const std::string& Name, TFieldDefinition* const* FieldDefinitions,
                             std::int32_t FieldCount) {
  // The two pseudo fields compare without regard to case, and their numbers are the unsigned
  // 16-bit forms of -1 and -2, 65535 and 65534. Zero can mean "no match" because real field
  // numbers start at 1.
  auto special = [&]() -> std::uint16_t {
    if (CompareTextInsensitive(Name, "RecordID") == 0) return kKeyFieldRecordID;
    if (CompareTextInsensitive(Name, "RecordHash") == 0) return kKeyFieldRecordHash;
    return 0;
  };
  for (std::int32_t i = 0; i < FieldCount; ++i) {
    const TFieldDefinition* definition = FieldDefinitions[i];
    // Empty slots are skipped, so a gap in the array does not end the search.
    if (definition == nullptr) continue;
    if (CompareTextInsensitive(GetShortString(definition->FieldName, kMaxFieldNameLength), Name) ==
        0)
      return definition->FieldNum;
    // This test runs inside the loop, straight after the first definition that does not match. So
    // only the first definition can claim the name RecordID or RecordHash: with columns (a,
    // RecordID) the name gives 65535, with (RecordID, a) it gives 1.
    if (std::uint16_t s = special()) return s;
  }
  // Reached for the pseudo names when there are no definitions at all, as in a table declared with
  // nothing but PRIMARY KEY (RecordHash).
  return special();
}

}  // namespace

// Overwrites the whole definition, so ALTER TABLE can pass one that already describes the old
// primary index. FieldDefinitions must already hold the columns the keys name.
void TDataQuery::BuildIndexDefinition(const TCreateIndex& Index, TIndexDefinition& Definition,
                                      TFieldDefinition* const* FieldDefinitions,
                                      std::int32_t FieldCount) {
  std::memset(&Definition, 0, sizeof(Definition));
  SetShortString(Definition.IndexName, kMaxIndexNameLength, Index.FIndexName);
  Definition.KeyUnique = Index.FUnique ? 1 : 0;
  Definition.KeyCaseInsensitive = Index.FCaseInsensitive ? 1 : 0;
  Definition.KeyCompressionType = Index.FCompressionLevel;
  Definition.NoKeyStatistics = Index.FNoKeyStats ? 1 : 0;
  const auto count = static_cast<std::int32_t>(Index.FFieldsList.size());
  // The limit is checked before anything is written to the fixed key arrays and before the count
  // is narrowed to one byte. Index kMaxKeyFields is the first column too many, so the error points
  // there, or at the clause when that column has no token.
  if (count > kMaxKeyFields) {
    const TExpToken* at = Index.FFieldsList[kMaxKeyFields]->FExpressionTokens;
    Verifier().GeneralError(at != nullptr ? at->FLine : Index.FLine,
                            at != nullptr ? at->FColumn : Index.FColumn,
                            "Maximum number of index columns (128) exceeded");
  }
  Definition.KeyFieldCount = static_cast<std::uint8_t>(count);
  for (std::int32_t i = 0; i < count; ++i) {
    const TCreateIndexField& field = *Index.FFieldsList[static_cast<std::size_t>(i)];
    const std::uint16_t number = LookUpKeyField(field.FFieldName, FieldDefinitions, FieldCount);
    // A name that is neither a column nor a pseudo field is reported at its own token, before a
    // zero can be stored as a key.
    if (number == 0) Verifier().ExpectedTokenTypesError(field.FExpressionTokens, {etFIELD});
    Definition.KeyFields[i] = number;
    if (field.FDescending) {
      // KeyDescending says that some key descends, and the array says which. For (b DESC,
      // RecordID) the flag is 1 and the array starts 1, 0.
      Definition.KeyDescending = 1;
      Definition.KeyDescendingFields[i] = 1;
    }
  }
}

void TDataQuery::BuildTextIndexDefinition(const TCreateIndex* Index, TIndexDefinition& Definition,
                                          TFieldDefinition* const* FieldDefinitions,
                                          std::int32_t FieldCount) {
  std::memset(&Definition, 0, sizeof(Definition));
  // Without a clause the definition stays all zero: the slot is filled, but KeyFieldCount 0 and an
  // empty name show that there is no text index.
  if (Index == nullptr) return;
  // Key fields are looked up like those of any index; errors point at the
  // clause's own tokens.
  const auto count = static_cast<std::int32_t>(Index->FFieldsList.size());
  if (count > kMaxKeyFields) {
    const TExpToken* at = Index->FFieldsList[kMaxKeyFields]->FExpressionTokens;
    Verifier().GeneralError(at->FLine, at->FColumn,
                            "Maximum number of index columns (128) exceeded");
  }
  // Name, compression and the statistics flag are fixed here instead of being read from the
  // clause. Uniqueness, case and descending flags keep the zeros from the clearing above.
  SetShortString(Definition.IndexName, kMaxIndexNameLength, kTextIndexName);
  Definition.KeyCompressionType = icFull;
  Definition.NoKeyStatistics = 1;
  Definition.KeyFieldCount = static_cast<std::uint8_t>(count);
  for (std::int32_t i = 0; i < count; ++i) {
    const TCreateIndexField& field = *Index->FFieldsList[static_cast<std::size_t>(i)];
    const std::uint16_t number = LookUpKeyField(field.FFieldName, FieldDefinitions, FieldCount);
    if (number == 0) Verifier().ExpectedTokenTypesError(field.FExpressionTokens, {etFIELD});
    Definition.KeyFields[i] = number;
  }
}

// Builds all definitions of a new table from the clauses. The old ones are freed first, which also
// resets the counts that the loops below build up again.
void TDataQuery::BuildCreateTableDefinitions() {
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  // Checked before any slot is written. The zero-based index kMaxQueryFieldDefinitions names the
  // first column over the limit.
  if (FCreateFields.size() > static_cast<std::size_t>(kMaxQueryFieldDefinitions)) {
    const TExpToken* at = FCreateFields[kMaxQueryFieldDefinitions]->FExpressionTokens;
    Verifier().GeneralError(at->FLine, at->FColumn, "Maximum number of columns (1024) exceeded");
  }
  UseFieldDefinitionSlots();
  for (std::size_t i = 0; i < FCreateFields.size(); ++i) {
    auto* definition = new TFieldDefinition;
    // The definition is put in its slot and counted before it is filled, so if building it throws,
    // the query already holds it and can free it. Slot i carries field number i + 1.
    FFieldDefinitions[i] = definition;
    FFieldCount = static_cast<std::uint16_t>(i + 1);
    BuildFieldDefinition(*FCreateFields[i], static_cast<std::uint16_t>(i + 1), *definition);
  }

  // The PRIMARY KEY clause makes the primary index wherever it stands in
  // the text; every other index clause (a column's UNIQUE) is a secondary
  // index, in text order.
  const TCreateIndex* primary = nullptr;
  // The primary clause is found before any index is built, because slot 0 must be filled from it
  // even when UNIQUE columns stand earlier in the text. A second such clause is reported at its
  // own position.
  for (const auto& index : FCreateIndexes) {
    if (!index->FPrimaryKey) continue;
    if (primary != nullptr)
      Verifier().GeneralError(index->FLine, index->FColumn,
                              "Only one PRIMARY KEY clause is allowed");
    primary = index.get();
  }
  auto* slot0 = new TIndexDefinition;
  FIndexDefinitions[kPrimaryIndexPos] = slot0;
  if (primary != nullptr) {
    BuildIndexDefinition(*primary, *slot0, FFieldDefinitions.data(), FFieldCount);
  } else {
    // With no PRIMARY KEY clause the table is keyed on the record identifier alone: one key field,
    // 65535, with no name and not unique.
    std::memset(slot0, 0, sizeof(*slot0));
    slot0->KeyFieldCount = 1;
    slot0->KeyFields[0] = kKeyFieldRecordID;
  }
  for (const auto& index : FCreateIndexes) {
    // Compared by address, so just the one clause already used for slot 0 is left out.
    if (index.get() == primary) continue;
    // FIndexCount leaves out the primary and the text index. With 30 secondary indexes built, the
    // next clause fails here, before its slot number could reach the text index's place.
    if (FIndexCount >= kMaxSecondaryIndexes)
      Verifier().GeneralError(index->FLine, index->FColumn,
                              "Maximum number of secondary indexes (30) exceeded");
    auto* definition = new TIndexDefinition;
    // The count is raised first, so the first secondary index lands in slot 1, behind the primary.
    FIndexDefinitions[++FIndexCount] = definition;
    BuildIndexDefinition(*index, *definition, FFieldDefinitions.data(), FFieldCount);
  }
  auto* text = new TIndexDefinition;
  FIndexDefinitions[kTextIndexPos] = text;
  // The clause may be null; the text slot then receives a zeroed definition and not a null
  // pointer.
  BuildTextIndexDefinition(FCreateTextIndex.get(), *text, FFieldDefinitions.data(), FFieldCount);
}

}  // namespace tarvel

// ---- preparation of CREATE TABLE, CREATE INDEX and ALTER TABLE ---------------------------------

namespace tarvel {

namespace {

// Opens the located table as the exclusive system cursor preparation reads
// its structure through, and closes it again however the step ends.
class TPreparationOpen {
 public:
  // The cursor's mode is set before OpenCursor, which needs it in place. The cursor is only
  // referenced, so it must outlive this object.
  explicit TPreparationOpen(TDataCursor& Cursor) : FCursor(Cursor) {
    FCursor.SetSystemOpen(true);
    FCursor.SetExclusive(true);
    FCursor.SetTemporary(false);
    FCursor.SetResultSet(false);
    FCursor.OpenCursor(false, false);
  }
  ~TPreparationOpen() {
    // The destructor may run while another exception is passing through, and an exception leaving
    // it would end the program. So a failed close is dropped, and the system flag is still
    // cleared.
    try {
      if (FCursor.IsOpen()) FCursor.CloseCursor(true);
    } catch (...) {
    }
    FCursor.SetSystemOpen(false);
  }
  TPreparationOpen(const TPreparationOpen&) = delete;
  TPreparationOpen& operator=(const TPreparationOpen&) = delete;

 private:
  TDataCursor& FCursor;
};

// Positions count from 1, so entry 0 is field position 1. The pointers come from the cursor and
// are not the caller's to delete; PrepareAlterTable copies what it wants to keep.
std::vector<TFieldDefinition*> TableFieldDefinitions(TDataCursor& Cursor) {
  std::vector<TFieldDefinition*> fields;
  for (std::uint16_t i = 1; i <= Cursor.PhysicalFieldCount(); ++i)
    fields.push_back(Cursor.GetPhysicalFieldDefinitionByPos(i));
  return fields;
}

std::string FieldNameOf(const TFieldDefinition& Definition) {
  return GetShortString(Definition.FieldName, kMaxFieldNameLength);
}

}  // namespace

// Nothing is opened here: the definitions come from the clauses alone, so LocateResultTable is all
// that is needed from the table side.
void TDataQuery::PrepareCreateTable() {
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  tarvel::LocateResultTable(*this);
  BuildCreateTableDefinitions();
}

// Builds the definition of the new index only, with key names looked up in the fields of the
// existing table.
void TDataQuery::PrepareCreateIndex() {
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  tarvel::LocateResultTable(*this);
  TDataCursor& cursor = *FResultTable;
  // Keeps the table open until the method returns, by whichever path, so the field definitions
  // read below are used while the cursor is still open.
  TPreparationOpen open(cursor);
  if (FCreateIndexes.size() <= FIndexCount) return;
  const std::vector<TFieldDefinition*> fields = TableFieldDefinitions(cursor);
  auto* definition = new TIndexDefinition;
  // Freeing has set FIndexCount to 0, so the first clause goes to slot 0. The count is not raised:
  // here the slot holds the index to create, not a primary index.
  FIndexDefinitions[FIndexCount] = definition;
  BuildIndexDefinition(*FCreateIndexes[FIndexCount], *definition, fields.data(),
                       static_cast<std::int32_t>(fields.size()));
}

// Works out the structure the table will have: starts from copies of the current definitions,
// applies the clauses in text order and moves the result into the slots. FStructureAltered is set
// along the way by the options and clauses that change something.
void TDataQuery::PrepareAlterTable() {
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  tarvel::LocateResultTable(*this);
  TDataCursor& cursor = *FResultTable;
  cursor.SetSystemOpen(true);
  cursor.SetExclusive(true);
  // With IF EXISTS and no such table, preparation ends before the open, leaving the definition
  // slots empty.
  if (FOnlyIfExists && !FResultDataDirectory->DataTableExists(cursor.TableName(), false, false))
    return;
  TPreparationOpen open(cursor);

  // Table options: the table's value unless the statement set one.
  if (FEncryptedSet) {
    FStructureAltered = true;
  } else {
    FEncrypted = cursor.Encrypted();
    FEncryptionPassword = cursor.Password();
  }
  if (FLocaleIDSet) FStructureAltered = true; else FLocaleID = cursor.LocaleID();
  if (FIndexPageSizeSet) FStructureAltered = true; else FIndexPageSize = cursor.IndexPageSize();
  if (FBlobBlockSizeSet) FStructureAltered = true; else FBlobBlockSize = cursor.BlobBlockSize();
  if (FDescriptionSet) FStructureAltered = true; else FDescription = cursor.Description();
  if (FUserMajorVersionSet) FStructureAltered = true;
  else FUserMajorVersion = cursor.UserMajorVersion();
  if (FUserMinorVersionSet) FStructureAltered = true;
  else FUserMinorVersion = cursor.UserMinorVersion();
  if (FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet) FStructureAltered = true;

  // The current fields, hidden ones left out.
  std::vector<TFieldDefinition*> fields;  // owned until moved into the slots
  auto freeFields = [&]() {
    for (TFieldDefinition* field : fields) delete field;
    fields.clear();
  };
  // Taken before the clauses run and never lowered, so a number freed by a DROP is not given out
  // again. With visible fields 1, 2, 3, dropping 3 and adding one gives the new field number 4.
  std::uint16_t highest = 0;
  try {
    for (TFieldDefinition* existing : TableFieldDefinitions(cursor)) {
      if (existing->Hidden != 0) continue;
      // Copied, so the clauses below edit the statement's own definitions and leave the cursor's
      // alone.
      fields.push_back(new TFieldDefinition(*existing));
      highest = std::max(highest, existing->FieldNum);
    }
    // Searches the list as it stands now, so each clause sees the effect of those before it: after
    // a column is renamed, later clauses must use the new name.
    auto find = [&](const std::string& Name) -> std::ptrdiff_t {
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (CompareTextInsensitive(FieldNameOf(*fields[i]), Name) == 0)
          return static_cast<std::ptrdiff_t>(i);
      return -1;
    };
    for (const auto& clause : FCreateFields) {
      TCreateField& change = *clause;
      const std::ptrdiff_t at = find(change.FFieldName);
      if (change.FAddField) {
        if (at >= 0) {
          if (change.FOnlyIfNotExists) continue;
          Verifier().GeneralError(change.FExpressionTokens,
                                  "Duplicate " + change.FFieldName + " column not allowed");
        }
        FStructureAltered = true;
        auto* definition = new TFieldDefinition;
        BuildFieldDefinition(change, ++highest, *definition);
        change.FFieldNum = highest;
        // AT counts from 1, and 0 means that none was given. With three fields, AT 2 inserts
        // before the second, AT 4 puts the field last, and a larger number also appends.
        if (change.FAtPos > 0 && change.FAtPos <= fields.size() + 1)
          fields.insert(fields.begin() + (change.FAtPos - 1), definition);
        else
          fields.push_back(definition);
        continue;
      }
      if (at < 0) {
        if (change.FOnlyIfExists) continue;
        Verifier().ExpectedTokenTypesError(change.FExpressionTokens, {etFIELD});
      }
      if (change.FDropField) {
        // The vector holds plain owning pointers, so the definition is deleted before its entry is
        // erased.
        delete fields[static_cast<std::size_t>(at)];
        fields.erase(fields.begin() + at);
        FStructureAltered = true;
        continue;
      }
      // REDEFINE: the field keeps its number; AT moves it.
      TFieldDefinition* definition = fields[static_cast<std::size_t>(at)];
      change.FFieldNum = definition->FieldNum;
      if (change.FAtPos > 0) {
        // The position counts in the list without the moved field. For a, b, c, moving a to AT 3
        // leaves b, c and then inserts at the end, giving b, c, a.
        fields.erase(fields.begin() + at);
        if (change.FAtPos <= fields.size() + 1)
          fields.insert(fields.begin() + (change.FAtPos - 1), definition);
        else
          fields.push_back(definition);
      }
      // Type 0 means the clause named no type, so the old one stays. Otherwise length and decimals
      // are cleared first: a VARCHAR(20) turned into INTEGER must not keep the 20.
      if (change.FDataType != 0) {
        definition->DataType = change.FDataType;
        definition->SubType = change.FSubType;
        definition->Length = 0;
        definition->Decimals = 0;
        if (change.FDataType == dtString || change.FDataType == dtBytes ||
            change.FDataType == dtVarBytes)
          definition->Length = change.FLength;
        if (change.FDataType == dtBCD) definition->Decimals = change.FDecimals;
        FStructureAltered = true;
      }
      if (!change.FNewFieldName.empty()) {
        SetShortString(definition->FieldName, kMaxFieldNameLength, change.FNewFieldName);
        FStructureAltered = true;
      }
      if (change.FDescriptionSet) {
        SetShortString(definition->Description, kMaxDescriptionLength, change.FDescription);
        FStructureAltered = true;
      }
      if (change.FCharCaseSet) {
        definition->CharCase = change.FCharCase;
        FStructureAltered = true;
      }
      if (change.FRequiredSet) {
        definition->Required = change.FRequired ? 1 : 0;
        FStructureAltered = true;
      }
      if (change.FDefaultValueSet) {
        SetShortString(definition->Default, kMaxValueTextLength, change.FDefaultValue);
        FStructureAltered = true;
      }
      if (change.FMinimumValueSet) {
        SetShortString(definition->Minimum, kMaxValueTextLength, change.FMinimumValue);
        FStructureAltered = true;
      }
      if (change.FMaximumValueSet) {
        SetShortString(definition->Maximum, kMaxValueTextLength, change.FMaximumValue);
        FStructureAltered = true;
      }
      if (change.FCompressionSet) {
        definition->Compression = change.FCompression;
        FStructureAltered = true;
      }
      definition->ExpressionField = 0;
    }
    // Checked once after all clauses, so a statement may add a column to a full table as long as
    // it also drops one.
    if (fields.size() > static_cast<std::size_t>(kMaxQueryFieldDefinitions))
      Verifier().GeneralError(FCreateFields.back()->FExpressionTokens,
                              "Maximum number of columns (1024) exceeded");
  } catch (...) {
    // Until the slots take the definitions over, this vector is their sole owner, so an error in a
    // clause must free them here.
    freeFields();
    throw;
  }
  UseFieldDefinitionSlots();
  // Ownership passes to the slots. Clearing the vector afterwards drops the pointers without
  // deleting what they point to.
  for (std::size_t i = 0; i < fields.size(); ++i) FFieldDefinitions[i] = fields[i];
  FFieldCount = static_cast<std::uint16_t>(fields.size());
  fields.clear();

  // The table's indexes, then the primary-key clauses in order.
  FIndexCount = cursor.IndexCount();
  // The bound is inclusive because FIndexCount leaves out the primary index in slot 0. With two
  // secondary indexes, slots 0 to 2 are copied.
  for (std::uint8_t i = 0; i <= FIndexCount; ++i)
    FIndexDefinitions[i] = new TIndexDefinition(cursor.GetIndexDefinition(i));
  bool primaryDropped = false;
  for (const auto& clause : FCreateIndexes) {
    if (!clause->FPrimaryKey) continue;
    FStructureAltered = true;
    TIndexDefinition& primary = *FIndexDefinitions[kPrimaryIndexPos];
    if (clause->FDropIndex) {
      std::memset(&primary, 0, sizeof(primary));
      primary.KeyFieldCount = 1;
      primary.KeyFields[0] = kKeyFieldRecordID;
      // Remembered so that a later ADD in the same statement passes the check below; DROP followed
      // by ADD replaces the key.
      primaryDropped = true;
      continue;
    }
    // ADD is accepted only when the table's primary index is the automatic one or an earlier
    // clause has dropped it.
    if (clause->FAddIndex && !cursor.AutoPrimaryIndex() && !primaryDropped)
      Verifier().GeneralError(clause->FLine, clause->FColumn,
                              "Cannot REDEFINE an existing primary index using the ADD keyword");
    // Key names are looked up in the new field list, so the key may use a column added or renamed
    // by this same statement.
    BuildIndexDefinition(*clause, primary, FFieldDefinitions.data(), FFieldCount);
  }

  // The full-text index: the table's, or the clause's.
  FIndexDefinitions[kTextIndexPos] = new TIndexDefinition(cursor.GetIndexDefinition(kTextIndexPos));
  // The test for null matters: BuildTextIndexDefinition would clear the definition just copied
  // from the table if it were called without a clause.
  if (FCreateTextIndex != nullptr) {
    BuildTextIndexDefinition(FCreateTextIndex.get(), *FIndexDefinitions[kTextIndexPos],
                             FFieldDefinitions.data(), FFieldCount);
    FStructureAltered = true;
  }
}

}  // namespace tarvel
