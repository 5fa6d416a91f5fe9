#pragma once
// Moving menu permission lists between a table's BLOB fields and the
// in-memory arrays of the users window, and the window's temporary menu
// file.
//
// The users window passes every list of the users table through its
// temporary file "US_" + a random number (0..2,147,483,646, no extension)
// in the company temporary folder (DirectorioBase + DirectorioLocal); lists
// of profiles are written from memory. The bytes stored are the same
// either way (MenuPermissions.h).

#include <functional>
#include <string>

#include "app/shell/core/MenuPermissions.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::config {

// A random number in 0..2,147,483,646 (the numbers of temporary names and
// of new profiles' keys).
int RandomKeyNumber();

// The temporary menu file. The name is drawn when the object is made; the
// file is created on first use with O_EXCL (a name that exists already,
// made by another process, is never reused: a new number is drawn), and
// removed by Remove() or the destructor when it exists.
// Threads: one owner.
class TMenuTempFile {
 public:
  // Folder: a path text ending in "\". Draw: the number source (tests).
  explicit TMenuTempFile(std::string Folder, std::function<int()> Draw = RandomKeyNumber);
  ~TMenuTempFile();
  TMenuTempFile(const TMenuTempFile&) = delete;
  TMenuTempFile& operator=(const TMenuTempFile&) = delete;

  // "US_" + the number.
  const std::string& FileName() const { return FName; }
  // The path text of the file.
  std::string PathText() const { return FFolder + FName; }
  // Replaces the file's contents by Bytes. Raises shell::ErrorHandles when
  // the file cannot be made or written.
  void Save(const std::string& Bytes);
  // The file's bytes (empty when it was never saved).
  std::string Load() const;
  void Remove();

 private:
  std::string FFolder;
  std::string FName;
  std::function<int()> FDraw;
  bool FCreated = false;
};

// TUsersMainForm.WriteMenuBlob: builds the list of Entries and stores it
// in the BLOB FieldName of Table's current record (in edit or insert
// state). With Temp the bytes pass through the temporary file, without it
// (profiles) they go from memory.
void WriteMenuBlob(const shell::TMenuPermissionArray& Entries, TTarvelTable& Table, const std::string& FieldName,
                   TMenuTempFile* Temp);

// TUsersMainForm.ReadMenuBlob: fills Entries from the BLOB FieldName of
// Table's current record through the temporary file. The array is emptied
// first (an empty BLOB leaves it empty).
void ReadMenuBlob(TTarvelTable& Table, const std::string& FieldName, shell::TMenuPermissionArray& Entries,
                  TMenuTempFile& Temp);

}  // namespace tarvel::config
