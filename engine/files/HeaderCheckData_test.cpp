// Header check and repair of the data and BLOB files: damaged headers and
// field definitions, written into the files behind the engine's back, with
// the lines they log and what the repair leaves.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/files/BlobFile.h"
#include "engine/base/DataEngine.h"
#include "engine/files/DataFile.h"
#include "engine/base/DataTypes.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;
using TLines = std::vector<std::string>;
using TBytes = std::vector<std::uint8_t>;

// Where things sit in a data file.
constexpr std::int64_t kFieldArea = 512;
std::int64_t FieldByte(std::int32_t Position, std::int64_t Offset) {
  return kFieldArea + 768 * std::int64_t{Position - 1} + Offset;
}
constexpr std::int64_t kFieldNumAt = 0, kNameAt = 2, kTypeAt = 164, kLengthAt = 166,
                       kDecimalsAt = 168, kOffsetAt = 172, kMinimumAt = 176, kMaximumAt = 277,
                       kDefaultAt = 378;
constexpr std::int64_t kNextFreeRecordAt = 25, kRecordLengthAt = 45, kBlobFieldCountAt = 49,
                       kLocaleAt = 189;

TBytes Word(std::uint16_t Value) { return Param(Value); }
TBytes Long(std::int32_t Value) { return Param(Value); }
TBytes Short(const std::string& Text) {
  TBytes bytes{static_cast<std::uint8_t>(Text.size())};
  bytes.insert(bytes.end(), Text.begin(), Text.end());
  return bytes;
}

class HeaderCheckDataTest : public ::testing::Test {
 protected:
  void SetUp() override { Owner.MakeFiles(Folder.File("customer")); }

  std::string DataPath() const { return Folder.File("customer.dat"); }
  TDataFile& Data() { return *Owner.Data; }

  // Name VARCHAR(10) at 25, Amount DECIMAL at 37, Notes MEMO at 72, Count
  // INTEGER at 81: RecordLength 88, one BLOB field; Records records.
  void CreateTable(std::vector<TFieldDefinition> Fields = {}, int Records = 2) {
    if (Fields.empty())
      Fields = {MakeField(1, "Name", dtString, 0, 10), MakeField(2, "Amount", dtBCD),
                MakeField(3, "Notes", dtBlob, stMemo), MakeField(4, "Count", dtInteger)};
    LayoutFields(Fields);
    Data().CreateFile();
    // The page and block sizes a table's create stores.
    const std::uint8_t digest[16] = {};
    Data().UpdateHeader(0, 0, 0, false, digest, {}, 4096, 512, 0);
    Data().SetFieldDefinitions(static_cast<std::uint16_t>(Fields.size()), Fields.data());
    Data().WriteHeader(true);
    Data().WriteFieldDefinitions();
    Data().InitializeBuffers();
    for (int n = 1; n <= Records; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(Data().GetBuffer(nullptr, 0, Data().GetNextFreeRecordNumber(), false, 0, buffer));
      static_cast<TRecord*>(buffer)->SetID(n);
      Data().IncRecordCount();
      Data().PutBuffer(buffer);
    }
    Data().FlushBuffers();
    Data().WriteHeader(false);
    Data().CloseFile();
  }

  TDataFile& Reopen() {
    Data().OpenFile();
    Owner.Log.clear();
    return Data();
  }

  testutil::TTempFolder Folder;
  testutil::TTestTableOwner Owner;
};

struct TPatch {
  std::int64_t Position;
  TBytes Bytes;
};

// What a check and a verification find after the repair: nothing; the
// check still refuses (a rule that cannot be fixed); or the check passes but
// verification still reports a rule that cannot be fixed and that the check
// does not hold.
enum class TAfter { Passes, Refused, Reported };

struct TDataCase {
  const char* Name;
  std::vector<TPatch> Patches;
  TLines Verify;
  TLines Repair;
  std::function<void(TDataFile&)> Fixed;
  TAfter After = TAfter::Passes;
};

class HeaderCheckDataCases : public HeaderCheckDataTest,
                             public ::testing::WithParamInterface<TDataCase> {};

TEST_P(HeaderCheckDataCases, LogsFixesAndThenPasses) {
  const TDataCase& c = GetParam();
  CreateTable();
  for (const TPatch& patch : c.Patches) WriteFileBytes(DataPath(), patch.Position, patch.Bytes);
  TDataFile& data = Reopen();
  EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), TARVEL_HEADERCORRUPT);

  EXPECT_FALSE(data.RepairHeader(nullptr, true));
  EXPECT_EQ(Owner.Log, c.Verify);
  Owner.Log.clear();

  EXPECT_FALSE(data.RepairHeader(nullptr, false));
  EXPECT_EQ(Owner.Log, c.Repair);
  EXPECT_EQ(data.VersionNum(), kTableVersion);
  EXPECT_TRUE(data.HeaderIsDirty());
  EXPECT_TRUE(data.FieldsAreDirty());
  if (c.Fixed) c.Fixed(data);

  // What the repair leaves passes, also after it has been written.
  data.WriteHeader(false);
  data.WriteFieldDefinitions();
  data.CloseFile();
  Reopen();
  EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }),
            c.After == TAfter::Refused ? TARVEL_HEADERCORRUPT : 0);
  EXPECT_EQ(data.RepairHeader(nullptr, true), c.After == TAfter::Passes);
  if (c.After == TAfter::Passes) {
    EXPECT_EQ(Owner.Log, TLines{});
  }
}

std::string NameAt(TDataFile& Data, std::uint16_t Position) {
  return GetShortString(Data.GetFieldDefinitionByPos(Position)->FieldName, kMaxFieldNameLength);
}

TLines Ending(TLines Lines, const std::string& End = ", error fixed") {
  for (std::string& line : Lines) line += End;
  return Lines;
}

const TDataCase kDataCases[] = {
    {"BlankName",
     {{FieldByte(4, kNameAt), {0}}},
     {"Invalid field name (blank) for field # 4 in table header"},
     {"Invalid field name (blank) for field # 4 in table header, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(NameAt(d, 4), "Repaired_Fld4"); }},
    {"NameStartingWithADigit",
     {{FieldByte(4, kNameAt), Short("9Count")}},
     {"Invalid field name (first character) for field 9Count in table header"},
     {"Invalid field name (first character) for field 9Count in table header, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(NameAt(d, 4), "_9Count"); }},
    // Repair renames the first to field number + name, which then starts
    // with a digit and is given an underscore in the same run.
    {"DuplicateNameInOtherCase",
     {{FieldByte(4, kNameAt), Short("NAME")}},
     {"Invalid field name (duplicate) for field Name in table header",
      "Invalid field name (duplicate) for field NAME in table header"},
     {"Invalid field name (duplicate) for field Name in table header, error fixed",
      "Invalid field name (first character) for field 1Name in table header, error fixed"},
     [](TDataFile& d) {
       EXPECT_EQ(NameAt(d, 1), "_1Name");
       EXPECT_EQ(NameAt(d, 4), "NAME");
     }},
    {"DuplicateFieldNumber",
     {{FieldByte(3, kFieldNumAt), Word(4)}},
     {"Invalid field number for field Notes in table header"},
     {"Invalid field number for field Notes in table header, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(+d.GetFieldDefinitionByPos(3)->FieldNum, 3); }},
    {"UnknownTypeCannotBeFixed",
     {{FieldByte(4, kTypeAt), {0}}},
     {"Invalid field data type (Unknown) for field Count in table header"},
     {"Invalid field data type (Unknown) for field Count in table header, error cannot be fixed"},
     nullptr,
     TAfter::Refused},
    {"StringWithoutLengthCannotBeFixed",
     {{FieldByte(1, kLengthAt), Word(0)}},
     // DataSize becomes 1: the later offsets and the record length move,
     // and with the new length the records no longer fill the file.
     {"Invalid field length for field Name in table header (0)",
      "Invalid field offset for field Amount in table header",
      "Invalid field offset for field Notes in table header",
      "Invalid field offset for field Count in table header",
      "Invalid physical record length in table header"},
     {"Invalid field length for field Name in table header (0), error cannot be fixed",
      "Invalid field offset for field Amount in table header, error fixed",
      "Invalid field offset for field Notes in table header, error fixed",
      "Invalid field offset for field Count in table header, error fixed",
      "Invalid physical record length in table header, error fixed",
      "Physical records not aligned on even record size boundaries, error fixed"},
     [](TDataFile& d) {
       EXPECT_EQ(d.RecordLength(), 80);
       EXPECT_EQ(d.IOBlocksUsed(), 2);
     },
     TAfter::Reported},
    {"BytesLengthAbove512",
     {{FieldByte(1, kTypeAt), {dtVarBytes}}, {FieldByte(1, kLengthAt), Word(600)}},
     {"Invalid field length for field Name in table header (600)",
      "Invalid field offset for field Amount in table header",
      "Invalid field offset for field Notes in table header",
      "Invalid field offset for field Count in table header",
      "Invalid physical record length in table header"},
     {"Invalid field length for field Name in table header (600), error fixed",
      "Invalid field offset for field Amount in table header, error fixed",
      "Invalid field offset for field Notes in table header, error fixed",
      "Invalid field offset for field Count in table header, error fixed",
      "Invalid physical record length in table header, error fixed",
      "Physical records not aligned on even record size boundaries, error fixed",
      "Physical record count not correct, error fixed"},
     [](TDataFile& d) {
       EXPECT_EQ(+d.GetFieldDefinitionByPos(1)->Length, 512);
       EXPECT_EQ(+d.GetFieldDefinitionByPos(1)->DataSize, 512);
       EXPECT_EQ(d.RecordLength(), 592);
       EXPECT_EQ(d.IOBlocksUsed(), 0);
     }},
    {"LengthOnAnInteger",
     {{FieldByte(4, kLengthAt), Word(5)}},
     {"Invalid field length for field Count in table header"},
     {"Invalid field length for field Count in table header, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(+d.GetFieldDefinitionByPos(4)->Length, 0); }},
    {"TextsThatDoNotSuitTheType",
     {{FieldByte(4, kDefaultAt), Short("ten")},
      {FieldByte(4, kMinimumAt), Short("1.5.")},
      {FieldByte(4, kMaximumAt), Short("99999999999")}},
     {"Invalid default value for field Count in table header",
      "Invalid minimum value for field Count in table header",
      "Invalid maximum value for field Count in table header"},
     Ending({"Invalid default value for field Count in table header",
             "Invalid minimum value for field Count in table header",
             "Invalid maximum value for field Count in table header"}),
     [](TDataFile& d) {
       const TFieldDefinition& f = *d.GetFieldDefinitionByPos(4);
       EXPECT_EQ(f.Default[0] + f.Minimum[0] + f.Maximum[0], 0);
     }},
    {"DecimalsOnAnInteger",
     {{FieldByte(4, kDecimalsAt), {2}}},
     {"Invalid field decimals for field Count in table header"},
     {"Invalid field decimals for field Count in table header, error fixed"},
     [](TDataFile& d) {
       EXPECT_EQ(+d.GetFieldDefinitionByPos(4)->Decimals, 0);
       EXPECT_EQ(+d.GetFieldDefinitionByPos(4)->DataDecimals, 0);
     }},
    {"OffsetOff",
     {{FieldByte(2, kOffsetAt), Word(40)}},
     {"Invalid field offset for field Amount in table header"},
     {"Invalid field offset for field Amount in table header, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(+d.GetFieldDefinitionByPos(2)->Offset, 37); }},
    // The stored length misreads the file too; with the length repaired the
    // records fit again.
    {"RecordLengthOff",
     {{kRecordLengthAt, Word(96)}},
     {"Invalid physical record length in table header",
      "Physical records not aligned on even record size boundaries",
      "Physical record count not correct"},
     {"Invalid physical record length in table header, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(d.RecordLength(), 88); }},
    {"RecordLengthZero",
     {{kRecordLengthAt, Word(0)}},
     {"Invalid physical record length in table header", "Physical record count not correct"},
     {"Invalid physical record length in table header, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(d.IOBlocksUsed(), 2); }},
    {"BlobFieldCountOff",
     {{kBlobFieldCountAt, Word(0)}},
     {"Invalid BLOB field count in table header"},
     {"Invalid BLOB field count in table header, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(d.BlobFieldCount(), 1); }},
    {"NextFreeRecordPastTheRecords",
     {{kNextFreeRecordAt, Long(9)}},
     {"Invalid next free record pointer"},
     {"Invalid next free record pointer, error fixed"},
     [](TDataFile& d) { EXPECT_EQ(d.GetNextFreeRecordNumber(), 3); }},
    {"NextFreeRecordNegative",
     {{kNextFreeRecordAt, Long(INT32_MIN)}},
     {"Invalid next free record pointer"},
     {"Invalid next free record pointer, error fixed"},
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Damage, HeaderCheckDataCases, ::testing::ValuesIn(kDataCases),
                         [](const ::testing::TestParamInfo<TDataCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST_F(HeaderCheckDataTest, SoundTableAndUnknownLocale) {
  CreateTable();
  TDataFile& data = Reopen();
  EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), 0);
  EXPECT_TRUE(data.RepairHeader(nullptr, true));
  EXPECT_TRUE(Owner.Log.empty());
  data.CloseFile();
  WriteFileBytes(DataPath(), kLocaleAt, Long(0x7FFF0001));
  Reopen();
  EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), TARVEL_CANNOTLOADLDDRV);
}

// Lengths that lay the fields out past the longest record: the offsets and
// the record length cannot be stored in their 16-bit members, so the repair
// says so instead of storing them cut to 16 bits.
TEST_F(HeaderCheckDataTest, LayoutPastTheLongestRecordCannotBeFixed) {
  std::vector<TFieldDefinition> fields;
  for (int p = 1; p <= 128; ++p)
    fields.push_back(MakeField(static_cast<std::uint16_t>(p), "F" + std::to_string(p), dtString,
                               0, 500));
  CreateTable(fields, 1);
  for (int p = 1; p <= 128; ++p) WriteFileBytes(DataPath(), FieldByte(p, kLengthAt), Word(512));
  // And a partial record, which must not be cut by a length that is wrong.
  const std::size_t size = ReadFileBytes(DataPath()).size() + 100;
  TruncateFile(DataPath(), static_cast<std::int64_t>(size));
  TDataFile& data = Reopen();
  const std::int32_t storedLength = data.RecordLength();
  EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), TARVEL_HEADERCORRUPT);
  EXPECT_FALSE(data.RepairHeader(nullptr, false));
  ASSERT_GE(Owner.Log.size(), 2u);
  EXPECT_EQ(Owner.Log[Owner.Log.size() - 2],
            "Invalid physical record length in table header, error cannot be fixed");
  EXPECT_EQ(Owner.Log.back(),
            "Physical records not aligned on even record size boundaries, error cannot be fixed");
  EXPECT_EQ(data.RecordLength(), storedLength);
  EXPECT_EQ(ReadFileBytes(DataPath()).size(), size);
  EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), TARVEL_HEADERCORRUPT);
}

// Duplicate names are renamed to field number + name; when the field
// numbers repeat too (they are repaired after the names) or the names are
// cut at 60 characters, those new names collided with each other and the
// repaired header failed its check. Each renamed field gets a name of its
// own.
TEST_F(HeaderCheckDataTest, RenamedDuplicatesDoNotCollideAgain) {
  const struct {
    const char* Name;
    std::vector<TPatch> Patches;
  } cases[] = {
      {"blank names sharing a field number",
       {{FieldByte(2, kNameAt), {0}}, {FieldByte(3, kNameAt), {0}}, {FieldByte(4, kNameAt), {0}},
        {FieldByte(3, kFieldNumAt), Word(2)}, {FieldByte(4, kFieldNumAt), Word(2)}}},
      {"long names sharing a field number",
       {{FieldByte(1, kNameAt), Short(std::string(60, 'L'))},
        {FieldByte(2, kNameAt), Short(std::string(60, 'L'))},
        {FieldByte(3, kNameAt), Short(std::string(60, 'L'))},
        {FieldByte(2, kFieldNumAt), Word(1)}, {FieldByte(3, kFieldNumAt), Word(1)}}},
      {"long names cut to the same text",
       {{FieldByte(1, kNameAt), Short("_2" + std::string(58, 'N'))},
        {FieldByte(2, kNameAt), Short(std::string(60, 'N'))},
        {FieldByte(3, kNameAt), Short(std::string(60, 'N'))}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    CreateTable();
    for (const TPatch& patch : c.Patches) WriteFileBytes(DataPath(), patch.Position, patch.Bytes);
    TDataFile& data = Reopen();
    EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), TARVEL_HEADERCORRUPT);
    EXPECT_FALSE(data.RepairHeader(nullptr, false));
    for (const std::string& line : Owner.Log)
      EXPECT_EQ(line.find("cannot be fixed"), std::string::npos) << line;
    EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), 0);
    for (std::uint16_t p = 1; p <= 4; ++p)
      for (std::uint16_t q = p + 1; q <= 4; ++q)
        EXPECT_NE(NameAt(data, p), NameAt(data, q));
    data.CloseFile();
  }
}

// Random bytes in the header's counters and the field definitions: nothing
// reads outside the definitions or divides by zero, and when no line said
// "cannot be fixed" the repaired header passes the check.
TEST_F(HeaderCheckDataTest, RandomDamageRepairsToAHeaderThatPasses) {
  CreateTable();
  const TBytes original = ReadFileBytes(DataPath());
  const std::int64_t area = 512 + 4 * 768;
  const std::int64_t fieldBytes[] = {kFieldNumAt, kNameAt,    kNameAt + 1, kTypeAt,
                                     kTypeAt + 1, kLengthAt,  kLengthAt + 1, kDecimalsAt,
                                     kOffsetAt,   kOffsetAt + 1, kMinimumAt, kDefaultAt,
                                     kDefaultAt + 1};
  std::mt19937 random(1116);
  int repaired = 0;
  for (int round = 0; round < 200; ++round) {
    TBytes bytes = original;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < changes; ++k) {
      std::int64_t pos;
      switch (random() % 3) {
        case 0: pos = 25 + random() % 30; break;  // counters, record length, counts
        case 1:
          pos = FieldByte(1 + random() % 4, fieldBytes[random() % std::size(fieldBytes)]);
          break;
        default: pos = random() % area; break;
      }
      if (pos >= kLocaleAt && pos < kLocaleAt + 4) continue;  // the locale is not repaired
      if (pos >= 8 && pos < 25) continue;                     // version and signature
      if (pos == 47 || pos == 48) continue;                   // FieldCount: the file's layout
      bytes[static_cast<std::size_t>(pos)] = static_cast<std::uint8_t>(random());
    }
    TruncateFile(DataPath(), 0);
    WriteFileBytes(DataPath(), 0, bytes);
    TDataFile& data = Reopen();
    (void)ErrorOf([&] { data.CheckHeader(); });
    (void)data.RepairHeader(nullptr, true);
    Owner.Log.clear();
    (void)data.RepairHeader(nullptr, false);
    bool unfixable = false;
    for (const std::string& line : Owner.Log)
      unfixable = unfixable || line.find("cannot be fixed") != std::string::npos;
    if (!unfixable) {
      ++repaired;
      EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), 0) << "round " << round;
      if (HasFailure()) {
        for (const std::string& line : Owner.Log) ADD_FAILURE() << line;
        return;
      }
    }
    data.CloseFile();
  }
  EXPECT_GT(repaired, 100);
}

// The header is the commit point: records past the ones it counts (whole
// or partial, as a commit killed between its record writes and its header
// write leaves them) are unused space. The check passes; the cut takes them
// off with a log line; records the header counts but the file lacks are
// still refused.
TEST_F(HeaderCheckDataTest, SpacePastTheCountedRecordsPassesAndIsCutOff) {
  struct TCase {
    const char* Name;
    std::int64_t ExtraBytes;  // past the two counted records
  } cases[] = {{"partial record", 40}, {"whole records", 88 * 3}, {"whole and partial", 88 + 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CreateTable();
    const std::int64_t end = 512 + 768 * 4 + 88 * 2;
    WriteFileBytes(DataPath(), end, TBytes(static_cast<std::size_t>(c.ExtraBytes), 0x5A));
    TDataFile& data = Reopen();
    EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), 0);
    EXPECT_EQ(data.IOBlocksUsed(), 2);
    EXPECT_TRUE(data.CutUnusedSpace());
    ASSERT_EQ(Owner.Log.size(), 1u);
    EXPECT_NE(Owner.Log[0].find("Unused space of " + std::to_string(c.ExtraBytes) + " bytes"),
              std::string::npos);
    EXPECT_EQ(static_cast<std::int64_t>(ReadFileBytes(DataPath()).size()), end);
    EXPECT_FALSE(data.CutUnusedSpace());
    EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), 0);
    data.CloseFile();
  }
  // A header counting a record the file does not hold.
  CreateTable();
  TruncateFile(DataPath(), 512 + 768 * 4 + 88 + 50);
  TDataFile& data = Reopen();
  EXPECT_EQ(ErrorOf([&] { data.CheckHeader(); }), TARVEL_HEADERCORRUPT);
  data.CloseFile();
}

// An append into a file with unused space past its end cuts the space first,
// so that no stale bytes remain after the new record.
TEST_F(HeaderCheckDataTest, AppendCutsUnusedSpaceBeforeItExtendsTheFile) {
  CreateTable();
  const std::int64_t end = 512 + 768 * 4 + 88 * 2;
  WriteFileBytes(DataPath(), end, TBytes(88 * 2 + 10, 0x5A));
  TDataFile& data = Reopen();
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(data.GetBuffer(nullptr, 0, 3, false, 0, buffer));
  EXPECT_EQ(Owner.Log.size(), 1u);
  EXPECT_EQ(static_cast<std::int64_t>(ReadFileBytes(DataPath()).size()), end);
  static_cast<TRecord*>(buffer)->SetID(3);
  buffer->SetIsDirty(true);
  data.PutBuffer(buffer);
  data.FlushBuffers();
  data.WriteHeader(false);
  EXPECT_EQ(static_cast<std::int64_t>(ReadFileBytes(DataPath()).size()), end + 88);
  ASSERT_TRUE(data.GetBuffer(nullptr, 0, 4, false, 0, buffer));  // nothing more to cut
  data.PutBuffer(buffer);
  EXPECT_EQ(Owner.Log.size(), 1u);
  data.CloseFile();
}

// ---- BLOB file ---------------------------------------------------------------------------

class HeaderCheckBlobTest : public HeaderCheckDataTest {
 protected:
  std::string BlobPath() const { return Folder.File("customer.blb"); }
  TBlobFile& Blob() { return *Owner.Blob; }

  // A BLOB file of block size 512 with Blocks blocks, reopened.
  void CreateBlob(int Blocks) {
    TDataFile& data = Data();
    data.CreateFile();
    std::uint8_t digest[16] = {};
    data.UpdateHeader(0, 0, 0, false, digest, {}, 4096, 512, 0);
    TFieldDefinition memo = MakeField(1, "Notes", dtBlob, stMemo);
    memo.Offset = 25;
    data.SetFieldDefinitions(1, &memo);
    data.WriteHeader(true);
    data.WriteFieldDefinitions();
    data.InitializeBuffers();
    Blob().CreateFile();
    Blob().InitializeBuffers();
    std::int32_t first = 0;
    WriteBlobChain(Blob(), first, 1, TBytes(static_cast<std::size_t>(494 * Blocks), 7));
    Blob().FlushBuffers();
    Blob().WriteHeader(true);
    Blob().CloseFile();
    Blob().OpenFile();
  }
};

TEST_F(HeaderCheckBlobTest, PartialBlockIsCutAndTheCountFollows) {
  CreateBlob(3);
  Blob().CloseFile();
  TruncateFile(BlobPath(), 512 + 512 * 2 + 100);
  Blob().OpenFile();
  EXPECT_EQ(ErrorOf([&] { Blob().CheckHeader(); }), TARVEL_HEADERCORRUPT);
  EXPECT_FALSE(Blob().RepairHeader(nullptr, true));
  EXPECT_EQ(Owner.Log, (TLines{"BLOB blocks not aligned on even block size boundaries",
                               "Physical BLOB block count not correct"}));
  Owner.Log.clear();
  EXPECT_FALSE(Blob().RepairHeader(nullptr, false));
  EXPECT_EQ(Owner.Log,
            (TLines{"BLOB blocks not aligned on even block size boundaries, error fixed",
                    "Physical BLOB block count not correct, error fixed"}));
  EXPECT_EQ(ReadFileBytes(BlobPath()).size(), 512u + 1024u);
  EXPECT_EQ(Blob().GetNextFreeBlockNumber(), 3);
  EXPECT_EQ(ErrorOf([&] { Blob().CheckHeader(); }), 0);
}

TEST_F(HeaderCheckBlobTest, SpacePastTheCountedBlocksPassesAndIsCutOff) {
  CreateBlob(2);
  Blob().CloseFile();
  WriteFileBytes(BlobPath(), 512 + 512 * 2, TBytes(512 + 100, 0x5A));
  Blob().OpenFile();
  Owner.Log.clear();
  EXPECT_EQ(ErrorOf([&] { Blob().CheckHeader(); }), 0);
  EXPECT_TRUE(Blob().CutUnusedSpace());
  EXPECT_EQ(Owner.Log.size(), 1u);
  EXPECT_EQ(ReadFileBytes(BlobPath()).size(), 512u + 1024u);
  EXPECT_EQ(ErrorOf([&] { Blob().CheckHeader(); }), 0);
}

// A header that counts blocks the file does not have would make a free
// pointer into them look valid: the check refuses it, the repair recounts.
TEST_F(HeaderCheckBlobTest, CountsBeyondTheFileAreRefused) {
  struct TCase {
    const char* Name;
    std::int32_t NextFree, NextEnding;
    TLines Repair;
  } cases[] = {
      {"count past the file", 0, 9, {"Physical BLOB block count not correct, error fixed"}},
      {"free block past the file", 6, 9,
       {"Physical BLOB block count not correct, error fixed",
        "Invalid free BLOB block pointer in header, error fixed"}},
      {"count zero", 0, 0, {"Physical BLOB block count not correct, error fixed"}},
      {"count negative", 0, INT32_MIN, {"Physical BLOB block count not correct, error fixed"}},
      {"free block negative", -1, 3, {"Invalid free BLOB block pointer in header, error fixed"}},
  };
  CreateBlob(2);
  for (const TCase& c : cases) {
    Blob().CloseFile();
    WriteFileBytes(BlobPath(), 25, Long(c.NextFree));
    WriteFileBytes(BlobPath(), 29, Long(c.NextEnding));
    Blob().OpenFile();
    EXPECT_EQ(ErrorOf([&] { Blob().CheckHeader(); }), TARVEL_HEADERCORRUPT) << c.Name;
    Owner.Log.clear();
    EXPECT_FALSE(Blob().RepairHeader(nullptr, false)) << c.Name;
    EXPECT_EQ(Owner.Log, c.Repair) << c.Name;
    EXPECT_EQ(ErrorOf([&] { Blob().CheckHeader(); }), 0) << c.Name;
    EXPECT_EQ(Blob().GetNextFreeBlockNumber(), 3) << c.Name;
  }
}

}  // namespace
}  // namespace tarvel
