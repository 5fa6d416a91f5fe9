// TDataCursor: BLOB handles. A record buffer of the cursor holds, in an
// open BLOB field, the negated handle of one of the cursor's BLOB buffers
// (FBlobBuffers, at most 128). The byte operations and the bulk operations
// of record editing come with the BLOB work; closing needs FreeAllBlobs.

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

void TDataCursor::FreeAllBlobs(bool ForceFree, bool NoRemoteCall) {
  if (IsRemote() && !NoRemoteCall) {
    StartRemoteRequest();
    try {
      CheckForConnection();
      SetRequestCode(REQUEST_FREEALLBLOBS);
      BeginPack();
      Pack(&FRemoteID, 4);
      std::uint8_t flag = ForceFree ? 1 : 0;
      Pack(&flag, 1);
      EndPack();
      SendReceive();
      CheckForException();
    } catch (...) {
      EndRemoteRequest();
      throw;
    }
    EndRemoteRequest();
  }
  for (std::size_t i = FBlobBuffers.size(); i-- > 0;) {
    if (ForceFree || FBlobBuffers[i]->EngineAllocated())
      FBlobBuffers.erase(FBlobBuffers.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace tarvel
