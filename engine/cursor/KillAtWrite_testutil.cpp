/*
 * Counts the file system steps of a process and kills it at a chosen one, so that a test can look
 * at what a crash leaves on disk. The constructor installs the object as the process's file
 * system; the overrides note and count a step through Due, and a call that is not killed goes on
 * to the default file system. RunKilledAtWrite does this in a child process and gets the notes
 * back through a file, since the child's memory is out of the caller's reach.
 */
#include "engine/cursor/KillAtWrite_testutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/database/DataTable_testutil.h"

namespace tarvel::testutil {

TKillAtWrite::TKillAtWrite(int KillAt, bool HalfWrite, bool CountRenames)
    : FKillAt(KillAt), FHalfWrite(HalfWrite), FCountRenames(CountRenames) {
  os::SetFileSystem(this);
}

TKillAtWrite::~TKillAtWrite() { os::SetFileSystem(nullptr); }

bool TKillAtWrite::Due(const char* Kind, int fd) {
  FStepNotes += Kind;
  if (fd >= 0) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminating zero, so the path is built from the count n.
    const ssize_t n = ::readlink(link.c_str(), path, sizeof(path) - 1);
    if (n > 0) FStepNotes += " " + std::filesystem::path(std::string(path, n)).extension().string();
  }
  FStepNotes += '\n';
  // Steps count from 1: KillAt 1 stops at the first, and a KillAt above the number of steps lets
  // the work finish.
  return ++FSteps == FKillAt;
}

ssize_t TKillAtWrite::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  struct stat st;
  // Measured before the write, which may itself lengthen the file. With 4096 bytes present, 512
  // bytes at 3584 end at 4096 and are a rewrite; at 4096 they are a write.
  const bool inPlace = FNoteRewrites && ::fstat(fd, &st) == 0 && offset + static_cast<off_t>(count) <= st.st_size;
  if (Due(inPlace ? "rewrite" : "write", fd)) {
    if (FHalfWrite) (void)os::DefaultFileSystem().PWrite(fd, buffer, count / 2, offset);
    ::raise(SIGKILL);
  }
  return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
}

int TKillAtWrite::FTruncate(int fd, off_t length) {
  if (Due("truncate", fd)) ::raise(SIGKILL);
  return os::DefaultFileSystem().FTruncate(fd, length);
}

int TKillAtWrite::RenameNoReplace(const char* from, const char* to) {
  if (FCountRenames && Due("rename")) ::raise(SIGKILL);
  return os::DefaultFileSystem().RenameNoReplace(from, to);
}

int TKillAtWrite::RenameReplace(const char* from, const char* to) {
  if (FCountRenames && Due("rename")) ::raise(SIGKILL);
  return os::DefaultFileSystem().RenameReplace(from, to);
}

int TKillAtWrite::Unlink(const char* path) {
  if (FCountRenames && Due("delete")) ::raise(SIGKILL);
  return os::DefaultFileSystem().Unlink(path);
}

int TKillAtWrite::Link(const char* from, const char* to) {
  if (FCountRenames && Due("link")) ::raise(SIGKILL);
  return os::DefaultFileSystem().Link(from, to);
}

int TKillAtWrite::LinkDescriptor(int fd, const char* to) {
  if (FCountRenames && Due("link")) ::raise(SIGKILL);
  return os::DefaultFileSystem().LinkDescriptor(fd, to);
}

int RunKilledAtWrite(int KillAt, const std::function<void()>& Prepare, const std::function<int()>& Work,
                     const std::string& NotesFile, std::vector<std::string>* Notes) {
  // A killed child does not get as far as writing this file, so notes left by an earlier run would
  // be taken for its own.
  std::filesystem::remove(NotesFile);
  TChild child([&](TChild&) {
    Prepare();
    // Installed after Prepare, whose writes are thus neither counted nor killed.
    TKillAtWrite killer(KillAt, false, true);
    killer.NoteRewrites();
    const int status = Work();
    std::ofstream(NotesFile) << killer.Steps();
    return status;
  });
  const int status = child.Wait();
  if (Notes != nullptr) {
    Notes->clear();
    std::ifstream in(NotesFile);
    for (std::string note; std::getline(in, note);) Notes->push_back(note);
  }
  return status;
}

}  // namespace tarvel::testutil
