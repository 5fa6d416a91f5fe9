// TDataCursor: cached updates. The cache cursor works on a temporary table
// of the in-memory database of a private session; closing the source
// cursor drops it with FreeCachedUpdates. Filling and applying the cache
// come with the cached-updates work.

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {

void TDataCursor::FreeCachedUpdates() {
  if (FCacheDataCursor) {
    FCacheDataCursor->CloseCursor(true);
    FCacheDataCursor.reset();
  }
  if (FCacheDataDirectory != nullptr) {
    TDataDirectory* directory = FCacheDataDirectory;
    FCacheDataDirectory = nullptr;
    if (FCacheDataSession != nullptr) FCacheDataSession->CloseDataDirectory(directory, false);
  }
  if (FCacheDataSession != nullptr) {
    TDataSession* session = FCacheDataSession;
    FCacheDataSession = nullptr;
    GetDataEngine().CloseDataSession(session);
  }
}

void TDataCursor::SetCacheErrorCallback(TClientData ClientData, pCacheErrorCallback Callback) {
  FCacheErrorClientData = Callback != nullptr ? ClientData : nullptr;
  FCacheErrorCallback = Callback;
}

}  // namespace tarvel
