#pragma once
// Test helper for processes killed while they write tables: a file system
// seam that kills the process (SIGKILL) at its Nth step.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"

namespace tarvel::testutil {

// Installed for its lifetime. The steps counted are the writes (pwrite,
// truncate) and, with CountRenames, the renames, links and deletions of
// files too.
// With HalfWrite a write that is the Nth step writes half of its bytes
// before the kill. Each step counted is noted as a line of Steps: "write"
// or "truncate" with the extension of the file's name ("write .dat"),
// "rename", "link" or "delete".
class TKillAtWrite : public os::TFileSystem {
 public:
  TKillAtWrite(int KillAt, bool HalfWrite, bool CountRenames = false);
  ~TKillAtWrite() override;
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
  int FTruncate(int fd, off_t length) override;
  int RenameNoReplace(const char* from, const char* to) override;
  int RenameReplace(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Link(const char* from, const char* to) override;
  int LinkDescriptor(int fd, const char* to) override;

  const std::string& Steps() const { return FStepNotes; }
  // From now on a write that lies wholly within the file's present length
  // (a page rewritten in place, not an append) is noted "rewrite" instead
  // of "write" (it counts as a step alike).
  void NoteRewrites() { FNoteRewrites = true; }

 private:
  // Notes the step and answers whether it is the Nth.
  bool Due(const char* Kind, int fd = -1);
  int FKillAt;
  bool FHalfWrite;
  bool FCountRenames;
  bool FNoteRewrites = false;
  int FSteps = 0;
  std::string FStepNotes;
};

// Runs Prepare and then Work in a child process, Work under a
// TKillAtWrite(KillAt, no half write, renames counted, rewrites noted), and
// answers the child's exit status (Work's answer, 100 when killed). With
// Notes, the notes of the steps of a child that ran to its end come back
// (through the file NotesFile).
int RunKilledAtWrite(int KillAt, const std::function<void()>& Prepare, const std::function<int()>& Work,
                     const std::string& NotesFile, std::vector<std::string>* Notes = nullptr);

}  // namespace tarvel::testutil
