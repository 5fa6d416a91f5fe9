#include "platform/os/TestFolder_testutil.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"

namespace tarvel::os::testing {

TTestFolder::TTestFolder() {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::string base = root && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  std::string templ = base + "/ostest-XXXXXX";
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  FPath = templ;
}

TTestFolder::~TTestFolder() {
  std::error_code ec;
  // Read-only entries inside are removable by the owner of the folder.
  std::filesystem::remove_all(FPath, ec);
}

void TTestFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream f(*this / name, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string TTestFolder::ReadFile(const std::string& name) const {
  // What the disk holds, whatever faults a test injects.
  std::vector<std::uint8_t> bytes;
  ReadWholeFile(*this / name, bytes, DefaultFileSystem());
  return {bytes.begin(), bytes.end()};
}

}  // namespace tarvel::os::testing
