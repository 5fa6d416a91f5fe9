// Requests of any content to the data listener's dispatcher (see
// DispatchHarness.h).
#include "engine/server/ServerThread.h"
#include "fuzz/DispatchHarness.h"

using namespace tarvel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrepareEngine();
  GetDataEngine().IsServer = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::RunDispatch<TServerThread>(Data, Size, false);
  return 0;
}
