#pragma once
// Test helpers for the index file: a fake shared table (the file's owner)
// with a real cipher, a field list and a queued remote reply; a temporary
// folder; definition builders; raw file access.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ErrorCodes.h"
#include "engine/storage/IndexFile.h"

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

class TTestIndexOwner : public TIndexFileOwner {
 public:
  explicit TTestIndexOwner(std::int32_t PageSize = 1024);
  ~TTestIndexOwner() override;

  // Makes File for the file Path (not opened).
  void MakeFile(const std::string& Path);
  // Encrypted table whose cipher is keyed with the digest of Password.
  void SetPassword(const std::string& Password);
  void* Cipher() const { return FCipher; }

  std::unique_ptr<TIndexFile> File;
  std::int32_t PageSize;
  std::map<std::uint16_t, TFieldDefinition> Fields;
  std::deque<std::vector<std::uint8_t>> Reply;
  bool FWrittenTo = false;

  std::string ProperTableName() const override { return "orders"; }
  std::string ProperDataDirectoryName() const override { return "Empre001"; }
  bool InTransaction() const override { return false; }
  bool WrittenTo() const override { return FWrittenTo; }
  void SetWrittenTo(bool Value) override { FWrittenTo = Value; }
  bool ForceBufferFlush() const override { return false; }
  bool ReadLockForCacheMiss(TDataCursor*) override { return false; }
  std::int32_t IndexPageSize() const override { return PageSize; }
  bool Encrypted() const override { return FCipher != nullptr; }
  void Encrypt(void* Buffer, std::int32_t BufferSize) override;
  void Decrypt(void* Buffer, std::int32_t BufferSize) override;
  const TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t FieldNum) override;
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize) override;

 private:
  void* FCipher = nullptr;
};

// An index definition with a name and key fields; the rest zero.
TIndexDefinition MakeIndex(const std::string& Name, std::uint16_t KeySize, bool Unique,
                           std::uint8_t Compression, std::vector<std::uint16_t> KeyFields = {1},
                           bool NoKeyStatistics = false);
// A field definition of a type (for the key-field checks).
TFieldDefinition MakeField(std::uint16_t FieldNum, const std::string& Name, std::uint8_t DataType);
std::string NameOf(const TIndexDefinition& Definition);

std::vector<std::uint8_t> ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, std::int64_t Position,
                    const std::vector<std::uint8_t>& Bytes);

// Runs Action and returns the engine error code it raised, 0 when none.
TEngineErrorCode ErrorOf(const std::function<void()>& Action);

// A fresh page of File initialised for the index at DefinitionPos.
std::unique_ptr<TPage> NewPage(TIndexFile& File, std::uint8_t DefinitionPos);

}  // namespace tarvel::indextest
