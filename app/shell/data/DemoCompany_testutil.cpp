#include "app/shell/data/DemoCompany_testutil.h"

#include <filesystem>

#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelEngineInstance.h"
#include "platform/os/PathText.h"

namespace tarvel::shell::testing {
namespace {

// The demo company made once per test program.
const std::string& Template() {
  static os::testing::TTestFolder* folder = [] {
    auto* f = new os::testing::TTestFolder();
    MakeDemoCompany(f->Path());
    GetEngineInstance()->SetActive(false);
    return f;
  }();
  return folder->Path();
}

}  // namespace

void DemoCompanyFixture::SetUp() {
  FSavedFolders = FolderSettings();
  FSavedData = DataSettings();
  FSavedCommon = CommonSettings();
  std::filesystem::copy(Template(), folder.Path(), std::filesystem::copy_options::recursive |
                                                      std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(folder / "tarvel.lck");
  os::PathTextFromNative(folder.Path(), FBase);
  FBase += "\\";
  FolderSettings().DirectorioBase = FBase;
  FolderSettings().DirectorioPrograma = FBase;
}

void DemoCompanyFixture::TearDown() {
  GetEngineInstance()->SetActive(false);
  FolderSettings() = FSavedFolders;
  DataSettings() = FSavedData;
  CommonSettings() = FSavedCommon;
}

std::string DemoCompanyFixture::Native(const std::string& PathText) const {
  return os::NativePath(FBase + PathText);
}

}  // namespace tarvel::shell::testing
