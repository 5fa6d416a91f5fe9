#pragma once
// TQuenzBancosSaldosForm ("Saldos de Cuenta", help context 50500): a bank
// account's balances as its statistics record ("6", account) in SFixed
// keeps them, the figures of its last reconciliation (FX_LASTOPERATION,
// RangeTableRecord.h), and "&Vistazo": the account's last 20 transactions
// in a plain list window over Stransbanco. Nothing is written.
//
// TQuenzBancosFormatosForm ("Formatos de Impresión", help context 50750):
// an account's next cheque and the names of its print formats, read-only.
//
// Opened by the bank accounts window through shell::IBankBalances and
// shell::IBankFormats (CategoryBankWindows.h): LoadAccount reads the
// account's statistics record and answers false, loading nothing, when
// there is none; the opener then frees the window unshown.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzBancosSaldosForm;
}

namespace Ui {
class TQuenzBancosFormatosForm;
}

namespace tarvel::inventory {

// Finds the account's statistics record ("6", Account) in SFixed after a
// refresh; false when it does not exist.
bool FindAccountRecord(const std::string& Account);

class TQuenzBancosSaldosForm : public shell::TEForm, public shell::IBankBalances {
  Q_OBJECT
 public:
  explicit TQuenzBancosSaldosForm(QWidget* owner);
  ~TQuenzBancosSaldosForm() override;

  std::string FAccount;
  bool FBalancesReadOnly = false;

  // shell::IBankBalances
  void SetBalancesReadOnly(bool ReadOnly) override { FBalancesReadOnly = ReadOnly; }
  bool LoadAccount(const std::string& Account) override;

  void ClearValues();

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  // "Vistazo": the account's last 20 transactions.
  void B_Ultima006Click();
  std::unique_ptr<Ui::TQuenzBancosSaldosForm> ui;
};

class TQuenzBancosFormatosForm : public shell::TEForm, public shell::IBankFormats {
  Q_OBJECT
 public:
  explicit TQuenzBancosFormatosForm(QWidget* owner);
  ~TQuenzBancosFormatosForm() override;

  bool FReadOnly = false;

  // shell::IBankFormats
  void SetReadOnly(bool ReadOnly) override { FReadOnly = ReadOnly; }
  bool LoadAccount(const std::string& Account, const shell::TBankFormatNames& Names) override;

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  std::unique_ptr<Ui::TQuenzBancosFormatosForm> ui;
};

}  // namespace tarvel::inventory
