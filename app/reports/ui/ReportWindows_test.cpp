// The record and report layers' windows are in the registry for every test
// of this program, as the program's main puts them there.

#include <gtest/gtest.h>

#include "app/records/ui/RecordWindows.h"
#include "app/reports/ui/ReportWindows.h"

namespace {
class TReportWindows : public ::testing::Environment {
 public:
  void SetUp() override {
    tarvel::records::RegisterRecordWindows();
    tarvel::reports::RegisterReportWindows();
  }
};
[[maybe_unused]] ::testing::Environment* const kReportWindows =
    ::testing::AddGlobalTestEnvironment(new TReportWindows);
}  // namespace
