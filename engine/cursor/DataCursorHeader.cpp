// TDataCursor: the table's header facts open or closed, the maintenance
// callbacks, and positioning on another cursor's record.
//
// A closed local table's data header is read from the data file itself
// (512 bytes at offset 0) under the file lock, without opening the table.
// Older versions (0 to 5) keep a 127-byte header, converted here:
//
//   Offset Width Content (old data header)
//   0      4     update stamp
//   4      4     BLOB block size
//   8      1     version byte
//   9      4     next free record
//   13     4     next ending record
//   17     4     last record ID
//   21     2     record length
//   23     2     field count
//   25     2     BLOB field count
//   27     8     last updated
//   35     51    description (length byte + up to 50), scrambled when encrypted
//   86     1     encrypted
//   87     16    password (length byte + up to 15), scrambled when encrypted
//   103    2     locale ID, low 16 bits
//   105    2     locale ID, high 16 bits
//   107    2     user major version
//   109    2     user minor version
//   112    4     last BLOB signature

#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataPassword.h"
#include "engine/files/FileHandle.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

// The least number of bytes an old header must supply. The last field converted ends at byte 116
// (offset 112, width 4), so this one length check covers every read below.
constexpr std::int32_t kOldDataHeaderSize = 127;

// Copies the bytes instead of casting the pointer, because old fields lie at unaligned offsets
// such as 9 and 13. It does no bounds check; the caller must have made sure the bytes were read.
template <typename T>
T OldField(const std::uint8_t* Header, std::size_t Offset) {
  T value;
  std::memcpy(&value, Header + Offset, sizeof(T));
  return value;
}

// The digest the session's password object gives for a text, as stored in
// a data header (the password's digest enciphered with its own cipher).
bool DigestMatches(TDataSession& Session, const TDataHeader& Header, std::string& Password) {
  TMD5Digest digest;
  std::memcpy(&digest, Header.Digest, sizeof(digest));
  // Password is written only on a match and otherwise keeps what the caller put there.
  if (TDataPassword* known = Session.FindDigestPassword(digest)) {
    Password = known->Password();
    return true;
  }
  return false;
}

}  // namespace

// Reads the header through a file handle of its own and closes it on success and on error alike.
// The version byte decides whether the bytes are copied as they are or converted field by field.
void TDataCursor::ReadClosedDataHeader(TDataHeader& Header, std::string& OldPassword,
                                       bool& OldVersion) {
  OldVersion = false;
  OldPassword.clear();
  TEngineFile file;
  const TDataEngine& engine = GetDataEngine();
  file.SetFileName(FDataDirectory->Directory() + FTableName + engine.DataExtension);
  file.SetInMemory(FDataDirectory->InMemory());
  file.SetExclusive(false);
  file.SetReadOnly(false);
  file.OpenFile();
  try {
    std::uint8_t bytes[kDataHeaderSize] = {};
    file.LockFile();
    std::int32_t read = 0;
    // The lock covers just the seek and the read. This inner handler releases it when either
    // throws, and the outer one closes the file; the checks that follow work on the copied bytes
    // with the lock already released.
    try {
      file.Seek(0, 0);
      read = file.Read(bytes, kDataHeaderSize, true);
    } catch (...) {
      file.UnlockFile();
      throw;
    }
    file.UnlockFile();
    // The version is the ninth byte, so at least nine bytes must have arrived before it can be
    // judged.
    const std::uint8_t version = read > 8 ? bytes[8] : 0xFF;
    if (read <= 8 || !TDataEngine::ValidVersion(version)) RaiseCursorError(TARVEL_BADSIGNATURE);
    if (version == kTableVersion) {
      if (read < kDataHeaderSize) RaiseCursorError(TARVEL_HEADERCORRUPT);
      std::memcpy(&Header, bytes, sizeof(Header));
      TMD5Digest signature;
      std::memcpy(&signature, Header.FileSignature, sizeof(signature));
      TMD5Digest defaultDigest;
      MD5String(TDataEngine::kDefaultSignature, defaultDigest);
      // Two signatures are accepted, the one the engine is set to and the default one, so tables
      // made under the default still open when another is configured.
      if (!(signature == engine.SignatureDigest()) && !(signature == defaultDigest))
        RaiseCursorError(TARVEL_BADSIGNATURE);
    } else {
      if (read < kOldDataHeaderSize) RaiseCursorError(TARVEL_HEADERCORRUPT);
      OldVersion = true;
      // Whatever the old layout does not hold stays zero unless it is filled in below.
      std::memset(&Header, 0, sizeof(Header));
      Header.UpdateStamp = OldField<std::int32_t>(bytes, 0);
      Header.VersionNum = version;
      // The old layout stores no signature, so the engine's current one is put in its place.
      std::memcpy(Header.FileSignature, &engine.SignatureDigest(), 16);
      Header.NextFreeRecord = OldField<std::int32_t>(bytes, 9);
      Header.NextEndingRecord = OldField<std::int32_t>(bytes, 13);
      Header.LastRecordID = OldField<std::int32_t>(bytes, 17);
      // There is no separate counter in the old layout, so the autoincrement value starts from the
      // last record ID.
      Header.LastAutoIncID = Header.LastRecordID;
      Header.RecordCount = 0;
      Header.RecordLength = OldField<std::uint16_t>(bytes, 21);
      Header.FieldCount = OldField<std::uint16_t>(bytes, 23);
      Header.BlobFieldCount = OldField<std::uint16_t>(bytes, 25);
      Header.BlobBlockSize = OldField<std::int32_t>(bytes, 4);
      Header.LastBlobSignature = OldField<std::int32_t>(bytes, 112);
      Header.IndexPageSize = 4096;
      Header.LastUpdated = OldField<double>(bytes, 27);
      Header.Encrypted = bytes[86] != 0 ? 1 : 0;
      // The old description holds at most 50 characters.
      std::uint8_t description[51];
      std::memcpy(description, bytes + 35, sizeof(description));
      // The first byte is the length. A damaged value such as 200 is cut to 50, so that a later
      // reader does not run past the 51 bytes copied here.
      if (description[0] > 50) description[0] = 50;
      if (Header.Encrypted != 0) {
        // The old texts are scrambled with constants of the old engine that
        // this engine does not have: neither text can be read back.
        description[0] = 0;
        RaiseCursorError(TARVEL_NOTSUFFTABLERIGHTS);
      }
      std::memcpy(Header.Description, description, sizeof(description));
      // The ID is put together from two halves that are not read as one number: low 1033 and high
      // 1 give 1033 + 65536 = 66569.
      Header.LocaleID = static_cast<std::int32_t>(OldField<std::uint16_t>(bytes, 103) +
                                                  OldField<std::uint16_t>(bytes, 105) * 65536u);
      Header.UserMajorVersion = OldField<std::uint16_t>(bytes, 107);
      Header.UserMinorVersion = OldField<std::uint16_t>(bytes, 109);
    }
  } catch (...) {
    file.CloseFile();
    throw;
  }
  file.CloseFile();
}

// Gets the header from the open table, from the server, or from the file of a closed local table.
// Password is cleared first, so an empty result means that none was needed or none was matched.
void TDataCursor::GetDataHeader(TDataHeader& Header, std::string& Password) {
  Password.clear();
  if (FIsOpen) {
    FDataTable->GetDataHeader(Header);
    // For an open table a missing password is not an error: nobody is asked and Password simply
    // stays empty.
    if (Header.Encrypted != 0 && DataSession() != nullptr)
      DigestMatches(*DataSession(), Header, Password);
    return;
  }
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_GETDATAHEADER,
        [&] {
          Pack(&FRemoteID, 4);
          PackString(FTableName);
        },
        [&] {
          // The header is transferred as raw bytes and must arrive at its full size, followed by
          // the password.
          if (Unpack(&Header, sizeof(Header)) != static_cast<std::int32_t>(sizeof(Header)))
            GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
          UnpackReplyString(Password);
        });
    return;
  }
  std::string oldPassword;
  bool oldVersion = false;
  ReadClosedDataHeader(Header, oldPassword, oldVersion);
  if (Header.Encrypted == 0) return;
  TDataSession* session = DataSession();
  if (session == nullptr) RaiseCursorError(TARVEL_NOTSUFFTABLERIGHTS);
  // Each round tries the passwords the session knows and, failing that, asks for another. The loop
  // ends with a match or, when AskForPassword returns false, with an error.
  for (;;) {
    if (oldVersion) {
      if (session->CheckForPassword(oldPassword)) {
        Password = oldPassword;
        return;
      }
    } else if (DigestMatches(*session, Header, Password)) {
      return;
    }
    if (!session->AskForPassword()) RaiseCursorError(TARVEL_NOTSUFFTABLERIGHTS);
  }
}

// For a closed table nothing is written, so the caller's structure keeps its contents;
// GetBlobHeader behaves the same way.
void TDataCursor::GetIndexHeader(TIndexHeader& Header) {
  if (FIsOpen) FDataTable->GetIndexHeader(Header);
}

void TDataCursor::GetBlobHeader(TBlobHeader& Header) {
  if (FIsOpen) FDataTable->GetBlobHeader(Header);
}

// On a closed table this goes through GetDataHeader, so reading the description of an encrypted
// local table can ask for a password or raise an error. LastUpdated, Encrypted and Password share
// this path.
std::string TDataCursor::Description() {
  if (FIsOpen) return FDataTable->Description();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return GetShortString(header.Description, kMaxDescriptionLength);
}

TDateTime TDataCursor::LastUpdated() {
  if (FIsOpen) return FDataTable->LastUpdated();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  // The header stores the time with a fixed offset from TDateTime; code that reads the raw header
  // field must add the same bias.
  return header.LastUpdated + kLastUpdatedBias;
}

// For a closed local table, true is returned only after a password has matched; without one
// GetDataHeader raises an error instead of answering.
bool TDataCursor::Encrypted() {
  if (FIsOpen) return FDataTable->Encrypted();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.Encrypted != 0;
}

std::string TDataCursor::Password() {
  if (FIsOpen) return FDataTable->Password();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return password;
}

// These three ask FDataTable directly and have no path for a closed table, unlike the getters
// above.
std::int32_t TDataCursor::PhysicalRecordsUsed() const { return FDataTable->PhysicalRecordsUsed(); }
std::int32_t TDataCursor::PhysicalPagesUsed() const { return FDataTable->PhysicalPagesUsed(); }
std::int32_t TDataCursor::PhysicalBlocksUsed() const { return FDataTable->PhysicalBlocksUsed(); }

// ---- callbacks --------------------------------------------------------------------------------

void TDataCursor::SetSteppedProgressCallback(TClientData ClientData,
                                             pSteppedProgressCallback Callback) {
  FSteppedProgressCallback = Callback;
  // Clearing a callback also drops its client data, so no pointer to the former owner is kept. The
  // other setters follow the same rule.
  FSteppedProgressClientData = Callback != nullptr ? ClientData : nullptr;
}

void TDataCursor::SetLogCallback(TClientData ClientData, pLogCallback Callback) {
  FLogCallback = Callback;
  FLogClientData = Callback != nullptr ? ClientData : nullptr;
}

void TDataCursor::SetProgressCallback(TClientData ClientData, pProgressCallback Callback) {
  FProgressCallback = Callback;
  FProgressClientData = Callback != nullptr ? ClientData : nullptr;
}

void TDataCursor::SetDataLostCallback(TClientData ClientData, pDataLostCallback Callback) {
  FDataLostCallback = Callback;
  FDataLostClientData = Callback != nullptr ? ClientData : nullptr;
}

// ---- another cursor's record -------------------------------------------------------------------

void TDataCursor::SetToDataCursor(TDataCursor* SourceDataCursor) {
  // This cursor's position block goes first and the source's second; the two have the same form,
  // so the order is all that tells them apart.
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_SETTOCURSOR,
        [&] {
          PackPositionBlock();
          SourceDataCursor->PackPositionBlock();
        },
        [&] {
          UnpackCursorInfo();
        });
    return;
  }
  try {
    CheckForChanges();
    std::array<std::uint8_t, kMaxKeyBufferSize> key{};
    bool found = false;
    if (IsPhysicalNavigation()) {
      // Physical order: the record number is the position.
      SetToPhysicalRecordNumber(SourceDataCursor->PhysicalRecordNumber());
      RefreshCurrentRecord(1);
      VerifyCurrentRecord(1);
      // Refreshing and verifying can move the cursor off a record that is gone, so reaching the
      // same record number is checked afterwards.
      found = !(FBOF || FEOF) && FCurRecordNumber == SourceDataCursor->PhysicalRecordNumber();
    } else {
      // The key is built from the source's record with this cursor's index, so the two may be on
      // different indexes, but their records must have the same layout.
      GetKeyValues(SourceDataCursor->CurrentRecordBuffer(), key.data());
      found = SetToKey(key.data(), false, false);
      RefreshCurrentRecord(1);
      VerifyCurrentRecord(1);
      const std::uint8_t* current = GetCurrentKey();
      // An exact seek is confirmed once more after the refresh and the verification: the key now
      // under the cursor must equal the wanted one byte for byte over the whole key size.
      found = found && current != nullptr && !(FBOF || FEOF) &&
              std::memcmp(current, key.data(), FKeySize) == 0;
    }
    // The error is raised with the cursor wherever the search left it; the starting position is
    // not restored.
    if (!found) RaiseCursorError(TARVEL_RECNOTFOUND);
  } catch (...) {
    // The read lock is released on both ways out, here before the error travels on.
    ReadUnlockTable();
    throw;
  }
  ReadUnlockTable();
}

}  // namespace tarvel
