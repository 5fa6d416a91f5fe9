#pragma once
// TQuenzGenerarTercerosForm ("Creación de Terceros", menu Tag 128): copies
// the clients and the suppliers that are checked into the accounting
// package's third parties (ThirdParties.h) and reports how many it added.
// "&Aceptar" is enabled while a box is checked. During the run the panel
// "Espere leyendo ...." shows a percentage meter; a key or left mouse press
// asks "Cancelar operación ?" and Yes ends both walks. The dispatcher shows
// the window only when the package is installed.
//
// Threads: main thread only.

#include <memory>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel {
class TTarvelTable;
}

namespace Ui {
class TQuenzGenerarTercerosForm;
}

namespace tarvel::maintenance {

class TQuenzGenerarTercerosForm : public shell::TEForm, public shell::IAccountingWindow {
  Q_OBJECT
 public:
  explicit TQuenzGenerarTercerosForm(QWidget* owner);
  ~TQuenzGenerarTercerosForm() override;

  // shell::IAccountingWindow
  bool ContabilidadInstalada(bool WithMessage) override;

  void B_Aceptar001Click();
  // The third parties the last run added.
  int Creados() const { return FCreados; }
  TTarvelTable* DbTerceros = nullptr;

 private:
  void CheckClick();
  std::unique_ptr<TTarvelTable> FTerceros;
  int FCreados = 0;
  std::unique_ptr<Ui::TQuenzGenerarTercerosForm> ui;
};

}  // namespace tarvel::maintenance
