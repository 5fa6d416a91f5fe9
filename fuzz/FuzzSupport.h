#pragma once
// What the fuzz targets share: the engine object set up once, in-memory
// files filled with the fuzzer's bytes, a table owner for the table files,
// a fixed set of fields for expressions, and the rule that only engine
// errors may leave a parser.
//
// A target feeds outside input to one parser and checks what the parser
// must hold for any input: no read or write outside a buffer, no undefined
// behaviour (AddressSanitizer and UndefinedBehaviorSanitizer), no exception
// other than ETarvelEngineError (the one the engine raises), no hang, and
// where the target says so, a property of the result (a round trip, equal
// results). A broken property ends the run through Finding(), which prints
// the reason and aborts so that libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FieldDefinition.h"
#include "engine/expr/ExpToken.h"
#include "engine/files/DataFile.h"
#include "engine/files/BlobFile.h"
#include "engine/files/IndexFile.h"
#include "engine/files/TableFileOwner.h"

namespace tarvel::fuzz {

using TBytes = std::vector<std::uint8_t>;

// Initialises the engine object once ("tarvel.lck" as lock file name) and
// makes every lock wait give up after one quick retry.
void PrepareEngine();

// Runs Body; an engine error is an expected outcome (true when one was
// raised). Any other exception is a finding.
bool RaisesEngineError(const std::function<void()>& Body);

// The same, answering the engine error's message (empty when none).
std::string EngineErrorOf(const std::function<void()>& Body);

// This process's own folder under the temporary folder ($TMPDIR, else
// /dev/shm when there is one, else /tmp), made on first use and removed
// with all it holds when the process ends normally (a run that aborts on a
// finding leaves it for a look).
const std::string& ScratchFolder();

// Prints Why (and the stage) and aborts: libFuzzer records the input.
[[noreturn]] void Finding(const std::string& Why);

// Replaces the in-memory file Name with Bytes (created, written, closed).
void PutMemoryFile(const std::string& Name, const std::uint8_t* Bytes, std::size_t Size);
// The whole content of the in-memory file Name (empty when missing).
TBytes GetMemoryFile(const std::string& Name);
// Removes the in-memory file Name when it exists.
void DropMemoryFile(const std::string& Name);

// The password of the fuzz tables' cipher: seeds of encrypted tables are
// made with it.
constexpr const char* kFuzzPassword = "fuzz secret";

// The shared table of the table files: in-memory data, BLOB and index
// files named Base + ".dat" / ".blb" / ".idx", a cipher keyed with
// kFuzzPassword, a log kept in memory.
class TFuzzTableOwner : public TTableFileOwner {
 public:
  explicit TFuzzTableOwner(const std::string& Base);
  ~TFuzzTableOwner() override;

  // The digest a data header of an encrypted table keeps.
  void EncipheredDigest(std::uint8_t (&Digest)[16]);

  std::unique_ptr<TDataFile> Data;
  std::unique_ptr<TBlobFile> Blob;
  std::unique_ptr<TIndexFile> Index;
  // The lines logged, each followed by a newline. A damaged header logs
  // hundreds of kilobytes of lines; the text's room is borrowed from the
  // owner before (kept by the process between owners), since growing a
  // fresh text for every input cost more than the rest of the input.
  std::string Log;
  // False: DoLog drops the lines (a pass whose lines nobody reads).
  bool KeepLog = true;

  // ---- TTableFileOwner ----------------------------------------------------
  std::string ProperTableName() const override { return "fuzz"; }
  std::string ProperDataDirectoryName() const override { return "Memory"; }
  bool InTransaction() const override { return false; }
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
  std::int32_t RecordReadAhead(TDataCursor*, std::uint8_t, std::int32_t) override { return 1; }
  std::int32_t BlobReadAheadBlocks(TDataCursor*) override { return 1; }
  void DoLog(TDataCursor*, const std::string& Text) override {
    if (KeepLog) Log.append(Text).push_back('\n');
  }
  // A local table has no remote reply: these raise the decompression error.
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize) override;
  void UnpackString(std::string& Text) override;
  std::int32_t LocalUnpack(TDataCursor*, void* Buffer, std::int32_t BufferSize) override;
  Currency RemoteEngineVersion() const override { return 41600; }
  void InitializePassword(const std::string&) override {}

 private:
  bool FWrittenTo = false;
  void* FCipher = nullptr;
};

// The fuzz table's fields, as field definitions laid out from offset 25:
//   Name VARCHAR(20), Notes MEMO, Total FLOAT, Picture GRAPHIC, Code VARCHAR(10),
//   Qty INTEGER.
std::vector<TFieldDefinition> TableFields();

// ---- expressions -------------------------------------------------------------

struct TTreeFree {
  void operator()(TExpToken* Tokens) const;
};
using TTreePtr = std::unique_ptr<TExpToken, TTreeFree>;

// The fields an expression may name (RowValues gives them values):
//   Name VARCHAR(20), Code VARCHAR(10), Fixed CHAR(5), Notes MEMO, Qty INTEGER,
//   Small SMALLINT, Big LARGEINT, W WORD, Price FLOAT, Amount DECIMAL(,2),
//   OrderDate DATE, Start TIME, Stamp TIMESTAMP, Active BOOLEAN.
bool LookUpField(void* ClientData, TExpToken* Token);

// Parses Text as a filter (every parse option on); raises the parser's
// engine errors. The whole text must be one expression.
TTreePtr ParseExpression(const std::string& Text);
// Verifies Tree over the fields above; raises the verifier's errors.
void VerifyExpression(TExpToken* Tree, bool TransformBooleans);

// One record: field name -> value bytes (absent: NULL).
struct TRow {
  std::vector<std::pair<std::string, TBytes>> Values;
  TRow& Str(const std::string& Field, const std::string& Text);
  template <typename V>
  TRow& Set(const std::string& Field, V Value) {
    TBytes bytes(sizeof(V));
    std::memcpy(bytes.data(), &Value, sizeof(V));
    Values.emplace_back(Field, std::move(bytes));
    return *this;
  }
};
// The field callback over a TRow given as client data.
bool RowFieldCallback(void* ClientData, std::uint8_t* RecordData, TExpToken* FieldToken);

}  // namespace tarvel::fuzz
