#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/IndexFile.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

using TNames = std::vector<std::string>;

// Create, rename, empty and delete leave exactly the table's files; a name
// in use is refused.
TEST(DataCursorTables, CreateRenameEmptyDeleteLeaveTheirFiles) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  EXPECT_EQ(FolderFiles(folder.Native()),
            (TNames{"Every.blb", "Every.dat", "Every.idx", "tarvel.lck"}));

  // A second create of the name is refused and changes nothing.
  EXPECT_EQ(ErrorOf([&] { CreateEveryTypeTable(session.Directory(), "every"); }),
            TARVEL_TABLEEXISTS);
  EXPECT_EQ(FolderFiles(folder.Native()),
            (TNames{"Every.blb", "Every.dat", "Every.idx", "tarvel.lck"}));

  // A table without BLOB fields has no BLOB file.
  {
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Plain");
    cursor.SetExclusive(true);
    std::vector<TFieldDefinition> fields = {MakeField(1, "Value", dtInteger)};
    TIndexDefinitions indexes{};
    cursor.CreateTable(0, 0, 0, false, "", "", 1024, 512, 0, {}, false, 1, fields.data(), 0,
                       indexes.data(), false);
  }
  EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"Every.blb", "Every.dat", "Every.idx",
                                                  "Plain.dat", "Plain.idx", "tarvel.lck"}));

  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  // Renaming onto a table that exists is refused; nothing moves.
  EXPECT_EQ(ErrorOf([&] { cursor.RenameTable("Plain"); }), TARVEL_OSEACCES);
  EXPECT_EQ(cursor.TableName(), "Every");
  cursor.RenameTable("Renamed");
  // The cursor follows the table to its new name.
  EXPECT_EQ(cursor.TableName(), "Renamed");
  EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"Plain.dat", "Plain.idx", "Renamed.blb",
                                                  "Renamed.dat", "Renamed.idx", "tarvel.lck"}));

  // Emptying needs exclusive use; it keeps the files and drops the records.
  cursor.SetTableName("Renamed");
  EXPECT_EQ(ErrorOf([&] { cursor.EmptyTable(); }), TARVEL_NEEDEXCLACCESS);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  WriteRecord(cursor, [&](std::uint8_t* Record) {
    std::int32_t number = 5;
    cursor.PutField(fNumber, Record, &number, false, false);
  });
  EXPECT_EQ(cursor.TotalRecordCount(), 1);
  // Deleting or renaming an open table is refused.
  EXPECT_EQ(ErrorOf([&] { cursor.DeleteTable(); }), TARVEL_TABLEOPEN);
  cursor.CloseCursor(true);
  cursor.EmptyTable();
  cursor.OpenCursor(false, false);
  EXPECT_EQ(cursor.TotalRecordCount(), 0);
  EXPECT_EQ(cursor.PhysicalRecordsUsed(), 0);
  cursor.CloseCursor(true);
  EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"Plain.dat", "Plain.idx", "Renamed.blb",
                                                  "Renamed.dat", "Renamed.idx", "tarvel.lck"}));

  // A table in use elsewhere cannot be deleted.
  TDataCursor user(&session.Directory(), false);
  user.SetTableName("Renamed");
  user.OpenCursor(false, false);
  cursor.SetExclusive(false);
  EXPECT_EQ(ErrorOf([&] { cursor.DeleteTable(); }), TARVEL_OSEACCES);
  user.CloseCursor(true);
  cursor.DeleteTable();
  EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"Plain.dat", "Plain.idx", "tarvel.lck"}));
}

// Header values read while the cursor is closed are the ones the table was
// created with; encrypted tables need their password.
TEST(DataCursorHeader, ClosedTableHeaderValues) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every", {}, "Clientes", 2048, 1024);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  EXPECT_EQ(cursor.Description(), "Clientes");
  EXPECT_EQ(cursor.IndexPageSize(), 2048);
  EXPECT_EQ(cursor.IndexPageBufferSize(), 2048 - 13);
  EXPECT_EQ(cursor.BlobBlockSize(), 1024);
  EXPECT_EQ(cursor.BlobBlockBufferSize(), 1024 - 18);
  EXPECT_EQ(cursor.LocaleID(), 0);
  EXPECT_EQ(cursor.UserMajorVersion(), 3);
  EXPECT_EQ(cursor.UserMinorVersion(), 7);
  EXPECT_EQ(cursor.VersionNum(), "4.00");
  EXPECT_EQ(cursor.LastAutoIncID(), 100);
  EXPECT_FALSE(cursor.Encrypted());
  EXPECT_EQ(cursor.Password(), "");
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_FALSE(session.Directory().HasOpenTables());
  // Open, the same values come from the shared table.
  cursor.OpenCursor(false, false);
  EXPECT_EQ(cursor.Description(), "Clientes");
  EXPECT_EQ(cursor.IndexPageSize(), 2048);
  EXPECT_EQ(cursor.LastAutoIncID(), 100);
  cursor.CloseCursor(true);
}

bool GivePassword(TClientData ClientData) {
  auto* session = static_cast<TDataSession*>(ClientData);
  session->AddPassword("secreto");
  return true;
}

TEST(DataCursorHeader, ClosedEncryptedTableAsksForItsPassword) {
  TTableFolder folder;
  TSessionOnFolder owner(folder);
  CreateEveryTypeTable(owner.Directory(), "Secret", "secreto", "Nomina");
  TSessionOnFolder other(folder);
  TDataCursor cursor(&other.Directory(), false);
  cursor.SetTableName("Secret");
  EXPECT_EQ(ErrorOf([&] { cursor.Encrypted(); }), TARVEL_NOTSUFFTABLERIGHTS);
  other.Session().SetPasswordCallback(&other.Session(), &GivePassword);
  EXPECT_TRUE(cursor.Encrypted());
  EXPECT_EQ(cursor.Password(), "secreto");
  EXPECT_EQ(cursor.Description(), "Nomina");
}

TEST(DataCursorHeader, ForeignAndOldDataFiles) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  // A version the engine does not know.
  WriteFileBytes(folder.File("Every.dat"), 8, {7});
  EXPECT_EQ(ErrorOf([&] { cursor.Description(); }), TARVEL_BADSIGNATURE);
  // A foreign signature.
  WriteFileBytes(folder.File("Every.dat"), 8, {6});
  WriteFileBytes(folder.File("Every.dat"), 9, {0x55, 0x55});
  EXPECT_EQ(ErrorOf([&] { cursor.Description(); }), TARVEL_BADSIGNATURE);

  // An old (version 5) header of 127 bytes.
  std::vector<std::uint8_t> old(127, 0);
  old[8] = 5;
  const std::int32_t blockSize = 256, lastID = 41;
  std::memcpy(old.data() + 4, &blockSize, 4);
  std::memcpy(old.data() + 17, &lastID, 4);
  const std::string description = "Vieja";
  old[35] = static_cast<std::uint8_t>(description.size());
  std::memcpy(old.data() + 36, description.data(), description.size());
  const std::uint16_t major = 2, localeLow = 0x0409;
  std::memcpy(old.data() + 103, &localeLow, 2);
  std::memcpy(old.data() + 107, &major, 2);
  TruncateFile(folder.File("Every.dat"), 0);
  WriteFileBytes(folder.File("Every.dat"), 0, old);
  EXPECT_EQ(cursor.Description(), "Vieja");
  EXPECT_EQ(cursor.VersionNum(), "3.00");
  EXPECT_EQ(cursor.IndexPageSize(), 4096);
  EXPECT_EQ(cursor.BlobBlockSize(), 256);
  EXPECT_EQ(cursor.LastAutoIncID(), 41);
  EXPECT_EQ(cursor.LocaleID(), 0x0409);
  EXPECT_EQ(cursor.UserMajorVersion(), 2);
  // A truncated file is damage, not a read past its end.
  TruncateFile(folder.File("Every.dat"), 100);
  EXPECT_EQ(ErrorOf([&] { cursor.Description(); }), TARVEL_HEADERCORRUPT);
}

// The full-text parameters survive emptying; given ones replace the
// defaults at creation.
TEST(DataCursorTables, TextIndexParametersAreKeptThroughEmpty) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Words");
  cursor.SetExclusive(true);
  std::vector<TFieldDefinition> fields = {MakeField(1, "Body", dtString, stNone, 100)};
  TIndexDefinitions indexes{};
  indexes[kTextIndexPos].KeyFields[0] = 1;
  const std::vector<std::string> words = {"el", "la", std::string(2000, 'w')};
  TTextIndexParams params;
  params.StopWords = &words;
  params.SpaceChars.set(' ');
  cursor.CreateTable(0, 0, 0, false, "", "", 1024, 512, 0, params, false, 1, fields.data(), 0,
                     indexes.data(), true);
  EXPECT_TRUE(cursor.IsOpen());
  cursor.CloseCursor(true);
  cursor.EmptyTable();
  cursor.OpenCursor(false, false);
  const TLocaleStringList& stop = cursor.TextStopWords();
  ASSERT_EQ(stop.Count(), 3);
  EXPECT_TRUE(cursor.TextSpaceChars().test(' '));
  EXPECT_EQ(cursor.TextSpaceChars().count(), 1u);
  // The default include set (letters and digits) stayed.
  EXPECT_TRUE(cursor.TextIncludeChars().test('a'));
  // A word longer than a page's data area is kept to the area.
  bool longWord = false;
  for (std::int32_t i = 0; i < stop.Count(); ++i)
    if (stop[i].size() == 1024u - 13u) longWord = true;
  EXPECT_TRUE(longWord);
  cursor.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

using namespace testutil;

// A damaged length in the full-text parameter pages gives the index
// corruption error, never a read past the page.
TEST(DataCursorTables, DamagedTextParameterLengthIsRefused) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  {
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Words");
    cursor.SetExclusive(true);
    std::vector<TFieldDefinition> fields = {MakeField(1, "Body", dtString, stNone, 100)};
    TIndexDefinitions indexes{};
    cursor.CreateTable(0, 0, 0, false, "", "", 1024, 512, 0, {}, false, 1, fields.data(), 0,
                       indexes.data(), false);
  }
  const std::vector<std::uint8_t> index = ReadFileBytes(folder.File("Words.idx"));
  std::int32_t first = 0;
  std::memcpy(&first, index.data() + 162 + 31 * 4, 4);
  ASSERT_GT(first, 0);
  const std::int64_t data = 25088 + std::int64_t{first - 1} * 1024 + 13;
  std::int32_t count = 0;
  std::memcpy(&count, index.data() + data, 4);
  EXPECT_EQ(count, 22);  // the engine's default stop words
  const std::int32_t huge = 0x7FFFFFFF;
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &huge, 4);
  WriteFileBytes(folder.File("Words.idx"), data + 4, bytes);

  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Words");
  cursor.OpenCursor(false, false);
  try {
    cursor.TextStopWords();
    ADD_FAILURE() << "read a damaged length";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_INDEXCORRUPT);
    EXPECT_EQ(e.ErrorIndexName, "Sys Text");
  }
  cursor.CloseCursor(true);
}

// In physical order a cursor can be put on another cursor's record.
TEST(DataCursorHeader, SetToDataCursorInPhysicalOrder) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor source(&session.Directory(), false);
  source.SetTableName("Every");
  source.SetSourceTable(true);
  source.OpenCursor(false, false);
  for (std::int32_t value : {1, 2, 3})
    WriteRecord(source, [&](std::uint8_t* Record) {
      source.PutField(fNumber, Record, &value, false, false);
    });
  source.ForceRefresh();
  source.MoveToLast();
  source.RefreshCurrentRecord(2);
  TDataCursor follower(&session.Directory(), false);
  follower.SetTableName("Every");
  follower.SetSourceTable(true);
  follower.OpenCursor(false, false);
  follower.SetToDataCursor(&source);
  std::int32_t value = 0;
  bool blank = true;
  follower.GetField(fNumber, follower.CurrentRecordBuffer(), &value, blank);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(follower.CurRecordNumber(), source.CurRecordNumber());
  follower.CloseCursor(true);
  source.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

using namespace testutil;

// A cursor that only appends (the target of an INSERT) opens on no record:
// its open fetches no index page, it counts the table's records, its
// current record is blank even where the table hands it the record memory
// a closed cursor gave back, a read from it starts at either end, and its
// appends land in the index after the rows before them.
TEST(DataCursorOpen, AnAppendOnlyCursorOpensOnNoRecord) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor writer(&session.Directory(), false);
  writer.SetTableName("Every");
  writer.OpenCursor(false, false);
  std::vector<std::uint8_t> row(writer.RecordSize());
  auto append = [&](TDataCursor& Cursor, std::int32_t Value) {
    Cursor.InitRecord(row.data());
    Cursor.PutField(fNumber, row.data(), &Value, false, false);
    Cursor.AppendRecord(row.data(), false, true, false, false, false);
  };
  for (const std::int32_t value : {5, 6, 7}) append(writer, value);
  auto number = [&](TDataCursor& Cursor, const std::uint8_t* Record) {
    std::int32_t value = 0;
    bool blank = true;
    Cursor.GetField(fNumber, Record, &value, blank);
    return blank ? -1 : value;
  };
  TIndexFile& index = *writer.DataTable()->IndexFile();
  auto pageFetches = [&] { return index.CacheHits() + index.CacheMisses(); };

  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "next" : "prior");
    // A reader leaves a record in its current record memory, which its
    // close gives back to the table.
    {
      TDataCursor reader(&session.Directory(), false);
      reader.SetTableName("Every");
      reader.OpenCursor(false, false);
      reader.SetToEnd();
      ASSERT_EQ(reader.GetPriorRecord(nullptr), 0);
      ASSERT_EQ(number(reader, reader.CurrentRecordBuffer()), 7);
      reader.CloseCursor(true);
    }
    const auto before = pageFetches();
    TDataCursor target(&session.Directory(), false);
    target.SetTableName("Every");
    target.SetSourceTable(true);
    target.SetOpenInPrimaryIndex(true);
    target.OpenCursor(false, false);
    EXPECT_EQ(pageFetches(), before);
    EXPECT_TRUE(target.IsBOF());
    EXPECT_TRUE(target.IsEOF());
    EXPECT_EQ(target.RecordCount(), 3);
    EXPECT_EQ(target.PhysicalRecordNumber(), 0);
    const std::uint8_t* current = target.CurrentRecordBuffer();
    EXPECT_TRUE(std::all_of(current, current + target.RecordSize(),
                            [](std::uint8_t Byte) { return Byte == 0; }));
    std::vector<std::uint8_t> read(target.RecordSize());
    ASSERT_EQ(forward ? target.GetNextRecord(read.data()) : target.GetPriorRecord(read.data()), 0);
    EXPECT_EQ(number(target, read.data()), forward ? 5 : 7);
    target.CloseCursor(true);
  }

  TDataCursor target(&session.Directory(), false);
  target.SetTableName("Every");
  target.SetSourceTable(true);
  target.SetOpenInPrimaryIndex(true);
  target.OpenCursor(false, false);
  append(target, 8);
  std::vector<std::int32_t> seen;
  std::vector<std::uint8_t> read(target.RecordSize());
  target.SetToBegin();
  while (target.GetNextRecord(read.data()) == 0) seen.push_back(number(target, read.data()));
  EXPECT_EQ(seen, (std::vector<std::int32_t>{5, 6, 7, 8}));
  target.CloseCursor(true);
  writer.CloseCursor(true);
}

// When the index file is missing at open, the cursor still opens: the index
// definitions are reset to the automatic primary index, which is rebuilt
// from the records, and the full-text definition.
TEST(DataCursorOpen, MissingIndexFileIsRecreatedAndThePrimaryKeysRebuilt) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  {
    TDataCursor writer(&session.Directory(), false);
    writer.SetTableName("Every");
    writer.SetSourceTable(true);
    writer.OpenCursor(false, false);
    for (std::int32_t value : {5, 6, 7})
      WriteRecord(writer, [&](std::uint8_t* Record) {
        writer.PutField(fNumber, Record, &value, false, false);
      });
    writer.CloseCursor(true);
  }
  // The table is closed for good (not kept for a next statement) when its
  // index file goes.
  session.Directory().GiveBackAllIdleTables();
  std::remove(folder.File("Every.idx").c_str());
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.OpenCursor(false, false);
  EXPECT_EQ(cursor.IndexPos(), kPrimaryIndexPos);
  EXPECT_EQ(cursor.KeyFields()[0], kKeyFieldRecordID);
  EXPECT_EQ(cursor.IndexCount(), 0);
  EXPECT_EQ(cursor.TotalRecordCount(), 3);
  EXPECT_EQ(cursor.RecordCount(), 3);
  std::vector<std::int32_t> values;
  cursor.MoveToFirst();
  for (int i = 0; i < 3 && !cursor.IsEOF(); ++i) {
    cursor.RefreshCurrentRecord(1);
    std::int32_t value = 0;
    bool blank = true;
    cursor.GetField(fNumber, cursor.CurrentRecordBuffer(), &value, blank);
    values.push_back(value);
    cursor.MoveBy(1);
  }
  EXPECT_EQ(values, (std::vector<std::int32_t>{5, 6, 7}));
  cursor.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

using namespace testutil;

// A query's temporary result table of one INTEGER field ("Value") and,
// with TextLength, a string field: made through Cursor under Name and left
// open.
void CreateResult(TDataCursor& Cursor, const std::string& Name, std::uint16_t TextLength = 0) {
  Cursor.SetTableName(Name);
  Cursor.SetExclusive(true);
  Cursor.SetResultSet(true);
  Cursor.SetTemporary(true);
  std::vector<TFieldDefinition> fields = {MakeField(1, "Value", dtInteger)};
  if (TextLength > 0) fields.push_back(MakeField(2, "Text", dtString, stNone, TextLength));
  TIndexDefinitions indexes{};
  Cursor.CreateTable(0, 0, 0, false, "", "", 1024, 512, -1, {}, true,
                     static_cast<std::uint16_t>(fields.size()), fields.data(), 0, indexes.data(),
                     true);
}

void AppendIntegerValue(TDataCursor& Cursor, std::int32_t Value) {
  WriteRecord(Cursor, [&](std::uint8_t* Record) { Cursor.PutField(1, Record, &Value, false, false); });
}

// The last close of a small temporary result keeps the table, emptied, and
// the next result made with the same layout takes it under its own name,
// as empty and with the same text parameters as a new table; other layouts,
// large results and names asked for again get what a new table gets.
TEST(DataCursorTables, SmallTemporaryResultsAreKeptEmptyForTheNextOfTheirLayout) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TDataDirectory& directory = session.Directory();
  std::int32_t freshStopWords = 0;
  {
    TDataCursor first(&directory, false);
    CreateResult(first, "First");
    freshStopWords = first.TextStopWords().Count();
    for (std::int32_t v : {4, 5, 6}) AppendIntegerValue(first, v);
    EXPECT_EQ(first.TotalRecordCount(), 3);
    first.CloseCursor(true);
  }
  EXPECT_EQ(directory.SpareResultTableCount(), 1u);
  {
    TDataCursor second(&directory, false);
    CreateResult(second, "Second");
    EXPECT_EQ(second.TableName(), "First");
    EXPECT_EQ(directory.SpareResultTableCount(), 0u);
    EXPECT_EQ(second.TotalRecordCount(), 0);
    EXPECT_EQ(second.TextStopWords().Count(), freshStopWords);
    for (std::int32_t v : {4, 5, 6}) AppendIntegerValue(second, v);
    EXPECT_EQ(second.TotalRecordCount(), 3);
    // Another layout while the kept one is in use: a table of its own.
    TDataCursor wide(&directory, false);
    CreateResult(wide, "Wide", 20);
    EXPECT_EQ(wide.TableName(), "Wide");
    wide.CloseCursor(true);
    second.CloseCursor(true);
  }
  EXPECT_EQ(directory.SpareResultTableCount(), 2u);
  {
    // The wide one is taken by its layout, the narrow one stays kept.
    TDataCursor again(&directory, false);
    CreateResult(again, "Again", 20);
    EXPECT_EQ(again.TableName(), "Wide");
    again.CloseCursor(true);
  }

  // A name asked for again is a new table: the kept one goes first.
  EXPECT_FALSE(directory.DataTableExists("First", false, true));
  EXPECT_EQ(directory.SpareResultTableCount(), 1u);
  {
    TDataCursor named(&directory, false);
    CreateResult(named, "Wide");
    EXPECT_EQ(named.TableName(), "Wide");
    EXPECT_EQ(named.TotalRecordCount(), 0);
    named.CloseCursor(true);
  }
  EXPECT_EQ(directory.SpareResultTableCount(), 1u);
  {
    TDataCursor taken(&directory, false);
    CreateResult(taken, "Taken");
    EXPECT_EQ(taken.TableName(), "Wide");
    taken.CloseCursor(true);
  }

  // A result past the size kept is dropped at its close.
  {
    TDataCursor large(&directory, false);
    CreateResult(large, "Large", 500);
    const std::string text(500, 'x');
    for (std::int32_t v = 0; v < 2500; ++v)
      WriteRecord(large, [&](std::uint8_t* Record) {
        large.PutField(1, Record, &v, false, false);
        large.PutField(2, Record, text.c_str(), false, false);
      });
    large.CloseCursor(true);
  }
  EXPECT_EQ(directory.SpareResultTableCount(), 1u);
  EXPECT_FALSE(directory.DataTableExists("Large", false, true));

  // At most kSpareResultTables are kept, the oldest given up first.
  std::vector<std::string> names;
  {
    std::vector<std::unique_ptr<TDataCursor>> open;
    for (std::uint16_t length = 1; length <= TDataDirectory::kSpareResultTables + 1; ++length) {
      open.push_back(std::make_unique<TDataCursor>(&directory, false));
      CreateResult(*open.back(), "L" + std::to_string(length), length);
      names.push_back(open.back()->TableName());
    }
    for (auto& cursor : open) cursor->CloseCursor(true);
  }
  EXPECT_EQ(directory.SpareResultTableCount(), TDataDirectory::kSpareResultTables);
  {
    TDataCursor oldest(&directory, false);
    CreateResult(oldest, "Oldest", 1);
    EXPECT_EQ(oldest.TableName(), "Oldest");
    TDataCursor newest(&directory, false);
    CreateResult(newest, "Newest",
                 static_cast<std::uint16_t>(TDataDirectory::kSpareResultTables + 1));
    EXPECT_EQ(newest.TableName(), names.back());
  }
}


// A kept result is taken again for the same arguments as given without
// checking them anew: the caller's definitions still come back normalised
// byte for byte as the check leaves them. Arguments that differ as given
// but check to the same layout take it too, and whatever the free index
// positions hold is never read.
TEST(DataCursorTables, AKeptResultTakenForTheSameArgumentsNormalisesThemAsACheckWould) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TDataDirectory& directory = session.Directory();
  struct TArguments {
    std::vector<TFieldDefinition> Fields;
    TIndexDefinitions Indexes;
  };
  // Two fields (the second with a name to trim) and a secondary index on
  // the first; the free positions 2..30 filled with Filler.
  auto given = [](const char* SecondName, std::uint8_t Filler) {
    TArguments a;
    a.Fields = {MakeField(1, "Value", dtInteger), MakeField(2, SecondName, dtString, stNone, 12)};
    std::memset(a.Indexes.data(), Filler, sizeof(a.Indexes));
    a.Indexes[kPrimaryIndexPos] = TIndexDefinition{};
    a.Indexes[1] = TIndexDefinition{};
    SetShortString(a.Indexes[1].IndexName, kMaxIndexNameLength, " ByValue");
    a.Indexes[1].KeyFields[0] = 1;
    a.Indexes[kTextIndexPos] = TIndexDefinition{};
    return a;
  };
  auto create = [&](TDataCursor& Cursor, const std::string& Name, TArguments& A) {
    Cursor.SetTableName(Name);
    Cursor.SetExclusive(true);
    Cursor.SetResultSet(true);
    Cursor.SetTemporary(true);
    Cursor.CreateTable(0, 0, 0, false, "", "", 1024, 512, -1, {}, true,
                       static_cast<std::uint16_t>(A.Fields.size()), A.Fields.data(), 1,
                       A.Indexes.data(), true);
  };
  auto sameUsed = [](const TArguments& A, const TArguments& B) {
    return std::memcmp(A.Fields.data(), B.Fields.data(),
                       A.Fields.size() * sizeof(TFieldDefinition)) == 0 &&
           std::memcmp(&A.Indexes[0], &B.Indexes[0], 2 * sizeof(TIndexDefinition)) == 0 &&
           std::memcmp(&A.Indexes[kTextIndexPos], &B.Indexes[kTextIndexPos],
                       sizeof(TIndexDefinition)) == 0;
  };

  TArguments checked = given("Text ", 0xA5);
  {
    TDataCursor first(&directory, false);
    create(first, "First", checked);
    first.CloseCursor(true);
  }
  // What the check made of the arguments: offsets laid out, the name
  // trimmed, key sizes and counts set.
  // (Packed members are read into values first.)
  const std::uint16_t offsets[] = {checked.Fields[0].Offset, checked.Fields[1].Offset};
  const std::uint16_t firstSize = checked.Fields[0].DataSize;
  const std::uint16_t keySize = checked.Indexes[1].KeySize;
  const std::uint8_t keyFieldCount = checked.Indexes[1].KeyFieldCount;
  EXPECT_EQ(offsets[1], offsets[0] + firstSize + 1);
  EXPECT_EQ(GetShortString(checked.Fields[1].FieldName, kMaxFieldNameLength), "Text");
  EXPECT_EQ(GetShortString(checked.Indexes[1].IndexName, kMaxIndexNameLength), "ByValue");
  EXPECT_EQ(keyFieldCount, 1);
  EXPECT_NE(keySize, 0);
  ASSERT_EQ(directory.SpareResultTableCount(), 1u);

  struct TCase {
    const char* Label;
    const char* SecondName;
    std::uint8_t Filler;
  };
  const TCase cases[] = {
      {"the same arguments", "Text ", 0xA5},
      {"other bytes in the free index positions", "Text ", 0x5A},
      {"a name that trims to the same", "Text", 0xA5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TArguments again = given(c.SecondName, c.Filler);
    TDataCursor cursor(&directory, false);
    create(cursor, "Again", again);
    EXPECT_EQ(cursor.TableName(), "First");
    EXPECT_TRUE(sameUsed(again, checked));
    EXPECT_EQ(cursor.IndexCount(), 1);
    EXPECT_EQ(GetShortString(cursor.GetIndexDefinition(1).IndexName, kMaxIndexNameLength),
              "ByValue");
    AppendIntegerValue(cursor, 7);
    EXPECT_EQ(cursor.TotalRecordCount(), 1);
    cursor.CloseCursor(true);
    EXPECT_EQ(directory.SpareResultTableCount(), 1u);
  }
}

}  // namespace
}  // namespace tarvel
