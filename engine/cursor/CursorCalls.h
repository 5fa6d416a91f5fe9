#pragma once
// Internal to engine/cursor: the two frames of a cursor operation used by
// the range, filter, search and index files, and a keeper of the cursor's
// index position.
//
// RemoteCall: one request to the server carrying Values; Reply reads the
// answer inside the session's request lock, which is released on every path.
// LocalRead: Body between CheckForChanges and ReadUnlockTable, the lock
// released on every path; out of memory in Body (evaluating a filter,
// building its bitmaps) is the engine's memory error (MemoryReserve.h).

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

#include "engine/base/MemoryReserve.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel::cursorcalls {

template <typename PackValues, typename ReadReply>
void RemoteCall(TDataCursor& Cursor, std::uint16_t Code, PackValues Values, ReadReply Reply) {
  Cursor.StartRemoteRequest();
  try {
    Cursor.CheckForConnection();
    Cursor.SetRequestCode(Code);
    Cursor.BeginPack();
    Values();
    Cursor.EndPack();
    Cursor.SendReceive();
    Cursor.CheckForException();
    Reply();
  } catch (...) {
    Cursor.EndRemoteRequest();
    throw;
  }
  Cursor.EndRemoteRequest();
}

template <typename TBody>
auto LocalRead(TDataCursor& Cursor, TBody Body) {
  Cursor.CheckForChanges();
  KeepMemoryReserve();
  try {
    if constexpr (std::is_void_v<decltype(Body())>) {
      Body();
      Cursor.ReadUnlockTable();
    } else {
      auto result = Body();
      Cursor.ReadUnlockTable();
      return result;
    }
  } catch (const std::bad_alloc&) {
    // (Evaluating a filter, building its bitmaps.)
    Cursor.ReadUnlockTable();
    RaiseOutOfMemory();
  } catch (...) {
    Cursor.ReadUnlockTable();
    throw;
  }
}

// A switch as a request carries it: one byte, 1 or 0.
inline void SendFlag(TDataCursor& Cursor, bool Value) {
  const std::uint8_t flag = Value ? 1 : 0;
  Cursor.Pack(&flag, 1);
}

// The full-text parameters of a new structure as a request carries them.
inline void PackTextParams(TDataCursor& Cursor, const TTextIndexParams& Params) {
  TLocaleStringList words;
  if (Params.StopWords != nullptr)
    for (const std::string& word : *Params.StopWords) words.Add(word);
  Cursor.PackTextIndexParams(Params.StopWords != nullptr ? &words : nullptr, Params.SpaceChars,
                             Params.IncludeChars);
}

// A table's new fields and indexes as CreateTable and AlterTable send them:
// the field count and definitions, the index count, the definitions of
// positions 0 to IndexCount and that of the full-text index.
inline void PackTableStructure(TDataCursor& Cursor, std::uint16_t FieldCount,
                               const TFieldDefinition* Fields, std::uint8_t IndexCount,
                               const TIndexDefinition* Indexes) {
  Cursor.Pack(&FieldCount, 2);
  for (std::uint16_t i = 0; i < FieldCount; ++i) Cursor.Pack(&Fields[i], sizeof(TFieldDefinition));
  Cursor.Pack(&IndexCount, 1);
  for (std::int32_t i = 0; i <= IndexCount; ++i) Cursor.Pack(&Indexes[i], sizeof(TIndexDefinition));
  Cursor.Pack(&Indexes[kTextIndexPos], sizeof(TIndexDefinition));
}

// Keeps the cursor's index position for the length of a scope.
class TIndexPosKeeper {
 public:
  explicit TIndexPosKeeper(TDataCursor& Cursor) : FCursor(Cursor), FSaved(Cursor.IndexPos()) {}
  ~TIndexPosKeeper() { FCursor.InternalSetIndexPos(FSaved); }
  TIndexPosKeeper(const TIndexPosKeeper&) = delete;
  TIndexPosKeeper& operator=(const TIndexPosKeeper&) = delete;

 private:
  TDataCursor& FCursor;
  std::uint8_t FSaved;
};

}  // namespace tarvel::cursorcalls
