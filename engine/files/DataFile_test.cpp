/*
 * Exercises TDataFile on real files in a temporary folder: bytes on disk, limits, the free-record
 * chain, caching and run reads, header repair, encryption, locks and remote replies. The fixture's
 * owner makes the TDataFile, and CreateTable, AppendRecord, DeleteRecord and FlushAndClose drive
 * its cache and header counters as a cursor would. Tests then compare raw file bytes, or reopen
 * the file and ask the object. Records change in cached buffers first, so a test that looks for
 * them in the file must flush and write the header before closing. Engine limits and the spill
 * budget are shared by the whole process, so a test that changes them puts them back.
 */
#include "engine/files/DataFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/DataTypes.h"
#include "platform/os/DateTimeCore.h"
#include "engine/base/MD5.h"
#include "engine/files/RecordRunReader.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testutil::ErrorOf;
using testutil::LayoutFields;
using testutil::LittleEndian;
using testutil::MakeField;
using testutil::ReadFileBytes;
using testutil::WriteFileBytes;

// Several tests count on the record length of this set: 25 + 32 + 5 + 9 + 35 + 5 = 111, rounded up
// to 112. Changing a field here moves the offsets, the 585 records to a run and the counts of
// fields and BLOBs stated further down.
std::vector<TFieldDefinition> CustomerFields() {
  std::vector<TFieldDefinition> fields = {
      MakeField(0, "Name", dtString, stNone, 30),
      MakeField(0, "Born", dtDate),
      MakeField(0, "Notes", dtBlob, stMemo),
      MakeField(0, "Balance", dtBCD),
      MakeField(0, "Code", dtInteger, stAutoInc),
  };
  // The fields are made with number 0. Laying them out gives them the numbers 1 to 5 that the
  // look-up tests ask for, and the offsets from 25 up that SetFieldDefinitions requires.
  LayoutFields(fields);
  return fields;
}

// A data file on disk in a fresh folder, with its owner.
class DataFileTest : public ::testing::Test {
 protected:
  // MakeFiles takes the path without its extension and gives the owner a TDataFile for it. A
  // second owner made on the same path therefore opens the same file, which the sharing and lock
  // tests rely on.
  void SetUp() override { Owner.MakeFiles(Folder.File("customer")); }

  std::string DataPath() const { return Folder.File("customer.dat"); }

  TDataFile& Data() { return *Owner.Data; }

  // Creates the file with Fields, writes header and definitions and closes.
  void CreateTable(const std::vector<TFieldDefinition>& Fields) {
    // The order matters. CreateFile zeroes the header, SetFieldDefinitions computes the record
    // length, the header is written with that length, and only then is the cache set up, as its
    // block size is the record length. The file stays open, so appends can follow at once.
    Data().CreateFile();
    // The page and block sizes a table's create stores.
    const std::uint8_t digest[16] = {};
    Data().UpdateHeader(0, 0, 0, false, digest, {}, 4096, 512, 0);
    Data().SetFieldDefinitions(static_cast<std::uint16_t>(Fields.size()), Fields.data());
    Data().WriteHeader(true);
    Data().WriteFieldDefinitions();
    // OpenFile initialises the cache by itself, but a file that was just created has not gone
    // through OpenFile.
    Data().InitializeBuffers();
  }

  // Appends a record the way the cursor does and fills its ID and one byte.
  std::int32_t AppendRecord(std::int32_t ID, std::uint8_t Fill) {
    // Either the head of the free chain or the number after the last record. In the second case
    // the GetBuffer call below adds the block at the end.
    const std::int32_t number = Data().GetNextFreeRecordNumber();
    TBuffer* buffer = nullptr;
    // EXPECT is used because ASSERT only works in functions that return void. When a limit is met
    // GetBuffer raises here, before the record count or the chain head has been touched, so a
    // refused append leaves both as they were.
    EXPECT_TRUE(Data().GetBuffer(nullptr, 0, number, false, 0, buffer));
    auto* record = static_cast<TRecord*>(buffer);
    // The next-free number must be read before the status changes, because a record in use reports
    // 0 for it. Read later, it would cut the rest of the chain off. For a block just added at the
    // end it is 0, which leaves the chain empty.
    Data().SetNextFreeRecordNumber(record->NextFreeNumber());
    record->SetStatus(kRecordInUse);
    record->SetOriginalNumber(number);
    record->SetID(ID);
    // Fills everything behind the 25-byte record header, so tests can check both the first and the
    // last data byte to see that the whole record travelled.
    std::memset(record->Buffer() + kRecordHeaderSize, Fill,
                record->Size() - kRecordHeaderSize);
    Data().IncRecordCount();
    Data().PutBuffer(record);
    return number;
  }

  // Deletes record Number the way the cursor does.
  void DeleteRecord(std::int32_t Number) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(Data().GetBuffer(nullptr, 0, Number, false, 0, buffer));
    auto* record = static_cast<TRecord*>(buffer);
    // Taken before the head is overwritten below, since the deleted record has to point at the
    // record that was the head until now.
    const std::int32_t head = Data().GetNextFreeRecordNumber();
    record->SetStatus(kRecordDeleted);
    // With an empty chain GetNextFreeRecordNumber answers the number behind the last record, which
    // is not a link and has to be stored as 0. With one record in the file and no free ones it
    // answers 2, equal to 1 + 1, so 0 is stored.
    record->SetNextFreeNumber(head == Data().IOBlocksUsed() + 1 ? 0 : head);
    Data().SetNextFreeRecordNumber(Number);
    Data().DecRecordCount();
    Data().PutBuffer(record);
  }

  void FlushAndClose() {
    // CloseFile frees the buffers, so changed records have to be written before it. The header is
    // written only when it is dirty, which any append or delete through the helpers above has made
    // it.
    Data().FlushBuffers();
    Data().WriteHeader(false);
    Data().WriteFieldDefinitions();
    Data().CloseFile();
  }

  testutil::TTempFolder Folder;
  testutil::TTestTableOwner Owner;
};

// ---- layouts -------------------------------------------------------------------

TEST_F(DataFileTest, HeaderBytesSitAtTheirOffsets) {
  // Each header member gets a value of its own where it can, so a member written at a neighbour's
  // place shows up. The header is written once only, which is why the stamp expected below is 1.
  auto fields = CustomerFields();
  Data().CreateFile();
  Data().SetFieldDefinitions(static_cast<std::uint16_t>(fields.size()), fields.data());
  std::uint8_t digest[16];
  // Gives 0xA0 to 0xAF, so the two digest cases at offsets 173 and 188 show that the first and the
  // last byte are both in place.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(0xA0 + i);
  Data().UpdateHeader(1033, 7, 9, false, digest, "Customers of the year", 4096, 512, 77);
  Data().SetLastRecordID(11);
  Data().SetLastBlobSignature(13);
  Data().SetNextFreeRecordNumber(0);
  Data().SetRecordCount(0);
  Data().WriteHeader(true);
  Data().CloseFile();

  const auto bytes = ReadFileBytes(DataPath());
  ASSERT_GE(bytes.size(), 512u);
  // The sum is 111, and the table below rounds it with (111 + 7) / 8 * 8 = 112. It is spelled out
  // field by field so that the expected length does not come from CalculateRecordLength itself.
  const std::int64_t recordLength = 25 + (1 + 31) + (1 + 4) + (1 + 8) + (1 + 34) + (1 + 4);
  struct TCase {
    const char* Field;
    std::size_t Offset, Width;
    std::int64_t Value;
  } cases[] = {
      {"UpdateStamp", 0, 4, 1},
      {"EmptySpace1", 4, 4, 0},
      {"VersionNum", 8, 1, 6},
      {"NextFreeRecord", 25, 4, 0},
      {"NextEndingRecord", 29, 4, 1},
      {"LastRecordID", 33, 4, 11},
      {"LastAutoIncID", 37, 4, 77},
      {"RecordCount", 41, 4, 0},
      {"RecordLength", 45, 2, (recordLength + 7) / 8 * 8},
      {"FieldCount", 47, 2, 5},
      {"BlobFieldCount", 49, 2, 1},
      {"BlobBlockSize", 51, 4, 512},
      {"LastBlobSignature", 55, 4, 13},
      {"IndexPageSize", 59, 4, 4096},
      {"Description length", 71, 1, 21},
      {"Encrypted", 172, 1, 0},
      {"Digest first byte", 173, 1, 0xA0},
      {"Digest last byte", 188, 1, 0xAF},
      {"LocaleID", 189, 4, 1033},
      {"UserMajorVersion", 193, 2, 7},
      {"UserMinorVersion", 195, 2, 9},
      {"IsDirty", 197, 1, 1},
  };
  // IsDirty is expected to be 1 although the write has just happened: the header goes to disk as
  // it stands in memory, and the flag is cleared only afterwards.
  for (const TCase& c : cases)
    EXPECT_EQ(LittleEndian(bytes, c.Offset, c.Width), c.Value) << c.Field;

  std::uint8_t signature[16];
  MD5DigestToBytes(GetDataEngine().SignatureDigest(), signature);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 9, signature, 16)) << "FileSignature";
  // The length byte sits at 71, so the 21 characters take the offsets 72 to 92.
  EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 93), "Customers of the year");
  double lastUpdated;
  std::memcpy(&lastUpdated, bytes.data() + 63, 8);
  // The file holds the date less 693,594 days, so the bias is added back before comparing. The
  // tolerance of 1/24 day is one hour.
  EXPECT_NEAR(lastUpdated + 693594.0, Now(), 1.0 / 24) << "LastUpdated";
  for (std::size_t i = 198; i < 512; ++i) ASSERT_EQ(bytes[i], 0) << "EmptySpace2 at " << i;
}

TEST_F(DataFileTest, FieldDefinitionWritesOnlyStoredMembersAtTheirOffsets) {
  // A single BCD field with every stored text and flag set. The members set after them exist only
  // at run time, and their values must turn up as zero in the file.
  TFieldDefinition field = MakeField(1, "Amount", dtBCD);
  field.Decimals = 2;
  field.DataDecimals = 2;
  field.Offset = 25;
  field.Required = 1;
  field.CharCase = 2;
  field.Compression = 0;
  field.Hidden = 1;
  SetShortString(field.Description, 100, "Amount owed");
  SetShortString(field.Minimum, 100, "0");
  SetShortString(field.Maximum, 100, "99999");
  SetShortString(field.Default, 100, "10");
  // Run-time members that must not reach the file.
  field.ExpressionField = 1;
  field.ExpressionTokens = 0x12345678;
  SetShortString(field.FieldOrigin, 100, "orders.amount");
  field.OriginFieldNum = 4;
  field.FieldPos = 3;
  SetShortString(field.FieldDatabaseOrigin, 100, "Empre001");
  // A non-zero pattern, because a zero filler would pass the check of the unstored bytes even if
  // the filler were written.
  std::memset(field.EmptySpace, 0x55, sizeof(field.EmptySpace));

  Data().CreateFile();
  Data().SetFieldDefinitions(1, &field);
  Data().WriteHeader(true);
  Data().WriteFieldDefinitions();
  Data().CloseFile();

  const auto bytes = ReadFileBytes(DataPath());
  // One header and one definition, with no record: 512 + 768 = 1280 bytes.
  ASSERT_EQ(bytes.size(), 512u + 768u);
  const std::size_t base = 512;
  struct TCase {
    const char* Member;
    std::size_t Offset, Width;
    std::int64_t Value;
  } cases[] = {
      {"FieldNum", 0, 2, 1},          {"FieldName length", 2, 1, 6},
      {"Description length", 63, 1, 11}, {"DataType", 164, 1, dtBCD},
      {"SubType", 165, 1, 0},         {"Length", 166, 2, 0},
      {"Decimals", 168, 1, 2},        {"DataSize", 169, 2, 34},
      {"DataDecimals", 171, 1, 2},    {"Offset", 172, 2, 25},
      {"Required", 174, 1, 1},        {"CharCase", 175, 1, 2},
      {"Minimum length", 176, 1, 1},  {"Maximum length", 277, 1, 5},
      {"Default length", 378, 1, 2},  {"Compression", 479, 1, 0},
      {"ExpressionField", 480, 1, 0}, {"ExpressionTokens", 481, 4, 0},
      {"Hidden", 485, 1, 1},
  };
  // Texts take a length byte plus their full room whatever their content. The name starts at 2 and
  // takes 1 + 60 bytes, so the description begins at 63; that takes 1 + 100 bytes, so the data
  // type is at 164.
  for (const TCase& c : cases)
    EXPECT_EQ(LittleEndian(bytes, base + c.Offset, c.Width), c.Value) << c.Member;
  EXPECT_EQ(std::string(bytes.begin() + base + 3, bytes.begin() + base + 9), "Amount");
  EXPECT_EQ(std::string(bytes.begin() + base + 379, bytes.begin() + base + 381), "10");
  // Hidden at 485 is the last stored member. Everything behind it up to 768 has to be zero,
  // including the places where the run-time members were set above.
  for (std::size_t i = 486; i < 768; ++i)
    ASSERT_EQ(bytes[base + i], 0) << "unstored byte " << i << " written";
}

// ---- record length and definition limits ---------------------------------------

TEST(DataFileDefinitions, RecordLengthIsTheFieldsRoundedUpToEight) {
  // Worked sums: an INTEGER gives 25 + 5 = 30, so 32. A string of length 5 has 6 data bytes and
  // gives 25 + 7 = 32 exactly, while length 6 gives 33 and moves up to 40. Wide length 10 has 21
  // data bytes: 25 + 22 = 47, so 48. BCD and BLOB give 25 + 35 + 9 = 69, so 72.
  struct TCase {
    const char* Name;
    std::vector<TFieldDefinition> Fields;
    std::int64_t Expected;
  } cases[] = {
      {"no fields", {}, 32},
      {"one INTEGER", {MakeField(1, "A", dtInteger)}, 32},
      {"VARCHAR(6) ends on 32", {MakeField(1, "A", dtString, 0, 5)}, 32},
      {"VARCHAR(7) passes 32", {MakeField(1, "A", dtString, 0, 6)}, 40},
      {"WIDECHAR(10)", {MakeField(1, "A", dtString, stWideChar, 10)}, 48},
      {"BCD and BLOB", {MakeField(1, "A", dtBCD), MakeField(2, "B", dtBlob)}, 72},
  };
  for (auto& c : cases) {
    EXPECT_EQ(CalculateRecordLength(static_cast<std::int32_t>(c.Fields.size()), c.Fields.data()),
              c.Expected)
        << c.Name;
  }
  TFieldDefinition computed[2] = {MakeField(1, "A", dtInteger), MakeField(2, "B", dtFloat)};
  // Only the INTEGER counts then: 25 + 1 + 4 = 30, rounded up to 32.
  computed[1].ExpressionField = 1;
  EXPECT_EQ(CalculateRecordLength(2, computed), 32) << "computed fields take no room";
}

TEST_F(DataFileTest, SetFieldDefinitionsRefusesTooManyBlobsFieldsAndBytes) {
  Data().CreateFile();
  // One definition more than the limit. The same array is then passed with count 128, which shows
  // that the count given decides and that a refused call does not hinder the next one.
  std::vector<TFieldDefinition> blobs(129, MakeField(1, "B", dtBlob));
  LayoutFields(blobs);
  EXPECT_EQ(ErrorOf([&] { Data().SetFieldDefinitions(129, blobs.data()); }), TARVEL_BLOBLIMIT);
  EXPECT_EQ(ErrorOf([&] { Data().SetFieldDefinitions(128, blobs.data()); }), 0);
  EXPECT_EQ(Data().BlobFieldCount(), 128);

  std::vector<TFieldDefinition> wide(130, MakeField(1, "S", dtString, 0, 512));
  LayoutFields(wide);  // 25 + 127 x 514 = 65,303 fits; 128 fields do not
  // 128 fields need 25 + 128 x 514 = 65,817 bytes, past the limit of 65,534. With 127 the sum
  // 65,303 is rounded up to 65,304, which still fits in the 16-bit header member.
  EXPECT_EQ(ErrorOf([&] { Data().SetFieldDefinitions(128, wide.data()); }), TARVEL_RECTOOBIG);
  EXPECT_EQ(ErrorOf([&] { Data().SetFieldDefinitions(127, wide.data()); }), 0);
  EXPECT_EQ(Data().RecordLength(), 65304);

  std::vector<TFieldDefinition> many(1025, MakeField(1, "I", dtWord));
  // The offsets are not laid out here because the count alone refuses the set. The 127 fields
  // accepted before must still be there afterwards.
  EXPECT_EQ(ErrorOf([&] { Data().SetFieldDefinitions(1025, many.data()); }), TARVEL_FLDLIMIT);
  EXPECT_EQ(Data().FieldCount(), 127) << "a refused set keeps the definitions";
}

// ---- round trip ----------------------------------------------------------------------

TEST_F(DataFileTest, WrittenFileReopensWithHeaderDefinitionsAndRecords) {
  auto fields = CustomerFields();
  CreateTable(fields);
  std::uint8_t digest[16] = {};
  // Replaces the values CreateTable stored, so that what is read back after the reopening can only
  // come from this later write.
  Data().UpdateHeader(1036, 3, 4, false, digest, "Round trip", 8192, 1024, 5);
  for (int i = 1; i <= 10; ++i) AppendRecord(Data().GetNextRecordID(), static_cast<std::uint8_t>(i));
  // With an empty chain record 4 becomes its head and points to 0. The record count falls to 9
  // while the file keeps 10 physical records.
  DeleteRecord(4);
  Data().GetNextBlobSignature();
  FlushAndClose();

  Data().OpenFile();
  EXPECT_EQ(Data().VersionNum(), 6);
  EXPECT_EQ(Data().LocaleID(), 1036);
  EXPECT_EQ(Data().UserMajorVersion(), 3);
  EXPECT_EQ(Data().UserMinorVersion(), 4);
  EXPECT_EQ(Data().Description(), "Round trip");
  EXPECT_EQ(Data().IndexPageSize(), 8192);
  EXPECT_EQ(Data().BlobBlockSize(), 1024);
  EXPECT_EQ(Data().GetLastAutoIncID(), 5);
  EXPECT_EQ(Data().GetLastRecordID(), 10);
  EXPECT_EQ(Data().GetLastBlobSignature(), 1);
  EXPECT_EQ(Data().RecordCount(), 9);
  EXPECT_EQ(Data().IOBlocksUsed(), 10);
  EXPECT_EQ(Data().GetNextFreeRecordNumber(), 4);
  EXPECT_FALSE(Data().HeaderIsDirty()) << "IsDirty is cleared when the header is read";
  EXPECT_NEAR(Data().LastUpdated(), Now(), 1.0 / 24);
  EXPECT_EQ(Data().FieldCount(), fields.size());
  for (std::uint16_t p = 1; p <= fields.size(); ++p) {
    const TFieldDefinition* read = Data().GetFieldDefinitionByPos(p);
    ASSERT_NE(read, nullptr);
    // The comparison takes in the run-time members as well, so a read must leave them just as a
    // freshly made definition has them. That is why it happens before any look-up that records a
    // FieldPos.
    EXPECT_EQ(0, std::memcmp(read, &fields[p - 1], sizeof(TFieldDefinition))) << "field " << p;
  }
  EXPECT_NO_THROW(Data().CheckHeader());

  for (std::int32_t n = 1; n <= 10; ++n) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(Data().GetBuffer(nullptr, 0, n, false, 0, buffer));
    auto* record = static_cast<TRecord*>(buffer);
    if (n == 4) {
      EXPECT_EQ(record->Status(), kRecordDeleted);
      EXPECT_EQ(record->NextFreeNumber(), 0);
    } else {
      EXPECT_EQ(record->Status(), kRecordInUse);
      EXPECT_EQ(record->OriginalNumber(), n);
      EXPECT_EQ(record->NextFreeNumber(), 0) << "only deleted records have a next free number";
      EXPECT_EQ(record->ID(), n);
      // The helper filled each record with its own number, so the first and last data bytes show
      // that neither a neighbour's data nor a short read came back.
      EXPECT_EQ(record->Buffer()[kRecordHeaderSize], n);
      EXPECT_EQ(record->Buffer()[record->Size() - 1], n);
    }
    Data().PutBuffer(record);
  }
}

// A pass reads the records it visits in runs of at most 64 KiB, one read a
// run, and leaves the records the cache holds (clean or changed) to the
// cache, reading no run for them; Forget makes the next record start a run
// of its own.
TEST_F(DataFileTest, RecordRunsCoverTheVisitedRecordsAndLeaveCachedOnesToTheCache) {
  CreateTable(CustomerFields());
  constexpr std::int32_t kRecords = 1500;
  // The remainder by 251 keeps the fill within one byte: record 1500 gets 1500 - 5 x 251 = 245.
  for (std::int32_t id = 1; id <= kRecords; ++id) AppendRecord(id, static_cast<std::uint8_t>(id % 251));
  FlushAndClose();
  Data().OpenFile();
  // 112-byte records: 585 to a run.
  ASSERT_EQ(TRecordRunReader::kRunBytes / Data().IOBlockSize(), 585);
  // Record 7 is cached as the file has it, record 8 changed in the cache.
  const std::int32_t kChanged = 8;
  // Both records are put in the cache before any run is read, so every pass has to return null for
  // them. Record 8 also differs from the file, and a run that handed it out would give stale data.
  for (std::int32_t n : {7, kChanged}) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(Data().GetBuffer(nullptr, 0, n, false, 0, buffer));
    if (n == kChanged) static_cast<TRecord*>(buffer)->SetID(-1);
    Data().PutBuffer(buffer);
  }
  struct TCase {
    std::int32_t Step;     // the pass visits 1, 1 + Step, 1 + 2 Step, ...
    std::int32_t ForgetAt;  // the pass forgets its run after this record (0: never)
    std::int32_t Reads;
  } cases[] = {
      {1, 0, 3},     // 1-585, 586-1170, 1171-1500
      {3, 0, 3},     // 195 records a run
      {584, 0, 2},   // 1 and 585, then 1169
      {585, 0, 3},   // a run a record
      {1, 10, 4},    // 1-585 (until 10), 11-595, 596-1180, 1181-1500
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.Step) + ", forget at " + std::to_string(c.ForgetAt));
    TRecordRunReader runs(Data(), nullptr);
    // Tells the reader which number the pass will visit next, so that it can see how far a run
    // should reach. It has to step exactly as the loop below does, and answers false once the next
    // step would go past the last record.
    auto next = [&](std::int32_t& Number) {
      if (Number + c.Step > Data().IOBlocksUsed()) return false;
      Number += c.Step;
      return true;
    };
    // The file's read counter runs on over all cases, so only the difference is compared.
    const std::int32_t readsBefore = Data().Reads();
    for (std::int32_t n = 1; n <= kRecords; n += c.Step) {
      const TRecord* record = runs.Take(n, next);
      EXPECT_FALSE(runs.Changed());
      if (n == 7 || n == kChanged) {
        EXPECT_EQ(record, nullptr) << n;
      } else {
        ASSERT_NE(record, nullptr) << n;
        EXPECT_EQ(record->ID(), n);
        EXPECT_EQ(record->Buffer()[record->Size() - 1], n % 251) << n;
      }
      // With step 1 and a forget after record 10, record 11 starts a new run that ends at 11 + 584
      // = 595, which shifts the runs after it and costs one read more.
      if (n == c.ForgetAt) runs.Forget();
    }
    EXPECT_EQ(Data().Reads() - readsBefore, c.Reads);
  }
  // A pass that visits cached records only reads no run.
  TRecordRunReader cachedOnly(Data(), nullptr);
  // Ends the walk at record 8, so the reader sees only the two cached records ahead and has no
  // reason to read a run.
  auto upToChanged = [&](std::int32_t& Number) {
    if (Number >= kChanged) return false;
    ++Number;
    return true;
  };
  const std::int32_t readsBefore = Data().Reads();
  for (std::int32_t n = 7; n <= kChanged; ++n) {
    EXPECT_EQ(cachedOnly.Take(n, upToChanged), nullptr) << n;
    EXPECT_FALSE(cachedOnly.Changed());
  }
  EXPECT_EQ(Data().Reads(), readsBefore);
}

// A record the cache takes in while its run is held (here changed through
// the cache) is left to the cache from then on; the run's other records
// still come from the run, in place for TakeBytes.
TEST_F(DataFileTest, RecordCachedAfterItsRunWasReadIsLeftToTheCache) {
  CreateTable(CustomerFields());
  for (std::int32_t id = 1; id <= 20; ++id) AppendRecord(id, static_cast<std::uint8_t>(id));
  FlushAndClose();
  Data().OpenFile();
  TRecordRunReader runs(Data(), nullptr);
  auto next = [&](std::int32_t& Number) {
    if (Number >= Data().IOBlocksUsed()) return false;
    ++Number;
    return true;
  };
  // All 20 records fit in one run, so this call reads them together. The address returned is the
  // run's start, against which the later records are measured.
  const std::uint8_t* first = runs.TakeBytes(1, next);
  ASSERT_NE(first, nullptr);
  const std::int32_t readsAfterRun = Data().Reads();
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(Data().GetBuffer(nullptr, 0, 5, false, 0, buffer));
  // Changed after the run was read, so the run's copy of record 5 is now older than the cache's.
  // From here on the reader has to answer null for it.
  static_cast<TRecord*>(buffer)->SetID(-1);
  Data().PutBuffer(buffer);
  for (std::int32_t n = 2; n <= 20; ++n) {
    const std::uint8_t* bytes = runs.TakeBytes(n, next);
    if (n == 5) {
      EXPECT_EQ(bytes, nullptr);
      continue;
    }
    ASSERT_NE(bytes, nullptr) << n;
    // Records lie one after the other in the run at 112 bytes each, so record 3 is found at first
    // + 224. Equal addresses show that no copy was made and that the run was not read again.
    EXPECT_EQ(bytes, first + static_cast<std::size_t>(n - 1) * Data().IOBlockSize()) << n;
    std::int32_t id = 0;
    // The record ID lies behind the status byte and the 4-byte record number, at offset 5.
    std::memcpy(&id, bytes + 5, 4);
    EXPECT_EQ(id, n);
  }
  EXPECT_EQ(Data().Reads(), readsAfterRun + 1) << "record 5 was read into the cache, no run again";
}

// TakeCachedForCursor hands over the cache's own buffer of the number asked
// for, whether the Take before it found the buffer itself (outside the run)
// or the run noted it cached, and whether or not that Take was for the same
// number; a record the cache does not hold gives null.
TEST_F(DataFileTest, CachedRecordTakenForACursorIsTheCachesBufferOfThatNumber) {
  CreateTable(CustomerFields());
  for (std::int32_t id = 1; id <= 20; ++id) AppendRecord(id, static_cast<std::uint8_t>(id));
  FlushAndClose();
  Data().OpenFile();
  const std::int32_t size = Data().IOBlockSize();
  for (std::int32_t n : {3, 10}) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(Data().GetBuffer(nullptr, 0, n, false, 0, buffer));
    // The negated ID tells the cache's buffer from the file's copy of the same record.
    static_cast<TRecord*>(buffer)->SetID(-n);
    Data().PutBuffer(buffer);
  }
  // One reader serves all the cases, and its run carries over from one to the next. The run read
  // for record 4 is the one that answers for record 10 later, so the cases must keep their order.
  TRecordRunReader runs(Data(), nullptr);
  auto next = [&](std::int32_t& Number) {
    if (Number >= Data().IOBlocksUsed()) return false;
    ++Number;
    return true;
  };
  struct TCase {
    std::int32_t Taken;   // the number Take is called for first
    std::int32_t Asked;   // the number TakeCachedForCursor is called for
    bool Cached;          // whether the cache holds Asked
  } cases[] = {
      {3, 3, true},     // Take found the buffer outside the run
      {3, 10, true},    // ... but another number is asked for
      {4, 10, true},    // the run (4-20) noted 10 cached
      {10, 10, true},   // Take answered null from the run's note
      {10, 3, true},    // 3 lies outside the run
      {10, 5, false},   // 5 is in the run, not cached
      {3, 21, false},   // past the last record
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("take " + std::to_string(c.Taken) + ", ask " + std::to_string(c.Asked));
    runs.Take(c.Taken, next);
    // Asked for with a number that may differ from the one just taken, so a buffer remembered by
    // Take must not be returned without comparing its number.
    TRecord* record = runs.TakeCachedForCursor(c.Asked, true, size);
    if (!c.Cached) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, Data().FindBuffer(c.Asked));
    EXPECT_EQ(record->ID(), -c.Asked);
    EXPECT_EQ(record->OriginalNumber(), c.Asked);
    // The hand-over itself leaves the buffer with no use counted.
    EXPECT_EQ(record->UseCount(), 0);
  }
}

// Records appended while changes stay cached lie past the file's end, in
// the cache or spilled: a pass over them reads no block past the end (once
// at most, to find it) and walks each visit once, taking the spilled ones
// from their runs and leaving the cached ones to the cache.
TEST_F(DataFileTest, AppendsPastTheFilesEndComeFromTheSpillAndTheCacheWithoutFileReads) {
  CreateTable(CustomerFields());
  for (std::int32_t id = 1; id <= 10; ++id) AppendRecord(id, static_cast<std::uint8_t>(id));
  FlushAndClose();
  Data().OpenFile();
  // Changes are now held back from the file, which therefore still ends after record 10 while the
  // table grows to 3000 records.
  Owner.KeepChanges = true;
  const std::int64_t budget = TBufferedFile::SpillBudget();
  // A budget of 0 makes the cache spill changed records. The budget belongs to all buffered files,
  // so it is put back right after the appends and before any ASSERT could leave the test early.
  TBufferedFile::SetSpillBudget(0);
  constexpr std::int32_t kRecords = 3000;
  for (std::int32_t id = 11; id <= kRecords; ++id) AppendRecord(id, static_cast<std::uint8_t>(id % 251));
  TBufferedFile::SetSpillBudget(budget);
  ASSERT_GT(Data().SpilledCount(), kRecords / 2);
  // The last record appended must still be in the cache, so that the pass meets records of both
  // kinds.
  ASSERT_NE(Data().FindBuffer(kRecords), nullptr);

  TRecordRunReader runs(Data(), nullptr);
  std::int32_t walked = 0;
  auto next = [&](std::int32_t& Number) {
    // Counted before the end check, so the step that finds the end is counted too. The bound
    // further down leaves room for it: 3000 + 3000 / 585 + 2 = 3007 steps.
    ++walked;
    if (Number >= Data().IOBlocksUsed()) return false;
    ++Number;
    return true;
  };
  const std::int32_t readsBefore = Data().Reads();
  std::int32_t fromRuns = 0;
  for (std::int32_t n = 1; n <= kRecords; ++n) {
    const TRecord* record = runs.Take(n, next);
    if (record == nullptr) {
      // A null from Take means that the cache holds the record. FindBuffer only looks it up, so a
      // record lost between the spill and the cache fails here instead of being read from the
      // file.
      record = static_cast<const TRecord*>(Data().FindBuffer(n));
      ASSERT_NE(record, nullptr) << n << " is neither in a run nor cached";
    } else {
      ++fromRuns;
    }
    EXPECT_EQ(record->ID(), n);
    EXPECT_EQ(record->Buffer()[record->Size() - 1], n <= 10 ? n : n % 251) << n;
  }
  EXPECT_GT(fromRuns, kRecords / 2);
  // One read of the file's ten records (which also finds its end) and one
  // of the spill per run: the file's reads are counted.
  EXPECT_LE(Data().Reads() - readsBefore, 1);
  // Each visit walked once, plus the walk's last step of each run.
  EXPECT_LE(walked, kRecords + kRecords / 585 + 2);
  Owner.KeepChanges = false;
}

// A pass may keep records it took from a run (a filter scan keeps those
// that passed): a miss on one then takes the kept copy, with no read. A
// kept copy is never older than its block: a queued change drops it (here
// the change then goes to the spill, behind the kept copies in the order a
// miss asks), and a freed cache and any write forget them all.
TEST_F(DataFileTest, KeptRecordsComeBackWithoutReadsAndNeverOlderThanTheirBlock) {
  CreateTable(CustomerFields());
  constexpr std::int32_t kRecords = 1500;
  for (std::int32_t id = 1; id <= kRecords; ++id) AppendRecord(id, static_cast<std::uint8_t>(id % 251));
  FlushAndClose();
  Data().OpenFile();
  auto keepEveryTenth = [&] {
    TRecordRunReader runs(Data(), nullptr);
    auto next = [&](std::int32_t& Number) {
      if (Number >= Data().IOBlocksUsed()) return false;
      ++Number;
      return true;
    };
    // KeepTaken is called only for a record that Take has just handed out, since a cached record
    // comes back as null and has no place in the run. 150 of the 1500 records are kept.
    for (std::int32_t n = 1; n <= kRecords; ++n)
      if (runs.Take(n, next) != nullptr && n % 10 == 0) runs.KeepTaken(n);
  };
  auto idOf = [&](std::int32_t Number) {
    TBuffer* buffer = nullptr;
    // The caller needs the ID back, so ASSERT is not possible in this lambda. The last byte is
    // checked too, as a kept copy has to be whole.
    EXPECT_TRUE(Data().GetBuffer(nullptr, 0, Number, false, 0, buffer));
    const std::int32_t id = static_cast<TRecord*>(buffer)->ID();
    EXPECT_EQ(buffer->Buffer()[static_cast<TRecord*>(buffer)->Size() - 1], Number % 251) << Number;
    Data().PutBuffer(buffer);
    return id;
  };
  auto change = [&](std::int32_t Number) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(Data().GetBuffer(nullptr, 0, Number, false, 0, buffer));
    static_cast<TRecord*>(buffer)->SetID(-Number);
    Data().PutBuffer(buffer);
  };
  keepEveryTenth();
  ASSERT_EQ(Data().KeptBlockCount(), kRecords / 10);
  std::int32_t reads = Data().Reads();
  for (std::int32_t n = 10; n <= kRecords; n += 10) EXPECT_EQ(idOf(n), n);
  EXPECT_EQ(Data().Reads(), reads) << "every kept record came back without a read";
  EXPECT_EQ(idOf(11), 11);
  EXPECT_EQ(Data().Reads(), reads + 1) << "a record not kept is read";

  {
    // A destructor puts the budget and the owner's flag back, so a failing ASSERT in the block
    // cannot leave them set for the tests that follow.
    struct TSpillAtOnce {
      std::int64_t Budget = TBufferedFile::SpillBudget();
      testutil::TTestTableOwner& Owner;
      explicit TSpillAtOnce(testutil::TTestTableOwner& O) : Owner(O) {
        Owner.KeepChanges = true;
        TBufferedFile::SetSpillBudget(0);
      }
      ~TSpillAtOnce() {
        TBufferedFile::SetSpillBudget(Budget);
        Owner.KeepChanges = false;
      }
    } spill(Owner);
    // Record 11's miss kept it too (a shared file keeps what its misses
    // read); record 20's change drops its copy.
    const std::int32_t kept = Data().KeptBlockCount();
    // One kept copy fewer shows that the copy goes as soon as the change is queued, not when it is
    // written.
    change(20);
    EXPECT_EQ(Data().KeptBlockCount(), kept - 1);
    // Enough further changes to push record 20 out of the cache and into the spill. The two
    // ASSERTs below make sure of that, as otherwise the next look-up would be answered by the
    // cache and prove nothing about the order.
    for (std::int32_t n = 21; n <= 700; ++n) change(n);
    ASSERT_TRUE(Data().IsSpilled(20));
    ASSERT_EQ(Data().FindBuffer(20), nullptr);
    EXPECT_EQ(idOf(20), -20) << "the change, not the copy kept before it";
    EXPECT_EQ(idOf(30), -30);
    // Record 710 was not changed, so its old ID is still the right one.
    EXPECT_EQ(idOf(710), 710);
    // A rollback frees the cache: the kept copies go with it.
    Data().FreeBuffers();
    EXPECT_EQ(Data().KeptBlockCount(), 0);
  }
  keepEveryTenth();
  ASSERT_EQ(Data().KeptBlockCount(), kRecords / 10);
  // The record changed is not one of the kept ones, yet the flush empties the whole set, so record
  // 20 costs a read again.
  change(5);
  Data().FlushBuffers();
  EXPECT_EQ(Data().KeptBlockCount(), 0) << "a write forgets the kept copies";
  reads = Data().Reads();
  EXPECT_EQ(idOf(20), 20);
  EXPECT_EQ(Data().Reads(), reads + 1);
}

// A shared file keeps the records its misses read: once the small cache
// has let them go, they come back from the copies without a read. A copy
// is never older than its record: a record changed in the cache is not
// kept by a read that covers it, a write forgets every copy, and a table
// whose changes stay cached (a transaction) keeps none.
TEST_F(DataFileTest, MissedRecordsComeBackWithoutReadsUntilAWrite) {
  CreateTable(CustomerFields());
  constexpr std::int32_t kRecords = 1500;
  for (std::int32_t id = 1; id <= kRecords; ++id) AppendRecord(id, static_cast<std::uint8_t>(id % 251));
  FlushAndClose();
  Data().OpenFile();
  // ReadAhead asks for a forward read-ahead, whose length comes from the owner's RecordsReadAhead.
  // Without it each miss reads its own record only.
  auto idOf = [&](std::int32_t Number, bool ReadAhead = false) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(Data().GetBuffer(nullptr, 0, Number, ReadAhead,
                                 ReadAhead ? TBufferedFile::kDirectionForward : 0, buffer));
    const std::int32_t id = static_cast<TRecord*>(buffer)->ID();
    Data().PutBuffer(buffer);
    return id;
  };
  auto change = [&](std::int32_t Number) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(Data().GetBuffer(nullptr, 0, Number, false, 0, buffer));
    static_cast<TRecord*>(buffer)->SetID(-Number);
    Data().PutBuffer(buffer);
  };
  for (std::int32_t n = 1; n <= kRecords; ++n) ASSERT_EQ(idOf(n), n);
  // Without this the second pass could be served by the cache alone, and the unchanged read count
  // would say nothing about the kept copies.
  ASSERT_EQ(Data().FindBuffer(1), nullptr) << "the cache holds fewer records than the file";
  EXPECT_EQ(Data().KeptBlockCount(), kRecords);
  std::int32_t reads = Data().Reads();
  for (std::int32_t n = 1; n <= kRecords; ++n) EXPECT_EQ(idOf(n), n);
  EXPECT_EQ(Data().Reads(), reads) << "every record came back from its kept copy";

  // A changed record's copy goes; a run read ahead keeps nothing (read
  // again, it is one read).
  Data().FreeBuffers();
  EXPECT_EQ(idOf(5), 5);
  EXPECT_EQ(Data().KeptBlockCount(), 1);
  change(5);
  EXPECT_EQ(Data().KeptBlockCount(), 0);
  // The read now covers records 1 to 8 and thus record 5, which is changed in the cache. The count
  // stays 0 and record 5 still answers -5 afterwards, so the older bytes from the file replaced
  // nothing.
  Owner.RecordsReadAhead = 8;
  EXPECT_EQ(idOf(1, true), 1);
  Owner.RecordsReadAhead = 1;
  EXPECT_EQ(Data().KeptBlockCount(), 0);
  EXPECT_EQ(idOf(5), -5);
  Data().FlushBuffers();
  EXPECT_EQ(Data().KeptBlockCount(), 0) << "a write forgets the kept copies";
  // After the flush the file itself holds -5 for record 5, so this pass reads the new value and
  // keeps it.
  for (std::int32_t n = 1; n <= kRecords; ++n) ASSERT_EQ(idOf(n), n == 5 ? -5 : n);
  reads = Data().Reads();
  EXPECT_EQ(idOf(100), 100);
  EXPECT_EQ(Data().Reads(), reads) << "kept again after the write";

  // Starts from an empty cache with no copies, so a count of 0 after 200 reads comes from the
  // owner's flag and not from an earlier clearing.
  Data().FreeBuffers();
  Owner.KeepChanges = true;
  for (std::int32_t n = 1; n <= 200; ++n) ASSERT_EQ(idOf(n), n == 5 ? -5 : n);
  EXPECT_EQ(Data().KeptBlockCount(), 0) << "changes stay cached: nothing kept";
  Owner.KeepChanges = false;
}

TEST_F(DataFileTest, DeletedOnlyRecordHeadsTheChainAndIsReusedByTheNextAppend) {
  CreateTable({MakeField(1, "A", dtInteger)});
  EXPECT_EQ(Data().RecordLength(), 32);
  AppendRecord(1, 0xEE);
  // The only record is freed, so the chain is 1 -> 0 and the head is 1.
  DeleteRecord(1);
  EXPECT_EQ(Data().GetNextFreeRecordNumber(), 1);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(Data().GetBuffer(nullptr, 0, 1, false, 0, buffer));
  EXPECT_EQ(static_cast<TRecord*>(buffer)->NextFreeNumber(), 0) << "the chain was empty";
  Data().PutBuffer(buffer);

  EXPECT_EQ(AppendRecord(2, 0x11), 1) << "the append reuses the deleted slot";
  EXPECT_EQ(Data().GetNextFreeRecordNumber(), 2) << "chain empty: the next goes at the end";
  // Reusing the slot did not lengthen the file: there is still one physical record, and the next
  // number is 2.
  EXPECT_EQ(Data().IOBlocksUsed(), 1);

  // Two deletions chain the later to the earlier.
  AppendRecord(3, 0x22);
  DeleteRecord(1);
  // Record 1 went into the chain first, so the chain is 2 -> 1 -> 0. Appends take from the head:
  // first 2, then 1, and with the chain empty the new number 3.
  DeleteRecord(2);
  ASSERT_TRUE(Data().GetBuffer(nullptr, 0, 2, false, 0, buffer));
  EXPECT_EQ(static_cast<TRecord*>(buffer)->NextFreeNumber(), 1);
  Data().PutBuffer(buffer);
  EXPECT_EQ(AppendRecord(4, 0), 2);
  EXPECT_EQ(AppendRecord(5, 0), 1);
  EXPECT_EQ(AppendRecord(6, 0), 3);
}

// An append meets the engine's limits: the number of records, and the size
// of the file before the new record (header, field definitions and every
// record), which may reach the largest size but not pass it.
TEST_F(DataFileTest, AppendsStopAtTheRecordAndFileSizeLimits) {
  TDataEngine& engine = GetDataEngine();
  const std::int32_t savedRecords = engine.MaximumNumRecords;
  const std::int64_t savedSize = engine.MaximumFileSize;
  // Puts the limits back however the test ends. They belong to the shared engine, and a limit of 0
  // records left behind would make every later append fail.
  struct TRestore {
    TDataEngine& Engine;
    std::int32_t Records;
    std::int64_t Size;
    ~TRestore() {
      Engine.MaximumNumRecords = Records;
      Engine.MaximumFileSize = Size;
    }
  } restore{engine, savedRecords, savedSize};
  const std::vector<TFieldDefinition> fields = {MakeField(1, "A", dtInteger),
                                                MakeField(2, "B", dtString, stNone, 40)};
  const std::int64_t header = 512 + 768 * 2;
  constexpr std::int64_t kLarge = std::int64_t{1} << 40;
  // A record here takes 25 + 5 + 42 = 72 bytes and the header area 2048. With room for three
  // records the limit is 2264: the sizes before the appends are 2048, 2120, 2192 and 2264, so four
  // succeed and the fifth meets 2336. One byte less refuses the fourth.
  struct TCase {
    const char* Name;
    std::int32_t MaxRecords;
    std::int64_t MaxSizeLessHeader;  // in records of the table (-1: a byte less)
    std::int64_t ExtraBytes;
    std::int32_t Appended;  // appends that succeed before the limit
  };
  const TCase cases[] = {
      {"three records", 3, kLarge, 0, 3},
      {"one record", 1, kLarge, 0, 1},
      {"no record", 0, kLarge, 0, 0},
      {"size of three records reached", 100, 3, 0, 4},
      {"a byte short of three records", 100, 3, -1, 3},
      {"a byte past three records", 100, 3, 1, 4},
      {"the header alone", 100, 0, 0, 1},
      {"a byte short of the header", 100, 0, -1, 0},
  };
  for (const TCase& c : cases) {
    CreateTable(fields);
    const std::int64_t length = Data().RecordLength();
    engine.MaximumNumRecords = c.MaxRecords;
    // The size limit can only be set after the table is made, as it is given in record lengths.
    // The value kLarge is taken as it is, for the cases that test the number of records alone.
    engine.MaximumFileSize = c.MaxSizeLessHeader == kLarge
                                 ? kLarge
                                 : header + c.MaxSizeLessHeader * length + c.ExtraBytes;
    std::int32_t appended = 0;
    TEngineErrorCode error = 0;
    // The bound of 10 ends the loop even if no limit is ever raised. The comparison of the error
    // then fails instead of the test running on.
    while (appended < 10 && error == 0) {
      error = ErrorOf([&] { AppendRecord(appended + 1, 0x5A); });
      if (error == 0) ++appended;
    }
    EXPECT_EQ(error, TARVEL_TABLEFULL) << c.Name;
    EXPECT_EQ(appended, c.Appended) << c.Name;
    // The refused append must leave no trace: neither the number of physical records nor the file
    // size may include it.
    EXPECT_EQ(Data().IOBlocksUsed(), c.Appended) << c.Name;
    EXPECT_EQ(Data().FileSize(), header + c.Appended * length) << c.Name;
    // Drops the changed records without writing them, so that the next case can create the same
    // file again.
    Data().FreeBuffers();
    Data().CloseFile();
  }
}

TEST_F(DataFileTest, RecordPropertiesMarkDirtyExceptOriginalNumber) {
  CreateTable({MakeField(1, "A", dtInteger)});
  // A buffer made outside the cache, so its dirty flag is touched by the setters alone.
  auto record = Data().CreateBufferObject();
  auto* r = static_cast<TRecord*>(record.get());
  r->Initialize(0);
  r->SetOriginalNumber(9);
  EXPECT_FALSE(r->IsDirty());
  EXPECT_EQ(r->OriginalNumber(), 9);
  const std::function<void()> writes[] = {
      [&] { r->SetStatus(1); },
      [&] { r->SetNextFreeNumber(5); },
      [&] { r->SetID(7); },
      [&] { r->SetHash(TMD5Digest{1, 2, 3, 4}); },
  };
  // The flag is cleared before each setter, so each has to raise it by itself. The first one sets
  // status 1, a deleted record, which is what lets the next-free number be read back after the
  // loop.
  for (const auto& write : writes) {
    r->SetIsDirty(false);
    write();
    EXPECT_TRUE(r->IsDirty());
  }
  EXPECT_EQ(r->NextFreeNumber(), 5);
  EXPECT_EQ(r->ID(), 7);
  EXPECT_EQ(r->Hash(), (TMD5Digest{1, 2, 3, 4}));
}

// ---- header writes, stamps and counters -------------------------------------------------

TEST_F(DataFileTest, WriteHeaderOnlyWhenDirtyOrForcedAndRaisesTheStamp) {
  CreateTable({MakeField(1, "A", dtInteger)});
  const std::int32_t stamp = Data().LastUpdateStamp();
  // Cleared so that the checks below see whether the header write reports itself to the owner. A
  // write that is skipped must leave both the flag and the stamp alone.
  Owner.FWrittenTo = false;
  EXPECT_FALSE(Data().WriteHeader(false));
  EXPECT_EQ(Data().LastUpdateStamp(), stamp);
  EXPECT_FALSE(Owner.FWrittenTo);
  EXPECT_TRUE(Data().WriteHeader(true));
  EXPECT_EQ(Data().LastUpdateStamp(), stamp + 1);
  EXPECT_TRUE(Owner.FWrittenTo);
  EXPECT_EQ(LittleEndian(ReadFileBytes(DataPath()), 197, 1), 0) << "forced clean header";

  Data().UpdateHeaderStamp();
  // Raising the stamp changes only the header in memory and marks it dirty. The write after it
  // raises the stamp once more, so it goes from stamp + 1 to + 2 and then to + 3.
  EXPECT_TRUE(Data().HeaderIsDirty());
  EXPECT_EQ(Data().LastUpdateStamp(), stamp + 2);
  EXPECT_TRUE(Data().WriteHeader(false));
  EXPECT_EQ(Data().LastUpdateStamp(), stamp + 3);
  EXPECT_FALSE(Data().HeaderIsDirty());
}

TEST_F(DataFileTest, CheckForChangesSeesAnotherWriter) {
  CreateTable({MakeField(1, "A", dtInteger)});
  Data().WriteHeader(true);
  // A file just created is held exclusively, so it is closed and opened again before a second
  // owner can open it.
  Data().CloseFile();
  Data().OpenFile();

  testutil::TTestTableOwner other;
  other.MakeFiles(Folder.File("customer"));
  other.Data->OpenFile();
  EXPECT_FALSE(Data().CheckForChanges());
  other.Data->SetLastRecordID(99);
  other.Data->WriteHeader(false);
  // Noticing the new stamp also reads the header again. The other writer's record ID is therefore
  // there at once, and the second call finds nothing new.
  EXPECT_TRUE(Data().CheckForChanges());
  EXPECT_EQ(Data().GetLastRecordID(), 99);
  EXPECT_FALSE(Data().CheckForChanges());
}

TEST_F(DataFileTest, CountersWrapAndMarkTheHeaderOnlyWhenTheyChange) {
  CreateTable({MakeField(1, "A", dtInteger)});
  Data().WriteHeader(true);
  Data().SetLastRecordID(INT32_MAX);
  // The wrap goes to 1 and leaves out 0 and the negative numbers.
  EXPECT_EQ(Data().GetNextRecordID(), 1);
  Data().SetLastBlobSignature(INT32_MAX - 1);
  EXPECT_EQ(Data().GetNextBlobSignature(), INT32_MAX);
  EXPECT_EQ(Data().GetNextBlobSignature(), 1);

  Data().WriteHeader(true);
  const std::function<void()> unchanged[] = {
      [&] { Data().SetRecordCount(Data().RecordCount()); },
      [&] { Data().SetLastAutoIncID(Data().GetLastAutoIncID()); },
      [&] { Data().SetNextFreeRecordNumber(Data().GetNextFreeRecordNumber() == 1 ? 0 : 1); },
  };
  for (const auto& action : unchanged) {
    action();
    EXPECT_FALSE(Data().HeaderIsDirty());
  }
  Data().IncRecordCount();
  EXPECT_TRUE(Data().HeaderIsDirty());
  // At the highest value an increment leaves the count as it is, where adding 1 would overflow the
  // signed number.
  Data().SetRecordCount(INT32_MAX);
  Data().IncRecordCount();
  EXPECT_EQ(Data().RecordCount(), INT32_MAX) << "no overflow";
}

TEST_F(DataFileTest, ClearHeaderEmptiesTheFileBehindTheDefinitions) {
  CreateTable(CustomerFields());
  for (int i = 1; i <= 3; ++i) AppendRecord(Data().GetNextRecordID(), 1);
  Data().SetLastAutoIncID(3);
  FlushAndClose();
  Data().OpenFile();
  Data().ClearHeader();
  Data().WriteHeader(false);
  Data().CloseFile();
  // The records are cut off, and what stays is the header with the five definitions: 512 + 3840 =
  // 4352 bytes.
  EXPECT_EQ(ReadFileBytes(DataPath()).size(), 512u + 5 * 768);
  Data().OpenFile();
  EXPECT_EQ(Data().RecordCount(), 0);
  EXPECT_EQ(Data().GetLastRecordID(), 0);
  EXPECT_EQ(Data().GetLastAutoIncID(), 0);
  EXPECT_EQ(Data().GetNextFreeRecordNumber(), 1);
  EXPECT_EQ(Data().LastUpdateStamp(), 1) << "stamp reset to 0, then the write";
  EXPECT_EQ(Data().FieldCount(), 5);
}

// ---- look-ups ----------------------------------------------------------------------------

TEST_F(DataFileTest, FieldLookupsByPositionNumberAndName) {
  CreateTable(CustomerFields());
  for (const char* name : {"RecordID", "recordid", "RECORDID"}) {
    TFieldDefinition* field = Data().GetFieldDefinitionByName(name);
    ASSERT_NE(field, nullptr) << name;
    // The unary plus hands the macro a value instead of a reference to the structure's member, and
    // small numbers are printed as numbers when a check fails.
    EXPECT_EQ(+field->FieldNum, 65535);
    EXPECT_EQ(+field->DataType, dtInteger);
    // The system fields point into the record header: status byte at 0, record number at 1, record
    // ID at 5 and the 16-byte hash at 9, which ends at 25 where the table's own fields begin.
    EXPECT_EQ(+field->Offset, 5);
  }
  TFieldDefinition* hash = Data().GetFieldDefinitionByName("recordhash");
  ASSERT_NE(hash, nullptr);
  EXPECT_EQ(+hash->FieldNum, 65534);
  EXPECT_EQ(+hash->SubType, stRecordHash);
  EXPECT_EQ(+hash->DataSize, 16);
  EXPECT_EQ(+hash->Offset, 9);
  EXPECT_EQ(+Data().GetFieldDefinitionByPos(65535)->FieldNum, 65535);
  EXPECT_EQ(+Data().GetFieldDefinitionByPos(65534)->FieldNum, 65534);
  EXPECT_EQ(Data().GetFieldDefinitionByPos(0), nullptr);
  // The table has five fields, so position 6 is the first one past the end. Only the two system
  // numbers are valid above it.
  EXPECT_EQ(Data().GetFieldDefinitionByPos(6), nullptr);

  EXPECT_EQ(Data().GetFieldNumber("notes"), 3);
  EXPECT_EQ(Data().GetFieldNumber("RecordHash"), 65534);
  EXPECT_EQ(Data().GetFieldNumber("Missing"), 0);
  TFieldDefinition* born = Data().GetFieldDefinitionByName("BORN");
  ASSERT_NE(born, nullptr);
  // The look-up writes the position found into the definition, so callers can go on from FieldPos
  // without searching again.
  EXPECT_EQ(+born->FieldPos, 2);
  TFieldDefinition* code = Data().GetFieldDefinitionByNumber(5);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(+code->FieldPos, 5);
  EXPECT_EQ(Data().GetFieldDefinitionByNumber(6), nullptr);
}

TEST_F(DataFileTest, UpdateFieldDefinitionChangesOnlyNamesTextsAndFlags) {
  CreateTable(CustomerFields());
  // Differs from field 1 in every respect, also in type, length and offset. Taking those over
  // would no longer fit the records already stored, so they have to stay as they were.
  TFieldDefinition change = MakeField(9, "Surname", dtFloat, 3, 99);
  change.Offset = 300;
  change.Required = 1;
  SetShortString(change.Default, 100, "'x'");
  Data().UpdateFieldDefinitionByPos(1, change);
  EXPECT_TRUE(Data().FieldsAreDirty());
  const TFieldDefinition* field = Data().GetFieldDefinitionByPos(1);
  EXPECT_EQ(+field->FieldNum, 9);
  EXPECT_EQ(GetShortString(field->FieldName, 60), "Surname");
  EXPECT_EQ(+field->SubType, 3);
  EXPECT_EQ(+field->Required, 1);
  EXPECT_EQ(GetShortString(field->Default, 100), "'x'");
  EXPECT_EQ(+field->DataType, dtString) << "type, sizes and offset stay";
  EXPECT_EQ(+field->Length, 30);
  EXPECT_EQ(+field->Offset, 25);
}

// ---- open checks ---------------------------------------------------------------------------

TEST_F(DataFileTest, OpenRefusesWrongVersionsSignaturesAndFieldCounts) {
  CreateTable({MakeField(1, "A", dtInteger)});
  Data().CloseFile();
  const auto original = ReadFileBytes(DataPath());
  struct TCase {
    const char* Name;
    std::size_t Offset;
    std::vector<std::uint8_t> Bytes;
    TEngineErrorCode Expected;
  } cases[] = {
      {"version 4 is an older version", 8, {4}, TARVEL_OLDVERSION},
      {"version 0 is an older version", 8, {0}, TARVEL_OLDVERSION},
      {"version 9 is not a version", 8, {9}, TARVEL_BADSIGNATURE},
      {"foreign signature", 9, {0xDE, 0xAD}, TARVEL_BADSIGNATURE},
      {"1,025 fields", 47, {0x01, 0x04}, TARVEL_HEADERCORRUPT},
      {"1,024 fields but no definitions", 47, {0x00, 0x04}, TARVEL_READERR},
  };
  // The file is put back whole before each change, so each case has exactly one kind of damage.
  // The bytes are little-endian: 0x01, 0x04 is 1025 and 0x00, 0x04 is 1024, which passes the limit
  // but promises definitions the file does not have.
  for (const TCase& c : cases) {
    WriteFileBytes(DataPath(), 0, original);
    WriteFileBytes(DataPath(), static_cast<std::int64_t>(c.Offset), c.Bytes);
    EXPECT_EQ(ErrorOf([&] { Data().OpenFile(); }), c.Expected) << c.Name;
    EXPECT_FALSE(Data().IsOpen()) << c.Name << ": a failed open closes the file";
    // The error has to name the table even though the open failed.
    EXPECT_EQ(GetDataEngine().LastErrorTableName(), "customer") << c.Name;
  }
  testutil::TruncateFile(DataPath(), 100);
  EXPECT_EQ(ErrorOf([&] { Data().OpenFile(); }), TARVEL_READERR) << "short header";

  // The default signature is accepted whatever signature the engine has.
  WriteFileBytes(DataPath(), 0, original);
  TMD5Digest defaultDigest;
  MD5String(TDataEngine::kDefaultSignature, defaultDigest);
  std::uint8_t bytes[16];
  MD5DigestToBytes(defaultDigest, bytes);
  WriteFileBytes(DataPath(), 9, std::vector<std::uint8_t>(bytes, bytes + 16));
  EXPECT_EQ(ErrorOf([&] { Data().OpenFile(); }), 0);
}

// ---- header check and repair ----------------------------------------------------------------

TEST_F(DataFileTest, PartialRecordFailsTheCheckAndRepairCutsIt) {
  std::vector<TFieldDefinition> fields = {MakeField(1, "A", dtInteger)};
  LayoutFields(fields);
  CreateTable(fields);
  for (int i = 1; i <= 3; ++i) AppendRecord(i, 1);
  FlushAndClose();
  const std::int64_t headerSize = 512 + 768;
  // The file then ends at 1280 + 64 + 16 = 1360 bytes, while the header still counts three
  // records.
  testutil::TruncateFile(DataPath(), headerSize + 32 * 2 + 16);  // 2.5 records
  Data().OpenFile();
  EXPECT_EQ(ErrorOf([&] { Data().CheckHeader(); }), TARVEL_HEADERCORRUPT);

  // In verify-only mode the problems are logged but the header and the file stay as they are, so
  // the same two problems are still there for the repair below.
  EXPECT_FALSE(Data().RepairHeader(nullptr, true));
  EXPECT_EQ(Owner.Log, (std::vector<std::string>{
                           "Physical records not aligned on even record size boundaries",
                           "Physical record count not correct"}));
  EXPECT_EQ(ReadFileBytes(DataPath()).size(), headerSize + 80) << "verification changes nothing";

  Owner.Log.clear();
  // The answer is false although everything was fixed, because it tells whether the header was in
  // order to begin with. Only a further run, as at the end of the test, answers true.
  EXPECT_FALSE(Data().RepairHeader(nullptr, false));
  EXPECT_EQ(Owner.Log,
            (std::vector<std::string>{
                "Physical records not aligned on even record size boundaries, error fixed",
                "Physical record count not correct, error fixed"}));
  EXPECT_EQ(ReadFileBytes(DataPath()).size(), headerSize + 64);
  // Two whole records are left and no free one, so the next record gets number 3. The corrected
  // header exists in memory only and is dirty until it is written.
  EXPECT_EQ(Data().GetNextFreeRecordNumber(), 3);
  EXPECT_TRUE(Data().HeaderIsDirty());
  EXPECT_NO_THROW(Data().CheckHeader());
  Owner.Log.clear();
  EXPECT_TRUE(Data().RepairHeader(nullptr, true));
  EXPECT_TRUE(Owner.Log.empty());
}

TEST_F(DataFileTest, RepairRenamesDuplicatesAndCutsWideLengths) {
  std::vector<TFieldDefinition> fields = {MakeField(1, "Name", dtString, 0, 10),
                                          MakeField(2, "NAME", dtString, 0, 10),
                                          MakeField(3, "Wide", dtString, stWideChar, 200)};
  LayoutFields(fields);
  CreateTable(fields);
  Data().CloseFile();
  // Length 300 of the wide field, written behind the engine's back.
  WriteFileBytes(DataPath(), 512 + 2 * 768 + 166, {0x2C, 0x01});
  Data().OpenFile();
  EXPECT_EQ(ErrorOf([&] { Data().CheckHeader(); }), TARVEL_HEADERCORRUPT);
  EXPECT_FALSE(Data().RepairHeader(nullptr, true));
  EXPECT_EQ(Owner.Log[0], "Invalid field name (duplicate) for field Name in table header");
  // Verifying renames nothing, so each of the two fields finds the other and both are reported.
  EXPECT_EQ(Owner.Log[1], "Invalid field name (duplicate) for field NAME in table header");
  EXPECT_EQ(Owner.Log[2], "Invalid field length for field Wide in table header (300)");

  Owner.Log.clear();
  EXPECT_FALSE(Data().RepairHeader(nullptr, false));
  EXPECT_EQ(Owner.Log[0],
            "Invalid field name (duplicate) for field Name in table header, error fixed");
  // The first field is renamed to 1Name, whose leading digit breaks the next rule, so it becomes
  // _1Name. NAME is then unique, which is why the third line is already about the wide field.
  EXPECT_EQ(Owner.Log[1],
            "Invalid field name (first character) for field 1Name in table header, error fixed");
  EXPECT_EQ(Owner.Log[2], "Invalid field length for field Wide in table header (300), error fixed");
  EXPECT_EQ(GetShortString(Data().GetFieldDefinitionByPos(1)->FieldName, 60), "_1Name");
  EXPECT_EQ(+Data().GetFieldDefinitionByPos(3)->Length, 256);
  // The data size follows the corrected length: two bytes a character plus one, so 2 x 256 + 1 =
  // 513.
  EXPECT_EQ(+Data().GetFieldDefinitionByPos(3)->DataSize, 513);
}

// Each field's name against the other fields' names, trimmed and in any
// letter case, wherever the fields stand.
TEST_F(DataFileTest, CheckRefusesANameAnotherFieldHasInAnyCase) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Names;
    bool Refused;
  } cases[] = {
      {"unique", {"Name", "Names", "Nam"}, false},
      {"other case", {"Name", "NAME"}, true},
      {"first and last", {"A", "B", "C", "a"}, true},
      {"trailing blank", {"Name", "Name "}, true},
      {"letter beyond ASCII", {"A\xF1o", "A\xD1O"}, true},  // Año / AÑO
      {"accents count", {"Cafe", "Caf\xE9"}, false},
  };
  int table = 0;
  for (const TCase& c : cases) {
    // Each case gets files of its own, names1, names2 and so on, and the owner's data file is
    // replaced with them.
    Owner.MakeFiles(Folder.File("names" + std::to_string(++table)));
    std::vector<TFieldDefinition> fields;
    for (std::size_t i = 0; i < c.Names.size(); ++i)
      fields.push_back(MakeField(static_cast<std::uint16_t>(i + 1), c.Names[i], dtInteger));
    LayoutFields(fields);
    CreateTable(fields);
    FlushAndClose();
    Data().OpenFile();
    EXPECT_EQ(ErrorOf([&] { Data().CheckHeader(); }), c.Refused ? TARVEL_HEADERCORRUPT : 0)
        << c.Name;
    Data().CloseFile();
  }
}

TEST_F(DataFileTest, ExtremeHeaderCountersAreRefusedByTheCheckWithoutOverflow) {
  std::vector<TFieldDefinition> fields = {MakeField(1, "A", dtInteger)};
  LayoutFields(fields);
  CreateTable(fields);
  AppendRecord(1, 1);
  FlushAndClose();
  const auto original = ReadFileBytes(DataPath());
  auto int32Bytes = [](std::int32_t v) { return testutil::Param(v); };
  struct TCase {
    const char* Name;
    std::size_t Offset;
    std::vector<std::uint8_t> Bytes;
  } cases[] = {
      {"record length 0", 45, {0, 0}},
      {"record length 1", 45, {1, 0}},
      {"record length 65535", 45, {0xFF, 0xFF}},
      {"next ending record 0", 29, int32Bytes(0)},
      {"next ending record lowest", 29, int32Bytes(INT32_MIN)},
      {"next ending record highest", 29, int32Bytes(INT32_MAX)},
      {"next free record negative", 25, int32Bytes(-7)},
      {"next free record highest", 25, int32Bytes(INT32_MAX)},
  };
  for (const TCase& c : cases) {
    // The checks below neither flush nor write the header, and restoring the original bytes first
    // leaves one damaged counter per case.
    WriteFileBytes(DataPath(), 0, original);
    WriteFileBytes(DataPath(), static_cast<std::int64_t>(c.Offset), c.Bytes);
    Data().OpenFile();
    EXPECT_EQ(ErrorOf([&] { Data().CheckHeader(); }), TARVEL_HEADERCORRUPT) << c.Name;
    Owner.Log.clear();
    EXPECT_FALSE(Data().RepairHeader(nullptr, true)) << c.Name;
    // The number of physical records is derived from the next ending record. With 0 or the lowest
    // integer there, plain subtraction would give a negative or overflowing count.
    EXPECT_GE(Data().IOBlocksUsed(), 0) << c.Name;
    // Whatever the counters say, getting a record raises or works.
    TBuffer* buffer = nullptr;
    const std::int32_t next = Data().GetNextFreeRecordNumber();
    const TEngineErrorCode error = ErrorOf([&] {
      if (Data().GetBuffer(nullptr, 0, next, false, 0, buffer)) Data().PutBuffer(buffer);
    });
    EXPECT_TRUE(error == 0 || error == TARVEL_FILECORRUPT || error == TARVEL_READERR ||
                error == TARVEL_TABLEFULL)
        << c.Name << ": " << error;
    // A buffer may have been added for a record the file does not have. Freeing the buffers first
    // means that nothing of it reaches the file at the close.
    Data().FreeBuffers();
    Data().CloseFile();
  }
}

// ---- encryption ----------------------------------------------------------------------------

TEST_F(DataFileTest, EncryptedUnitsDecipherWithTheCipherAlone) {
  Owner.SetPassword("secret");
  auto fields = CustomerFields();
  Data().CreateFile();
  std::uint8_t digest[16];
  // The digest goes into the header already enciphered, together with the encrypted flag. OpenFile
  // later checks it against the password the owner has.
  Owner.EncipheredDigest(digest);
  Data().UpdateHeader(0, 0, 0, true, digest, "Plain description", 4096, 512, 0);
  Data().SetFieldDefinitions(static_cast<std::uint16_t>(fields.size()), fields.data());
  Data().WriteHeader(true);
  Data().WriteFieldDefinitions();
  Data().InitializeBuffers();
  AppendRecord(41, 0x5A);
  AppendRecord(42, 0x6B);
  FlushAndClose();

  auto bytes = ReadFileBytes(DataPath());
  EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 89), "Plain description")
      << "the data header is never enciphered";
  const std::size_t areaSize = fields.size() * 768;
  const std::size_t recordLength = Data().RecordLength();
  // The first name begins at 512 + 2 + 1 = 515. Finding it readable here would mean that the
  // definitions were written in the clear.
  EXPECT_NE(std::string(bytes.begin() + 515, bytes.begin() + 519), "Name");

  // A cipher of our own, keyed with the password's digest.
  TMD5Digest key;
  MD5String("secret", key);
  std::uint8_t keyBytes[16];
  MD5DigestToBytes(key, keyBytes);
  void* cipher = nullptr;
  std::int32_t cipherBytes = 0;
  GetDataEngine().CryptoInit(keyBytes, 16, cipher, cipherBytes);
  // One call covers all five definitions, as they were enciphered as a single unit. Each record is
  // then a call of its own, because the chain starts again for every unit; one call across both
  // would garble the second.
  GetDataEngine().Decrypt(cipher, bytes.data() + 512, static_cast<std::int32_t>(areaSize));
  for (std::size_t n = 0; n < 2; ++n)
    GetDataEngine().Decrypt(cipher, bytes.data() + 512 + areaSize + n * recordLength,
                            static_cast<std::int32_t>(recordLength));
  FreeCryptoData(cipher);
  EXPECT_EQ(std::string(bytes.begin() + 515, bytes.begin() + 519), "Name");
  // Record 2 starts at 512 + 3840 + 112 = 4464. Offset 30 within it lies behind the 25-byte record
  // header, so it holds the fill byte.
  const std::size_t record2 = 512 + areaSize + recordLength;
  EXPECT_EQ(LittleEndian(bytes, record2 + 1, 4), 2) << "own number";
  EXPECT_EQ(LittleEndian(bytes, record2 + 5, 4), 42) << "record ID";
  EXPECT_EQ(bytes[record2 + 30], 0x6B);

  // Reopened with the password, the file reads back; without it, it is refused.
  Data().OpenFile();
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(Data().GetBuffer(nullptr, 0, 1, false, 0, buffer));
  EXPECT_EQ(static_cast<TRecord*>(buffer)->ID(), 41);
  Data().PutBuffer(buffer);
  EXPECT_EQ(GetShortString(Data().GetFieldDefinitionByPos(1)->FieldName, 60), "Name");
  Data().CloseFile();
  Owner.SetPassword("wrong");
  EXPECT_EQ(ErrorOf([&] { Data().OpenFile(); }), TARVEL_NOTSUFFTABLERIGHTS);
}

// ---- locks -------------------------------------------------------------------------------

TEST_F(DataFileTest, TableLockAndRecordLocksExcludeEachOther) {
  CreateTable({MakeField(1, "A", dtInteger)});
  Data().CloseFile();  // a created file is exclusive: reopen it shared
  Data().OpenFile();
  testutil::TTestTableOwner other;
  other.MakeFiles(Folder.File("customer"));
  // Both owners live in this process, so the locks have to keep apart two opens of one file, not
  // just two processes.
  other.Data->OpenFile();

  EXPECT_TRUE(Data().LockRecord(5));
  EXPECT_FALSE(other.Data->LockRecord(5));
  EXPECT_TRUE(other.Data->LockRecord(6));
  // The table lock covers the bytes of all records, so one locked record is enough to refuse it.
  // It succeeds only after both record locks are released.
  EXPECT_FALSE(other.Data->LockTable()) << "a record lock blocks the table lock";
  EXPECT_TRUE(Data().UnlockRecord(5));
  EXPECT_TRUE(other.Data->UnlockRecord(6));
  EXPECT_TRUE(other.Data->LockTable());
  EXPECT_FALSE(Data().LockRecord(1));
  // The highest record number is still inside the range of the table lock, so it is refused as
  // well as record 1.
  EXPECT_FALSE(Data().LockRecord(GetDataEngine().RecordLockRange));
  EXPECT_TRUE(other.Data->UnlockTable());

  EXPECT_TRUE(Data().LockSemaphore(3));
  EXPECT_FALSE(other.Data->LockSemaphore(3));
  EXPECT_TRUE(Data().UnlockSemaphore(3));
  // Nothing is locked any more, so this refusal comes from the number alone: record 0 would be the
  // byte just past the range, which belongs to no record.
  EXPECT_FALSE(Data().LockRecord(0)) << "outside the record bytes";
  EXPECT_FALSE(Data().LockSemaphore(GetDataEngine().SemaphoreLockRange + 1));
}

// ---- remote --------------------------------------------------------------------------------

TEST_F(DataFileTest, StaticTableInfoFromTheReply) {
  auto fields = CustomerFields();
  TDataHeader header{};
  header.VersionNum = 6;
  header.FieldCount = static_cast<std::uint16_t>(fields.size());
  header.RecordCount = 12;
  header.RecordLength = 112;
  SetShortString(header.Description, 100, "Remote");
  // Set in the reply only to show that the values do not survive: token numbers from another
  // process are reset to 0, and a length byte of 250 is cut to the 100 characters the text has
  // room for.
  fields[0].ExpressionTokens = 0xDEADBEEF;
  fields[1].FieldOrigin[0] = 250;  // longer than its field

  // The order of the parameters is fixed: the header, the password text, then one definition for
  // each field the header counts.
  Owner.Reply.push_back(testutil::Param(header));
  Owner.Reply.push_back({'p', 'w'});
  for (const auto& field : fields) Owner.Reply.push_back(testutil::Param(field));
  Data().UnpackStaticTableInfo();
  EXPECT_EQ(Owner.RemotePassword, "pw");
  EXPECT_EQ(Data().RecordCount(), 12);
  EXPECT_EQ(Data().Description(), "Remote");
  EXPECT_EQ(Data().FieldCount(), 5);
  EXPECT_EQ(+Data().GetFieldDefinitionByPos(1)->ExpressionTokens, 0u);
  EXPECT_EQ(+Data().GetFieldDefinitionByPos(2)->FieldOrigin[0], 100);
  EXPECT_EQ(GetShortString(Data().GetFieldDefinitionByPos(4)->FieldName, 60), "Balance");

  // Before 4.16 there is no password text.
  Owner.RemoteVersion = 41500;
  header.FieldCount = 0;
  // The reply holds the header alone. Reading a password parameter here would run past the end of
  // the reply.
  Owner.Reply = {testutil::Param(header)};
  Data().UnpackStaticTableInfo();
  EXPECT_EQ(Data().FieldCount(), 0);
}

TEST_F(DataFileTest, DamagedStaticReplyIsRefused) {
  TDataHeader header{};
  header.FieldCount = 2;
  TFieldDefinition field = MakeField(1, "A", dtInteger);
  struct TCase {
    const char* Name;
    std::deque<std::vector<std::uint8_t>> Reply;
    TEngineErrorCode Expected;
  } cases[] = {
      {"short header", {std::vector<std::uint8_t>(100)}, TARVEL_UNCOMPRESS},
      {"long header", {std::vector<std::uint8_t>(600)}, TARVEL_UNCOMPRESS},
      {"missing definition", {testutil::Param(header), {}, testutil::Param(field)},
       TARVEL_UNCOMPRESS},
      {"short definition",
       {testutil::Param(header), {}, testutil::Param(field), std::vector<std::uint8_t>(700)},
       TARVEL_UNCOMPRESS},
  };
  for (auto& c : cases) {
    Owner.Reply = c.Reply;
    EXPECT_EQ(ErrorOf([&] { Data().UnpackStaticTableInfo(); }), c.Expected) << c.Name;
  }
  header.FieldCount = 1025;
  Owner.Reply = {testutil::Param(header), {}};
  // No definition follows in this reply, and still the error is about the header. The count is
  // therefore checked before the first definition is read.
  EXPECT_EQ(ErrorOf([&] { Data().UnpackStaticTableInfo(); }), TARVEL_HEADERCORRUPT);
}

TEST_F(DataFileTest, VariableTableInfoFromTheReplyAndTheCursorsCopy) {
  const double when = 46000.5;
  Owner.Reply = {testutil::Param(std::int32_t{7}), testutil::Param(std::int32_t{70}),
                 testutil::Param(when), testutil::Param(std::int32_t{6})};
  Data().UnpackVariableTableInfo();
  EXPECT_EQ(Data().IOBlocksUsed(), 7);
  // Seven physical records and no free chain put the next record at 8.
  EXPECT_EQ(Data().GetNextFreeRecordNumber(), 8);
  EXPECT_EQ(Data().GetLastAutoIncID(), 70);
  // The reply carries a plain date-time, while the header keeps it with the bias subtracted. The
  // property has to give back the same value, 46000.5.
  EXPECT_DOUBLE_EQ(Data().LastUpdated(), when);
  EXPECT_EQ(Data().RecordCount(), 6);

  Owner.LocalReply = {testutil::Param(std::int32_t{9}), testutil::Param(std::int32_t{1}),
                      testutil::Param(when), testutil::Param(std::int32_t{9})};
  Data().LocalUnpackVariableTableInfo(nullptr);
  EXPECT_EQ(Data().IOBlocksUsed(), 9);

  // The number of the next record is this count plus 1, which the highest integer cannot take, and
  // a negative count has no meaning. Both are refused as a damaged reply.
  for (std::int32_t used : {INT32_MAX, -1}) {
    Owner.Reply = {testutil::Param(used), testutil::Param(std::int32_t{0}), testutil::Param(when),
                   testutil::Param(std::int32_t{0})};
    EXPECT_EQ(ErrorOf([&] { Data().UnpackVariableTableInfo(); }), TARVEL_UNCOMPRESS) << used;
  }
}

// ---- damage --------------------------------------------------------------------------------

TEST_F(DataFileTest, RandomHeaderAndDefinitionBytesNeverCrash) {
  CreateTable(CustomerFields());
  for (int i = 1; i <= 4; ++i) AppendRecord(i, static_cast<std::uint8_t>(i));
  FlushAndClose();
  const auto original = ReadFileBytes(DataPath());
  const std::size_t area = 512 + 5 * 768;

  // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(20261212);
  int opened = 0;
  for (int round = 0; round < 150; ++round) {
    auto bytes = original;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < changes; ++k) {
      // Mostly the header's counters and sizes, sometimes anywhere.
      const std::size_t pos = (random() % 4 != 0) ? 25 + random() % 40 : random() % area;
      bytes[pos] = static_cast<std::uint8_t>(random());
    }
    // A round may flush records and so lengthen the file. Emptying it first keeps bytes of an
    // earlier round from staying behind the ones written now.
    testutil::TruncateFile(DataPath(), 0);
    WriteFileBytes(DataPath(), 0, bytes);
    try {
      Data().OpenFile();
      ++opened;
      try {
        Data().CheckHeader();
      } catch (const ETarvelEngineError&) {
      }
      // Stands outside the inner try blocks on purpose of the check: if it raised, the outer
      // handler would find the file still open and the test would fail. Only CheckHeader,
      // GetBuffer and the flush are allowed to raise.
      Data().RepairHeader(nullptr, true);
      for (std::int32_t n : {1, 2, 4, Data().IOBlocksUsed(), Data().IOBlocksUsed() + 1,
                             Data().GetNextFreeRecordNumber()}) {
        TBuffer* buffer = nullptr;
        try {
          if (Data().GetBuffer(nullptr, 0, n, true, 1, buffer)) {
            auto* record = static_cast<TRecord*>(buffer);
            (void)record->Status();
            (void)record->NextFreeNumber();
            (void)record->Hash();
            // Makes the record dirty, so that the flush below also has to write with the damaged
            // sizes and counters.
            record->SetID(n);
            Data().PutBuffer(record);
          }
        } catch (const ETarvelEngineError&) {
        }
      }
      try {
        Data().FlushBuffers();
      } catch (const ETarvelEngineError&) {
      }
      Data().CloseFile();
    } catch (const ETarvelEngineError&) {
      EXPECT_FALSE(Data().IsOpen());
    }
  }
  // Makes sure the test does not pass merely because nearly every damaged file was refused at the
  // open, which would leave the later steps untried.
  EXPECT_GT(opened, 30) << "most damage still opens and is then handled";
}

}  // namespace
}  // namespace tarvel
