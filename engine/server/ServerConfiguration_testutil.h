#pragma once
// Test helpers of the server configuration: a folder with a configuration
// file name, a captured log and a clock the test sets.

#include <memory>
#include <string>
#include <vector>

#include "engine/server/ServerConfiguration.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::testutil {

struct TConfigFixture {
  TConfigFixture();
  os::testing::TTestFolder Folder;
  // Engine path text of "server.scf" in the folder, and of its backup.
  std::string FileName;
  std::string BackupName;
  std::vector<std::string> LogLines;
  TDateTime Clock = 0;

  // A configuration on FileName whose log and clock are the fixture's.
  std::unique_ptr<TConfiguration> Make(const std::string& Password = "plumbargine");
  // Make, then ReadFromFile.
  std::unique_ptr<TConfiguration> Load(const std::string& Password = "plumbargine");
  // The whole file (native read), empty when it does not exist.
  std::string FileBytes(const std::string& PathText) const;
  bool LogHas(const std::string& Part) const;
};

// Local date-time of the parts.
TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0,
             int MSec = 0);

}  // namespace tarvel::testutil
