/*
 * Drives TDataEngine::ServerProcedure with a probe callback and checks the result fields and the
 * session's InsideEngine mark. The probe notes what it sees in a structure passed as client data,
 * and the test reads that after each call. One engine and one session go through four calls in
 * turn: no callback, callback without server mode, a normal call and a raising call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"

namespace tarvel {
namespace {

struct TProcedureProbe {
  int Calls = 0;
  bool InsideDuringCall = false;
  bool Raise = false;
  std::string Name;
};

// Records the mark before the possible throw, so the raising call can be checked as well.
bool Probe(void* ClientData, TDataSession* Session, const std::string& Name,
           TServerProcedureArgs& Args) {
  auto& probe = *static_cast<TProcedureProbe*>(ClientData);
  ++probe.Calls;
  probe.Name = Name;
  probe.InsideDuringCall = Session->InsideEngine();
  Args.ResultParamCount = 2;
  if (probe.Raise) throw std::runtime_error("procedure failed");
  return true;
}

// The session is marked as working inside the engine for exactly the time
// of the callback, also when the callback raises; the results start empty.
TEST(ServerProcedure, MarksTheSessionAroundTheCallback) {
  TDataEngine engine;
  TDataSession session(&engine);
  TProcedureProbe probe;
  // Only the address matters: it gives ResultBlobBuffers a value other than null to be cleared.
  int blob = 0;
  TServerProcedureArgs args;
  args.ResultParamCount = 9;
  args.ResultBlobCount = 4;
  args.ResultBlobBuffers = &blob;
  args.ResultParamValuesSize = 40;
  args.ResultStorage = std::make_shared<int>(1);

  engine.IsServer = true;
  engine.ServerProcedure(&session, "Close", args);
  EXPECT_EQ(args.ResultParamCount, 0);
  EXPECT_EQ(args.ResultBlobCount, 0);
  EXPECT_EQ(args.ResultBlobBuffers, nullptr);
  EXPECT_EQ(args.ResultParamValuesSize, 0);
  EXPECT_EQ(args.ResultStorage, nullptr);

  engine.SetServerProcedureCallback(&probe, Probe);
  // With a callback registered but IsServer off, the call count must stay 0.
  engine.IsServer = false;
  engine.ServerProcedure(&session, "Close", args);
  EXPECT_EQ(probe.Calls, 0);

  engine.IsServer = true;
  engine.ServerProcedure(&session, "Close", args);
  EXPECT_EQ(probe.Calls, 1);
  EXPECT_EQ(probe.Name, "Close");
  EXPECT_TRUE(probe.InsideDuringCall);
  EXPECT_FALSE(session.InsideEngine());
  EXPECT_EQ(args.ResultParamCount, 2);

  probe.Raise = true;
  EXPECT_THROW(engine.ServerProcedure(&session, "Close", args), std::runtime_error);
  EXPECT_TRUE(probe.InsideDuringCall);
  EXPECT_FALSE(session.InsideEngine());
}

}  // namespace
}  // namespace tarvel
