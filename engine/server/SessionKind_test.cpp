// The local-or-remote session fixture: the same steps give the same table
// on either kind, a second session sees it, and a host of its own survives
// a kill with its databases.

#include "engine/server/SessionKind_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"

namespace tarvel::testing {
namespace {

// The field count and the field array come from the same vector, so they agree. The one index
// definition goes into slot 1 of a value-initialised array, leaving the other slots blank.
void CreatePeople(TDataDirectory& Directory) {
  TCreateTableParams params = testutil::KeyTableParams({});
  TIndexDefinitions indexes{};
  indexes[1] = params.IndexDefinitions[1];
  TDataCursor maker(&Directory, false);
  maker.SetTableName("Gente");
  maker.SetExclusive(true);
  maker.CreateTable(0, 1, 0, false, "", "gente", 1024, 512, 0, TTextIndexParams{}, false,
                    static_cast<std::uint16_t>(params.FieldDefinitions.size()),
                    params.FieldDefinitions.data(), 1, indexes.data(), false);
}

class SessionKindTest : public ::testing::TestWithParam<TSessionKind> {};

// The absence check before CreatePeople gives the later one its meaning: the second session sees a
// table that was not there before. The folder is searched by stem, so a file named Gente with
// whatever extension counts, and for the remote kind this shows that the host writes into the
// registered folder.
TEST_P(SessionKindTest, ATableMadeInOneSessionIsSeenByAnotherAndLiesInTheFolder) {
  TKindSession s(GetParam());
  EXPECT_EQ(s.IsRemote(), GetParam() == TSessionKind::Remote);
  EXPECT_EQ(s.Session().IsRemote(), s.IsRemote());
  EXPECT_EQ(s.Remote() != nullptr, s.IsRemote());
  EXPECT_FALSE(s.Directory().ReadOnly());
  EXPECT_FALSE(s.Other().Directory().DataTableExists("Gente", false, false));
  CreatePeople(s.Directory());
  EXPECT_TRUE(s.Other().Directory().DataTableExists("Gente", false, false));
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(s.Folder().Native()))
    found = found || entry.path().stem() == "Gente";
  EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SessionKindTest, kBothSessionKinds, SessionKindName);

TEST(TestServerHost, AKilledHostRestartsOnItsPortsWithItsDatabases) {
  TTestServerHost host;
  // Registered on this host and not on the shared one, which the kill must not touch. Declared
  // after the host, it is destroyed first, while the restarted host can still delete the database.
  TKindDatabase database(TSessionKind::Remote, &host);
  const std::int32_t port = host.MainPort();
  const std::int64_t threads = host.Status("Threads");
  EXPECT_GT(threads, 1);
  host.Kill();
  EXPECT_FALSE(host.Running());
  // Status gives -1 once no process is held, so the count above 1 seen earlier came from the live
  // host.
  EXPECT_EQ(host.Status("Threads"), -1);
  host.Restart();
  EXPECT_EQ(host.MainPort(), port);
  TRemoteDataSession* session = host.Connect();
  TDataDirectory* directory = session->OpenDataDirectory(database.Name(), "", false, false, true);
  EXPECT_FALSE(directory->DataTableExists("Gente", false, false));
  CreatePeople(*directory);
  EXPECT_TRUE(directory->DataTableExists("Gente", false, false));
  session->CloseDataDirectory(directory, false);
  session->Logout();
  GetDataEngine().CloseDataSession(session);
}

// Components' tests reset the engine, which ends every session of this
// process: the host's administrative work must not rely on one kept from
// before.
TEST(TestServerHost, DatabasesComeAndGoAcrossAnEngineReset) {
  TTestServerHost host;
  auto first = std::make_unique<TKindDatabase>(TSessionKind::Remote, &host);
  const std::string firstName = first->Name();
  GetDataEngine().Reset();
  TKindDatabase second(TSessionKind::Remote, &host);
  {
    // The inner scope ends this session before the next reset, because its destructor still uses
    // the session and directory pointers.
    TKindSession session(second);
    CreatePeople(session.Directory());
    EXPECT_TRUE(session.Directory().DataTableExists("Gente", false, false));
  }
  GetDataEngine().Reset();
  // Deleting the first database needs an administrative session opened after the reset; the name
  // list then shows that just the second one remains.
  first.reset();
  std::vector<std::string> names;
  host.WithAdmin([&](TRemoteDataSession& Admin) { Admin.GetRemoteDatabaseNames(names); });
  EXPECT_EQ(std::count(names.begin(), names.end(), second.Name()), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), firstName), 0);
}

}  // namespace
}  // namespace tarvel::testing
