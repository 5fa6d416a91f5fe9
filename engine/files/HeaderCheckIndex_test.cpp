// Header check and repair of the index file: damaged definitions and page
// pointers with the lines they log and the definitions a repair leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/files/IndexFile.h"
#include "engine/files/IndexFile_testutil.h"

namespace tarvel {
namespace {

using namespace indextest;
using TLines = std::vector<std::string>;

// Builds a fresh index file for each test: the primary at position 0, ByName at 1, ByTotal at 2
// and the text index at kTextIndexPos. The tests damage these by position, so a change in the
// order in which the constructor adds them shifts what the cases hit.
class HeaderCheckIndexTest : public ::testing::Test {
 protected:
  HeaderCheckIndexTest() {
    // Key bytes: Name 22, Total 9, Remarks 514.
    Owner.SetFields({testutil::MakeField(1, "Name", dtString, stNone, 20),
                     testutil::MakeField(2, "Notes", dtBlob, stMemo),
                     testutil::MakeField(3, "Total", dtFloat),
                     testutil::MakeField(4, "Picture", dtBlob, stGraphic),
                     testutil::MakeField(5, "Remarks", dtString, stNone, 512)});
    // MakeFile has to come first, because File() dereferences Owner.File.
    Owner.MakeFile(Folder.File("orders.idx"));
    File().CreateFile();
    TIndexDefinition primary{};
    primary.KeySize = kAutoPrimaryKeySize;
    primary.KeyFieldCount = 1;
    // The record ID as the only key field makes this the automatic primary index, the form
    // PrimaryWithoutKeyFields expects a repair to fall back to.
    primary.KeyFields[0] = kKeyFieldRecordID;
    File().AddPrimaryIndex(primary);
    // A non-unique key also carries the record ID's 4 bytes: 22 for Name + 4 = 26. ByTotal below
    // is unique, so its size is the bare 9 of Total.
    File().AddSecondaryIndex(MakeIndex("ByName", 26, false, icFull, {1}));
    File().AddSecondaryIndex(MakeIndex("ByTotal", 9, true, icNone, {3}));
    // The text index is set at its own fixed position and is not part of IndexCount, which is 2
    // after this constructor.
    File().SetIndexDefinition(kTextIndexPos,
                              MakeIndex(kTextIndexName, kTextIndexKeySize, false, icFull, {1, 2},
                                        true));
    // Three pages in use, so that 1..3 are valid page numbers; they are
    // written, as they are in a table that is opened.
    for (int n = 0; n < 3; ++n) {
      TPage* page = nullptr;
      EXPECT_TRUE(File().GetPage(nullptr, 0, File().GetNextFreePageNumber(), page));
      // Marked dirty before it is handed back, so that FlushBuffers has something to write for the
      // page.
      page->SetIsDirty(true);
      File().PutBuffer(page);
    }
    // Gets the pages onto the disk. PageCountAgainstTheFileSize relies on this, as it expects a
    // file of exactly header, definitions and three pages.
    File().FlushBuffers();
  }

  // Goes through Owner on each call, so it follows a later Owner.MakeFile. Do not keep the
  // reference across such a call.
  TIndexFile& File() { return *Owner.File; }

  // Sets definition IndexPos as a whole (no rules applied).
  void Put(std::uint8_t IndexPos, const TIndexDefinition& Definition) {
    File().SetIndexDefinition(IndexPos, Definition);
  }

  // Declared before Owner and therefore destroyed after it, so the folder object outlives the file
  // object that uses it.
  TTempFolder Folder;
  TTestIndexOwner Owner;
};

// The baseline for the cases below: the fixture itself must cause no error and no log line, or
// their exact log comparisons would mean nothing. The second argument of RepairHeader selects
// verifying (true) or repairing (false).
TEST_F(HeaderCheckIndexTest, SoundHeaderPassesBothRoutines) {
  EXPECT_EQ(ErrorOf([&] { File().CheckHeader(); }), 0);
  EXPECT_TRUE(File().RepairHeader(nullptr, true));
  EXPECT_TRUE(Owner.Log.empty());
}

// One kind of damage and what is expected of it. Verify and Repair are compared whole and in
// order. They can differ by more than their endings, because a repair changes definitions that its
// later checks then look at.
struct TIndexCase {
  const char* Name;
  std::function<void(TIndexFile&)> Damage;
  TLines Verify;
  TLines Repair;
  std::function<void(TIndexFile&)> Fixed;
  // The check holds the stored KeySize to nothing: a wrong one is found
  // only by the verification.
  bool CheckRefuses = true;
};

class HeaderCheckIndexCases : public HeaderCheckIndexTest,
                              public ::testing::WithParamInterface<TIndexCase> {};

// Runs check, verification and repair on the same damage, in that order. The verification must
// leave the damage in place, or the repair after it would have nothing to log.
TEST_P(HeaderCheckIndexCases, LogsFixesAndThenPasses) {
  const TIndexCase& c = GetParam();
  c.Damage(File());
  EXPECT_EQ(ErrorOf([&] { File().CheckHeader(); }), c.CheckRefuses ? TARVEL_HEADERCORRUPT : 0);

  EXPECT_FALSE(File().RepairHeader(nullptr, true));
  EXPECT_EQ(Owner.Log, c.Verify);
  Owner.Log.clear();

  // False here means that errors were found, not that the repair failed; the passes further down
  // show that it worked.
  EXPECT_FALSE(File().RepairHeader(nullptr, false));
  EXPECT_EQ(Owner.Log, c.Repair);
  // The unary plus makes a temporary int of the field, so no reference is bound to a packed member
  // and a byte prints as a number when the expectation fails.
  EXPECT_EQ(+File().Header().VersionNum, kIndexVersion);
  // Both flags are required whichever part the case damaged, since a repaired value that is not
  // marked for writing could be lost.
  EXPECT_TRUE(File().HeaderIsDirty());
  EXPECT_TRUE(File().IndexesAreDirty());
  if (c.Fixed) c.Fixed(File());

  // Cleared so that the second verification has to add nothing at all to the log.
  Owner.Log.clear();
  EXPECT_EQ(ErrorOf([&] { File().CheckHeader(); }), 0);
  EXPECT_TRUE(File().RepairHeader(nullptr, true));
  EXPECT_EQ(Owner.Log, TLines{});
  // Covers the positions past IndexCount and the text index too: no removal mark may stay behind,
  // including after the cases that delete an index and move others down.
  for (int j = 0; j < kIndexDefinitionCount; ++j)
    EXPECT_EQ(File().GetIndexDefinition(static_cast<std::uint8_t>(j)).RemoveIndex, 0);
}

// Adds Endings[i] to Lines[i]. Endings needs at least as many entries as Lines, as the index is
// not checked. It serves cases whose lines end differently, such as a removed field followed by a
// corrected count.
TLines Fixed(const TLines& Lines, const std::vector<const char*>& Endings) {
  TLines out;
  for (std::size_t i = 0; i < Lines.size(); ++i) out.push_back(Lines[i] + Endings[i]);
  return out;
}

constexpr const char* kFixedEnd = ", error fixed";
constexpr const char* kRemovedField = ", error fixed and field removed from index";

// The bad field numbers of entries 5..126 of GoodKeyFieldsAmongManyBadOnes
// below: a few of more digits (one just past the table's last field), the
// others 9.
std::uint16_t ManyBadKeyField(int Entry) {
  switch (Entry) {
    case 5: return 6;
    case 6: return 10;
    case 7: return 4096;
    case 8: return 65533;
    default: return 9;
  }
}

// The log of GoodKeyFieldsAmongManyBadOnes below (verifying, or with
// Repair non-empty repairing): entries 0, 2, 3 and 5..126 are bad.
TLines ManyBadKeyFields(const std::string& Repair) {
  // Only whether Repair is empty matters; its text does not reach the log.
  const std::string removed = Repair.empty() ? "" : kRemovedField;
  // These three lines are for entry 0 (field 9, not in the table), entry 2 (field 0) and entry 3
  // (field 4, the graphic BLOB). Entries 1 and 4 are good and give no line.
  TLines lines{"Invalid field number 9 in index ByName" + removed,
               "Invalid field number 0 in index ByName" + removed,
               "Invalid field type GRAPHIC in index ByName" + removed};
  // Stops at 126 because entry 127 holds the valid record ID. That makes 122 lines here, and 126
  // in the whole log with the three before and the count line after.
  for (int i = 5; i < 127; ++i)
    lines.push_back("Invalid field number " + std::to_string(ManyBadKeyField(i)) +
                    " in index ByName" + removed);
  // The count is reported last, after the fields have been gone through: 128 is stored but only 3
  // usable fields remain.
  lines.push_back("Invalid key field count of 128 for index ByName" +
                  std::string(Repair.empty() ? "" : kFixedEnd));
  return lines;
}
constexpr const char* kRemovedIndex = ", error fixed and index removed";

// Each case starts from the fixture's sound file. A replaced definition is kept correct in all but
// the tested point, its key size included, so that no unrelated line gets into the log.
const TIndexCase kIndexCases[] = {
    {"FreePagePastTheEnd",
     [](TIndexFile& f) { f.SetNextFreePageNumber(50); },
     {"Invalid free index page pointer"},
     {"Invalid free index page pointer, error fixed"},
     [](TIndexFile& f) { EXPECT_EQ(+f.Header().NextFreePage, 0); }},
    {"RootAndDataRootPastTheEnd",
     [](TIndexFile& f) {
       // Pages 1 to 3 are in use, so 4 is the first number past the end; the negative number below
       // covers the other side of the range.
       f.SetRootPageNumber(1, 4);
       f.SetDataRootPageNumber(kTextIndexPos, -7);
     },
     {"Invalid root page pointer for index ByName",
      "Invalid data root page pointer for index Sys Text"},
     Fixed({"Invalid root page pointer for index ByName",
            "Invalid data root page pointer for index Sys Text"},
           {kFixedEnd, kFixedEnd}),
     [](TIndexFile& f) {
       // A bad pointer is replaced by 0, which the check accepts, and not by some other page.
       EXPECT_EQ(f.GetRootPageNumber(1), 0);
       EXPECT_EQ(f.GetDataRootPageNumber(kTextIndexPos), 0);
     }},
    {"NameStartingWithADigit",
     [](TIndexFile& f) {
       f.SetIndexDefinition(2, MakeIndex("1st", 9, true, icNone, {3}));
     },
     {"Invalid index name for index 1st"},
     {"Invalid index name for index 1st, error fixed"},
     [](TIndexFile& f) { EXPECT_EQ(NameOf(f.GetIndexDefinition(2)), "_1st"); }},
    {"BlankName",
     [](TIndexFile& f) {
       // The log line shows the name untrimmed, hence the three spaces at its end: one from the
       // message and two from the name. The repair puts an underscore in front and keeps both
       // blanks.
       f.SetIndexDefinition(2, MakeIndex("  ", 9, true, icNone, {3}));
     },
     {"Invalid index name for index   "},
     {"Invalid index name for index   , error fixed"},
     [](TIndexFile& f) { EXPECT_EQ(NameOf(f.GetIndexDefinition(2)), "_  "); }},
    {"SameTrimmedNameInOtherCase",
     [](TIndexFile& f) {
       // Names are compared trimmed and without regard to case, so this equals ByName. The size of
       // 26 is right for a non-unique key on Name, which leaves the name as the only error.
       f.SetIndexDefinition(2, MakeIndex(" BYNAME ", 26, false, icNone, {1}));
     },
     {"Duplicate index name for index ByName", "Duplicate index name for index  BYNAME "},
     // The first is renamed; the second is then unique.
     {"Duplicate index name for index ByName, error fixed"},
     [](TIndexFile& f) {
       EXPECT_EQ(NameOf(f.GetIndexDefinition(1)), "_ByName");
       EXPECT_EQ(NameOf(f.GetIndexDefinition(2)), " BYNAME ");
     }},
    {"RenamedNameMetByALaterOne",
     // 2 and 3 start with a digit and differ only in case; the repair
     // renames 2 to "_9Beta", and 3, renamed to "_9beta", must then meet
     // 2 under its new name (not as the walk first saw it at 1).
     [](TIndexFile& f) {
       // Brings position 3 into use; the definition itself is overwritten two lines below.
       f.AddSecondaryIndex(MakeIndex("Cuenta", 9, true, icNone, {3}));
       f.SetIndexDefinition(2, MakeIndex("9Beta", 9, true, icNone, {3}));
       f.SetIndexDefinition(3, MakeIndex("9beta", 9, true, icNone, {3}));
     },
     {"Invalid index name for index 9Beta", "Duplicate index name for index 9Beta",
      "Invalid index name for index 9beta", "Duplicate index name for index 9beta"},
     {"Invalid index name for index 9Beta, error fixed",
      "Invalid index name for index 9beta, error fixed",
      "Duplicate index name for index _9beta, error fixed"},
     [](TIndexFile& f) {
       // The repair gives position 2 one underscore. Position 3 gets one for the leading digit,
       // then equals "_9Beta" when case is ignored, and gets a second one.
       EXPECT_EQ(NameOf(f.GetIndexDefinition(2)), "_9Beta");
       EXPECT_EQ(NameOf(f.GetIndexDefinition(3)), "__9beta");
     }},
    {"NonUniquePrimaryWithAName",
     [](TIndexFile& f) {
       // 13 is correct for a non-unique key on Total (9 + 4), so the verification has no size to
       // report. The size line appears only in the repair, where the name is already cleared and
       // prints as nothing.
       f.SetIndexDefinition(0, MakeIndex("Main", 13, false, icNone, {3}));
     },
     {"Invalid primary index definition"},
     // Made unique, its stored size loses the record ID's 4 bytes.
     {"Invalid primary index definition, error fixed",
      "Invalid key size of 13 for index , error fixed"},
     [](TIndexFile& f) {
       const TIndexDefinition& d = f.GetIndexDefinition(0);
       EXPECT_EQ(NameOf(d), "");
       EXPECT_EQ(+d.KeyUnique, 1);
       EXPECT_EQ(+d.KeySize, 9);
       EXPECT_EQ(+d.KeyFields[0], 3);
     }},
    {"PrimaryWithoutKeyFields",
     [](TIndexFile& f) {
       // The verification reports the computed size, 0, and not the stored 5. The repair puts the
       // automatic primary index in place, whose size is right, so the second line does not come
       // up there.
       f.SetIndexDefinition(0, MakeIndex("", 5, true, icNone, {}));
     },
     {"Invalid primary index definition", "Invalid key size of 0 for index "},
     {"Invalid primary index definition, error fixed"},
     [](TIndexFile& f) { EXPECT_TRUE(f.AutoPrimaryIndex()); }},
    {"KeyFieldOfADeletedField",
     [](TIndexFile& f) {
       // Field 9 is not in the table and adds nothing, so the computed size is 22 + 4 = 26 against
       // the stored 35.
       f.SetIndexDefinition(1, MakeIndex("ByName", 35, false, icFull, {9, 1}));
     },
     {"Invalid field number 9 in index ByName", "Invalid key size of 35 for index ByName",
      "Invalid key field count of 2 for index ByName"},
     Fixed({"Invalid field number 9 in index ByName", "Invalid key size of 35 for index ByName",
            "Invalid key field count of 2 for index ByName"},
           {kRemovedField, kFixedEnd, kFixedEnd}),
     [](TIndexFile& f) {
       const TIndexDefinition& d = f.GetIndexDefinition(1);
       EXPECT_EQ(+d.KeyFields[0], 1);
       EXPECT_EQ(+d.KeyFields[1], 0);
       EXPECT_EQ(+d.KeySize, 26);
       EXPECT_EQ(+d.KeyFieldCount, 1);
     }},
    {"ZeroBetweenKeyFields",
     [](TIndexFile& f) {
       // 31 is 22 + 9 without record ID bytes, as the key is unique. The 0 adds no bytes, so no
       // size line is expected. It also does not end the list: Total after it is kept and moves to
       // entry 1.
       TIndexDefinition d = MakeIndex("ByTotal", 31, true, icNone, {1, 0, 3});
       d.KeyDescendingFields[2] = 1;
       f.SetIndexDefinition(2, d);
     },
     {"Invalid field number 0 in index ByTotal", "Invalid key field count of 3 for index ByTotal"},
     Fixed({"Invalid field number 0 in index ByTotal",
            "Invalid key field count of 3 for index ByTotal"},
           {kRemovedField, kFixedEnd}),
     [](TIndexFile& f) {
       const TIndexDefinition& d = f.GetIndexDefinition(2);
       EXPECT_EQ(+d.KeyFields[1], 3);
       EXPECT_EQ(+d.KeyDescendingFields[1], 1);  // the flag moves with its field
       EXPECT_EQ(+d.KeyFieldCount, 2);
     }},
    // All 128 entries used, most of them bad, a good one last: the good
    // ones close up in order with their descending flags, every place after
    // them ends up 0.
    {"GoodKeyFieldsAmongManyBadOnes",
     [](TIndexFile& f) {
       // Field 9 does not exist, so entries are bad unless set otherwise below. The good ones are
       // 1 (Name), 4 (Total) and 127 (record ID).
       std::vector<std::uint16_t> fields(128, 9);
       fields[1] = 1;
       fields[2] = 0;
       fields[3] = 4;
       fields[4] = 3;
       for (int i = 5; i < 127; ++i) fields[i] = ManyBadKeyField(i);
       fields[127] = kKeyFieldRecordID;
       // 40 is already the size of what remains: 22 for Name, 9 for Total, 5 for the record ID as
       // a key field, and 4 more because the key is not unique. The log therefore has no size line
       // and the repair leaves 40.
       TIndexDefinition d = MakeIndex("ByName", 40, false, icFull, fields);
       d.KeyDescendingFields[1] = 1;
       d.KeyDescendingFields[4] = 1;
       // Entry 100 is a bad one, so its flag must go with it and not end up beside a field that is
       // kept.
       d.KeyDescendingFields[100] = 1;
       d.KeyDescendingFields[127] = 1;
       f.SetIndexDefinition(1, d);
     },
     ManyBadKeyFields(""), ManyBadKeyFields("repair"),
     [](TIndexFile& f) {
       const TIndexDefinition& d = f.GetIndexDefinition(1);
       std::vector<std::uint16_t> fields(128, 0);
       std::vector<std::uint8_t> descending(128, 0);
       fields[0] = 1;
       fields[1] = 3;
       fields[2] = kKeyFieldRecordID;
       descending[0] = descending[1] = descending[2] = 1;
       // Compares all 128 entries, so a leftover behind the three kept fields fails as well.
       EXPECT_EQ(std::vector<std::uint16_t>(d.KeyFields, d.KeyFields + 128), fields);
       EXPECT_EQ(std::vector<std::uint8_t>(d.KeyDescendingFields, d.KeyDescendingFields + 128),
                 descending);
       EXPECT_EQ(+d.KeyFieldCount, 3);
       EXPECT_EQ(+d.KeySize, 40);
     }},
    {"BlobKeyFieldLeavesNoKey",
     [](TIndexFile& f) {
       // SetIndexDefinition alone does not bring a position into use here; the count has to
       // include 3 for the index to be looked at.
       f.SetIndexCount(3);
       // Picture is the only key field and is not allowed in a key. With it gone the computed size
       // is 0, reported in place of the stored 9, and the whole index is removed, which takes the
       // count back to 2.
       f.SetIndexDefinition(3, MakeIndex("ByPicture", 9, true, icNone, {4}));
     },
     {"Invalid field type GRAPHIC in index ByPicture", "Invalid key size of 0 for index ByPicture",
      "Invalid key field count of 1 for index ByPicture"},
     Fixed({"Invalid field type GRAPHIC in index ByPicture",
            "Invalid key size of 0 for index ByPicture",
            "Invalid key field count of 1 for index ByPicture"},
           {kRemovedField, kRemovedIndex, kFixedEnd}),
     [](TIndexFile& f) { EXPECT_EQ(f.IndexCount(), 2); }},
    {"KeyLargerThanAThirdOfAPage",
     [](TIndexFile& f) {
       // Position 1 goes; ByTotal moves down to it with its root page.
       f.SetIndexDefinition(1, MakeIndex("ByRemarks", 514, true, icNone, {5}));
       // Page 3 is valid, so it logs nothing, and it differs from position 1's root, so the test
       // can tell whether the pointer moved along with ByTotal.
       f.SetRootPageNumber(2, 3);
     },
     {"Invalid key size of 514 for index ByRemarks"},
     {"Invalid key size of 514 for index ByRemarks, error fixed and index removed"},
     [](TIndexFile& f) {
       EXPECT_EQ(f.IndexCount(), 1);
       EXPECT_EQ(NameOf(f.GetIndexDefinition(1)), "ByTotal");
       EXPECT_EQ(f.GetRootPageNumber(1), 3);
     }},
    {"KeyFieldCountAbove128",
     [](TIndexFile& f) {
       TIndexDefinition d = MakeIndex("ByTotal", 9, true, icNone, {3});
       // More than the 128 entries a definition has, so the count cannot be used as a loop limit.
       // The repair counts the fields actually present, here 1.
       d.KeyFieldCount = 200;
       f.SetIndexDefinition(2, d);
     },
     {"Invalid key field count of 200 for index ByTotal"},
     {"Invalid key field count of 200 for index ByTotal, error fixed"},
     [](TIndexFile& f) { EXPECT_EQ(+f.GetIndexDefinition(2).KeyFieldCount, 1); }},
    {"StoredKeySizeOff",
     [](TIndexFile& f) {
       // Total alone takes 9 bytes. The field list is intact, so only the stored size is off and
       // CheckHeader lets it pass.
       f.SetIndexDefinition(2, MakeIndex("ByTotal", 12, true, icNone, {3}));
     },
     {"Invalid key size of 12 for index ByTotal"},
     {"Invalid key size of 12 for index ByTotal, error fixed"},
     [](TIndexFile& f) { EXPECT_EQ(+f.GetIndexDefinition(2).KeySize, 9); },
     false},
    {"SystemFieldsInAKey",
     [](TIndexFile& f) {
       // Both system fields are valid key fields and stay. Their size is 22, of which the record
       // ID takes 5 and the hash 17.
       f.SetIndexDefinition(2, MakeIndex("ByHash", 20, true, icNone,
                             {kKeyFieldRecordHash, kKeyFieldRecordID}));
     },
     {"Invalid key size of 20 for index ByHash"},
     {"Invalid key size of 20 for index ByHash, error fixed"},
     [](TIndexFile& f) { EXPECT_EQ(+f.GetIndexDefinition(2).KeySize, 22); },
     false},
    {"TextIndexDefinition",
     [](TIndexFile& f) {
       // Name, size, compression and statistics flag are all wrong, yet one line covers them: the
       // text index has fixed settings that are restored together.
       f.SetIndexDefinition(kTextIndexPos, MakeIndex("Words", 60, false, icNone, {1}, false));
     },
     {"Invalid index definition for index Words"},
     {"Invalid index definition for index Words, error fixed"},
     [](TIndexFile& f) {
       const TIndexDefinition& d = f.GetIndexDefinition(kTextIndexPos);
       EXPECT_EQ(NameOf(d), kTextIndexName);
       EXPECT_EQ(+d.KeySize, kTextIndexKeySize);
       EXPECT_EQ(+d.KeyCompressionType, icFull);
       EXPECT_EQ(+d.NoKeyStatistics, 1);
     }},
    {"TextIndexOverANumber",
     [](TIndexFile& f) {
       // Field 3 is a FLOAT and is refused in the text index, while the memo field 2 is accepted
       // although it is a BLOB. The key size is fixed here and does not depend on the fields, so
       // there is no size line.
       f.SetIndexDefinition(kTextIndexPos,
                MakeIndex(kTextIndexName, kTextIndexKeySize, false, icFull, {3, 2}, true));
     },
     {"Invalid field type FLOAT in index Sys Text",
      "Invalid key field count of 2 for index Sys Text"},
     Fixed({"Invalid field type FLOAT in index Sys Text",
            "Invalid key field count of 2 for index Sys Text"},
           {kRemovedField, kFixedEnd}),
     [](TIndexFile& f) {
       const TIndexDefinition& d = f.GetIndexDefinition(kTextIndexPos);
       EXPECT_EQ(+d.KeyFields[0], 2);
       EXPECT_EQ(+d.KeyFieldCount, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Damage, HeaderCheckIndexCases, ::testing::ValuesIn(kIndexCases),
                         [](const ::testing::TestParamInfo<TIndexCase>& info) {
                           // Name becomes part of the test name, so it must be unique in the table
                           // and hold only letters, digits and underscores.
                           return std::string(info.param.Name);
                         });

// A name whose length byte says more than 60 characters comes only from the
// file: the definition area is read as it stands.
TEST_F(HeaderCheckIndexTest, NameLongerThanSixtyFromTheFile) {
  const std::string path = Folder.File("orders.idx");
  // The fixture has only flushed pages. The header and definitions must be on disk before the file
  // is closed, or the bytes patched below would not belong to a complete file.
  File().WriteHeader(true);
  File().WriteIndexDefinitions(true);
  File().Flush();
  File().CloseFile();
  std::vector<std::uint8_t> name(61, 'B');
  // Byte 0 is the length and 60 characters follow. 90 claims more than the name has room for.
  name[0] = 90;
  // The name stands at the start of a definition, so skipping the header and one definition
  // reaches that of ByName at position 1.
  WriteFileBytes(path, kIndexHeaderSize + kIndexDefinitionSize * 1, name);
  Owner.MakeFile(path);
  File().OpenFile();
  EXPECT_EQ(ErrorOf([&] { File().CheckHeader(); }), TARVEL_HEADERCORRUPT);
  EXPECT_FALSE(File().RepairHeader(nullptr, false));
  // The message must stop after 60 characters and not read on to the claimed 90.
  EXPECT_EQ(Owner.Log, TLines{"Invalid index name (too long) for index " + std::string(60, 'B') +
                              ", error fixed"});
  // The repair only cuts the length down to 60; the characters are valid as a name and get no
  // underscore.
  EXPECT_EQ(+File().GetIndexDefinition(1).IndexName[0], 60);
  EXPECT_EQ(ErrorOf([&] { File().CheckHeader(); }), 0);
}

// The page count against the file: pages in use past the end of the file
// are refused (page pointers past the end would count as valid); space past
// the last page in use is not (an interrupted commit leaves it). The repair cuts a partial
// page off and counts the whole pages, as for the data and BLOB files.
TEST_F(HeaderCheckIndexTest, PageCountAgainstTheFileSize) {
  const std::string path = Folder.File("orders.idx");
  // Widened to 64 bits before multiplying, to match the type of the file sizes it is compared
  // with.
  const std::int64_t threePages = kIndexHeaderSize + kIndexDefinitionSize * kIndexDefinitionCount +
                                  3 * std::int64_t{Owner.PageSize()};
  const TLines count{"Physical index page count not correct"};
  const TLines aligned{"Index pages not aligned on even page size boundaries"};
  const struct {
    const char* Name;
    // One more than the last page in use, so the fixture's three pages give 4.
    std::int32_t NextEndingPage;
    std::int32_t ExtraBytes;  // after the three pages
    bool CheckRefuses;
    TLines Verify;
    std::int64_t RepairedSize;
    // Space past the pages in use is an interrupted append's: one note,
    // cut by the repair, the header's count kept (bytes of the note).
    std::int32_t UnusedBytes = 0;
    // After a repair this matches the whole pages left. With 5 stored and three and a half pages
    // in the file, the half is cut and the count becomes 4. With 3 stored and three pages, the
    // third is cut and 3 stays.
    std::int32_t RepairedNextEnding = 4;
  } cases[] = {
      {"sound", 4, 0, false, {}, threePages},
      {"pages past the end", 9, 0, true, count, threePages},
      {"no page count", 0, 0, true, count, threePages},
      {"negative count", -5, 0, true, count, threePages},
      {"a whole page past the pages in use", 3, 0, false, {}, threePages - Owner.PageSize(),
       Owner.PageSize(), 3},
      {"half a page past the pages in use", 4, 500, false, {}, threePages, 500},
      {"half a page past the end", 5, 500, true, {aligned[0], count[0]}, threePages},
  };
  File().WriteHeader(true);
  File().WriteIndexDefinitions(true);
  File().CloseFile();
  // Read after closing, as the common starting image that each case patches in memory.
  const std::vector<std::uint8_t> original = ReadFileBytes(path);
  ASSERT_EQ(static_cast<std::int64_t>(original.size()), threePages);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> bytes = original;
    bytes.resize(bytes.size() + static_cast<std::size_t>(c.ExtraBytes), 0);
    // Copied bytewise because offset 29 is not aligned for a 32-bit value.
    std::memcpy(bytes.data() + 29, &c.NextEndingPage, 4);  // NextEndingPage
    WriteFileBytes(path, 0, bytes);
    Owner.Log.clear();
    // A new file object, so that nothing the previous case held in memory hides what is now on
    // disk.
    Owner.MakeFile(path);
    File().OpenFile();
    EXPECT_EQ(ErrorOf([&] { File().CheckHeader(); }), c.CheckRefuses ? TARVEL_HEADERCORRUPT : 0);
    const std::string note = "Unused space of " + std::to_string(c.UnusedBytes) +
                             " bytes past the end of the file " + path +
                             " (left by an interrupted write)";
    TLines verify = c.Verify;
    // The note on unused space comes before any error line.
    if (c.UnusedBytes > 0) verify.insert(verify.begin(), note);
    // The note alone is not an error: with unused space and nothing else wrong, the verification
    // still returns true.
    EXPECT_EQ(File().RepairHeader(nullptr, true), c.Verify.empty());
    EXPECT_EQ(Owner.Log, verify);
    Owner.Log.clear();
    File().RepairHeader(nullptr, false);
    TLines fixed;
    if (c.UnusedBytes > 0) fixed.push_back(note + ", cut off");
    for (const std::string& line : c.Verify) fixed.push_back(line + ", error fixed");
    EXPECT_EQ(Owner.Log, fixed);
    const std::int32_t nextEndingPage = File().Header().NextEndingPage;  // packed field
    EXPECT_EQ(nextEndingPage, c.RepairedNextEnding);
    EXPECT_EQ(File().GetSize(), c.RepairedSize);
    EXPECT_EQ(ErrorOf([&] { File().CheckHeader(); }), 0);
    File().CloseFile();
    // Empties the file so that the next case's size comes from its own image, even if this repair
    // failed to cut something off.
    std::filesystem::resize_file(path, 0);
  }
}

// Random definitions and page pointers: neither routine reads outside the
// definitions or divides by zero, and whatever the repair leaves passes the
// check.
TEST_F(HeaderCheckIndexTest, RandomDefinitionsRepairToAHeaderThatPasses) {
  // The fixed seed repeats the same sequence on each run. The values are taken with % and not
  // through the library's distributions, whose results may differ between implementations.
  std::mt19937 random(20261212);
  auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
  // The rounds share one file object. Each overwrites all definitions and pointers, but the page
  // count stays at the fixture's three pages.
  for (int round = 0; round < 60; ++round) {
    File().SetIndexCount(static_cast<std::uint8_t>(random() % 31));
    for (int j = 0; j < kIndexDefinitionCount; ++j) {
      TIndexDefinition d{};
      auto* bytes = reinterpret_cast<std::uint8_t*>(&d);
      // Fills flags, counts, sizes and the removal mark with arbitrary bytes too. About three
      // quarters of the key fields are then redrawn from 0 to 6, where 1 to 5 exist in the table
      // and 0 and 6 do not.
      for (std::size_t i = 0; i < sizeof(d); ++i) bytes[i] = byte();
      // Mostly small field numbers, so that key fields are often found.
      for (int k = 0; k < kMaxKeyFields; ++k)
        if (random() % 4 != 0) d.KeyFields[k] = static_cast<std::uint16_t>(random() % 7);
      // Half of the names get a length of 0 to 7, which makes empty and short names common; the
      // others keep a random length byte that is often above 60.
      if (random() % 2 != 0) d.IndexName[0] = static_cast<std::uint8_t>(random() % 8);
      Put(static_cast<std::uint8_t>(j), d);
      const auto pos = static_cast<std::uint8_t>(j);
      // Gives -1 to 4: 1 to 3 are valid pages, 0 stands for none, and -1 and 4 lie just outside.
      // The data root below takes any 32-bit value and is mostly invalid.
      File().SetRootPageNumber(pos, static_cast<std::int32_t>(random() % 6) - 1);
      File().SetDataRootPageNumber(pos, static_cast<std::int32_t>(random()));
    }
    File().SetNextFreePageNumber(static_cast<std::int32_t>(random() % 5));
    (void)ErrorOf([&] { File().CheckHeader(); });
    (void)File().RepairHeader(nullptr, true);
    (void)File().RepairHeader(nullptr, false);
    // The results of the three calls before are ignored, as random input may or may not be
    // damaged; they only have to return. What the repair leaves must pass, and the round number in
    // the message helps to find the failing input again.
    ASSERT_EQ(ErrorOf([&] { File().CheckHeader(); }), 0) << "round " << round;
    Owner.Log.clear();
  }
}

}  // namespace
}  // namespace tarvel
