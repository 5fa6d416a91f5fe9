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
// classification list) and reads its choices (FillChoices) at each run.
//
// Codes: FCodigoConcepto and FCodigoBeneficiario are emptied whenever the
// text of their box changes, so a code is held only while its box shows
// the description it came with; FCodigoUsuario is emptied with the user's
// box by Backspace. Entries persist between showings.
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
class QRadioButton;

namespace Ui {
class TQuenzFiltrarTransaccionesForm;
}

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::reports {

struct TBankReportChoices;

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

  // The filter's part of the bank report's choices (the dates its own).
  void FillChoices(TBankReportChoices& c) const;

 protected:
  void FormShow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The six kinds in the order of their FTB_TIPO codes (cheques, debit
  // notes, deposits, credit notes, bank debits, transfers).
  std::array<QCheckBox*, 6> KindBoxes() const;
  std::array<QRadioButton*, 6> StatusButtons() const;
  int StatusIndex() const;
  // EditMonto's value.
  double Monto() const;

  // Handlers.
  // "Marcar Todas" (1) or "Desmarcar Todas" (0) of the kinds' pop-up menu:
  // every kind box, shown or not.
  void MarcarTodasClick(int ItemTag);
  // The accounting picker (first step of a concept or beneficiary pick):
  // whether it applied.
  bool AccountingPicker(int Tag);
  void DetalleClick(int Tag);
  void BInfoProv006Click();
  void DetalleUsuariosDiario006Click();
  void BInfoCentro_006Click();

  std::unique_ptr<Ui::TQuenzFiltrarTransaccionesForm> ui;
  QMenu* MenuAll = nullptr;
  std::vector<std::string> FClasificacionCodigos;
};

}  // namespace tarvel::reports
