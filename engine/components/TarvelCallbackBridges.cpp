// The bridges between the engine's plain callbacks and the engine
// instance's events.
//
// Each bridge gets the instance as client data and calls the matching event
// with component-level arguments: strings instead of 8-bit texts, and
// session, database and record wrappers instead of the engine session,
// directory and cursor. Every bridge answers true; an event that is not
// assigned is skipped.
//
// Installed for the instance's whole life: custom function definitions,
// trigger, error and the twelve server callbacks. Installed only while
// their event is assigned: cipher (four), compression (two), full-text
// filters (two) and the custom function call, so that without a handler
// the engine uses its own Blowfish cipher, zlib, unfiltered indexing or
// NULL function results.
//
// Wrappers: the engine session, directory and cursor each keep one
// attachment slot. The first trigger or error handler that needs them
// puts there a TTarvelSession without owner bound to the engine session, a
// TTarvelDatabase owned by that session wrapper bound to the directory, and
// a TTarvelRecord for the cursor; later calls reuse them, and the engine
// frees them with the session, the directory or on closing the cursor
// (a session frees its directories first, so the database wrapper always
// goes before its owner).
//
// Threads: the bridges run on whichever thread runs the engine work (the
// application's, or a server's connection and scheduled-event threads),
// take no lock and hand nothing over to another thread.

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/expr/ValueConversion.h"
#include "engine/components/TarvelCallbackWrappers.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelParams.h"
#include "engine/components/TarvelRecordDataSet.h"
#include "engine/components/TarvelSession.h"
#include "platform/data/ValueForms.h"

namespace tarvel {

namespace {

using data::TVariant;

// A message for the engine's error context: its 8-bit form, or the bytes as
// they are when the text has none.
std::string MessageToEngine(const char* Message) {
  try {
    return ToEngine(Message);
  } catch (...) {
    // A failed conversion must not replace the error being reported. DoTrigger calls this inside
    // its catch block, while it builds the arguments of RaiseError, so an exception leaving here
    // would hide the handler's own message.
    return Message;
  }
}

// The cast back is right only for client data stored as a TTarvelEngineInstance pointer, which is
// what InstallCallbacks and Install hand over by passing this. There is no null check, so a bridge
// must never be registered without its instance.
TTarvelEngineInstance& InstanceOf(TClientData ClientData) {
  return *static_cast<TTarvelEngineInstance*>(ClientData);
}

// ---- wrappers ---------------------------------------------------------------------------

// An attachment that frees its wrapper with the engine object holding it.
template <class T>
class TWrapperObject : public TCallbackObject {
 public:
  // Takes ownership: the callers pass the pointer released from their unique_ptr, and from then on
  // the wrapper lives exactly as long as this holder.
  explicit TWrapperObject(T* AObject) : Object(AObject) {}
  ~TWrapperObject() override { delete Object; }
  T* Object;
};

// Gives the wrapper held by an attachment slot, or null when the slot is empty or holds another
// kind of object, since dynamic_cast yields null in both cases. The pointer is borrowed; the
// slot's holder keeps the ownership.
template <class T>
T* WrapperIn(TCallbackObject* Slot) {
  auto* holder = dynamic_cast<TWrapperObject<T>*>(Slot);
  return holder == nullptr ? nullptr : holder->Object;
}

// The wrappers one trigger or error call works with. The pointers are borrowed from the attachment
// slots and must not be deleted by the caller.
struct TWrappers {
  TTarvelSession* Session = nullptr;
  TTarvelDatabase* Database = nullptr;
  TTarvelRecord* Record = nullptr;
};

// Fetches all three wrappers, making those that do not exist yet. The session, directory and
// cursor are dereferenced without a check, so none of them may be null.
TWrappers GetWrappers(TDataSession* DataSession, TDataDirectory* DataDirectory,
                      TDataCursor* DataCursor) {
  TWrappers w;
  w.Session = CallbackSessionWrapper(DataSession);
  w.Database = CallbackDatabaseWrapper(DataSession, DataDirectory);
  w.Record = CallbackRecordWrapper(DataCursor);
  return w;
}

}  // namespace

TTarvelSession* CallbackSessionWrapper(TDataSession* DataSession) {
  TTarvelSession* session = WrapperIn<TTarvelSession>(DataSession->CallbackSessionObject());
  if (session == nullptr) {
    // The unique_ptr owns the new wrapper while AcquireHandle runs. If binding throws, the wrapper
    // is destroyed and the slot stays empty, so the next call starts afresh instead of finding a
    // half-bound session.
    auto made = std::make_unique<TTarvelSession>(nullptr);
    made->AcquireHandle(DataSession);
    session = made.get();
    DataSession->SetCallbackSessionObject(
        std::make_unique<TWrapperObject<TTarvelSession>>(made.release()));
  }
  return session;
}

TTarvelDatabase* CallbackDatabaseWrapper(TDataSession* DataSession,
                                         TDataDirectory* DataDirectory) {
  TTarvelDatabase* database = WrapperIn<TTarvelDatabase>(DataDirectory->CallbackDatabaseObject());
  if (database == nullptr) {
    // Going through CallbackSessionWrapper makes the session wrapper first when there is none, so
    // the database wrapper has an owner even if this function is called on its own.
    auto made = std::make_unique<TTarvelDatabase>(CallbackSessionWrapper(DataSession));
    made->AcquireHandle(DataDirectory);
    // The plain pointer is taken before release() empties the unique_ptr; it is what the function
    // returns once the slot owns the wrapper.
    database = made.get();
    DataDirectory->SetCallbackDatabaseObject(
        std::make_unique<TWrapperObject<TTarvelDatabase>>(made.release()));
  }
  return database;
}

// The record wrapper is made unbound. One wrapper serves all the records its cursor goes through,
// so CallTrigger and DoError bind it to the current buffers before use, unless it is still in edit
// state.
TTarvelRecord* CallbackRecordWrapper(TDataCursor* DataCursor) {
  TTarvelRecord* record = ExistingRecordWrapper(DataCursor);
  if (record == nullptr) {
    auto made = std::make_unique<TTarvelRecord>();
    record = made.get();
    DataCursor->SetCallbackRecordObject(
        std::make_unique<TWrapperObject<TTarvelRecord>>(made.release()));
  }
  return record;
}

// Looks without creating. DoError uses it when no error event is assigned, to find a record that a
// before-trigger left in edit state, without making a wrapper just for that check.
TTarvelRecord* ExistingRecordWrapper(TDataCursor* DataCursor) {
  return WrapperIn<TTarvelRecord>(DataCursor->CallbackRecordObject());
}

namespace {

// ---- cipher, compression, full text -----------------------------------------------------

bool DoCryptoInit(TClientData ClientData, const void* Key, std::int32_t KeyLen, void*& OutData,
                  std::int32_t& OutDataBytes) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // The bridge itself writes neither OutData nor OutDataBytes: what the engine finds there is
  // either what it passed in or what the handler put there.
  if (instance.OnCryptoInit()) instance.OnCryptoInit()(&instance, Key, KeyLen, OutData, OutDataBytes);
  return true;
}

// Both pointers go to the handler as they are, with no copy and no length, so the handler has to
// know the block size itself.
bool DoEncryptBlock(TClientData ClientData, void* Data, void* BlockBuffer) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnEncryptBlock()) instance.OnEncryptBlock()(&instance, Data, BlockBuffer);
  return true;
}

bool DoDecryptBlock(TClientData ClientData, void* Data, void* BlockBuffer) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnDecryptBlock()) instance.OnDecryptBlock()(&instance, Data, BlockBuffer);
  return true;
}

bool DoCryptoReset(TClientData ClientData, void* Data) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnCryptoReset()) instance.OnCryptoReset()(&instance, Data);
  return true;
}

bool DoCompress(TClientData ClientData, const void* InBuffer, std::int32_t InBytes,
                std::uint8_t Level, void*& OutBuffer, std::int32_t& OutBytes) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnCompress())
    instance.OnCompress()(&instance, InBuffer, InBytes, Level, OutBuffer, OutBytes);
  return true;
}

bool DoDecompress(TClientData ClientData, const void* InBuffer, std::int32_t InBytes,
                  void*& OutBuffer, std::int32_t& OutBytes) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnDecompress())
    instance.OnDecompress()(&instance, InBuffer, InBytes, OutBuffer, OutBytes);
  return true;
}

bool DoTextIndexFilter(TClientData ClientData, const std::string& TableName,
                       const std::string& FieldName, std::string& TextToIndex) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // Leaves before any conversion, so the text to index keeps its exact bytes when there is no
  // handler.
  if (!instance.OnTextIndexFilter()) return true;
  // The handler edits a converted copy, which is written back only after it returns. If it throws,
  // TextToIndex still holds the engine's text.
  std::string text = FromEngine(TextToIndex);
  instance.OnTextIndexFilter()(&instance, FromEngine(TableName), FromEngine(FieldName), text);
  TextToIndex = ToEngine(text);
  return true;
}

bool DoTextIndexTokenFilter(TClientData ClientData, const std::string& TableName,
                            const std::string& FieldName, const std::string& TextIndexToken,
                            bool& Include) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // Include goes in with the engine's value and keeps it if no handler is assigned. The token is
  // passed as a converted temporary, so a handler can accept or refuse it but not change it.
  if (instance.OnTextIndexTokenFilter())
    instance.OnTextIndexTokenFilter()(&instance, FromEngine(TableName), FromEngine(FieldName),
                                      FromEngine(TextIndexToken), Include);
  return true;
}

// ---- custom functions ------------------------------------------------------------------------

bool DoGetCustomFunctions(TClientData ClientData, std::uint16_t& FunctionCount,
                          TFunctionDefinition** Definitions, std::int32_t DefinitionsHigh) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // The builder's return value becomes the function count. The callback carries it in 16 bits, so
  // the number of defined functions has to stay within 65535.
  FunctionCount = static_cast<std::uint16_t>(
      instance.Functions().BuildFunctionDefinitions(Definitions, DefinitionsHigh));
  return true;
}

// The call's argument record with every BLOB reference (a length and the
// address of the argument's value) turned into a length and an index into
// LongValues, the form TTarvelParams::LoadFromEngine reads.
struct TArgumentRecord {
  // A copy of the engine's packed record: at each definition's Offset stands one byte that is zero
  // for no value, followed by DataSize bytes of data.
  std::vector<std::uint8_t> Values;
  // The BLOB values in parameter order. Parameters without a value add no entry, so an index here
  // is not a parameter number.
  std::vector<std::string> LongValues;
};

// Works in two passes: the first finds the size of the record and copies it, the second rewrites
// the BLOB slots in that copy. The engine's own buffer is only read.
TArgumentRecord ReadArguments(std::uint16_t ParamCount, const TFieldDefinition* const* Definitions,
                              const void* ParamValues) {
  TArgumentRecord record;
  std::size_t size = 0;
  for (std::uint16_t i = 0; i < ParamCount; ++i) {
    const TFieldDefinition& d = *Definitions[i];
    // The record's size is the furthest end of any value, the extra byte being the one for
    // presence. With an integer at offset 0 (size 4) and a BLOB at offset 5 (size 12) the ends are
    // 5 and 18, so 18 bytes are copied. Taking the maximum keeps this right if the definitions are
    // not in offset order.
    size = std::max(size, std::size_t{d.Offset} + d.DataSize + 1);
  }
  record.Values.resize(size);
  // The check keeps memcpy away from ParamValues when there are no parameters, where the pointer
  // may be null.
  if (size > 0) std::memcpy(record.Values.data(), ParamValues, size);
  // Four bytes of length plus an address: 12 bytes with 64-bit pointers, 8 with 32-bit ones. A
  // BLOB slot smaller than this cannot hold a reference.
  constexpr std::size_t kReferenceSize = 4 + sizeof(const void*);
  for (std::uint16_t i = 0; i < ParamCount; ++i) {
    const TFieldDefinition& d = *Definitions[i];
    std::uint8_t* slot = record.Values.data() + d.Offset;
    // Values of other types are already in the form the loader reads, and a zero presence byte
    // means there is no reference to follow.
    if (d.DataType != dtBlob || slot[0] == 0) continue;
    if (d.DataSize < kReferenceSize) {
      slot[0] = 0;  // no reference to follow: no value
      continue;
    }
    // Length and address are read with memcpy because the presence byte shifts them to offsets
    // that need not be aligned for their types.
    std::int32_t length = 0;
    const std::uint8_t* address = nullptr;
    std::memcpy(&length, slot + 1, 4);
    std::memcpy(&address, slot + 5, sizeof(address));
    std::string bytes;
    // A length of zero or less, or a null address, leaves bytes empty, but an entry is still added
    // below. The parameter then arrives as an empty value, which differs from the missing value
    // marked by a zero presence byte.
    if (length > 0 && address != nullptr) {
      std::size_t size = static_cast<std::size_t>(length);
      // A memo's text ends at its terminating zero, which the length of a
      // long text counts.
      if (d.SubType == stMemo) size = strnlen(reinterpret_cast<const char*>(address), size);
      bytes.assign(reinterpret_cast<const char*>(address), size);
    }
    // The index is taken before push_back, so it names the entry about to be added.
    const auto index = static_cast<std::uint32_t>(record.LongValues.size());
    const auto stored = static_cast<std::uint32_t>(bytes.size());
    record.LongValues.push_back(std::move(bytes));
    // The stored length is that of the copied bytes, not the engine's. A first memo "Hello" passed
    // with length 6, terminator included, ends up with length 5 at slot + 1 and index 0 at slot +
    // 5; the next BLOB with a value gets index 1.
    std::memcpy(slot + 1, &stored, 4);
    std::memcpy(slot + 5, &index, 4);
  }
  return record;
}

// A result buffer the engine frees with std::free.
struct TResult {
  // A null Buffer is what marks a NULL result; Size has no meaning then.
  void* Buffer = nullptr;
  std::int32_t Size = 0;
};

void* AllocateResult(std::size_t Size) {
  // Zeroed memory matters to EncodeResult, which copies texts without their terminator and relies
  // on the byte after them being zero. Size must not be zero, since calloc may then answer null,
  // which would be taken for a lack of memory.
  void* block = std::calloc(Size, 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Encodes Result (neither empty nor null) for a function declared with
// ResultType and ResultSubType; a null TResult means NULL.
TResult EncodeResult(const TVariant& Result, std::uint8_t ResultType, std::uint8_t ResultSubType) {
  const std::uint16_t kind = Result.VarType();
  const bool isString = kind == data::varString || kind == data::varUString;
  // Counts the bytes of the 8-bit form without the terminator: a text of 512 bytes still goes
  // through the conversion below, one of 513 is returned as a long text.
  constexpr std::size_t kMaxParamString = 512;

  // Texts for BLOBs, and texts too long for a string value.
  if (ResultType == dtBlob ||
      (ResultType == dtString && isString && ToEngine(Result.AsString()).size() > kMaxParamString)) {
    // Only texts can fill a BLOB result; a number, date or boolean returned for one becomes NULL
    // rather than being turned into text.
    if (!isString) return {};
    const std::string text = ToEngine(Result.AsString());
    // A long string and a memo carry a terminating zero that is counted in the size, other BLOBs
    // do not. "Hello" gives 6 bytes for a memo and 5 for another BLOB. An empty text therefore
    // gives a one-byte memo, but NULL for another BLOB, where the size is 0.
    const bool terminated = ResultType == dtString || ResultSubType == stMemo;
    const std::size_t size = text.size() + (terminated ? 1 : 0);
    if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      return {};
    void* block = AllocateResult(size);
    std::memcpy(block, text.data(), text.size());
    return {block, static_cast<std::int32_t>(size)};
  }

  // Any other value: encoded by its kind in a zeroed work buffer, then
  // converted to the declared type.
  std::uint8_t type = dtUnknown;
  std::size_t size = 0;
  std::string text;
  // Chooses the engine type and byte size that the second switch then writes. The two switches
  // have to agree: a type added here without a branch below would fall into the text branch.
  switch (kind) {
    case data::varSmallint:
    case data::varByte: type = dtSmallInt; size = 2; break;
    case data::varInteger: type = dtInteger; size = 4; break;
    case data::varInt64: type = dtLargeInt; size = 8; break;
    case data::varSingle:
    case data::varDouble: type = dtFloat; size = 8; break;
    case data::varCurrency: type = dtBCD; size = 34; break;
    case data::varDate: type = dtTimeStamp; size = 8; break;
    case data::varBoolean: type = dtBoolean; size = 2; break;
    case data::varString:
    case data::varUString:
      type = dtString;
      text = ToEngine(Result.AsString());
      size = text.size() + 1;
      break;
    default: return {};  // a kind the engine has no value for
  }
  // The conversion takes its sizes in 16 bits, so a larger value would be cut without notice. This
  // concerns long texts returned for types other than string and BLOB: 65534 bytes plus the
  // terminator just fit, one byte more gives NULL.
  if (size > std::numeric_limits<std::uint16_t>::max()) return {};
  const std::int32_t declaredSize = GetDefaultDataSize(ResultType, ResultSubType);
  // The conversion works in place, so one buffer has to hold the source value, the converted value
  // and the conversion's work area. A declared size of zero or less counts as zero here and is
  // refused at the conversion. The added byte leaves room for the terminator counted in a text's
  // result size.
  const std::size_t bufferSize =
      std::max<std::size_t>({std::size_t{kConvertWorkAreaSize}, size,
                             static_cast<std::size_t>(std::max(declaredSize, 0)) + 1});
  // Owning the block through free releases it on the NULL return below and if a conversion throws;
  // only release() at the end hands it to the engine.
  std::unique_ptr<void, decltype(&std::free)> block(AllocateResult(bufferSize), &std::free);
  auto* bytes = static_cast<std::uint8_t*>(block.get());
  switch (type) {
    case dtSmallInt: {
      // Small integers and bytes share this branch; a byte's 0 to 255 fits in 16 bits without
      // changing sign.
      const auto value = static_cast<std::int16_t>(Result.AsInteger());
      std::memcpy(bytes, &value, 2);
      break;
    }
    case dtInteger: {
      const std::int32_t value = Result.AsInteger();
      std::memcpy(bytes, &value, 4);
      break;
    }
    case dtLargeInt: {
      const std::int64_t value = Result.AsInt64();
      std::memcpy(bytes, &value, 8);
      break;
    }
    case dtFloat: {
      const double value = Result.AsDouble();
      std::memcpy(bytes, &value, 8);
      break;
    }
    case dtBCD: {
      TBCDValue bcd{};
      CurrToBCDValue(4, bcd, Result.AsCurrency());
      // Ties the structure to the size of 34 set in the first switch, which is the length the
      // conversion is told.
      static_assert(sizeof(TBCDValue) == 34);
      std::memcpy(bytes, &bcd, sizeof(bcd));
      break;
    }
    case dtTimeStamp: {
      // The date goes through a time stamp into a count of milliseconds held in a double, so its
      // eight bytes are floating point and not an integer.
      const double value = data::TimeStampToMSecs(data::DateTimeToTimeStamp(Result.AsDateTime()));
      std::memcpy(bytes, &value, 8);
      break;
    }
    case dtBoolean: {
      // Written as a 16-bit 0 or 1, to match the size of 2 chosen above.
      const std::uint16_t value = Result.AsBoolean() ? 1 : 0;
      std::memcpy(bytes, &value, 2);
      break;
    }
    // Only texts get here. The terminator is not copied: the buffer has at least text.size() + 1
    // bytes and is zeroed.
    default: std::memcpy(bytes, text.data(), text.size()); break;
  }
  // A type without a usable default size and a value that does not convert both end as NULL, not
  // as an error. The unique_ptr frees the block on this way out.
  if (declaredSize <= 0 ||
      !ConvertDataValue(type, static_cast<std::uint16_t>(size), 4, ResultType,
                        static_cast<std::uint16_t>(declaredSize), 4, bytes))
    return {};
  // The size of the declared type's value, so that the engine copies the
  // whole converted value (a text: up to its terminator).
  std::int32_t resultSize = declaredSize;
  // For a text the size is its length plus the terminator, so "abc" gives 4. When no zero is found
  // within declaredSize bytes the result is declaredSize + 1, which the buffer size allows for.
  if (ResultType == dtString)
    resultSize = static_cast<std::int32_t>(
        strnlen(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(declaredSize))) + 1;
  return {block.release(), resultSize};
}

// Unpacks the arguments with ReadArguments, loads them into a parameter list for the handler, and
// packs the handler's result with EncodeResult. A result buffer returned here belongs to the
// engine.
bool DoCustomFunction(TClientData ClientData, const std::string& FunctionName,
                      std::uint16_t ParamCount, const void* const* ParamDefinitions,
                      std::int32_t, const void* ParamValues, std::uint8_t ResultType,
                      std::uint8_t ResultSubType, std::int32_t& ResultSize, void*& ResultBuffer) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // Cleared first, so that each early return, and a handler that throws, leaves a NULL result with
  // no buffer.
  ResultSize = 0;
  ResultBuffer = nullptr;
  if (!instance.OnCustomFunction()) return true;
  const auto* const* definitions =
      reinterpret_cast<const TFieldDefinition* const*>(ParamDefinitions);
  // Declared outside the block so that it outlives the arguments, which are freed before the
  // result is encoded.
  TVariant result;
  {
    const TArgumentRecord arguments = ReadArguments(ParamCount, definitions, ParamValues);
    // Made after the argument record and so destroyed before it; the buffers it was loaded from
    // stay valid for its whole life.
    auto params = std::make_unique<TTarvelParams>(nullptr);
    params->LoadFromEngine(ParamCount, definitions, arguments.Values, arguments.LongValues);
    // A handler that never sets the result thus returns NULL.
    result = TVariant::Null();
    instance.OnCustomFunction()(&instance, FromEngine(FunctionName), params.get(), result);
  }
  if (result.IsEmptyOrNull()) return true;
  const TResult encoded = EncodeResult(result, ResultType, ResultSubType);
  ResultBuffer = encoded.Buffer;
  ResultSize = encoded.Buffer == nullptr ? 0 : encoded.Size;
  return true;
}

// ---- triggers and record errors ----------------------------------------------------------

void CallTrigger(TTarvelEngineInstance& Instance, const TTriggerEvent& Event, bool Before,
                 const TWrappers& W, TDataCursor* DataCursor, std::int32_t RecordNumber,
                 void* RecordBuffer, void* OldRecordBuffer) {
  TTarvelRecord* record = W.Record;
  // Ends the edit state that a before-trigger or a retried error left on the record. This stands
  // ahead of the event check because the state has to end even when no handler is assigned for the
  // after-trigger.
  if (!Before && record->IsEditing()) record->EndEdit();
  if (!Event) return;
  // A before-trigger that finds the record still in edit state is running for a retried operation.
  // Binding again would lose the changes the error handler made, so the record is used as it
  // stands. An after-trigger always binds.
  if (!Before || !record->IsEditing()) {
    record->BindRecord(DataCursor, RecordNumber, static_cast<std::uint8_t*>(RecordBuffer),
                       static_cast<std::uint8_t*>(OldRecordBuffer), true);
    // After a successful before-trigger there is no matching EndEdit here: the edit state is ended
    // by the after-trigger or by DoError. After-triggers get the record without edit state.
    if (Before) record->BeginEdit();
  }
  try {
    Event(&Instance, W.Session, W.Database, FromEngine(DataCursor->TableName()), record);
  } catch (...) {
    // Without this a failed before-trigger would leave the record in edit state, and the next
    // before-trigger on this cursor would skip the binding and show its handler the buffers of the
    // earlier record.
    if (Before && record->IsEditing()) record->EndEdit();
    throw;
  }
}

bool DoTrigger(TClientData ClientData, std::uint8_t TriggerType, TDataSession* DataSession,
               TDataDirectory* DataDirectory, TDataCursor* DataCursor, std::int32_t RecordNumber,
               void* RecordBuffer, void* OldRecordBuffer) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // Checked before the wrappers are fetched, so an application without triggers never has them
  // made here.
  if (!instance.BeforeInsertTrigger && !instance.AfterInsertTrigger &&
      !instance.BeforeUpdateTrigger && !instance.AfterUpdateTrigger &&
      !instance.BeforeDeleteTrigger && !instance.AfterDeleteTrigger)
    return true;
  // Types 0 to 5 are before and after insert, update and delete in that order: even numbers come
  // before the operation, odd ones after it. Other numbers are ignored.
  if (TriggerType > 5) return true;
  const TWrappers w = GetWrappers(DataSession, DataDirectory, DataCursor);
  try {
    // The old record keeps copies of its BLOBs, so that the handlers read
    // the BLOBs of the record as it was.
    auto blobCopies = [&](const TTriggerEvent& BeforeEvent, const TTriggerEvent& AfterEvent) {
      // One copy serves both triggers of an operation, so it is made if either has a handler.
      // Cursors without BLOB fields skip it.
      if (DataCursor->BlobFieldCount() > 0 && (BeforeEvent || AfterEvent))
        DataCursor->CreateBlobCopies(static_cast<std::uint8_t*>(OldRecordBuffer), true);
    };
    switch (TriggerType) {
      case 0:
        CallTrigger(instance, instance.BeforeInsertTrigger, true, w, DataCursor, RecordNumber,
                    RecordBuffer, OldRecordBuffer);
        break;
      case 1:
        CallTrigger(instance, instance.AfterInsertTrigger, false, w, DataCursor, RecordNumber,
                    RecordBuffer, OldRecordBuffer);
        break;
      case 2:
        // Runs even if only the after-update event is assigned, because case 3 makes no copies of
        // its own and depends on those made here. The inserts need none, as they have no earlier
        // record.
        blobCopies(instance.BeforeUpdateTrigger, instance.AfterUpdateTrigger);
        CallTrigger(instance, instance.BeforeUpdateTrigger, true, w, DataCursor, RecordNumber,
                    RecordBuffer, OldRecordBuffer);
        break;
      case 3:
        CallTrigger(instance, instance.AfterUpdateTrigger, false, w, DataCursor, RecordNumber,
                    RecordBuffer, OldRecordBuffer);
        break;
      case 4:
        // As for updates, the copies made here also serve the after-delete trigger in case 5.
        blobCopies(instance.BeforeDeleteTrigger, instance.AfterDeleteTrigger);
        CallTrigger(instance, instance.BeforeDeleteTrigger, true, w, DataCursor, RecordNumber,
                    RecordBuffer, OldRecordBuffer);
        break;
      case 5:
        CallTrigger(instance, instance.AfterDeleteTrigger, false, w, DataCursor, RecordNumber,
                    RecordBuffer, OldRecordBuffer);
        break;
    }
  } catch (const ETarvelEngineError&) {
    // Engine errors pass unchanged and so keep their own code. Without this branch the next one
    // would catch them too and report them as trigger errors.
    throw;
  } catch (const std::exception& e) {
    // Any other standard exception is reported as a trigger error that carries the table's name
    // and the handler's message. Exceptions not derived from std::exception are not caught and
    // leave the bridge as they are.
    instance.Handle()->RaiseError(TARVEL_TRIGGERERROR, {}, {}, {}, DataCursor->ProperTableName(),
                                  {}, {}, MessageToEngine(e.what()), {}, {}, 0, 0);
  }
  return true;
}

// Offers a failed insert, update or delete to its event, passes the chosen action back through
// Response, and settles whether the record wrapper stays in edit state. CallTrigger relies on that
// state to recognise a retry.
bool DoError(TClientData ClientData, std::uint8_t ErrorType, TDataSession* DataSession,
             TDataDirectory* DataDirectory, TDataCursor* DataCursor, std::int32_t RecordNumber,
             void* RecordBuffer, const std::exception* E, std::uint8_t& Response) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // The outcome when no event matches or the handler leaves the action alone: the operation fails.
  data::TDataAction action = data::TDataAction::daFail;
  TTarvelRecord* record = nullptr;
  if (instance.OnInsertError || instance.OnUpdateError || instance.OnDeleteError) {
    const TWrappers w = GetWrappers(DataSession, DataDirectory, DataCursor);
    record = w.Record;
    // Types 0, 1 and 3 are insert, update and delete. Type 2 and the rest have no event, so they
    // keep the failing action.
    const TErrorEvent* event = ErrorType == 0   ? &instance.OnInsertError
                               : ErrorType == 1 ? &instance.OnUpdateError
                               : ErrorType == 3 ? &instance.OnDeleteError
                                                : nullptr;
    if (event != nullptr && *event) {
      // A record already in edit state was left so by the before-trigger and still holds its
      // changes, so it is not bound again.
      if (!record->IsEditing()) {
        auto* buffer = static_cast<std::uint8_t*>(RecordBuffer);
        // An error call brings no old record, so the same buffer serves as both the current and
        // the old one.
        record->BindRecord(DataCursor, RecordNumber, buffer, buffer, true);
        record->BeginEdit();
      }
      (*event)(&instance, w.Session, w.Database, FromEngine(DataCursor->TableName()), record, E,
               action);
    }
  } else {
    // Even without error events a before-trigger may have left the record in edit state; it is
    // looked up here so that it can be ended below.
    record = ExistingRecordWrapper(DataCursor);
  }
  // On a retry the next before-trigger finds the edit state and keeps the buffers. With any other
  // action the state must end here, or the cursor's next record would be mistaken for a retry.
  Response = static_cast<std::uint8_t>(action);
  // A retried operation sees the handler's changes: the record stays in
  // edit state until the operation's after-trigger or next error.
  if (action != data::TDataAction::daRetry && record != nullptr && record->IsEditing())
    record->EndEdit();
  return true;
}

// ---- server events --------------------------------------------------------------------------

bool DoServerStart(void* ClientData) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnServerStart) instance.OnServerStart(&instance);
  return true;
}

bool DoServerStop(void* ClientData) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnServerStop) instance.OnServerStop(&instance);
  return true;
}

bool DoServerLogEvent(void* ClientData, const TDataLogRecord& LogRecord) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnServerLogEvent) {
    // The handler is given a copy, so nothing it does can reach the engine's own record.
    const TDataLogRecord copy = LogRecord;
    instance.OnServerLogEvent(&instance, copy);
  }
  return true;
}

bool DoServerLogCount(void* ClientData, std::int32_t& LogCount) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // Zero is the answer when no handler is assigned or the handler leaves the count alone.
  LogCount = 0;
  if (instance.OnServerLogCount) instance.OnServerLogCount(&instance, LogCount);
  return true;
}

bool DoServerLogRecord(void* ClientData, std::int32_t Number, TDataLogRecord& LogRecord) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // Fields that the handler does not fill reach the engine as zeros instead of leftover memory.
  // This needs the log record to stay a plain structure: a member such as std::string could not be
  // cleared this way.
  std::memset(&LogRecord, 0, sizeof(LogRecord));
  if (instance.OnServerLogRecord) instance.OnServerLogRecord(&instance, Number, LogRecord);
  return true;
}

bool DoServerConnect(void* ClientData, bool IsEncrypted, const std::string& ConnectAddress,
                     TServerUserData& UserData) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // UserData is a reference in this bridge and in DoServerLogout, so those two can pass a changed
  // value back to the engine. The reconnect, login and disconnect bridges receive it by value.
  if (instance.OnServerConnect)
    instance.OnServerConnect(&instance, IsEncrypted, FromEngine(ConnectAddress), UserData);
  return true;
}

bool DoServerReconnect(void* ClientData, bool IsEncrypted, const std::string& ConnectAddress,
                       TServerUserData UserData) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnServerReconnect)
    instance.OnServerReconnect(&instance, IsEncrypted, FromEngine(ConnectAddress), UserData);
  return true;
}

bool DoServerLogin(void* ClientData, const std::string& UserName, TServerUserData UserData) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnServerLogin) instance.OnServerLogin(&instance, FromEngine(UserName), UserData);
  return true;
}

bool DoServerLogout(void* ClientData, TServerUserData& UserData) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnServerLogout) instance.OnServerLogout(&instance, UserData);
  return true;
}

bool DoServerDisconnect(void* ClientData, TServerUserData UserData,
                        const std::string& LastConnectAddress) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  if (instance.OnServerDisconnect)
    instance.OnServerDisconnect(&instance, UserData, FromEngine(LastConnectAddress));
  return true;
}

bool DoServerScheduledEvent(void* ClientData, const std::string& EventName, bool& Completed) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // Completed keeps the engine's value unless the handler changes it; returning from the handler
  // does not by itself mark the event as completed.
  if (instance.OnServerScheduledEvent)
    instance.OnServerScheduledEvent(&instance, FromEngine(EventName), Completed);
  return true;
}

// The procedure's results: the packed parameters, kept alive by the
// arguments' ResultStorage until the request's reply is sent.
struct TProcedureResult {
  TParameterBuffers Buffers;
  // Copies in one contiguous array, which is what the arguments' definition pointer needs;
  // Buffers.Definitions holds separate pointers.
  std::vector<TFieldDefinition> Definitions;
};

// Loads the request's parameters into the session wrapper's RemoteParams, runs the handler, then
// packs the same parameter list as the reply. The handler reaches the list through the session it
// is given, so its changes there are the procedure's results.
bool DoServerProcedure(void* ClientData, TDataSession* DataSession,
                       const std::string& ProcedureName, TServerProcedureArgs& Args) {
  TTarvelEngineInstance& instance = InstanceOf(ClientData);
  // Without a handler the result fields of Args are left as the engine set them.
  if (!instance.OnServerProcedure) return true;
  TTarvelSession* session = CallbackSessionWrapper(DataSession);
  TTarvelParams& params = session->RemoteParams();
  {
    const auto* definitions = static_cast<const TFieldDefinition*>(Args.ParamDefinitions);
    // Missing definitions count as no parameters, whatever ParamCount says, so the loop below
    // never steps from a null pointer.
    const std::uint16_t count = definitions == nullptr ? 0 : Args.ParamCount;
    std::vector<const TFieldDefinition*> pointers;
    pointers.reserve(count);
    // The request holds its definitions as one array, while LoadFromEngine takes an array of
    // pointers, as the custom function call does.
    for (std::uint16_t i = 0; i < count; ++i) pointers.push_back(definitions + i);
    const auto* values = static_cast<const std::uint8_t*>(Args.ParamValues);
    // A null pointer or a negative size gives an empty span; without the clamp a negative size
    // would turn into a huge unsigned length.
    const std::span<const std::uint8_t> valueSpan(
        values, values == nullptr ? 0 : static_cast<std::size_t>(std::max(Args.ParamValuesSize, 0)));
    std::span<const std::string> longValues;
    if (Args.ParamLongValues != nullptr) longValues = *Args.ParamLongValues;
    params.LoadFromEngine(count, pointers.data(), valueSpan, longValues);
  }
  // If the handler throws, none of the result fields have been touched yet.
  instance.OnServerProcedure(&instance, session, FromEngine(ProcedureName));
  // The result lives on the heap because Args only points into it. These buffers must not be
  // resized once the pointers below have been taken.
  auto result = std::make_shared<TProcedureResult>();
  const int count = params.BuildParameterBuffers(result->Buffers);
  result->Definitions.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) result->Definitions.push_back(*result->Buffers.Definitions[i]);
  Args.ResultParamCount = static_cast<std::uint16_t>(count);
  // With no parameters the definition and value pointers are null, but ResultBlobBuffers below
  // always points to the list, which may be empty.
  Args.ResultParamDefinitions = count > 0 ? result->Definitions.data() : nullptr;
  Args.ResultParamValues = count > 0 ? result->Buffers.Values.data() : nullptr;
  Args.ResultParamValuesSize = static_cast<std::int32_t>(result->Buffers.Values.size());
  Args.ResultBlobBuffers = &result->Buffers.LongValues;
  Args.ResultBlobCount = static_cast<std::int32_t>(result->Buffers.LongValues.size());
  // Has to come last, since the move leaves result empty. Moving the shared pointer does not move
  // the object, so the pointers set above stay valid.
  Args.ResultStorage = std::move(result);
  return true;
}

// Installs or removes one callback pair of the engine: removal only of a
// pair this instance installed.
template <class Callback>
void Install(TCallbackPair<Callback>& Pair, TTarvelEngineInstance* Instance, Callback Bridge,
             bool On) {
  if (On) {
    // Installing takes the pair over even from another instance. Since removal checks the client
    // data, that earlier instance cannot later clear the newer one's bridge.
    Pair.ClientData = Instance;
    Pair.Callback_ = Bridge;
  } else if (Pair.ClientData == Instance) {
    Pair.ClientData = nullptr;
    Pair.Callback_ = nullptr;
  }
}

}  // namespace

// ---- installation ---------------------------------------------------------------------------

void TTarvelEngineInstance::InstallCallbacks() {
  // These bridges test their event on each call, so an event assigned or cleared later takes
  // effect without installing anything again. The bridges of InstallEventBridges must instead
  // follow each change of their event, which the setters below see to.
  TDataEngine& e = *FHandle;
  e.SetGetCustomFunctionsCallback(this, DoGetCustomFunctions);
  e.SetTriggerCallback(this, DoTrigger);
  e.SetErrorCallback(this, DoError);
  e.SetServerStartCallback(this, DoServerStart);
  e.SetServerStopCallback(this, DoServerStop);
  e.SetServerLogEventCallback(this, DoServerLogEvent);
  e.SetServerLogCountCallback(this, DoServerLogCount);
  e.SetServerLogRecordCallback(this, DoServerLogRecord);
  e.SetServerConnectCallback(this, DoServerConnect);
  e.SetServerReconnectCallback(this, DoServerReconnect);
  e.SetServerLoginCallback(this, DoServerLogin);
  e.SetServerLogoutCallback(this, DoServerLogout);
  e.SetServerDisconnectCallback(this, DoServerDisconnect);
  e.SetServerScheduledEventCallback(this, DoServerScheduledEvent);
  e.SetServerProcedureCallback(this, DoServerProcedure);
}

void TTarvelEngineInstance::InstallEventBridges() {
  // Brings each pair in line with the handlers assigned now. A pair without a handler here is
  // cleared only if it belongs to this instance, so another instance's bridge stays in place.
  TDataEngine& e = *FHandle;
  Install(e.FCryptoInit, this, &DoCryptoInit, static_cast<bool>(FOnCryptoInit));
  Install(e.FEncryptBlock, this, &DoEncryptBlock, static_cast<bool>(FOnEncryptBlock));
  Install(e.FDecryptBlock, this, &DoDecryptBlock, static_cast<bool>(FOnDecryptBlock));
  Install(e.FCryptoReset, this, &DoCryptoReset, static_cast<bool>(FOnCryptoReset));
  Install(e.FCompress, this, &DoCompress, static_cast<bool>(FOnCompress));
  Install(e.FDecompress, this, &DoDecompress, static_cast<bool>(FOnDecompress));
  Install(e.FTextIndexFilter, this, &DoTextIndexFilter, static_cast<bool>(FOnTextIndexFilter));
  Install(e.FTextIndexTokenFilter, this, &DoTextIndexTokenFilter,
          static_cast<bool>(FOnTextIndexTokenFilter));
  Install(e.FFunction, this, &DoCustomFunction, static_cast<bool>(FOnCustomFunction));
}

void TTarvelEngineInstance::RemoveEventBridges() {
  // Only the engine's pairs are cleared. The instance keeps its handlers, so InstallEventBridges
  // can put the same bridges back.
  TDataEngine& e = *FHandle;
  Install(e.FCryptoInit, this, &DoCryptoInit, false);
  Install(e.FEncryptBlock, this, &DoEncryptBlock, false);
  Install(e.FDecryptBlock, this, &DoDecryptBlock, false);
  Install(e.FCryptoReset, this, &DoCryptoReset, false);
  Install(e.FCompress, this, &DoCompress, false);
  Install(e.FDecompress, this, &DoDecompress, false);
  Install(e.FTextIndexFilter, this, &DoTextIndexFilter, false);
  Install(e.FTextIndexTokenFilter, this, &DoTextIndexTokenFilter, false);
  Install(e.FFunction, this, &DoCustomFunction, false);
}

void TTarvelEngineInstance::RemoveCallbacks() {
  RemoveEventBridges();
  TDataEngine& e = *FHandle;
  // Clears the pairs through Install rather than the engine's setters, so that callbacks another
  // instance has taken over since are left alone.
  Install(e.FGetFunctions, this, &DoGetCustomFunctions, false);
  Install(e.FTrigger, this, &DoTrigger, false);
  Install(e.FError, this, &DoError, false);
  Install(e.FServerStart, this, &DoServerStart, false);
  Install(e.FServerStop, this, &DoServerStop, false);
  Install(e.FServerLogEvent, this, &DoServerLogEvent, false);
  Install(e.FServerLogCount, this, &DoServerLogCount, false);
  Install(e.FServerLogRecord, this, &DoServerLogRecord, false);
  Install(e.FServerConnect, this, &DoServerConnect, false);
  Install(e.FServerReconnect, this, &DoServerReconnect, false);
  Install(e.FServerLogin, this, &DoServerLogin, false);
  Install(e.FServerLogout, this, &DoServerLogout, false);
  Install(e.FServerDisconnect, this, &DoServerDisconnect, false);
  Install(e.FServerScheduledEvent, this, &DoServerScheduledEvent, false);
  Install(e.FServerProcedure, this, &DoServerProcedure, false);
  // An instance made beside the process's one (a temporary instance) gives
  // the engine back to the process's instance.
  TTarvelEngineInstance* current = GetEngineInstance();
  // Nothing is handed back when there is no process instance or when it is the one being removed.
  // This has to follow the removal above: where the other instance has no handler, its
  // InstallEventBridges would not clear a pair still held by this one.
  if (current != nullptr && current != this) {
    current->InstallCallbacks();
    current->InstallEventBridges();
  }
}

void TTarvelEngineInstance::SetOnCryptoInit(TCryptoInitEvent Value) {
  // The handler is stored first and the test reads the member, because Value has been moved from.
  // Assigning an empty handler removes the bridge. The other setters follow the same order.
  FOnCryptoInit = std::move(Value);
  Install(FHandle->FCryptoInit, this, &DoCryptoInit, static_cast<bool>(FOnCryptoInit));
}

void TTarvelEngineInstance::SetOnEncryptBlock(TBlockEvent Value) {
  FOnEncryptBlock = std::move(Value);
  Install(FHandle->FEncryptBlock, this, &DoEncryptBlock, static_cast<bool>(FOnEncryptBlock));
}

void TTarvelEngineInstance::SetOnDecryptBlock(TBlockEvent Value) {
  FOnDecryptBlock = std::move(Value);
  Install(FHandle->FDecryptBlock, this, &DoDecryptBlock, static_cast<bool>(FOnDecryptBlock));
}

void TTarvelEngineInstance::SetOnCryptoReset(TCryptoResetEvent Value) {
  FOnCryptoReset = std::move(Value);
  Install(FHandle->FCryptoReset, this, &DoCryptoReset, static_cast<bool>(FOnCryptoReset));
}

// Compression and decompression are switched separately. Assigning only one leaves the other
// direction to the engine, so handlers with a format of their own have to be assigned as a pair.
void TTarvelEngineInstance::SetOnCompress(TCompressEvent Value) {
  FOnCompress = std::move(Value);
  Install(FHandle->FCompress, this, &DoCompress, static_cast<bool>(FOnCompress));
}

void TTarvelEngineInstance::SetOnDecompress(TDecompressEvent Value) {
  FOnDecompress = std::move(Value);
  Install(FHandle->FDecompress, this, &DoDecompress, static_cast<bool>(FOnDecompress));
}

void TTarvelEngineInstance::SetOnTextIndexFilter(TTextIndexFilterEvent Value) {
  FOnTextIndexFilter = std::move(Value);
  Install(FHandle->FTextIndexFilter, this, &DoTextIndexFilter,
          static_cast<bool>(FOnTextIndexFilter));
}

void TTarvelEngineInstance::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value) {
  FOnTextIndexTokenFilter = std::move(Value);
  Install(FHandle->FTextIndexTokenFilter, this, &DoTextIndexTokenFilter,
          static_cast<bool>(FOnTextIndexTokenFilter));
}

// Governs only the call itself. The function definitions come from DoGetCustomFunctions, which
// stays installed whether or not a handler is assigned here.
void TTarvelEngineInstance::SetOnCustomFunction(TCustomFunctionEvent Value) {
  FOnCustomFunction = std::move(Value);
  Install(FHandle->FFunction, this, &DoCustomFunction, static_cast<bool>(FOnCustomFunction));
}

}  // namespace tarvel
