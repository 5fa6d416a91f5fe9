#pragma once
// Test helpers for the table files: a fake shared table (the files' owner)
// with a real cipher, a log, and a queued remote reply; a temporary folder;
// field definition builders; raw file access; and the BLOB chain walk that
// the cursor performs, written on the files' operations.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/BlobFile.h"
#include "engine/files/DataFile.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldDefinition.h"
#include "engine/files/TableFileOwner.h"

namespace tarvel::testutil {

// A fresh folder under $TARVEL_TEST_TMP (or /tmp), removed with its files.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

// Gives the engine object the limits and lock layout the files use, when
// it has not been initialised.
void PrepareEngineSettings();

class TTestTableOwner : public TTableFileOwner {
 public:
  TTestTableOwner();
  ~TTestTableOwner() override;

  // Makes DataFile (and BlobFile) for files Base + ".dat" / ".blb".
  void MakeFiles(const std::string& Base);
  // Keys the table's cipher with the digest of Password.
  void SetPassword(const std::string& Password);
  // The digest of the current password enciphered with its own cipher, as
  // a data header keeps it.
  void EncipheredDigest(std::uint8_t (&Digest)[16]);

  std::unique_ptr<TDataFile> Data;
  std::unique_ptr<TBlobFile> Blob;

  // ---- TTableFileOwner ----------------------------------------------------
  std::string ProperTableName() const override { return "customer"; }
  std::string ProperDataDirectoryName() const override { return "Empre001"; }
  bool InTransaction() const override { return false; }
  bool KeepsChangesCached() const override { return KeepChanges; }
  bool WrittenTo() const override { return FWrittenTo; }
  void SetWrittenTo(bool Value) override { FWrittenTo = Value; }
  bool ForceBufferFlush() const override { return false; }
  bool ReadLockForCacheMiss(TDataCursor*) override { return false; }
  TDataFile* DataFile() const override { return Data.get(); }
  void Encrypt(void* Buffer, std::int32_t BufferSize) override;
  void Decrypt(void* Buffer, std::int32_t BufferSize) override;
  void DecryptParts(void* Buffer, std::int32_t BufferSize,
                    std::span<const TCipherPart> Parts) override;
  void VerifyDigest(const std::uint8_t (&Digest)[16]) override;
  std::int32_t RecordReadAhead(TDataCursor*, std::uint8_t, std::int32_t) override {
    return RecordsReadAhead;
  }
  std::int32_t BlobReadAheadBlocks(TDataCursor*) override { return 1; }
  void DoLog(TDataCursor*, const std::string& Text) override { Log.push_back(Text); }
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize) override;
  void UnpackString(std::string& Text) override;
  std::int32_t LocalUnpack(TDataCursor*, void* Buffer, std::int32_t BufferSize) override;
  Currency RemoteEngineVersion() const override { return RemoteVersion; }
  void InitializePassword(const std::string& Password) override { RemotePassword = Password; }

  // ---- test state ------------------------------------------------------------
  bool FWrittenTo = false;
  // Changes stay cached (and spill past the budget) as in a transaction.
  bool KeepChanges = false;
  // The records a miss reads in one go when its reader reads ahead.
  std::int32_t RecordsReadAhead = 1;
  std::vector<std::string> Log;
  // Reply parameters, taken in order by Unpack / UnpackString, and those of
  // the cursor's own copy (LocalUnpack).
  std::deque<std::vector<std::uint8_t>> Reply;
  std::deque<std::vector<std::uint8_t>> LocalReply;
  Currency RemoteVersion = 41600;
  std::string RemotePassword;

 private:
  void* FCipher = nullptr;
  std::string FPassword;
};

// A reply parameter holding the bytes of Value.
template <typename T>
std::vector<std::uint8_t> Param(const T& Value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&Value);
  return std::vector<std::uint8_t>(bytes, bytes + sizeof(T));
}

// A field definition with its DataSize set from type, sub type and length.
TFieldDefinition MakeField(std::uint16_t FieldNum, const std::string& Name, std::uint8_t DataType,
                           std::uint8_t SubType = 0, std::uint16_t Length = 0);
// Numbers the fields 1..n and lays their offsets out from 25.
void LayoutFields(std::vector<TFieldDefinition>& Fields);

std::vector<std::uint8_t> ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, std::int64_t Position,
                    const std::vector<std::uint8_t>& Bytes);
void TruncateFile(const std::string& Path, std::int64_t Size);
// The little-endian integer of Width bytes at Offset of Bytes.
std::int64_t LittleEndian(const std::vector<std::uint8_t>& Bytes, std::size_t Offset,
                          std::size_t Width);

// Runs Action and returns the engine error code it raised, 0 when none.
TEngineErrorCode ErrorOf(const std::function<void()>& Action);
// The engine error Action raises (code and message), 0 when none.
std::pair<TEngineErrorCode, std::string> FailureOf(const std::function<void()>& Action);

// The cursor's BLOB chain walk on the BLOB file's operations. Writing takes
// the existing chain from FirstBlock (0: a new chain, whose number is
// stored back) and new blocks from the free chain or the end; reading
// raises 8963 for a number outside the blocks in use or a loop, 8711 for a
// chain shorter than its total length; Changed reports a first block with
// another signature.
void WriteBlobChain(TBlobFile& File, std::int32_t& FirstBlock, std::int32_t Signature,
                    const std::vector<std::uint8_t>& Bytes);
std::vector<std::uint8_t> ReadBlobChain(TBlobFile& File, std::int32_t FirstBlock,
                                        std::int32_t Signature, bool& Changed);
// Takes a new block: the free chain's head or the end, initialised.
TBlock* GetFreeBlock(TBlobFile& File);

}  // namespace tarvel::testutil
