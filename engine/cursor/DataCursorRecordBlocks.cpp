// TDataCursor: record blocks, the server's side of a remote client's record
// cache. A block is an array of record buffers (RecordSize bytes each) and
// a parallel array of bookmarks (BookmarkSize bytes each), slots numbered
// from 1.
//
// The blocks that answer per record reuse each record's status byte and
// bytes 1-4: status 0 success; 1 the record is gone (bytes 1-4 hold 8708
// when its bookmark was not found); 2 the operation failed for that record
// (bytes 1-4 hold the engine error code). A record's own failure is
// reported there, never raised; errors outside a record are raised.
//
// Parameter record (the values of AddRecordBlock and UpdateRecordBlock): for
// each field of the cursor in order, 1 + DataSize bytes (flag byte, 0 for
// NULL, then the value); a BLOB field takes 9 bytes: the flag byte, the
// BLOB's length and where its bytes are. A 32-bit slot cannot hold a
// pointer, so "where" is the offset of the bytes from the start of the
// parameter record; they lie after the fields, and every length and offset
// is checked against the parameter record's size.
//
// Remote cursors send one request per call: the reads send FRemoteID and
// the slot count (and their own values) and read the result, the cursor
// information, the slot count, the records and the bookmarks (each array
// one reply value). Every count and length of a reply is checked before a
// byte is copied.

#include <cstring>
#include <exception>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/files/RecordRunReader.h"

namespace tarvel {

using cursorcalls::LocalRead;
using cursorcalls::RemoteCall;

namespace {

constexpr std::uint8_t kSlotDone = 0;
constexpr std::uint8_t kSlotGone = 1;
constexpr std::uint8_t kSlotFailed = 2;
constexpr std::int32_t kBlobParamSize = 9;

void MarkSlot(std::uint8_t* Record, std::uint8_t Status) { Record[0] = Status; }

void MarkSlot(std::uint8_t* Record, std::uint8_t Status, std::int32_t Code) {
  Record[0] = Status;
  std::memcpy(Record + 1, &Code, 4);
}

[[noreturn]] void InvalidReply() { GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST); }

void TakeExactly(TDataCursor& Cursor, void* Buffer, std::int32_t Size) {
  if (Cursor.Unpack(Buffer, Size) != Size) InvalidReply();
}

// The request values of a block of records by bookmark: the cursor's
// server ID, the slot count, the records and their bookmarks.
void PackBlock(TDataCursor& Cursor, std::int32_t NumRecords, const std::uint8_t* Records,
               const std::uint8_t* Bookmarks) {
  const std::int32_t id = Cursor.RemoteID();
  Cursor.Pack(&id, 4);
  Cursor.Pack(&NumRecords, 4);
  Cursor.Pack(Records, NumRecords * Cursor.RecordSize());
  Cursor.Pack(Bookmarks, NumRecords * Cursor.BookmarkSize());
}

// The write of AddRecordBlock and UpdateRecordBlock once the parameter
// record's values are in RecordBuffer: Write appends or modifies, the BLOB
// buffers are given up on every path, and the slot is marked done with the
// record's bookmark.
template <typename TWrite>
void WriteParamSlot(TDataCursor& Cursor, std::uint8_t* RecordBuffer, std::uint8_t* BookmarkBuffer,
                    TWrite&& Write) {
  try {
    Write();
  } catch (...) {
    Cursor.CancelAllBlobs(RecordBuffer);
    throw;
  }
  Cursor.CancelAllBlobs(RecordBuffer);
  MarkSlot(RecordBuffer, kSlotDone);
  Cursor.GetBookmark(BookmarkBuffer);
}

// The per-record loop of the blocks that act on records by bookmark: for
// each slot whose bookmark still finds its record, Found(record, bookmark)
// does the work and marks the slot; a slot whose record is gone is zeroed
// and marked gone with 8708; a slot whose work fails is marked failed with
// the error's code, and the loop goes on.
template <typename TFound>
void ForEachBookmarkedSlot(TDataCursor& Cursor, std::int32_t NumRecords, std::uint8_t* Records,
                           std::uint8_t* Bookmarks, TFound&& Found) {
  const std::size_t recordSize = Cursor.RecordSize();
  const std::size_t bookmarkSize = Cursor.BookmarkSize();
  for (std::int32_t slot = 1; slot <= NumRecords; ++slot) {
    std::uint8_t* record = Records + static_cast<std::size_t>(slot - 1) * recordSize;
    std::uint8_t* bookmark = Bookmarks + static_cast<std::size_t>(slot - 1) * bookmarkSize;
    try {
      if (Cursor.SetToBookmark(bookmark, false, true)) {
        Found(record, bookmark);
      } else {
        std::memset(record, 0, recordSize);
        MarkSlot(record, kSlotGone, TARVEL_KEYORRECDELETED);
      }
    } catch (const std::exception& e) {
      MarkSlot(record, kSlotFailed, TDataEngine::ConvertExceptionToCode(e));
    }
  }
}

}  // namespace

// ---- slots -------------------------------------------------------------------------------------

namespace {

// Slot Slot takes the current record and its bookmark, or is cleared when
// the cursor stands past an end (AtEnd); answers whether it was filled.
bool FillSlot(TDataCursor& Cursor, std::int32_t Slot, bool AtEnd, std::uint8_t* RecordsBuffer,
              std::uint8_t* BookmarksBuffer) {
  const std::size_t recordSize = Cursor.RecordSize();
  const std::size_t bookmarkSize = Cursor.BookmarkSize();
  std::uint8_t* record = RecordsBuffer + static_cast<std::size_t>(Slot - 1) * recordSize;
  std::uint8_t* bookmark = BookmarksBuffer + static_cast<std::size_t>(Slot - 1) * bookmarkSize;
  if (AtEnd) {
    std::memset(record, 0, recordSize);
    std::memset(bookmark, 0, bookmarkSize);
    return false;
  }
  std::memcpy(record, Cursor.CurrentRecordBuffer(), recordSize);
  Cursor.GetBookmark(bookmark);
  return true;
}

}  // namespace

template <typename TStep, typename TRefresh, typename TFill>
std::uint16_t TDataCursor::ReadSlotsForward(std::int32_t StartSlot, std::int32_t& NumRecords,
                                            TStep&& Step, TRefresh&& Refresh, TFill&& Fill) {
  std::uint16_t result = 0;
  std::int32_t filled = StartSlot - 1;
  for (std::int32_t slot = StartSlot; slot <= NumRecords; ++slot) {
    if (FBOF) MoveToFirst();
    else if (!FEOF && !Step(slot)) MoveBy(1);
    const bool more = Refresh(slot);
    VerifyCurrentRecord(1);
    if (!Fill(slot, FEOF)) {
      result = TARVEL_EOF;
      break;
    }
    filled = slot;
    if (!more) break;
  }
  NumRecords = filled;
  return result;
}

std::uint16_t TDataCursor::ReadRecordsForward(std::int32_t StartSlot, std::int32_t& NumRecords,
                                              std::uint8_t* BookmarksBuffer,
                                              std::uint8_t* RecordsBuffer) {
  return ReadSlotsForward(
      StartSlot, NumRecords, [](std::int32_t) { return false; },
      [&](std::int32_t) {
        RefreshCurrentRecord(1);
        return true;
      },
      [&](std::int32_t Slot, bool AtEnd) {
        return FillSlot(*this, Slot, AtEnd, RecordsBuffer, BookmarksBuffer);
      });
}

std::uint16_t TDataCursor::ReadRecordsBackward(std::int32_t& NumRecords, std::uint8_t* RecordsBuffer,
                                               bool Compact, std::uint8_t* BookmarksBuffer) {
  const std::int32_t bookmarkSize = BookmarkSize();
  std::uint16_t result = 0;
  std::int32_t read = 0;
  for (std::int32_t slot = NumRecords; slot >= 1; --slot) {
    if (FEOF) MoveToLast();
    else if (!FBOF) MoveBy(-1);
    RefreshCurrentRecord(2);
    VerifyCurrentRecord(2);
    if (!FillSlot(*this, slot, FBOF, RecordsBuffer, BookmarksBuffer)) {
      result = TARVEL_BOF;
      break;
    }
    ++read;
  }
  if (read < NumRecords && Compact && read > 0) {
    const std::size_t first = static_cast<std::size_t>(NumRecords - read);
    std::memmove(RecordsBuffer, RecordsBuffer + first * FRecordSize,
                 static_cast<std::size_t>(read) * FRecordSize);
    std::memmove(BookmarksBuffer, BookmarksBuffer + first * bookmarkSize,
                 static_cast<std::size_t>(read) * bookmarkSize);
  }
  NumRecords = read;
  return result;
}

// ---- reads ---------------------------------------------------------------------------------------

namespace {

// A remote block read: Values packs what follows FRemoteID; the reply's
// slot count must lie within the count asked for.
template <typename PackValues>
std::uint16_t RemoteBlockRead(TDataCursor& Cursor, std::uint16_t Code, std::int32_t& NumRecords,
                              std::uint8_t* RecordsBuffer, std::uint8_t* BookmarksBuffer,
                              PackValues Values) {
  const std::int32_t asked = NumRecords;
  std::uint16_t result = 0;
  RemoteCall(
      Cursor, Code,
      [&] {
        const std::int32_t id = Cursor.RemoteID();
        Cursor.Pack(&id, 4);
        Values();
      },
      [&] {
        TakeExactly(Cursor, &result, 2);
        Cursor.UnpackCursorInfo();
        std::int32_t count = 0;
        TakeExactly(Cursor, &count, 4);
        if (count < 0 || count > asked) InvalidReply();
        TakeExactly(Cursor, RecordsBuffer, count * Cursor.RecordSize());
        TakeExactly(Cursor, BookmarksBuffer, count * Cursor.BookmarkSize());
        NumRecords = count;
      });
  return result;
}

}  // namespace

std::uint16_t TDataCursor::ReadFirstRecordBlock(std::int32_t& NumRecords,
                                                std::uint8_t* RecordsBuffer,
                                                std::uint8_t* BookmarksBuffer) {
  if (IsRemote())
    return RemoteBlockRead(*this, REQUEST_READFIRSTRECORDBLOCK, NumRecords, RecordsBuffer,
                           BookmarksBuffer, [&] { Pack(&NumRecords, 4); });
  return LocalRead(*this, [&] {
    MoveToFirst();
    MoveBy(-1);
    return ReadRecordsForward(1, NumRecords, BookmarksBuffer, RecordsBuffer);
  });
}

std::uint16_t TDataCursor::ReadNextRecordBlock(std::int32_t& NumRecords,
                                               std::uint8_t* RecordsBuffer,
                                               std::uint8_t* BookmarksBuffer) {
  if (IsRemote())
    return RemoteBlockRead(*this, REQUEST_READNEXTRECORDBLOCK, NumRecords, RecordsBuffer,
                           BookmarksBuffer, [&] { Pack(&NumRecords, 4); });
  return LocalRead(*this,
                   [&] { return ReadRecordsForward(1, NumRecords, BookmarksBuffer, RecordsBuffer); });
}

std::uint16_t TDataCursor::ReadNextRecords(std::int32_t& NumRecords, std::uint8_t* RecordsBuffer) {
  return LocalRead(*this, [&]() -> std::uint16_t {
    TRecordRunReader runs(*FDataTable->DataFile(), this);
    const std::size_t recordSize = static_cast<std::size_t>(FRecordSize);
    const std::int32_t asked = NumRecords;
    // The loop of ReadSlotsForward, where a record a step within the leaf
    // reaches and a run gives goes straight into its slot (nothing is
    // worked out from its bytes, no computed field): the current record
    // takes it only before anything else reads the current record
    // (Pending: the slot that holds it until then) or when the cursor does
    // not show it.
    const bool intoSlots = !HasExpressionFields() && FCurrentRecord->BufferSize() >= FRecordSize;
    // Whether a record the run read last holds is taken with its step in
    // one (StepWithinRun): its bytes are all the run's, as
    // RefreshCurrentRecordFromRun copies them.
    const TDataFile& file = *FDataTable->DataFile();
    const bool withinRuns = intoSlots && !file.Encrypted() && FRecordSize <= file.IOBlockSize() &&
                            FRecordSize <= file.BufferSize();
    const std::uint8_t* pending = nullptr;
    const auto catchUp = [&] {
      if (pending == nullptr) return;
      std::memcpy(FCurrentRecord->Buffer(), pending, recordSize);
      pending = nullptr;
    };
    std::uint16_t result = 0;
    std::int32_t filled = 0;
    // Steps within the leaf onto records the run holds, from slot Slot on,
    // each taken as a step of the loop below takes it (StepWithinRun, the
    // record into its slot, RecordPassesRangeAndFilters), while the
    // conditions those check for every step hold for the whole stretch:
    // the cursor on a key of its leaf, with no range, filter keys or active
    // filter, and the file's records counted once (nothing the steps do
    // changes any of them). A record that is deleted, or that a step
    // within the run does not reach, is left to the loop. Answers the
    // first slot left to fill.
    const auto stepWithinRuns = [&](std::int32_t Slot) {
      if (IsPhysicalNavigation() || FRangeInEffect || !FFilterKeys.empty() || FGapSide != 0 ||
          FBOF || FEOF || !FCurrentPage || FCurKeyCounter < 1)
        return Slot;
      if (FFiltersInEffect)
        for (const auto& filter : FFilters)
          if (filter->IsActive()) return Slot;
      const std::int32_t used = file.IOBlocksUsed();
      if (used == 0) return Slot;
      const TPage& page = *FCurrentPage;
      const std::int32_t keys = page.NumberOfKeys();
      const bool stamp = !FCachedUpdates;
      bool dropped = false;
      for (; Slot <= asked; ++Slot) {
        const std::int32_t key = FCurKeyCounter + 1;
        if (key > keys) break;
        const std::int32_t number = page.GetRecordNumber(key);
        if ((FFiltersInEffect && !btree::InBitmap(FFilterBitmap, number)) || number < 1 ||
            number > used || !runs.Holds(number))
          break;
        const std::uint8_t* bytes =
            runs.TakeBytesForCursor(number, [](std::int32_t&) { return false; }, 0, stamp);
        if (bytes == nullptr || bytes[0] == kRecordDeleted) break;
        if (!dropped) {
          DropRangeWalk();
          dropped = true;
        }
        FCurKeyCounter = key;
        ++FSequenceNumber;
        std::uint8_t* record = RecordsBuffer + static_cast<std::size_t>(Slot - 1) * recordSize;
        std::memcpy(record, bytes, recordSize);
        pending = record;
        filled = Slot;
      }
      return Slot;
    };
    try {
      for (std::int32_t slot = 1; slot <= asked; ++slot) {
        if (slot > 1 && withinRuns) {
          slot = stepWithinRuns(slot);
          if (slot > asked) break;
        }
        std::uint8_t* record = RecordsBuffer + static_cast<std::size_t>(slot - 1) * recordSize;
        std::int32_t fromRun = 0;
        std::uint8_t* into = nullptr;
        bool more = true;
        // The first step of a block goes through MoveBy.
        const std::uint8_t* inRun = slot > 1 && withinRuns ? StepWithinRun(runs, fromRun) : nullptr;
        if (inRun != nullptr) {
          into = record;
          std::memcpy(into, inRun, recordSize);
        } else {
          const bool withinLeaf = slot > 1 && StepWithinLeaf();
          if (!withinLeaf) {
            catchUp();
            if (FBOF) MoveToFirst();
            else if (!FEOF) MoveBy(1);
          }
          into = withinLeaf && intoSlots ? record : nullptr;
          more = RefreshCurrentRecordFromRun(runs, asked - slot, fromRun, into, pending);
        }
        if (fromRun == 0) into = nullptr;
        // A record from a run stands where the step left the cursor, under
        // the key of record fromRun: it is checked as VerifyCurrentRecord
        // checks the record under the position, without finding its number
        // again, and only one the cursor does not show goes through it.
        if (fromRun != 0 && !FEOF) {
          if (RecordPassesRangeAndFilters(fromRun, into != nullptr ? into : FCurrentRecord->Buffer())) {
            if (into != nullptr) pending = into;
          } else {
            if (into != nullptr) {
              pending = into;
              catchUp();
            }
            into = nullptr;
            VerifyCurrentRecord(1, true);
          }
        } else {
          if (into != nullptr) {
            pending = into;
            catchUp();
          }
          into = nullptr;
          VerifyCurrentRecord(1);
        }
        if (FEOF) {
          std::memset(record, 0, recordSize);
          result = TARVEL_EOF;
          break;
        }
        if (into == nullptr) std::memcpy(record, FCurrentRecord->Buffer(), recordSize);
        filled = slot;
        if (!more) break;
      }
    } catch (...) {
      catchUp();
      throw;
    }
    catchUp();
    NumRecords = filled;
    return result;
  });
}

std::uint16_t TDataCursor::ReadPriorRecordBlock(std::int32_t& NumRecords,
                                                std::uint8_t* RecordsBuffer,
                                                std::uint8_t* BookmarksBuffer) {
  if (IsRemote())
    return RemoteBlockRead(*this, REQUEST_READPRIORRECORDBLOCK, NumRecords, RecordsBuffer,
                           BookmarksBuffer, [&] { Pack(&NumRecords, 4); });
  return LocalRead(*this,
                   [&] { return ReadRecordsBackward(NumRecords, RecordsBuffer, true, BookmarksBuffer); });
}

std::uint16_t TDataCursor::ReadLastRecordBlock(std::int32_t& NumRecords,
                                               std::uint8_t* RecordsBuffer,
                                               std::uint8_t* BookmarksBuffer) {
  if (IsRemote())
    return RemoteBlockRead(*this, REQUEST_READLASTRECORDBLOCK, NumRecords, RecordsBuffer,
                           BookmarksBuffer, [&] { Pack(&NumRecords, 4); });
  return LocalRead(*this, [&] {
    MoveToLast();
    MoveBy(1);
    return ReadRecordsBackward(NumRecords, RecordsBuffer, true, BookmarksBuffer);
  });
}

std::uint16_t TDataCursor::ReadAbsoluteRecordBlock(std::int32_t ReadOffset,
                                                   std::int32_t& NumRecords,
                                                   std::uint8_t* RecordsBuffer,
                                                   std::uint8_t* BookmarksBuffer) {
  if (IsRemote())
    return RemoteBlockRead(*this, REQUEST_READABSOLUTERECORDBLOCK, NumRecords, RecordsBuffer,
                           BookmarksBuffer, [&] {
                             Pack(&ReadOffset, 4);
                             Pack(&NumRecords, 4);
                           });
  return LocalRead(*this, [&] {
    if (FResultSet && FSourceTable) {
      // A live result counts by stepping: the cursor stops on the record at
      // ReadOffset and the block begins after it.
      const std::int32_t count = RecordCount();
      if (ReadOffset > count / 2) {
        MoveToLast();
        MoveBy(ReadOffset - count);
      } else {
        MoveToFirst();
        MoveBy(ReadOffset - 1);
      }
    } else {
      SetToRecordNumber(ReadOffset - 1);
    }
    return ReadRecordsForward(1, NumRecords, BookmarksBuffer, RecordsBuffer);
  });
}

std::uint16_t TDataCursor::ReadBookmarkRecordBlock(std::int32_t ReadOffset,
                                                   const std::uint8_t* BookmarkBuffer,
                                                   bool ResetPosition, std::int32_t& NumRecords,
                                                   std::uint8_t* RecordsBuffer,
                                                   std::uint8_t* BookmarksBuffer) {
  if (IsRemote())
    return RemoteBlockRead(*this, REQUEST_READBOOKMARKRECORDBLOCK, NumRecords, RecordsBuffer,
                           BookmarksBuffer, [&] {
                             Pack(&ReadOffset, 4);
                             Pack(BookmarkBuffer, BookmarkSize());
                             const std::uint8_t reset = ResetPosition ? 1 : 0;
                             Pack(&reset, 1);
                             Pack(&NumRecords, 4);
                           });
  return LocalRead(*this, [&]() -> std::uint16_t {
    std::uint16_t result = 0;
    try {
      if (!SetToBookmark(BookmarkBuffer, false, true)) {
        NumRecords = 0;
        result = TARVEL_EOF;
      } else {
        MoveBy(ReadOffset - 1);
        FEOF = false;
        result = ReadRecordsForward(1, NumRecords, BookmarksBuffer, RecordsBuffer);
      }
    } catch (...) {
      if (ResetPosition) SetToBookmark(BookmarkBuffer, true, true);
      throw;
    }
    if (ResetPosition) SetToBookmark(BookmarkBuffer, true, true);
    return result;
  });
}

// ---- refresh and the three writes ------------------------------------------------------------------

void TDataCursor::RefreshRecordBlock(std::int32_t NumRecords, std::uint8_t* RecordsBuffer,
                                     std::uint8_t* BookmarksBuffer) {
  const std::int32_t bookmarkSize = BookmarkSize();
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_REFRESHRECORDBLOCK,
        [&] { PackBlock(*this, NumRecords, RecordsBuffer, BookmarksBuffer); },
        [&] {
          UnpackCursorInfo();
          TakeExactly(*this, RecordsBuffer, NumRecords * FRecordSize);
          TakeExactly(*this, BookmarksBuffer, NumRecords * bookmarkSize);
        });
    return;
  }
  LocalRead(*this, [&] {
    const TDataSession* session = DataSession();
    if (session == nullptr || !session->StrictChangeDetection()) Refresh();
    ForEachBookmarkedSlot(*this, NumRecords, RecordsBuffer, BookmarksBuffer,
                          [&](std::uint8_t* Record, std::uint8_t* Bookmark) {
                            const std::uint16_t code = GetCurrentRecord(Record, false);
                            if (code != 0) {
                              MarkSlot(Record, kSlotFailed, code);
                              return;
                            }
                            MarkSlot(Record, kSlotDone);
                            GetBookmark(Bookmark);
                          });
    return 0;
  });
}

void TDataCursor::DeleteRecordBlock(std::int32_t NumRecords, std::int32_t& RecordsDeleted,
                                    std::uint8_t* RecordsBuffer, std::uint8_t* BookmarksBuffer) {
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_DELETERECORDBLOCK,
        [&] { PackBlock(*this, NumRecords, RecordsBuffer, BookmarksBuffer); },
        [&] {
          UnpackCursorInfo();
          std::int32_t deleted = 0;
          TakeExactly(*this, &deleted, 4);
          if (deleted < 0 || deleted > NumRecords) InvalidReply();
          TakeExactly(*this, RecordsBuffer, NumRecords * FRecordSize);
          RecordsDeleted = deleted;
        });
    return;
  }
  RecordsDeleted = 0;
  LocalRead(*this, [&] {
    ForEachBookmarkedSlot(*this, NumRecords, RecordsBuffer, BookmarksBuffer,
                          [&](std::uint8_t* Record, std::uint8_t*) {
                            DeleteRecord(Record, true);
                            MoveBy(-1);
                            MarkSlot(Record, kSlotGone);
                            ++RecordsDeleted;
                          });
    return 0;
  });
}

namespace {

// The parameter record's fields, each checked against its size: Field is
// called with the field's position and definition, its flag byte and value
// (null for NULL) and, for a BLOB, the bytes and their length.
template <typename TFieldStep>
void ForEachParam(TDataCursor& Cursor, const std::uint8_t* Params, std::int32_t ParamsSize,
                  TFieldStep Field) {
  std::int64_t at = 0;
  for (std::uint16_t pos = 1; pos <= Cursor.FieldCount(); ++pos) {
    const TFieldDefinition* field = Cursor.GetFieldDefinitionByPos(pos);
    const bool blob = field->DataType == dtBlob;
    const std::int64_t size = blob ? kBlobParamSize : 1 + static_cast<std::int64_t>(field->DataSize);
    if (at + size > ParamsSize) InvalidReply();
    const std::uint8_t* p = Params + at;
    at += size;
    if (!blob) {
      Field(pos, p[0] != 0 ? p + 1 : nullptr, nullptr, 0);
      continue;
    }
    std::int32_t length = 0;
    std::int32_t offset = 0;
    std::memcpy(&length, p + 1, 4);
    std::memcpy(&offset, p + 5, 4);
    if (p[0] == 0) length = 0;
    if (length < 0 || (length > 0 && (offset < 0 || static_cast<std::int64_t>(offset) + length >
                                                          ParamsSize)))
      InvalidReply();
    Field(pos, p, length > 0 ? Params + offset : nullptr, length);
  }
}

}  // namespace

// A parameter record that does not fit its size is a bad request, raised
// before any record is touched.
void TDataCursor::CheckParamRecord(const std::uint8_t* ParamRecordBuffer,
                                   std::int32_t ParamRecordSize) {
  ForEachParam(*this, ParamRecordBuffer, ParamRecordSize,
               [](std::uint16_t, const std::uint8_t*, const std::uint8_t*, std::int32_t) {});
}

// Writes the parameter record's values into RecordBuffer: BLOBs opened in
// the buffer read-write, emptied and given the parameter's bytes, every
// other field put (NULL when its flag byte is 0). The BLOB buffers are
// cancelled afterwards, also when a step fails.
void TDataCursor::PutParamRecord(const std::uint8_t* ParamRecordBuffer,
                                 std::int32_t ParamRecordSize, std::uint8_t* RecordBuffer) {
  try {
    ForEachParam(*this, ParamRecordBuffer, ParamRecordSize,
                 [&](std::uint16_t Pos, const std::uint8_t* Value, const std::uint8_t* Bytes,
                     std::int32_t Length) {
                   const TFieldDefinition* field = GetFieldDefinitionByPos(Pos);
                   if (field->DataType != dtBlob) {
                     PutField(Pos, RecordBuffer, Value, false, false);
                     return;
                   }
                   std::int32_t size = 0;
                   OpenBlob(Pos, RecordBuffer, 2, false, false, size, false);
                   TruncateBlob(Pos, RecordBuffer, 0, false);
                   if (Length > 0) PutBlob(Pos, RecordBuffer, 0, Bytes, Length, false);
                 });
  } catch (...) {
    CancelAllBlobs(RecordBuffer);
    throw;
  }
}

// The request of AddRecordBlock and UpdateRecordBlock: the record, the
// bookmark, then each field's bytes as one value (a BLOB's 9 bytes followed
// by its bytes).
void TDataCursor::PackParamRecordRequest(std::uint16_t Code, std::int32_t& RecordsDone,
                                         const std::uint8_t* ParamRecordBuffer,
                                         std::int32_t ParamRecordSize, std::uint8_t* RecordBuffer,
                                         std::uint8_t* BookmarkBuffer) {
  const std::int32_t bookmarkSize = BookmarkSize();
  RemoteCall(
      *this, Code,
      [&] {
        Pack(&FRemoteID, 4);
        Pack(RecordBuffer, FRecordSize);
        Pack(BookmarkBuffer, bookmarkSize);
        ForEachParam(*this, ParamRecordBuffer, ParamRecordSize,
                     [&](std::uint16_t Pos, const std::uint8_t* Value, const std::uint8_t* Bytes,
                         std::int32_t Length) {
                       const TFieldDefinition* field = GetFieldDefinitionByPos(Pos);
                       if (field->DataType != dtBlob) {
                         std::vector<std::uint8_t> bytes(1 + field->DataSize, 0);
                         if (Value != nullptr) {
                           bytes[0] = 1;
                           std::memcpy(bytes.data() + 1, Value, field->DataSize);
                         }
                         Pack(bytes.data(), static_cast<std::int32_t>(bytes.size()));
                         return;
                       }
                       Pack(Value, kBlobParamSize);
                       Pack(Bytes, Length);
                     });
      },
      [&] {
        UnpackCursorInfo();
        std::int32_t done = 0;
        TakeExactly(*this, &done, 4);
        if (done < 0 || done > 1) InvalidReply();
        TakeExactly(*this, RecordBuffer, FRecordSize);
        TakeExactly(*this, BookmarkBuffer, bookmarkSize);
        RecordsDone = done;
      });
}

void TDataCursor::AddRecordBlock(std::int32_t& RecordsAdded, const std::uint8_t* ParamRecordBuffer,
                                 std::int32_t ParamRecordSize, std::uint8_t* RecordBuffer,
                                 std::uint8_t* BookmarkBuffer) {
  if (IsRemote()) {
    PackParamRecordRequest(REQUEST_ADDRECORDBLOCK, RecordsAdded, ParamRecordBuffer,
                           ParamRecordSize, RecordBuffer, BookmarkBuffer);
    return;
  }
  RecordsAdded = 0;
  CheckParamRecord(ParamRecordBuffer, ParamRecordSize);
  LocalRead(*this, [&] {
    try {
      PutParamRecord(ParamRecordBuffer, ParamRecordSize, RecordBuffer);
      WriteParamSlot(*this, RecordBuffer, BookmarkBuffer,
                     [&] { AppendRecord(RecordBuffer, true, true, false, false, false); });
      RecordsAdded = 1;
    } catch (const std::exception& e) {
      try {
        CancelRecord();
      } catch (const std::exception&) {
        // The record's own failure is the one reported.
      }
      MarkSlot(RecordBuffer, kSlotFailed, TDataEngine::ConvertExceptionToCode(e));
    }
    return 0;
  });
}

void TDataCursor::UpdateRecordBlock(std::int32_t& RecordsUpdated,
                                    const std::uint8_t* ParamRecordBuffer,
                                    std::int32_t ParamRecordSize, std::uint8_t* RecordBuffer,
                                    std::uint8_t* BookmarkBuffer) {
  if (IsRemote()) {
    PackParamRecordRequest(REQUEST_UPDATERECORDBLOCK, RecordsUpdated, ParamRecordBuffer,
                           ParamRecordSize, RecordBuffer, BookmarkBuffer);
    return;
  }
  RecordsUpdated = 0;
  CheckParamRecord(ParamRecordBuffer, ParamRecordSize);
  LocalRead(*this, [&] {
    try {
      if (!SetToBookmark(BookmarkBuffer, false, true)) {
        std::memset(RecordBuffer, 0, FRecordSize);
        MarkSlot(RecordBuffer, kSlotGone, TARVEL_KEYORRECDELETED);
        return 0;
      }
      // Checks the record against the hash the client's copy carries.
      const std::uint16_t code = GetCurrentRecord(RecordBuffer, true);
      if (code != 0) RaiseCursorError(code);
      try {
        PutParamRecord(ParamRecordBuffer, ParamRecordSize, RecordBuffer);
      } catch (...) {
        CancelRecord();
        throw;
      }
      WriteParamSlot(*this, RecordBuffer, BookmarkBuffer,
                     [&] { ModifyRecord(RecordBuffer, true, true, false); });
      RecordsUpdated = 1;
    } catch (const std::exception& e) {
      MarkSlot(RecordBuffer, kSlotFailed, TDataEngine::ConvertExceptionToCode(e));
    }
    return 0;
  });
}

}  // namespace tarvel
