#pragma once
// A remote session on an in-process test server: logged in as the
// administrator with the server's database "Ventas" open.

#include <memory>

#include "engine/database/DataDirectory.h"
#include "engine/server/RemoteSession.h"
#include "engine/server/ServerRequest_testutil.h"

namespace tarvel::testing {

class TRemoteDatabase {
 public:
  TRemoteDatabase();
  ~TRemoteDatabase();
  TRemoteDatabase(const TRemoteDatabase&) = delete;
  TRemoteDatabase& operator=(const TRemoteDatabase&) = delete;

  TTestDataServer& Server() { return FServer; }
  TRemoteDataSession& Session() { return *FSession; }
  TDataDirectory& Directory() { return *FDirectory; }
  // Another session of the same server with "Ventas" open (a second user).
  TRemoteDataSession* Connect();
  // Ends a session Connect made.
  static void Disconnect(TRemoteDataSession* Session);

 private:
  TTestDataServer FServer;
  TRemoteDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
};

}  // namespace tarvel::testing
