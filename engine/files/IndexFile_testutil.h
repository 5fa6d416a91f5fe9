#pragma once
// Test helpers for the index file: a fake shared table (the file's owner)
// with a real cipher, a field list and a queued remote reply; a temporary
// folder; definition builders; raw file access.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/files/IndexFile.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel::indextest {

// A fresh folder under $TARVEL_TEST_TMP (or /tmp), removed with its files.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  std::string File(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

// The shared table of the index file: the table files' test owner, whose
// data file (not on disk) carries the index page size, the encryption flag
// and the fields.
class TTestIndexOwner : public testutil::TTestTableOwner {
 public:
  explicit TTestIndexOwner(std::int32_t PageSize = 1024);
  ~TTestIndexOwner() override;

  // Makes File for the file Path (not opened).
  void MakeFile(const std::string& Path);
  // The data header's index page size.
  void SetPageSize(std::int32_t Value);
  std::int32_t PageSize() const { return Data->IndexPageSize(); }
  // Encrypted table whose cipher is keyed with the digest of Password.
  void SetPassword(const std::string& Password);
  void SetFields(std::vector<TFieldDefinition> Fields);

  std::unique_ptr<TIndexFile> File;
};

// An index definition with a name and key fields; the rest zero.
TIndexDefinition MakeIndex(const std::string& Name, std::uint16_t KeySize, bool Unique,
                           std::uint8_t Compression, std::vector<std::uint16_t> KeyFields = {1},
                           bool NoKeyStatistics = false);
std::string NameOf(const TIndexDefinition& Definition);

std::vector<std::uint8_t> ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, std::int64_t Position,
                    const std::vector<std::uint8_t>& Bytes);

// Runs Action and returns the engine error code it raised, 0 when none.
TEngineErrorCode ErrorOf(const std::function<void()>& Action);

// A fresh page of File initialised for the index at DefinitionPos.
std::unique_ptr<TPage> NewPage(TIndexFile& File, std::uint8_t DefinitionPos);

}  // namespace tarvel::indextest
