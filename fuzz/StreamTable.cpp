/*
 * Keeps one small in-memory table that fuzz inputs can change and that is brought back to the same
 * bytes afterwards. The constructor creates the table and opens a cursor on it. The first Reset
 * fills it through that cursor, copies its three files with the cursor closed and records the
 * starting stream. From then on a reset only writes those copies back. VerifyFindings closes the
 * cursor as well, so it can do the same restoring before it reopens. ParamRecord works from the
 * field definitions alone and does not touch the table.
 */
#include "fuzz/StreamTable.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "engine/base/DataEngine.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataTable.h"
#include "engine/files/FileHandle.h"
#include "engine/files/IndexFormat.h"

namespace tarvel::fuzz {

namespace {

constexpr const char* kTableName = "Stream";

// Three index definitions are filled while IndexCount is 1: the primary and the text index sit at
// positions of their own, and only ByName is counted. Its key field 1 is the field that Reset
// writes the names to.
TCreateTableParams StreamTableParams() {
  TCreateTableParams params;
  params.FieldDefinitions = TableFields();
  TIndexDefinition& primary = params.IndexDefinitions[kPrimaryIndexPos];
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = kKeyFieldRecordID;
  primary.KeySize = kAutoPrimaryKeySize;
  primary.KeyUnique = 1;
  TIndexDefinition& byName = params.IndexDefinitions[1];
  SetShortString(byName.IndexName, kMaxIndexNameLength, "ByName");
  byName.KeyFieldCount = 1;
  byName.KeyFields[0] = 1;
  byName.KeySize = 21 + 1 + 4;
  params.IndexCount = 1;
  TIndexDefinition& text = params.IndexDefinitions[kTextIndexPos];
  SetShortString(text.IndexName, kMaxFieldNameLength, kTextIndexName);
  text.KeySize = kTextIndexKeySize;
  text.KeyCompressionType = icFull;
  text.NoKeyStatistics = 1;
  return params;
}

}  // namespace

// The engine has to be prepared before a session is made on it.
TStreamTable::TStreamTable() {
  PrepareEngine();
  FSession = std::make_unique<TDataSession>(&GetDataEngine());
  FSession->SetLockRetries(1);
  FSession->SetLockWait(1);
  FDirectory = FSession->OpenDataDirectory("Memory", "", true, false, true);
  const TCreateTableParams params = StreamTableParams();
  // The table is closed as soon as it is created, so that the cursor below can open it by name for
  // exclusive use.
  FDirectory->CloseDataTable(FDirectory->CreateDataTable(kTableName, &params, false, false), true,
                             false, false, false);
  FCursor = std::make_unique<TDataCursor>(FDirectory, false);
  FCursor->SetTableName(kTableName);
  FCursor->SetExclusive(true);
  FCursor->OpenCursor(false, false);
}

TStreamTable::~TStreamTable() {
  // The cursor works on the directory, so it goes first. The directory is closed through the
  // session, which is freed only after this body, as a member.
  FCursor.reset();
  FSession->CloseDataDirectory(FDirectory, true);
}

void TStreamTable::Reset() {
  // An empty FStartFiles marks the first call, the only one that builds the records through the
  // engine.
  if (!FStartFiles.empty()) {
    FCursor->CloseCursor(true);
    PutStartFiles();
    FCursor->OpenCursor(false, false);
    return;
  }
  FCursor->EmptyTable();
  std::vector<std::uint8_t> record(FCursor->RecordSize());
  for (int i = 0; i < 2; ++i) {
    // Both rounds share one buffer. Without this, the record of Luis would carry over the memo and
    // the total of Ana.
    FCursor->InitRecord(record.data());
    const std::string name = i == 0 ? "Ana" : "Luis";
    FCursor->PutField(1, record.data(), name.c_str(), false, false);
    if (i == 0) {
      std::int32_t size = 0;
      FCursor->OpenBlob(2, record.data(), 2, false, false, size, false);
      const std::string notes = "nota de prueba";
      FCursor->PutBlob(2, record.data(), 0, notes.data(), static_cast<std::int32_t>(notes.size()),
                       false);
      const double total = 12.5;
      FCursor->PutField(3, record.data(), &total, false, false);
    }
    // Ana gets 7 and Luis gets 8.
    const std::int32_t qty = 7 + i;
    FCursor->PutField(6, record.data(), &qty, false, false);
    FCursor->AppendRecord(record.data(), true, true, false, false, false);
    FCursor->CancelAllBlobs(record.data());
  }
  TDataTable& table = *FCursor->DataTable();
  // The names are copied as strings while the table is open, because they are needed after the
  // close below.
  const std::vector<std::string> names = {table.DataFile()->FileName(),
                                          table.BlobFile()->FileName(),
                                          table.IndexFile()->FileName()};
  // The bytes are copied with the table closed, the same state in which PutStartFiles writes them
  // back.
  FCursor->CloseCursor(true);
  for (const std::string& name : names) FStartFiles.emplace_back(name, GetMemoryFile(name));
  FCursor->OpenCursor(false, false);
  // Needs the reopened cursor. Later resets restore the same files, so the stream is taken once.
  FStartStream = Stream(1);
}

void TStreamTable::PutStartFiles() {
  // Written over the files in place and cut to the starting size: making
  // a file anew frees its memory and takes fresh blocks for the write,
  // whose first touch (page faults, under the address sanitizer's
  // quarantine) cost more than the copy itself.
  for (const auto& [name, bytes] : FStartFiles) {
    // A file that no longer exists cannot be overwritten in place and is made anew.
    if (!GetDataEngine().FileExists(name, true, false)) {
      PutMemoryFile(name, bytes.data(), bytes.size());
      continue;
    }
    TEngineFile file;
    file.SetFileName(name);
    file.SetInMemory(true);
    file.SetExclusive(true);
    file.OpenFile();
    file.Seek(0, 0);
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // Cuts at the position the write left. If a file started with 4096 bytes and grew to 8192, the
    // write ends at 4096 and the rest goes. With no starting bytes the position is still 0 and the
    // file becomes empty.
    file.Truncate();
    file.CloseFile();
  }
}

TBytes TStreamTable::Stream(std::uint8_t Mode) {
  TBytes stream;
  FCursor->SaveToStream(stream, Mode, false);
  return stream;
}

// A plain field takes a flag byte and DataSize bytes of value. A BLOB field takes 9 bytes: flag, 4
// of length and 4 of offset. The memo's text comes after all fields, so its offset is known only
// once they are written and is filled in by a second pass.
TBytes TStreamTable::ParamRecord() {
  TBytes params;
  TBytes memo;
  const std::vector<TFieldDefinition> fields = TableFields();
  auto put = [&](const void* Value, std::size_t Size) {
    params.push_back(1);
    const auto* bytes = static_cast<const std::uint8_t*>(Value);
    params.insert(params.end(), bytes, bytes + Size);
  };
  for (const TFieldDefinition& field : fields) {
    if (field.DataType == dtBlob) {
      // Flag, length, offset (filled in below for the memo); the graphic
      // is NULL.
      const bool isMemo = field.SubType == stMemo;
      params.push_back(isMemo ? 1 : 0);
      // Must stay equal to the length of the text appended at the end, "hola!".
      const std::int32_t length = isMemo ? 5 : 0;
      const std::int32_t offset = 0;
      params.insert(params.end(), reinterpret_cast<const std::uint8_t*>(&length),
                    reinterpret_cast<const std::uint8_t*>(&length) + 4);
      params.insert(params.end(), reinterpret_cast<const std::uint8_t*>(&offset),
                    reinterpret_cast<const std::uint8_t*>(&offset) + 4);
      continue;
    }
    // Zero-filled, so "Eva" is followed by zeros, the integer reads as 3 with its low byte first,
    // and a field of another type is set to zeros.
    std::vector<std::uint8_t> value(field.DataSize, 0);
    if (field.DataType == dtString) std::memcpy(value.data(), "Eva", 3);
    else if (field.DataType == dtInteger) value[0] = 3;
    else if (field.DataType == dtFloat) {
      const double total = 2.25;
      std::memcpy(value.data(), &total, sizeof(total));
    }
    put(value.data(), value.size());
  }
  // The memo's bytes follow the fields; its offset points at them.
  const std::int32_t offset = static_cast<std::int32_t>(params.size());
  // Walks the fields with the same sizes as the first pass; the two must agree. The 5 skips flag
  // and length: a memo field starting at byte 30 has its offset in bytes 35 to 38.
  std::size_t at = 0;
  for (const TFieldDefinition& field : fields) {
    if (field.DataType == dtBlob && field.SubType == stMemo)
      std::memcpy(params.data() + at + 5, &offset, 4);
    at += field.DataType == dtBlob ? 9 : 1 + field.DataSize;
  }
  const std::string text = "hola!";
  params.insert(params.end(), text.begin(), text.end());
  return params;
}

std::vector<std::string> TStreamTable::VerifyFindings(bool ThenReset) {
  FCursor->CloseCursor(true);
  std::vector<std::string> log;
  // The lambda captures nothing and gets the log through the client data pointer. The callback is
  // taken off again after the run, since log is a local.
  FCursor->SetLogCallback(&log, [](TClientData Data, const std::string& Text) {
    static_cast<std::vector<std::string>*>(Data)->push_back(Text);
    return true;
  });
  const bool clean = FCursor->RepairTable(true, false, false, true, false, false);
  FCursor->SetLogCallback(nullptr, nullptr);
  // Done after the verification, so the findings concern the table as the input left it, and
  // before the cursor opens the files.
  if (ThenReset && !FStartFiles.empty()) PutStartFiles();
  FCursor->OpenCursor(false, false);
  std::vector<std::string> findings;
  for (const std::string& line : log)
    if (line.rfind("Verification of table ", 0) != 0) findings.push_back(line);
  // Callers take an empty list as a sound table, so a failure that logged nothing else needs a
  // line of its own.
  if (!clean && findings.empty()) findings.push_back("verification failed without a log line");
  return findings;
}

}  // namespace tarvel::fuzz
