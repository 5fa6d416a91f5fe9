// The record layer's windows are in the registry for every test of this
// program, as the program's main puts them there.

#include <gtest/gtest.h>

#include "app/records/ui/RecordWindows.h"

namespace {
class TRecordWindows : public ::testing::Environment {
 public:
  void SetUp() override { tarvel::records::RegisterRecordWindows(); }
};
[[maybe_unused]] ::testing::Environment* const kRecordWindows =
    ::testing::AddGlobalTestEnvironment(new TRecordWindows);
}  // namespace
