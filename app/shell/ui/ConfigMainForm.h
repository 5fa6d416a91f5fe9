#pragma once
// TConfigMainForm ("Archivo de Empresas"): the administrator's window over
// the company record (see app/shell/data/CompanyRecord.h) and, once
// connected, over the database server's users and databases.
//
// Opened by the main window's dispatcher, or at start-up in start-up mode
// (FStartupMode) when the data folder holds no users table; in start-up
// mode it only asks for the folders: "Conectar" stays disabled (nobody has
// logged in yet) and the company table is left open when it is freed.
//
// The record is loaded once by TimerInit (300 ms after the window shows);
// only "&Grabar" writes it, into the row whose FE_CODIGO was loaded. The
// window's own remote session k7SConfig lives while connected; closing
// the window deactivates it.
//
// The windows it opens from other subsystems (the accounting company
// picker "TQuenzInfoForm", the picture editor "TImageLoadForm", the
// user-defined fields "TQuenzConfigFilesNewForm") come from the window
// registry.
//
// Rules: app/shell/core/CompanyFileRules.h. Form resource:
// forms/TConfigMainForm.ui.

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"

class QLineEdit;
class QToolButton;

namespace tarvel {
class TTarvelSession;
class TTarvelTable;
}  // namespace tarvel

namespace tarvel::ui {
class TTimer;
}  // namespace tarvel::ui

namespace Ui {
class TConfigMainForm;
}

namespace tarvel::shell {

class TImageControl;

// The FE_CODIGO of the row the window loaded last (kept while the program
// runs).
const std::string& LoadedCompanyCode();

class TConfigMainForm : public TEForm {
  Q_OBJECT
 public:
  explicit TConfigMainForm(QWidget* owner);
  ~TConfigMainForm() override;

  // Set by the start-up caller before showing.
  bool FStartupMode = false;
  // User panel mode: 0 idle, 1 including; database panel mode: 0 idle,
  // 1 including, 2 editing.
  int FUserMode = 0;
  int FDatabaseMode = 0;

  TTarvelSession* k7SConfig = nullptr;
  TTarvelTable* LocalTable = nullptr;
  ui::TTimer* TimerInit = nullptr;

  // The record's load, 300 ms after the window shows.
  void TimerInitTimer();

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;
  void FormClose(ui::TCloseAction& action) override;
  void FormDestroy() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- handlers: run by the window's controls only
  void AceptarBtn012Click();
  void CancelarBtn002Click();
  // Leaving a folder field. Raises ErrorMessages for a missing folder.
  void E_DirectorioPrivadoExit(QLineEdit* Field);
  // A folder button: the chooser for Field.
  void S1Click(QLineEdit* Field);
  void OvcAttachedButton2Click();
  void Check_TipoConexionClick();
  void LogoImageDblClick();
  void BitBtn1Click();
  void B_ConnectClick();
  void UsersListBoxClick();
  void DatabasesListBoxClick();
  // Every button of the two administration pages and "&Validar", by Tag.
  void AddUserButtonClick(int Tag);
  void SelectDatabaseDirButtonClick();

  bool CompanyTableOpen() const;
  // The seven folder fields and E_Manager, which the folder check watches.
  std::vector<QLineEdit*> FolderFields() const;
  void SetPageVisible(QWidget* Page, bool Visible);
  // Server users and databases.
  void ShowUser();
  void ShowDatabase();
  void ReloadUsers(const std::string& Name, int Position);
  void ReloadDatabases(const std::string& Name, int Position);
  void SaveUser();
  void DeleteUser();
  void SaveDatabase();
  void DeleteDatabase();
  void ValidateElectronicInvoice();
  void SetStatus(const QString& Text);

  std::unique_ptr<Ui::TConfigMainForm> ui;
  std::unique_ptr<TTarvelSession> FSession;
  std::unique_ptr<TTarvelTable> FLocalTable;
  std::unique_ptr<TImageControl> FLogoControl;
};

}  // namespace tarvel::shell
