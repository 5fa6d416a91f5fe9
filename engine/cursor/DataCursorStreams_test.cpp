// Table streams: what each mode keeps of a record (values, record number,
// ID, hash), older stream layouts, and damaged streams, which must be
// refused before the table changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursorLedger_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

using TRows = std::vector<std::vector<std::string>>;

struct TRecordIdentity {
  std::int32_t Physical;
  std::int32_t ID;
  TMD5Digest Hash;
  bool operator==(const TRecordIdentity&) const = default;
};

// Physical number, ID and hash of every record in the current view.
std::vector<TRecordIdentity> IdentitiesOf(TDataCursor& Cursor) {
  std::vector<TRecordIdentity> result;
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(record.data()) == 0)
    result.push_back({Cursor.PhysicalRecordNumber(), TDataCursor::GetRecordID(record.data()),
                      TDataCursor::GetRecordHash(record.data())});
  return result;
}

class TableStreams : public ::testing::Test {
 protected:
  std::unique_ptr<TDataCursor> Open(const std::string& Name, bool Exclusive = true) {
    auto cursor = std::make_unique<TDataCursor>(&session.Directory(), false);
    cursor->SetTableName(Name);
    cursor->SetExclusive(Exclusive);
    cursor->OpenCursor(false, false);
    return cursor;
  }
  // A ledger table with the three samples, whose physical numbers and IDs
  // have a gap (a record deleted between the first and the second).
  std::unique_ptr<TDataCursor> SourceWithGap() {
    CreateLedgerTable(session.Directory(), "Source");
    auto source = Open("Source");
    const std::vector<TLedgerRow> samples = LedgerSamples();
    AppendLedgerRow(*source, samples[0]);
    TLedgerRow gone;
    gone.Number = 50;
    AppendLedgerRow(*source, gone);
    AppendLedgerRow(*source, samples[1]);
    AppendLedgerRow(*source, samples[2]);
    std::vector<std::uint8_t> record(source->RecordSize());
    source->SetToBegin();
    while (source->GetNextRecord(record.data()) == 0 && NumberOf(*source, record.data()) != 50) {
    }
    EXPECT_EQ(source->GetCurrentRecord(record.data(), true), 0);
    source->DeleteRecord(record.data(), true);
    return source;
  }

  TTableFolder folder;
  TSessionOnFolder session{folder};
};

// Mode 0 gives new record IDs, mode 1 keeps every record's ID (and its
// number in the source, bytes 1-4); both keep every value, NULLs included.
TEST_F(TableStreams, ModesZeroAndOneKeepValuesAndSayWhatHappensToIDs) {
  auto source = SourceWithGap();
  const TRows rows = RowsOf(*source);
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<TRecordIdentity> sourceIds = IdentitiesOf(*source);
  ASSERT_EQ(sourceIds[1].ID, 3);  // ID 2 went with the deleted record

  for (std::uint8_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    std::vector<std::uint8_t> stream;
    source->SaveToStream(stream, mode, false);
    const std::string name = "Dest" + std::to_string(mode);
    CreateLedgerTable(session.Directory(), name);
    auto dest = Open(name);
    dest->LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), mode, false,
                         false);
    EXPECT_EQ(RowsOf(*dest), rows);
    const std::vector<TRecordIdentity> ids = IdentitiesOf(*dest);
    ASSERT_EQ(ids.size(), 3u);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(ids[i].Hash, sourceIds[i].Hash);
      EXPECT_EQ(ids[i].Physical, static_cast<std::int32_t>(i + 1));
      EXPECT_EQ(ids[i].ID, mode == 0 ? static_cast<std::int32_t>(i + 1) : sourceIds[i].ID);
    }
    // Appends after a mode-1 load go on after the kept IDs.
    AppendLedgerRow(*dest, TLedgerRow{.Number = 77});
    EXPECT_EQ(IdentitiesOf(*dest).back().ID, mode == 0 ? 4 : 5);
  }
}

// Mode 1 keeps the hash the stream carries instead of computing one, so
// that a cache remembers the version each record was loaded in.
TEST_F(TableStreams, ModeOneKeepsTheStreamsHash) {
  auto source = SourceWithGap();
  std::vector<std::uint8_t> stream;
  source->SaveToStream(stream, 1, false);
  // The first record follows the header: signature, version, count and
  // the entries (type, size, decimals, name length, name).
  std::size_t at = 16 + 8 + 2;
  for (std::uint16_t pos = 1; pos <= source->FieldCount(); ++pos)
    at += 5 + GetShortString(source->GetFieldDefinitionByPos(pos)->FieldName, 60).size();
  std::int32_t number = 0;
  std::memcpy(&number, stream.data() + at, 4);
  EXPECT_EQ(number, 1);
  const TMD5Digest marker{0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB};
  std::memcpy(stream.data() + at + 8, &marker, sizeof(marker));

  CreateLedgerTable(session.Directory(), "Dest");
  auto dest = Open("Dest");
  dest->LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), 1, false, false);
  EXPECT_EQ(IdentitiesOf(*dest).front().Hash, marker);
}

// Streams of older engines: one-byte field sizes below 4.02, no record
// hash below 4.18 (then it is computed), the default signature's digest;
// entries of another type or size are converted to the table's fields.
TEST_F(TableStreams, OlderLayoutsAndOtherEntryTypesLoad) {
  TKeyTableShape shape;
  session.Close(session.Create("Keys", KeyTableParams(shape)));
  auto dest = Open("Keys");
  const std::uint16_t nameSize = dest->GetFieldDefinitionByPos(1)->DataSize;

  struct TCase {
    std::int64_t Version;
    bool DefaultSignature;
  };
  for (const TCase& c : {TCase{40100, false}, TCase{41700, true}, TCase{43200, false}}) {
    SCOPED_TRACE(c.Version);
    dest->EmptyTable();
    std::vector<std::uint8_t> s;
    auto put = [&](const void* Bytes, std::size_t Count) {
      const auto* p = static_cast<const std::uint8_t*>(Bytes);
      s.insert(s.end(), p, p + Count);
    };
    auto putByte = [&](std::uint8_t Byte) { s.push_back(Byte); };
    TMD5Digest signature = GetDataEngine().SignatureDigest();
    if (c.DefaultSignature) MD5String(TDataEngine::kDefaultSignature, signature);
    put(&signature, 16);
    put(&c.Version, 8);
    const std::uint16_t count = 2;
    put(&count, 2);
    // "value" as a small integer, "NAME" as a shorter string.
    auto entry = [&](std::uint8_t Type, std::uint16_t Size, const std::string& Name) {
      putByte(Type);
      if (c.Version < 40200) putByte(static_cast<std::uint8_t>(Size));
      else put(&Size, 2);
      putByte(0);
      putByte(static_cast<std::uint8_t>(Name.size()));
      put(Name.data(), Name.size());
    };
    entry(dtSmallInt, 2, "value");
    entry(dtString, 8, "NAME");
    for (std::int32_t i = 1; i <= 2; ++i) {
      const std::int32_t number = 10 * i, id = 100 + i;
      put(&number, 4);
      put(&id, 4);
      if (c.Version >= 41800) {
        const auto word = static_cast<std::uint32_t>(i);
        const TMD5Digest hash{word, word, word, word};
        put(&hash, 16);
      }
      putByte(0);
      putByte(1);
      const std::int16_t value = static_cast<std::int16_t>(-i);
      put(&value, 2);
      putByte(1);
      char name[8] = {};
      std::snprintf(name, sizeof(name), "n%d", i);
      put(name, 8);
    }
    dest->LoadFromStream(s.data(), static_cast<std::int32_t>(s.size()), 1, false, false);
    std::vector<std::uint8_t> record(dest->RecordSize());
    dest->SetToBegin();
    for (std::int32_t i = 1; i <= 2; ++i) {
      ASSERT_EQ(dest->GetNextRecord(record.data()), 0);
      EXPECT_EQ(ValueOf(*dest, record.data()), -i);
      EXPECT_EQ(NameOf(*dest, record.data()), "n" + std::to_string(i));
      EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 100 + i);
      const auto word = static_cast<std::uint32_t>(i);
      TMD5Digest expected{word, word, word, word};
      if (c.Version < 41800) expected = dest->CalcRecordHash(record.data());
      EXPECT_EQ(TDataCursor::GetRecordHash(record.data()), expected);
    }
    EXPECT_EQ(nameSize, static_cast<std::uint16_t>(dest->GetFieldDefinitionByPos(1)->DataSize));
  }
}

// Every cut of a stream either ends on a record boundary (the records
// before it load) or is refused with 11312 leaving the table as it was.
TEST_F(TableStreams, EveryCutIsRefusedUnlessItEndsARecord) {
  auto source = SourceWithGap();
  const TRows sourceRows = RowsOf(*source);
  CreateLedgerTable(session.Directory(), "Dest");
  auto dest = Open("Dest");
  for (std::uint8_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    std::vector<std::uint8_t> stream;
    source->SaveToStream(stream, mode, false);
    std::int32_t loaded = 0;
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
      dest->EmptyTable();
      AppendLedgerRow(*dest, TLedgerRow{.Number = 99});
      const TRows before = RowsOf(*dest);
      const auto failure = FailureOf([&] {
        dest->LoadFromStream(stream.data(), static_cast<std::int32_t>(cut), mode, false, false);
      });
      TRows after = RowsOf(*dest);
      if (failure.first == 0) {
        ++loaded;
        // 99 sorts after the loaded numbers 1..3.
        ASSERT_FALSE(after.empty());
        after.pop_back();
        const TRows prefix(sourceRows.begin(),
                           sourceRows.begin() + static_cast<std::ptrdiff_t>(after.size()));
        EXPECT_EQ(after, prefix) << "cut " << cut;
      } else {
        ASSERT_EQ(failure.first, TARVEL_LOADSTREAMERROR) << "cut " << cut;
        EXPECT_EQ(after, before) << "cut " << cut;
      }
    }
    // The header alone, and after the first and the second record.
    EXPECT_EQ(loaded, 3);
  }
}

// Counts and lengths that do not fit the data are refused with their
// message before anything is written; an unknown field name gives 9985.
TEST_F(TableStreams, DamagedHeadersAndLengthsAreRefusedWithoutChangingTheTable) {
  auto source = SourceWithGap();
  std::vector<std::uint8_t> stream;
  source->SaveToStream(stream, 1, false);
  CreateLedgerTable(session.Directory(), "Dest");
  auto dest = Open("Dest");
  AppendLedgerRow(*dest, TLedgerRow{.Number = 99});
  const TRows before = RowsOf(*dest);

  std::size_t header = 16 + 8 + 2;
  for (std::uint16_t pos = 1; pos <= source->FieldCount(); ++pos)
    header += 5 + GetShortString(source->GetFieldDefinitionByPos(pos)->FieldName, 60).size();
  const std::size_t countAt = 24;
  const std::size_t firstEntry = 26;  // "Name": type, size (2), decimals, length 4, "Name"
  struct TCase {
    const char* What;
    std::function<void(std::vector<std::uint8_t>&)> Damage;
    TEngineErrorCode Code;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"signature", [](auto& S) { S[3] ^= 1; }, TARVEL_LOADSTREAMERROR,
       "Invalid signature in stream data"},
      {"version cut", [](auto& S) { S.resize(20); }, TARVEL_LOADSTREAMERROR,
       "Invalid engine version number in stream data"},
      {"count cut", [](auto& S) { S.resize(25); }, TARVEL_LOADSTREAMERROR,
       "Invalid field count in stream data"},
      {"count above 1,024",
       [&](auto& S) {
         const std::uint16_t count = 1025;
         std::memcpy(S.data() + countAt, &count, 2);
       },
       TARVEL_LOADSTREAMERROR, "Invalid field count in stream data"},
      {"more entries than there are",
       [&](auto& S) {
         S.resize(header);
         const std::uint16_t count = static_cast<std::uint16_t>(source->FieldCount() + 1);
         std::memcpy(S.data() + countAt, &count, 2);
       },
       TARVEL_LOADSTREAMERROR, "Invalid field definitions in stream data"},
      {"value larger than the rest",
       [&](auto& S) {
         const std::uint16_t size = 60000;
         std::memcpy(S.data() + firstEntry + 1, &size, 2);
       },
       TARVEL_LOADSTREAMERROR, "Invalid data value in stream data"},
      {"name length past the end",
       [&](auto& S) {
         S.resize(firstEntry + 6);
         S[firstEntry + 4] = 200;
       },
       TARVEL_LOADSTREAMERROR, "Invalid field definitions in stream data"},
      {"unknown field", [&](auto& S) { S[firstEntry + 5] = 'X'; }, TARVEL_OUTOFRANGE, nullptr},
      {"record header cut", [&](auto& S) { S.resize(S.size() - 3); }, TARVEL_LOADSTREAMERROR,
       nullptr},
      {"record ID 0 kept",
       [&](auto& S) { std::memset(S.data() + header + 4, 0, 4); },
       TARVEL_LOADSTREAMERROR, "Invalid record header in stream data"},
      {"the largest record ID kept",
       [&](auto& S) {
         const std::int32_t id = INT32_MAX;
         std::memcpy(S.data() + header + 4, &id, 4);
       },
       TARVEL_LOADSTREAMERROR, "Invalid record header in stream data"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::uint8_t> damaged = stream;
    c.Damage(damaged);
    const auto failure = FailureOf([&] {
      dest->LoadFromStream(damaged.data(), static_cast<std::int32_t>(damaged.size()), 1, false,
                           false);
    });
    EXPECT_EQ(failure.first, c.Code);
    if (c.Message != nullptr) {
      EXPECT_EQ(failure.second, c.Message);
    }
    EXPECT_EQ(RowsOf(*dest), before);
  }
  // An empty stream loads nothing.
  dest->LoadFromStream(nullptr, 0, 1, false, false);
  EXPECT_EQ(RowsOf(*dest), before);
}

// Mode 2 writes only records changed in a cache: a plain table's free
// slots (status 1, linking the free chain) are no changes.
TEST_F(TableStreams, ModeTwoHoldsOnlyChangedRecords) {
  auto source = SourceWithGap();
  std::vector<std::uint8_t> all, changed;
  source->SaveToStream(all, 1, false);
  source->SaveToStream(changed, 2, false);
  // No record of a plain table has a status other than 0: the header only.
  std::size_t header = 16 + 8 + 2;
  for (std::uint16_t pos = 1; pos <= source->FieldCount(); ++pos)
    header += 5 + GetShortString(source->GetFieldDefinitionByPos(pos)->FieldName, 60).size();
  EXPECT_EQ(changed.size(), header);
  EXPECT_GT(all.size(), header);
  EXPECT_TRUE(std::equal(changed.begin(), changed.end(), all.begin()));
}

// BLOBs travel whole (several blocks, NULL, a few bytes); a stream cut in
// a BLOB's length or bytes, or whose length does not fit, is refused.
TEST_F(TableStreams, BlobsTravelWholeAndTheirLengthsAreChecked) {
  const std::uint16_t notes = kLedgerFieldCount + 1;
  CreateLedgerTable(session.Directory(), "Source", TLedgerShape{.Memo = true});
  auto source = Open("Source");
  TBytes big(2000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::vector<TBytes> memos = {big, {}, Text("nota \xF1")};
  const std::vector<TLedgerRow> samples = LedgerSamples();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::vector<std::uint8_t> record(source->RecordSize());
    source->InitRecord(record.data());
    PutLedgerRow(*source, record.data(), samples[i]);
    if (!memos[i].empty()) SetBlob(*source, record.data(), notes, memos[i]);
    source->AppendRecord(record.data(), true, true, false, false, false);
  }
  auto memosOf = [&](TDataCursor& Cursor) {
    std::vector<TBytes> result;
    std::vector<std::uint8_t> record(Cursor.RecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(record.data()) == 0) {
      bool isBlank = false;
      Cursor.GetField(notes, record.data(), nullptr, isBlank);
      result.push_back(isBlank ? TBytes{} : GetBlobBytes(Cursor, record.data(), notes));
    }
    return result;
  };
  ASSERT_EQ(memosOf(*source), memos);
  const TRows rows = RowsOf(*source);

  for (std::uint8_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    std::vector<std::uint8_t> stream;
    source->SaveToStream(stream, mode, false);
    const std::string name = "Dest" + std::to_string(mode);
    CreateLedgerTable(session.Directory(), name, TLedgerShape{.Memo = true});
    auto dest = Open(name);
    dest->LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), mode, false,
                         false);
    EXPECT_EQ(memosOf(*dest), memos);
    TRows got = RowsOf(*dest), want = rows;
    for (auto* table : {&got, &want})
      for (auto& row : *table) row.back() = row.back() == "-" ? "-" : "blob";
    EXPECT_EQ(got, want);
  }

  std::vector<std::uint8_t> stream;
  source->SaveToStream(stream, 0, false);
  const auto at = std::search(stream.begin(), stream.end(), big.begin(), big.end());
  ASSERT_NE(at, stream.end());
  const std::size_t bytesAt = static_cast<std::size_t>(at - stream.begin());
  CreateLedgerTable(session.Directory(), "Damaged", TLedgerShape{.Memo = true});
  auto dest = Open("Damaged");
  struct TCase {
    const char* What;
    std::function<void(std::vector<std::uint8_t>&)> Damage;
    const char* Message;
  };
  auto length = [&](std::int32_t Value) {
    return [=](std::vector<std::uint8_t>& S) { std::memcpy(S.data() + bytesAt - 4, &Value, 4); };
  };
  const std::vector<TCase> cases = {
      {"cut in the bytes", [&](auto& S) { S.resize(bytesAt + 100); },
       "Invalid BLOB data value in stream data"},
      {"cut in the length", [&](auto& S) { S.resize(bytesAt - 2); },
       "Invalid BLOB field size in stream data"},
      {"length past the end", length(0x7FFFFFFF), "Invalid BLOB data value in stream data"},
      {"negative length", length(-5), "Invalid BLOB data value in stream data"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::uint8_t> damaged = stream;
    c.Damage(damaged);
    const auto failure = FailureOf([&] {
      dest->LoadFromStream(damaged.data(), static_cast<std::int32_t>(damaged.size()), 0, false,
                           false);
    });
    EXPECT_EQ(failure.first, TARVEL_LOADSTREAMERROR);
    EXPECT_EQ(failure.second, c.Message);
    EXPECT_EQ(dest->TotalRecordCount(), 0);
  }
}

// A value that converts to no value of its field, in the last record of
// the stream, refuses the whole stream before its first record is written.
TEST_F(TableStreams, AValueNoFieldTakesRefusesTheStreamBeforeAnyRecord) {
  TCreateTableParams textValues = KeyTableParams({});
  textValues.FieldDefinitions[1] = MakeField(2, "Value", dtString, 0, 10);
  LayoutFields(textValues.FieldDefinitions);
  session.Close(session.Create("Source", textValues));
  session.Close(session.Create("Dest", KeyTableParams({})));
  auto source = Open("Source");
  std::vector<std::uint8_t> record(source->RecordSize());
  for (const char* value : {"12", "34", "doce"}) {
    source->InitRecord(record.data());
    source->PutField(1, record.data(), "n", false, false);
    source->PutField(2, record.data(), value, false, false);
    source->AppendRecord(record.data(), true, true, false, false, false);
  }
  auto dest = Open("Dest");
  for (std::uint8_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    std::vector<std::uint8_t> stream;
    source->SaveToStream(stream, mode, false);
    const auto failure = FailureOf([&] {
      dest->LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), mode, false,
                           false);
    });
    EXPECT_EQ(failure.first, TARVEL_LOADSTREAMERROR);
    EXPECT_EQ(failure.second, "Invalid data value in stream data");
    EXPECT_EQ(dest->TotalRecordCount(), 0);
  }
}

}  // namespace
}  // namespace tarvel
