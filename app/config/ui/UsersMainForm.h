#pragma once
// TUsersMainForm ("Configuración de Usuarios", help context 4000): the
// administrator's window over the users table SUsuarios. It includes,
// edits, deletes and prints users, sets their menu permissions, hours,
// folders and per-transaction policies, exports and imports profiles and
// hands per-user record layouts to the screen-layout designer library.
//
// Modes: 0 browsing (controls disabled), 1 including, 2 editing,
// 3 deleting. The edited record stays in edit state (locked) from the
// start of an edit until it is saved or cancelled.
//
// Keys are never shown: the key, the forgotten-key answer and their
// confirmations stay empty when a user is shown; on an edit, empty key
// and confirmation keep the stored key, and a typed key or answer
// replaces the stored one (scrambled, app/shell/core/UserKeys.h).
//
// Rules without a screen: app/config/core/UsersRules.h and PolicySlots.h.
// Form resources: forms/UsersMainForm.ui, forms/PolicyFrame.ui,
// forms/PolicyFrameVentas.ui, forms/FrameConfigApartados.ui.
// Registered as "TUsersMainForm" by RegisterConfigWindows.

#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/config/core/MenuBlobs.h"
#include "app/config/core/PolicySlots.h"
#include "app/config/core/UserRecord.h"
#include "app/config/core/UsersRules.h"
#include "app/shell/core/MenuPermissions.h"
#include "app/shell/ui/EForm.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QAction;
class QRadioButton;
class QToolButton;

namespace Ui {
class TUsersMainForm;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::shell {
class TSistemaFiles;
class TInventarioFiles;
}  // namespace tarvel::shell

namespace tarvel::ui {
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::config {

class TFrameConfigSpecial;

// The information window as a picker over Table (both slots) with Title,
// shown modally; the key picked, "" when none (or no picker is built).
std::string PickInfoKey(QWidget* Owner, const std::string& Title, TTarvelTable& Table, bool HideDetails = false);

class TUsersMainForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TUsersMainForm(QWidget* owner);
  ~TUsersMainForm() override;

  // ---- window state
  int FMode = umBrowse;
  bool FPicked = false;          // a user chosen in URL_USERS: Edit skips the search once
  std::string FMainUserCode;     // the main user chosen for the shown user
  std::string FSavedCode;        // the code of the user saved last
  int FLayoutNumber = 0;         // drawn on every "Incluir"
  int FEditedRecNo = 0;
  int FEditedCode = 0;
  std::string FStoredKey, FStoredAnswer;  // the shown user's stored key and answer
  std::array<shell::TMenuPermissionArray, kMenuModules> FMenus{};
  std::string FHourGrid = std::string(kHourGridSize, '1');
  std::vector<std::uint8_t> FPolicies;
  bool FLoadingSlot = false;

  TTarvelTable& Users() const;
  TMenuTempFile& MenuTemp() { return *FMenuTemp; }

  // ---- routines
  void ResetForm(bool Enable);
  void ShowUser();
  void SearchUser(int Mode);
  bool CheckRecordLock();
  bool CanDeleteUser();
  void SetPageTabs();
  void FillDesignerData(std::uint8_t* Block);
  void BuildHorario();
  void SetAllHours(bool On);
  // The fields of the controls as a users record (key and answer: the
  // stored texts to write).
  TUserRecord WindowRecord() const;

  // ---- policies (UsersPolicies.cpp)
  int CurrentSlot() const;
  void ResetPolicies();
  void ShowPolicySlot(int Slot);
  void SavePolicySlot(int Slot);
  void ShowFormatAndSeries(int Slot);
  void PopupCommand(QListWidget* List, int Tag);
  void CopyBasicPoliciesToGroup();
  // The frame of a transaction slot (0-14; nullptr for slot 3).
  TFrameConfigSpecial* Frame(int Slot) const;
  // The basic list shown for the current slot.
  QListWidget* BasicList() const;
  QListWidget* AdvancedList(int Slot) const;
  TPolicySearch& PolicySearch() { return FSearch; }
  // The printouts (UsersReports.cpp).
  QPointer<ui::TForm> LastPrintout;

  // ---- controls
  QMenuBar* MainMenu1;
  QMenu *Archivos1, *Paginas1;
  std::array<QCheckBox*, 6> CheckPrecio{};
  std::array<QCheckBox*, 7> CheckDia{};
  std::array<QRadioButton*, 12> RadioForma{};
  QListWidget *ListEspecialCxC, *ListEspecialCxP, *ListEspecialBanco;
  // The inactivity time-out: the program-wide flag as the window opened,
  // and the data module's system timer, armed with the program-wide
  // interval and this window's handler while the window is open.
  bool FTimeOutActive = false;
  ui::TTimer* SystemTimer = nullptr;
  void SystemTimerTimer();

  // The transaction tool buttons by slot (0-14).
  std::array<QToolButton*, 15> TransactionButtons{};
  // The actions of "&Archivos" by tool button.
  QAction *MenuIncluir, *MenuEditar, *MenuBorrar, *MenuGrabar, *MenuCancelar, *MenuImprimir, *MenuBusqueda,
      *MenuSalir;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;
  void FormClose(ui::TCloseAction& action) override;
  void FormKeyDown(int& key, ui::TShiftState shift) override;
  void DoHelpKey() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- handlers: run by the window's controls only
  void B_InsertarClick();
  void B_EditarClick();
  void B_BorrarClick();
  void B_GrabarClick();
  void B_CancelarClick();
  void B_SiguienteClick(int Tag);
  void B_InfoClick();
  void B_ImprimirClick();
  void B_SalirClick();
  void URL_UsersClick(int Index);
  void B_InfoUser006Click();
  void B_ConfigMenuClick();
  void B_ConfigurarFormasClick();
  void OvcAttachedButton1Click(QLineEdit* Edit);
  void OvcAttachedButton9Click();
  void E_DirectorioPrivadoExit(QLineEdit* Edit);
  void E_FechaCreacionExit();
  void E_FechaCaducaExit();
  void E_StatusExit();
  void SelectDiasChange();
  void CheckListDiasClickCheck(int Slot);
  void MarcarTodas1Click(int Tag);
  void PageControl1Change();
  void Act3DClick();
  // The policies' (UsersPolicies.cpp) and the printouts' (UsersReports.cpp).
  void B_TransferenciaClick(int Slot);
  void PageTransaccionesChange();
  void ListBoxItemsClick();
  void B_AvanzadoClick(int Tag);
  void B_AmpliarClick();
  void B_AmpliarBasicosClick();
  void BuscarPoltica1Click(QListWidget* List);
  void BImprimir004Click();
  void B_ExportarPerfilClick();
  void B_ImportarPerfilClick();

  void Wire();
  void BuildPolicies();
  void FollowButtons();
  void SetControlsEnabled(bool Enable);
  void ContinueEditing();
  void SetSearchCaption(const QString& Caption);
  std::vector<QLineEdit*> FolderEdits() const;
  void SaveSteps();
  TDateTime DateOf(QLineEdit* Edit) const;
  void SetDate(QLineEdit* Edit, TDateTime Date);
  void ShowPoliciesCaption();
  // The check boxes of the user's yes/no fields and the fields they edit
  // (the companion-program boxes apart).
  std::vector<std::pair<QCheckBox*, bool TUserRecord::*>> RightBoxes() const;
  // The rights, price levels, weekdays, hours, lists and policies of User
  // into the controls (what a shown user and an imported profile share).
  void ShowRights(const TUserRecord& User);
  // The profile file chosen in the folder dialog ("" when cancelled).
  std::string ChooseProfileFile();
  void FillReceivablesCaptions(int Slot);
  void SetToolbarImages();
  // The warehouses table of the inventory data module (made when the
  // program has none), its group of tables opened on the first call;
  // FormClose closes the group.
  TTarvelTable* WarehouseTable();
  // A key press or mouse move restarts the system timer while hooked.
  void HookTimeOut();
  void UnhookTimeOut();
  void StopTimeOut();

  std::unique_ptr<Ui::TUsersMainForm> ui;
  std::unique_ptr<shell::TSistemaFiles> FOwnFiles;
  std::unique_ptr<shell::TInventarioFiles> FOwnInventory;
  shell::TSistemaFiles* FFiles = nullptr;
  std::unique_ptr<TMenuTempFile> FMenuTemp;
  std::array<TFrameConfigSpecial*, 15> FFrames{};
  TPolicySearch FSearch;
  QMenu* FPopupBasic = nullptr;
  QMenu* FPopupAdvanced = nullptr;
};

}  // namespace tarvel::config
