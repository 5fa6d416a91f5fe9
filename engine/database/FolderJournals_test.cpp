#include "engine/database/FolderJournals.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/database/DataTable_testutil.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"

namespace tarvel {
namespace {

using testutil::TTableFolder;

class FolderJournalsTest : public ::testing::Test {
 protected:
  // The folder's last change put well in the past: its stamp is settled.
  void Settle() {
    ASSERT_TRUE(os::SetFileLastWriteTime(folder.Native(), 1'000'000'000'000));
  }
  void Touch(const std::string& Name) { std::ofstream(folder.File(Name)) << "x"; }

  TTableFolder folder;
  TFolderJournals journals{folder.PathText() + "\\"};
};

TEST_F(FolderJournalsTest, UnchangedFolderIsListedOnce) {
  Touch("orders.dat");
  Settle();
  EXPECT_FALSE(journals.MayHold("orders.jnl"));
  EXPECT_FALSE(journals.MayHold("orders.swj"));
  EXPECT_FALSE(journals.MayHold("orders.jnl"));
  EXPECT_EQ(journals.Listings(), 1);
}

TEST_F(FolderJournalsTest, JournalMadeLaterIsSeenInAnySpelling) {
  Settle();
  EXPECT_FALSE(journals.MayHold("orders.jnl"));
  Touch("ORDERS.JNL");
  EXPECT_TRUE(journals.MayHold("orders.jnl"));
  EXPECT_TRUE(journals.MayHold("Orders.Jnl"));
  EXPECT_FALSE(journals.MayHold("customers.jnl"));
  EXPECT_FALSE(journals.MayHold("orders.swj"));
  EXPECT_EQ(journals.Listings(), 5);  // a fresh change is not settled: listed each time
}

// A question asked together with one just answered takes that answer's
// listing, even when the folder changed since; MayHold lists again.
TEST_F(FolderJournalsTest, AQuestionAskedAsListedTakesTheLastListing) {
  EXPECT_FALSE(journals.MayHoldAsListed("orders.jnl"));  // none yet: listed
  EXPECT_EQ(journals.Listings(), 1);
  Touch("orders.swt");
  EXPECT_FALSE(journals.MayHoldAsListed("orders.swt"));
  EXPECT_TRUE(journals.MayHold("orders.swt"));
  EXPECT_TRUE(journals.MayHoldAsListed("orders.swt"));
  EXPECT_FALSE(journals.MayHoldAsListed("orders.jnl"));
  EXPECT_EQ(journals.Listings(), 2);
}

// Only names ending in a journal extension count, whatever else the folder
// holds.
TEST_F(FolderJournalsTest, OnlyNamesEndingInAJournalExtensionCount) {
  for (const char* name : {"orders.dat", "orders.jnl.bak", "ordersjnl", "jnl", ".jn", "orders.jnlx"})
    Touch(name);
  EXPECT_FALSE(journals.MayHold("orders.jnl"));
  EXPECT_FALSE(journals.MayHold("jnl"));
  Touch("Orders.Swt");
  EXPECT_TRUE(journals.MayHold("orders.swt"));
  EXPECT_FALSE(journals.MayHold("orders.jnl"));
}

// Letters beyond ASCII: any journal of the kind may be the one asked for.
TEST_F(FolderJournalsTest, NameBeyondAsciiMatchesAnyJournalOfItsKind) {
  Touch(os::Cp1252ToUtf8("CA\xD1" "A.jnl"));
  EXPECT_TRUE(journals.MayHold("ca\xF1" "a.jnl"));
  EXPECT_FALSE(journals.MayHold("ca\xF1" "a.swj"));
}

// A folder whose entries take many reads of the listing: journals found
// among them wherever they lie (in whatever order the file system lists
// its entries), and only those.
TEST_F(FolderJournalsTest, JournalsAmongManyEntriesAreFound) {
  const std::string filler(60, 'f');
  for (int i = 0; i < 800; ++i) {
    Touch(filler + std::to_string(i) + ".dat");
    if (i % 100 == 50) Touch("Orders" + std::to_string(i) + ".Swj");
  }
  for (int i = 0; i < 800; ++i)
    EXPECT_EQ(journals.MayHold("orders" + std::to_string(i) + ".swj"), i % 100 == 50) << i;
  EXPECT_FALSE(journals.MayHold(filler + "0.swj"));
}

TEST_F(FolderJournalsTest, UnreadableFolderMayHoldAnything) {
  TFolderJournals missing{folder.PathText() + "\\missing\\"};
  EXPECT_TRUE(missing.MayHold("orders.jnl"));
}

}  // namespace
}  // namespace tarvel
