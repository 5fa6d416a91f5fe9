/*
 * Tests the structure checks in two ways. A table of cases spoils an otherwise valid set of
 * definitions, and the parameterised test hands the result to CreateTable, expecting a certain
 * error code and message and no table file. The other tests call the checks and the page size
 * choice directly on a cursor without an open table and compare the sizes, offsets and names they
 * fill in. The field checks must run before the index checks there, as in table creation.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

// One malformed definition and the refusal it must cause. Name becomes part of the test's name, so
// it must be unique and made of letters and digits.
struct TStructureCase {
  const char* Name;
  // Gets the valid starting values by reference and spoils them; most cases touch a single value,
  // so that no other check can be the one that raises.
  std::function<void(std::vector<TFieldDefinition>&, TIndexDefinitions&, std::uint8_t& IndexCount,
                     std::string& Password, std::int32_t& PageSize, std::int32_t& BlockSize,
                     bool& Encrypted)>
      Break;
  TEngineErrorCode Code;
  // The full text, including the table name 'T' that the test sets on its cursor.
  const char* Message;
};

// Writes the name exactly as given, blanks included, so that trimming is left to the code under
// test.
void Rename(TFieldDefinition& Field, const std::string& Name) {
  SetShortString(Field.FieldName, kMaxFieldNameLength, Name);
}

void NameIndex(TIndexDefinition& Index, const std::string& Name) {
  SetShortString(Index.IndexName, kMaxIndexNameLength, Name);
}

// Built at the first call and kept, so the reference stays valid for the test registration below.
const std::vector<TStructureCase>& Cases() {
  static const std::vector<TStructureCase> cases = {
      {"EncryptedWithoutPassword",
       [](auto&, auto&, auto&, std::string& Password, auto&, auto&, bool& Encrypted) {
         // Both are needed: the password is judged only when encryption is asked for, and blanks
         // are trimmed to nothing.
         Encrypted = true;
         Password = "   ";
       },
       TARVEL_INVALIDPASSWORD, "Password provided for the table 'T' is invalid"},
      {"PasswordOf129",
       [](auto&, auto&, auto&, std::string& Password, auto&, auto&, bool& Encrypted) {
         // One more than the 128 allowed.
         Encrypted = true;
         Password = std::string(129, 'p');
       },
       TARVEL_INVALIDPASSWORD, "Password provided for the table 'T' is invalid"},
      {"PageSizeBelow1024",
       [](auto&, auto&, auto&, auto&, std::int32_t& PageSize, auto&, auto&) { PageSize = 1016; },
       TARVEL_INDEXLIMIT,
       "Maximum or minimum limits on the index page size, the number of indexes, or the number "
       "of fields in an index exceeded in the table 'T'"},
      {"ThirtyOneSecondaries",
       [](auto&, auto&, std::uint8_t& Count, auto&, auto&, auto&, auto&) { Count = 31; },
       TARVEL_INDEXLIMIT,
       "Maximum or minimum limits on the index page size, the number of indexes, or the number "
       "of fields in an index exceeded in the table 'T'"},
      {"BlockSizeAbove65536",
       [](auto&, auto&, auto&, auto&, auto&, std::int32_t& BlockSize, auto&) {
         // The upper limit is 65536, so this is 8 above it.
         BlockSize = 65544;
       },
       TARVEL_BLOBLIMIT, "Too many BLOB fields or invalid BLOB block size specified for the table 'T'"},
      {"FieldNamedRecordID",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // Lower case shows that the reserved name is matched in any case, while the message keeps
         // the caller's spelling.
         Rename(Fields[1], "recordid");
       },
       TARVEL_INVALIDFIELDNAME,
       "Invalid or duplicate field name 'recordid' specified for the table 'T'"},
      {"NamesDifferOnlyInCase",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // Equal to the first field's name once trimmed and compared without case. The message
         // says 'Name' because the first field of the pair is checked first.
         Rename(Fields[1], "  NAME ");
       },
       TARVEL_INVALIDFIELDNAME, "Invalid or duplicate field name 'Name' specified for the table 'T'"},
      {"NameStartsWithDigit",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // A digit may not begin a name, though it may follow later.
         Rename(Fields[2], "1st");
       },
       TARVEL_INVALIDFIELDNAME, "Invalid or duplicate field name '1st' specified for the table 'T'"},
      {"DuplicateFieldNumber",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // Clashes with the first field, which is the one named in the message, as it is checked
         // before the third.
         Fields[2].FieldNum = 1;
       },
       TARVEL_INVALIDFLDTYPE, "Invalid field definition specified for the field 'Name' in the table 'T'"},
      {"VarcharOfLength0",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // Strings need a length of at least 1.
         Fields[fName - 1].Length = 0;
       },
       TARVEL_INVALIDFLDTYPE, "Invalid field definition specified for the field 'Name' in the table 'T'"},
      {"VarcharOfLength513",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // Just over the limit; the test of normalising below shows that 512 passes.
         Fields[fName - 1].Length = 513;
       },
       TARVEL_INVALIDFLDTYPE, "Invalid field definition specified for the field 'Name' in the table 'T'"},
      {"WidecharOfLength257",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // For the wide subtype the limit is 256, so a length that an ordinary string could have
         // is refused.
         Fields[fWide - 1].Length = 257;
       },
       TARVEL_INVALIDFLDTYPE, "Invalid field definition specified for the field 'Wide' in the table 'T'"},
      {"BadIntegerDefault",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // Not a number, so it does not suit the field's type.
         SetShortString(Fields[fNumber - 1].Default, 100, "doce");
       },
       TARVEL_INVALIDVCHKSTRUCT,
       "Invalid default expression or min/max constraint specified for the field 'Number' in the "
       "table 'T'"},
      {"CompressedInteger",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // Compression other than 0 is for BLOB fields.
         Fields[fNumber - 1].Compression = 1;
       },
       TARVEL_INVALIDFLDTYPE, "Invalid field definition specified for the field 'Number' in the table 'T'"},
      {"ComputedFieldInATable",
       [](std::vector<TFieldDefinition>& Fields, auto&, auto&, auto&, auto&, auto&, auto&) {
         // Creating this table does not allow computed fields; SetFieldMapping is where they are
         // accepted.
         Fields[fSmall - 1].ExpressionField = 1;
       },
       TARVEL_INVALIDFLDTYPE, "Invalid field definition specified for the field 'Small' in the table 'T'"},
      {"IndexNameStartsWithDigit",
       [](auto&, TIndexDefinitions& Indexes, auto&, auto&, auto&, auto&, auto&) {
         NameIndex(Indexes[2], "2nd");
       },
       TARVEL_INVALIDINDEXNAME, "Invalid secondary index name '2nd' specified for the table 'T'"},
      {"DuplicateIndexName",
       [](auto&, TIndexDefinitions& Indexes, auto&, auto&, auto&, auto&, auto&) {
         // Matches 'ByName' at position 1 without regard to case. Here the later index is
         // reported, in its own spelling.
         NameIndex(Indexes[2], "byname");
       },
       TARVEL_INDEXEXISTS, "The secondary index 'byname' already exists for the table 'T'"},
      {"KeyFieldsWithAGap",
       [](auto&, TIndexDefinitions& Indexes, auto&, auto&, auto&, auto&, auto&) {
         // The 0 ends the key list, so the 5 behind it is refused, though the entry alone would be
         // looked up as a field number.
         Indexes[1].KeyFields[0] = 3;
         Indexes[1].KeyFields[1] = 0;
         Indexes[1].KeyFields[2] = 5;
       },
       TARVEL_INVALIDIDXDESC,
       "Invalid field number '5' specified in the index 'ByName' for the table 'T'"},
      {"UnknownPrimaryKeyField",
       [](auto&, TIndexDefinitions& Indexes, auto&, auto&, auto&, auto&, auto&) {
         // No field has this number. The message says 'Primary' although the index stores no name.
         Indexes[0].KeyFields[0] = 77;
       },
       TARVEL_INVALIDIDXDESC,
       "Invalid field number '77' specified in the index 'Primary' for the table 'T'"},
      {"BlobKeyField",
       [](auto&, TIndexDefinitions& Indexes, auto&, auto&, auto&, auto&, auto&) {
         // A BLOB field cannot be part of an ordinary key, whatever its subtype.
         Indexes[1].KeyFields[0] = fNotes;
       },
       TARVEL_SEARCHCOLREQD, "Invalid field 'Notes' specified for the index 'ByName' in the table 'T'"},
      {"KeyTooBigForThePage",
       [](std::vector<TFieldDefinition>& Fields, TIndexDefinitions&, auto&, auto&,
          std::int32_t& PageSize, auto&, auto&) {
         // Length 336 is within the 512 allowed for a string, so the field check passes and the
         // refusal comes from the index check.
         PageSize = 1024;                  // keys of at most 337 bytes
         Fields[fName - 1].Length = 336;  // 1 + 337 = 338
       },
       TARVEL_INVALIDKEY, "Invalid key size specified in the index 'ByName' for the table 'T'"},
      {"TextIndexOverAnInteger",
       [](auto&, TIndexDefinitions& Indexes, auto&, auto&, auto&, auto&, auto&) {
         // The full-text index takes strings and memo BLOBs. Its name in the message is the fixed
         // one, not one given by the caller.
         Indexes[kTextIndexPos].KeyFields[0] = fNumber;
       },
       TARVEL_SEARCHCOLREQD, "Invalid field 'Number' specified for the index 'Sys Text' in the table 'T'"},
      {"UnknownTextIndexField",
       [](auto&, TIndexDefinitions& Indexes, auto&, auto&, auto&, auto&, auto&) {
         // The full-text key list is looked up in the same way as the others, under its own label.
         Indexes[kTextIndexPos].KeyFields[0] = 99;
       },
       TARVEL_INVALIDIDXDESC,
       "Invalid field number '99' specified in the index 'Sys Text' for the table 'T'"},
  };
  return cases;
}

class StructureCheck : public ::testing::TestWithParam<TStructureCase> {};

// Each malformed definition is refused by table creation with its exact
// message, and no file is made.
TEST_P(StructureCheck, RefusesWithItsMessage) {
  const TStructureCase& c = GetParam();
  TTableFolder folder;
  TSessionOnFolder session(folder);
  // The starting definitions are valid, with two secondary indexes; the case's Break then spoils
  // them.
  std::vector<TFieldDefinition> fields = EveryTypeFields();
  TIndexDefinitions indexes = EveryTypeIndexes();
  std::uint8_t indexCount = 2;
  std::string password;
  std::int32_t pageSize = 4096, blockSize = 512;
  bool encrypted = false;
  c.Break(fields, indexes, indexCount, password, pageSize, blockSize, encrypted);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("T");
  cursor.SetExclusive(true);
  try {
    cursor.CreateTable(0, 0, 0, encrypted, password, "", pageSize, blockSize, 0, {}, false,
                       static_cast<std::uint16_t>(fields.size()), fields.data(), indexCount,
                       indexes.data(), false);
    // Reached when nothing was raised, which would otherwise let the test pass silently.
    ADD_FAILURE() << "created";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, c.Code);
    EXPECT_EQ(e.EngineMessage, c.Message);
  }
  EXPECT_FALSE(cursor.IsOpen());
  // The session's lock file is all that is left, which shows that the refusal came before a table
  // file was made.
  EXPECT_EQ(FolderFiles(folder.Native()), std::vector<std::string>{"tarvel.lck"});
}

// The case's Name replaces the running number in the test name, so a failure tells which
// definition was accepted or misreported.
INSTANTIATE_TEST_SUITE_P(Definitions, StructureCheck, ::testing::ValuesIn(Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What the checks complete: offsets from 25, sizes, the automatic primary
// index, key sizes and the full-text definition.
TEST(StructureCheckNormalises, SizesOffsetsAndKeys) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("T");
  // The blanks around "Id" are there to be trimmed, and the Length set next has no meaning for an
  // integer and must come back as 0.
  std::vector<TFieldDefinition> fields = {MakeField(1, "  Id ", dtInteger),
                                          MakeField(2, "Name", dtString, stNone, 20),
                                          MakeField(3, "When", dtDate)};
  fields[0].Length = 9;
  // All zero, so the primary index has no key fields and must be completed with RecordID.
  TIndexDefinitions indexes{};
  NameIndex(indexes[1], " ById ");
  indexes[1].KeyFields[0] = 1;
  cursor.VerifyFieldDefinitions(true, 3, fields.data(), false);
  cursor.VerifyIndexDefinitions(1024, indexes.data(), 1, fields.data(), 3);
  EXPECT_EQ(GetShortString(fields[0].FieldName, 60), "Id");
  EXPECT_EQ(+fields[0].Length, 0);
  EXPECT_EQ(+fields[0].Offset, 25);
  // 25 + 4 + 1 = 30 for the integer before it; the string of 20 characters then takes 22 bytes,
  // which puts the date at 52.
  EXPECT_EQ(+fields[1].Offset, 30);
  EXPECT_EQ(+fields[2].Offset, 52);
  EXPECT_EQ(+indexes[0].KeyFields[0], kKeyFieldRecordID);  // automatic primary
  // RecordID counts 5, and as the primary index is made unique nothing is added for the record ID
  // at the end.
  EXPECT_EQ(+indexes[0].KeySize, 5);
  EXPECT_EQ(+indexes[1].KeySize, 9);  // 1 + 4, + 4 not unique
  EXPECT_EQ(GetShortString(indexes[1].IndexName, 60), "ById");
  EXPECT_EQ(GetShortString(indexes[kTextIndexPos].IndexName, 60), "Sys Text");
  // A fixed size, not a sum: no field is in the full-text index here.
  EXPECT_EQ(+indexes[kTextIndexPos].KeySize, 68);
  EXPECT_EQ(+indexes[kTextIndexPos].KeyCompressionType, icFull);

  // 512 passes for a VARCHAR.
  std::vector<TFieldDefinition> wide = {MakeField(1, "Long", dtString, stNone, 512)};
  EXPECT_NO_THROW(cursor.VerifyFieldDefinitions(true, 1, wide.data(), false));
}

// One case for each of the three page sizes. The fields do not go through the checks first, since
// the method sizes its own copies.
TEST(StructureCheckNormalises, MaxPageSize) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TDataCursor cursor(&session.Directory(), false);
  std::vector<TFieldDefinition> fields = {MakeField(1, "Text", dtString, stNone, 300),
                                          MakeField(2, "Small", dtString, stNone, 100)};
  TIndexDefinitions indexes{};
  // With an index count of 0 the primary index alone is measured; 102 is within 256.
  indexes[0].KeyFields[0] = 2;  // 102
  EXPECT_EQ(cursor.GetMaxPageSize(2, fields.data(), indexes.data(), 0), 4096);
  indexes[1].KeyFields[0] = 1;
  // Unique, so the 4 bytes of the record ID are left out; 302 lies between 257 and 512.
  indexes[1].KeyUnique = 1;  // 302
  EXPECT_EQ(cursor.GetMaxPageSize(2, fields.data(), indexes.data(), 1), 8192);
  // Changing the length is enough to pass 512, because the data size is worked out again at each
  // call.
  fields[0].Length = 512;  // 514
  EXPECT_EQ(cursor.GetMaxPageSize(2, fields.data(), indexes.data(), 1), 16384);
}

}  // namespace
}  // namespace tarvel
