/*
 * Fixtures for tests of the data and BLOB files: a temporary folder, engine settings, a table
 * owner with a real cipher, and helpers that read or alter files on disk. The owner answers the
 * files' calls from its own state: SetPassword must run before anything is enciphered, and the
 * reply queues must be filled before an unpack call. The BLOB chain helpers go through the file's
 * cache instead, holding each block they get until they put it back.
 */
#include "engine/files/TableFile_testutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/MD5.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"

namespace tarvel::testutil {

// TARVEL_TEST_TMP chooses the parent folder; unset or empty, it falls back to /tmp. mkdtemp writes
// the folder's unique name over the six X's, so it is given a writable, null-terminated copy of
// the pattern.
TTempFolder::TTempFolder() {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::string pattern = std::string(root != nullptr && *root != 0 ? root : "/tmp") +
                        "/tarvel_tablefile_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = buffer.data();
}

TTempFolder::~TTempFolder() {
  // With an error code passed in, a failed removal is not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

// An engine that is already initialized keeps its settings, so this can run for every owner made.
void PrepareEngineSettings() {
  TDataEngine& engine = GetDataEngine();
  if (engine.Initialized()) return;
  engine.MaximumFileSize = std::int64_t{64} << 20;
  engine.MaximumNumRecords = INT32_MAX - 1;
  engine.RecordLockByte = 0x7FFFFFFFFFFFFFFFLL - 0x10000000LL;
  engine.RecordLockRange = 0x7FFFFFFF;
  engine.SemaphoreLockByte = 0x7FFFFFFFFFFFFFFFLL - 0x400LL;
  engine.SemaphoreLockRange = 1024;
}

// ---- owner ----------------------------------------------------------------------

TTestTableOwner::TTestTableOwner() { PrepareEngineSettings(); }

TTestTableOwner::~TTestTableOwner() {
  // The files go before the cipher, because they reach it through this owner.
  Blob.reset();
  Data.reset();
  FreeCryptoData(FCipher);
}

void TTestTableOwner::MakeFiles(const std::string& Base) {
  Data = std::make_unique<TDataFile>(this);
  Data->SetFileName(Base + ".dat");
  Blob = std::make_unique<TBlobFile>(this);
  Blob->SetFileName(Base + ".blb");
}

// The cipher's key is the 16-byte MD5 digest of the password. A second call replaces the cipher,
// so bytes enciphered under the earlier password need that password set again.
void TTestTableOwner::SetPassword(const std::string& Password) {
  FreeCryptoData(FCipher);
  FPassword = Password;
  TMD5Digest digest;
  MD5String(Password, digest);
  std::uint8_t key[16];
  MD5DigestToBytes(digest, key);
  std::int32_t bytes = 0;
  GetDataEngine().CryptoInit(key, sizeof(key), FCipher, bytes);
}

// Makes the value that VerifyDigest accepts, for a test to place in a data header. Needs
// SetPassword first: without a cipher, Encrypt throws.
void TTestTableOwner::EncipheredDigest(std::uint8_t (&Digest)[16]) {
  TMD5Digest digest;
  MD5String(FPassword, digest);
  MD5DigestToBytes(digest, Digest);
  Encrypt(Digest, sizeof(Digest));
}

void TTestTableOwner::Encrypt(void* Buffer, std::int32_t BufferSize) {
  // A logic_error is not an engine error, so ErrorOf and FailureOf let it through and a missing
  // SetPassword cannot pass for an expected failure.
  if (FCipher == nullptr) throw std::logic_error("no cipher");
  GetDataEngine().Encrypt(FCipher, Buffer, BufferSize);
}

void TTestTableOwner::Decrypt(void* Buffer, std::int32_t BufferSize) {
  if (FCipher == nullptr) throw std::logic_error("no cipher");
  GetDataEngine().Decrypt(FCipher, Buffer, BufferSize);
}

void TTestTableOwner::DecryptParts(void* Buffer, std::int32_t BufferSize,
                                   std::span<const TCipherPart> Parts) {
  if (FCipher == nullptr) throw std::logic_error("no cipher");
  GetDataEngine().DecryptParts(FCipher, Buffer, BufferSize, Parts);
}

// Tries just the one password given to SetPassword, with no search and no prompt. Digest is
// deciphered in a copy and compared with that password's own digest; with no cipher set it is
// refused at once.
void TTestTableOwner::VerifyDigest(const std::uint8_t (&Digest)[16]) {
  if (FCipher != nullptr) {
    std::uint8_t plain[16];
    std::memcpy(plain, Digest, sizeof(plain));
    Decrypt(plain, sizeof(plain));
    TMD5Digest expected;
    MD5String(FPassword, expected);
    if (MD5DigestFromBytes(plain) == expected) return;
  }
  GetDataEngine().RaiseError(TARVEL_NOTSUFFTABLERIGHTS, ProperTableName());
}

namespace {

// Takes the front parameter off the queue whole, even when it does not fit: a 10-byte parameter
// read into a 4-byte buffer copies 4 bytes, returns 10, and the other 6 are gone. A negative
// BufferSize counts as 0.
std::int32_t TakeParam(std::deque<std::vector<std::uint8_t>>& Queue, void* Buffer,
                       std::int32_t BufferSize) {
  if (Queue.empty()) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  const std::vector<std::uint8_t> param = std::move(Queue.front());
  Queue.pop_front();
  const std::size_t copied = std::min<std::size_t>(param.size(), std::max(BufferSize, 0));
  if (copied > 0) std::memcpy(Buffer, param.data(), copied);
  return static_cast<std::int32_t>(param.size());
}

}  // namespace

std::int32_t TTestTableOwner::Unpack(void* Buffer, std::int32_t BufferSize) {
  return TakeParam(Reply, Buffer, BufferSize);
}

void TTestTableOwner::UnpackString(std::string& Text) {
  if (Reply.empty()) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  Text.assign(Reply.front().begin(), Reply.front().end());
  Reply.pop_front();
}

// The cursor is ignored: all cursors share the one LocalReply queue, which is separate from Reply.
std::int32_t TTestTableOwner::LocalUnpack(TDataCursor*, void* Buffer, std::int32_t BufferSize) {
  return TakeParam(LocalReply, Buffer, BufferSize);
}

// ---- definitions and files ----------------------------------------------------------------

TFieldDefinition MakeField(std::uint16_t FieldNum, const std::string& Name, std::uint8_t DataType,
                           std::uint8_t SubType, std::uint16_t Length) {
  TFieldDefinition field;
  // Members not set below stay zero, among them ExpressionField, which LayoutFields tests, and
  // Offset, which it fills in.
  std::memset(&field, 0, sizeof(field));
  field.FieldNum = FieldNum;
  SetShortString(field.FieldName, kMaxFieldNameLength, Name);
  field.DataType = DataType;
  field.SubType = SubType;
  field.Length = Length;
  SetFieldDataSize(field);
  return field;
}

// Numbers the fields from 1 in vector order, replacing the numbers they had, and places them after
// the record header. Data sizes of 4 and 10 give offsets 25 and 30, with the next field at 41,
// since each value has a flag byte before it. An expression field takes no room, so the field
// after it gets the same offset.
void LayoutFields(std::vector<TFieldDefinition>& Fields) {
  std::uint16_t offset = kRecordHeaderSize;
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    Fields[i].FieldNum = static_cast<std::uint16_t>(i + 1);
    Fields[i].Offset = offset;
    if (Fields[i].ExpressionField == 0) offset += 1 + Fields[i].DataSize;
  }
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& Path) {
  // What the disk holds, whatever faults a test injects; a file that does
  // not open reads as no bytes.
  std::vector<std::uint8_t> bytes;
  os::ReadWholeFile(Path, bytes, os::DefaultFileSystem());
  return bytes;
}

void WriteFileBytes(const std::string& Path, std::int64_t Position,
                    const std::vector<std::uint8_t>& Bytes) {
  // Opened without O_CREAT or O_TRUNC: the file must exist, and bytes outside the written range
  // are kept.
  const int fd = ::open(Path.c_str(), O_WRONLY);
  if (fd < 0) throw std::runtime_error("open failed");
  const auto written = ::pwrite(fd, Bytes.data(), Bytes.size(), Position);
  ::close(fd);
  if (written != static_cast<ssize_t>(Bytes.size())) throw std::runtime_error("pwrite failed");
}

void TruncateFile(const std::string& Path, std::int64_t Size) {
  if (::truncate(Path.c_str(), Size) != 0) throw std::runtime_error("truncate failed");
}

// Bytes 34 12 (hex) give 0x1234. Widths below 8 are not sign-extended: four FF bytes give
// 4294967295, not -1. Reading past the end throws out_of_range.
std::int64_t LittleEndian(const std::vector<std::uint8_t>& Bytes, std::size_t Offset,
                          std::size_t Width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < Width; ++i) value |= std::uint64_t{Bytes.at(Offset + i)} << (8 * i);
  return static_cast<std::int64_t>(value);
}

// Returns 0 when Action completes; exceptions other than engine errors pass through to the caller.
TEngineErrorCode ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const ETarvelEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

std::pair<TEngineErrorCode, std::string> FailureOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const ETarvelEngineError& e) {
    return {e.ErrorCode, e.ErrorMessage};
  }
  return {0, {}};
}

// ---- BLOB chains --------------------------------------------------------------------------

namespace {

// The block comes back held, and the caller must give it up with PutBuffer.
TBlock* GetBlock(TBlobFile& File, std::int32_t Number) {
  TBuffer* buffer = nullptr;
  File.GetBuffer(nullptr, 0, Number, false, TBufferedFile::kDirectionNone, buffer);
  return static_cast<TBlock*>(buffer);
}

// Lets 0 through, as it marks the end of a chain; other numbers must lie within the blocks in use.
void CheckNext(TBlobFile& File, std::int32_t Number) {
  if (Number < 0 || Number > File.IOBlocksUsed()) File.RaiseTableError(TARVEL_MEMOCORRUPT);
}

}  // namespace

TBlock* GetFreeBlock(TBlobFile& File) {
  TBlock* block = GetBlock(File, File.GetNextFreeBlockNumber());
  // The link must be read before Initialize resets the block, or the rest of the free chain would
  // be lost.
  File.SetNextFreeBlockNumber(block->NextNumber());
  block->Initialize(0);
  block->SetIsDirty(true);
  return block;
}

// A FirstBlock of 0 starts a new chain and receives its first block's number; otherwise the
// existing chain is overwritten, its blocks reused in order and free ones added when it runs out.
// With a capacity of 500, 1200 bytes go out as 500, 500 and 200. Empty Bytes still leave a first
// block with the signature and a length of 0.
void WriteBlobChain(TBlobFile& File, std::int32_t& FirstBlock, std::int32_t Signature,
                    const std::vector<std::uint8_t>& Bytes) {
  TBlock* block = FirstBlock != 0 ? GetBlock(File, FirstBlock) : GetFreeBlock(File);
  FirstBlock = block->Number();
  block->SetSignature(Signature);
  block->SetTotalLength(static_cast<std::int32_t>(Bytes.size()));
  const std::int32_t capacity = block->Capacity();
  std::size_t written = 0;
  if (Bytes.empty()) {
    File.PutBuffer(block);
    return;
  }
  while (true) {
    const std::int32_t chunk =
        static_cast<std::int32_t>(std::min<std::size_t>(capacity, Bytes.size() - written));
    written += block->PutBlockData(0, static_cast<std::uint16_t>(chunk), Bytes.data() + written);
    if (written >= Bytes.size()) break;
    TBlock* next;
    if (block->NextNumber() != 0) {
      CheckNext(File, block->NextNumber());
      next = GetBlock(File, block->NextNumber());
    } else {
      next = GetFreeBlock(File);
    }
    // Both blocks are held while they are linked to each other. Signature and total length belong
    // to the first block alone, so later ones get 0.
    block->SetNextNumber(next->Number());
    next->SetPrevNumber(block->Number());
    next->SetSignature(0);
    next->SetTotalLength(0);
    File.PutBuffer(block);
    block = next;
  }
  File.PutBuffer(block);
}

// A signature mismatch is no error: it sets Changed and returns no bytes. A FirstBlock of 0 also
// returns none, with Changed false. Held blocks are put back before an error is raised here.
std::vector<std::uint8_t> ReadBlobChain(TBlobFile& File, std::int32_t FirstBlock,
                                        std::int32_t Signature, bool& Changed) {
  Changed = false;
  std::vector<std::uint8_t> bytes;
  if (FirstBlock == 0) return bytes;
  CheckNext(File, FirstBlock);
  TBlock* block = GetBlock(File, FirstBlock);
  if (block->Signature() != Signature) {
    Changed = true;
    File.PutBuffer(block);
    return bytes;
  }
  // A negative stored length is read as an empty BLOB.
  const std::int32_t total = std::max(block->TotalLength(), 0);
  // A total that the blocks in use cannot hold is a short chain: refused
  // before any memory is sized to it.
  if (total > std::int64_t{File.IOBlocksUsed()} * block->Capacity()) {
    File.PutBuffer(block);
    File.RaiseTableError(TARVEL_ENDOFBLOB);
  }
  bytes.resize(total);
  std::int32_t done = 0;
  while (done < total) {
    const std::int32_t want = std::min(block->Capacity(), total - done);
    const std::int32_t got =
        block->GetBlockData(0, static_cast<std::uint16_t>(want), bytes.data() + done);
    done += got;
    // A short block or a missing link only leaves the loop; the check after it turns the shortfall
    // into TARVEL_ENDOFBLOB.
    if (got < want || done >= total) break;
    const std::int32_t next = block->NextNumber();
    if (next == 0) break;
    if (next < 0 || next > File.IOBlocksUsed()) {
      File.PutBuffer(block);
      File.RaiseTableError(TARVEL_MEMOCORRUPT);
    }
    // Fetched while the current block is still held, so a link from a block to itself shows as a
    // use count above 1. Putting the current block back first would hide it.
    TBlock* following = GetBlock(File, next);
    if (following->UseCount() > 1) {  // the chain loops back onto itself
      File.PutBuffer(following);
      File.PutBuffer(block);
      File.RaiseTableError(TARVEL_MEMOCORRUPT);
    }
    File.PutBuffer(block);
    block = following;
  }
  File.PutBuffer(block);
  if (done < total) File.RaiseTableError(TARVEL_ENDOFBLOB);
  return bytes;
}

}  // namespace tarvel::testutil
