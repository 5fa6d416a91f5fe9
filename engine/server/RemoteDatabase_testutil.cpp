/*
 * Builds a logged-in remote session for tests over a server the object owns. The constructor and
 * callers who want a second user share Connect, and Disconnect ends either kind of session.
 */
#include "engine/server/RemoteDatabase_testutil.h"

#include "engine/base/DataEngine.h"

namespace tarvel::testing {

TRemoteDatabase::TRemoteDatabase() {
  FSession = Connect();
  // Relies on Connect having opened "Ventas", so the session's list has a first entry.
  FDirectory = FSession->DataDirectoryList().front().get();
}

TRemoteDatabase::~TRemoteDatabase() { Disconnect(FSession); }

TRemoteDataSession* TRemoteDatabase::Connect() {
  TDataSession* s = nullptr;
  GetDataEngine().StartDataSession(s);
  TRemoteDataSession* session = RemoteSessionOf(s);
  session->SetIsRemote(true);
  session->SetAddress("127.0.0.1");
  session->SetPort(FServer.Port());
  session->SetUserName("Admin");
  session->SetPassword("KRSolve");
  session->SetLockRetries(2);
  session->SetLockWait(2);
  session->Connect();
  session->Login();
  session->OpenDataDirectory("Ventas", "", false, false, false);
  return session;
}

void TRemoteDatabase::Disconnect(TRemoteDataSession* Session) {
  if (Session == nullptr) return;
  // The session is closed even when Logout throws.
  try {
    Session->Logout();
  } catch (...) {
  }
  GetDataEngine().CloseDataSession(Session);
}

}  // namespace tarvel::testing
