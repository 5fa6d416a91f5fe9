/*
 * Checks the engine's defaults, its signature digest, session ownership, custom functions, trigger
 * and error callbacks, and the limits and lock bytes set by Initialize. Each test builds its own
 * engine, so settings don't carry over from one to the next. Application callbacks are played by
 * small functions that report through the client data pointer or through their output parameters.
 * The later tests run Initialize and Reset to cover a full start, stop and restart.
 */
#include "engine/base/DataEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "engine/database/DataSession.h"
#include "engine/base/MD5.h"

namespace tarvel {
namespace {

TEST(DataEngine, NewEngineHasTheDefaults) {
  TDataEngine e;
  EXPECT_FALSE(e.Initialized());
  EXPECT_EQ(e.Signature(), "TarvelISAM");
  EXPECT_EQ(e.Signature().size(), 10u);
  TMD5Digest digest;
  MD5String(e.Signature(), digest);
  EXPECT_TRUE(MD5Match(e.SignatureDigest(), digest));

  EXPECT_EQ(e.DataExtension, ".dat");
  EXPECT_EQ(e.IndexExtension, ".idx");
  EXPECT_EQ(e.BlobExtension, ".blb");
  EXPECT_EQ(e.DataBackupExtension, ".dbk");
  EXPECT_EQ(e.IndexBackupExtension, ".ibk");
  EXPECT_EQ(e.BlobBackupExtension, ".bbk");
  EXPECT_EQ(e.DataUpgradeExtension, ".dup");
  EXPECT_EQ(e.IndexUpgradeExtension, ".iup");
  EXPECT_EQ(e.BlobUpgradeExtension, ".bup");
  EXPECT_EQ(e.DataTempExtension, ".dat");
  EXPECT_EQ(e.IndexTempExtension, ".idx");
  EXPECT_EQ(e.BlobTempExtension, ".blb");
  EXPECT_EQ(e.MaxDataBufferSize, 32768);
  EXPECT_EQ(e.MaxDataBufferCount, 8192);
  EXPECT_EQ(e.MaxIndexBufferSize, 65536);
  EXPECT_EQ(e.MaxIndexBufferCount, 8192);
  EXPECT_EQ(e.MaxBlobBufferSize, 32768);
  EXPECT_EQ(e.MaxBlobBufferCount, 8192);
  EXPECT_EQ(e.FilterIndexThreshhold, 1);
  EXPECT_EQ(e.LockFileName, "tarvel.lck");
  EXPECT_EQ(e.ReadLockWaitTime, 3);
  EXPECT_EQ(e.WriteLockWaitTime, 3);
  EXPECT_EQ(e.TransLockWaitTime, 3);
  EXPECT_EQ(e.ReadLockRetries, 32768);
  EXPECT_EQ(e.WriteLockRetries, 32768);
  EXPECT_EQ(e.TransLockRetries, 32768);
  EXPECT_EQ(e.MaxReadLockCount, 100);
  EXPECT_FALSE(e.IsServer);
  EXPECT_FALSE(e.LargeFileSupport);
  EXPECT_FALSE(e.TempTablesInDataDirectory);
  EXPECT_EQ(e.DataSessionCount(), 0u);
  EXPECT_TRUE(e.LocaleList().empty());
  EXPECT_EQ(e.FunctionCount(), 0);
  EXPECT_EQ(e.LastErrorNumber(), TARVEL_NONE);
}

// The digest must follow the text: SetSignature has to recompute it, or SignatureDigest would
// still answer for the old signature.
TEST(DataEngine, WritingTheSignatureChangesItsDigest) {
  TDataEngine e;
  const TMD5Digest before = e.SignatureDigest();
  e.SetSignature("OtherSig10");
  EXPECT_EQ(e.Signature(), "OtherSig10");
  EXPECT_EQ(MD5Print(e.SignatureDigest()), [] {
    TMD5Digest d;
    MD5String("OtherSig10", d);
    return MD5Print(d);
  }());
  EXPECT_FALSE(MD5Match(before, e.SignatureDigest()));
}

TEST(DataEngine, Versions) {
  const char* names[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  for (std::uint8_t v = 0; v <= 6; ++v) {
    EXPECT_TRUE(TDataEngine::ValidVersion(v));
    EXPECT_EQ(TDataEngine::VersionToStr(v), names[v]);
  }
  // 7 is the first number past the valid range 0 to 6, and 255 is the largest a byte holds. An
  // unknown version gives an empty string, not an error.
  for (int v : {7, 100, 255}) {
    EXPECT_FALSE(TDataEngine::ValidVersion(static_cast<std::uint8_t>(v)));
    EXPECT_EQ(TDataEngine::VersionToStr(static_cast<std::uint8_t>(v)), "");
  }
}

TEST(DataEngine, SessionsAreOwnedByTheEngine) {
  TDataEngine e;
  TDataSession* a = nullptr;
  TDataSession* b = nullptr;
  e.StartDataSession(a);
  e.StartDataSession(b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->Owner(), &e);
  EXPECT_EQ(e.DataSessionCount(), 2u);

  // This session lives on the stack and was not made by StartDataSession. CloseDataSession looks
  // the pointer up in its list first; deleting without that check would free a stack object.
  TDataSession stranger(&e);
  e.CloseDataSession(&stranger);  // not in the list: nothing happens
  EXPECT_EQ(e.DataSessionCount(), 2u);
  // From here on the pointer a dangles, because closing a listed session deletes it. The session
  // behind b goes the same way in CloseAllDataSessions.
  e.CloseDataSession(a);
  EXPECT_EQ(e.DataSessionCount(), 1u);
  e.CloseAllDataSessions();
  EXPECT_EQ(e.DataSessionCount(), 0u);
}

TEST(DataSession, Defaults) {
  TDataEngine e;
  TDataSession s(&e);
  EXPECT_EQ(s.LockRetries(), 15);
  EXPECT_EQ(s.LockWait(), 100);
  EXPECT_EQ(s.LockProtocol(), lpPessimistic);
  EXPECT_EQ(s.Progress(), 20);
  EXPECT_EQ(s.ProgressPercent(), 5);
  // The expected percentages fit 100 divided by Progress with the fraction dropped: 100 / 20 = 5
  // and 100 / 3 = 33. Zero has to give 100 and must not divide.
  s.SetProgress(0);
  EXPECT_EQ(s.ProgressPercent(), 100);
  s.SetProgress(3);
  EXPECT_EQ(s.ProgressPercent(), 33);
  EXPECT_FALSE(s.InsideEngine());
  EXPECT_FALSE(s.PrivateDirectory().empty());
  EXPECT_FALSE(s.IsServer());
  e.IsServer = true;
  EXPECT_TRUE(s.IsServer());
  // The engine is still a server here, yet the session answers false while it is marked inside the
  // engine.
  s.SetInsideEngine(true);
  EXPECT_FALSE(s.IsServer());
}

// ---- custom functions ----------------------------------------------------------

TFunctionDefinition* MakeDefinition(const char* name) {
  auto* d = new TFunctionDefinition{};
  // The name is stored with its length in byte 0 and the text from byte 1, without a terminator
  // being copied. "MYFUNC" gives a 6 followed by six characters.
  d->FunctionName[0] = static_cast<std::uint8_t>(std::strlen(name));
  std::memcpy(d->FunctionName + 1, name, std::strlen(name));
  return d;
}

// Fills the first two slots of the array it is given and reports the count through Count. The
// definitions are allocated here and handed over to the engine.
bool GetTwoFunctions(TClientData, std::uint16_t& Count, TFunctionDefinition** Definitions,
                     std::int32_t High) {
  EXPECT_EQ(High, 1023);
  Definitions[0] = MakeDefinition("MYFUNC");
  Definitions[1] = MakeDefinition("Other");
  Count = 2;
  return true;
}

TEST(DataEngine, CustomFunctionDefinitions) {
  TDataEngine e;
  e.SetGetCustomFunctionsCallback(nullptr, GetTwoFunctions);
  e.LoadFunctionDefinitions();
  ASSERT_EQ(e.FunctionCount(), 2);
  // Positions start at 1, so with two definitions 0 and 3 are the nearest values outside the
  // range, and both give null.
  EXPECT_EQ(e.GetFunctionDefinitionByPos(0), nullptr);
  EXPECT_EQ(e.GetFunctionDefinitionByPos(3), nullptr);
  TFunctionDefinition* first = e.GetFunctionDefinitionByPos(1);
  ASSERT_NE(first, nullptr);
  // Lookup by name ignores case. "MYFUN" and "MYFUNCX" below are one character shorter and longer
  // than a real name, so a match on a common prefix would show up.
  EXPECT_EQ(e.GetFunctionDefinitionByName("myfunc"), first);
  EXPECT_EQ(e.GetFunctionDefinitionByName("OTHER"), e.GetFunctionDefinitionByPos(2));
  EXPECT_EQ(e.GetFunctionDefinitionByName("MYFUN"), nullptr);
  EXPECT_EQ(e.GetFunctionDefinitionByName("MYFUNCX"), nullptr);
  e.Reset();
  EXPECT_EQ(e.FunctionCount(), 0);
  EXPECT_EQ(e.GetFunctionDefinitionByPos(1), nullptr);
}

// Makes one definition but claims 5000, which is also far above the High of 1023 that
// GetTwoFunctions checks.
bool ClaimTooMany(TClientData, std::uint16_t& Count, TFunctionDefinition** Definitions,
                  std::int32_t) {
  Definitions[0] = MakeDefinition("ONLY");
  Count = 5000;  // more than were made, and more than the array holds
  return true;
}

TEST(DataEngine, FunctionCountNeverExceedsTheDefinitionsMade) {
  TDataEngine e;
  e.SetGetCustomFunctionsCallback(nullptr, ClaimTooMany);
  e.LoadFunctionDefinitions();
  // The count must come from the slots really filled; trusting 5000 would let lookups run into
  // empty slots and past the end of the array.
  EXPECT_EQ(e.FunctionCount(), 1);
  EXPECT_EQ(e.GetFunctionDefinitionByPos(2), nullptr);
  EXPECT_NE(e.GetFunctionDefinitionByName("only"), nullptr);
}

bool AnswerFunction(TClientData ClientData, const std::string& Name, std::uint16_t,
                    const void* const*, std::int32_t, const void*, std::uint8_t, std::uint8_t,
                    std::int32_t& ResultSize, void*& ResultBuffer) {
  *static_cast<std::string*>(ClientData) = Name;
  // The buffer passes to the caller, so the test releases it with delete[] to match this new[].
  ResultBuffer = new char[4]{'a', 'b', 'c', 0};
  ResultSize = 4;
  return true;
}

TEST(DataEngine, CustomFunctionCallsTheCallback) {
  TDataEngine e;
  std::int32_t size = 0;
  // An address that is never dereferenced; it only shows that CustomFunction sets the buffer to
  // null itself when no callback is registered.
  void* buffer = reinterpret_cast<void*>(1);
  e.CustomFunction("F", 0, nullptr, 1023, nullptr, 1, 0, size, buffer);
  EXPECT_EQ(buffer, nullptr) << "without a callback the result is none";

  std::string seen;
  e.SetCustomFunctionCallback(&seen, AnswerFunction);
  e.CustomFunction("MYFUNC", 0, nullptr, 1023, nullptr, 1, 0, size, buffer);
  EXPECT_EQ(seen, "MYFUNC");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 4);
  delete[] static_cast<char*>(buffer);
}

// ---- triggers and errors --------------------------------------------------------------

struct TTriggerProbe {
  bool insideDuringCall = false;
  bool raise = false;
};

// Reads the mark before raising, so the probe holds a fresh answer even when the call ends in an
// exception.
bool ProbeTrigger(TClientData ClientData, std::uint8_t, TDataSession* Session, TDataDirectory*,
                  TDataCursor*, std::int32_t, void*, void*) {
  auto* probe = static_cast<TTriggerProbe*>(ClientData);
  probe->insideDuringCall = Session->InsideEngine();
  if (probe->raise) throw std::runtime_error("trigger failed");
  return true;
}

// Works like ProbeTrigger, but also sets Response, which the engine passes by reference so that
// the handler's answer reaches the caller of Error.
bool ProbeError(TClientData ClientData, std::uint8_t, TDataSession* Session, TDataDirectory*,
                TDataCursor*, std::int32_t, void*, const std::exception*,
                std::uint8_t& Response) {
  auto* probe = static_cast<TTriggerProbe*>(ClientData);
  probe->insideDuringCall = Session->InsideEngine();
  Response = 2;
  if (probe->raise) throw std::runtime_error("error handler failed");
  return true;
}

TEST(DataEngine, TriggerMarksTheSessionInsideTheEngine) {
  TDataEngine e;
  TDataSession* s = nullptr;
  e.StartDataSession(s);
  e.Trigger(1, s, nullptr, nullptr, 1, nullptr, nullptr);  // no callback: nothing happens

  TTriggerProbe probe;
  e.SetTriggerCallback(&probe, ProbeTrigger);
  e.Trigger(1, s, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_TRUE(probe.insideDuringCall);
  EXPECT_FALSE(s->InsideEngine());

  probe.raise = true;
  EXPECT_THROW(e.Trigger(1, s, nullptr, nullptr, 1, nullptr, nullptr), std::runtime_error);
  EXPECT_FALSE(s->InsideEngine()) << "mark not restored after the callback raised";

  // A session already inside the engine stays marked.
  probe.raise = false;
  // This is the nested case, such as a trigger fired by work done within another callback. Trigger
  // must put back the mark it found; clearing it would end the outer callback's mark too early.
  s->SetInsideEngine(true);
  e.Trigger(1, s, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_TRUE(s->InsideEngine());
}

TEST(DataEngine, ErrorCallbackMarksTheSessionAndAnswers) {
  TDataEngine e;
  TDataSession* s = nullptr;
  e.StartDataSession(s);
  std::uint8_t response = 0;
  const std::runtime_error failure("x");
  // Without a callback Error returns at once, so the response keeps the value the caller gave it.
  e.Error(1, s, nullptr, nullptr, 1, nullptr, &failure, response);
  EXPECT_EQ(response, 0);

  TTriggerProbe probe;
  e.SetErrorCallback(&probe, ProbeError);
  e.Error(1, s, nullptr, nullptr, 1, nullptr, &failure, response);
  EXPECT_TRUE(probe.insideDuringCall);
  EXPECT_EQ(response, 2);
  EXPECT_FALSE(s->InsideEngine());
  probe.raise = true;
  EXPECT_THROW(e.Error(1, s, nullptr, nullptr, 1, nullptr, &failure, response),
               std::runtime_error);
  EXPECT_FALSE(s->InsideEngine());
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// One row of expected values for each setting of LargeFileSupport; fields that depend on the
// layout are here, and the fixed ranges are written in the test.
struct LayoutCase {
  bool large;
  std::int64_t maximumFileSize, maximumNumRecords, fileLockByte, transLockByte, readLockByte,
      semaphoreLockByte;
};

// The lock-byte layout is shared by every process that opens a database:
// both layouts must come out exactly as published.
TEST(DataEngine, InitializeSetsTheLimitsAndLockLayout) {
  // The lock bytes step down from the file lock byte. In the first row 4294967295 - 65535 =
  // 4294901760 for the transaction lock, less 4096 gives 4294897664 for the read lock, and
  // 4294967295 - 200000000 = 4094967295 for the semaphore lock. The second row follows the same
  // steps from the largest signed 64-bit value, with 1000000000 records.
  const LayoutCase cases[] = {
      {false, 4000000000LL, 200000000, 4294967295LL, 4294901760LL, 4294897664LL, 4094967295LL},
      {true, 128000000000LL, 1000000000, 0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFF0000LL,
       0x7FFFFFFFFFFEF000LL, 0x7FFFFFFFC46535FFLL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.large);
    TDataEngine e;
    // Must be set before Initialize, which picks the limits and lock bytes from it.
    e.LargeFileSupport = c.large;
    e.Initialize("other.lck");
    EXPECT_TRUE(e.Initialized());
    EXPECT_EQ(e.LockFileName, "other.lck");
    EXPECT_FALSE(e.IsWindows95);
    EXPECT_EQ(e.MaximumFileSize, c.maximumFileSize);
    EXPECT_EQ(e.MaximumNumRecords, c.maximumNumRecords);
    EXPECT_EQ(e.FileLockByte, c.fileLockByte);
    EXPECT_EQ(e.RecordLockByte, c.fileLockByte);
    EXPECT_EQ(e.FileLockRange, 65535);
    EXPECT_EQ(e.TransLockRange, 4096);
    EXPECT_EQ(e.ReadLockRange, 65535);
    EXPECT_EQ(e.WriteLockRange, 65535);
    // Equals 65535 * 4096, the read lock range times the transaction lock range.
    EXPECT_EQ(e.TransWriteLockRange, 268431360);
    EXPECT_EQ(e.RecordLockRange, c.maximumNumRecords);
    EXPECT_EQ(e.SemaphoreLockRange, 1024);
    EXPECT_EQ(e.TransLockByte, c.transLockByte);
    EXPECT_EQ(e.ReadLockByte, c.readLockByte);
    EXPECT_EQ(e.WriteLockByte, c.readLockByte);
    EXPECT_EQ(e.TransWriteLockByte, c.readLockByte);
    EXPECT_EQ(e.SemaphoreLockByte, c.semaphoreLockByte);
    // The semaphore bytes lie below the record range and never reach the
    // data a file of the largest size holds.
    EXPECT_GT(e.SemaphoreLockByte - e.SemaphoreLockRange, e.MaximumFileSize);
    // In the small layout 4294897664 - 268431360 = 4026466304, which leaves about 26 million bytes
    // above the 4000000000 limit. Raising the file size limit or widening the range can use up
    // that gap.
    EXPECT_GT(e.ReadLockByte - e.TransWriteLockRange, e.MaximumFileSize);
  }
}

TEST(DataEngine, ResetFreesEverythingAndAllowsANewStart) {
  TDataEngine e;
  e.SetGetCustomFunctionsCallback(nullptr, GetTwoFunctions);
  e.Initialize("tarvel.lck");
  EXPECT_FALSE(e.LocaleList().empty());
  EXPECT_EQ(e.FunctionCount(), 2);
  // Left open on purpose, so that Reset has a session to close; the pointer must not be used after
  // that.
  TDataSession* s = nullptr;
  e.StartDataSession(s);

  e.Reset();
  EXPECT_FALSE(e.Initialized());
  EXPECT_EQ(e.DataSessionCount(), 0u);
  EXPECT_EQ(e.FunctionCount(), 0);
  EXPECT_TRUE(e.LocaleList().empty());

  // The second start uses the other layout, so a limit kept from the first would be noticed. The
  // function callback isn't registered again: the count of 2 below shows that it survives Reset.
  e.LargeFileSupport = true;
  e.Initialize("tarvel.lck");
  EXPECT_TRUE(e.Initialized());
  EXPECT_EQ(e.MaximumNumRecords, 1000000000);
  EXPECT_EQ(e.FunctionCount(), 2);
}

}  // namespace
}  // namespace tarvel
