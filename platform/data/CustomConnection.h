#pragma once
// TCustomConnection: the base of components that connect datasets to a
// data store (a database component).
//
// Connected := True runs BeforeConnect, DoConnect, AfterConnect;
// Connected := False runs BeforeDisconnect, DoDisconnect, AfterDisconnect;
// setting the current state does nothing. While the component is loading
// the value is only kept, and Loaded connects when it was True.
//
// Clients: datasets that use the connection register with an event that
// the connection calls with false when it asks them to let go (they
// unregister themselves in it). Not owned. Not thread-safe.

#include <functional>
#include <vector>

#include "platform/data/Component.h"

namespace tarvel::data {

class TCustomConnection;
using TConnectionNotifyEvent = std::function<void(TCustomConnection* Sender)>;
using TConnectChangeEvent = std::function<void(bool Connecting)>;

class TCustomConnection : public TComponent {
 public:
  explicit TCustomConnection(TComponent* AOwner) : TComponent(AOwner) {}
  ~TCustomConnection() override;
  std::string ClassName() const override { return "TCustomConnection"; }

  bool Connected() const { return GetConnected(); }
  void SetConnected(bool Value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

  void RegisterClient(TComponent* Client, TConnectChangeEvent Event);
  void UnRegisterClient(TComponent* Client);
  int DataSetCount() const { return static_cast<int>(FClients.size()); }
  TComponent* DataSets(int Index) const { return FClients.at(Index).Client; }

 protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const = 0;
  void Loaded() override;
  // Asks the last registered client to let go until none is left; a
  // client that stays registered is dropped from the list.
  void DisconnectClients();
  bool StreamedConnected() const { return FStreamedConnected; }

 private:
  struct Entry {
    TComponent* Client;
    TConnectChangeEvent Event;
  };
  std::vector<Entry> FClients;
  bool FStreamedConnected = false;
};

}  // namespace tarvel::data
