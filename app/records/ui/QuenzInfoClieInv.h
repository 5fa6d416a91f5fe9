#pragma once
// TQuenzInfoClieInv: the items a client bought (SHistoricoCliente, index
// FHC_KEYLOAD confined to the client), columns built in code. A row chosen
// there closes it and leaves the clients window's choice unchanged.
//
// Threads: main thread only.

#include <QPointer>

#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoParentView.h"

namespace tarvel::records {

class TQuenzInfoClieInv : public TQuenzInfoParentView {
  Q_OBJECT
 public:
  explicit TQuenzInfoClieInv(QWidget* owner);

  QPointer<TQuenzInfoGroupForm> FClientsWindow;
  // Whether the view offers the client's statistics (set before creation
  // from the clients window's Tag 15).
  static bool& StatisticsButton();
  QToolButton* EstadisticasButton = nullptr;

  void ToolButtonClick(QObject* Sender);
  void AddToolButtons(QWidget* Owner, QToolBar* Bar, int Mode) override;
};

// The clients window's action: the items the chosen client (current in
// Clients' table) bought, modally.
void ShowClientItems(TQuenzInfoGroupForm& Clients, QObject* Sender);

}  // namespace tarvel::records
