// Reply frames of any content taken by a remote session: error replies of
// old and new servers, procedure parameter blocks and value sequences. Only
// engine errors leave the session, and parameter blocks that are read hold
// only slots inside their record and BLOB references inside their list.
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/server/RemoteSession.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {
TRemoteDataSession* gSession = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  gSession = new TRemoteDataSession(&GetDataEngine());
  gSession->SetIsRemote(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 2) return 0;
  const std::uint8_t mode = Bytes[0];
  TBytes frame(Bytes + 1, Bytes + Size);
  // The reply's own header says how long it is: keep the received size.
  if (frame.size() >= 20) {
    const auto total = static_cast<std::int32_t>(frame.size());
    std::memcpy(frame.data() + 16, &total, 4);
  }
  gSession->SetRemoteEngineVersion((mode & 1) != 0 ? 40800 : 43200);
  RaisesEngineError([&] {
    gSession->TakeReply(frame);
    switch ((mode >> 1) % 3) {
      case 0:
        gSession->UnpackException();
        break;
      case 1: {
        TProcedureParameters parameters;
        gSession->UnpackParameters(parameters);
        for (const TFieldDefinition& d : parameters.Definitions) {
          if (std::size_t{d.Offset} + d.DataSize + 1 > parameters.Record.size())
            Finding("a parameter slot lies outside its record");
          if (d.DataType == 3) {
            std::int32_t index = 0;
            std::memcpy(&index, parameters.Record.data() + d.Offset + 5, 4);
            if (index < 0 || static_cast<std::size_t>(index) >= parameters.Blobs.size())
              Finding("a BLOB reference outside the BLOB list");
          }
        }
        break;
      }
      default: {
        std::uint8_t fixed[8];
        std::string text;
        while (gSession->RemainingReplySize() > 0) {
          if (gSession->RemainingReplySize() % 2 == 0)
            gSession->Unpack(fixed, sizeof fixed);
          else
            gSession->UnpackString(text);
        }
      }
    }
  });
  return 0;
}
