#pragma once
// Internal to engine/cursor: the two frames of a cursor operation used by
// the range, filter, search and index files.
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

}  // namespace tarvel::cursorcalls
