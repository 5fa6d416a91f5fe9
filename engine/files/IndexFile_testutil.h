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

// The table files' temporary folder, raw file access and error capture.
using testutil::ErrorOf;
using testutil::ReadFileBytes;
using testutil::TTempFolder;
using testutil::WriteFileBytes;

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

// A fresh page of File initialised for the index at DefinitionPos.
std::unique_ptr<TPage> NewPage(TIndexFile& File, std::uint8_t DefinitionPos);

}  // namespace tarvel::indextest
