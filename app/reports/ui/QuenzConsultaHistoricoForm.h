#pragma once
// TQuenzConsultaHistoricoForm: the criteria of a movement history. The
// items (kind 0), suppliers (1) and clients (2) windows open it for their
// record (shell::IMovementHistory: SetMode, SetCode, the caption), modally.
//
// Page TabBasico: the date range (the current period at first), a client,
// a second code (a supplier for an item's history, an item otherwise), a
// seller, a user and a cost centre (shown only with the accounting
// package), each with its picker button. Page TabOperaciones: the
// operation and status boxes (HistoryGroups.h), offered by the user's menu
// permissions (a box whose menu item is hidden is hidden and unchecked),
// then set from the fourth line of "Historico<kind>.k7" in the Metrics
// folder when it exists.
//
// "&Iniciar" (Buscar) hands the criteria to the history window
// (TQuenzDisplayHistoricoForm) and shows it modally. The administrator
// (user "1") gets "Configurar Ventana" (command 350) in the system menu
// when the Metrics folder exists: the configuration window of the kind.
//
// Threads: main thread only.

#include <QPointer>
#include <memory>
#include <string>

#include "app/reports/ui/HistoryGroups.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/EForm.h"

class QWidget;

namespace Ui {
class TQuenzConsultaHistoricoForm;
}

namespace tarvel::reports {

class TQuenzDisplayHistoricoForm;

class TQuenzConsultaHistoricoForm : public shell::TEForm, public shell::IMovementHistory {
  Q_OBJECT
 public:
  explicit TQuenzConsultaHistoricoForm(QWidget* owner);
  ~TQuenzConsultaHistoricoForm() override;

  // shell::IMovementHistory.
  void SetMode(int Mode) override { TipoHistorico = Mode; }
  void SetCode(const std::string& Code) override { CodigoBase = Code; }

  int TipoHistorico = 0;
  std::string CodigoBase;
  std::string CodigoUsuario, CodigoCentro;

  THistoryGroupBoxes Boxes;

  // Whether the accounting package's accounts table exists.
  static bool ContabilidadInstalada();
  // The buttons' handler by Tag (0 Buscar, 1 operations page, 2 close,
  // 3 back to the basic page).
  void ButtonClick(int Tag);
  // The criteria the dialog holds.
  THistoryCriteria Criteria() const;
  // Makes the history window, shows it modally and frees it.
  void Buscar();
  // The history window while Buscar shows it.
  TQuenzDisplayHistoricoForm* Display() const;

 protected:
  void FormShow() override;
  void DoAddSystemMenuItems() override;
  void DoConfigureWindow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::unique_ptr<Ui::TQuenzConsultaHistoricoForm> ui;
  // The pickers' handler by Tag (0 to 4).
  void PickerClick(int Tag);
  void LayOutGroups();
  void LayOutRows(bool ShowClient, bool ShowSeller);
  QPointer<TQuenzDisplayHistoricoForm> FDisplay;
  QPointer<ui::TForm> FItemsPicker;  // a child: freed with the dialog
};

}  // namespace tarvel::reports
