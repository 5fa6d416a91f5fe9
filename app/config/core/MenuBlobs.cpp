/*
 * Carries menu permission lists between in-memory arrays and a table's BLOB fields. Writing builds
 * the bytes, passes them through a TMenuTempFile if one is given, and stores them; reading saves
 * the BLOB to the file first and parses what is loaded back. FCreated ties the file's steps
 * together: it turns true once Save has made a file of its own, and until then Load gives no bytes
 * and Remove touches nothing.
 */
#include "app/config/core/MenuBlobs.h"

#include <cerrno>
#include <random>

#include "app/shell/core/Exceptions.h"
#include "app/shell/data/EngineTables.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::config {

int RandomKeyNumber() {
  // Each thread has its own engine, seeded once, so no lock is needed here.
  static thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 2147483646)(engine);
}

TMenuTempFile::TMenuTempFile(std::string Folder, std::function<int()> Draw)
    : FFolder(std::move(Folder)), FDraw(std::move(Draw)) {
  FName = "US_" + std::to_string(FDraw());
}

TMenuTempFile::~TMenuTempFile() { Remove(); }

void TMenuTempFile::Save(const std::string& Bytes) {
  os::TOSFile file;
  if (!FCreated) {
    // A name that exists belongs to someone else: draw another.
    int tries = 0;
    while (!file.Create(os::NativePathFromUtf8(PathText()), true, false)) {
      // Only a name clash is worth another draw; other errors, and the 101st clash, end in the
      // exception.
      if (errno != EEXIST || ++tries > 100) throw shell::ErrorHandles("No se puede crear el archivo temporal de menús.");
      FName = "US_" + std::to_string(FDraw());
    }
    FCreated = true;
  } else if (!file.Create(os::NativePathFromUtf8(PathText()), false, false)) {
    throw shell::ErrorHandles("No se puede crear el archivo temporal de menús.");
  }
  if (!Bytes.empty() &&
      file.Write(Bytes.data(), static_cast<std::int64_t>(Bytes.size()), 0) != static_cast<std::int64_t>(Bytes.size()))
    throw shell::ErrorHandles("No se puede escribir el archivo temporal de menús.");
}

std::string TMenuTempFile::Load() const {
  if (!FCreated) return std::string();
  os::TOSFile file;
  if (!file.Open(os::NativePathFromUtf8(PathText()), true, false, true))
    throw shell::ErrorHandles("No se puede leer el archivo temporal de menús.");
  const std::int64_t size = file.Size();
  if (size < 0) throw shell::ErrorHandles("No se puede leer el archivo temporal de menús.");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // A short read counts as a failure, so a list cut off in the middle is not handed on for
  // parsing.
  if (size > 0 && file.Read(bytes.data(), size, 0) != size)
    throw shell::ErrorHandles("No se puede leer el archivo temporal de menús.");
  return bytes;
}

void TMenuTempFile::Remove() {
  // Before a successful Save the name may be another process's file, so nothing is deleted.
  if (!FCreated) return;
  os::DeleteFile(os::NativePathFromUtf8(PathText()));
  FCreated = false;
}

void WriteMenuBlob(const shell::TMenuPermissionArray& Entries, TTarvelTable& Table, const std::string& FieldName,
                   TMenuTempFile* Temp) {
  std::string bytes = shell::BuildMenuList(Entries);
  if (Temp != nullptr) {
    Temp->Save(bytes);
    bytes = Temp->Load();
  }
  shell::WriteBlob(Table, FieldName, bytes);
}

void ReadMenuBlob(TTarvelTable& Table, const std::string& FieldName, shell::TMenuPermissionArray& Entries,
                  TMenuTempFile& Temp) {
  Temp.Save(shell::ReadBlob(Table, FieldName));
  shell::ParseMenuList(Temp.Load(), Entries);
}

}  // namespace tarvel::config
