#pragma once
// TQuenzGenerarControlesForm ("Generar Controles", menu Tag 132): lists the
// sales documents of a date range (invoices, returns, delivery notes) with
// consecutive control numbers from a start number, one per printed page;
// any number can be corrected in place or the list renumbered from a row,
// and "&Grabar" writes the changed ones into the headers
// (ControlNumbers.h holds the rules).
//
// The dispatcher hands it the fiscal period through IDateRangeWindow. The
// list reads a query on the operations table (the local history folder,
// or the server's history database); a query cancelled through its
// progress question leaves the empty list, without the "no rows" message.
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/ControlNumbers.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/WindowContracts.h"

class QAction;
class QHeaderView;
class QMenu;

namespace tarvel {
class TTarvelQuery;
}
namespace Ui {
class TQuenzGenerarControlesForm;
}

namespace tarvel::ui {
class TQuenzDateEdit;
class TQuenzNumberEdit;
}  // namespace tarvel::ui

namespace tarvel::maintenance {

class TQuenzGenerarControlesForm : public shell::TEForm, public shell::IDateRangeWindow {
  Q_OBJECT
 public:
  explicit TQuenzGenerarControlesForm(QWidget* owner);
  ~TQuenzGenerarControlesForm() override;

  void SetDateRange(const std::string& Desde, const std::string& Hasta) override;

  void LeerOperaciones();
  void GrabarControles();
  void EditarControl();
  void CerrarEdicion();
  // Whether the pop-up's item is enabled now (its opening step).
  bool PopupNumerarEnabled();

  const std::vector<TNodoControles>& Filas() const { return FRows; }
  // Tests: answers the progress question as if a key had been pressed.
  bool SimulateKeyDuringQuery = false;
  QHeaderView* TitulosHeader = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* Menu_Numerar = nullptr;

 protected:
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The pop-up's item: renumbers from the selected row.
  void Menu_NumerarClick();
  // The buttons by Tag: 0 LeerOperaciones, 1 GrabarControles, 2 close.
  void B_Inicio015Click(int Tag);
  void AsignarControles(bool QueryOpen);
  void VaciarLista();
  // A navigation key on the list: true when it was one (the editor opens).
  bool NavigationKey(int Key);
  std::unique_ptr<TTarvelQuery> FQuery;
  std::vector<TNodoControles> FRows;
  int FEditRow = -1;
  bool FCancelled = false;
  std::unique_ptr<Ui::TQuenzGenerarControlesForm> ui;
};

}  // namespace tarvel::maintenance
