#include "app/shell/ui/CompanyFixture_testutil.h"

#include <unistd.h>

#include <climits>

#include "engine/components/TarvelTable.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell::testing {

void CompanyFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  ui::testing::EnsureApplication();
  ui::testing::ClearShownMessages();
  FSavedHeader = CompanyHeader();
  FSavedUser = SessionUser();
  FSavedLabels = FiscalLabels();
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  FSavedFolder = cwd;
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  files = std::make_unique<TSistemaFiles>(nullptr);
}

void CompanyFixture::TearDown() {
  ui::testing::ClearModalAnswers();
  files.reset();
  CompanyHeader() = FSavedHeader;
  SessionUser() = FSavedUser;
  FiscalLabels() = FSavedLabels;
  EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
  DemoCompanyFixture::TearDown();
}

void CompanyFixture::SavePicture(QWidget& Window, const QString& Name) {
  ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
  ui::testing::SaveWindowPicture(Window, Name);
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
}

void CompanyFixture::EditCompanyRow(const std::function<void(TTarvelTable&)>& Change) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Base());
  t.SetTableName("SEmpresas.DAT");
  t.Open();
  t.First();
  t.Edit();
  Change(t);
  t.Post();
  t.Close();
}

void CompanyFixture::ReadCompanyRow(const std::function<void(TTarvelTable&)>& Read) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Base());
  t.SetTableName("SEmpresas.DAT");
  t.Open();
  t.First();
  Read(t);
  t.Close();
}

}  // namespace tarvel::shell::testing
