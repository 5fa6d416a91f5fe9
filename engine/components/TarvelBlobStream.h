#pragma once
// TTarvelBlobStream: reads and writes the BLOB, memo or graphic field of an
// engine dataset's active record in place. It copies nothing: it works on
// the cursor's open BLOB buffer of that record, and the new contents reach
// the table when the record is posted.
//
// A stream made while the dataset has no active record stays unbound: it
// reads and writes nothing. A bound stream opens the BLOB when it is made
// (unless a stream already changed the field in this edit: the BLOB is
// open then) and, at destruction, releases it again unless it changed it;
// a changed BLOB stays open on the record buffer until Post or Cancel, and
// its field is marked modified.
//
// A stream that opened the BLOB for reading (bmRead, or a write mode on a
// record dataset outside an edit) writes nothing: Write answers 0, so
// WriteBuffer fails, and the field is not marked modified.
//
// Positions are not checked against the size: reading outside the BLOB
// gives nothing, writing at a negative position or past 2^31 - 1 is
// refused by the engine (9998).

#include <cstdint>

#include "platform/data/Fields.h"
#include "platform/data/Streams.h"

namespace tarvel {

class TTarvelBaseDataSet;

class TTarvelBlobStream : public data::TStream {
 public:
  // bmWrite empties the BLOB at once. Write modes need a writable field
  // ("Field '%s' cannot be modified") and, on a table or query, the edit,
  // insert or key state ("Table is not in edit or insert mode"); on a
  // record dataset outside those states the stream only reads. Field's
  // dataset must be an engine dataset (EInvalidCast otherwise).
  TTarvelBlobStream(data::TBlobField* Field, data::TBlobStreamMode Mode);
  ~TTarvelBlobStream() override;
  TTarvelBlobStream(const TTarvelBlobStream&) = delete;
  TTarvelBlobStream& operator=(const TTarvelBlobStream&) = delete;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, data::TSeekOrigin Origin) override;
  std::int64_t Size() override { return GetBlobSize(); }
  void SetSize(std::int64_t NewSize) override;
  // Cuts the BLOB at the position.
  void Truncate();
  // 0 when unbound or the dataset has no cursor.
  std::int32_t GetBlobSize();
  bool Opened() const { return FOpened; }
  bool Modified() const { return FModified; }

 private:
  bool Engine() const;

  data::TBlobField* FField;
  TTarvelBaseDataSet* FDataSet;
  std::uint8_t* FBuffer = nullptr;
  std::uint16_t FFieldNo;
  bool FOpened = false;
  bool FModified = false;
  // Opened here for reading only: writing, truncating and resizing change
  // nothing (Write answers 0), and the BLOB is released at the end.
  bool FReadOnly = false;
  std::int64_t FPosition = 0;
};

}  // namespace tarvel
