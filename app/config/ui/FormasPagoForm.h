#pragma once
// Tk7FormasPagoForm: the additional payment methods (SFormasPago) with the
// users and transactions each applies to, in mode 0; in mode 1 the users
// kept off each warehouse. The opener hands the mode through
// ILoadTagWindow (the Tag of TimerLoad: menu Tag minus 101). The window
// keeps the system module open while it is up; of the inventory module it
// opens only the warehouses table, and only in mode 1, when it loads them.
//
// User marks are SUsersFlag rows (user code, type, code): type "1" for a
// method not available to all users, type "2" for a warehouse's excluded
// users. Deleting a method deletes its type "1" rows and the clients'
// type "3" exclusion rows that name it ("1-" + its code), and no other row.
//
// Threads: main thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace Ui {
class Tk7FormasPagoForm;
}

namespace tarvel::ui {
class TTabSheet;
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::config {

// One row of the three lists: a payment method (every field), a user
// (code, description = Nombre, sales string = Descripcion, purchases
// string = Grupo) or a warehouse (code, description, first Boolean =
// active).
struct TNodoFormaPago {
  std::int32_t Code = 0;
  std::int32_t Origin = 0;
  std::string Description;
  double Maximum = 0;
  double Minimum = 0;
  bool Unique = false, AllUsers = false, PointOfSale = false, AllTransactions = false, AuthorizationKey = false;
  std::string Sales, Purchases, Accounts, Currency;
  std::int32_t FactorType = 0;
  double LocalFactor = 0;
  std::int16_t Mode = 0;
  std::string DestinationAccount;
  std::string WarehouseCode;  // a warehouse's FDP_CODIGO
};

class Tk7FormasPagoForm : public shell::TEForm, public shell::ILoadTagWindow {
  Q_OBJECT
 public:
  explicit Tk7FormasPagoForm(QWidget* owner);
  ~Tk7FormasPagoForm() override;
  void SetLoadTag(int Tag) override;

  std::vector<QCheckBox*> ChecksCompras, ChecksVentas, ChecksCuentas;
  QMenu* MenuAll = nullptr;
  QAction *MarcarTodas1 = nullptr, *DesmarcarTodas1 = nullptr;
  QMenu* MarcarxGrupo1 = nullptr;
  ui::TTimer* TimerLoad = nullptr;

  // The load, on the timer after the window shows.
  void TimerLoadTimer();
  void MarcarGrupo(const QString& Group);

  int LoadTag() const { return FLoadTag; }
  int EditMode() const { return FEditMode; }
  static TNodoFormaPago* NodeOf(const QTreeWidgetItem* item);

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& action) override;

 private:
  // ---- handlers: run by the window's controls only
  void B_Salir016Click(QPushButton* sender);
  void ListaPagosClick();
  void ComboOrigenChange();
  void ComboModoChange();
  void CheckUsuariosClick();
  void CheckTransaccionesClick();
  void ListaDepositosClick();
  // Tag 1/0 of the popup on the control whose Tag is ControlTag (1
  // purchases, 2 sales, 4 others, 3 users).
  void MarcarTodas1Click(int ControlTag, bool Checked);
  void ArrangeTransactionBoxes();
  void LoadPayments();
  void LoadCurrencies();
  void LoadBanks();
  void LoadWarehouses();
  void LoadUsers();
  void LoadMarks(const std::string& Type, const std::string& Code);
  void StoreMarks(const std::string& Type, const std::string& Code, bool WithDeletion);
  void StartInclude();
  void StartModify();
  bool Validate();
  void StoreFields();
  void SaveInclude();
  void SaveModify();
  void DeleteMethod();
  void ShowPayment(QTreeWidgetItem* item, const TNodoFormaPago& node);
  void ReadNode(TNodoFormaPago& node);
  void MoveAccept(ui::TTabSheet* page, int tag);
  void Meter(int done, int total);
  QTreeWidgetItem* AddNode(QTreeWidget* list, std::unique_ptr<TNodoFormaPago> node, const QString& text);
  void PopupOn(QWidget* control, const QPoint& at);

  int FLoadTag = 0;
  int FEditMode = 0;
  bool FMarksChanged = false;
  bool FUsersLoaded = false;
  bool FWarehousesOpened = false;  // this window opened the warehouses table
  bool FSyncingMarks = false;
  int FPopupTag = 0;
  std::vector<std::string> FCurrencyCodes;
  std::vector<std::unique_ptr<TNodoFormaPago>> FNodes;
  TNodoFormaPago* FCurrentNode = nullptr;
  int FPurchasesLeft = 0;

 private:
  std::unique_ptr<Ui::Tk7FormasPagoForm> ui;
};

}  // namespace tarvel::config
