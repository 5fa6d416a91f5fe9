#pragma once
// TQuenzFiltroOperacionesForm ("Filtro de Operaciones"): the advanced
// filter of the inventory operations report. It only holds choices: the
// operation kinds (three groups, offered by the user's menu permissions),
// the line states, one client, a document and an origin document, an
// operation classification, one user, one cost centre and four options;
// its owner reads them (OperationChoices) when it fills its block.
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
#include <string>

#include "app/shell/ui/EForm.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::reports {

class TQuenzFiltroOperacionesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzFiltroOperacionesForm(QWidget* owner);
  ~TQuenzFiltroOperacionesForm() override;

  QGroupBox *GroupInventario = nullptr, *GroupCompras = nullptr, *GroupVentas = nullptr, *GroupStatus = nullptr;
  QCheckBox *CheckTransferencias = nullptr, *CheckCargos = nullptr, *CheckDescargos = nullptr, *CheckAjustes = nullptr;
  QCheckBox *CheckOrdenesCompra = nullptr, *CheckOrdenesServicio = nullptr, *CheckCompras = nullptr,
            *CheckNotaEntrega = nullptr, *CheckDevCompras = nullptr;
  QCheckBox *CheckPresupuestos = nullptr, *CheckPedidos = nullptr, *CheckFacturas = nullptr,
            *CheckDevolucionVenta = nullptr, *CheckClienteEntrega = nullptr, *CheckApartados = nullptr;
  QCheckBox *CheckPendientes = nullptr, *CheckTransito = nullptr, *CheckProcesadas = nullptr, *CheckAnuladas = nullptr;
  QLabel *L_Clientes = nullptr, *L_Documento = nullptr, *L_Clasificacion = nullptr, *L_Origen = nullptr,
         *LEditUsuario = nullptr, *LEdit_CentroDeCosto = nullptr;
  QLineEdit *Edit_Clientes = nullptr, *Edit_Documento = nullptr, *Edit_Origen = nullptr, *EditUsuario = nullptr,
            *Edit_CentroDeCosto = nullptr;
  QFrame *ShapeClientes = nullptr, *ShapeDocumento = nullptr, *ShapeClasificacion = nullptr, *ShapeOrigen = nullptr,
         *ShapeUsuario = nullptr, *ShapeCentroDeCosto = nullptr;
  QComboBox* ComboOperacion = nullptr;
  QPushButton *DetalleClientes006 = nullptr, *DetalleUsuarios006 = nullptr, *BInfoCentro_006 = nullptr,
              *B_Aceptar001 = nullptr;
  QCheckBox *CheckClasificacion = nullptr, *CheckImpuestos = nullptr, *CheckDestino = nullptr, *CheckMonedas = nullptr;
  QMenu* MenuAll = nullptr;

  bool FConCentrosCosto = false;
  std::string FCodigoCentro, FCodigoUsuario;
  bool FConDestino = false, FConMoneda = false;

  // The classification list: the rows of "Sclasificacion" by FCL_KEYNOMBRE
  // (the owner binds it right after creation).
  void BindClasificaciones();
  // FCL_CODIGO of the chosen classification (0 when none).
  int ClasificacionCodigo() const;

  // The fifteen operation boxes in the block's order.
  std::array<QCheckBox*, 15> OperationBoxes() const;
  std::array<QCheckBox*, 4> StateBoxes() const;

  // "Marcar Todas" (Tag 1) and "Desmarcar Todas" (Tag 0) on a group (Tag
  // 1, 2 or 3).
  void MarkGroup(int GroupTag, int ItemTag);
  void DetalleClientes006Click();
  void DetalleUsuarios006Click();
  void BInfoCentro_006Click();
  void CheckTransferenciasClick();

 protected:
  void FormShow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void LayOut();
  bool FLaidOut = false;
  std::vector<int> FClasificacionCodigos;
};

}  // namespace tarvel::reports
