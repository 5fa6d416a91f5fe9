// The blocks shared by the data requests (layouts in ServerDataBlocks.h).

#include "engine/server/ServerDataBlocks.h"

#include <array>
#include <cstring>
#include <span>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/expr/ConstantList.h"
#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpTree.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerTableNames.h"
#include "engine/server/ServerThread.h"

namespace tarvel {

namespace {

// Bits of the server rights (TDatabaseRight order).
constexpr std::int32_t kWriteRights = (1 << 1) | (1 << 2) | (1 << 3);  // insert, update, delete

// Restores the current token numbering of a tree renumbered for the wire.
struct TUpgradeOnExit {
  // Borrowed pointer: the guard never frees the tree, so the tree must outlive the guard.
  TExpToken* Tokens;
  // Runs on a normal return and on an exception alike, so a failure while the tree is being copied
  // cannot leave the server's own tree with the old numbers.
  ~TUpgradeOnExit() { UpgradeExpTokenTypes(Tokens); }
};

}  // namespace

// For values whose length the server knows beforehand: any other count returned by Unpack ends in
// RaiseDamaged.
void TServerThread::UnpackExact(void* Buffer, std::int32_t Size) {
  if (Unpack(Buffer, Size) != Size) RaiseDamaged();
}

// The raising way to a cursor: Get raises for a handle that is unknown, of another kind or whose
// owner is gone, so callers need no null check. TakeCursor does the same work but answers with a
// refusal.
TDataCursor* TServerThread::CursorOf(std::uint32_t Handle) {
  auto* cursor =
      static_cast<TDataCursor*>(ServerSession()->Handles().Get(Handle, THandleKind::Cursor));
  NoteRequestObject(THandleKind::Cursor, cursor);
  // A cursor whose operation waits on a callback goes on from where that
  // operation left it: a nested request may only read its BLOBs and table
  // figures, never move, filter, change or close it.
  if (IsBusy(THandleKind::Cursor, cursor) && !LeavesCursorAlone(RequestCode()))
    GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  return cursor;
}

bool TServerThread::LeavesCursorAlone(std::uint16_t Code) {
  switch (Code) {
    case REQUEST_TABLESIZE:
    case REQUEST_OPENBLOB:
    case REQUEST_GETBLOB:
    case REQUEST_GETBLOBSIZE:
    case REQUEST_FREEBLOB:
      return true;
    // A request code not listed here counts as touching the cursor and is refused while the cursor
    // is busy.
    default:
      return false;
  }
}

TDataCursor* TServerThread::OpenCursorOf(std::uint32_t Handle) {
  TDataCursor* cursor = CursorOf(Handle);
  if (!cursor->IsOpen()) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  return cursor;
}

// The replying way to a cursor: it reads the handle from the request itself, and each failed check
// here sends a refusal. On nullptr the caller just returns, since a second reply would follow the
// first one.
TDataCursor* TServerThread::TakeCursor(std::uint32_t* Handle) {
  std::uint32_t handle = 0;
  if (!TakeFixed(handle)) return nullptr;
  // Stored before the lookup, so the caller has the number even when the handle is then refused.
  if (Handle != nullptr) *Handle = handle;
  // Find and not Get: a bad handle comes back as null and becomes a refusal instead of an
  // exception.
  auto* cursor =
      static_cast<TDataCursor*>(ServerSession()->Handles().Find(handle, THandleKind::Cursor));
  if (cursor == nullptr) {
    ReplyRefusal(TARVEL_REMOTEINVREQUEST);
    return nullptr;
  }
  NoteRequestObject(THandleKind::Cursor, cursor);
  // As CursorOf: a busy cursor is left alone.
  if (IsBusy(THandleKind::Cursor, cursor) && !LeavesCursorAlone(RequestCode())) {
    ReplyRefusal(TARVEL_REMOTEINVREQUEST);
    return nullptr;
  }
  return cursor;
}

TDataCursor* TServerThread::TakeOpenCursor() {
  TDataCursor* cursor = TakeCursor();
  // A null cursor has been dealt with in TakeCursor and passes straight through; only a closed
  // cursor still needs the refusal below.
  if (cursor == nullptr || cursor->IsOpen()) return cursor;
  ReplyRefusal(TARVEL_REMOTEINVREQUEST);
  return nullptr;
}

// Works as TakeCursor does, with the same duty on the caller to return at nullptr, but without a
// busy test: a directory is handed out even while an operation on it waits.
TDataDirectory* TServerThread::TakeDirectory(std::uint32_t* Handle) {
  std::uint32_t handle = 0;
  if (!TakeFixed(handle)) return nullptr;
  if (Handle != nullptr) *Handle = handle;
  auto* directory = static_cast<TDataDirectory*>(
      ServerSession()->Handles().Find(handle, THandleKind::Directory));
  if (directory == nullptr) {
    ReplyRefusal(TARVEL_REMOTEINVREQUEST);
    return nullptr;
  }
  NoteRequestObject(THandleKind::Directory, directory);
  return directory;
}

void TServerThread::UnpackPositionBlock(TDataCursor* Cursor) {
  std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark{};
  // The length comes from the server's cursor, not from the request, so the cursor must be known
  // before this block can be read. The buffer has room for the largest bookmark, and only
  // BookmarkSize bytes of it are filled.
  UnpackExact(bookmark.data(), Cursor->BookmarkSize());
  // Both flags are read into locals first: C++ does not fix the order in which call arguments are
  // evaluated, and the wire order is BOF, then EOF.
  const bool wasBOF = UnpackBool();
  const bool wasEOF = UnpackBool();
  Cursor->VerifyBookmarkPosition(bookmark.data(), wasBOF, wasEOF);
}

// Reads the handle and then the position block, so a handler calling this finds its own parameters
// next. After a refusal the position block stays unread.
TDataCursor* TServerThread::PositionedCursor() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return nullptr;
  UnpackPositionBlock(cursor);
  return cursor;
}

namespace {

template <typename T>
std::span<const std::uint8_t> ValueBytes(const T& Value) {
  // A view and no copy: the value must stay alive until the bytes are packed. The length on the
  // wire is the size of the C++ type, so changing a member from 4 to 8 bytes would change the
  // protocol.
  return {reinterpret_cast<const std::uint8_t*>(&Value), sizeof Value};
}

// The cursor information, packed for every record of a read-ahead: the
// values are taken in their order and go into the reply together; only the
// bookmark's own bytes are cleared, not the room for the largest.
struct TCursorInfoValues {
  explicit TCursorInfoValues(TDataCursor* Cursor)
      : Numbers(Cursor->PositionNumbers()),
        RecordsUsed(Cursor->PhysicalRecordsUsed()),
        LastAutoInc(Cursor->LastAutoIncID()),
        LastUpdated(Cursor->LastUpdated()),
        TotalRecords(Cursor->TotalRecordCount()),
        BookmarkSize(Cursor->BookmarkSize()) {
    // Bytes which GetBookmark might leave unwritten go out as zeros and not as leftovers of the
    // stack.
    std::memset(Bookmark.data(), 0, BookmarkSize);
    Cursor->GetBookmark(Bookmark.data());
    AtBOF = Cursor->IsBOF() ? 1 : 0;
    AtEOF = Cursor->IsEOF() ? 1 : 0;
  }
  // Members are initialised in the order of their declaration, whatever the order in the
  // constructor's list, so moving one changes the order in which the cursor is asked.
  const TDataCursor::TPositionNumbers Numbers;
  const std::int32_t RecordsUsed;
  const std::int32_t LastAutoInc;
  const double LastUpdated;
  const std::int32_t TotalRecords;
  const std::uint16_t BookmarkSize;
  // Has no initialiser: bytes from BookmarkSize on are indeterminate, which is why the reply takes
  // them through BookmarkBytes and not from the whole array.
  std::array<std::uint8_t, kMaxBookmarkBufferSize> Bookmark;
  std::uint8_t AtBOF = 0;
  std::uint8_t AtEOF = 0;
  std::span<const std::uint8_t> BookmarkBytes() const { return {Bookmark.data(), BookmarkSize}; }
};

}  // namespace

void TServerThread::PackCursorInfo(TDataCursor* Cursor) {
  // Must be a named local: the spans below point into it until PackValues returns.
  const TCursorInfoValues v(Cursor);
  PackValues({ValueBytes(v.Numbers.RecordNumber), ValueBytes(v.Numbers.PhysicalRecordNumber),
              ValueBytes(v.Numbers.RecordCount), ValueBytes(v.RecordsUsed),
              ValueBytes(v.LastAutoInc), ValueBytes(v.LastUpdated), ValueBytes(v.TotalRecords),
              v.BookmarkBytes(), ValueBytes(v.AtBOF), ValueBytes(v.AtEOF)});
}

void TServerThread::PackReadRecord(TDataCursor* Cursor, std::uint16_t Result,
                                   std::span<const std::uint8_t> Record) {
  const TCursorInfoValues v(Cursor);
  // The same ten values in the same order as PackCursorInfo, with the result code before them and
  // the record after them. A change to one list must be made in the other as well.
  PackValues({ValueBytes(Result), ValueBytes(v.Numbers.RecordNumber),
              ValueBytes(v.Numbers.PhysicalRecordNumber), ValueBytes(v.Numbers.RecordCount),
              ValueBytes(v.RecordsUsed), ValueBytes(v.LastAutoInc), ValueBytes(v.LastUpdated),
              ValueBytes(v.TotalRecords), v.BookmarkBytes(), ValueBytes(v.AtBOF),
              ValueBytes(v.AtEOF), Record});
}

std::string TServerThread::PasswordForClient(const std::string& Password) const {
  // An empty result is still packed by the caller as a value, so the client finds the later values
  // at their usual places.
  if (Password.empty() || !DataSession()->CheckForPassword(Password)) return {};
  return Password;
}

void TServerThread::PackStaticTableInfo(TDataCursor* Cursor) {
  TDataTable* table = Cursor->DataTable();
  // The mask is 2 + 4 + 8 = 14, and one matching bit is enough. Rights of 5 (1 + 4) give 4 and may
  // write; rights of 1 give 0, and the table is reported as read-only.
  const bool mayWrite = (Cursor->DataDirectory()->ServerRights() & kWriteRights) != 0;
  PackBool(mayWrite ? table->ReadOnly() : true);
  PackBool(table->MarkedReadOnly());
  TDataHeader header{};
  std::string password;
  // Fetched before the loop, which takes its number of fields from this header.
  Cursor->GetDataHeader(header, password);
  Pack(&header, sizeof header);
  // Older clients get no value at all here, not an empty one: they would take an extra value for
  // the first field definition.
  if (FClientVersion >= kVersionTablePassword) PackString(PasswordForClient(password));
  for (std::uint16_t i = 1; i <= header.FieldCount; ++i) {
    const TFieldDefinition* definition = Cursor->GetPhysicalFieldDefinitionByPos(i);
    // The header just packed promises FieldCount definitions, so a gap cannot be skipped without
    // shifting all that follows.
    if (definition == nullptr) GetDataEngine().RaiseError(TARVEL_HEADERCORRUPT);
    Pack(definition, sizeof(TFieldDefinition));
  }
  TIndexHeader indexHeader{};
  Cursor->GetIndexHeader(indexHeader);
  Pack(&indexHeader, sizeof indexHeader);
  // The bound is inclusive: an IndexCount of 2 sends positions 0, 1 and 2, and a count of 0 still
  // sends position 0. The second test keeps a larger count within the definition array.
  for (std::int32_t i = 0; i <= indexHeader.IndexCount && i < kIndexDefinitionCount; ++i)
    Pack(&Cursor->GetIndexDefinition(static_cast<std::uint8_t>(i)), sizeof(TIndexDefinition));
  // Sent whatever IndexCount says, so the client can rely on one more definition after the loop's.
  Pack(&Cursor->GetIndexDefinition(kTextIndexPos), sizeof(TIndexDefinition));
  TBlobHeader blobHeader{};
  Cursor->GetBlobHeader(blobHeader);
  Pack(&blobHeader, sizeof blobHeader);
}

void TServerThread::PackResultSetInfo(std::uint32_t CursorHandle, TDataCursor* Cursor) {
  PackFixed(CursorHandle);
  PackString(Cursor->TableName());
  PackBool(Cursor->Exclusive());
  PackBool(Cursor->Temporary());
  PackBool(Cursor->ResultSet());
  PackBool(Cursor->SourceTable());
}

// The number of values varies: a stored field takes one, a computed field three (definition, tree
// size, tree). The reader must look at ExpressionField in each definition to know what comes next.
void TServerThread::PackResultSetFields(TDataCursor* Cursor) {
  const std::uint16_t count = Cursor->FieldCount();
  PackFixed(count);
  for (std::uint16_t i = 1; i <= count; ++i) {
    const TFieldDefinition* definition = Cursor->GetFieldDefinition(i);
    if (definition == nullptr) GetDataEngine().RaiseError(TARVEL_HEADERCORRUPT);
    Pack(definition, sizeof(TFieldDefinition));
    if (definition->ExpressionField != 0)
      PackTokenBuffer(Cursor->FieldExpression(definition->ExpressionTokens));
  }
}

// For an old client the tree itself is renumbered and then put back, so nothing else may read it
// during the call.
void TServerThread::PackTokenBuffer(TExpToken* Tokens) {
  std::vector<std::uint8_t> buffer;
  std::int32_t size = 0;
  // The bound is inclusive: 40500 gets the old numbers, 40600 the current ones.
  if (FClientVersion <= kVersionOldTokenTypes) {
    ExpandConstantLists(Tokens);  // an old client reads items
    DowngradeExpTokenTypes(Tokens);
    // Set up after the downgrade and before the copy, so its destructor always has a renumbered
    // tree to restore.
    TUpgradeOnExit restore{Tokens};
    size = CopyExpTokensToBuffer(Tokens, buffer);
  } else {
    size = CopyExpTokensToBuffer(Tokens, buffer);
  }
  PackFixed(size);
  Pack(buffer.data(), size);
}

TExpToken* TServerThread::UnpackTokenBuffer() {
  const auto size = UnpackFixed<std::int32_t>();
  // Checked before anything is allocated: no tree is larger than a frame.
  if (size < 0 || size > MaxFrameSize()) RaiseDamaged();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  // The length is stated twice, by size and by the value's own prefix, and the two must agree.
  UnpackExact(buffer.data(), size);
  TExpToken* tokens = nullptr;
  // Tested only after the empty value has been read; returning earlier would leave it in the
  // frame, to be taken for the next parameter.
  if (size == 0) return nullptr;
  // The last argument says which numbering the bytes carry, by the same version test as in
  // PackTokenBuffer.
  CopyExpTokensFromBuffer(buffer, tokens, FClientVersion <= kVersionOldTokenTypes);
  return tokens;
}

std::string TServerThread::CheckedTableName(TDataDirectory* Directory,
                                            const std::string& TableName) const {
  // Returns the name unchanged when it passes, so the call can wrap an argument; a caller
  // interested only in the check may drop the result.
  if (!TableNameStaysInDirectory(Directory, TableName))
    GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  return TableName;
}

}  // namespace tarvel
