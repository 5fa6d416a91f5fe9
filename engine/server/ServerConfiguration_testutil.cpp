/*
 * Builds engine configurations for tests on file names inside a test folder, with their log text
 * and clock tied to the fixture. Make only gives the configuration its file name, while Load also
 * reads that file. The log and clock callbacks hold a pointer to the fixture, so the fixture must
 * stay alive and in place as long as a configuration it returned may call them.
 */
#include "engine/server/ServerConfiguration_testutil.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"

namespace tarvel::testutil {

TConfigFixture::TConfigFixture() {
  std::string folder;
  if (!os::PathTextFromNative(Folder.Path(), folder)) throw std::runtime_error("no path text");
  FileName = folder + "\\server.scf";
  BackupName = folder + "\\server.scb";
}

std::unique_ptr<TConfiguration> TConfigFixture::Make(const std::string& Password) {
  TConfigurationSettings settings;
  settings.Password = Password;
  auto config = std::make_unique<TConfiguration>(
      settings, nullptr,
      [this](TLogCategory, TLogEventType, const std::string& Text) { LogLines.push_back(Text); },
      [this] { return Clock; });
  config->SetConfigFile(FileName);
  return config;
}

std::unique_ptr<TConfiguration> TConfigFixture::Load(const std::string& Password) {
  auto config = Make(Password);
  config->ReadFromFile();
  return config;
}

std::string TConfigFixture::FileBytes(const std::string& PathText) const {
  std::vector<std::uint8_t> bytes;
  os::ReadWholeFile(os::NativePath(PathText), bytes, os::DefaultFileSystem());
  return std::string(bytes.begin(), bytes.end());
}

bool TConfigFixture::LogHas(const std::string& Part) const {
  for (const auto& line : LogLines)
    if (line.find(Part) != std::string::npos) return true;
  return false;
}

TDateTime At(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec) {
  TDateTime date = 0, time = 0;
  // Parts that do not encode throw, so a mistyped test date stops the test at once.
  if (!TryEncodeDate(Year, Month, Day, date) || !TryEncodeTime(Hour, Minute, Second, MSec, time))
    throw std::runtime_error("bad date");
  return date + time;
}

}  // namespace tarvel::testutil
