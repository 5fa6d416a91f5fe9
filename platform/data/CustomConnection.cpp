/*
 * Opens and closes a connection through the derived class's DoConnect and DoDisconnect, with the
 * Before and After events around them. A value set during loading waits in FStreamedConnected
 * until Loaded applies it. Clients sit in a list that is emptied from the back.
 */
#include "platform/data/CustomConnection.h"

#include <algorithm>

namespace tarvel::data {

TCustomConnection::~TCustomConnection() = default;

void TCustomConnection::SetConnected(bool Value) {
  if (IsLoading()) {
    FStreamedConnected = Value;
    return;
  }
  if (Value == GetConnected()) return;
  if (Value) {
    if (BeforeConnect) BeforeConnect(this);
    DoConnect();
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

void TCustomConnection::Loaded() {
  TComponent::Loaded();
  if (FStreamedConnected) {
    FStreamedConnected = false;
    SetConnected(true);
  }
}

void TCustomConnection::RegisterClient(TComponent* Client, TConnectChangeEvent Event) {
  // Registering again replaces the event and moves the client to the back.
  UnRegisterClient(Client);
  FClients.push_back({Client, std::move(Event)});
}

void TCustomConnection::UnRegisterClient(TComponent* Client) {
  auto it = std::find_if(FClients.begin(), FClients.end(),
                         [Client](const Entry& e) { return e.Client == Client; });
  if (it != FClients.end()) FClients.erase(it);
}

void TCustomConnection::DisconnectClients() {
  while (!FClients.empty()) {
    // Copied because the event may unregister its client, which erases the entry and would destroy
    // the function while it runs.
    Entry last = FClients.back();
    if (last.Event) last.Event(false);
    if (!FClients.empty() && FClients.back().Client == last.Client) FClients.pop_back();
  }
}

}  // namespace tarvel::data
