// A table whose files are damaged beyond their headers: a table t
// (a INTEGER, b VARCHAR(20), c MEMO, primary key a, index on b) of eight
// rows (one page of each index, memos of 37 to 296 bytes) is made once;
// each input overwrites bytes of its data, index or BLOB file (or cuts it),
// then opens the table and reads it: a table cursor walks it forwards and
// backwards on one of its indexes, and an SQL statement (the cursor still
// open) searches it by key, sorts it or reads its memos.
//
// Checked for any input: every outcome is a result or an engine error; a
// walk ends within the records the data file can hold; no sanitizer
// finding, no hang.
//
// Input: byte 0 picks the file (bits 0-1: data, index, BLOB), whether it
// is cut (bit 2: at the first change's offset), the index of the walk
// (bits 3-4) and the statement (bits 5-7); then changes of a
// 2-byte offset (modulo the file's size), a 1-byte length and the bytes
// written there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/sql/QueryStatement.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/PathText.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

// Few rows: every page of the files is one an input may damage, and each
// input walks and sorts little.
constexpr int kRows = 8;

struct TTemplate {
  std::string Folder;  // native
  std::string Text;    // path text
  // The table's files as made: name and bytes, in name order.
  std::vector<std::pair<std::string, std::string>> Files;
};

std::string ReadAll(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RunSql(TDataDirectory* Directory, const std::string& Sql, std::int64_t MostRows) {
  auto statement = std::make_unique<TQueryStatement>(Directory);
  statement->PrepareStatement(Sql, 1, 1);
  TDataCursor* result = nullptr;
  std::string plan;
  statement->ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
  if (result == nullptr) return;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(result->RecordSize()) + 1, 0);
  result->SetToBegin();
  std::int64_t n = 0;
  while (result->GetNextRecord(row.data()) == 0)
    if (++n > MostRows) Finding("a result longer than the table can hold: " + Sql);
}

const TTemplate& Template() {
  static const TTemplate made = [] {
    TTemplate t;
    t.Folder = ScratchFolder() + "/damaged";
    std::filesystem::create_directories(t.Folder);
    if (!os::PathTextFromNative(t.Folder, t.Text)) Finding("no path text");
    TDataSession session(&GetDataEngine());
    TDataDirectory* directory = session.OpenDataDirectory("Damaged", t.Text, false, false, true);
    std::vector<std::string> sql = {"CREATE TABLE t (a INTEGER, b VARCHAR(20), c MEMO, PRIMARY KEY (a))",
                                    "CREATE INDEX ByB ON t (b)"};
    for (int i = 1; i <= kRows; ++i)
      sql.push_back("INSERT INTO t VALUES (" + std::to_string(i * 7 % 101) + ", 'nombre " + std::to_string(i) +
                    "', '" + std::string(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('a' + i % 26)) +
                    "')");
    for (const std::string& s : sql)
      if (EngineErrorOf([&] { RunSql(directory, s, 0); }) != "") Finding("cannot run " + s);
    session.CloseDataDirectory(directory, true);
    for (const auto& entry : std::filesystem::directory_iterator(t.Folder))
      t.Files.emplace_back(entry.path().filename().string(), ReadAll(entry.path()));
    std::sort(t.Files.begin(), t.Files.end());
    return t;
  }();
  return made;
}

// The table file of a kind (by extension), or -1.
int FileOf(const TTemplate& T, const char* Extension) {
  for (std::size_t i = 0; i < T.Files.size(); ++i) {
    const std::string& name = T.Files[i].first;
    if (name.size() < 4) continue;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (tail == Extension) return static_cast<int>(i);
  }
  return -1;
}

void Walk(TDataCursor& Cursor, std::int64_t MostRecords) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(Cursor.RecordSize()) + 1, 0);
  Cursor.SetToBegin();
  std::int64_t n = 0;
  while (Cursor.GetNextRecord(row.data()) == 0)
    if (++n > MostRecords) Finding("a walk forwards does not end");
  Cursor.SetToEnd();
  n = 0;
  while (Cursor.GetPriorRecord(row.data()) == 0)
    if (++n > MostRecords) Finding("a walk backwards does not end");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  Template();
  return 0;
}

namespace {

// The name of the folder's lock file, which the open directory holds.
bool IsLockFile(std::string_view Name) {
  const std::string& lock = GetDataEngine().LockFileName;
  if (Name.size() != lock.size()) return false;
  for (std::size_t i = 0; i < Name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(Name[i])) != std::tolower(static_cast<unsigned char>(lock[i])))
      return false;
  return true;
}

// One of the table's files as made (the name as the template spells it):
// Its index in T.Files, or -1.
int TableFileOf(const TTemplate& T, std::string_view Name) {
  for (std::size_t i = 0; i < T.Files.size(); ++i)
    if (T.Files[i].first == Name) return IsLockFile(Name) ? -1 : static_cast<int>(i);
  return -1;
}

// Whether a listed entry is a plain file (a link followed to its target).
bool IsPlainFile(const std::string& Folder, const dirent& Entry) {
  if (Entry.d_type == DT_REG) return true;
  if (Entry.d_type != DT_LNK && Entry.d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::stat((Folder + "/" + Entry.d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The harness's own descriptors of the table's files, kept from input to
// input (an open and a close of each file less per input), each with the
// file it was opened on; one whose name the folder's listing shows on
// another file (an index made again under the name) is opened again.
struct TKeptFile {
  int Descriptor = -1;
  ino_t Inode = 0;
};

// Makes the file at Path hold Bytes: written over from its start and cut
// at their end (not emptied first: the file system then keeps the file's
// pages instead of freeing them and taking new zeroed ones at each input).
// Listed: the inode the folder's listing showed under the name (0: none).
void WriteFile(TKeptFile& File, const std::string& Path, ino_t Listed, const std::string& Bytes) {
  if (File.Descriptor >= 0 && (Listed == 0 || Listed != File.Inode)) {
    ::close(File.Descriptor);
    File.Descriptor = -1;
  }
  if (File.Descriptor < 0) {
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return;
    }
    File = {fd, st.st_ino};
  }
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = ::pwrite(File.Descriptor, Bytes.data() + done, Bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A failure leaves other bytes, as a failed write does: the input then
  // tests those.
  [[maybe_unused]] const int cut = ::ftruncate(File.Descriptor, static_cast<off_t>(done));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const TTemplate& t = Template();
  // The session and the folder's directory stay open from input to input
  // (their opening and closing, the lock file and the folder's recovery
  // scan, took a tenth of an input); no table of the folder stays open
  // while its files are written again: a source table the directory keeps
  // after a statement goes back first, and a directory still holding a
  // table (an input's failure may leave one) is closed and opened anew.
  static TDataSession session(&GetDataEngine());
  static TDataDirectory* directory = nullptr;
  // The session's private folder, where a statement makes its result
  // table, stays open as well: a statement then takes the folder open, and
  // the emptied result table its folder keeps for the next result of the
  // same layout, instead of opening the folder (lock file, recovery scan),
  // making the result's files and closing it all again at every input.
  static TDataDirectory* const results = session.OpenDataDirectory({}, session.PrivateDirectory(), false, false, false);
  (void)results;
  if (directory != nullptr) {
    RaisesEngineError([&] { directory->GiveBackAllIdleTables(); });
    if (directory->HasOpenTables() || directory->IdleTableCount() > 0) {
      RaisesEngineError([&] { session.CloseDataDirectory(directory, true); });
      directory = nullptr;
    }
  }
  static const char* const kExtensions[] = {".dat", ".idx", ".blb", ".dat"};
  const int chosen = FileOf(t, kExtensions[Data[0] & 3]);
  std::error_code ignored;
  // The table's files stay in the folder and are written over in place
  // below (no unlink and new entry for each of them per input); only what
  // else the folder holds goes (a file with one unlink, a folder, none
  // expected, emptied after its unlink failed; the entry's type comes from
  // the listing itself), and the lock file while no directory holds it.
  // The folder's entries change only where an input's open changed them
  // (an index made again, a journal), as a database folder's do. The
  // folder is read with readdir (the standard library's iterator built
  // path objects, about forty allocations an input) and the files are
  // written with plain system calls (a file stream allocated its buffer).
  static std::vector<TKeptFile> kept(t.Files.size());
  std::vector<ino_t> listed(t.Files.size(), 0);
  if (DIR* folder = ::opendir(t.Folder.c_str())) {
    std::vector<std::string> others;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (IsLockFile(name)) {
        if (directory == nullptr) others.emplace_back(name);
        continue;
      }
      const int file = TableFileOf(t, name);
      if (file >= 0 && IsPlainFile(t.Folder, *entry)) {
        listed[static_cast<std::size_t>(file)] = entry->d_ino;
        continue;
      }
      others.emplace_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : others) {
      const std::string path = t.Folder + "/" + name;
      if (::unlink(path.c_str()) != 0 && (errno == EISDIR || errno == EPERM))
        std::filesystem::remove_all(path, ignored);
    }
  }
  std::int64_t dataBytes = 0;
  // Only the chosen file is copied to be changed (into a buffer kept from
  // input to input); the others are written from the template as they stand.
  static std::string changed;
  for (std::size_t i = 0; i < t.Files.size(); ++i) {
    if (IsLockFile(t.Files[i].first)) continue;
    const bool isChosen = static_cast<int>(i) == chosen && !t.Files[i].second.empty();
    if (isChosen) changed = t.Files[i].second;
    const std::string& bytes = isChosen ? changed : t.Files[i].second;
    if (isChosen) {
      bool first = true;
      std::size_t pos = 1;
      while (pos + 3 <= Size && !changed.empty()) {
        const std::size_t offset = (static_cast<std::size_t>(Data[pos]) | static_cast<std::size_t>(Data[pos + 1]) << 8) %
                                   changed.size();
        const std::size_t length = std::min<std::size_t>(Data[pos + 2], Size - pos - 3);
        pos += 3;
        if ((Data[0] & 4) != 0 && first) changed.resize(offset);
        first = false;
        for (std::size_t k = 0; k < length && offset + k < changed.size(); ++k)
          changed[offset + k] = static_cast<char>(Data[pos + k]);
        pos += length;
      }
    }
    WriteFile(kept[i], t.Folder + "/" + t.Files[i].first, listed[i], bytes);
    if (static_cast<int>(i) == FileOf(t, ".dat")) dataBytes = static_cast<std::int64_t>(bytes.size());
  }

  // At most one record per 8 bytes of the data file, however damaged.
  const std::int64_t most = dataBytes / 8 + 1;
  if (directory == nullptr &&
      RaisesEngineError([&] { directory = session.OpenDataDirectory("Damaged", t.Text, false, false, true); })) {
    directory = nullptr;
    return 0;
  }
  const std::uint8_t index = static_cast<std::uint8_t>((Data[0] >> 3) % 3);
  // The statement runs while the cursor still holds the table, as a
  // program's query beside an open grid does: it takes the table the
  // cursor opened (one open of the damaged files per input, not two). A
  // table the cursor could not open, the statement opens itself.
  std::unique_ptr<TDataCursor> cursor;
  RaisesEngineError([&] {
    cursor = std::make_unique<TDataCursor>(directory, false);
    cursor->SetTableName("t");
    cursor->OpenCursor(false, false);
    if (index > 0) cursor->SetIndexPos(index);
    Walk(*cursor, most);
  });
  static const char* const kStatements[] = {
      "SELECT * FROM t WHERE a = 49", "SELECT a, b FROM t WHERE a BETWEEN 10 AND 40",
      "SELECT * FROM t WHERE b = 'nombre 7'", "SELECT b, c FROM t ORDER BY b DESC", "SELECT COUNT(*), MAX(c) FROM t"};
  RaisesEngineError([&] { RunSql(directory, kStatements[(Data[0] >> 5) % 5], most); });
  cursor.reset();
  return 0;
}
