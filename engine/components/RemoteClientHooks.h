#pragma once
// What the session component needs of the remote client that is not yet
// part of the engine session (TDataSession): connecting with the
// component's connection settings, logging in and out, the server
// administration requests, and the identity the server gave the session.
//
// The remote client over TRemoteDataSession (DefaultRemoteClientHooks) is
// installed from the start; tests may put another in its place. With none
// installed, connecting raises the engine's connection error (11280,
// naming the server) exactly as a session whose connection cannot be made,
// the administration answers as for a session that is not remote, and the
// identity is empty.
//
// Passwords in TRemoteSettings reach the client only; nothing here logs or
// shows them.

#include <cstdint>
#include <string>

#include "engine/components/ServerAdministration.h"
#include "engine/database/DataSession.h"

namespace tarvel {

// The connection settings of a remote session (Windows-1252 texts). Those
// the engine session keeps itself (address, port, ping, compression,
// time-out, encryption) are set on it before Connect.
struct TRemoteSettings {
  std::string Host, Service, User, Password;
  bool Trace = false;
};

class TRemoteClientHooks {
 public:
  virtual ~TRemoteClientHooks() = default;
  // Opens the connection of Session (IsRemote set). Raises the engine's
  // connection error when the server cannot be reached.
  virtual void Connect(TDataSession& Session, const TRemoteSettings& Settings) = 0;
  // Logs in through the session's login callback; a refused login raises.
  virtual void Login(TDataSession& Session) = 0;
  virtual void Logout(TDataSession& Session) = 0;
  // The administration requests of a connected session.
  virtual TServerAdministration* Administration(TDataSession& Session) = 0;
  // The user name, remote ID and address the session has on its server.
  virtual std::string UserName(const TDataSession& Session) = 0;
  virtual std::int32_t RemoteID(const TDataSession& Session) = 0;
  virtual std::string UserAddress(const TDataSession& Session) = 0;
};

// The remote client over TRemoteDataSession, the hooks installed by default.
TRemoteClientHooks* DefaultRemoteClientHooks();
// The installed hooks (nullptr: none). Setting answers the previous ones.
TRemoteClientHooks* GetRemoteClientHooks();
TRemoteClientHooks* SetRemoteClientHooks(TRemoteClientHooks* Hooks);

}  // namespace tarvel
