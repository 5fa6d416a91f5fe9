#pragma once
// The demo company set up to reach a database server: its messages are
// collected instead of shown, the time zone is the test's own for the
// test's length, and the company row can be pointed at a server.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"

namespace tarvel::shell::testing {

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
