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

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::ui {
class TPageControl;
class TShape;
}  // namespace tarvel::ui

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

  ui::TPageControl* MainPage = nullptr;
  QWidget *TabBasico = nullptr, *TabOperaciones = nullptr;
  QLineEdit *FechaDesde = nullptr, *FechaHasta = nullptr;
  QLineEdit *EditCliente = nullptr, *EditProveedor = nullptr, *EditVendedor = nullptr, *EditUsuario = nullptr,
            *Edit_CentroDeCosto = nullptr;
  QLabel *LEditCliente = nullptr, *LEditProveedor = nullptr, *LEditVendedor = nullptr, *LEditUsuario = nullptr,
         *LEdit_CentroDeCosto = nullptr;
  ui::TShape *ShapeCliente = nullptr, *ShapeProveedor = nullptr, *ShapeVendedor = nullptr, *ShapeUsuario = nullptr,
             *ShapeCentroDeCosto = nullptr;
  QPushButton *DetallarCliente006 = nullptr, *DetallarProveedor006 = nullptr, *DetalleVendedor006 = nullptr,
              *DetalleUsuarios006 = nullptr, *BInfoCentro_006 = nullptr;
  QPushButton *B_Iniciar001 = nullptr, *B_Filtrar007 = nullptr, *B_Salir005 = nullptr, *B_Atras007 = nullptr;
  THistoryGroupBoxes Boxes;

  // Whether the accounting package's accounts table exists.
  static bool ContabilidadInstalada();
  // The buttons' handler by Tag (0 Buscar, 1 operations page, 2 close,
  // 3 back to the basic page) and the pickers' by Tag (0 to 4).
  void ButtonClick(int Tag);
  void PickerClick(int Tag);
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
  void LayOutGroups();
  void LayOutRows(bool ShowClient, bool ShowSeller);
  QPointer<TQuenzDisplayHistoricoForm> FDisplay;
  QPointer<ui::TForm> FItemsPicker;  // a child: freed with the dialog
};

}  // namespace tarvel::reports
