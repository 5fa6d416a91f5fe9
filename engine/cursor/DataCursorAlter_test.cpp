// Alteration: which changes rebuild the table, rebuild its indexes or
// change it in place; conversions and the data-lost callback; refused and
// stopped alterations leave the table as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/FileHandle.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;
using TNames = std::vector<std::string>;

// "People": Name (string of 20), Value (integer); "ByName" and the unique
// "ByValue"; names pedro, ana, 42, bea, 7 with values 10..14.
void MakePeople(TDataDirectory& Directory, const std::vector<std::int32_t>& Values = {10, 11, 12, 13, 14}) {
  // ValueIndex is the one setting changed from the shape's defaults; the tests rely on both
  // secondary indexes being there, ByName at position 1 and ByValue at position 2.
  TKeyTableShape shape;
  shape.ValueIndex = true;
  const TCreateTableParams params = KeyTableParams(shape);
  // The handle returned by the creation is closed at once; the cursor below then opens the table
  // by name for itself, exclusively.
  Directory.CloseDataTable(Directory.CreateDataTable("People", &params, false, false), true, false,
                           false, false);
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName("People");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  const char* names[] = {"pedro", "ana", "42", "bea", "7"};
  // Values sets the number of records and indexes names, so it may hold at most five entries;
  // fewer give a shorter table.
  for (std::size_t i = 0; i < Values.size(); ++i) AppendNameValue(cursor, names[i], Values[i]);
}

// The table's current structure, for changing.
struct TTableStructure {
  std::vector<TFieldDefinition> Fields;
  // Position 0 is the primary index, 1 to IndexCount are the secondary ones, and the text index
  // sits at kTextIndexPos. IndexCount covers just the secondary ones, so adding or dropping an
  // index means changing the count along with the entry.
  TIndexDefinitions Indexes{};
  std::uint8_t IndexCount = 0;
  std::int32_t PageSize = 0;
  std::string Description;
};

// Reads the definitions through a cursor of its own and returns copies, so the result stays usable
// after that cursor is gone. A test changes one part of it and hands the whole to Alter; whatever
// it leaves alone equals the present structure and counts as no change.
TTableStructure StructureOf(TDataDirectory& Directory) {
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName("People");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  TTableStructure s;
  // Field positions start at 1 and the vector at 0: position 1, Name, lands in Fields[0], and
  // position 2, Value, in Fields[1].
  for (std::uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos)
    s.Fields.push_back(*cursor.GetFieldDefinitionByPos(pos));
  s.IndexCount = cursor.IndexCount();
  // The bound is inclusive because position 0 is not part of the count: with two secondary indexes
  // this copies positions 0, 1 and 2.
  for (std::uint8_t pos = 0; pos <= s.IndexCount; ++pos) s.Indexes[pos] = cursor.GetIndexDefinition(pos);
  s.Indexes[kTextIndexPos] = cursor.GetIndexDefinition(kTextIndexPos);
  s.PageSize = cursor.IndexPageSize();
  s.Description = cursor.Description();
  return s;
}

// One call of the data-lost callback. The equality operator lets a test compare whole lists, so
// the number and order of the calls count as well as their contents.
struct TLoss {
  TDataLossCause Cause;
  std::string Context;
  bool operator==(const TLoss&) const = default;
};

// Carries data both ways: the test sets Continue and StopAsking before the alteration, and
// RecordLoss gives these same answers at each call while it fills Losses. The defaults accept
// every loss and keep the questions coming.
struct TAnswers {
  std::vector<TLoss> Losses;
  bool Continue = true;
  bool StopAsking = false;
};

// Data must be the TAnswers given to SetDataLostCallback, and it has to outlive the alteration;
// the tests keep it on the stack around Alter.
bool RecordLoss(TClientData Data, TDataLossCause Cause, const std::string& Context, bool& Continue,
                bool& StopAsking) {
  auto* answers = static_cast<TAnswers*>(Data);
  answers->Losses.push_back({Cause, Context});
  Continue = answers->Continue;
  StopAsking = answers->StopAsking;
  return true;
}

// Alters People to S; Answers null: no data-lost callback.
void Alter(TDataDirectory& Directory, TTableStructure S, TAnswers* Answers,
           const std::vector<std::string>* StopWords = nullptr) {
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName("People");
  cursor.SetExclusive(true);
  // With no callback set, a change that would lose data ends in an ETarvelEngineError instead of a
  // question; the refusal tests depend on that.
  if (Answers != nullptr) cursor.SetDataLostCallback(Answers, RecordLoss);
  TTextIndexParams text;
  // Null stands for no change of stop words: the cases that expect an in-place alteration all pass
  // null here.
  text.StopWords = StopWords;
  // The cursor is named and made exclusive but not opened here before the call. Field and index
  // definitions go in as pointers into S, which is this function's own copy, so the caller's
  // structure is left as it was.
  cursor.AlterTable(0, 0, 0, false, "", S.Description, S.PageSize, 512, -1, text, false, false,
                    false, static_cast<std::uint16_t>(S.Fields.size()), S.Fields.data(), S.IndexCount,
                    S.Indexes.data());
  // Reached when the alteration finishes and also when the callback stops it, since a stop returns
  // normally; a refusal throws past this check.
  EXPECT_FALSE(cursor.IsOpen());
}

// Gives two separate signals: the result of the check, which the caller must test, and the
// recorded findings, which are expected to be empty here. One finding therefore fails the test
// even when the result is true.
bool VerifiesClean(TDataDirectory& Directory) {
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName("People");
  cursor.SetExclusive(true);
  TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  const bool valid = cursor.RepairTable(true, false, false, false, false, false);
  EXPECT_EQ(recorder.Findings(), TNames{});
  return valid;
}

// Field values of every record in use, by record ID, as texts ("" NULL).
std::vector<TNames> TableValues(TDataDirectory& Directory) {
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName("People");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  std::vector<std::pair<std::int32_t, TNames>> rows;
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  // Fixes the order of the result: the rows are returned in the order of this walk, with no
  // sorting afterwards, and the expected lists are compared in that order.
  UseIndex(cursor, 0);
  // Any nonzero code ends the walk, so a record that cannot be reached shows up as a missing row
  // in the caller's comparison.
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    TNames row;
    for (std::uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
      const TFieldDefinition& field = *cursor.GetFieldDefinitionByPos(pos);
      // Cleared afresh for each field, so nothing of a longer value before it can trail a shorter
      // one.
      std::uint8_t value[600] = {};
      bool blank = true;
      cursor.GetField(field.FieldNum, buffer.data(), value, blank);
      if (blank) row.push_back("");
      else if (field.DataType == dtString) row.push_back(reinterpret_cast<char*>(value));
      else {
        // Whatever is not a string is taken as a 4-byte integer. That covers the two types these
        // tests use; a field of another type needs a branch of its own.
        std::int32_t number = 0;
        std::memcpy(&number, value, 4);
        row.push_back(std::to_string(number));
      }
    }
    rows.push_back({TDataCursor::GetRecordID(buffer.data()), row});
  }
  std::vector<TNames> result;
  for (auto& [id, row] : rows) result.push_back(row);
  return result;
}

// Builds an ascending index over one field, all other settings zero. The caller works out KeySize:
// the field's bytes (length + 1 for a string, 4 for an integer), plus 1, plus 4 more if the index
// is not unique. Unique over Name: 20 + 1 + 1 = 22; not unique over Value: 4 + 1 + 4 = 9.
TIndexDefinition IndexOn(const char* Name, std::uint16_t Field, std::uint16_t KeySize, bool Unique) {
  TIndexDefinition index{};
  SetShortString(index.IndexName, kMaxIndexNameLength, Name);
  index.KeyFieldCount = 1;
  index.KeyFields[0] = Field;
  index.KeyUnique = Unique ? 1 : 0;
  index.KeySize = KeySize;
  return index;
}

// A file's bytes without its header's update stamp (0-3) and, for a data
// file, its last-updated time (63-70): an undone index rebuild still tells
// other users that the index file was rewritten.
std::string WithoutStamps(std::string Bytes, bool DataFile) {
  // Both loops also stop at the end of Bytes, so a short or empty file passes through without an
  // access beyond its end.
  for (std::size_t i = 0; i < 4 && i < Bytes.size(); ++i) Bytes[i] = 0;
  for (std::size_t i = 63; DataFile && i < 71 && i < Bytes.size(); ++i) Bytes[i] = 0;
  return Bytes;
}

// The values index the backups array in DecisionTable, so their order must match the order of the
// lists there.
enum TWay { wInPlace, wIndexes, wFull };

TEST(DataCursorAlter, DecisionTable) {
  struct TCase {
    const char* Name;
    std::function<void(TTableStructure&)> Change;
    const std::vector<std::string>* StopWords;
    TWay Way;
    std::vector<TNames> Expected;
  };
  static const std::vector<std::string> words = {"el", "la"};
  // Values are compared as texts, which is why turning Value into a string still expects these
  // same rows.
  const std::vector<TNames> same = {{"pedro", "10"}, {"ana", "11"}, {"42", "12"}, {"bea", "13"}, {"7", "14"}};
  const TCase cases[] = {
      {"field renamed", [](TTableStructure& S) { SetShortString(S.Fields[0].FieldName, 60, "Nombre"); },
       nullptr, wInPlace, same},
      {"description", [](TTableStructure& S) { S.Description = "otra"; }, nullptr, wInPlace, same},
      {"index renamed", [](TTableStructure& S) { SetShortString(S.Indexes[1].IndexName, 60, "PorNombre"); },
       nullptr, wInPlace, same},
      {"index added",
       [](TTableStructure& S) {
         // Positions 1 and 2 are taken by ByName and ByValue, so the new index goes to 3 and the
         // count must rise with it.
         S.Indexes[3] = IndexOn("ByBoth", 2, 9, false);
         S.IndexCount = 3;
       },
       nullptr, wIndexes, same},
      {"index dropped", [](TTableStructure& S) { S.IndexCount = 1; }, nullptr, wIndexes, same},
      {"index made descending",
       [](TTableStructure& S) {
         // The direction is set twice, for the index as a whole and for its first key field.
         S.Indexes[1].KeyDescending = 1;
         S.Indexes[1].KeyDescendingFields[0] = 1;
       },
       nullptr, wIndexes, same},
      {"stop words", [](TTableStructure&) {}, &words, wIndexes, same},
      {"page size", [](TTableStructure& S) { S.PageSize = 2048; }, nullptr, wFull, same},
      {"string longer",
       [](TTableStructure& S) {
         S.Fields[0].Length = 30;
         // ByName is built on Name, so its key size has to follow the new length: 30 + 1 for the
         // string, 1 more, and 4 because the index is not unique, 36 in all.
         S.Indexes[1].KeySize = 31 + 1 + 4;
       },
       nullptr, wFull, same},
      {"field added",
       [](TTableStructure& S) {
         // Existing records have nothing for the new field; it reads as NULL, shown as "" in the
         // expected rows.
         TFieldDefinition extra = MakeField(3, "Extra", dtString, 0, 5);
         S.Fields.push_back(extra);
       },
       nullptr, wFull,
       {{"pedro", "10", ""}, {"ana", "11", ""}, {"42", "12", ""}, {"bea", "13", ""}, {"7", "14", ""}}},
      {"fields swapped",
       [](TTableStructure& S) { std::swap(S.Fields[0], S.Fields[1]); }, nullptr, wFull,
       {{"10", "pedro"}, {"11", "ana"}, {"12", "42"}, {"13", "bea"}, {"14", "7"}}},
      {"value to string",
       [](TTableStructure& S) { S.Fields[1] = MakeField(2, "Value", dtString, 0, 8); S.Indexes[2].KeySize = 10; },
       nullptr, wFull, same},
  };
  // Declared outside the loops so that each in-memory case gets a folder name of its own, \alter1
  // to \alter12, and does not meet the People table of another case.
  int memoryFolders = 0;
  for (const bool inMemory : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (inMemory ? ", in memory" : ""));
      TTableFolder folder;
      TSessionOnFolder session(folder);
      TDataDirectory& directory =
          inMemory ? *session.Session().OpenDataDirectory(
                         "Memory", "\\alter" + std::to_string(++memoryFolders), false, false, true)
                   : session.Directory();
      MakePeople(directory);
      TTableStructure s = StructureOf(directory);
      c.Change(s);
      TAnswers answers;
      Alter(directory, s, &answers, c.StopWords);
      // None of these changes loses a value, so the callback must not be asked at all, not even
      // when an index is dropped.
      EXPECT_TRUE(answers.Losses.empty());
      if (inMemory) {
        // The old files of a full rebuild go; an index rebuild keeps the
        // old index file.
        for (const char* name : {"People.dbk", "People.ibk"}) {
          TEngineFile file;
          file.SetFileName(directory.Directory() + name);
          file.SetInMemory(true);
          // The std::string makes this a comparison of texts; between two char pointers it would
          // compare addresses.
          EXPECT_EQ(file.Exists(), c.Way == wIndexes && name == std::string("People.ibk")) << name;
        }
      } else {
        const TNames backups[] = {
            {"People.dat", "People.idx", "tarvel.lck"},
            {"People.dat", "People.ibk", "People.idx", "tarvel.lck"},
            {"People.dat", "People.dbk", "People.ibk", "People.idx", "tarvel.lck"}};
        // The whole listing is compared, so a leftover work file fails the case just as a missing
        // backup does.
        EXPECT_EQ(FolderFiles(folder.Native()), backups[c.Way]);
      }
      EXPECT_TRUE(VerifiesClean(directory));
      EXPECT_EQ(TableValues(directory), c.Expected);
    }
  }
}

// Dropping a field reports each lost value unless the callback stops
// being asked; a string that is no number does not convert.
TEST(DataCursorAlter, LossesGoToTheCallback) {
  struct TCase {
    const char* Name;
    bool StopAsking;
    std::function<void(TTableStructure&)> Change;
    std::vector<TLoss> Losses;
    std::vector<TNames> Expected;
  };
  // Without Name the index ByName would have no field, so the secondary indexes go too. Five names
  // give five losses, or one if the callback asks not to be called again. As an integer, "42" and
  // "7" convert while pedro, ana and bea become NULL, which makes three losses.
  const TCase cases[] = {
      {"field dropped", false, [](TTableStructure& S) { S.Fields.erase(S.Fields.begin()); S.IndexCount = 0; S.Indexes[2] = {}; S.Indexes[1] = {}; },
       std::vector<TLoss>(5, TLoss{dlFieldDeletion, "Name"}),
       {{"10"}, {"11"}, {"12"}, {"13"}, {"14"}}},
      {"field dropped, asked once", true,
       [](TTableStructure& S) { S.Fields.erase(S.Fields.begin()); S.IndexCount = 0; S.Indexes[2] = {}; S.Indexes[1] = {}; },
       {TLoss{dlFieldDeletion, "Name"}},
       {{"10"}, {"11"}, {"12"}, {"13"}, {"14"}}},
      {"string to integer", false,
       [](TTableStructure& S) { S.Fields[0] = MakeField(1, "Name", dtInteger); S.IndexCount = 0; S.Indexes[1] = {}; S.Indexes[2] = {}; },
       {TLoss{dlFieldConversion, "Name"}, TLoss{dlFieldConversion, "Name"}, TLoss{dlFieldConversion, "Name"}},
       {{"", "10"}, {"", "11"}, {"42", "12"}, {"", "13"}, {"7", "14"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableFolder folder;
    TSessionOnFolder session(folder);
    MakePeople(session.Directory());
    TTableStructure s = StructureOf(session.Directory());
    c.Change(s);
    TAnswers answers;
    // Continue stays true, so the alteration runs to its end in every case; StopAsking limits the
    // questions, not the values dropped.
    answers.StopAsking = c.StopAsking;
    Alter(session.Directory(), s, &answers);
    EXPECT_EQ(answers.Losses, c.Losses);
    EXPECT_TRUE(VerifiesClean(session.Directory()));
    EXPECT_EQ(TableValues(session.Directory()), c.Expected);
  }
}

// A unique index added over duplicate values: answered Continue, the later
// duplicates leave the table; answered stop, or with no callback (refused
// with the key violation), the files stay byte for byte.
TEST(DataCursorAlter, UniqueIndexOverDuplicates) {
  for (int answer : {0, 1, 2}) {  // continue, stop, no callback
    SCOPED_TRACE(answer);
    TTableFolder folder;
    TSessionOnFolder session(folder);
    MakePeople(session.Directory());
    TTableStructure s = StructureOf(session.Directory());
    // Make "ByName" unique and give two records the same name first.
    {
      // The inner scope closes this exclusive cursor before the files are read and Alter opens the
      // table. The new values 20 and 21 are unused so far, as the unique ByValue requires; just
      // the names repeat.
      TDataCursor cursor(&session.Directory(), false);
      cursor.SetTableName("People");
      cursor.SetExclusive(true);
      cursor.OpenCursor(false, false);
      AppendNameValue(cursor, "ana", 20);
      AppendNameValue(cursor, "pedro", 21);
    }
    s.Indexes[3] = IndexOn("UniqueName", 1, 22, true);
    s.IndexCount = 3;
    // Taken after the duplicates are in, so the comparison below is with the table of seven
    // records.
    const std::string data = FileBytes(folder.File("People.dat"));
    const std::string index = FileBytes(folder.File("People.idx"));
    TAnswers answers;
    answers.Continue = answer == 0;
    if (answer == 2) {
      try {
        Alter(session.Directory(), s, nullptr);
        // Reached only if Alter returns, which would mean the duplicates were accepted without a
        // callback.
        ADD_FAILURE();
      } catch (const ETarvelEngineError& e) {
        EXPECT_EQ(e.ErrorCode, TARVEL_KEYVIOL);
      }
    } else {
      Alter(session.Directory(), s, &answers);
    }
    if (answer == 0) {
      // One loss for each later duplicate, ana with 20 and pedro with 21, under the name of the
      // new index; the five first records remain.
      EXPECT_EQ(answers.Losses, (std::vector<TLoss>{{dlKeyViolation, "UniqueName"}, {dlKeyViolation, "UniqueName"}}));
      EXPECT_EQ(TableValues(session.Directory()), (std::vector<TNames>{{"pedro", "10"}, {"ana", "11"}, {"42", "12"}, {"bea", "13"}, {"7", "14"}}));
    } else {
      EXPECT_TRUE(WithoutStamps(FileBytes(folder.File("People.dat")), true) == WithoutStamps(data, true));
      EXPECT_TRUE(WithoutStamps(FileBytes(folder.File("People.idx")), false) == WithoutStamps(index, false));
      // Five records from MakePeople and the two duplicates.
      EXPECT_EQ(TableValues(session.Directory()).size(), 7u);
    }
    EXPECT_TRUE(VerifiesClean(session.Directory()));
  }
}

// A full rebuild stopped by the callback, or refused without one, leaves
// the files byte for byte and no work table.
TEST(DataCursorAlter, StoppedOrRefusedRebuildLeavesTheTable) {
  for (bool withCallback : {true, false}) {
    TTableFolder folder;
    TSessionOnFolder session(folder);
    MakePeople(session.Directory());
    TTableStructure s = StructureOf(session.Directory());
    s.Fields[0] = MakeField(1, "Name", dtInteger);
    s.IndexCount = 0;
    const std::string data = FileBytes(folder.File("People.dat"));
    const std::string index = FileBytes(folder.File("People.idx"));
    TAnswers answers;
    answers.Continue = false;
    if (withCallback) {
      Alter(session.Directory(), s, &answers);
      // Three of the names do not convert, but the stop at the first leaves one loss, against
      // three in LossesGoToTheCallback.
      EXPECT_EQ(answers.Losses.size(), 1u);
    } else {
      try {
        Alter(session.Directory(), s, nullptr);
        ADD_FAILURE();
      } catch (const ETarvelEngineError& e) {
        EXPECT_EQ(e.ErrorCode, TARVEL_INVALIDFLDTYPE);
        EXPECT_EQ(e.ErrorFieldName, "Name");
      }
    }
    EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"People.dat", "People.idx", "tarvel.lck"}));
    // Compared without masking the stamps, unlike the index rebuild above: a full rebuild that
    // does not finish must leave even the headers untouched.
    EXPECT_TRUE(FileBytes(folder.File("People.dat")) == data);
    EXPECT_TRUE(FileBytes(folder.File("People.idx")) == index);
  }
}

}  // namespace
}  // namespace tarvel
