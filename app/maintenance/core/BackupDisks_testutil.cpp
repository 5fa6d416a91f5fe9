/*
 * Stands in for a floppy drive and its user in backup tests. TFakeDisks points the drive's
 * environment variable at a folder per disk, and TScriptedView answers prompts from its two
 * queues, inserting disks as a user would. The remaining helpers write, read and list test files
 * and check raised errors.
 */
#include "app/maintenance/core/BackupDisks_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/core/Exceptions.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"

namespace tarvel::maintenance::testing {

TFakeDisks::TFakeDisks(std::string Root, char Letter) : FRoot(std::move(Root)), FLetter(Letter) {}

// Clears the variable so that later tests do not see this drive.
TFakeDisks::~TFakeDisks() { ::unsetenv((std::string("TARVEL_DRIVE_") + FLetter).c_str()); }

std::string TFakeDisks::Folder(int Disk) const { return FRoot + "/disk" + std::to_string(Disk); }

void TFakeDisks::Insert(int Disk) {
  // The folder has to exist before the drive points to it.
  std::filesystem::create_directories(Folder(Disk));
  ::setenv((std::string("TARVEL_DRIVE_") + FLetter).c_str(), Folder(Disk).c_str(), 1);
  FInserted = Disk;
}

std::int64_t TFakeDisks::FreeBytes(const std::string&) {
  // No disk in the drive is reported as -1, distinct from 0 for a full one.
  if (FInserted == 0) return -1;
  std::int64_t used = 0;
  for (const auto& e : std::filesystem::directory_iterator(Folder(FInserted)))
    if (e.is_regular_file()) used += static_cast<std::int64_t>(e.file_size());
  return std::max<std::int64_t>(Capacity - used, 0);
}

// Each question is recorded before it is answered, so tests can check the wording and order.
TAnswer TScriptedView::Confirm(const std::string& Text, TQuestion Buttons) {
  Questions.push_back(Text);
  if (Buttons == TQuestion::YesNo) {
    TAnswer a = TAnswer::Yes;
    if (!YesNo.empty()) {
      a = YesNo.front();
      YesNo.pop_front();
    }
    // Yes to "Sustituya el disco": the next disk of the list goes in.
    if (a == TAnswer::Yes && !Inserts.empty() && FDisks) {
      FDisks->Insert(Inserts.front());
      Inserts.pop_front();
    }
    return a;
  }
  if (Buttons == TQuestion::Ok) return TAnswer::Ok;
  // "Inserte disco No. n en la unidad A: ..."
  const std::string lead = "Inserte disco No. ";
  int asked = 0;
  // For "Inserte disco No. 3 en ..." atoi stops at the blank and gives 3. Another text leaves 0,
  // which means Cancel unless Inserts supplies a disk.
  if (Text.rfind(lead, 0) == 0) asked = std::atoi(Text.c_str() + lead.size());
  int disk = asked;
  if (!Inserts.empty()) {
    disk = Inserts.front();
    Inserts.pop_front();
  }
  if (disk == 0) return TAnswer::Cancel;
  if (FDisks) FDisks->Insert(disk);
  return TAnswer::Ok;
}

void ExpectErrorHandles(const std::function<void()>& Work, const std::string& Message) {
  try {
    Work();
    ADD_FAILURE() << "no error, " << Message << " expected";
  } catch (const shell::ErrorHandles& e) {
    EXPECT_EQ(e.Message(), Message);
  }
}

void WritePatternFile(const std::string& NativePath, std::int64_t Size, unsigned Seed) {
  std::string bytes(static_cast<std::size_t>(Size), '\0');
  // Unsigned arithmetic wraps at 32 bits, so a seed and size give the same bytes each time. Seed 0
  // starts at 1, the next x is 1015568748, and its top byte is 60.
  std::uint32_t x = Seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<char>(x >> 24);
  }
  std::ofstream(NativePath, std::ios::binary) << bytes;
}

std::string ReadWholeFile(const std::string& NativePath) {
  std::vector<std::uint8_t> bytes;
  os::ReadWholeFile(NativePath, bytes, os::DefaultFileSystem());
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> FolderNames(const std::string& NativeFolder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(NativeFolder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarvel::maintenance::testing
