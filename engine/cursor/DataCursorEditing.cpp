// TDataCursor: record editing (append, modify, delete, cancel, clone), the
// new record's defaults, validity checks, record IDs and auto-increment
// values, and the record hash by which changes of other users show.
//
// Order of one local write (append shown; modify and delete follow it):
//   before-trigger -> table write lock (or, inside a transaction, change
//   detection) -> record lock -> checks -> record slot -> keys of every
//   index -> full-text words and BLOBs -> flush -> [always, in this order:
//   index position restored, range/filter refresh and reposition, record
//   unlock, table unlock] -> after-trigger.
// A failure goes to the engine's error callback: response 1 abandons
// silently (EAbort), 2 runs the whole operation again from the
// before-trigger, 0 and every other value raise the error (an unknown
// answer never turns a failed write into a silent success).

#include <cstring>
#include <string>

#include "engine/base/AnsiLiterals.h"
#include "engine/base/BCD.h"
#include "engine/base/ConvertError.h"
#include "platform/os/DateTimeCore.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/BTreeSearch.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/KeyBytes.h"
#include "engine/database/EngineCallbacks.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

// Minimum, Maximum and Default texts: a length byte and up to 100
// characters.
constexpr std::uint8_t kMaxLimitTextLength = 100;

// Only the letters a to z change, so bytes outside ASCII pass through as they are. This lets
// default keywords match in any case: "Current_Date" and "CURRENT_DATE" compare equal.
std::string Upper(std::string Text) {
  for (char& c : Text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Text;
}

// Sizes a record buffer of the cursor to at least Size bytes.
void Sized(TRecord& Record, std::int32_t Size) {
  // Only ever grows a buffer: where the record is already larger than Size, std::max keeps the
  // larger size, so a caller asking for less takes nothing away.
  if (Record.BufferSize() < Size || Record.Size() < Size) Record.SetSize(std::max(Size, Record.Size()));
}

// Clears the first Size bytes only; a larger buffer keeps its tail. The std::min keeps the memset
// inside the buffer whatever SetSize gave.
void Blank(TRecord& Record, std::int32_t Size) {
  Sized(Record, Size);
  std::memset(Record.Buffer(), 0, static_cast<std::size_t>(std::min(Size, Record.BufferSize())));
}

// Runs the cleanup of a failed write without hiding the original error.
template <typename TCleanup>
void CleanupQuietly(TCleanup Cleanup) {
  // The inner exception ends in this handler, so a plain "throw;" after the call, in the caller's
  // own catch block, still rethrows the original failure.
  try {
    Cleanup();
  } catch (...) {
  }
}

}  // namespace

// Clears the header as well as the fields, so record number, ID, status and hash all become zero
// bytes.
void TDataCursor::ClearRecord(std::uint8_t* RecordBuffer) {
  std::memset(RecordBuffer, 0, FRecordSize);
}

void TDataCursor::CheckError(std::uint16_t ErrorCode, const std::string& ErrorMsg) {
  if (ErrorCode != 0) RaiseCursorError(ErrorCode, {}, {}, ErrorMsg);
}

// Starts from an all-blank record and turns each default text into the binary form its field
// stores. A text that does not convert raises from here, with the fields before it already filled
// in.
void TDataCursor::InitRecord(std::uint8_t* RecordBuffer) {
  ClearRecord(RecordBuffer);
  if (!FHasDefaultValues) return;
  const std::uint16_t count = PhysicalFieldCount();
  for (std::uint16_t pos = 1; pos <= count; ++pos) {
    const TFieldDefinition* field = GetPhysicalFieldDefinition(pos);
    if (field == nullptr || field->DataType == dtBlob) continue;
    const std::string text = GetShortString(field->Default, kMaxLimitTextLength);
    if (text.empty()) continue;
    const std::string upper = Upper(text);
    switch (field->DataType) {
      case dtString: {
        // The upper-case copy serves only to recognise the keyword. Any other text is stored from
        // the original, so its case survives.
        std::string value = upper == "CURRENT_GUID" ? NewGUIDStr() : text;
        PutPhysicalField(pos, RecordBuffer, value.c_str(), false);
        break;
      }
      case dtDate: {
        const TDateTime d = upper == "CURRENT_DATE" ? Today() : AnsiStrToDate(text);
        const std::int32_t days = DateTimeToTimeStamp(d).Date;
        PutPhysicalField(pos, RecordBuffer, &days, false);
        break;
      }
      case dtTime: {
        // Now() also carries the day, but only the Time part of the time stamp is kept below, so
        // the keyword and a plain time text give the same kind of value.
        const TDateTime t = upper == "CURRENT_TIME" ? Now() : AnsiStrToTime(text);
        const std::int32_t msecs = DateTimeToTimeStamp(t).Time;
        PutPhysicalField(pos, RecordBuffer, &msecs, false);
        break;
      }
      case dtTimeStamp: {
        TDateTime v = 0;
        if (upper == "CURRENT_TIMESTAMP") v = Now();
        else if (upper == "CURRENT_DATE") v = Today();
        else if (upper == "CURRENT_TIME") {
          const TDateTime now = Now();
          // Cutting off the whole days leaves the time of day as a fraction: 45000.75 becomes
          // 0.75, which is 18:00 on day zero.
          v = now - static_cast<std::int64_t>(now);
        } else {
          v = AnsiStrToDateTime(text);
        }
        // A time stamp field holds day and time together as one double of milliseconds, unlike the
        // date and time fields above, which hold a 32-bit integer each.
        const double msecs = TimeStampToMSecs(DateTimeToTimeStamp(v));
        PutPhysicalField(pos, RecordBuffer, &msecs, false);
        break;
      }
      case dtBoolean: {
        // A boolean takes two bytes in the record, hence the 16-bit variable. A text other than
        // TRUE or FALSE, in any case, raises instead of counting as false.
        std::uint16_t value = 0;
        if (upper == "TRUE") value = 1;
        else if (upper != "FALSE")
          RaiseConvertError("'%s' is not a valid boolean", text);
        PutPhysicalField(pos, RecordBuffer, &value, false);
        break;
      }
      case dtSmallInt: {
        const auto value = static_cast<std::int16_t>(TextToInt(text));
        PutPhysicalField(pos, RecordBuffer, &value, false);
        break;
      }
      case dtWord: {
        const auto value = static_cast<std::uint16_t>(TextToInt(text));
        PutPhysicalField(pos, RecordBuffer, &value, false);
        break;
      }
      case dtInteger: {
        const std::int32_t value = TextToInt(text);
        PutPhysicalField(pos, RecordBuffer, &value, false);
        break;
      }
      case dtLargeInt: {
        const std::int64_t value = std::stoll(text);
        PutPhysicalField(pos, RecordBuffer, &value, false);
        break;
      }
      case dtFloat: {
        const double value = AnsiStrToFloat(text);
        PutPhysicalField(pos, RecordBuffer, &value, false);
        break;
      }
      case dtBCD: {
        TBCDValue bcd{};
        // The text passes through a currency value, which is then packed with the number of
        // decimals the field declares.
        CurrToBCDValue(field->DataDecimals, bcd, AnsiStrToCurr(text));
        PutPhysicalField(pos, RecordBuffer, &bcd, false);
        break;
      }
      default:
        // Bytes and other types take no default: the field stays NULL.
        break;
    }
  }
}

// Answers whether a value respects one limit. LimitKind 1 is a minimum, any other value a maximum.
// The limit text is converted to the field's type first, so numbers compare as numbers: "10" as a
// minimum rejects 9, though as text "9" sorts after "10".
bool TDataCursor::CheckFieldLimit(const std::string& LimitText, std::uint8_t LimitKind,
                                  std::uint8_t DataType, const void* FieldBuffer) {
  // Both limits are inclusive, since an order of 0 passes either way. With a maximum of 100, the
  // value 100 gives order 0 and passes, while 101 gives 1 and fails.
  auto verdict = [LimitKind](int Order) { return LimitKind == 1 ? Order >= 0 : Order <= 0; };
  auto order = [](auto A, auto B) { return A < B ? -1 : (A > B ? 1 : 0); };
  switch (DataType) {
    case dtString:
      // Strings compare by the cursor's locale, not byte by byte. The field buffer has to end in a
      // zero byte, which CheckRecordValidity provides with its zero-filled buffer.
      return verdict(LocaleCompareStr(FLocaleID, static_cast<const char*>(FieldBuffer),
                                      LimitText.c_str(), false, 0));
    case dtDate: {
      std::int32_t days = 0;
      // The value is copied out because the caller passes a plain byte buffer, which promises no
      // alignment for wider types. The other numeric cases do the same.
      std::memcpy(&days, FieldBuffer, 4);
      return verdict(order(days, DateTimeToTimeStamp(AnsiStrToDate(LimitText)).Date));
    }
    case dtTime: {
      std::int32_t msecs = 0;
      std::memcpy(&msecs, FieldBuffer, 4);
      return verdict(order(msecs, DateTimeToTimeStamp(AnsiStrToTime(LimitText)).Time));
    }
    case dtTimeStamp: {
      double msecs = 0;
      std::memcpy(&msecs, FieldBuffer, 8);
      return verdict(order(msecs, TimeStampToMSecs(DateTimeToTimeStamp(AnsiStrToDateTime(LimitText)))));
    }
    case dtBoolean: {
      std::uint16_t word = 0;
      std::memcpy(&word, FieldBuffer, 2);
      const bool value = word != 0;
      const bool limit = Upper(LimitText) == "TRUE";
      if (LimitKind == 1) return !(limit == false && value);
      return !(limit == true && !value);
    }
    case dtSmallInt: {
      std::int16_t v = 0;
      std::memcpy(&v, FieldBuffer, 2);
      return verdict(order(v, static_cast<std::int16_t>(TextToInt(LimitText))));
    }
    case dtInteger: {
      std::int32_t v = 0;
      std::memcpy(&v, FieldBuffer, 4);
      return verdict(order(v, TextToInt(LimitText)));
    }
    case dtWord: {
      std::uint16_t v = 0;
      std::memcpy(&v, FieldBuffer, 2);
      return verdict(order(v, static_cast<std::uint16_t>(TextToInt(LimitText))));
    }
    case dtLargeInt: {
      std::int64_t v = 0;
      std::memcpy(&v, FieldBuffer, 8);
      return verdict(order(v, static_cast<std::int64_t>(std::stoll(LimitText))));
    }
    case dtFloat: {
      double v = 0;
      std::memcpy(&v, FieldBuffer, 8);
      return verdict(order(v, AnsiStrToFloat(LimitText)));
    }
    case dtBCD:
      return verdict(order(BCDValueToCurr(FieldBuffer), AnsiStrToCurr(LimitText)));
    default:
      // A type without an ordering here has no limit to break, so it passes.
      return true;
  }
}

// Raises at the first broken rule: fields in physical order, and within a field Required before
// Minimum before Maximum. The writes call it on their scratch copy before they touch the record
// slot, so a violation leaves the stored record and its keys as they were.
void TDataCursor::CheckRecordValidity(std::uint8_t* RecordBuffer) {
  const std::uint16_t count = PhysicalFieldCount();
  std::vector<std::uint8_t> value;
  for (std::uint16_t pos = 1; pos <= count; ++pos) {
    const TFieldDefinition* field = GetPhysicalFieldDefinition(pos);
    if (field == nullptr) continue;
    const std::string minimum = GetShortString(field->Minimum, kMaxLimitTextLength);
    const std::string maximum = GetShortString(field->Maximum, kMaxLimitTextLength);
    // A field without any rule is skipped before its value is fetched, which spares most of the
    // work on tables with few constraints.
    if (!field->Required && minimum.empty() && maximum.empty()) continue;
    const std::string name = GetShortString(field->FieldName, kMaxFieldNameLength);
    // Refilled with zeros for each field, so nothing of a longer previous value remains. The spare
    // bytes leave room for the end of a string that fills its field.
    value.assign(static_cast<std::size_t>(field->DataSize) + 2, 0);
    bool isBlank = false;
    GetPhysicalField(pos, RecordBuffer, value.data(), isBlank);
    if (field->Required && isBlank) RaiseCursorError(TARVEL_REQDERR, name);
    // A blank string is still held against the limits, as empty text: with a minimum of "A" it
    // raises TARVEL_MINVALERR even when the field is not required. Blank fields of other types
    // skip both limits.
    if (!isBlank || field->DataType == dtString) {
      if (isBlank) std::fill(value.begin(), value.end(), 0);
      if (!minimum.empty() && !CheckFieldLimit(minimum, 1, field->DataType, value.data()))
        RaiseCursorError(TARVEL_MINVALERR, name);
      if (!maximum.empty() && !CheckFieldLimit(maximum, 2, field->DataType, value.data()))
        RaiseCursorError(TARVEL_MAXVALERR, name);
    }
  }
}

// Works in two passes. With Increment false it fills blank auto-increment fields of the scratch
// record without moving the table's counter. With Increment true, once the record is in its slot,
// it raises the counter. A check that fails in between therefore uses up no value.
void TDataCursor::SetAutoIncFields(std::uint8_t* RecordBuffer, bool Increment) {
  const std::uint16_t count = PhysicalFieldCount();
  for (std::uint16_t pos = 1; pos <= count; ++pos) {
    const TFieldDefinition* field = GetPhysicalFieldDefinition(pos);
    if (field == nullptr || field->DataType != dtInteger || field->SubType != stAutoInc) continue;
    std::int32_t value = 0;
    bool isBlank = false;
    GetPhysicalField(pos, RecordBuffer, &value, isBlank);
    if (Increment) {
      // The counter only moves up. With a last value of 41, a record carrying 50 sets it to 50,
      // while one carrying 30 leaves it at 41.
      if (!isBlank && value > FDataTable->GetLastAutoIncID()) FDataTable->SetLastAutoIncID(value);
      if (DataSession() != nullptr)
        DataSession()->SetSessionLastAutoInc(FDataTable->GetLastAutoIncID());
    } else if (isBlank) {
      // The counter does not move in this pass, so several blank auto-increment fields in one
      // record all receive the same value.
      value = NextAutoIncValue(FDataTable->GetLastAutoIncID());
      PutPhysicalField(pos, RecordBuffer, &value, false);
    }
  }
}

// Follows the same two passes as SetAutoIncFields: the first gives the scratch record the next ID,
// the second raises the last ID if the stored one is higher. With FSuppressRecordIDs set, the
// first pass keeps the ID already in the buffer, and the second still takes it into account.
void TDataCursor::SetRecordID(std::uint8_t* RecordBuffer, bool Increment) {
  if (Increment) {
    const std::int32_t id = GetRecordID(RecordBuffer);
    if (id > LastRecordID()) SetLastRecordID(id);
  } else if (!FSuppressRecordIDs) {
    PutRecordID(NextAutoIncValue(LastRecordID()), RecordBuffer);
  }
}

// Digests the bytes after the record header, so record number, status and the stored hash itself
// do not affect the result. With BLOB fields or in a result set it digests a copy in which BLOB
// and hidden fields are zero. That copy lives in FHashRecord, whose contents each such call
// overwrites.
TMD5Digest TDataCursor::CalcRecordHash(const std::uint8_t* RecordBuffer) {
  const std::int32_t size = PhysicalRecordSize();
  const std::uint8_t* source = RecordBuffer;
  if (BlobFieldCount() > 0 || FResultSet) {
    std::uint8_t* copy = FHashRecord->Buffer();
    const std::int32_t copySize = std::min(size, FHashRecord->BufferSize());
    std::memset(copy, 0, static_cast<std::size_t>(copySize));
    const std::uint16_t count = PhysicalFieldCount();
    for (std::uint16_t pos = 1; pos <= count; ++pos) {
      const TFieldDefinition* field = GetPhysicalFieldDefinition(pos);
      if (field == nullptr || field->DataType == dtBlob || field->Hidden) continue;
      // A field takes one byte more than its DataSize. At Offset 100 with DataSize 4 it covers
      // bytes 100 to 104, and end is 105. A definition reaching past the copy is reported as
      // corruption before anything is read or written there.
      const std::int32_t end = field->Offset + 1 + field->DataSize;
      if (end > copySize) RaiseCursorError(TARVEL_FILECORRUPT);
      std::memcpy(copy + field->Offset, RecordBuffer + field->Offset,
                  static_cast<std::size_t>(field->DataSize) + 1);
    }
    source = copy;
  }
  TMD5Digest digest;
  // A physical size smaller than the header would make the length negative, and huge once
  // unsigned, so it is clamped to 0.
  MD5Buffer(source + kRecordHeaderSize,
            static_cast<std::size_t>(std::max(size - kRecordHeaderSize, 0)), digest);
  return digest;
}

// Gives the same digests as calling CalcRecordHash for each record. Batches are possible only
// where the records can be digested in place: the other case builds each copy in the single
// FHashRecord and has to go one by one.
void TDataCursor::CalcRecordHashes(const std::uint8_t* const* RecordBuffers, std::size_t Count,
                                   TMD5Digest* Hashes) {
  if (BlobFieldCount() > 0 || FResultSet) {
    for (std::size_t i = 0; i < Count; ++i) Hashes[i] = CalcRecordHash(RecordBuffers[i]);
    return;
  }
  // The bytes CalcRecordHash digests: those after the record header.
  constexpr std::size_t kBatch = 16;
  const std::uint8_t* fields[kBatch];
  const auto length =
      static_cast<std::size_t>(std::max(PhysicalRecordSize() - kRecordHeaderSize, 0));
  for (std::size_t done = 0; done < Count; done += kBatch) {
    // With a Count of 40 the rounds take 16, 16 and 8 records; with 0 the loop does not run.
    const std::size_t n = std::min(kBatch, Count - done);
    for (std::size_t i = 0; i < n; ++i) fields[i] = RecordBuffers[done + i] + kRecordHeaderSize;
    MD5Buffers(fields, n, length, Hashes + done);
  }
}

// ---- the three writes -----------------------------------------------------------------------

namespace {

// What the engine's error callback made of a failed write.
enum class TErrorAnswer { Raise, Retry, Drop };

// Hands a failure to the engine's error callback: answer 0 raises it, 1
// abandons the operation silently (EAbort), 2 runs it again from its first
// step, any other answer drops the error and the operation ends without
// effect.
TErrorAnswer AskErrorCallback(TDataCursor& Cursor, bool SuppressTriggers, std::uint8_t ErrorType,
                              std::int32_t RecordNumber, std::uint8_t* RecordBuffer,
                              const std::exception& E) {
  // With triggers suppressed the callback is not asked and the answer stays 0, so the error is
  // raised.
  std::uint8_t response = 0;
  if (!SuppressTriggers)
    GetDataEngine().Error(ErrorType, Cursor.DataSession(), Cursor.DataDirectory(), &Cursor,
                          RecordNumber, RecordBuffer, &E, response);
  switch (response) {
    case 0: return TErrorAnswer::Raise;
    // The callers ask from inside their std::exception handler, so this leaves the write
    // altogether; the EAbort handler beside it does not see it.
    case 1: throw EAbort();
    case 2: return TErrorAnswer::Retry;
    default: return TErrorAnswer::Drop;
  }
}

}  // namespace

// Builds the new record in FScratchRecord and finishes every check there before it takes a slot,
// so a rejected record changes no index. On success the cursor stands on the new record and
// RecordBuffer receives its number. RecordHash, where given, must be what CalcRecordHash would
// return for RecordBuffer.
void TDataCursor::AppendRecord(std::uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash,
                               bool SkipKeyChecks, bool SkipAutoInc, bool CopyRecordNo,
                               const TMD5Digest* RecordHash) {
  CheckNotReadOnly();
  const bool remote = IsRemote();
  // A later append of a run follows the run's earlier ones with nothing
  // else in between: the buffers keep the sizes those gave them.
  const bool laterInRun = FAppendRun == TAppendRun::Later;
  if (!remote && !laterInRun) {
    Sized(*FCurrentRecord, FRecordSize);
    Sized(*FLastRecord, FRecordSize);
    Sized(*FScratchRecord, FRecordSize);
    // CalcRecordHash copies up to the physical record size into this buffer, which may be more
    // than FRecordSize; a smaller buffer would make it report corruption.
    Sized(*FHashRecord, std::max<std::int32_t>(FRecordSize, PhysicalRecordSize()));
  }
  if (remote) {
    StartRemoteRequest();
    try {
      CheckForConnection();
      SetRequestCode(REQUEST_APPENDRECORD);
      BeginPack();
      PackPositionBlock();
      Pack(RecordBuffer, FRecordSize);
      const std::uint8_t refresh = RefreshFilter ? 1 : 0;
      Pack(&refresh, 1);
      // The server reads the BLOB buffer list (a count of 0 without BLOB
      // fields) as part of the request.
      WriteBlobBuffers();
      EndPack();
      SendReceive();
      CheckForException();
      // Comes after CheckForException, so an append the server refused leaves the client's BLOB
      // buffers in place.
      if (BlobFieldCount() > 0) FreeAllBlobs(true, true);
      UnpackCursorInfo();
    } catch (...) {
      EndRemoteRequest();
      throw;
    }
    EndRemoteRequest();
    return;
  }
  // The way down the primary index to the place of the new record's key,
  // found by the key check and held until the insertion: the insertion
  // takes the same way (nothing changes the index in between) without
  // fetching and searching its pages again. Pages not taken over are given
  // back when it goes.
  class TKeyPlace {
   public:
    explicit TKeyPlace(TDataCursor& Cursor) : FCursor(Cursor) {}
    ~TKeyPlace() { Release(); }
    TKeyPlace(const TKeyPlace&) = delete;
    TKeyPlace& operator=(const TKeyPlace&) = delete;

    // As KeyExists, descending as the insertion does and holding the way.
    bool Find(const std::uint8_t* Key) {
      // Walks from the root to a leaf and keeps every page it passes, with the position chosen in
      // each. GetRootPage or GetPage may ask for a restart, and then the whole descent begins
      // again from the root.
      TDataCursor& c = FCursor;
      for (;;) {
        // Gives back the pages of an abandoned descent before the next one starts.
        Release();
        TPage* page = nullptr;
        bool restart = false;
        if (!c.GetRootPage(page, restart)) {
          if (restart) continue;
          // Without a root page nothing is held and FLevels is 0. Insert and TakeAsRun then answer
          // false, which leaves the key to InsertKey.
          return false;
        }
        for (;;) {
          // The page is recorded before it is checked, so the destructor gives it back if one of
          // the checks below raises.
          FPages[static_cast<std::size_t>(FLevels++)] = page;
          if (page->NumberOfKeys() < 1) c.RaiseCursorError(TARVEL_INDEXCORRUPT, {}, c.FIndexName);
          // A key above the page's last key (as every key an append gives
          // the automatic primary index is) lies after it: the bisection
          // would end there, after as many comparisons as the page has
          // levels of halving.
          std::int32_t below = 0;
          std::int32_t equal = 0;
          const std::int32_t keys = page->NumberOfKeys();
          if (c.CompareKeys(page->GetKey(keys), Key, c.FKeySize) < 0) below = keys;
          else equal = btree::Bisect(c, page, Key, c.FKeySize, below);
          std::int32_t& pos = FPositions[static_cast<std::size_t>(FLevels - 1)];
          if (page->IsLeaf()) {
            FKeySize = c.FKeySize;
            std::memcpy(FKey.data(), Key, static_cast<std::size_t>(FKeySize));
            // On the leaf this is the position of the equal key, or of the last key below the new
            // one, with 0 when the new key comes before them all.
            pos = equal != 0 ? equal : below;
            return equal != 0;
          }
          // In an upper page the way follows the last entry not above the key. With entries 20, 50
          // and 90, key 60 takes entry 2 and key 10, below them all, takes entry 1.
          pos = equal != 0 ? equal : (below == 0 ? 1 : below);
          const std::int32_t child = page->GetRecordNumber(pos);
          // The level test keeps the next page within the two fixed arrays, and the range test
          // rejects a damaged child number before it is fetched.
          if (FLevels >= kMaxIndexLevels || child < 1 || child > c.PhysicalPagesUsed())
            c.RaiseCursorError(TARVEL_INDEXCORRUPT, {}, c.FIndexName);
          if (!c.GetPage(child, page)) {
            restart = true;
            break;
          }
        }
      }
    }

    // Inserts Key with RecordNumber as InsertKey does, along the way held
    // when it was found for the same key; false (nothing done) otherwise.
    bool Insert(const std::uint8_t* Key, std::int32_t RecordNumber) {
      TDataCursor& c = FCursor;
      // The held way counts only for the very key it was found for. A different key or key size
      // means that the positions may be wrong, so the pages go back and the caller falls back on
      // InsertKey.
      if (FLevels == 0 || FKeySize != c.FKeySize ||
          std::memcmp(FKey.data(), Key, static_cast<std::size_t>(FKeySize)) != 0) {
        Release();
        return false;
      }
      // Sets up the cursor's level, parent and counter state as a fresh descent would, because the
      // insertion into the leaf works with that state and not with the pages held here.
      c.FCurIndexLevel = 1;
      c.ClearParentPages();
      c.ClearIndexKeyCounters();
      std::int32_t level = 0;
      for (;; ++level) {
        TPage* page = FPages[static_cast<std::size_t>(level)];
        const std::int32_t pos = FPositions[static_cast<std::size_t>(level)];
        c.SetIndexKeyCounter(pos);
        if (page->IsLeaf()) break;
        // The new key ends up below this entry, so its count goes up in each page on the way to
        // the leaf.
        page->IncLowerKeyCount(pos);
        c.PushIndexLevel();
        c.SetParentPage(page->Number());
        // Cleared before PutPage, so that Release cannot give the same page back a second time if
        // something below raises.
        FPages[static_cast<std::size_t>(level)] = nullptr;
        c.PutPage(page);
      }
      TPage* leaf = FPages[static_cast<std::size_t>(level)];
      // The leaf stays listed in FPages during the insertion, so a failure in it still gives the
      // page back.
      c.InsertKeyIntoPage(leaf, Key, 0, RecordNumber);
      Release();
      return true;
    }

    // Where the way held for Key ends at the end of the rightmost leaf (Key
    // lies above every key of the index), hands the leaf and the numbers of
    // the pages above it to Run, which must hold nothing, and answers true;
    // false (nothing done) otherwise.
    bool TakeAsRun(const std::uint8_t* Key, TKeyAppendRun& Run) {
      TDataCursor& c = FCursor;
      if (FLevels == 0 || FKeySize != c.FKeySize ||
          std::memcmp(FKey.data(), Key, static_cast<std::size_t>(FKeySize)) != 0) {
        return false;
      }
      for (std::int32_t i = 0; i < FLevels; ++i) {
        const TPage* page = FPages[static_cast<std::size_t>(i)];
        // One page where the way does not follow the last entry is enough to refuse. With 8 keys
        // in the leaf, position 8 passes, while position 7 means a larger key follows.
        if (FPositions[static_cast<std::size_t>(i)] != page->NumberOfKeys()) return false;
      }
      // The last entry of every page on the way: the rightmost leaf, and
      // Key after its last key (Find found no equal key there, or the
      // append would have stopped).
      TPage* leaf = FPages[static_cast<std::size_t>(FLevels - 1)];
      Run.Path.clear();
      for (std::int32_t i = 0; i + 1 < FLevels; ++i)
        Run.Path.push_back(FPages[static_cast<std::size_t>(i)]->Number());
      // Ownership of the leaf moves to Run, and its entry here is cleared so that Release passes
      // over it. For the pages above only the numbers are kept; the pages themselves are given
      // back.
      Run.Pending = 0;
      Run.Leaf = leaf;
      FPages[static_cast<std::size_t>(FLevels - 1)] = nullptr;
      Release();
      return true;
    }

    void Release() {
      // May be called repeatedly: FLevels drops to 0, and entries already given back or handed
      // over are null and skipped.
      for (std::int32_t i = 0; i < FLevels; ++i) {
        TPage*& page = FPages[static_cast<std::size_t>(i)];
        if (page != nullptr) FCursor.PutPage(page);
        page = nullptr;
      }
      FLevels = 0;
    }

   private:
    TDataCursor& FCursor;
    // Entries 0 .. FLevels - 1 are in use.
    std::array<TPage*, kMaxIndexLevels> FPages;
    // The entry chosen in the page of the same level in FPages.
    std::array<std::int32_t, kMaxIndexLevels> FPositions;
    // 0 means that no way is held.
    std::int32_t FLevels = 0;
    // The key the way was found for. Insert and TakeAsRun compare against it before they use the
    // held pages.
    TKeyBuffer FKey;
    std::int32_t FKeySize = 0;
  };
  TDataEngine& engine = GetDataEngine();
  // Another round happens only when the error callback answers with a retry; every other outcome
  // returns or throws.
  for (;;) {
    // Whether a trigger was handed the old-record buffer, which it may
    // have written to.
    bool triggered = false;
    try {
      // The append before in the run left the buffer blank (and a failed
      // one ends the run).
      if (!laterInRun) Blank(*FLastRecord, FRecordSize);
      if (!FSuppressTriggers && engine.FTrigger) {
        triggered = true;
        // The trigger works on RecordBuffer itself. The scratch copy is taken later, so what the
        // trigger changes there goes into the stored record. The record number is -1 because none
        // is assigned yet.
        engine.Trigger(0, DataSession(), FDataDirectory, this, -1, RecordBuffer,
                       FLastRecord->Buffer());
      }
      const bool inTransaction = InTransaction();
      const TAppendSteps steps = AppendStepsOf(inTransaction);
      if (!inTransaction) WriteLockTable();
      else if (steps.LookForChanges) RefreshIfChanged();
      const std::uint8_t savedIndexPos = FIndexPos;
      TKeyPlace primaryPlace(*this);
      std::int32_t number = 0;
      bool locked = false;
      // Runs once per round, after success or failure. It captures number and locked by reference
      // and so acts on their values at that moment: a record whose lock was not taken here is not
      // unlocked here.
      auto finish = [&] {
        InternalSetIndexPos(savedIndexPos);
        if (RefreshFilter) {
          RefreshRangeAndFilterUpdate(FCurRecordNumber, FCurrentRecord->Buffer(),
                                      FCurrentRecord->Buffer());
          RepositionCurrentRecord();
        }
        if (locked) UnlockRecord(number, false);
        if (!inTransaction) WriteUnlockTable();
      };
      try {
        number = FDataTable->GetNextFreeRecordNumber();
        PutRecordNo(number, FLastRecord->Buffer());
        bool kept = false;
        bool changed = false;
        if (steps.KeepLock) {
          kept = FDataTable->KeepAppendedRecordLock(number, changed, laterInRun);
        }
        // The lock kept from before is still good, but the table has changed. The open run is
        // closed first, then the cursor catches up with the change.
        if (kept && changed) {
          EndPrimaryAppendRun();
          RefreshAfterChange();
        }
        // No lock was carried over, so this append takes its own. Only in this case is locked set,
        // and a kept lock stays in place when finish runs.
        if (!kept) {
          EndPrimaryAppendRun();
          LockRecord(number);
          locked = true;
        }
        std::uint8_t* scratch = FScratchRecord->Buffer();
        std::memcpy(scratch, RecordBuffer, FRecordSize);
        PutRecordNo(CopyRecordNo ? GetRecordNo(RecordBuffer) : 0, scratch);
        // Comes before the validity checks, so that a required auto-increment field left blank has
        // its value by the time it is checked. The hash follows later for the same reason: it must
        // cover the final field values.
        if (FHasAutoIncFields && !SkipAutoInc) SetAutoIncFields(scratch, false);
        if (FHasValidityChecks) CheckRecordValidity(scratch);
        SetRecordID(scratch, false);
        // The hash worked out beforehand holds while the digested bytes
        // are still those handed in: no trigger may have changed them, no
        // auto-increment value went in, and the copy took them all.
        if (SetRecordHash) {
          const bool given = RecordHash != nullptr &&
                             (FSuppressTriggers || !engine.FTrigger) &&
                             (!FHasAutoIncFields || SkipAutoInc) &&
                             PhysicalRecordSize() <= FRecordSize;
          PutRecordHash(given ? *RecordHash : CalcRecordHash(scratch), scratch);
        }
        // Keys kept aside past the budget go into their indexes before
        // this append changes anything or holds pages.
        if (FDataTable->PendingKeyBytes() > TDataTable::PendingKeyBudget())
          InsertAllPendingKeys();
        // Each use fills it first (GetKeyValues clears its KeySize bytes).
        TKeyBuffer key;
        // The primary key the check found above every key by the run's
        // leaf: it goes to the leaf's end as it is (in a run nothing
        // changes the record's fields between the check and the insertion).
        TKeyBuffer primaryKey;
        bool primaryAboveRun = false;
        const std::uint8_t indexes = IndexCount();
        if (!SkipKeyChecks) {
          // Positions run from 0 to the index count inclusive. Every unique index is checked
          // before the slot is taken, so a key violation in the last one leaves no keys in the
          // earlier ones.
          for (std::uint8_t pos = 0; pos <= indexes; ++pos) {
            if (!IsUniqueIndex(pos)) continue;
            InternalSetIndexPos(pos);
            std::uint8_t* checked = pos == kPrimaryIndexPos ? primaryKey.data() : key.data();
            GetKeyValues(scratch, checked);
            bool exists = false;
            if (pos != kPrimaryIndexPos) exists = KeyExists(checked);
            else if (KeyAbovePrimaryAppendRun(checked)) primaryAboveRun = true;
            else exists = primaryPlace.Find(checked);
            if (exists) RaiseKeyViolation();
          }
        }
        TRecord* slot = nullptr;
        GetFreeRecord(slot);
        bool blobWritten = false;
        try {
          number = slot->OriginalNumber();
          // The new record takes over the chains of the slot it reuses.
          if (BlobFieldCount() > 0) CopyBlobBlocks(slot->Buffer(), scratch, false);
          std::memcpy(slot->Buffer(), scratch, FRecordSize);
          if (FCachedUpdates) PutRecordStatus(kRecordCached, slot->Buffer());
          // A cache record keeps its source's number (0 when new there).
          if (!CopyRecordNo && !FCachedUpdates) slot->SetOriginalNumber(number);
          slot->SetIsDirty(true);
          IncRecordCount();
          // The counters move only now, from the record as stored, after every check has passed.
          if (FHasAutoIncFields) SetAutoIncFields(slot->Buffer(), true);
          SetRecordID(slot->Buffer(), true);
          for (std::uint8_t pos = 0; pos <= indexes; ++pos) {
            InternalSetIndexPos(pos);
            // Above every key: to the end of the run's leaf, held from the
            // append before or taken over from the way the key check found.
            if (pos == kPrimaryIndexPos && primaryAboveRun) {
              AppendKeyAboveAll(FPrimaryAppendRun, primaryKey.data(), number);
              continue;
            }
            GetKeyValues(slot->Buffer(), key.data());
            if (pos == kPrimaryIndexPos) {
              // The first append of a run turns the way found by the key check into the run's open
              // leaf. Where the key does not lie at the very end, the same way serves for an
              // ordinary insertion.
              if (FAppendRun != TAppendRun::None &&
                  primaryPlace.TakeAsRun(key.data(), FPrimaryAppendRun)) {
                AppendKeyAboveAll(FPrimaryAppendRun, key.data(), number);
                continue;
              }
              if (primaryPlace.Insert(key.data(), number)) continue;
            }
            // Such keys are set aside and reach their index later, for example through
            // InsertAllPendingKeys once the budget is exceeded.
            if (DefersKeysOf(pos)) DeferKey(key.data(), number);
            else InsertKey(key.data(), number);
          }
          AddTextIndexKeys(slot->Buffer(), number);
          if (BlobFieldCount() > 0) {
            UpdateBlobBlocks(slot->Buffer(), true, false);
            UpdateBlobSignatures(slot->Buffer(), false);
            blobWritten = WriteBlobBuffers();
            UpdateBlobBlocks(slot->Buffer(), false, false);
            FreeAllBlobs(false, true);
          }
          // From here on the cursor's current record is the new one; the filter refresh in finish
          // reads this buffer.
          std::memcpy(FCurrentRecord->Buffer(), slot->Buffer(), FRecordSize);
          FCurRecordNumber = number;
          FGapSide = 0;
          PutRecordNo(number, RecordBuffer);
        } catch (...) {
          // The slot is given back on both ways out, here and after the block, once each.
          PutRecord(slot);
          throw;
        }
        PutRecord(slot);
        // Happens before finish unlocks the table, so the changes are written out while other
        // users are still kept off it.
        if (steps.RaiseStamps) FlushBuffers(false, false, true, true, blobWritten);
      } catch (...) {
        // primaryPlace lives outside this try block and would otherwise still hold its index pages
        // while finish moves the index position and unlocks the table.
        primaryPlace.Release();
        CleanupQuietly(finish);
        throw;
      }
      // Stands outside the inner try block: were it inside, an error in finish would run it a
      // second time.
      finish();
      if (!FSuppressTriggers && engine.FTrigger) {
        triggered = true;
        engine.Trigger(1, DataSession(), FDataDirectory, this, number, RecordBuffer,
                       FLastRecord->Buffer());
      }
      // Untouched by triggers, the blank buffer holds nothing but the
      // record number put in above.
      if (triggered) Blank(*FLastRecord, FRecordSize);
      else PutRecordNo(0, FLastRecord->Buffer());
      return;
    } catch (const EAbort&) {
      // Caught ahead of std::exception so that a silent abort is not offered to the error
      // callback.
      throw;
    } catch (const std::exception& e) {
      Blank(*FLastRecord, FRecordSize);
      const TErrorAnswer answer = AskErrorCallback(*this, FSuppressTriggers, 0, -1, RecordBuffer, e);
      if (answer == TErrorAnswer::Raise) throw;
      if (answer == TErrorAnswer::Drop) return;
    }
  }
}

// In a run the leaf of the primary index stays held between appends, so nothing else may use the
// cursor meanwhile. That rules out user callbacks, both trigger and error, unless they are
// suppressed, as well as work outside a transaction, where the table would be unlocked after each
// record.
bool TDataCursor::AppendsInRuns() const {
  const TDataEngine& engine = GetDataEngine();
  return !IsRemote() && !FCachedUpdates && BlobFieldCount() == 0 && InTransaction() &&
         (FSuppressTriggers || (!engine.FTrigger && !engine.FError));
}

// Appended counts the records stored so far and stays valid when an exception leaves. If the third
// of five violates a key, it is 2, the first two remain, and Records[2] is the one that failed.
// RecordBuffer is only a work area here, and Hashes may be null.
void TDataCursor::AppendRecords(std::uint8_t* RecordBuffer, const std::uint8_t* const* Records,
                                std::size_t Count, const TMD5Digest* Hashes,
                                std::size_t& Appended) {
  Appended = 0;
  const bool run = Count > 1 && AppendsInRuns();
  auto append = [&] {
    std::memcpy(RecordBuffer, Records[Appended], FRecordSize);
    AppendRecord(RecordBuffer, false, true, false, false, false,
                 Hashes != nullptr ? &Hashes[Appended] : nullptr);
  };
  if (!run) {
    for (; Appended < Count; ++Appended) append();
    return;
  }
  FAppendRun = TAppendRun::First;
  try {
    for (; Appended < Count; ++Appended) {
      append();
      // Set only after an append has succeeded, because a later append relies on the buffers being
      // sized and the old-record buffer being blank.
      FAppendRun = TAppendRun::Later;
    }
  } catch (...) {
    // The mode goes off before the cleanup. Then the run is closed, which still changes index
    // pages, and only after that are the buffers flushed. The records already appended get written
    // even though the call fails.
    FAppendRun = TAppendRun::None;
    CleanupQuietly([&] { EndPrimaryAppendRun(); });
    if (Appended > 0) CleanupQuietly([&] { FlushBuffers(false, false, true, true, false); });
    throw;
  }
  FAppendRun = TAppendRun::None;
  try {
    EndPrimaryAppendRun();
  } catch (...) {
    CleanupQuietly([&] { FlushBuffers(false, false, true, true, false); });
    throw;
  }
  FlushBuffers(false, false, true, true, false);
}

// Tests whether Key may go straight to the end of the run's leaf. The primary index must be the
// active one, since key size and comparison come from it. A false answer has a side effect: it
// closes the run. With a last key of 120, key 121 answers true, while 120 or 90 closes the run and
// leaves the decision to a full search.
bool TDataCursor::KeyAbovePrimaryAppendRun(const std::uint8_t* Key) {
  const TPage* leaf = FPrimaryAppendRun.Leaf;
  if (leaf == nullptr) return false;
  // The run's leaf is the rightmost one, never empty.
  const std::uint8_t* last = leaf->GetKey(leaf->NumberOfKeys());
  // Where the key's order equals its byte order, the cheaper comparison gives the same answer.
  const std::int32_t order = FKeyBytewise ? CompareKeyBytes(last, Key, FKeySize)
                                          : CompareKeys(last, Key, FKeySize);
  if (order < 0) return true;
  EndPrimaryAppendRun();
  return false;
}

void TDataCursor::EndPrimaryAppendRun() {
  TKeyAppendRun& run = FPrimaryAppendRun;
  // Nothing is open, so the call costs almost nothing and callers need not test first.
  if (run.Leaf == nullptr && run.Pending == 0 && run.Path.empty()) return;
  // The run's pages are the primary index's.
  const std::uint8_t saved = FIndexPos;
  const bool savedFiltersInEffect = FFiltersInEffect;
  InternalSetIndexPos(kPrimaryIndexPos);
  // Puts back the index position together with the filter flag, in that order, so the caller finds
  // both as they were, after a failure too.
  auto restore = [&] {
    InternalSetIndexPos(saved);
    FFiltersInEffect = savedFiltersInEffect;
  };
  try {
    EndKeyAppendRun(run);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Expects FLastRecord to hold the record as it was when the edit began and FCurrentRecord as it is
// now. A difference that shows another user's change stops the write. Only the indexes whose key
// differs are touched.
void TDataCursor::ModifyRecord(std::uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter,
                               bool SkipKeyChecks) {
  CheckNotReadOnly();
  if (!IsRemote()) {
    Sized(*FCurrentRecord, FRecordSize);
    Sized(*FLastRecord, FRecordSize);
    Sized(*FScratchRecord, FRecordSize);
    Sized(*FHashRecord, std::max<std::int32_t>(FRecordSize, PhysicalRecordSize()));
  }
  // Under pessimistic locking the record has been locked since the edit began, so this write only
  // unlocks it. Otherwise the lock is taken below, just for the write. A cursor without a session
  // counts as pessimistic.
  const bool pessimistic =
      DataSession() == nullptr || DataSession()->LockProtocol() == lpPessimistic;
  if (IsRemote()) {
    StartRemoteRequest();
    try {
      CheckForConnection();
      SetRequestCode(REQUEST_MODIFYRECORD);
      BeginPack();
      PackPositionBlock();
      Pack(RecordBuffer, FRecordSize);
      std::uint8_t flag = UnlockIt ? 1 : 0;
      Pack(&flag, 1);
      flag = RefreshFilter ? 1 : 0;
      Pack(&flag, 1);
      WriteBlobBuffers();
      EndPack();
      SendReceive();
      CheckForException();
      // Reached only when the server reported no error, so after a failed modify the edit keeps
      // its lock.
      if (UnlockIt && pessimistic) UnlockRecord(FCurRecordNumber, true);
      UnpackCursorInfo();
    } catch (...) {
      EndRemoteRequest();
      throw;
    }
    EndRemoteRequest();
    return;
  }
  for (;;) {
    const std::int32_t lastNumber = GetRecordNo(FLastRecord->Buffer());
    try {
      const std::int32_t current = GetRecordNo(FCurrentRecord->Buffer());
      if (!FSuppressTriggers)
        GetDataEngine().Trigger(2, DataSession(), FDataDirectory, this, current, RecordBuffer,
                                FLastRecord->Buffer());
      const bool inTransaction = InTransaction();
      if (inTransaction) RefreshIfChanged();
      else WriteLockTable();
      const std::uint8_t savedIndexPos = FIndexPos;
      bool optimisticLock = false;
      auto finish = [&] {
        InternalSetIndexPos(savedIndexPos);
        if (RefreshFilter) {
          RefreshRangeAndFilterUpdate(GetRecordNo(FCurrentRecord->Buffer()),
                                      FCurrentRecord->Buffer(), FLastRecord->Buffer());
          RepositionCurrentRecord();
        }
        if (optimisticLock) UnlockRecord(lastNumber, false);
        if (!inTransaction) WriteUnlockTable();
      };
      std::int32_t number = 0;
      try {
        if (!pessimistic && !FExclusive) {
          // The hash stored in the record shows whether somebody else changed it since the edit
          // began. In exclusive mode nobody else can, so the comparison and the lock are skipped.
          if (GetRecordHash(FLastRecord->Buffer()) != GetRecordHash(FCurrentRecord->Buffer()) ||
              GetRecordStatus(FCurrentRecord->Buffer()) == kRecordDeleted)
            RaiseCursorError(TARVEL_KEYORRECDELETED);
          LockRecord(lastNumber);
          // Set only after the lock is obtained, so finish does not release one that was refused.
          optimisticLock = true;
        }
        // The record as it is now must be the one the edit began with.
        if (GetRecordStatus(FCurrentRecord->Buffer()) == kRecordDeleted ||
            GetRecordNo(FCurrentRecord->Buffer()) != lastNumber)
          RaiseCursorError(TARVEL_KEYORRECDELETED);
        number = SlotNumberOfCurrentRecord();
        std::uint8_t* scratch = FScratchRecord->Buffer();
        std::memset(scratch, 0, FRecordSize);
        std::memcpy(scratch, RecordBuffer, FRecordSize);
        // The record number comes from the current record, and so does the ID below unless
        // suppressed, so whatever the caller's buffer holds there cannot move the record or
        // renumber it.
        PutRecordNo(GetRecordNo(FCurrentRecord->Buffer()), scratch);
        if (FHasValidityChecks) CheckRecordValidity(scratch);
        if (!FSuppressRecordIDs) PutRecordID(GetRecordID(FCurrentRecord->Buffer()), scratch);
        // With cached updates the hash that came in RecordBuffer stays as it is.
        if (!FCachedUpdates) PutRecordHash(CalcRecordHash(scratch), scratch);
        // GetKeyValues fills the first FKeySize bytes of a key, all that is
        // compared or stored: the rest of the buffers is never read.
        TKeyBuffer newKey;
        TKeyBuffer oldKey;
        const std::uint8_t indexes = IndexCount();
        if (!SkipKeyChecks) {
          for (std::uint8_t pos = 0; pos <= indexes; ++pos) {
            if (!IsUniqueIndex(pos)) continue;
            InternalSetIndexPos(pos);
            GetKeyValues(scratch, newKey.data());
            GetKeyValues(FCurrentRecord->Buffer(), oldKey.data());
            // An unchanged key is not looked up, because the search would find this very record
            // and report a violation against itself.
            if (CompareKeys(newKey.data(), oldKey.data(), FKeySize) != 0 && KeyExists(newKey.data()))
              RaiseKeyViolation();
          }
        }
        TRecord* slot = nullptr;
        // GetRecord answers false when it has to be asked again, so the loop goes on until the
        // slot is held.
        while (!GetRecord(number, false, 0, slot, true)) {
        }
        bool keysChanged = false;
        bool blobWritten = false;
        try {
          std::memcpy(slot->Buffer(), scratch, FRecordSize);
          if (FCachedUpdates) PutRecordStatus(kRecordCached, slot->Buffer());
          slot->SetIsDirty(true);
          SetRecordID(slot->Buffer(), true);
          for (std::uint8_t pos = 0; pos <= indexes; ++pos) {
            InternalSetIndexPos(pos);
            GetKeyValues(slot->Buffer(), newKey.data());
            GetKeyValues(FCurrentRecord->Buffer(), oldKey.data());
            if (CompareKeys(newKey.data(), oldKey.data(), FKeySize) != 0) {
              UpdateKey(oldKey.data(), newKey.data(), number);
              // Passed to FlushBuffers with blobWritten, so the flush knows which parts this edit
              // changed.
              keysChanged = true;
            }
          }
          if (UpdateTextIndexKeys(slot->Buffer(), FCurrentRecord->Buffer(), number))
            keysChanged = true;
          if (BlobFieldCount() > 0) {
            UpdateBlobSignatures(slot->Buffer(), false);
            blobWritten = WriteBlobBuffers();
            UpdateBlobBlocks(slot->Buffer(), false, false);
            FreeAllBlobs(false, true);
          }
          std::memcpy(FCurrentRecord->Buffer(), slot->Buffer(), FRecordSize);
          // The after-trigger receives the record from this buffer, as it was finally stored.
          std::memcpy(FScratchRecord->Buffer(), slot->Buffer(), FRecordSize);
        } catch (...) {
          PutRecord(slot);
          throw;
        }
        PutRecord(slot);
        FlushBuffers(false, false, true, keysChanged, blobWritten);
        // Comes after the flush and only on success. If the write fails, the lock taken at the
        // start of the edit remains, and the edit can be posted again or cancelled.
        if (UnlockIt && pessimistic) UnlockRecord(number, false);
      } catch (...) {
        CleanupQuietly(finish);
        throw;
      }
      finish();
      if (!FSuppressTriggers && BlobFieldCount() > 0) ReleaseBlobHandles(FLastRecord->Buffer());
      if (!FSuppressTriggers)
        GetDataEngine().Trigger(3, DataSession(), FDataDirectory, this, number,
                                FScratchRecord->Buffer(), FLastRecord->Buffer());
      // A record number of 0 in this buffer tells CancelRecord that no edit is open.
      Blank(*FLastRecord, FRecordSize);
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      // Unlike in AppendRecord, FLastRecord is not blanked first: another round, or a new attempt
      // by the caller, still needs the record as it was at the start of the edit.
      const TErrorAnswer answer = AskErrorCallback(*this, FSuppressTriggers, 1, lastNumber, RecordBuffer, e);
      if (answer == TErrorAnswer::Raise) throw;
      if (answer == TErrorAnswer::Drop) return;
    }
  }
}

// RecordBuffer is the record as the caller last saw it, and its hash must still match the current
// record. The slot is then released, its key leaves every index, and its BLOBs and full-text
// entries go with it.
void TDataCursor::DeleteRecord(std::uint8_t* RecordBuffer, bool RefreshFilter) {
  CheckNotReadOnly();
  if (!IsRemote()) {
    Sized(*FCurrentRecord, FRecordSize);
    Sized(*FLastRecord, FRecordSize);
    Sized(*FScratchRecord, FRecordSize);
    Sized(*FHashRecord, std::max<std::int32_t>(FRecordSize, PhysicalRecordSize()));
  }
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_DELETERECORD,
        [&] {
          PackPositionBlock();
          Pack(RecordBuffer, FRecordSize);
          const std::uint8_t refresh = RefreshFilter ? 1 : 0;
          Pack(&refresh, 1);
        },
        [&] {
          UnpackCursorInfo();
        });
    return;
  }
  for (;;) {
    std::int32_t lastNumber = 0;
    try {
      // Saves the record before anything changes, since both triggers receive it as the old record
      // and FCurrentRecord is overwritten further down.
      FLastRecord->Copy(*FCurrentRecord);
      lastNumber = SlotNumberOfCurrentRecord();
      if (!FSuppressTriggers)
        GetDataEngine().Trigger(4, DataSession(), FDataDirectory, this, lastNumber,
                                FCurrentRecord->Buffer(), FLastRecord->Buffer());
      const bool inTransaction = InTransaction();
      if (inTransaction) RefreshIfChanged();
      else WriteLockTable();
      const std::uint8_t savedIndexPos = FIndexPos;
      bool locked = false;
      auto finish = [&] {
        InternalSetIndexPos(savedIndexPos);
        if (RefreshFilter) {
          RefreshRangeAndFilterDelete(lastNumber, RecordBuffer);
          RepositionCurrentRecord();
        }
        if (locked) UnlockRecord(lastNumber, false);
        if (!inTransaction) WriteUnlockTable();
      };
      try {
        LockRecord(lastNumber);
        locked = true;
        if (!FExclusive &&
            (GetRecordHash(RecordBuffer) != GetRecordHash(FCurrentRecord->Buffer()) ||
             GetRecordStatus(FCurrentRecord->Buffer()) == kRecordDeleted ||
             GetRecordNo(FCurrentRecord->Buffer()) != lastNumber)) {
          // Cleared before the unlock, because the raise that follows runs finish, which would
          // otherwise unlock the record again.
          locked = false;
          UnlockRecord(lastNumber, false);
          RaiseCursorError(TARVEL_KEYORRECDELETED);
        }
        // Both flags together mean that the cursor has no current record, as in an empty range.
        // The caller's buffer is cleared so that it does not show a record that is not there.
        if (FBOF && FEOF) {
          std::memset(RecordBuffer, 0, FRecordSize);
          RaiseCursorError(TARVEL_NOCURRREC);
        }
        TRecord* slot = nullptr;
        while (!GetRecord(lastNumber, false, 0, slot, true)) {
        }
        bool blobWritten = false;
        try {
          std::memcpy(slot->Buffer(), FCurrentRecord->Buffer(), FRecordSize);
          slot->SetIsDirty(true);
          // Each use fills it first (GetKeyValues clears its KeySize bytes).
          TKeyBuffer key;
          const std::uint8_t indexes = IndexCount();
          for (std::uint8_t pos = 0; pos <= indexes; ++pos) {
            InternalSetIndexPos(pos);
            // Keys are taken from the slot while it still holds the full record; after
            // ReleaseRecord they could not be relied on.
            GetKeyValues(slot->Buffer(), key.data());
            DeleteKey(key.data());
          }
          DecRecordCount();
          if (BlobFieldCount() > 0) {
            DeleteAllBlobs(slot->Buffer());
            DeleteTextIndexKeys(slot->Buffer(), lastNumber);
            UpdateBlobSignatures(slot->Buffer(), true);
            blobWritten = WriteBlobBuffers();
            UpdateBlobBlocks(slot->Buffer(), false, true);
            FreeAllBlobs(false, true);
          } else {
            DeleteTextIndexKeys(slot->Buffer(), lastNumber);
          }
          ReleaseRecord(slot);
          // Copied after the release, so the current record shows the state that ReleaseRecord
          // gave the slot.
          std::memcpy(FCurrentRecord->Buffer(), slot->Buffer(), FRecordSize);
        } catch (...) {
          PutRecord(slot);
          throw;
        }
        PutRecord(slot);
        FlushBuffers(false, false, true, true, blobWritten);
      } catch (...) {
        CleanupQuietly(finish);
        throw;
      }
      finish();
      Blank(*FScratchRecord, FRecordSize);
      // The after-trigger sees a blank record that carries only the number of the deleted one; the
      // old contents reach it through FLastRecord.
      PutRecordNo(lastNumber, FScratchRecord->Buffer());
      if (!FSuppressTriggers)
        GetDataEngine().Trigger(5, DataSession(), FDataDirectory, this, lastNumber,
                                FScratchRecord->Buffer(), FLastRecord->Buffer());
      if (!FSuppressTriggers && BlobFieldCount() > 0) ReleaseBlobHandles(FLastRecord->Buffer());
      Blank(*FLastRecord, FRecordSize);
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      CleanupQuietly([&] {
        // Has to run before the buffer is blanked, which would wipe what the call works from. It
        // is done quietly, so the original error is the one that reaches the callback.
        if (!FSuppressTriggers && BlobFieldCount() > 0) ReleaseBlobHandles(FLastRecord->Buffer());
      });
      Blank(*FLastRecord, FRecordSize);
      const TErrorAnswer answer = AskErrorCallback(*this, FSuppressTriggers, 3, lastNumber, RecordBuffer, e);
      if (answer == TErrorAnswer::Raise) throw;
      if (answer == TErrorAnswer::Drop) return;
    }
  }
}

// Bytes 1-4 of a cache record hold its source's number: there the slot is
// the one under the position.
std::int32_t TDataCursor::SlotNumberOfCurrentRecord() {
  return FCachedUpdates ? PhysicalRecordNumber() : GetRecordNo(FCurrentRecord->Buffer());
}

// A nonzero record number in FLastRecord marks an open edit that holds a lock. After an append the
// number is 0, so nothing is unlocked. Blanking the buffer also makes a second cancel harmless.
void TDataCursor::CancelRecord() {
  const bool pessimistic =
      DataSession() == nullptr || DataSession()->LockProtocol() == lpPessimistic;
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_CANCELRECORD,
        [&] {
          Pack(&FRemoteID, 4);
        },
        [] {});
    if (pessimistic) UnlockRecord(FCurRecordNumber, true);
    return;
  }
  if (pessimistic && GetRecordNo(FLastRecord->Buffer()) != 0)
    UnlockRecord(GetRecordNo(FLastRecord->Buffer()), false);
  Blank(*FLastRecord, FRecordSize);
}

// Copies the current record into RecordBuffer as the start of a new one. Returns 0, or
// TARVEL_NOCURRREC when there is none; other failures raise. With a null RecordBuffer it only
// tells whether a current record exists.
std::uint16_t TDataCursor::CloneCurrentRecord(std::uint8_t* RecordBuffer) {
  if (IsRemote()) {
    std::uint16_t result = 0;
    RemoteCall(
        *this, REQUEST_CLONECURRECORD,
        [&] {
          PackPositionBlock();
        },
        [&] {
          // The answer is read in a fixed order: result code, cursor state, then the record.
          // Without a result code the answer cannot be used at all.
          if (Unpack(&result, 2) != 2) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
          UnpackCursorInfo();
          if (RecordBuffer != nullptr) Unpack(RecordBuffer, FRecordSize);
        });
    if (RecordBuffer != nullptr && result == 0) {
      for (std::uint16_t pos = 1; pos <= FFieldCount; ++pos) {
        const TFieldDefinition* field = GetFieldDefinitionByPos(pos);
        if (field->DataType != dtBlob) continue;
        bool isBlank = false;
        GetField(pos, RecordBuffer, nullptr, isBlank);
        if (isBlank) continue;
        std::int32_t size = 0;
        OpenBlob(pos, RecordBuffer, 2, false, true, size, true);
      }
    }
    return result;
  }
  // Once this call has returned, every way out below goes through ReadUnlockTable. It stands
  // before the try block, so a failure inside it unlocks nothing.
  CheckForChanges();
  try {
    RefreshCurrentRecord(0);
    VerifyCurrentRecord(0);
    if (FBOF && FEOF) {
      ReadUnlockTable();
      return TARVEL_NOCURRREC;
    }
    if (RecordBuffer != nullptr) {
      ClearRecord(RecordBuffer);
      std::uint8_t* current = FCurrentRecord->Buffer();
      std::vector<std::uint8_t> value;
      for (std::uint16_t pos = 1; pos <= FFieldCount; ++pos) {
        const TFieldDefinition* field = GetFieldDefinitionByPos(pos);
        bool isBlank = false;
        // With no target buffer this asks only whether the field is blank. Blank fields can be
        // skipped because RecordBuffer was cleared above.
        GetField(pos, current, nullptr, isBlank);
        if (isBlank) continue;
        if (field->DataType == dtBlob) {
          std::int32_t size = 0;
          OpenBlob(pos, current, 1, false, true, size, false);
          try {
            std::int32_t newSize = 0;
            OpenBlob(pos, RecordBuffer, 2, false, true, newSize, false);
            // The whole BLOB goes through memory. A size of 0 copies no bytes but leaves the
            // clone's BLOB open and empty, which differs from a blank field.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(size, 0)));
            std::int32_t actual = 0;
            if (size > 0) GetBlob(pos, current, 0, bytes.data(), size, actual, false);
            if (actual > 0) PutBlob(pos, RecordBuffer, 0, bytes.data(), actual, false);
          } catch (...) {
            // The source BLOB is freed on success and failure alike. The clone's BLOB stays open
            // on success, for the append that is to store it.
            FreeBlob(pos, current, false, true);
            throw;
          }
          FreeBlob(pos, current, false, true);
        } else if (field->DataType == dtInteger && field->SubType == stAutoInc) {
          // Left blank on purpose, so that appending the clone gives it a new value through
          // SetAutoIncFields instead of a duplicate.
          continue;
        } else {
          value.assign(static_cast<std::size_t>(field->DataSize) + 2, 0);
          GetField(pos, current, value.data(), isBlank);
          PutField(pos, RecordBuffer, value.data(), true, false);
        }
      }
    }
  } catch (...) {
    ReadUnlockTable();
    throw;
  }
  ReadUnlockTable();
  return 0;
}

// Runs from finish after an append or a modify. An append passes the same buffer as new and old
// record; a modify passes the record from the start of the edit as the old one.
void TDataCursor::RefreshRangeAndFilterUpdate(std::int32_t RecordUpdated,
                                              std::uint8_t* RecordBuffer,
                                              std::uint8_t* OldRecordBuffer) {
  UpdateRangeSequenceNumbers();
  if (FFiltersInEffect) {
    // The order matters: first the record's own bits, then the combined bitmaps built from them,
    // and last the filter key.
    UpdateRecordBits(RecordUpdated, RecordBuffer);
    CombineFilterBitmaps();
    UpdateFilterKey(RecordUpdated, RecordBuffer, OldRecordBuffer);
  }
}

// The counterpart for a deletion: the record's bits are removed and the bitmaps combined again
// before its filter key goes. RecordBuffer is the one the caller passed to DeleteRecord, since
// FCurrentRecord may already hold the released slot.
void TDataCursor::RefreshRangeAndFilterDelete(std::int32_t RecordDeleted,
                                              std::uint8_t* RecordBuffer) {
  UpdateRangeSequenceNumbers();
  if (FFiltersInEffect) {
    DeleteRecordBits(RecordDeleted);
    CombineFilterBitmaps();
    DeleteFilterKey(RecordBuffer);
  }
}

}  // namespace tarvel
