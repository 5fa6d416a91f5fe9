#pragma once
// Internal to engine/cursor: the two frames of a cursor operation used by
// the range, filter, search and index files, and a keeper of the cursor's
// index position.
//
// RemoteCall: one request to the server carrying Values; Reply reads the
// answer inside the session's request lock, which is released on every path.
// LocalRead: Body between CheckForChanges and ReadUnlockTable, the lock
// released on every path.

#include <cstdint>
#include <type_traits>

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
  try {
    if constexpr (std::is_void_v<decltype(Body())>) {
      Body();
      Cursor.ReadUnlockTable();
    } else {
      auto result = Body();
      Cursor.ReadUnlockTable();
      return result;
    }
  } catch (...) {
    Cursor.ReadUnlockTable();
    throw;
  }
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
