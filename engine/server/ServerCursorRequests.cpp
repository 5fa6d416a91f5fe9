// Cursor and record requests: make, open, position and close cursors, and
// move records between a client's cursor and its server cursor (single
// records, read-ahead and record blocks). Every request starts with the
// cursor handle, REQUEST_CREATECURSOR with a database handle. Values whose
// width the cursor fixes (records, bookmarks, keys) must have that width.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/server/ServerDataBlocks.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"

namespace tarvel {

namespace {

using TBytes = std::vector<std::uint8_t>;

// The 9-byte slot of a BLOB field in a field-value list: flag, size, and
// (in the buffer handed to the cursor) the offset of the BLOB's bytes in
// that buffer.
constexpr std::int32_t kBlobSlotSize = 9;
// BLOB values one field-value list may carry.
constexpr std::int32_t kMaxBlobValues = 1024;

// A position block read but not yet applied (REQUEST_SETTOCURSOR applies
// its two blocks only once both handles passed their check).
struct TPosition {
  // Room for the largest bookmark; a position block fills only the first BookmarkSize() bytes of
  // its cursor, and the rest stay zero.
  std::array<std::uint8_t, kMaxBookmarkBufferSize> Bookmark{};
  bool WasBOF = false;
  bool WasEOF = false;
};

}  // namespace

// Maps each request code to its handler. The six block-read codes share HandleReadRecordBlock,
// which tells them apart by RequestCode(), so a new read code added here also needs a case there.
// Because insert does not replace an existing key, a code already in Table keeps its earlier
// handler.
void TServerThread::AddCursorRequests(std::unordered_map<std::uint16_t, THandler>& Table) {
  Table.insert({
      {REQUEST_CREATECURSOR, &TServerThread::HandleCreateCursor},
      {REQUEST_OPENCURSOR, &TServerThread::HandleOpenCursor},
      {REQUEST_CLOSECURSOR, &TServerThread::HandleCloseCursor},
      {REQUEST_FREECURSOR, &TServerThread::HandleFreeCursor},
      {REQUEST_SETINDEXNAME, &TServerThread::HandleSetIndexName},
      {REQUEST_SETTOBEGIN, &TServerThread::HandleSetToBegin},
      {REQUEST_SETTOEND, &TServerThread::HandleSetToEnd},
      {REQUEST_SETTORECNO, &TServerThread::HandleSetToRecordNumber},
      {REQUEST_SETTOCURSOR, &TServerThread::HandleSetToCursor},
      {REQUEST_GETCURRECORD, &TServerThread::HandleGetCurrentRecord},
      {REQUEST_CLONECURRECORD, &TServerThread::HandleCloneCurrentRecord},
      {REQUEST_GETNEXTRECORD, &TServerThread::HandleGetNextRecord},
      {REQUEST_GETPRIORRECORD, &TServerThread::HandleGetPriorRecord},
      {REQUEST_APPENDRECORD, &TServerThread::HandleAppendRecord},
      {REQUEST_MODIFYRECORD, &TServerThread::HandleModifyRecord},
      {REQUEST_DELETERECORD, &TServerThread::HandleDeleteRecord},
      {REQUEST_CANCELRECORD, &TServerThread::HandleCancelRecord},
      {REQUEST_FLUSHBUFFERS, &TServerThread::HandleFlushBuffers},
      {REQUEST_FLUSHOSBUFFERS, &TServerThread::HandleFlushOSBuffers},
      {REQUEST_REFRESH, &TServerThread::HandleRefresh},
      {REQUEST_SETTOBOOKMARK, &TServerThread::HandleSetToBookmark},
      {REQUEST_FIND, &TServerThread::HandleFind},
      {REQUEST_LOCATE, &TServerThread::HandleLocate},
      {REQUEST_SETRANGE, &TServerThread::HandleSetRange},
      {REQUEST_RESETRANGE, &TServerThread::HandleResetRange},
      {REQUEST_LOCKTABLE, &TServerThread::HandleLockTable},
      {REQUEST_UNLOCKTABLE, &TServerThread::HandleUnlockTable},
      {REQUEST_UNLOCKRECORD, &TServerThread::HandleUnlockRecord},
      {REQUEST_LOCKSEMAPHORE, &TServerThread::HandleLockSemaphore},
      {REQUEST_UNLOCKSEMAPHORE, &TServerThread::HandleUnlockSemaphore},
      {REQUEST_GETDATAHEADER, &TServerThread::HandleGetDataHeader},
      {REQUEST_TABLESIZE, &TServerThread::HandleTableSize},
      {REQUEST_READNEXTRECORDBLOCK, &TServerThread::HandleReadRecordBlock},
      {REQUEST_READPRIORRECORDBLOCK, &TServerThread::HandleReadRecordBlock},
      {REQUEST_READFIRSTRECORDBLOCK, &TServerThread::HandleReadRecordBlock},
      {REQUEST_READLASTRECORDBLOCK, &TServerThread::HandleReadRecordBlock},
      {REQUEST_READABSOLUTERECORDBLOCK, &TServerThread::HandleReadRecordBlock},
      {REQUEST_READBOOKMARKRECORDBLOCK, &TServerThread::HandleReadRecordBlock},
      {REQUEST_REFRESHRECORDBLOCK, &TServerThread::HandleRefreshRecordBlock},
      {REQUEST_ADDRECORDBLOCK, &TServerThread::HandleAddRecordBlock},
      {REQUEST_UPDATERECORDBLOCK, &TServerThread::HandleUpdateRecordBlock},
      {REQUEST_DELETERECORDBLOCK, &TServerThread::HandleDeleteRecordBlock},
  });
}

// ---- cursor life and position ----------------------------------------------------------

void TServerThread::HandleCreateCursor() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  // The directory registers the cursor and frees it with itself.
  auto cursor = std::make_unique<TDataCursor>(directory, true);
  // The handle has to exist before the reply is built, since the reply carries it. If packing
  // throws, the catch takes the handle out again and the unique_ptr deletes the cursor, so no
  // handle is left naming an object that is gone.
  const std::uint32_t handle = ServerSession()->Handles().Add(THandleKind::Cursor, cursor.get());
  try {
    SetResultCode(0);
    BeginPack();
    PackFixed(handle);
    EndPack();
  } catch (...) {
    ServerSession()->Handles().Remove(handle);
    throw;
  }
  // Ownership is given up only after the reply is packed. From here the cursor lives until
  // HandleFreeCursor deletes it or its directory frees it.
  cursor.release();
}

// Opens a cursor that CREATECURSOR made. The read right is checked before the table name is looked
// at, and the name and both flags are unpacked before the cursor is changed, so the setters run
// together just ahead of OpenCursor, which works from them.
void TServerThread::HandleOpenCursor() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckReadRight(SessionUserName(), cursor->DataDirectory());
  const std::string name = CheckedTableName(cursor->DataDirectory(), UnpackString());
  const bool exclusive = UnpackBool();
  const bool readOnly = UnpackBool();
  cursor->SetTableName(name);
  cursor->SetExclusive(exclusive);
  cursor->SetReadOnly(readOnly);
  cursor->OpenCursor(false, false);
  SetResultCode(0);
  BeginPack();
  // The use count is read after the open. At 1 the reply starts with the static table information;
  // at 2, for example, it starts directly with the cursor information. The client must expect both
  // layouts.
  if (cursor->DataTable()->ClientUseCount() == 1) PackStaticTableInfo(cursor);
  PackCursorInfo(cursor);
  PackFixed<std::uint8_t>(cursor->IndexPos());
  EndPack();
}

// Closes the table but keeps the cursor object, which HandleFreeCursor deletes. The busy check has
// to come before CloseCursor, because after it the cursor's state is already gone.
void TServerThread::HandleCloseCursor() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckCursorNotBusy(cursor);
  cursor->CloseCursor(true);
  ServerSession()->Handles().RemoveOwned(cursor);
  ReplyNothing();
}

// Only cursors of CREATECURSOR are freed here: a statement's result and
// source cursors belong to their statement, which frees them itself.
void TServerThread::HandleFreeCursor() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  if (cursor->ResultSet() || cursor->SourceTable()) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  CheckCursorNotBusy(cursor);
  // The handle goes first, so the handle table does not point to a deleted cursor at any moment.
  ServerSession()->Handles().RemoveObject(cursor);
  delete cursor;
  ReplyNothing();
}

// The new index can change what the client knows about the cursor, so the reply brings fresh
// cursor information. Most handlers that move or change a cursor answer in this way.
void TServerThread::HandleSetIndexName() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  cursor->SetIndexName(UnpackString());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

// The target does not depend on where the cursor stands, so TakeOpenCursor is enough and the
// request carries no position block. HandleSetToEnd and HandleSetToRecordNumber work the same way.
void TServerThread::HandleSetToBegin() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  cursor->SetToBegin();
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleSetToEnd() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  cursor->SetToEnd();
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleSetToRecordNumber() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  cursor->SetToRecordNumber(UnpackFixed<std::int32_t>());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

// Both handles are checked before either position is applied.
void TServerThread::HandleSetToCursor() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // The bookmark's length comes from the cursor that the block belongs to. The two cursors may
  // have different bookmark sizes, so reading a block with the wrong cursor would shift every
  // value after it.
  auto readPosition = [this](TDataCursor* Cursor, TPosition& Position) {
    UnpackExact(Position.Bookmark.data(), Cursor->BookmarkSize());
    Position.WasBOF = UnpackBool();
    Position.WasEOF = UnpackBool();
  };
  TPosition own, other;
  readPosition(cursor, own);
  // The second handle follows the first position block in the request, so the first block must be
  // unpacked before this handle can be reached.
  TDataCursor* source = OpenCursorOf(UnpackFixed<std::uint32_t>());
  readPosition(source, other);
  // Both cursors are put where the client sees them before the move, because SetToDataCursor works
  // from the source cursor as it stands on the server.
  cursor->VerifyBookmarkPosition(own.Bookmark.data(), own.WasBOF, own.WasEOF);
  source->VerifyBookmarkPosition(other.Bookmark.data(), other.WasBOF, other.WasEOF);
  cursor->SetToDataCursor(source);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleRefresh() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  cursor->Refresh();
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

// No position block: the bookmark itself places the cursor.
void TServerThread::HandleSetToBookmark() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark{};
  UnpackExact(bookmark.data(), cursor->BookmarkSize());
  const bool nearSet = UnpackBool();
  const bool suppress = UnpackBool();
  // A bookmark that is not found is an answer and not an error: the result code stays 0 and the
  // Boolean in the reply tells the outcome. HandleFind and HandleLocate report theirs in the same
  // way.
  const bool result = cursor->SetToBookmark(bookmark.data(), nearSet, suppress);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleFind() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  // The key buffer has the largest size and starts as zeros; the request fills only the KeySize()
  // bytes that the cursor's current key takes.
  std::array<std::uint8_t, kMaxKeyBufferSize> key{};
  UnpackExact(key.data(), cursor->KeySize());
  const auto searchFieldCount = UnpackFixed<std::int32_t>();
  const bool softSeek = UnpackBool();
  const auto partialLength = UnpackFixed<std::uint16_t>();
  const bool returnRecord = UnpackBool();
  // Without returnRecord the vector stays empty and Find gets a null pointer in place of a buffer.
  // The reply then ends after the cursor information, so the client has to remember what it asked
  // for.
  TBytes record(returnRecord ? cursor->RecordSize() : 0);
  const bool result = cursor->Find(true, key.data(), searchFieldCount, softSeek, partialLength,
                                   returnRecord ? record.data() : nullptr);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  PackCursorInfo(cursor);
  if (returnRecord) Pack(record.data(), cursor->RecordSize());
  EndPack();
}

void TServerThread::HandleLocate() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  const auto numberOfFields = UnpackFixed<std::uint16_t>();
  std::array<std::uint16_t, kMaxKeyFields> fields{};
  // The whole array is in the request whatever the count says: with two search fields, all
  // kMaxKeyFields entries still arrive. The count is checked against that limit before Locate uses
  // it to walk the array.
  UnpackExact(fields.data(), sizeof fields);
  if (numberOfFields > kMaxKeyFields) RaiseDamaged();
  // The search values arrive laid out as a full record, so their length is RecordSize() and does
  // not depend on the number of search fields.
  TBytes values(cursor->RecordSize());
  UnpackExact(values.data(), cursor->RecordSize());
  const bool caseInsensitive = UnpackBool();
  const auto lastPartialLength = UnpackFixed<std::uint16_t>();
  const bool returnRecord = UnpackBool();
  TBytes record(returnRecord ? cursor->RecordSize() : 0);
  const bool result = cursor->Locate(numberOfFields, fields, values.data(), caseInsensitive,
                                     lastPartialLength, returnRecord ? record.data() : nullptr);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  PackCursorInfo(cursor);
  if (returnRecord) Pack(record.data(), cursor->RecordSize());
  EndPack();
}

void TServerThread::HandleSetRange() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  // Each key is followed by its own field count, so the two ends of the range may use different
  // numbers of fields. Both ends are unpacked before SetRange is called.
  std::array<std::uint8_t, kMaxKeyBufferSize> beginKey{}, endKey{};
  UnpackExact(beginKey.data(), cursor->KeySize());
  const auto beginFieldCount = UnpackFixed<std::int32_t>();
  UnpackExact(endKey.data(), cursor->KeySize());
  const auto endFieldCount = UnpackFixed<std::int32_t>();
  cursor->SetRange(true, beginKey.data(), beginFieldCount, endKey.data(), endFieldCount);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleResetRange() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  cursor->ResetRange();
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

// ---- records -------------------------------------------------------------------------

void TServerThread::HandleGetCurrentRecord() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  TBytes record(cursor->RecordSize());
  // The record travels both ways: the client's copy fills the buffer before the call, and the same
  // buffer goes back afterwards with whatever GetCurrentRecord left in it.
  UnpackExact(record.data(), cursor->RecordSize());
  const bool lockIt = UnpackBool();
  const std::uint16_t result = cursor->GetCurrentRecord(record.data(), lockIt);
  SetResultCode(0);
  BeginPack();
  // The cursor's result is packed as a value, while the request's own result code stays 0. A
  // non-zero result therefore still brings the cursor information and the record along.
  PackFixed(result);
  PackCursorInfo(cursor);
  Pack(record.data(), cursor->RecordSize());
  EndPack();
}

void TServerThread::HandleCloneCurrentRecord() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  TBytes record(cursor->RecordSize());
  const std::uint16_t result = cursor->CloneCurrentRecord(record.data());
  SetResultCode(0);
  BeginPack();
  PackFixed(result);
  PackCursorInfo(cursor);
  Pack(record.data(), cursor->RecordSize());
  // The BLOB values follow the record in the order of BlobBuffers(), without handles. A buffer of
  // size 0 still sends its size, so the client can match the entries by their place in the list.
  for (const auto& buffer : cursor->BlobBuffers()) {
    const std::int32_t size = buffer->Size();
    PackFixed(size);
    if (size > 0) Pack(buffer->Buffer(), size);
  }
  EndPack();
}

void TServerThread::HandleGetNextRecord() { ReadRecords(true); }

void TServerThread::HandleGetPriorRecord() { ReadRecords(false); }

// Reading ahead moves the server cursor past the record the client shows:
// the next position block puts it back.
void TServerThread::ReadRecords(bool Forward) {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  const auto recordsToRead = UnpackFixed<std::int32_t>();
  // A single read leaves the server cursor on the record that the client is given, so the mark is
  // needed only from two records on.
  if (recordsToRead > 1) cursor->SetServerSynched(false);
  TBytes record(cursor->RecordSize());
  // The reply is opened before the loop, as the records are packed one by one while they are read.
  // A count of 0 or less skips the loop and sends no entries.
  SetResultCode(0);
  BeginPack();
  for (std::int32_t i = 0; i < recordsToRead; ++i) {
    const std::uint16_t result =
        Forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data());
    PackReadRecord(cursor, result, {record.data(), static_cast<std::size_t>(cursor->RecordSize())});
    // The entry that stopped the loop is already packed, so the client learns why it got fewer
    // records. If 5 are asked for and the third read gives a non-zero result, the reply holds
    // three entries, the last one with that result.
    if (result != 0) break;
  }
  EndPack();
}

// Each entry names one of the cursor's own BLOB buffers by the handle the
// record holds negated; a value that names none of them is refused.
void TServerThread::ApplyBlobBufferList(TDataCursor* Cursor, std::uint8_t* Record) {
  // Runs before the record is written, because it changes both the cursor's BLOB buffers and the
  // fields in Record that refer to them. An empty list is just a count of 0 and leaves both as
  // they are.
  const auto count = UnpackFixed<std::int32_t>();
  if (count < 0) RaiseDamaged();
  for (std::int32_t i = 0; i < count; ++i) {
    const auto handle = UnpackFixed<std::int32_t>();
    TBlobBuffer* buffer = nullptr;
    for (const auto& candidate : Cursor->BlobBuffers())
      if (handle > 0 && candidate->Handle() == handle) buffer = candidate.get();
    if (buffer == nullptr || buffer->FieldDefinition() == nullptr)
      GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
    buffer->SetEngineAllocated(UnpackBool());
    const auto size = UnpackFixed<std::int32_t>();
    // The size is limited to one frame before the buffer is resized, so a wrong value cannot ask
    // for a huge allocation.
    if (size < 0 || size > MaxFrameSize()) RaiseDamaged();
    buffer->SetSize(0);
    buffer->SetSize(size);
    if (size > 0) UnpackExact(buffer->Buffer(), size);
    // The field gets the negated handle: buffer 7 is stored as -7. Only handles above zero get
    // this far, so the negation cannot overflow. The last argument of PutField is true when the
    // BLOB has no bytes.
    const std::int32_t value = -handle;
    Cursor->PutField(buffer->FieldDefinition()->FieldNum, Record, &value, true, size == 0);
    buffer->SetIsDirty(true);
  }
}

// Takes the cursor and its position block in two steps where other handlers call PositionedCursor.
// That leaves room for the right check in between, so a user without the insert right does not
// move the server cursor. HandleModifyRecord and HandleDeleteRecord follow the same order.
void TServerThread::HandleAppendRecord() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  CheckInsertRight(SessionUserName(), cursor->DataDirectory());
  UnpackPositionBlock(cursor);
  TBytes record(cursor->RecordSize());
  UnpackExact(record.data(), cursor->RecordSize());
  const bool refreshFilter = UnpackBool();
  // Must come before AppendRecord, as it writes the BLOB handles into the record that is about to
  // be stored. The BLOB list is also the last part of the request, after refreshFilter.
  ApplyBlobBufferList(cursor, record.data());
  cursor->AppendRecord(record.data(), refreshFilter, true, false, false, false);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleModifyRecord() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  CheckUpdateRight(SessionUserName(), cursor->DataDirectory());
  UnpackPositionBlock(cursor);
  TBytes record(cursor->RecordSize());
  UnpackExact(record.data(), cursor->RecordSize());
  // This flag stands before refreshFilter in the request, and an append has no such flag. The
  // order of the unpack calls is the wire format, so neither can move alone.
  const bool unlockIt = UnpackBool();
  const bool refreshFilter = UnpackBool();
  ApplyBlobBufferList(cursor, record.data());
  cursor->ModifyRecord(record.data(), unlockIt, refreshFilter, false);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

// Needs the delete right. The request has the record but no BLOB list, so the record goes to the
// cursor just as it was unpacked.
void TServerThread::HandleDeleteRecord() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  CheckDeleteRight(SessionUserName(), cursor->DataDirectory());
  UnpackPositionBlock(cursor);
  TBytes record(cursor->RecordSize());
  UnpackExact(record.data(), cursor->RecordSize());
  const bool refreshFilter = UnpackBool();
  cursor->DeleteRecord(record.data(), refreshFilter);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleCancelRecord() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  cursor->CancelRecord();
  ReplyNothing();
}

// ---- locks, buffers and table facts -------------------------------------------------------

void TServerThread::HandleFlushBuffers() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // The five flags are unpacked into named values first, because C++ does not fix the order in
  // which function arguments are evaluated. Unpacking them inside the call could swap flags.
  const bool forceFlush = UnpackBool();
  const bool adjustBuffers = UnpackBool();
  const bool forceDataHeader = UnpackBool();
  const bool forceIndexHeader = UnpackBool();
  const bool forceBlobHeader = UnpackBool();
  cursor->FlushBuffers(forceFlush, adjustBuffers, forceDataHeader, forceIndexHeader,
                       forceBlobHeader);
  ReplyNothing();
}

void TServerThread::HandleFlushOSBuffers() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  cursor->FlushOSBuffers();
  ReplyNothing();
}

void TServerThread::HandleLockTable() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  cursor->LockTable();
  // Unlike an unlock, a lock answers with cursor information, so the client can bring its view up
  // to date once it holds the table.
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleUnlockTable() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  cursor->UnlockTable();
  ReplyNothing();
}

void TServerThread::HandleUnlockRecord() {
  TDataCursor* cursor = PositionedCursor();
  if (cursor == nullptr) return;
  cursor->UnlockRecord(UnpackFixed<std::int32_t>(), false);
  ReplyNothing();
}

void TServerThread::HandleLockSemaphore() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // A semaphore that could not be locked comes back as false with result code 0, so the client can
  // tell it from a failed request.
  const bool result = cursor->LockSemaphore(UnpackFixed<std::int32_t>());
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  EndPack();
}

void TServerThread::HandleUnlockSemaphore() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const bool result = cursor->UnlockSemaphore(UnpackFixed<std::int32_t>());
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  EndPack();
}

// The password travels only back to the session that gave it.
void TServerThread::HandleGetDataHeader() {
  // TakeCursor is used and not TakeOpenCursor, since the header can also be asked for while the
  // cursor is closed; the code below handles both states.
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  const std::string name = CheckedTableName(cursor->DataDirectory(), UnpackString());
  // An open cursor keeps its name (renaming it would raise 10031): the
  // client sends the name of the table it has open.
  if (!cursor->IsOpen() || name != cursor->TableName()) cursor->SetTableName(name);
  TDataHeader header{};
  std::string password;
  cursor->GetDataHeader(header, password);
  SetResultCode(0);
  BeginPack();
  // The header is sent as the raw bytes of the struct. Changing the fields, their order or the
  // packing of TDataHeader therefore changes the protocol, and both ends must change together.
  Pack(&header, sizeof header);
  PackString(PasswordForClient(password));
  EndPack();
}

void TServerThread::HandleTableSize() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  const std::int64_t size = cursor->TableSize();
  SetResultCode(0);
  BeginPack();
  PackFixed(size);
  EndPack();
}

// ---- record blocks -----------------------------------------------------------------------

namespace {

// The number of records a block request may name: the records and their
// bookmarks must fit in one frame, checked before anything is allocated.
bool BlockFits(std::int32_t NumRecords, const TDataCursor* Cursor, std::int32_t BookmarkSize,
               std::int32_t MaxFrameSize) {
  // A negative count has to be refused first, as its negative product would pass the comparison
  // below. The product is taken in 64 bits: 100000 records of 30000 bytes with 100-byte bookmarks
  // make 3010000000, which does not fit in 32 bits.
  if (NumRecords < 0) return false;
  const std::int64_t bytes =
      std::int64_t{NumRecords} * (std::int64_t{Cursor->RecordSize()} + BookmarkSize);
  return bytes <= MaxFrameSize;
}

}  // namespace

// Serves all six block reads. The codes differ in what precedes the record count and in the cursor
// method called; the checks, the buffers and the reply are shared. There is no position block, so
// a next or prior block goes on from where the server cursor stands.
void TServerThread::HandleReadRecordBlock() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const std::uint16_t code = RequestCode();
  std::int32_t readOffset = 0;
  std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark{};
  bool resetPosition = false;
  // Only the absolute and the bookmark read carry an offset, and it comes before the record count.
  // The other four requests start directly with the count.
  if (code == REQUEST_READABSOLUTERECORDBLOCK || code == REQUEST_READBOOKMARKRECORDBLOCK)
    readOffset = UnpackFixed<std::int32_t>();
  if (code == REQUEST_READBOOKMARKRECORDBLOCK) {
    UnpackExact(bookmark.data(), cursor->BookmarkSize());
    resetPosition = UnpackBool();
  }
  std::int32_t numRecords = UnpackFixed<std::int32_t>();
  // Counts each bookmark at its largest size, so the reply still fits if the bookmark size grows
  // during the read. HandleRefreshRecordBlock and HandleDeleteRecordBlock use the current size,
  // because their bookmarks come in with the request.
  if (!BlockFits(numRecords, cursor, kMaxBookmarkBufferSize, MaxFrameSize())) RaiseDamaged();
  TBytes records(static_cast<std::size_t>(numRecords) * cursor->RecordSize());
  // The bookmark size may change with the position: room for the largest.
  // Only what the reply can carry is cleared (the room is thousands of
  // times the bookmarks of most blocks, and clearing all of it cost more
  // than reading them).
  const std::size_t room = static_cast<std::size_t>(numRecords) * kMaxBookmarkBufferSize;
  // Allocated with plain new so that the bytes are not zeroed; a vector would clear the whole
  // room. The minimum of 1 gives a block of no records a buffer too.
  const std::unique_ptr<std::uint8_t[]> bookmarkRoom(new std::uint8_t[std::max<std::size_t>(room, 1)]);
  std::uint8_t* const bookmarks = bookmarkRoom.get();
  const std::size_t cleared = static_cast<std::size_t>(numRecords) * cursor->BookmarkSize();
  std::memset(bookmarks, 0, cleared);
  // In the calls below numRecords goes in as the number wanted and comes back as the number read,
  // which is why it is checked again after the switch.
  std::uint16_t result = 0;
  switch (code) {
    case REQUEST_READFIRSTRECORDBLOCK:
      result = cursor->ReadFirstRecordBlock(numRecords, records.data(), bookmarks);
      break;
    case REQUEST_READNEXTRECORDBLOCK:
      result = cursor->ReadNextRecordBlock(numRecords, records.data(), bookmarks);
      break;
    case REQUEST_READPRIORRECORDBLOCK:
      result = cursor->ReadPriorRecordBlock(numRecords, records.data(), bookmarks);
      break;
    case REQUEST_READLASTRECORDBLOCK:
      result = cursor->ReadLastRecordBlock(numRecords, records.data(), bookmarks);
      break;
    case REQUEST_READABSOLUTERECORDBLOCK:
      result = cursor->ReadAbsoluteRecordBlock(readOffset, numRecords, records.data(),
                                               bookmarks);
      break;
    // Of the codes registered for this handler only REQUEST_READBOOKMARKRECORDBLOCK is left here.
    // A further code without its own case would be read as a bookmark block.
    default:
      result = cursor->ReadBookmarkRecordBlock(readOffset, bookmark.data(), resetPosition,
                                               numRecords, records.data(), bookmarks);
      break;
  }
  // Measured with the record size after the read, since that size is used to pack the reply. Room
  // for 10 records of 200 bytes is 2000 bytes; if the size were now 250, only 8 would fit, and a
  // count of 10 would be refused before Pack could run past the buffer. The minimum of 1 avoids a
  // division by zero.
  const std::int32_t capacity = static_cast<std::int32_t>(records.size() / std::max<std::size_t>(cursor->RecordSize(), 1));
  if (numRecords < 0 || numRecords > capacity) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  // A bookmark size that grew during the read: nothing tells which bytes
  // past the cleared ones it wrote, so they are all cleared.
  const std::size_t sent = static_cast<std::size_t>(numRecords) * cursor->BookmarkSize();
  // With 10 records and a bookmark size that went from 20 to 24, cleared is 200 and sent is 240,
  // so bytes 200 to 239 are zeroed. Without this the reply could carry leftover memory. Fewer
  // records or a smaller size need nothing more.
  if (sent > cleared) std::memset(bookmarks + cleared, 0, sent - cleared);
  SetResultCode(0);
  BeginPack();
  PackFixed(result);
  PackCursorInfo(cursor);
  PackFixed(numRecords);
  Pack(records.data(), numRecords * cursor->RecordSize());
  Pack(bookmarks, static_cast<std::int32_t>(sent));
  EndPack();
}

// The client sends the records and bookmarks it holds and gets the same number back. The reply
// takes its lengths from the two vectors and not from the cursor, so they match the buffers even
// if the cursor's sizes change during the refresh.
void TServerThread::HandleRefreshRecordBlock() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const auto numRecords = UnpackFixed<std::int32_t>();
  const std::int32_t bookmarkSize = cursor->BookmarkSize();
  if (!BlockFits(numRecords, cursor, bookmarkSize, MaxFrameSize())) RaiseDamaged();
  TBytes records(static_cast<std::size_t>(numRecords) * cursor->RecordSize());
  TBytes bookmarks(static_cast<std::size_t>(numRecords) * bookmarkSize);
  UnpackExact(records.data(), static_cast<std::int32_t>(records.size()));
  UnpackExact(bookmarks.data(), static_cast<std::int32_t>(bookmarks.size()));
  cursor->RefreshRecordBlock(numRecords, records.data(), bookmarks.data());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  Pack(records.data(), static_cast<std::int32_t>(records.size()));
  Pack(bookmarks.data(), static_cast<std::int32_t>(bookmarks.size()));
  EndPack();
}

void TServerThread::HandleAddRecordBlock() { WriteRecordBlock(true); }

void TServerThread::HandleUpdateRecordBlock() { WriteRecordBlock(false); }

// The field-value list becomes one parameter record: every field's slot in
// field order, then the bytes of each BLOB value; a BLOB slot's bytes 5 to
// 8 hold the offset of its bytes in that record (never an address).
void TServerThread::WriteRecordBlock(bool Add) {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // A block writes as the single-record requests do: under their rights.
  if (Add) CheckInsertRight(SessionUserName(), cursor->DataDirectory());
  else CheckUpdateRight(SessionUserName(), cursor->DataDirectory());
  const std::int32_t recordSize = cursor->RecordSize();
  const std::int32_t bookmarkSize = cursor->BookmarkSize();
  TBytes record(recordSize);
  UnpackExact(record.data(), recordSize);
  std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark{};
  UnpackExact(bookmark.data(), bookmarkSize);
  // The first pass only adds up the slots, so that all of them lie at the front and the BLOB bytes
  // can be appended behind. A 4-byte field and a BLOB need (1 + 4) + 9 = 14 bytes, so the first
  // BLOB value starts at offset 14. Field positions count from 1.
  std::int64_t slotsSize = 0;
  std::int32_t blobCount = 0;
  for (std::uint16_t pos = 1; pos <= cursor->FieldCount(); ++pos) {
    const TFieldDefinition* field = cursor->GetFieldDefinitionByPos(pos);
    if (field->DataType == dtBlob) {
      slotsSize += kBlobSlotSize;
      ++blobCount;
    } else {
      slotsSize += 1 + std::int64_t{field->DataSize};
    }
  }
  // Checked before params is allocated, so its first size is at most one frame.
  if (blobCount > kMaxBlobValues || slotsSize > MaxFrameSize())
    GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  TBytes params(static_cast<std::size_t>(slotsSize));
  std::int64_t at = 0;
  for (std::uint16_t pos = 1; pos <= cursor->FieldCount(); ++pos) {
    const TFieldDefinition* field = cursor->GetFieldDefinitionByPos(pos);
    std::uint8_t* slot = params.data() + at;
    if (field->DataType != dtBlob) {
      // A plain field's slot is one leading byte and then DataSize bytes of value, copied from the
      // request unchanged.
      UnpackExact(slot, 1 + field->DataSize);
      at += 1 + field->DataSize;
      continue;
    }
    // In the request the bytes of a BLOB follow its slot directly, while in params they go behind
    // all the slots. So the slot is read here, and its bytes are appended at the end below.
    UnpackExact(slot, kBlobSlotSize);
    at += kBlobSlotSize;
    std::int32_t length = 0;
    std::memcpy(&length, slot + 1, 4);
    // params already holds the slots and all earlier BLOB values, so this limits the total and not
    // just the single value. It also keeps the offset below within 32 bits.
    if (length < 0 || std::int64_t{length} + static_cast<std::int64_t>(params.size()) > MaxFrameSize())
      RaiseDamaged();
    const auto offset = static_cast<std::int32_t>(params.size());
    params.resize(params.size() + static_cast<std::size_t>(length));
    slot = params.data() + at - kBlobSlotSize;  // the resize may have moved it
    UnpackExact(params.data() + offset, length);
    // Replaces whatever the request had in these four bytes, so the cursor sees only offsets set
    // here. In the example of 14 slot bytes, a BLOB of 3 bytes gets offset 14, and params then
    // ends at 17.
    std::memcpy(slot + 5, &offset, 4);
  }
  std::int32_t done = 0;
  // Taken after the loop, because each BLOB value has made params longer.
  const auto paramsSize = static_cast<std::int32_t>(params.size());
  if (Add)
    cursor->AddRecordBlock(done, params.data(), paramsSize, record.data(), bookmark.data());
  else
    cursor->UpdateRecordBlock(done, params.data(), paramsSize, record.data(), bookmark.data());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  PackFixed(done);
  Pack(record.data(), recordSize);
  // Uses the bookmark size as it is after the write, since the new position may need another
  // length; the array has room for the largest. The record goes back with the size it came in.
  Pack(bookmark.data(), cursor->BookmarkSize());
  EndPack();
}

// Needs the same right as a single delete, checked before the block is unpacked. The request has
// all the records first and then all the bookmarks, not pairs of them.
void TServerThread::HandleDeleteRecordBlock() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  CheckDeleteRight(SessionUserName(), cursor->DataDirectory());
  const auto numRecords = UnpackFixed<std::int32_t>();
  const std::int32_t bookmarkSize = cursor->BookmarkSize();
  if (!BlockFits(numRecords, cursor, bookmarkSize, MaxFrameSize())) RaiseDamaged();
  TBytes records(static_cast<std::size_t>(numRecords) * cursor->RecordSize());
  TBytes bookmarks(static_cast<std::size_t>(numRecords) * bookmarkSize);
  UnpackExact(records.data(), static_cast<std::int32_t>(records.size()));
  UnpackExact(bookmarks.data(), static_cast<std::int32_t>(bookmarks.size()));
  std::int32_t deleted = 0;
  cursor->DeleteRecordBlock(numRecords, deleted, records.data(), bookmarks.data());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  // The number deleted is sent apart from the records, since it can differ from the number asked
  // for. All the records of the request go back whatever it is, and the bookmarks do not.
  PackFixed(deleted);
  Pack(records.data(), static_cast<std::int32_t>(records.size()));
  EndPack();
}

}  // namespace tarvel
