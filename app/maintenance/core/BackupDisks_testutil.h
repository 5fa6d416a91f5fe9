#pragma once
// Fake removable disks for the copier's and the restorer's tests: numbered
// folders standing in for the disks of drive A: (TARVEL_DRIVE_A names the
// one "in the drive"), each holding 1,457,664 bytes, and a progress view
// whose answers to "Inserte disco No. n" put a disk in the drive.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/maintenance/core/CopyServices.h"

namespace tarvel::maintenance::testing {

inline constexpr std::int64_t kDiskBytes = 1457664;

// Disks under Root: disk n is the folder Root/disk<n>, made on demand.
class TFakeDisks : public IDriveService {
 public:
  explicit TFakeDisks(std::string Root, char Letter = 'A');
  ~TFakeDisks() override;
  // Puts disk n in the drive.
  void Insert(int Disk);
  int Inserted() const { return FInserted; }
  // Native folder of disk n.
  std::string Folder(int Disk) const;
  // Capacity minus the sizes of the files of the disk in the drive.
  std::int64_t FreeBytes(const std::string& Folder) override;
  std::int64_t Capacity = kDiskBytes;

 private:
  std::string FRoot;
  char FLetter;
  int FInserted = 0;
};

// Records what is shown and answers the questions.
class TScriptedView : public ICopyProgress {
 public:
  explicit TScriptedView(TFakeDisks* Disks = nullptr) : FDisks(Disks) {}
  // Disks to insert at the next disk prompts, in order; 0 answers Cancel.
  // When the list runs out, the disk asked for is inserted.
  std::deque<int> Inserts;
  // Answers to the Yes/No questions, in order (Yes when it runs out); a
  // Yes also inserts the next disk of Inserts.
  std::deque<TAnswer> YesNo;
  std::vector<std::string> Questions, Informations, Warnings;

  TAnswer Confirm(const std::string& Text, TQuestion Buttons) override;
  void Inform(const std::string& Text) override { Informations.push_back(Text); }
  void Warn(const std::string& Text) override { Warnings.push_back(Text); }

 private:
  TFakeDisks* FDisks;
};

// Runs Work, which must raise shell::ErrorHandles with Message.
void ExpectErrorHandles(const std::function<void()>& Work, const std::string& Message);

// Writes Size bytes of a pattern depending on Seed into the native path.
void WritePatternFile(const std::string& NativePath, std::int64_t Size, unsigned Seed);
std::string ReadWholeFile(const std::string& NativePath);
// The names of the files in a native folder, sorted.
std::vector<std::string> FolderNames(const std::string& NativeFolder);

}  // namespace tarvel::maintenance::testing
