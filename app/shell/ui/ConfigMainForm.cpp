/*
 * Edits the company record (addresses, fiscal numbers, folders, logo, server connection) and
 * administers the users and databases of the company's remote server. Showing the window opens the
 * company table and starts a timer; its tick loads the record into the fields, and accepting
 * gathers the fields into a TCompanyRecord and saves it. Server administration runs on a session
 * of the window's own, which must be activated by the connect button before the user and database
 * pages can work. Handlers run inside RunHandler, so they may throw to abandon their work.
 */
#include "app/shell/ui/ConfigMainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <limits>

#include "app/shell/core/CompanyFileRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/FolderRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/CompanyStartup.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/Directorios.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ImageControl.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Strings.h"
#include "platform/data/Variant.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_TConfigMainForm.h"

namespace tarvel::shell {

namespace {

// Static, so the code outlives the window: TimerInitTimer writes it, the save and
// LoadedCompanyCode read it. Empty until a record has been loaded for the first time.
std::string& LoadedCode() {
  static std::string code;
  return code;
}

std::string Str(const QString& Text) { return Text.toStdString(); }
QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// The edit holds its value times 10000, so 12005 is kept as 120050000. The conversion drops
// decimals: 12.5 is kept as 125000 and comes back as 12.
int NumberOf(const ui::TQuenzNumberEdit* Edit) { return static_cast<int>(Edit->InitText() / 10000); }
// The cast comes before the multiplication; done in int, a value above 214748 would overflow.
void SetNumber(ui::TQuenzNumberEdit* Edit, int Value) { Edit->SetInitText(static_cast<entry::Currency>(Value) * 10000); }

// Strips blanks only, not tabs or line ends. For " 12 " the first other character is at 1 and the
// last at 2, so substr(1, 2) gives "12". A text of blanks alone returns early, before npos could
// enter the arithmetic.
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<std::string> Entries(const QListWidget* List) {
  std::vector<std::string> out;
  for (int i = 0; i < List->count(); ++i) out.push_back(Str(List->item(i)->text()));
  return out;
}

// Empty when no entry is current; callers take the empty name as "nothing selected".
std::string Selected(const QListWidget* List) {
  const QListWidgetItem* item = List->currentItem();
  return item != nullptr && List->currentRow() >= 0 ? Str(item->text()) : std::string();
}

// 0x7FF has the low eleven bits set. SaveUser and SaveDatabase grant this set when they add a user
// or a database.
TDatabaseRights FullRights() { return WordToDatabaseRights(0x7FF); }

}  // namespace

// Returns the shared string itself, so a reference kept by the caller shows the code of a later
// load.
const std::string& LoadedCompanyCode() { return LoadedCode(); }

// Builds the parts and connects the signals but reads no data and opens no connection: FormShow
// opens the company table and B_ConnectClick activates the session.
TConfigMainForm::TConfigMainForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::TConfigMainForm>()) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("ConfigMainForm"));
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  // SetStatus writes to panel 0, so the bar is filled up to three panels whatever the layout
  // brings. With an empty bar the loop adds widths 400, 110 and 110.
  FStatusBar = ui->StatusBar1;
  while (FStatusBar->PanelCount() < 3) FStatusBar->AddPanel(FStatusBar->PanelCount() == 0 ? 400 : 110);

  // The window's own components.
  FSession = std::make_unique<TTarvelSession>(nullptr);
  // A plain alias: FSession owns the session. LocalTable and FLocalTable are paired in the same
  // way.
  k7SConfig = FSession.get();
  k7SConfig->SetSessionName("k7SessionConfig");
  k7SConfig->SetSessionType(stRemote);
  k7SConfig->SetRemoteEncryption(true);
  k7SConfig->SetRemoteEncryptionPassword(DataSettings().ClaveRemota);
  FLocalTable = std::make_unique<TTarvelTable>(nullptr);
  LocalTable = FLocalTable.get();
  TimerInit = new ui::TTimer(this);
  // Stays off until FormShow, which has to open the company table before the tick reads it.
  TimerInit->SetEnabled(false);
  TimerInit->SetInterval(300);
  TimerInit->OnTimer = [this] { RunHandler([this] { TimerInitTimer(); }); };
  FLogoControl = std::make_unique<TImageControl>(*ui->LogoImage);

  // The server user's passwords are typed in capitals.
  for (QLineEdit* e : {static_cast<QLineEdit*>(ui->PasswordEdit), static_cast<QLineEdit*>(ui->EditConfirmPass)}) {
    // textEdited reports typing only, not setText, so rewriting the text here does not call the
    // handler again. The caret is put back because setText moves it to the end.
    connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
      const int caret = e->cursorPosition();
      e->setText(text.toUpper());
      e->setCursorPosition(caret);
    });
  }

  // Wiring.
  connect(ui->AceptarBtn012, &QPushButton::clicked, this, [this] { RunHandler([this] { AceptarBtn012Click(); }); });
  connect(ui->CancelarBtn002, &QPushButton::clicked, this, [this] { RunHandler([this] { CancelarBtn002Click(); }); });
  connect(ui->ConfigBtn, &QPushButton::clicked, this, [this] { RunHandler([this] { BitBtn1Click(); }); });
  connect(ui->B_Connect, &QPushButton::clicked, this, [this] { RunHandler([this] { B_ConnectClick(); }); });
  connect(ui->Check_TipoConexion, &QCheckBox::toggled, this, [this] { RunHandler([this] { Check_TipoConexionClick(); }); });
  connect(ui->LogoImage, &ui::TImage::DoubleClicked, this, [this] { RunHandler([this] { LogoImageDblClick(); }); });
  connect(ui->OvcAttachedButton2, &QToolButton::clicked, this,
          [this] { RunHandler([this] { OvcAttachedButton2Click(); }); });
  connect(ui->UsersListBox, &QListWidget::itemClicked, this, [this] { RunHandler([this] { UsersListBoxClick(); }); });
  connect(ui->DatabasesListBox, &QListWidget::itemClicked, this,
          [this] { RunHandler([this] { DatabasesListBoxClick(); }); });
  connect(ui->SelectDatabaseDirButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { SelectDatabaseDirButtonClick(); }); });
  // One handler serves these buttons; the tag the layout gives each button picks the action in
  // AddUserButtonClick.
  for (QPushButton* b : {ui->AddUserButton, ui->EditUserButton, ui->DeleteUserButton, ui->SaveUserButton,
                         ui->CancelUserButton, ui->AddDatabaseButton, ui->EditDatabaseButton, ui->DeleteDatabaseButton,
                         ui->SaveDatabaseButton, ui->CancelDatabaseButton, ui->ValidarButton}) {
    connect(b, &QPushButton::clicked, this, [this, b] { RunHandler([this, b] { AddUserButtonClick(ui::TagOf(b)); }); });
  }
  // A folder button names its edit in the layout property AttachedEdit. Buttons without the
  // property are left alone, since they have handlers of their own or none.
  for (QToolButton* b : findChildren<QToolButton*>()) {
    const QString field = b->property("AttachedEdit").toString();
    if (field.isEmpty()) continue;
    auto* edit = findChild<QLineEdit*>(field);
    connect(b, &QToolButton::clicked, this, [this, edit] { RunHandler([this, edit] { S1Click(edit); }); });
  }
  // The folder fields' focus-out reaches eventFilter without a filter of
  // their own: the window sees every event of the application (TForm). A
  // second filter would run the exit check twice for one leaving.
  ui->Edit_CodeEmpresa->installEventFilter(this);
  ui->PanelLogo->installEventFilter(this);
  for (QLineEdit* e : {ui->Edit_SRIEstablecimiento, ui->Edit_SRIPuntoEmision, ui->Edit_SRIAutorizacion}) e->installEventFilter(this);
}

// Defined here, where ui_TConfigMainForm.h makes the layout class complete; a unique_ptr cannot
// delete an incomplete type.
TConfigMainForm::~TConfigMainForm() = default;

// The fields whose content is checked when the focus leaves them (see eventFilter).
// E_DirectorioContabilidad is not in the list, so leaving it runs no check.
std::vector<QLineEdit*> TConfigMainForm::FolderFields() const {
  return {ui->E_DirectorioPrivado, ui->E_DirectorioDatos,    ui->E_DirectorioHistoria, ui->E_DirectorioUsuarios,
          ui->E_DirectorioConfig,  ui->E_DirectorioFormatos, ui->E_DirectorioReportes, ui->E_Manager};
}

// Guards both the load and the save: without a company file the table was never opened, and the
// window then has no record to work on.
bool TConfigMainForm::CompanyTableOpen() const {
  return SistemaFiles() != nullptr && SistemaFiles()->FE_EMPRESA->Active();
}

// Hides the tab only. The page's controls keep their values, so the save still reads the
// connection fields while their page is hidden.
void TConfigMainForm::SetPageVisible(QWidget* Page, bool Visible) {
  ui->MainPage->setTabVisible(ui->MainPage->indexOf(Page), Visible);
}

void TConfigMainForm::SetStatus(const QString& Text) {
  if (FStatusBar) FStatusBar->SetPanelText(0, Text);
}

// ---- window events -------------------------------------------------------------------------------

void TConfigMainForm::FormCreate() {
  TEForm::FormCreate();
  // The connection page follows Check_TipoConexion, and the user and database pages appear once
  // B_ConnectClick has succeeded.
  SetPageVisible(ui->TabConexion, false);
  SetPageVisible(ui->TabUsuarios, false);
  SetPageVisible(ui->TabDataBase, false);
  SetPageVisible(ui->TabSRI, false);
}

// Opens the company table, fits the layout to the user and the mode, and starts the timer. The
// record's fields are filled only by that timer's tick, not here.
void TConfigMainForm::FormShow() {
  TEForm::FormShow();
  ui->UbicLabel->clear();
  TSistemaFiles* files = SistemaFiles();
  const TFolderSettings& f = FolderSettings();
  const std::string companyFile = f.DirectorioPrograma + "Sempresas" + f.ExtensionTabla;
  files->FE_EMPRESA->SetDatabaseName(f.DirectorioPrograma);
  files->FE_EMPRESA->SetTableName("Sempresas" + f.ExtensionTabla);
  // Without the file the table stays closed. The tick then loads nothing, and accepting closes the
  // window without a save.
  if (os::FileExists(os::NativePathFromUtf8(companyFile))) {
    files->EmpresaOpenFiles();
    // Moves the input panel to the top and everything below it up by the same distance. With the
    // panel at 40 and a height of 500, the buttons rise by 40 and the height becomes 460. The
    // distance must be read before the panel moves. If the window is shown again it is 0 and
    // nothing shifts.
    const int shift = ui->InputPanel->y();
    ui->InputPanel->move(ui->InputPanel->x(), 0);
    for (QWidget* w : {static_cast<QWidget*>(ui->AceptarBtn012), static_cast<QWidget*>(ui->CancelarBtn002),
                       static_cast<QWidget*>(ui->ConfigBtn), static_cast<QWidget*>(FStatusBar)})
      w->move(w->x(), w->y() - shift);
    resize(width(), height() - shift);
    FocusWithHint(ui->Direccion1);
  }
  ui->ConfigBtn->setEnabled(!FStartupMode);
  // Before any log-in the window only asks for folders: no server
  // administration with the stored administrator password.
  ui->B_Connect->setEnabled(!FStartupMode);
  // Only user "1" gets the configuration button; for the others the accept button takes its place
  // in the row.
  if (SessionUser().UserCode != "1") {
    ui->ConfigBtn->setVisible(false);
    ui->AceptarBtn012->move(ui->ConfigBtn->x(), ui->AceptarBtn012->y());
  }
  SetPageVisible(ui->TabMexico, false);
  TimerInit->SetEnabled(true);

  const TSessionSettings& session = SessionSettings();
  const std::string nit = Trimmed(session.IdentidadFiscal1);
  const std::string rif = Trimmed(session.IdentidadFiscal2);
  ui->LabelNit->setText(Q(nit));
  ui->LabelRif->setText(Q(rif));
  // The labels carry the names of the fiscal numbers from the session settings. A number without a
  // name is not in use, so its label, edit and shape disappear together.
  for (auto [label, edit, shape] : {std::tuple{ui->LabelNit, ui->NitEdit, ui->ShapeNit}, std::tuple{ui->LabelRif, ui->RifEdit, ui->ShapeRif}}) {
    const bool shown = !label->text().isEmpty();
    label->setVisible(shown);
    edit->setVisible(shown);
    shape->setVisible(shown);
  }
  // With "RIF" as the second name the label reads "RIF Representante:".
  if (!session.IdentidadFiscal2.empty()) ui->LabelRepresenta->setText(Q(session.IdentidadFiscal2 + " Representante:"));
}

void TConfigMainForm::FormCloseQuery(bool& canClose) {
  TEForm::FormCloseQuery(canClose);
  // The base class runs its own steps, but its answer is overridden: this window never refuses to
  // close.
  canClose = true;
}

void TConfigMainForm::FormClose(ui::TCloseAction& action) {
  // An error while disconnecting, such as a server that has gone away, is dropped so that it
  // cannot stop the window from closing.
  try {
    k7SConfig->SetActive(false);
  } catch (...) {
  }
}

void TConfigMainForm::FormDestroy() {
  // A window destroyed before the tick must not have it arrive afterwards.
  TimerInit->SetEnabled(false);
  TSistemaFiles* files = SistemaFiles();
  // In startup mode the company files are left open. Otherwise the same file test as in FormShow
  // decides, so the close matches the open made there.
  if (files == nullptr || FStartupMode) return;
  const TFolderSettings& f = FolderSettings();
  if (os::FileExists(os::NativePathFromUtf8(f.DirectorioPrograma + "Sempresas" + f.ExtensionTabla)))
    files->EmpresaCloseFiles();
}

// Returning true swallows the event. The focus-out check lets its event continue to the base
// class, because the edit must still handle losing the focus.
bool TConfigMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    for (QLineEdit* edit : FolderFields())
      if (watched == edit) RunHandler([this, edit] { E_DirectorioPrivadoExit(edit); });
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The field holds one composed text, code and folder, written by OvcAttachedButton2Click.
    // Backspace therefore empties it whole instead of leaving a broken half.
    if (watched == ui->Edit_CodeEmpresa && key->key() == Qt::Key_Backspace) {
      ui->Edit_CodeEmpresa->clear();
      return true;
    }
    if (watched == ui->Edit_SRIEstablecimiento || watched == ui->Edit_SRIPuntoEmision || watched == ui->Edit_SRIAutorizacion) {
      const QString text = key->text();
      // Lets digits and the listed editing and navigation keys through and drops other keys that
      // produce text: "7" passes, "a" is swallowed. Keys without text, such as the arrows, pass as
      // well.
      if (!text.isEmpty() && key->key() != Qt::Key_Backspace && !(text.size() == 1 && text[0].isDigit()) &&
          key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Return &&
          key->key() != Qt::Key_Enter && key->key() != Qt::Key_Escape)
        return true;
    }
  } else if (event->type() == QEvent::MouseButtonDblClick && watched == ui->PanelLogo) {
    // The picture is hidden while there is no logo and then receives no mouse events, so the panel
    // behind it also opens the editor.
    RunHandler([this] { LogoImageDblClick(); });
    return true;
  }
  return TEForm::eventFilter(watched, event);
}

// ---- loading and saving --------------------------------------------------------------------------

void TConfigMainForm::TimerInitTimer() {
  // Switched off first, so that the timer ticks once per showing and cannot reload the fields over
  // what the user has typed.
  TimerInit->SetEnabled(false);
  if (!CompanyTableOpen()) return;
  TTarvelTable& t = *SistemaFiles()->FE_EMPRESA;
  ui->InputPanel->setEnabled(true);
  // The index decides which row First lands on, and so which company the window shows.
  t.SetIndexName("FE_KEYDESCRIPCION");
  t.First();
  TCompanyRecord r;
  ReadCompanyRecord(t, r);
  // The code has no field in the window; it is kept here so that the save can put it back into the
  // record.
  LoadedCode() = r.Codigo;
  ui->UbicLabel->setText(QDir::currentPath());
  // Name and short name come from the company header, not from the record just read; the save
  // takes them from the same place.
  ui->NombreEdit->setText(Q(CompanyHeader().NombreEmpresa));
  ui->SiglasEdit->setText(Q(CompanyHeader().SiglasEmpresa));
  ui->NitEdit->setText(Q(r.Nit));
  ui->RifEdit->setText(Q(r.Rif));
  // The record separates lines with CR LF and the text control with LF alone. The save converts
  // back, so "A\r\nB" survives a load and a save unchanged.
  ui->Direccion1->setPlainText(Q(r.Direccion1).replace("\r\n", "\n"));
  ui->Direccion2->setPlainText(Q(r.Direccion2).replace("\r\n", "\n"));
  ui->TelefonoEdit->setText(Q(r.Telefono));
  ui->FaxEdit->setText(Q(r.Telefax));
  ui->EMailEdit->setText(Q(r.Email));
  ui->WebsiteEdit->setText(Q(r.Website));
  // The table may lack these two columns; the edits are then left as they are.
  if (t.FindField("FE_REPRESENTANTE") != nullptr) ui->EditRepresentante->setText(Q(r.Representante));
  if (t.FindField("FE_RIFREPRESENTANTE") != nullptr) ui->EditRifRepresentante->setText(Q(r.RifRepresentante));
  ui->CheckLogoReporte->setChecked(r.LogoReporte);
  ui->E_DirectorioPrivado->setText(Q(r.DirLocal));
  ui->E_DirectorioDatos->setText(Q(r.DirDatos));
  ui->E_DirectorioHistoria->setText(Q(r.DirHistoria));
  ui->E_DirectorioUsuarios->setText(Q(r.DirFormas));
  ui->E_DirectorioConfig->setText(Q(r.DirSistema));
  ui->E_DirectorioFormatos->setText(Q(r.DirFormatos));
  ui->E_DirectorioReportes->setText(Q(r.DirReportes));
  ui->E_DirectorioContabilidad->setText(Q(r.DirContabilidad));
  ui->Edit_CodeEmpresa->setText(Q(r.EmpresaActiva));
  ui->E_Manager->setText(Q(r.DirManager));
  ui->HostNameEdit->setText(Q(r.HostName));
  ui->EditPDireccion->setText(Q(r.MainIP));
  SetNumber(ui->EditPConexion, r.MainPort);
  ui->EditADireccion->setText(Q(r.AdminIP));
  SetNumber(ui->EditAConexion, r.AdminPort);
  SetNumber(ui->EditTimeOut, r.TimeOut);
  ui->EnablePingingCheckBox->setChecked(r.ActivePing);
  SetNumber(ui->EditPinging, r.PingInterval);
  ui->EditUserBD->setText(Q(r.UserBD));
  ui->EditPasswordBD->setText(Q(r.PasswordBD));
  ui->EditUserADM->setText(Q(r.UserADM));
  ui->EditPasswordADM->setText(Q(r.PasswordADM));
  ui->CompressionTrackBar->setValue(r.Compression);
  ui->Check_TipoConexion->setChecked(r.TipoConexion);
  // setChecked signals only a change of state. Called directly, the handler also sets the page
  // when the box already had the loaded value.
  Check_TipoConexionClick();
  // FLogoControl wraps LogoImage, so the stored picture lands directly in the window.
  SistemaFiles()->LoadBlobImage(t.FieldByName("FE_LOGO"), *FLogoControl);
  ui->ConfigBtn->setEnabled(true);
}

// Checks first, then copies the controls into a record and saves it. The modal result is set only
// where the window may close; a plain return keeps it open with everything typed.
void TConfigMainForm::AceptarBtn012Click() {
  if (!CompanyTableOpen()) {
    // No company file: nothing to save.
    SetModalResult(ui::mrOk);
    return;
  }
  // The name is tested here, but the value saved comes from the company header below.
  if (ui->NombreEdit->text().isEmpty()) {
    ShowStandardMessage(96);
    FocusWithHint(ui->NombreEdit);
    return;
  }
  if (!CheckFiscalId(false, Str(ui->LabelRif->text()), Str(ui->RifEdit->text()))) return;
  TTarvelTable& t = *SistemaFiles()->FE_EMPRESA;
  t.SetIndexName("");
  TCompanyRecord r;
  // The code remembered by TimerInitTimer, so the record saved carries the same code as the one
  // loaded.
  r.Codigo = LoadedCode();
  r.Descripcion = CompanyHeader().NombreEmpresa;
  r.Siglas = CompanyHeader().SiglasEmpresa;
  r.Nit = Str(ui->NitEdit->text());
  r.Rif = Str(ui->RifEdit->text());
  // The text control's LF goes back to the record's CR LF.
  r.Direccion1 = Str(ui->Direccion1->toPlainText().replace("\n", "\r\n"));
  r.Direccion2 = Str(ui->Direccion2->toPlainText().replace("\n", "\r\n"));
  r.Telefono = Str(ui->TelefonoEdit->text());
  r.Telefax = Str(ui->FaxEdit->text());
  r.Email = Str(ui->EMailEdit->text());
  r.Website = Str(ui->WebsiteEdit->text());
  r.DirLocal = Str(ui->E_DirectorioPrivado->text());
  r.DirDatos = Str(ui->E_DirectorioDatos->text());
  r.DirHistoria = Str(ui->E_DirectorioHistoria->text());
  r.DirFormas = Str(ui->E_DirectorioUsuarios->text());
  r.DirSistema = Str(ui->E_DirectorioConfig->text());
  r.DirFormatos = Str(ui->E_DirectorioFormatos->text());
  r.DirReportes = Str(ui->E_DirectorioReportes->text());
  r.DirContabilidad = Str(ui->E_DirectorioContabilidad->text());
  r.EmpresaActiva = Str(ui->Edit_CodeEmpresa->text());
  r.DirManager = Str(ui->E_Manager->text());
  r.Representante = Str(ui->EditRepresentante->text());
  r.RifRepresentante = Str(ui->EditRifRepresentante->text());
  r.TipoConexion = ui->Check_TipoConexion->isChecked();
  r.HostName = Str(ui->HostNameEdit->text());
  // The number edits hold scaled values; NumberOf brings them back to whole numbers, so a port
  // kept as 120050000 is saved as 12005.
  r.MainPort = NumberOf(ui->EditPConexion);
  r.MainIP = Str(ui->EditPDireccion->text());
  r.AdminPort = NumberOf(ui->EditAConexion);
  r.AdminIP = Str(ui->EditADireccion->text());
  r.TimeOut = NumberOf(ui->EditTimeOut);
  r.ActivePing = ui->EnablePingingCheckBox->isChecked();
  r.PingInterval = NumberOf(ui->EditPinging);
  r.Compression = ui->CompressionTrackBar->value();
  r.UserADM = Str(ui->EditUserADM->text());
  r.PasswordADM = Str(ui->EditPasswordADM->text());
  r.UserBD = Str(ui->EditUserBD->text());
  r.PasswordBD = Str(ui->EditPasswordBD->text());
  r.LogoReporte = ui->CheckLogoReporte->isChecked();
  // With no picture the logo is saved as an empty text, so a logo cleared in the editor is cleared
  // in the record too.
  r.Logo = ui->LogoImage->Empty() ? std::string() : ui->LogoImage->Stream();
  if (!SaveCompanyRecord(t, r)) {
    // Another user deleted the row: say so and keep the window (and what
    // was typed) open.
    ui::MessageDlg("TARVEL Engine Error # " + std::to_string(TARVEL_RECNOTFOUND) + " " +
                       os::Cp1252ToUtf8(GetDataEngine().GetErrorString(TARVEL_RECNOTFOUND)),
                   ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  SetModalResult(ui::mrOk);
}

void TConfigMainForm::CancelarBtn002Click() { SetModalResult(ui::mrCancel); }

// ---- folders ---------------------------------------------------------------------------------------

void TConfigMainForm::E_DirectorioPrivadoExit(QLineEdit* Field) {
  // Scrolls a long path back to its beginning.
  Field->setCursorPosition(0);
  const std::string typed = Str(Field->text());
  // The field's tag tells the rule check which folder this is, and ExisteDirectorio is handed in
  // as the test for existence. The result carries an optional error and the text the field should
  // then show.
  const TFolderCheck check = CheckFolderField(typed, ui::TagOf(Field), ExisteDirectorio);
  if (!check.Error) return;
  // The replacement text must be set before the throw, which ends the handler and hands the
  // message to RunHandler.
  Field->setText(Q(check.FieldText));
  throw ErrorMessages(*check.Error);
}

// Lets the user choose a folder for Field. The current folder is restored on the normal path and
// on an exception alike, because relative paths in the program depend on it and the chooser may
// change it.
void TConfigMainForm::S1Click(QLineEdit* Field) {
  const QString working = QDir::currentPath();
  ui::TFormPtr<TDirectorios> chooser(ui::TForm::Create<TDirectorios>(this));
  try {
    chooser->SetDirectoryOnly(true);
    // The delimiter is added before the test, so the chooser opens on what was typed only if that
    // folder exists; otherwise it keeps its own starting place.
    const std::string folder = os::WithTrailingDelimiter(Str(Field->text()));
    if (!Field->text().isEmpty() && ExisteDirectorio(folder))
      chooser->SetFolder(Q(os::NativePathFromUtf8(folder)));
    // A folder the user chose not to create is not written.
    if (chooser->ShowModal() == ui::mrOk && !chooser->Declined())
      Field->setText(Q(os::WithTrailingDelimiter(Str(chooser->Result()))));
  } catch (...) {
    QDir::setCurrent(working);
    throw;
  }
  QDir::setCurrent(working);
}

void TConfigMainForm::SelectDatabaseDirButtonClick() { S1Click(ui->ServerDirectoryEdit); }

// Picks a company from the accounting program's company file and writes its code and folder into
// Edit_CodeEmpresa. The accounting folder must be entered first, because the file is looked for in
// its DataSistema subfolder.
void TConfigMainForm::OvcAttachedButton2Click() {
  const std::string file = os::WithTrailingDelimiter(Str(ui->E_DirectorioContabilidad->text())) +
                           "DataSistema\\k7CEmpresas" + FolderSettings().ExtensionTabla;
  if (!os::FileExists(os::NativePathFromUtf8(file))) {
    ui::MessageDlg(std::string("El archivo de Empresas contables no se encuentra en el directorio especificado."),
                   ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  // The table is reused on each click, so it is closed before its names change.
  LocalTable->Close();
  LocalTable->SetSessionName("");
  LocalTable->SetDatabaseName(os::WithTrailingDelimiter(Str(ui->E_DirectorioContabilidad->text())) + "DataSistema\\");
  LocalTable->SetTableName("k7CEmpresas" + FolderSettings().ExtensionTabla);
  ui::TFormPtr<ui::TForm> picker;
  try {
    LocalTable->Open();
    // The fields the picker's table is declared with: a company file that
    // lacks one is refused ("Field '...' not found").
    for (const char* name : {"CODIGO", "DESCRIPCION", "CONTACTO", "FECHACREACION", "SIGLAS", "NIT", "RIF", "TELEFONO",
                             "TELEFAX", "EMAIL", "WEBSITE", "UBICACION", "DIRDATOS"})
      LocalTable->FieldByName(name);
    picker.reset(MakeWindow(kInfoPickerClass, this));
    // The cast gives null when no window was made or when it lacks this interface; nothing is
    // picked then and the table is simply closed.
    if (auto* info = dynamic_cast<IInfoPicker*>(picker.get())) {
      info->SetMinColumnWidth(100);
      info->SetTitle("INFORMACION DE EMPRESAS");
      info->SetTables(LocalTable, LocalTable);
      info->InitForm();
      info->ReloadFromFirst();
      picker->ShowModal();
      // Empty when the user left without a choice, and the field keeps its text. Locate moves the
      // table back to the chosen row, from which both values are read: code 01 and folder
      // C:\Conta\E1 give "01-C:\Conta\E1\".
      const std::string key = info->SelectedKey();
      if (!key.empty() && LocalTable->Locate("CODIGO", data::TVariant::FromString(key), 0))
        ui->Edit_CodeEmpresa->setText(Q(LocalTable->FieldByName("CODIGO")->AsString() + "-" +
                                    os::WithTrailingDelimiter(LocalTable->FieldByName("UBICACION")->AsString())));
    }
  } catch (...) {
    // Closed on the error path as well, then rethrown so that RunHandler still sees the error.
    LocalTable->Close();
    throw;
  }
  LocalTable->Close();
}

void TConfigMainForm::Check_TipoConexionClick() { SetPageVisible(ui->TabConexion, ui->Check_TipoConexion->isChecked()); }

// ---- logo and user-defined fields ----------------------------------------------------------------

void TConfigMainForm::LogoImageDblClick() {
  // dialog owns the window; editor is a second view of the same object and must not be used after
  // dialog is gone.
  ui::TFormPtr<ui::TForm> dialog(MakeWindow(kPictureEditorClass, this));
  auto* editor = dynamic_cast<IPictureEditor*>(dialog.get());
  if (editor == nullptr) return;
  // An existing logo is copied into the editor, and the placeholder is hidden because its
  // visibility is what stands for "no picture" when the dialog ends.
  if (!ui->LogoImage->Empty()) {
    editor->Imager()->Assign(*ui->LogoImage);
    editor->SetPictureButtonsEnabled(true);
    editor->SetPlaceholderVisible(false);
    editor->EnableOptions(true);
    editor->ShowImagerOptions();
  }
  editor->SetDrawStyleLocked(true);
  // Any other answer leaves the logo as it was. Even after OK only the window changes; the record
  // gets the picture when the user accepts the window.
  if (dialog->ShowModal() != ui::mrOk) return;
  // The placeholder showing after OK means the picture was removed, so the logo is emptied and
  // hidden.
  if (editor->PlaceholderVisible()) {
    ui->LogoImage->Clear();
    ui->LogoImage->SetDrawStyle(ui::TImage::dsStretch);
    ui->LogoImage->setVisible(false);
  } else {
    // The style is saved around Assign, so the logo keeps its own drawing style whatever the
    // editor's picture uses.
    const int style = ui->LogoImage->DrawStyle();
    ui->LogoImage->Assign(*editor->Imager());
    ui->LogoImage->SetDrawStyle(style);
    ui->LogoImage->setVisible(true);
  }
}

void TConfigMainForm::BitBtn1Click() {
  // The question asks whether to cancel, so Yes leaves and No goes on to the configuration window.
  const int answer = ui::MessageDlg(std::string("El proceso de configuración de archivos altera las \r"
                                                "estructuras de las base de datos, por lo que su uso\r"
                                                "debe ser restringido a usuarios inexpertos.\r"
                                                "Desea cancelar la operación ?"),
                                    ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo);
  if (answer == ui::mrYes) return;
  ui::TFormPtr<ui::TForm> form(MakeWindow(kDatabaseConfigClass, this));
  if (form) form->ShowModal();
}

// ---- server connection --------------------------------------------------------------------------

void TConfigMainForm::B_ConnectClick() {
  // Repeats the rule of the disabled button, so the handler does nothing in startup mode however
  // it is reached.
  if (FStartupMode) return;
  if (Trimmed(Str(ui->EditUserADM->text())).empty() || Trimmed(Str(ui->EditPasswordADM->text())).empty()) {
    ui::MessageDlg(std::string("Indique usuario y clave para conectar al servidor."), ui::TMsgDlgType::mtInformation,
                   ui::mbOK);
    return;
  }
  // The settings are filled in before SetActive, which opens the connection with them. The button
  // is disabled after a success, so it cannot change them under a live session.
  k7SConfig->SetRemoteHost(Str(ui->HostNameEdit->text()));
  k7SConfig->SetRemotePort(NumberOf(ui->EditAConexion));
  k7SConfig->SetRemoteAddress(Str(ui->EditADireccion->text()));
  k7SConfig->SetRemoteEncryptionPassword(DataSettings().ClaveRemota);
  const std::string tmp = FolderSettings().DirectorioPrograma + "TMP\\";
  // The session keeps its default private folder when the program has no TMP folder.
  if (ExisteDirectorio(tmp)) k7SConfig->SetPrivateDir(tmp);
  k7SConfig->SetRemoteTimeout(static_cast<std::uint16_t>(NumberOf(ui->EditTimeOut)));
  k7SConfig->SetRemotePing(ui->EnablePingingCheckBox->isChecked());
  k7SConfig->SetRemotePingInterval(static_cast<std::uint16_t>(NumberOf(ui->EditPinging)));
  k7SConfig->SetRemoteCompression(static_cast<std::uint8_t>(ui->CompressionTrackBar->value()));
  k7SConfig->SetRemoteUser(Str(ui->EditUserADM->text()));
  k7SConfig->SetRemotePassword(Str(ui->EditPasswordADM->text()));
  // An error here leaves the handler, so the button stays enabled and the two pages stay hidden,
  // ready for another try.
  k7SConfig->SetActive(true);
  ReloadUsers(std::string(), 0);
  ReloadDatabases(std::string(), 0);
  ui->B_Connect->setText(QStringLiteral("Conectado"));
  ui->B_Connect->setEnabled(false);
  SetPageVisible(ui->TabUsuarios, true);
  SetPageVisible(ui->TabDataBase, true);
}

// Refills the list from the server and shows the chosen entry. Name is the entry to select again
// and Position the row to fall back on; -2 stands for the last row. Needs the active session.
void TConfigMainForm::ReloadUsers(const std::string& Name, int Position) {
  data::TStringList names;
  k7SConfig->GetRemoteUserNames(names);
  ui->UsersListBox->clear();
  std::vector<std::string> entries;
  for (int i = 0; i < names.Count(); ++i) {
    entries.push_back(names.Get(i));
    ui->UsersListBox->addItem(Q(names.Get(i)));
  }
  // With three entries, -2 becomes row 2; with an empty list it becomes -1, which is no row.
  const int row = ReselectIndex(entries, Name, Position == -2 ? static_cast<int>(entries.size()) - 1 : Position);
  ui->UsersListBox->setCurrentRow(row);
  // The list reports clicks only, so a row set by code has to be shown explicitly.
  ShowUser();
}

// Works as ReloadUsers does, with the same meaning of Position, for the database list and its
// fields.
void TConfigMainForm::ReloadDatabases(const std::string& Name, int Position) {
  data::TStringList names;
  k7SConfig->GetRemoteDatabaseNames(names);
  ui->DatabasesListBox->clear();
  std::vector<std::string> entries;
  for (int i = 0; i < names.Count(); ++i) {
    entries.push_back(names.Get(i));
    ui->DatabasesListBox->addItem(Q(names.Get(i)));
  }
  const int row = ReselectIndex(entries, Name, Position == -2 ? static_cast<int>(entries.size()) - 1 : Position);
  ui->DatabasesListBox->setCurrentRow(row);
  ShowDatabase();
}

// Fills the user fields from the server for the selected entry, which also discards anything typed
// but not saved. Adding, editing and cancelling rely on this.
void TConfigMainForm::ShowUser() {
  const std::string name = Selected(ui->UsersListBox);
  // The server never sends a password back: both password fields stay
  // empty, and saving them empty keeps the stored one.
  ui->PasswordEdit->clear();
  ui->EditConfirmPass->clear();
  if (name.empty()) {
    ui->UserNameEdit->clear();
    ui->UserDescriptionMemo->clear();
    ui->AdminCheckBox->setChecked(false);
    // With nothing selected the connection limit shows 100 while a user is being added and 0
    // otherwise.
    SetNumber(ui->EditConexiones, FUserMode == 1 ? 100 : 0);
    return;
  }
  std::string password, description;
  bool admin = false;
  std::uint16_t connections = 0;
  k7SConfig->GetRemoteUser(name, password, description, admin, connections);
  ui->UserNameEdit->setText(Q(name));
  ui->UserDescriptionMemo->setPlainText(Q(description));
  ui->AdminCheckBox->setChecked(admin);
  SetNumber(ui->EditConexiones, connections);
}

// Reads the selected database from the server again, so unsaved changes in the fields are lost;
// with no selection the fields are emptied.
void TConfigMainForm::ShowDatabase() {
  const std::string name = Selected(ui->DatabasesListBox);
  if (name.empty()) {
    ui->DatabaseNameEdit->clear();
    ui->DatabaseDescriptionEdit->clear();
    ui->ServerDirectoryEdit->clear();
    return;
  }
  std::string description, folder;
  k7SConfig->GetRemoteDatabase(name, description, folder);
  ui->DatabaseNameEdit->setText(Q(name));
  ui->DatabaseDescriptionEdit->setText(Q(description));
  ui->ServerDirectoryEdit->setText(Q(folder));
}

void TConfigMainForm::UsersListBoxClick() { ShowUser(); }

void TConfigMainForm::DatabasesListBoxClick() {
  ShowDatabase();
  // Selecting an entry only shows it; the panel is locked until the add or edit button opens it.
  ui->DatabasePanel->setEnabled(false);
}

// Tags 0 to 4 add, edit, delete, save and cancel a user; 6 to 10 do the same for a database; 11
// checks the electronic invoice data; other tags do nothing. The modes tell the save which call to
// make: 1 adds, other values modify.
void TConfigMainForm::AddUserButtonClick(int Tag) {
  switch (Tag) {
    case 0:
      FUserMode = 1;
      ui->UserNameEdit->setReadOnly(false);
      ui->UserNameEdit->clear();
      ui->PasswordEdit->clear();
      ui->EditConfirmPass->clear();
      ui->UserDescriptionMemo->clear();
      ui->AdminCheckBox->setChecked(false);
      SetNumber(ui->EditConexiones, 100);
      ui->UserPanel->setEnabled(true);
      FocusWithHint(ui->UserNameEdit);
      break;
    case 1:
      // Starts from the values on the server. The name is locked because ModifyRemoteUser
      // identifies the user by it.
      ShowUser();
      ui->UserNameEdit->setReadOnly(true);
      ui->UserPanel->setEnabled(true);
      FocusWithHint(ui->UserNameEdit);
      break;
    case 2:
      DeleteUser();
      break;
    case 3:
      SaveUser();
      break;
    case 4:
      // Cancelling reads the selected user back from the server, which undoes what was typed.
      ShowUser();
      ui->UserPanel->setEnabled(false);
      FUserMode = 0;
      break;
    case 6:
      FDatabaseMode = 1;
      ui->DatabaseNameEdit->clear();
      ui->DatabaseDescriptionEdit->clear();
      ui->ServerDirectoryEdit->clear();
      ui->DatabasePanel->setEnabled(true);
      FocusWithHint(ui->DatabaseNameEdit);
      ui->DatabaseNameEdit->setReadOnly(false);
      break;
    case 7:
      // As with users, editing starts from the server's values and the name is locked, since it
      // tells ModifyRemoteDatabase which entry to change.
      ShowDatabase();
      FDatabaseMode = 2;
      ui->DatabasePanel->setEnabled(true);
      FocusWithHint(ui->DatabaseDescriptionEdit);
      ui->DatabaseNameEdit->setReadOnly(true);
      break;
    case 8:
      DeleteDatabase();
      break;
    case 9:
      SaveDatabase();
      break;
    case 10:
      ShowDatabase();
      ui->DatabasePanel->setEnabled(false);
      FDatabaseMode = 0;
      break;
    case 11:
      ValidateElectronicInvoice();
      break;
    default:
      break;
  }
}

void TConfigMainForm::DeleteUser() {
  // The confirmation is about the selected entry, and that entry is what
  // is deleted (not whatever the name field holds after an edit).
  const std::string name = Selected(ui->UsersListBox);
  if (name.empty()) return;
  const int position = ui->UsersListBox->currentRow();
  if (ui::MessageDlg(std::string("Seguro de querrer eliminar el usuario ?"), ui::TMsgDlgType::mtWarning,
                     ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  // The user goes first: if the server refuses, the exception ends the handler and no database
  // rights have been touched.
  k7SConfig->DeleteRemoteUser(name);
  for (const std::string& database : Entries(ui->DatabasesListBox)) {
    try {
      k7SConfig->DeleteRemoteDatabaseUser(database, name);
    } catch (const std::exception&) {
      // A database the user had no rights on: nothing to remove.
    }
  }
  // The deleted name is no longer in the list, so the old row is passed along as the place to
  // select.
  ReloadUsers(name, position);
  ui->UserPanel->setEnabled(false);
}

// Checks the fields, then adds or modifies the user depending on the mode. The panel is locked and
// the mode cleared only after the server has accepted; an error leaves both, so the user can
// correct and save again.
void TConfigMainForm::SaveUser() {
  const std::string name = Str(ui->UserNameEdit->text());
  const std::string password = Str(ui->PasswordEdit->text());
  // The check is told whether a user is being added, because an empty password is acceptable only
  // for an existing user, where it keeps the stored one.
  switch (CheckServerUser(FUserMode == 1, name, password, Str(ui->EditConfirmPass->text()))) {
    case TUserSaveCheck::Incomplete:
      ui::MessageDlg(std::string(kUserIncompleteMessage), ui::TMsgDlgType::mtInformation, ui::mbOK);
      return;
    case TUserSaveCheck::PasswordMismatch:
      ui::MessageDlg(std::string(kUserMismatchMessage), ui::TMsgDlgType::mtConfirmation, ui::mbOK);
      return;
    case TUserSaveCheck::Ok:
      break;
  }
  const std::string description = Str(ui->UserDescriptionMemo->toPlainText());
  const bool admin = ui->AdminCheckBox->isChecked();
  // Limited before the conversion to 16 bits: 250 becomes 100 and a negative number 0.
  const auto connections = static_cast<std::uint16_t>(std::clamp(NumberOf(ui->EditConexiones), 0, 100));
  if (FUserMode == 1) {
    k7SConfig->AddRemoteUser(name, password, description, admin, connections);
    // A new user receives rights on the databases listed in the window; one refusal does not stop
    // the remaining grants.
    for (const std::string& database : Entries(ui->DatabasesListBox)) {
      try {
        k7SConfig->AddRemoteDatabaseUser(database, name, FullRights());
      } catch (const std::exception&) {
        // Each grant stands alone.
      }
    }
  } else {
    k7SConfig->ModifyRemoteUser(name, password, description, admin, connections);
  }
  SetStatus(QStringLiteral("Registro actualizado."));
  // Asks for the saved name again, with the last row as the fallback.
  ReloadUsers(name, -2);
  ui->UserPanel->setEnabled(false);
  FUserMode = 0;
}

void TConfigMainForm::DeleteDatabase() {
  const std::string name = Selected(ui->DatabasesListBox);
  if (name.empty()) return;
  // Tested before the question, so the user is never asked to confirm a deletion that will not be
  // made.
  if (IsProtectedDatabase(name)) {
    ui::MessageDlg(ProtectedDatabaseMessage(name), ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    return;
  }
  const int position = ui->DatabasesListBox->currentRow();
  if (ui::MessageDlg(std::string("Seguro de querrer eliminar la base de datos ?"), ui::TMsgDlgType::mtWarning,
                     ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  k7SConfig->DeleteRemoteDatabase(name);
  // The old row is the fallback, since the deleted name cannot be found again.
  ReloadDatabases(name, position);
  ui->DatabasePanel->setEnabled(false);
}

void TConfigMainForm::SaveDatabase() {
  const std::string name = Str(ui->DatabaseNameEdit->text());
  const std::string description = Str(ui->DatabaseDescriptionEdit->text());
  const std::string folder = Str(ui->ServerDirectoryEdit->text());
  // A new database is opened to the users in the list, the counterpart of what SaveUser does for a
  // new user. Modifying leaves the rights alone.
  if (FDatabaseMode == 1) {
    k7SConfig->AddRemoteDatabase(name, description, folder);
    for (const std::string& user : Entries(ui->UsersListBox)) k7SConfig->AddRemoteDatabaseUser(name, user, FullRights());
  } else {
    k7SConfig->ModifyRemoteDatabase(name, description, folder);
  }
  ReloadDatabases(name, -2);
  ui->DatabasePanel->setEnabled(false);
  FDatabaseMode = 0;
  SetStatus(QStringLiteral("Registro actualizado."));
}

// Only checks and reports; the accept button does not copy these four fields into the company
// record. The rules receive the file test as a function and return the problems as one text, empty
// when there are none.
void TConfigMainForm::ValidateElectronicInvoice() {
  const std::string problems = ElectronicInvoiceProblems(
      Str(ui->Edit_Aprobacion->text()), Str(ui->Edit_CerFile->text()), Str(ui->Edit_KeyFile->text()), Str(ui->Edit_KeySat->text()),
      [](const std::string& PathText) { return os::FileExists(os::NativePathFromUtf8(PathText)); });
  if (!problems.empty())
    ui::MessageDlg(problems, ui::TMsgDlgType::mtWarning, ui::mbOK);
  else
    ui::MessageDlg(std::string("Información Verificada."), ui::TMsgDlgType::mtInformation, ui::mbOK);
}

}  // namespace tarvel::shell

#include "moc_ConfigMainForm.cpp"
