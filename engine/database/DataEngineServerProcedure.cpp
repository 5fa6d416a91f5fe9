// TDataEngine::ServerProcedure: lives here because it marks the engine
// session, which this layer owns.

#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"

namespace tarvel {

void TDataEngine::ServerProcedure(TDataSession* DataSession, const std::string& ProcedureName,
                                  TServerProcedureArgs& Args) {
  // The results are cleared before the server check, so a call that returns early still leaves
  // empty results and nothing from an earlier use of Args.
  Args.ResultParamCount = 0;
  Args.ResultBlobCount = 0;
  Args.ResultParamDefinitions = nullptr;
  Args.ResultParamValues = nullptr;
  Args.ResultBlobBuffers = nullptr;
  Args.ResultParamValuesSize = 0;
  Args.ResultStorage.reset();
  if (!IsServer || !FServerProcedure) return;
  // A local object holds the mark, so unwinding clears it too when the callback raises. A null
  // session is passed through unmarked.
  struct TInsideEngine {
    TDataSession* Session;
    explicit TInsideEngine(TDataSession* S) : Session(S) {
      if (Session != nullptr) Session->SetInsideEngine(true);
    }
    ~TInsideEngine() {
      if (Session != nullptr) Session->SetInsideEngine(false);
    }
  } inside(DataSession);
  FServerProcedure.Callback_(FServerProcedure.ClientData, DataSession, ProcedureName, Args);
}

}  // namespace tarvel
