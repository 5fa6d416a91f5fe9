// The callbacks through which an operation running for a client asks or
// tells that client something while its request is still in progress.
// Each sends a callback frame (result 11284) of its type; the waiting types
// serve the client's other requests until its response arrives. When no
// response can come (the thread is ending, the connection is gone) the
// waiting types answer the safe default: abort, do not go on, refuse.

#include <cstring>

#include "engine/server/ServerThread.h"

namespace tarvel {

namespace {

constexpr std::uint16_t kTypeFilter = 1;
constexpr std::uint16_t kTypeProgress = 2;
constexpr std::uint16_t kTypeAbortProgress = 3;
constexpr std::uint16_t kTypeSteppedProgress = 4;
constexpr std::uint16_t kTypeLog = 5;
constexpr std::uint16_t kTypeDataLost = 6;
constexpr std::uint16_t kTypeCacheError = 8;
constexpr Currency kVersionCacheRetrying = 41900;

}  // namespace

bool TServerThread::FilterCallback(TClientData ClientData, std::int32_t RecordSize,
                                   std::uint8_t* RecordBuffer, std::int32_t RecordNum) {
  auto* self = static_cast<TServerThread*>(ClientData);
  const bool answered = self->CallClient(kTypeFilter, [&] {
    self->Pack(RecordBuffer, RecordSize);
    self->PackFixed(RecordNum);
  });
  return answered && self->UnpackFixed<std::uint8_t>() != 0;
}

bool TServerThread::ProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  auto* self = static_cast<TServerThread*>(ClientData);
  self->CallClient(kTypeProgress, [&] { self->PackFixed(PercentDone); }, false);
  return true;
}

bool TServerThread::AbortProgressCallback(TClientData ClientData, std::uint16_t PercentDone,
                                          bool& Abort) {
  auto* self = static_cast<TServerThread*>(ClientData);
  if (self->Terminated()) {
    Abort = true;
    return true;
  }
  const bool answered = self->CallClient(kTypeAbortProgress, [&] {
    self->PackFixed(PercentDone);
    self->PackBool(Abort);
  });
  Abort = answered ? self->UnpackFixed<std::uint8_t>() != 0 : true;
  return true;
}

bool TServerThread::SteppedProgressCallback(TClientData ClientData, const std::string& Step,
                                            std::uint16_t PercentDone) {
  auto* self = static_cast<TServerThread*>(ClientData);
  self->CallClient(
      kTypeSteppedProgress,
      [&] {
        self->PackString(Step);
        self->PackFixed(PercentDone);
      },
      false);
  return true;
}

bool TServerThread::LogCallback(TClientData ClientData, const std::string& LogMessage) {
  auto* self = static_cast<TServerThread*>(ClientData);
  std::string line = LogMessage;
  // A file held open is named to the engine through its descriptor: the
  // client reads the path it asked for.
  if (!self->FHeldFile.empty())
    for (std::size_t at = 0; (at = line.find(self->FHeldFile, at)) != std::string::npos;
         at += self->FHeldPath.size())
      line.replace(at, self->FHeldFile.size(), self->FHeldPath);
  self->CallClient(kTypeLog, [&] { self->PackString(line); }, false);
  return true;
}

bool TServerThread::DataLostCallback(TClientData ClientData, TDataLossCause Cause,
                                     const std::string& ContextInfo, bool& Continue,
                                     bool& StopAsking) {
  auto* self = static_cast<TServerThread*>(ClientData);
  if (self->Terminated()) {
    Continue = false;
    return true;
  }
  const bool answered = self->CallClient(kTypeDataLost, [&] {
    self->PackFixed(static_cast<std::uint8_t>(Cause));
    self->PackString(ContextInfo);
    self->PackBool(Continue);
    self->PackBool(StopAsking);
  });
  if (!answered) {
    Continue = false;
    return true;
  }
  Continue = self->UnpackFixed<std::uint8_t>() != 0;
  StopAsking = self->UnpackFixed<std::uint8_t>() != 0;
  return true;
}

bool TServerThread::CacheErrorCallback(TClientData ClientData, std::int32_t RecordNumber,
                                       std::uint16_t RecordSize, void* RecordBuffer,
                                       void* OldRecordBuffer, const std::exception& E,
                                       std::uint8_t OperationType, bool Retrying,
                                       std::uint8_t& Response) {
  auto* self = static_cast<TServerThread*>(ClientData);
  Response = 0;
  if (self->Terminated()) return true;
  const bool answered = self->CallClient(kTypeCacheError, [&] {
    self->Pack(RecordBuffer, RecordSize);
    self->Pack(OldRecordBuffer, RecordSize);
    self->PackFixed(RecordNumber);
    self->PackFixed(OperationType);
    if (self->FClientVersion >= kVersionCacheRetrying) self->PackBool(Retrying);
    self->PackException(&E, 0);
  });
  if (answered) Response = self->UnpackFixed<std::uint8_t>();
  return true;
}

}  // namespace tarvel
