#pragma once
// The demo company set up to reach a database server: its messages are
// collected instead of shown, the time zone is the test's own for the
// test's length, and the company row can be pointed at a server.
//
// Fixtures of their own (the record editors', the information windows')
// use the two free routines: ServeCompanyDatabases registers the copy's
// databases on a test host, PointCompanyAt writes the company row.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"

namespace tarvel::testing {
class TTestServerHost;
}

namespace tarvel::shell::testing {

// Registers the four databases of the company copy under path text Base
// (data, configuration, voids and cash history) on Host, named "Datos",
// "Config", "Anulaciones" and "HistCaja" followed by Suffix (the voids on
// the data folder's "Anulaciones\", made when missing), and sets the
// data settings to reach them: the remote database names and the test
// host's log-in cipher key (its default).
void ServeCompanyDatabases(tarvel::testing::TTestServerHost& Host, const std::string& Base,
                           const std::string& Suffix);

// Sets the company row to a remote connection to 127.0.0.1:Port as
// database user User with Password; TimeOut, when given, becomes the row's
// time-out in seconds. Opens Files' company files and closes them again.
// A row that cannot be saved fails the test (callers wrap the call in
// ASSERT_NO_FATAL_FAILURE).
void PointCompanyAt(TSistemaFiles& Files, std::int32_t Port, const std::string& User,
                    const std::string& Password, std::optional<int> TimeOut = std::nullopt);

// The company copy under path text Base served by the database server host
// this test program shares (TTestServerHost::Shared, started on first use):
// ServeCompanyDatabases under Suffix followed by a number of this object's
// own, so that no two tests of the program meet each other's databases.
// The destructor takes the databases off the host again (their files
// stay); call it before the engine is reset. One host for the program
// saves a host process start and end per test.
class TServedCompany {
 public:
  TServedCompany(const std::string& Base, const std::string& Suffix);
  ~TServedCompany();
  TServedCompany(const TServedCompany&) = delete;
  TServedCompany& operator=(const TServedCompany&) = delete;

  tarvel::testing::TTestServerHost& Host() const { return *FHost; }
  std::int32_t MainPort() const;

 private:
  tarvel::testing::TTestServerHost* FHost;
  std::vector<std::string> FNames;
};

class RemoteCompanyFixture : public DemoCompanyFixture {
 protected:
  // Zone: the TZ the test runs under ("America/Caracas").
  explicit RemoteCompanyFixture(std::string Zone) : FZone(std::move(Zone)) {}
  void SetUp() override;
  void TearDown() override;
  // Sets the company row to a remote connection to 127.0.0.1:Port as
  // database user User with Password.
  void PointAt(std::int32_t Port, const std::string& User, const std::string& Password);

  std::unique_ptr<TSistemaFiles> files;
  // The texts of the message dialogs, in order.
  std::vector<std::string> messages;

 private:
  std::string FZone, FSavedTz;
  bool FHadTz = false;
};

}  // namespace tarvel::shell::testing
