/*
 * Gives a fuzz target the surroundings an engine parser needs: a set-up engine, in-memory files, a
 * table owner with a working cipher, and fields and row values for expressions. PrepareEngine
 * comes first and takes its temporary folder from the scratch folder; the table owner calls it
 * itself. State that costs much to make (scratch folder, cipher, log room) lives in function
 * statics and passes from one input to the next. Expressions go from ParseExpression to
 * VerifyExpression, which fills in field types through LookUpField; RowFieldCallback then relies
 * on those types to load values. Engine errors pass as expected outcomes, while broken
 * expectations end in Finding.
 */
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/MD5.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/expr/ExpTree.h"
#include "engine/files/FileHandle.h"

namespace tarvel::fuzz {

void PrepareEngine() {
  TDataEngine& engine = GetDataEngine();
  if (engine.Initialized()) return;
  // The engine's temporary folder (sessions' private folders, SQL result
  // tables) is this process's own, in memory: under the shared /tmp every
  // database open scanned hundreds of others' files for unfinished work.
  const std::string temp = ScratchFolder() + "/temp";
  // ScratchFolder() has read TMPDIR before it is replaced here, so the scratch folder stays where
  // it was made. The new value must be in place before Initialize for the engine to start with it.
  std::error_code error;
  std::filesystem::create_directories(temp, error);
  if (error || ::setenv("TMPDIR", temp.c_str(), 1) != 0) Finding("no temporary folder " + temp);
  engine.Initialize("tarvel.lck");
  engine.ReadLockRetries = engine.WriteLockRetries = engine.TransLockRetries = 1;
  engine.ReadLockWaitTime = engine.WriteLockWaitTime = engine.TransLockWaitTime = 1;
}

namespace {

// Owns the scratch folder on disk: the constructor either makes it or ends the run, so Folder
// always names a folder that was made.
class TScratch {
 public:
  TScratch() {
    // Files of the targets' folders are written and read for every input:
    // a folder in memory when there is one.
    const char* root = std::getenv("TMPDIR");
    std::error_code error;
    const char* folder = root != nullptr && *root != 0                        ? root
                         : std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm"
                                                                             : "/tmp";
    std::string pattern = std::string(folder) + "/tarvel-fuzz-XXXXXX";
    // mkdtemp replaces the six X characters inside pattern itself, which is why the buffer must be
    // writable and why pattern is the folder's real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) Finding("no temporary folder under " + pattern);
    Folder = pattern;
  }
  ~TScratch() {
    // The error_code overload keeps a failed removal from throwing out of a destructor that runs
    // at process exit.
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
  std::string Folder;
};

}  // namespace

const std::string& ScratchFolder() {
  static const TScratch scratch;
  return scratch.Folder;
}

// Finding never returns, so false is reached only when Body ran to its end. The engine error
// handler has to stay ahead of the general ones, or an expected error could be reported as a
// finding.
bool RaisesEngineError(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const ETarvelEngineError&) {
    return true;
  } catch (const std::exception& e) {
    Finding(std::string("an exception other than an engine error: ") + e.what());
  } catch (...) {
    Finding("an exception other than an engine error");
  }
  return false;
}

// The inner handler only notes the text and rethrows, leaving RaisesEngineError to sort expected
// errors from findings.
std::string EngineErrorOf(const std::function<void()>& Body) {
  std::string message;
  RaisesEngineError([&] {
    try {
      Body();
    } catch (const ETarvelEngineError& e) {
      message = std::to_string(e.ErrorCode) + " " + e.ErrorMessage;
      // A five-digit code and the space make 6 characters, so a text that short has no
      // ErrorMessage behind it and what() is added instead.
      if (message.size() <= 6) message += e.what();
      throw;
    }
  });
  return message;
}

void Finding(const std::string& Why) {
  std::fprintf(stderr, "\n==== FUZZ FINDING: %s\n", Why.c_str());
  // abort need not flush open streams, so the reason is pushed out first.
  std::fflush(stderr);
  std::abort();
}

void PutMemoryFile(const std::string& Name, const std::uint8_t* Bytes, std::size_t Size) {
  TEngineFile file;
  file.SetFileName(Name);
  file.SetInMemory(true);
  file.SetExclusive(true);
  file.CreateFile();
  // An input of no bytes still leaves an existing, empty file. Size must fit a 32-bit signed
  // count, as Write takes no larger one.
  if (Size > 0) file.Write(Bytes, static_cast<std::int32_t>(Size));
  file.CloseFile();
}

TBytes GetMemoryFile(const std::string& Name) {
  TDataEngine& engine = GetDataEngine();
  // Checked before opening, so a missing file gives an empty result, which a caller can't tell
  // from an existing file of length 0.
  if (!engine.FileExists(Name, true, false)) return {};
  TEngineFile file;
  file.SetFileName(Name);
  file.SetInMemory(true);
  file.OpenFile();
  TBytes bytes(static_cast<std::size_t>(file.GetSize()));
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
  file.CloseFile();
  return bytes;
}

void DropMemoryFile(const std::string& Name) {
  TDataEngine& engine = GetDataEngine();
  if (engine.FileExists(Name, true, false)) engine.DeleteFile(Name, true);
}

// ---- table owner ---------------------------------------------------------------------

namespace {

// These 16 bytes serve twice: as the cipher's key and as the plain text that EncipheredDigest
// encrypts and VerifyDigest expects.
void PasswordDigest(std::uint8_t (&Digest)[16]) {
  TMD5Digest digest;
  MD5String(kFuzzPassword, digest);
  MD5DigestToBytes(digest, Digest);
}

}  // namespace

namespace {

// The room of the last owner's log, for the next owner.
std::string& KeptLogRoom() {
  static std::string room;
  return room;
}

}  // namespace

TFuzzTableOwner::TFuzzTableOwner(const std::string& Base) {
  PrepareEngine();
  // Swapping takes over the old text's storage, and clear drops the lines while keeping the
  // capacity. A second owner alive at the same time finds only the empty string left by this swap.
  Log.swap(KeptLogRoom());
  Log.clear();
  // The key schedule is made once per process (it costs more than most
  // inputs); every cipher call starts its chain afresh, so the owners of
  // one input after the other can share it.
  static void* const cipher = [] {
    std::uint8_t key[16];
    PasswordDigest(key);
    void* made = nullptr;
    std::int32_t bytes = 0;
    GetDataEngine().CryptoInit(key, sizeof(key), made, bytes);
    return made;
  }();
  FCipher = cipher;
  // Data is made first, so DataFile() already has an object to answer with when the BLOB and index
  // files are constructed with this owner.
  Data = std::make_unique<TDataFile>(this);
  Data->SetFileName(Base + ".dat");
  Data->SetInMemory(true);
  Blob = std::make_unique<TBlobFile>(this);
  Blob->SetFileName(Base + ".blb");
  Blob->SetInMemory(true);
  Index = std::make_unique<TIndexFile>(this);
  Index->SetFileName(Base + ".idx");
  Index->SetInMemory(true);
}

// Log is declared after the three files and would be destroyed before them. Resetting the files
// here keeps Log and the owner's overrides usable while they close, and the room is handed on only
// afterwards.
TFuzzTableOwner::~TFuzzTableOwner() {
  Index.reset();
  Blob.reset();
  Data.reset();
  // Only a larger room replaces the kept one, so a short log doesn't push out a big buffer.
  if (Log.capacity() > KeptLogRoom().capacity()) KeptLogRoom().swap(Log);
}

void TFuzzTableOwner::EncipheredDigest(std::uint8_t (&Digest)[16]) {
  PasswordDigest(Digest);
  Encrypt(Digest, sizeof(Digest));
}

void TFuzzTableOwner::Encrypt(void* Buffer, std::int32_t BufferSize) {
  GetDataEngine().Encrypt(FCipher, Buffer, BufferSize);
}

void TFuzzTableOwner::Decrypt(void* Buffer, std::int32_t BufferSize) {
  GetDataEngine().Decrypt(FCipher, Buffer, BufferSize);
}

void TFuzzTableOwner::DecryptParts(void* Buffer, std::int32_t BufferSize,
                                   std::span<const TCipherPart> Parts) {
  GetDataEngine().DecryptParts(FCipher, Buffer, BufferSize, Parts);
}

void TFuzzTableOwner::VerifyDigest(const std::uint8_t (&Digest)[16]) {
  std::uint8_t plain[16], expected[16];
  // Decrypt works in place and Digest is const, so a copy is deciphered. A match returns quietly;
  // a mismatch raises the rights error.
  std::memcpy(plain, Digest, sizeof(plain));
  Decrypt(plain, sizeof(plain));
  PasswordDigest(expected);
  if (std::memcmp(plain, expected, sizeof(plain)) == 0) return;
  GetDataEngine().RaiseError(TARVEL_NOTSUFFTABLERIGHTS, ProperTableName());
}

std::int32_t TFuzzTableOwner::Unpack(void*, std::int32_t) {
  GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
}

void TFuzzTableOwner::UnpackString(std::string&) { GetDataEngine().RaiseError(TARVEL_UNCOMPRESS); }

std::int32_t TFuzzTableOwner::LocalUnpack(TDataCursor*, void*, std::int32_t) {
  GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
}

namespace {

TFieldDefinition MakeField(const std::string& Name, std::uint8_t DataType, std::uint8_t SubType,
                           std::uint16_t Length) {
  TFieldDefinition field;
  // Zeroes the members not set below. SetFieldDataSize needs type, subtype and length already
  // filled in, and TableFields lays out its offsets from the result.
  std::memset(&field, 0, sizeof(field));
  SetShortString(field.FieldName, kMaxFieldNameLength, Name);
  field.DataType = DataType;
  field.SubType = SubType;
  field.Length = Length;
  SetFieldDataSize(field);
  return field;
}

}  // namespace

std::vector<TFieldDefinition> TableFields() {
  std::vector<TFieldDefinition> fields = {
      MakeField("Name", dtString, stNone, 20),   MakeField("Notes", dtBlob, stMemo, 0),
      MakeField("Total", dtFloat, stNone, 0),    MakeField("Picture", dtBlob, stGraphic, 0),
      MakeField("Code", dtString, stNone, 10),   MakeField("Qty", dtInteger, stNone, 0)};
  std::uint16_t offset = kRecordHeaderSize;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i].FieldNum = static_cast<std::uint16_t>(i + 1);
    fields[i].Offset = offset;
    // Each field takes one byte besides its data: with a DataSize of 8 at offset 25, the next
    // field starts at 25 + 1 + 8 = 34.
    offset += 1 + fields[i].DataSize;
  }
  return fields;
}

// ---- expressions -----------------------------------------------------------------------

void TTreeFree::operator()(TExpToken* Tokens) const { FreeExpTokens(Tokens); }

namespace {

struct TFieldType {
  std::uint8_t Type, SubType;
  // Bytes of the value; for the string types one more than the characters, as with 21 for 20,
  // matching the zero byte TRow::Str appends.
  std::int32_t Size;
  std::uint8_t Decimals = 0;
};

const std::map<std::string, TFieldType>& Fields() {
  static const std::map<std::string, TFieldType> fields = {
      {"Name", {dtString, 0, 21}},          {"Code", {dtString, 0, 11}},
      {"Fixed", {dtString, stFixedChar, 6}}, {"Notes", {dtBlob, stMemo, 8}},
      {"Qty", {dtInteger, 0, 4}},           {"Small", {dtSmallInt, 0, 2}},
      {"Big", {dtLargeInt, 0, 8}},          {"W", {dtWord, 0, 2}},
      {"Price", {dtFloat, 0, 8}},           {"Amount", {dtBCD, 0, 34, 2}},
      {"OrderDate", {dtDate, 0, 4}},        {"Start", {dtTime, 0, 4}},
      {"Stamp", {dtTimeStamp, 0, 8}},       {"Active", {dtBoolean, 0, 2}},
  };
  return fields;
}

const TParseOptions kAllOptions{pmAllowAggregates, pmAllowAllFields, pmAllowExtPredicates,
                                pmAllowParameters, pmAllowTableQualifier};

}  // namespace

// An unknown name returns false and leaves the token untouched. The match is exact, including
// case.
bool LookUpField(void*, TExpToken* Token) {
  auto it = Fields().find(Token->FFieldName);
  if (it == Fields().end()) return false;
  Token->FDataType = it->second.Type;
  Token->FSubType = it->second.SubType;
  Token->SetDataSize(it->second.Size);
  Token->FDataDecimals = it->second.Decimals;
  // Numbers follow the map's sorted keys, not the order written above: Active is 1, Amount 2, Big
  // 3. A new name shifts those sorted after it, and the numbers don't match TableFields().
  Token->FFieldNumber = static_cast<std::uint16_t>(std::distance(Fields().begin(), it) + 1);
  return true;
}

TTreePtr ParseExpression(const std::string& Text) {
  TExpressionParser parser(nullptr);
  parser.FErrorContext = "filter expression";
  parser.SetExpression(Text, 1, 1);
  parser.NextToken();
  // The tree is owned from here on, so it is freed when leftover text makes the function return
  // null. Callers must check for null as well as for raised errors.
  TTreePtr tree(parser.ParseExpression1(kAllOptions));
  // Text left over after one expression is not a filter.
  if (parser.Token() != 0) return nullptr;
  return tree;
}

void VerifyExpression(TExpToken* Tree, bool TransformBooleans) {
  TExpressionVerifier verifier(nullptr);
  verifier.FErrorCode = TARVEL_INVALIDFILTER;
  verifier.FErrorContext = "filter expression";
  // LookUpField ignores its client data, so null will do. It writes type, size and field number
  // into the tokens of Tree, which is therefore changed in place.
  verifier.SetFieldCallback(nullptr, &LookUpField);
  verifier.VerifyExpression(Tree, TransformBooleans, false);
}

TRow& TRow::Str(const std::string& Field, const std::string& Text) {
  TBytes bytes(Text.begin(), Text.end());
  // "abc" is stored as four bytes, and an empty text as a single zero byte, which differs from an
  // absent field, read as NULL.
  bytes.push_back(0);
  Values.emplace_back(Field, std::move(bytes));
  return *this;
}

bool RowFieldCallback(void* ClientData, std::uint8_t*, TExpToken* FieldToken) {
  const auto& row = *static_cast<const TRow*>(ClientData);
  // The first entry of a name wins, so setting a field twice in one row keeps the earlier value.
  const auto it = std::find_if(row.Values.begin(), row.Values.end(),
                               [&](const auto& Value) { return Value.first == FieldToken->FFieldName; });
  if (it == row.Values.end()) {
    FieldToken->FIsNull = true;
    if (FieldToken->FDataType == dtString || FieldToken->FDataType == dtBlob)
      FieldToken->SetDataSize(1);
    // A NULL field still gets a zeroed value, so no bytes of an earlier row show through. 34 is
    // the largest size in Fields(), that of Amount.
    std::memset(FieldToken->FValue, 0,
                static_cast<std::size_t>(std::min(FieldToken->ValueBufferSize(), 34)));
    return true;
  }
  const TBytes& bytes = it->second;
  if (FieldToken->FDataType == dtString || FieldToken->FDataType == dtBlob)
    FieldToken->SetDataSize(static_cast<std::int32_t>(bytes.size()));
  // The smaller of the two sizes bounds the copy. Bytes beyond a shorter value keep their old
  // content, so TRow::Set needs a type of the field's width: 4 bytes for Qty, 8 for Price.
  std::memcpy(FieldToken->FValue, bytes.data(),
              std::min<std::size_t>(bytes.size(), FieldToken->ValueBufferSize()));
  FieldToken->FIsNull = false;
  return true;
}

}  // namespace tarvel::fuzz
