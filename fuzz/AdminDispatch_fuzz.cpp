// Requests of any content to the administrative listener's dispatcher (see
// DispatchHarness.h); the connection is enciphered, as it must be there.
#include "engine/server/AdminThread.h"
#include "fuzz/DispatchHarness.h"

using namespace tarvel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrepareEngine();
  GetDataEngine().IsServer = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::RunDispatch<TAdminThread>(Data, Size, true);
  return 0;
}
