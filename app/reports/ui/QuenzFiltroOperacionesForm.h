#pragma once
// TQuenzFiltroOperacionesForm ("Filtro de Operaciones"): the advanced
// filter of the inventory operations report. It only holds choices: the
// operation kinds (three groups, offered by the user's menu permissions),
// the line states, one client, a document and an origin document, an
// operation classification, one user, one cost centre and four options;
// its owner reads them (FillChoices) when it fills its block.
//
// Layout (first showing only): the groups left to right, each box placed
// when its menu item is visible (hidden and unchecked otherwise), the sales
// group's fifth box starting a second column at 130, 24; a group without
// boxes hidden; without any kind the status group moves to the top and
// the window shortens; the rows below the status group 10 pixels apart.
// Every showing: CheckDestino visible with FConDestino and the transfers
// box, enabled while transfers are checked; CheckMonedas visible with
// currencies and FConMoneda; the cost-centre row with FConCentrosCosto and
// an accounting package.
//
// Threads: main thread only.

#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"

class QCheckBox;
class QMenu;

namespace Ui {
class TQuenzFiltroOperacionesForm;
}

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::reports {

struct TInventoryReportChoices;

class TQuenzFiltroOperacionesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzFiltroOperacionesForm(QWidget* owner);
  ~TQuenzFiltroOperacionesForm() override;

  bool FConCentrosCosto = false;
  std::string FCodigoCentro, FCodigoUsuario;
  bool FConDestino = false, FConMoneda = false;

  // The classification list: the rows of "Sclasificacion" by FCL_KEYNOMBRE
  // (the owner binds it right after creation).
  void BindClasificaciones();
  // FCL_CODIGO of the chosen classification (0 when none).
  int ClasificacionCodigo() const;

  // The filter's part of the inventory operations report's choices.
  void FillChoices(TInventoryReportChoices& c) const;

 protected:
  void FormShow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The fifteen operation boxes in the block's order.
  std::array<QCheckBox*, 15> OperationBoxes() const;
  std::array<QCheckBox*, 4> StateBoxes() const;
  // "Marcar Todas" (Tag 1) and "Desmarcar Todas" (Tag 0) on a group (Tag
  // 1, 2 or 3): its shown boxes.
  void MarkGroup(int GroupTag, int ItemTag);
  void DetalleClientes006Click();
  void DetalleUsuarios006Click();
  void BInfoCentro_006Click();
  void CheckTransferenciasClick();
  void LayOut();
  std::unique_ptr<Ui::TQuenzFiltroOperacionesForm> ui;
  QMenu* MenuAll = nullptr;
  bool FLaidOut = false;
  std::vector<int> FClasificacionCodigos;
};

}  // namespace tarvel::reports
