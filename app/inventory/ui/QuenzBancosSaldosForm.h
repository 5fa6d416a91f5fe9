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

#include <string>

#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/EForm.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tarvel::ui {
class TQuenzDateEdit;
class TQuenzNumberEdit;
}  // namespace tarvel::ui

namespace tarvel::inventory {

// Finds the account's statistics record ("6", Account) in SFixed after a
// refresh; false when it does not exist.
bool FindAccountRecord(const std::string& Account);

class TQuenzBancosSaldosForm : public shell::TEForm, public shell::IBankBalances {
  Q_OBJECT
 public:
  explicit TQuenzBancosSaldosForm(QWidget* owner);

  QGroupBox* GroupBox1 = nullptr;  // "Datos Ultima conciliación"
  QGroupBox* GroupBox2 = nullptr;  // "Saldos"
  QLabel* Label_Fecha = nullptr;
  QLabel* Label_Saldo = nullptr;
  QLabel* Label_SaldoFinal = nullptr;
  QLabel* Label_Cheques = nullptr;
  QLabel* Label_NotasD = nullptr;
  QLabel* Label_NotasCr = nullptr;
  QLabel* Label_Depositos = nullptr;
  QPushButton* B_Ultima006 = nullptr;
  ui::TQuenzNumberEdit* Edit_SaldoAnterior = nullptr;
  ui::TQuenzNumberEdit* Edit_Transito = nullptr;
  ui::TQuenzNumberEdit* Edit_Diferido = nullptr;
  ui::TQuenzNumberEdit* Edit_SaldoActual = nullptr;
  ui::TQuenzNumberEdit* Edit_SaldoDisponible = nullptr;
  ui::TQuenzDateEdit* Edit_UltimaConcilacion = nullptr;
  QPushButton* B_Recalcular022 = nullptr;
  QPushButton* B_Aceptar001 = nullptr;

  std::string FAccount;
  bool FBalancesReadOnly = false;

  // shell::IBankBalances
  void SetBalancesReadOnly(bool ReadOnly) override { FBalancesReadOnly = ReadOnly; }
  bool LoadAccount(const std::string& Account) override;

  void ClearValues();
  // "Vistazo": the account's last 20 transactions.
  void B_Ultima006Click();

 protected:
  void FormCreate() override;
  void FormShow() override;
};

class TQuenzBancosFormatosForm : public shell::TEForm, public shell::IBankFormats {
  Q_OBJECT
 public:
  explicit TQuenzBancosFormatosForm(QWidget* owner);

  QFrame* PanelBack = nullptr;
  ui::TQuenzNumberEdit* Edit_Cheque = nullptr;
  QComboBox* Formato_Cheques = nullptr;
  QComboBox* Formato_Debitos = nullptr;
  QComboBox* Formato_Creditos = nullptr;
  QComboBox* Formato_Depositos = nullptr;
  QPushButton* B_Aceptar001 = nullptr;

  bool FReadOnly = false;

  // shell::IBankFormats
  void SetReadOnly(bool ReadOnly) override { FReadOnly = ReadOnly; }
  bool LoadAccount(const std::string& Account, const shell::TBankFormatNames& Names) override;

 protected:
  void FormCreate() override;
  void FormShow() override;
};

}  // namespace tarvel::inventory
