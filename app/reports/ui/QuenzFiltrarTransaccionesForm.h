#pragma once
// TQuenzFiltrarTransaccionesForm ("Filtro operaciones"): the transaction
// filter of the bank reports. It only holds choices: the six transaction
// kinds, a date range, the reconciliation status, a concept and a
// beneficiary (bank concepts and beneficiaries, or the accounting
// package's accounts and third parties when the package is installed and
// the user's bank options do not keep them apart), a supplier, a document,
// an amount with its comparison, a user, a classification and a cost
// centre. The bank report window (QuenzSelectReportesBancosForm.h) owns
// it, sets it up (the owner protocol: dates, buttons, ArrangeRows, the
// classification list) and reads its controls and codes at each run.
//
// Codes: FCodigoConcepto and FCodigoBeneficiario are emptied whenever the
// text of their box changes, so a code is held only while its box shows
// the description it came with; FCodigoUsuario is emptied with the user's
// box by Backspace. Entries persist between showings.
//
// Threads: main thread only.

#include <QPointer>
#include <array>
#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
class TQuenzDateEdit;
class TQuenzNumberEdit;
}  // namespace tarvel::ui

namespace tarvel::reports {

// A pick in one of the accounting package's tables (Base "k7CCuentas" on
// DbCuentasContab, "k7CAuxiliares" on DbAuxiliarContab): the table opened
// in the package's data folder, listed by a plain information window titled
// Title (the account mask as its search text with Mask), standard message 9
// for an empty table; the table closed again in every case. Found: a picked
// key found in the table, with its CODIGO and DESCRIPCION.
struct TAccountingPick {
  bool Found = false;
  std::string Key, Codigo, Descripcion;
};
TAccountingPick PickFromAccounting(QWidget* Owner, TTarvelTable* Table, const std::string& Base,
                                   const std::string& Title, bool Mask);
// Field of Key's record in Table, found by exact key on the primary index
// (the table's current index restored); Fallback when not found.
std::string BankRecordText(TTarvelTable* Table, const std::string& Key, const char* Field,
                           const std::string& Fallback = "");

class TQuenzFiltrarTransaccionesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzFiltrarTransaccionesForm(QWidget* owner);
  ~TQuenzFiltrarTransaccionesForm() override;

  QGroupBox *GroupTipo = nullptr, *GroupBox2 = nullptr, *RadioGroupStatus = nullptr;
  QCheckBox *Check_Cheques = nullptr, *Check_Debitos = nullptr, *Check_DebitoBancario = nullptr,
            *Check_Depositos = nullptr, *Check_Creditos = nullptr, *CheckTransferencias = nullptr;
  ui::TQuenzDateEdit *Edit_Desde = nullptr, *Edit_Hasta = nullptr;
  std::array<QRadioButton*, 6> StatusButtons{};
  QLineEdit *EditConcepto = nullptr, *EditBeneficiario = nullptr, *EditProveedores = nullptr,
            *Edit_Documento = nullptr, *ActualUser = nullptr, *Edit_CentroDeCosto = nullptr;
  QPushButton *DetallarCategorias006 = nullptr, *Detalle006 = nullptr, *BInfoProv006 = nullptr,
              *DetalleUsuariosDiario006 = nullptr, *BInfoCentro_006 = nullptr, *B_Iniciar015 = nullptr,
              *B_Cancelar002 = nullptr;
  QLabel *LabelProveedor = nullptr, *L_Calsificacion = nullptr, *LEdit_Centro = nullptr;
  ui::TQuenzNumberEdit* EditMonto = nullptr;
  QComboBox *TipoMonto = nullptr, *ComboOperacion = nullptr;
  QCheckBox* CheckActClasifica = nullptr;
  QFrame *SComboOperacion = nullptr, *SEdit_Centro = nullptr;
  QMenu* MenuAll = nullptr;

  bool FMostrarDebitoBancario = true;
  std::string FCodigoUsuario, FCodigoConcepto, FCodigoBeneficiario;

  // The owner protocol's steps 1 to 3: fiscal-period dates, "&Aceptar"
  // alone and centred, the optional rows by the user's bank options, and
  // the classification list.
  void SetupByOwner();
  // Places the classification and cost-centre rows from the top of
  // ComboOperacion down and shrinks the window by the hidden ones.
  void ArrangeRows(bool Clasificacion, bool Centro);
  // The classification list: "Sclasificacion" by "FCL_KEYNOMBRE".
  void BindClasificaciones();
  // The chosen classification (code and name); false when none.
  bool ChosenClasificacion(std::string& Code, std::string& Name) const;

  // The six kinds in the order of their FTB_TIPO codes (cheques, debit
  // notes, deposits, credit notes, bank debits, transfers).
  std::array<QCheckBox*, 6> KindBoxes() const;
  int StatusIndex() const;
  // EditMonto's value.
  double Monto() const;

  // Handlers.
  void MarcarTodasClick(int ItemTag);
  void DetalleClick(int Tag);
  // The accounting picker (first step of DetalleClick): whether it applied.
  bool AccountingPicker(int Tag);
  void BInfoProv006Click();
  void DetalleUsuariosDiario006Click();
  void BInfoCentro_006Click();

 protected:
  void FormShow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::vector<std::string> FClasificacionCodigos;
};

}  // namespace tarvel::reports
