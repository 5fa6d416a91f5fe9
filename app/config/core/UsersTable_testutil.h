#pragma once
// A copy of the demo company with the central data module connected and
// its system tables open, and the users window's temporary menu file in
// the company temporary folder.

#include <memory>

#include "app/config/core/MenuBlobs.h"
#include "app/config/core/UserRecord.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::config::testing {

class UsersTableFixture : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  TTarvelTable& Users() { return *files->F_USUARIOS; }
  // A user with every field the window writes set to a value other than
  // its default, the key stored from Key.
  TUserRecord SampleUser(const std::string& Name, const std::string& Key);
  // Appends Record through WriteUserRecord and posts it.
  void Include(const TUserRecord& Record);

  std::unique_ptr<shell::TSistemaFiles> files;
  std::unique_ptr<TMenuTempFile> temp;
};

}  // namespace tarvel::config::testing
