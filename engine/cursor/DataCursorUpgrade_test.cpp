// Upgrade of tables of the older formats, made here by a small writer from
// their layouts: values, BLOB chains and signatures, reserved field names,
// the kept old files, and the closing repair.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/BCD.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;
using TNames = std::vector<std::string>;
using TBytesV = std::vector<std::uint8_t>;

template <typename T>
void Put(TBytesV& Bytes, std::size_t Offset, T Value) {
  if (Bytes.size() < Offset + sizeof(T)) Bytes.resize(Offset + sizeof(T));
  std::memcpy(Bytes.data() + Offset, &Value, sizeof(T));
}

void PutText(TBytesV& Bytes, std::size_t Offset, const std::string& Text) {
  if (Bytes.size() < Offset + 1 + Text.size()) Bytes.resize(Offset + 1 + Text.size());
  Bytes[Offset] = static_cast<std::uint8_t>(Text.size());
  std::memcpy(Bytes.data() + Offset + 1, Text.data(), Text.size());
}

void WriteFile(const std::string& Path, const TBytesV& Bytes) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(Bytes.data(), 1, Bytes.size(), f);
  std::fclose(f);
}

// An old table "Old" of Version: fields "recordid" (string of 10, a reserved
// name), "Amount" (BCD, 2 decimals, default "1,5" in versions 0-4), "Memo"
// and "Pic" (BLOBs); Records records; a unique primary index on Amount's
// neighbour "recordid" and a secondary index on Amount.
struct TOldTable {
  std::uint8_t Version;
  std::int32_t Records;
  static constexpr std::int32_t kBlock = 100;  // old block size (rounded up to 104)

  std::string Name(std::int32_t N) const { return "n" + std::to_string(N); }
  Currency Amount(std::int32_t N) const { return N * 12500; }  // N x 1.25
  std::string Memo(std::int32_t N) const { return std::string(static_cast<std::size_t>(N * 37), char('a' + N % 26)); }

  void Write(const TTableFolder& Folder) const {
    const bool v012 = Version <= 2;
    const std::int32_t defSize = v012 ? 265 : 768;
    // Old field layout: flag + value each.
    const std::int32_t stringSize = 11;
    const std::int32_t bcdSize = Version <= 4 ? 8 : 34;
    const std::int32_t blobSize = Version == 3 || v012 ? 4 : 8;
    const std::int32_t offsets[4] = {9, 9 + 1 + stringSize, 9 + 2 + stringSize + bcdSize,
                                     9 + 3 + stringSize + bcdSize + blobSize};
    const std::int32_t recordLength = offsets[3] + 1 + blobSize + 3;
    TBytesV data(127, 0);
    Put<std::int32_t>(data, 0, 77);
    Put<std::int32_t>(data, 4, kBlock);
    data[8] = Version;
    Put<std::int32_t>(data, 9, 0);
    Put<std::int32_t>(data, 13, Records + 1);
    Put<std::int32_t>(data, 17, Records);
    Put<std::uint16_t>(data, 21, static_cast<std::uint16_t>(recordLength));
    Put<std::uint16_t>(data, 23, 4);
    Put<std::uint16_t>(data, 25, 2);
    PutText(data, 35, "vieja");
    Put<std::int32_t>(data, 112, Version >= 4 ? 2 * Records : 0);
    struct F { const char* Name; std::uint8_t Type; std::uint8_t Length; std::uint8_t Decimals; };
    const F fields[4] = {{"recordid", dtString, 10, 0}, {"Amount", dtBCD, 0, 2},
                         {"Memo", dtBlob, 0, 0}, {"Pic", dtBlob, 0, 0}};
    for (std::int32_t i = 0; i < 4; ++i) {
      TBytesV d(static_cast<std::size_t>(defSize), 0);
      Put<std::uint16_t>(d, 0, static_cast<std::uint16_t>(i + 1));
      PutText(d, 2, fields[i].Name);
      d[84] = fields[i].Type;
      d[85] = i == 2 ? 1 : 0;  // a memo sub type
      d[86] = fields[i].Length;
      d[87] = fields[i].Decimals;
      Put<std::uint16_t>(d, v012 ? 88 : 90, static_cast<std::uint16_t>(offsets[i]));
      if (i == 1) PutText(d, (v012 ? 92 : 94) + 102, Version <= 4 ? "1.5" : "1.5");
      d.resize(static_cast<std::size_t>(defSize));
      data.insert(data.end(), d.begin(), d.end());
    }
    // BLOB file: one or two blocks per memo, none for Pic.
    TBytesV blob(512, 0);
    std::int32_t blocks = 0;
    auto offsetOf = [&](std::int32_t Block) { return Version <= 4 ? 512 + (Block - 1) * kBlock : Block; };
    std::vector<std::int32_t> firstBlock(static_cast<std::size_t>(Records + 1), 0);
    for (std::int32_t n = 1; n <= Records; ++n) {
      const std::string memo = Memo(n);
      const std::int32_t capacity = kBlock - 18;
      const std::int32_t count = (static_cast<std::int32_t>(memo.size()) + capacity - 1) / capacity;
      firstBlock[n] = blocks + 1;
      for (std::int32_t c = 0; c < count; ++c) {
        const std::int32_t number = ++blocks;
        TBytesV b(static_cast<std::size_t>(kBlock), 0);
        Put<std::int32_t>(b, 0, c == 0 ? 0 : offsetOf(number - 1));
        Put<std::int32_t>(b, 4, c + 1 < count ? offsetOf(number + 1) : 0);
        const std::int32_t length = std::min<std::int32_t>(capacity, static_cast<std::int32_t>(memo.size()) - c * capacity);
        Put<std::uint16_t>(b, 8, static_cast<std::uint16_t>(length));
        // Signature: the one the upgrade gives (versions 0-3) or the
        // record's own (4, 5).
        Put<std::int32_t>(b, 10, c == 0 ? (n - 1) * 2 + 1 : 0);
        Put<std::int32_t>(b, 14, c == 0 ? static_cast<std::int32_t>(memo.size()) : 0);
        std::memcpy(b.data() + 18, memo.data() + c * capacity, static_cast<std::size_t>(length));
        blob.insert(blob.end(), b.begin(), b.end());
      }
    }
    Put<std::int32_t>(blob, 0, 5);
    blob[8] = Version;
    Put<std::int32_t>(blob, 9, 0);
    Put<std::int32_t>(blob, 13, Version <= 4 ? 512 + blocks * kBlock : blocks + 1);
    for (std::int32_t n = 1; n <= Records; ++n) {
      TBytesV r(static_cast<std::size_t>(recordLength), 0);
      r[0] = 0;
      Put<std::int32_t>(r, 1, n);
      Put<std::int32_t>(r, 5, n);
      r[offsets[0]] = 1;
      std::memcpy(r.data() + offsets[0] + 1, Name(n).c_str(), Name(n).size());
      r[offsets[1]] = 1;
      if (Version <= 4) {
        Put<std::int64_t>(r, offsets[1] + 1, Amount(n) / 100 * 10 + 2);  // n.nn with 2 decimals
      } else {
        TBCDValue bcd{};
        CurrToBCDValue(2, bcd, Amount(n));
        std::memcpy(r.data() + offsets[1] + 1, &bcd, 34);
      }
      r[offsets[2]] = 1;
      Put<std::int32_t>(r, offsets[2] + 1, offsetOf(firstBlock[n]));
      if (Version >= 4) Put<std::int32_t>(r, offsets[2] + 5, (n - 1) * 2 + 1);
      data.insert(data.end(), r.begin(), r.end());
    }
    // Index file.
    const std::int32_t indexHeader = v012 ? 2560 : 4096;
    TBytesV index(static_cast<std::size_t>(indexHeader), 0);
    Put<std::int32_t>(index, 0, 9);
    index[13] = 1;
    const std::size_t defBytes = v012 ? 76 : 120;
    auto indexDef = [&](std::int32_t Pos, const char* IndexName, std::uint16_t KeySize, bool Unique,
                        std::uint16_t Field) {
      const std::size_t at = 14 + static_cast<std::size_t>(Pos) * defBytes;
      PutText(index, at, IndexName);
      if (v012) index[at + 31] = static_cast<std::uint8_t>(KeySize);
      else Put<std::uint16_t>(index, at + 31, KeySize);
      index[at + (v012 ? 34 : 35)] = Unique ? 1 : 0;
      index[at + (v012 ? 35 : 37)] = 1;
      Put<std::uint16_t>(index, at + (v012 ? 36 : 54), Field);
    };
    if (v012) indexDef(0, "", 12, true, 1);
    else index[3978] = 1;
    indexDef(1, "ByAmount", 40, false, 2);
    index.resize(static_cast<std::size_t>(indexHeader) + 4096, 0);  // one old page, unused
    WriteFile(Folder.File("Old.dat"), data);
    WriteFile(Folder.File("Old.idx"), index);
    WriteFile(Folder.File("Old.blb"), blob);
  }
};

TEST(DataCursorUpgrade, OlderVersionsUpgradeAndVerifyClean) {
  for (std::uint8_t version : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(int(version));
    TTableFolder folder;
    const TOldTable old{version, 10};
    old.Write(folder);
    const std::string oldData = FileBytes(folder.File("Old.dat"));
    const std::string oldIndex = FileBytes(folder.File("Old.idx"));
    const std::string oldBlob = FileBytes(folder.File("Old.blb"));
    TSessionOnFolder session(folder);
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Old");
    cursor.SetExclusive(true);
    TMaintenanceRecorder recorder;
    recorder.Attach(cursor);
    cursor.UpgradeTable(false, false);
    ASSERT_GE(recorder.Log.size(), 2u);
    EXPECT_EQ(recorder.Log.front().rfind("Upgrade of table Old to version 4.00 started at ", 0), 0u);
    EXPECT_EQ(recorder.Log.back().rfind("Upgrade of table Old to version 4.00 completed at ", 0), 0u);
    const TNames& log = recorder.Log;
    auto has = [&](const std::string& Line) { return std::find(log.begin(), log.end(), Line) != log.end(); };
    EXPECT_TRUE(has("Field name 'recordid' is a reserved field name and has been changed to '_recordid'"));
    EXPECT_TRUE(has("Field definitions of Old upgraded to latest table version 4.00"));
    EXPECT_TRUE(has("10 records of Old upgraded to latest table version 4.00"));
    EXPECT_TRUE(has("Index definitions of Old upgraded to latest table version 4.00"));
    EXPECT_TRUE(has("BLOB header of Old upgraded to latest table version 4.00"));
    EXPECT_TRUE(FileBytes(folder.File("Old.dup")) == oldData);
    EXPECT_TRUE(FileBytes(folder.File("Old.iup")) == oldIndex);
    EXPECT_TRUE(FileBytes(folder.File("Old.bup")) == oldBlob);

    // The table verifies clean and holds every value.
    TDataCursor check(&session.Directory(), false);
    check.SetTableName("Old");
    check.SetExclusive(true);
    TMaintenanceRecorder verify;
    verify.Attach(check);
    EXPECT_TRUE(check.RepairTable(true, false, false, false, false, false));
    EXPECT_EQ(verify.Findings(), TNames{});
    check.OpenCursor(false, false);
    EXPECT_EQ(check.Description(), "vieja");
    EXPECT_EQ(check.TotalRecordCount(), 10);
    EXPECT_EQ(check.IndexCount(), 1);
    EXPECT_EQ(GetShortString(check.GetFieldDefinitionByPos(1)->FieldName, 60), "_recordid");
    EXPECT_EQ(GetShortString(check.GetIndexDefinition(1).IndexName, 60), "ByAmount");
    if (version <= 3) EXPECT_EQ(check.LastBlobSignature(), 20);
    std::vector<std::uint8_t> record(check.RecordSize());
    std::int32_t n = 0;
    while (n < check.PhysicalRecordsUsed()) {
      ++n;
      TRecord* stored = nullptr;
      while (!check.GetRecord(n, false, 0, stored, true)) {
      }
      std::memcpy(record.data(), stored->Buffer(), record.size());
      check.PutRecord(stored);
      char name[16] = {};
      bool blank = true;
      check.GetField(1, record.data(), name, blank);
      EXPECT_EQ(std::string(name), old.Name(n));
      std::uint8_t bcd[34] = {};
      check.GetField(2, record.data(), bcd, blank);
      EXPECT_EQ(BCDValueToCurr(bcd), old.Amount(n));
      const TBytes memo = GetBlobBytes(check, record.data(), 3);
      EXPECT_EQ(std::string(memo.begin(), memo.end()), old.Memo(n));
      EXPECT_EQ(check.GetBlobSignature(3, record.data(), false), (n - 1) * 2 + 1);
    }
    EXPECT_EQ(n, 10);
  }
}

TEST(DataCursorUpgrade, CurrentTableIsOnlyLogged) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  session.Close(session.Create("Now", SmallTableParams()));
  const std::string data = FileBytes(folder.File("Now.dat"));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Now");
  cursor.SetExclusive(true);
  TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  cursor.UpgradeTable(false, false);
  EXPECT_EQ(recorder.Log, TNames{"Now is already at the highest table version of 4.00, upgrade aborted"});
  EXPECT_TRUE(FileBytes(folder.File("Now.dat")) == data);
  EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"Now.dat", "Now.idx", "tarvel.lck"}));
}

TEST(DataCursorUpgrade, ConvertOldDefaultText) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TDataCursor cursor(&session.Directory(), false);
  struct TCase { std::string Text; std::uint8_t Type; std::string Expected; };
  const TCase cases[] = {
      {"", dtDate, ""},         {"abc", dtString, "abc"},   {"date", dtDate, "CURRENT_DATE"},
      {"Time", dtTime, "CURRENT_TIME"}, {"now", dtTimeStamp, "CURRENT_TIMESTAMP"},
      {"DATE", dtTimeStamp, "CURRENT_DATE"}, {"2.50", dtFloat, "2.5"}, {"3.25", dtBCD, "3.25"},
      {"someday", dtDate, "someday"},
  };
  for (const TCase& c : cases) EXPECT_EQ(cursor.ConvertOldDefaultText(c.Text, c.Type), c.Expected) << c.Text;
  EXPECT_ANY_THROW(cursor.ConvertOldDefaultText("x1", dtFloat));
}

}  // namespace
}  // namespace tarvel
