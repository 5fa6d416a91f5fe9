#pragma once
// TQuenzCuentasContablesForm ("Conceptos y Cuentas Contables"): a bank
// account's accounting accounts and concepts, in two groups of five edit
// fields with their choosers (the account picker, the concepts window as
// a picker). The banks and beneficiaries information windows open it read
// only through shell::IAccountsWindow; the beneficiaries in beneficiary
// mode (one account, one concept).
//
// The accounts group shows only while the accounting package is
// installed; the concepts group hides in accounts-only mode; each hidden
// group takes its height and 10 pixels off the window. Backspace in an
// edit field clears it.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"

class QLineEdit;

namespace Ui {
class TQuenzCuentasContablesForm;
}

namespace tarvel::maintenance {

class TQuenzCuentasContablesForm : public shell::TEForm, public shell::IAccountsWindow {
  Q_OBJECT
 public:
  explicit TQuenzCuentasContablesForm(QWidget* owner);
  ~TQuenzCuentasContablesForm() override;

  // shell::IAccountsWindow: First the read-only flag, Second beneficiary
  // mode.
  void SetModeFlags(int First, int Second) override;
  void SetBancosCuenta(const std::string& Text) override;
  void SetBancosConceptos(const std::string& Text) override;
  void SetBankAccounting(const shell::TBankAccounting& Accounts) override;

  bool SoloCuentas = false;  // accounts only: the concepts group hidden
  bool SoloLectura = false;
  bool ModoBeneficiario = false;


 protected:
  void FormCreate() override;
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The choosers (Tag 0..4 accounts, 5..9 concepts).
  void ChooserClick(int Tag);
  QLineEdit* EditOfTag(int Tag) const;
  bool FArranged = false;
  std::unique_ptr<Ui::TQuenzCuentasContablesForm> ui;
};

}  // namespace tarvel::maintenance
