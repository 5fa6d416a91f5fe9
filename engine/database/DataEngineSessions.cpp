// TDataEngine's sessions, triggers and errors: the engine members that make
// sessions or mark them while an application callback runs.

#include <algorithm>
#include <atomic>

#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"

namespace tarvel {

namespace {

void DeleteDataSession(TDataSession* Session) { delete Session; }

TDataSession* MakePlainSession(TDataEngine* Owner) { return new TDataSession(Owner); }

std::atomic<TDataSessionMaker> gSessionMaker{&MakePlainSession};

}  // namespace

TDataSessionMaker SetDataSessionMaker(TDataSessionMaker Maker) {
  return gSessionMaker.exchange(Maker != nullptr ? Maker : &MakePlainSession);
}

TDataSessionMaker GetDataSessionMaker() { return gSessionMaker.load(); }

// ---- sessions ------------------------------------------------------------------------

void TDataEngine::StartDataSession(TDataSession*& Value) {
  std::lock_guard<TCriticalSection> lock(FDataSessionSection);
  TEngineOwned<TDataSession> session(gSessionMaker.load()(this), DeleteDataSession);
  Value = session.get();
  FDataSessionList.push_back(std::move(session));
}

void TDataEngine::CloseDataSession(TDataSession* Value) {
  std::lock_guard<TCriticalSection> lock(FDataSessionSection);
  auto it = std::find_if(FDataSessionList.begin(), FDataSessionList.end(),
                         [Value](const auto& s) { return s.get() == Value; });
  if (it == FDataSessionList.end()) return;
  // Taken out of the list before it is freed, so that the list never holds
  // a session that is being destroyed.
  TEngineOwned<TDataSession> doomed = std::move(*it);
  FDataSessionList.erase(it);
  doomed.reset();
}

// ---- triggers and errors -------------------------------------------------------------------

namespace {

// Marks a session InsideEngine for the life of the object and restores a
// clear mark afterwards, also when the callback raises.
class TInsideEngineMark {
 public:
  explicit TInsideEngineMark(TDataSession* Session)
      : FSession(Session), FWasInside(Session != nullptr && Session->InsideEngine()) {
    if (FSession != nullptr) FSession->SetInsideEngine(true);
  }
  ~TInsideEngineMark() {
    if (FSession != nullptr && !FWasInside) FSession->SetInsideEngine(false);
  }
  TInsideEngineMark(const TInsideEngineMark&) = delete;
  TInsideEngineMark& operator=(const TInsideEngineMark&) = delete;

 private:
  TDataSession* FSession;
  bool FWasInside;
};

}  // namespace

void TDataEngine::SetTriggerCallback(TClientData ClientData, pTriggerCallback Callback) {
  FTrigger.ClientData = ClientData;
  FTrigger.Callback_ = Callback;
}

void TDataEngine::SetErrorCallback(TClientData ClientData, pErrorCallback Callback) {
  FError.ClientData = ClientData;
  FError.Callback_ = Callback;
}

void TDataEngine::Trigger(std::uint8_t TriggerType, TDataSession* DataSession,
                          TDataDirectory* DataDirectory, TDataCursor* DataCursor,
                          std::int32_t RecordNumber, void* RecordBuffer, void* OldRecordBuffer) {
  if (!FTrigger) return;
  TInsideEngineMark mark(DataSession);
  FTrigger.Callback_(FTrigger.ClientData, TriggerType, DataSession, DataDirectory, DataCursor,
                     RecordNumber, RecordBuffer, OldRecordBuffer);
}

void TDataEngine::Error(std::uint8_t ErrorType, TDataSession* DataSession,
                        TDataDirectory* DataDirectory, TDataCursor* DataCursor,
                        std::int32_t RecordNumber, void* RecordBuffer, const std::exception* E,
                        std::uint8_t& Response) {
  if (!FError) return;
  TInsideEngineMark mark(DataSession);
  FError.Callback_(FError.ClientData, ErrorType, DataSession, DataDirectory, DataCursor,
                   RecordNumber, RecordBuffer, E, Response);
}

}  // namespace tarvel
