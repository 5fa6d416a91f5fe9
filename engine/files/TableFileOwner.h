#pragma once
// TTableFileOwner: what the data and BLOB files of a table need of the shared
// open table that owns them (TDataTable implements it).
//
// It extends the buffered-file owner with the table's cipher, its password
// check, the cursor's read-ahead counts and the remote reply of its session.
// The files call it from the thread of the table's session only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/files/BufferedFile.h"
#include "engine/base/Cipher.h"
#include "engine/base/EngineTypes.h"

namespace tarvel {

class TDataCursor;
class TDataFile;

class TTableFileOwner : public TBufferedFileOwner {
 public:
  // The table's data file. The BLOB file reads its block size and the
  // encryption flag from its header.
  virtual TDataFile* DataFile() const = 0;

  // Encipher and decipher one unit (a record, a field-definition area, a
  // BLOB header or block) with the table's cipher, over its whole 8-byte
  // blocks; the chain restarts for every call.
  virtual void Encrypt(void* Buffer, std::int32_t BufferSize) = 0;
  virtual void Decrypt(void* Buffer, std::int32_t BufferSize) = 0;
  // Only Parts of such a unit deciphered (TDataEngine::DecryptParts): each
  // part's bytes as Decrypt leaves them, the others unspecified. By default
  // the whole unit is deciphered.
  virtual void DecryptParts(void* Buffer, std::int32_t BufferSize,
                            std::span<const TCipherPart> Parts) {
    (void)Parts;
    Decrypt(Buffer, BufferSize);
  }

  // The data header of an encrypted table holds Digest: the digest of the
  // table's password, enciphered with the cipher keyed by that digest. Finds
  // the session's password that matches it (asking the user when none does)
  // and makes it the table's; raises TARVEL_NOTSUFFTABLERIGHTS when none
  // does.
  virtual void VerifyDigest(const std::uint8_t (&Digest)[16]) = 0;

  // Read-ahead on a cache miss: the cursor's record read-ahead count for
  // Buffers read-ahead buffers in Direction, and its BLOB block read-ahead
  // count. DataCursor may be null (no cursor: 1 block).
  virtual std::int32_t RecordReadAhead(TDataCursor* DataCursor, std::uint8_t Direction,
                                       std::int32_t Buffers) = 0;
  virtual std::int32_t BlobReadAheadBlocks(TDataCursor* DataCursor) = 0;
  // The records the cursor will read next in Direction beyond those
  // RecordReadAhead counts (at most Limit, in its reading order); none by
  // default.
  virtual void RecordsAhead(TDataCursor* /*DataCursor*/, std::uint8_t /*Direction*/,
                            std::int32_t /*Limit*/, std::vector<std::int32_t>& /*Numbers*/) {}

  // ---- remote tables -------------------------------------------------------
  // The session's reply: copies the next parameter into Buffer and returns
  // its byte count. A parameter longer than BufferSize is not copied past
  // it (the count returned is then the parameter's own length); a reply with
  // fewer bytes than announced raises TARVEL_UNCOMPRESS.
  virtual std::int32_t Unpack(void* Buffer, std::int32_t BufferSize) = 0;
  virtual void UnpackString(std::string& Text) = 0;
  // The same over the cursor's own copy of its last reply.
  virtual std::int32_t LocalUnpack(TDataCursor* DataCursor, void* Buffer,
                                   std::int32_t BufferSize) = 0;
  // The server's engine version (4.16 is 41,600).
  virtual Currency RemoteEngineVersion() const = 0;
  // Initialises the table's password object with a password text.
  virtual void InitializePassword(const std::string& Password) = 0;
};

}  // namespace tarvel
