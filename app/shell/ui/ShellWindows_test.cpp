// The shell's windows are in the registry for every test of this program,
// as the program's main puts them there.

#include <gtest/gtest.h>

#include "app/shell/ui/ShellWindows.h"

namespace {
class TShellWindows : public ::testing::Environment {
 public:
  void SetUp() override { tarvel::shell::RegisterShellWindows(); }
};
[[maybe_unused]] ::testing::Environment* const kShellWindows = ::testing::AddGlobalTestEnvironment(new TShellWindows);
}  // namespace
