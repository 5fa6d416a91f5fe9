/*
 * Runs the window where the user narrows down bank transactions, and hands the choices to a report
 * as one TBankReportChoices. SetupByOwner fills in the session's dates and arranges the optional
 * rows, FormShow settles the kind boxes, and FillChoices reads the controls once the user is done.
 * Concept, beneficiary and user are kept twice, as visible text and as a code remembered by the
 * picker. For the first two, a change of text clears the code, so the pickers write the text
 * first. BankRecordText and PickFromAccounting are free functions that work without this window.
 */
#include "app/reports/ui/QuenzFiltrarTransaccionesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "app/records/ui/ListLayout.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/core/BankReportBlock.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/ReportText.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "ui_TQuenzFiltrarTransaccionesForm.h"

namespace tarvel::reports {

// Looks up one field by key and returns Fallback if there is no such record. The caller's table
// has its index changed for the search and put back afterwards, but its position may have moved.
std::string BankRecordText(TTarvelTable* Table, const std::string& Key, const char* Field,
                           const std::string& Fallback) {
  const std::string index = Table->IndexName();
  Table->SetIndexName("");
  std::string text = Fallback;
  // The field is read before the index is put back, while the table still stands on the record
  // found.
  if (Table->FindKey({data::TVariant::FromString(Key)})) text = Table->FieldByName(Field)->AsString();
  Table->SetIndexName(index);
  return text;
}

// Builds the mark-all menu and connects the controls. Buttons that share a handler are told apart
// by their tags, which therefore have to agree with the tests in DetalleClick and in the closing
// handler.
TQuenzFiltrarTransaccionesForm::TQuenzFiltrarTransaccionesForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzFiltrarTransaccionesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetTag(22);
  SetHelpContext(52500);
  // The frames are decoration around the boxes, so they go to the back and do not cover them.
  for (QFrame* shape : {ui->SComboOperacion, ui->SEdit_Centro}) shape->lower();
  ui->TipoMonto->setCurrentIndex(0);

  MenuAll = new QMenu(this);
  MenuAll->setObjectName("MenuAll");
  QAction* all = MenuAll->addAction("Marcar Todas");
  all->setObjectName("MarcarTodas1");
  ui::SetTag(all, 1);
  QAction* none = MenuAll->addAction("Desmarcar Todas");
  none->setObjectName("DesmarcarTodas1");
  ui::SetTag(none, 0);
  ui->GroupTipo->setContextMenuPolicy(Qt::CustomContextMenu);
  // exec returns null when the menu is closed without a choice, and the boxes then stay as they
  // are.
  connect(ui->GroupTipo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QAction* chosen = MenuAll->exec(ui->GroupTipo->mapToGlobal(at))) MarcarTodasClick(ui::TagOf(chosen));
  });
  for (QPushButton* b : {ui->DetallarCategorias006, ui->Detalle006})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { DetalleClick(ui::TagOf(b)); }); });
  connect(ui->BInfoProv006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { BInfoProv006Click(); }); });
  connect(ui->DetalleUsuariosDiario006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { DetalleUsuariosDiario006Click(); }); });
  connect(ui->BInfoCentro_006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { BInfoCentro_006Click(); }); });
  // textChanged fires for setText as well as for typing. A text edited by hand thus loses its old
  // code, and a picker has to set the code after the text.
  connect(ui->EditConcepto, &QLineEdit::textChanged, this, [this] { FCodigoConcepto.clear(); });
  connect(ui->EditBeneficiario, &QLineEdit::textChanged, this, [this] { FCodigoBeneficiario.clear(); });
  // Tag 1 confirms; another tag cancels.
  for (QPushButton* b : {ui->B_Iniciar015, ui->B_Cancelar002})
    connect(b, &QPushButton::clicked, this, [this, b] { SetModalResult(ui::TagOf(b) == 1 ? ui::mrOk : ui::mrCancel); });
  connect(ui->ComboOperacion, &ui::TwwDBComboBox::OnDropDown, this, [this] { FLookupDropped = true; });
  connect(ui->ComboOperacion, &ui::TwwDBComboBox::OnCloseUp, this, [this] { FLookupDropped = false; });
  // These two boxes are cleared as a whole from the keyboard, which eventFilter does.
  ui->ActualUser->installEventFilter(this);
  ui->Edit_CentroDeCosto->installEventFilter(this);
}

TQuenzFiltrarTransaccionesForm::~TQuenzFiltrarTransaccionesForm() = default;

// The order is part of the contract: FillChoices copies box i to Tipos[i], so a box moved here
// changes the meaning of the report's flags.
std::array<QCheckBox*, 6> TQuenzFiltrarTransaccionesForm::KindBoxes() const {
  return {ui->Check_Cheques,  ui->Check_Debitos,        ui->Check_Depositos,
          ui->Check_Creditos, ui->Check_DebitoBancario, ui->CheckTransferencias};
}

std::array<QRadioButton*, 6> TQuenzFiltrarTransaccionesForm::StatusButtons() const {
  return {ui->RadioStatus0, ui->RadioStatus1, ui->RadioStatus2, ui->RadioStatus3, ui->RadioStatus4, ui->RadioStatus5};
}

// The position of the chosen button in StatusButtons, or -1 when none is checked.
int TQuenzFiltrarTransaccionesForm::StatusIndex() const {
  const auto buttons = StatusButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

// The edit holds its number in ten-thousandths: 125000 is an amount of 12.5.
double TQuenzFiltrarTransaccionesForm::Monto() const {
  return static_cast<double>(ui->EditMonto->InitText()) / 10000.0;
}

// Prepares the window for an owner that needs just an accept button. That button is centred first;
// ArrangeRows then changes its height on the window but not its horizontal place.
void TQuenzFiltrarTransaccionesForm::SetupByOwner() {
  ui->Edit_Desde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
  ui->Edit_Hasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
  SetControlVisible(ui->B_Cancelar002, false);
  ui->B_Iniciar015->setText("&Aceptar");
  ui->B_Iniciar015->move((width() - ui->B_Iniciar015->width()) / 2, ui->B_Iniciar015->y());
  const shell::TPolicyFlags& second = shell::UserModuleGlobals().BancosAvanzadas;
  ArrangeRows(second[4], second[5]);
  // isHidden asks for the box's own flag, which ArrangeRows has just set. isVisible would also be
  // false while the window itself is not shown.
  if (!ui->ComboOperacion->isHidden()) BindClasificaciones();
}

// Closes the gaps left by the two optional rows. A shown row moves the cursor down by its box
// height plus 10, and a hidden one adds the same amount to what the window loses. With boxes 24
// high, hiding the first row puts the second in its place and makes the window 34 lower.
void TQuenzFiltrarTransaccionesForm::ArrangeRows(bool Clasificacion, bool Centro) {
  struct TRow {
    QLabel* Label;
    QWidget* Box;
    QFrame* Shape;
    QWidget* Extra;
    int Offset;
    bool Shown;
  };
  const TRow rows[] = {
      {ui->L_Calsificacion, ui->ComboOperacion, ui->SComboOperacion, ui->CheckActClasifica, 2, Clasificacion},
      {ui->LEdit_Centro, ui->Edit_CentroDeCosto, ui->SEdit_Centro, ui->BInfoCentro_006, 0, Centro}};
  const bool flat = shell::SessionSettings().MostrarSombras;
  int cursor = ui->ComboOperacion->y(), removed = 0;
  for (const TRow& row : rows) {
    row.Label->setVisible(row.Shown);
    row.Label->move(row.Label->x(), cursor + 3);
    row.Box->setVisible(row.Shown);
    row.Box->move(row.Box->x(), cursor);
    row.Shape->setVisible(row.Shown && flat);
    row.Shape->move(row.Shape->x(), cursor + 5);
    row.Extra->setVisible(row.Shown);
    row.Extra->move(row.Extra->x(), cursor + row.Offset);
    if (row.Shown)
      cursor += row.Box->height() + 10;
    else
      removed += row.Box->height() + 10;
  }
  ui->B_Iniciar015->move(ui->B_Iniciar015->x(), cursor + 10);
  ui->B_Cancelar002->move(ui->B_Cancelar002->x(), cursor + 10);
  // Taken off the present height, so a second call with a hidden row would shrink the window
  // again.
  resize(width(), height() - removed);
  const std::string name = shell::SessionSettings().NameClasificacion.empty()
                               ? std::string("Clasificación")
                               : shell::SessionSettings().NameClasificacion;
  ui->L_Calsificacion->setText(ToQ(name + " :"));
}

// Loads the classifications into the box and their codes into a list with the same positions,
// which is how ChosenClasificacion gets from a selection to its code. An error ends the loading
// quietly, and the entries read so far remain.
void TQuenzFiltrarTransaccionesForm::BindClasificaciones() {
  ui->ComboOperacion->clear();
  FClasificacionCodigos.clear();
  TTarvelTable table(nullptr);
  try {
    shell::OpenDataTable(&table, "Sclasificacion");
    table.SetIndexName("FCL_KEYNOMBRE");
    for (table.First(); !table.Eof(); table.Next()) {
      ui->ComboOperacion->addItem(ToQ(table.FieldByName("FCL_NOMBRE")->AsString()));
      FClasificacionCodigos.push_back(table.FieldByName("FCL_CODIGO")->AsString());
    }
    table.Close();
  } catch (...) {
  }
  if (ui->ComboOperacion->count() > 0) ui->ComboOperacion->setCurrentIndex(0);
}

// Gives a classification if its check box is ticked, the list is enabled and the selection has a
// code. Otherwise it returns false and leaves both arguments untouched.
bool TQuenzFiltrarTransaccionesForm::ChosenClasificacion(std::string& Code, std::string& Name) const {
  const int i = ui->ComboOperacion->currentIndex();
  if (!ui->CheckActClasifica->isChecked() || !ui->ComboOperacion->isEnabled() || i < 0 ||
      i >= static_cast<int>(FClasificacionCodigos.size()))
    return false;
  Code = FClasificacionCodigos[i];
  Name = ui->ComboOperacion->currentText().toStdString();
  return true;
}

void TQuenzFiltrarTransaccionesForm::FormShow() {
  TEForm::FormShow();
  // Without bank debits the boxes below move up into the gap. Each one is placed from the new
  // position of the box above it, so the order of the moves matters, and the flag has to be set
  // before the window is shown.
  if (!FMostrarDebitoBancario) {
    ui->Check_DebitoBancario->hide();
    ui->Check_Depositos->move(ui->Check_Depositos->x(), ui->Check_DebitoBancario->y());
    ui->Check_Creditos->move(ui->Check_Creditos->x(), ui->Check_Depositos->y() + ui->Check_Depositos->height() + 5);
    ui->CheckTransferencias->move(ui->CheckTransferencias->x(),
                                  ui->Check_Creditos->y() + ui->Check_Creditos->height() + 5);
  }
  ui->LabelProveedor->setText(ToQ(MenuTitleOf("Menu_Proveedores", "&Proveedores") + " :"));
}

void TQuenzFiltrarTransaccionesForm::MarcarTodasClick(int ItemTag) {
  for (QCheckBox* box : ui->GroupTipo->findChildren<QCheckBox*>()) box->setChecked(ItemTag == 1);
}

// Picks a concept for tag 0 and a beneficiary otherwise. The accounting list comes first; the
// bank's own list is used when AccountingPicker declines.
void TQuenzFiltrarTransaccionesForm::DetalleClick(int Tag) {
  if (AccountingPicker(Tag)) return;
  shell::TBancosFiles* bancos = shell::BancosFiles();
  std::string key;
  {
    ui::TFormPtr<records::TQuenzInfoGroupForm> list(ui::TForm::Create<records::TQuenzInfoGroupForm>(
        this, records::ListWindowRow(Tag == 0 ? shell::kBankConceptsWindowClass : records::kBeneficiariesListClass)));
    list->HideDetailButton = true;
    list->OpenInquiry(true, "");
    key = list->ChosenKey();
  }
  if (key.empty()) return;
  if (Tag == 0) {
    // The text goes in first because its change signal clears the code, which the next statement
    // sets.
    ui->EditConcepto->setText(ToQ(BankRecordText(bancos->FBC_CONCEPTO, key, "FBC_DESCRIPCION")));
    FCodigoConcepto = key;
  } else {
    ui->EditBeneficiario->setText(ToQ(BankRecordText(bancos->FBB_BENEFICIA, key, "FBB_DESCRIPCION")));
    FCodigoBeneficiario = key;
  }
}

// Returns true when accounting has dealt with the click, even if the user picked nothing, so that
// a second list does not open after a cancel. False sends the caller to the bank's own list.
bool TQuenzFiltrarTransaccionesForm::AccountingPicker(int Tag) {
  // The accounting pickers when the package is there (the mask is loaded
  // by the pick).
  if (!shell::SistemaFiles() || !shell::AccountingInstalled()) return false;
  const shell::TPolicyFlags& first = shell::UserModuleGlobals().BancosBasicas;
  if (Tag == 0 ? first[28] : first[29]) return false;
  TTarvelTable* table = Tag == 0 ? shell::BancosFiles()->DbCuentasContab : shell::BancosFiles()->DbAuxiliarContab;
  const TAccountingPick pick = PickFromAccounting(this, table, Tag == 0 ? "k7CCuentas" : "k7CAuxiliares",
                                                  Tag == 0 ? "Información de cuentas" : "Información de Terceros",
                                                  Tag == 0);
  if (!pick.Found) return true;
  if (Tag == 0) {
    ui->EditConcepto->setText(ToQ(pick.Descripcion));
    FCodigoConcepto = pick.Key;
  } else {
    ui->EditBeneficiario->setText(ToQ(pick.Descripcion));
    FCodigoBeneficiario = pick.Key;
  }
  return true;
}

// Shows an accounting table for picking and returns copies of the chosen record's texts, as the
// table is closed again on return. Callers test Found and not Key: Key may be filled although its
// record was not found.
TAccountingPick PickFromAccounting(QWidget* Owner, TTarvelTable* Table, const std::string& Base,
                                   const std::string& Title, bool Mask) {
  TAccountingPick pick;
  shell::TSistemaFiles* files = shell::SistemaFiles();
  if (!files) return pick;
  const std::string mask = files->GetAccountFormat();
  files->OpenTable(Table, Base + ".DAT", shell::AccountingDataFolder(), nullptr, true);
  // Closes the table on each way out from here on. It is declared before the list window, so the
  // window is destroyed first and does not outlive its open table.
  struct TCloser {
    TTarvelTable* T;
    ~TCloser() { T->Close(); }
  } closer{Table};
  ui::TFormPtr<records::TQuenzInfoForm> list(ui::TForm::Create<records::TQuenzInfoForm>(Owner));
  list->WindowTitle = Title;
  list->setWindowTitle(ToQ(Title));
  Table->First();
  if (Table->Eof()) {
    list->ShowStandardMessage(9);
    return pick;
  }
  // Accounts have a code format, which serves both as the starting search text and as the mask;
  // the auxiliaries go without.
  if (Mask) {
    list->SearchMode = 100;
    list->InitialSearchText = mask;
    list->CodeMask = mask;
  }
  list->Table = Table;
  list->MasterTable = Table;
  if (!list->InitForm(list.get())) return pick;
  list->ReloadFromFirst(true);
  list->ShowModal();
  pick.Key = list->SelectedKey();
  if (pick.Key.empty() || !Table->FindKey({data::TVariant::FromString(pick.Key)})) return pick;
  pick.Found = true;
  pick.Codigo = Table->FieldByName("CODIGO")->AsString();
  pick.Descripcion = Table->FieldByName("DESCRIPCION")->AsString();
  return pick;
}

// Takes the supplier's key itself as the text, so no separate code is kept. An inquiry that fails
// is dropped quietly, and the box keeps its content.
void TQuenzFiltrarTransaccionesForm::BInfoProv006Click() {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kSuppliersWindowClass, this);
  if (!made) return;
  made.Window->SetHideDetails(true);
  try {
    made.Window->OpenInquiry(true, "");
  } catch (...) {
    return;
  }
  const std::string key = made.Window->ChosenKey();
  if (!key.empty()) ui->EditProveedores->setText(ToQ(key));
}

void TQuenzFiltrarTransaccionesForm::DetalleUsuariosDiario006Click() {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  if (!files) return;
  ui->ActualUser->clear();
  ui::TFormPtr<records::TQuenzInfoForm> list(ui::TForm::Create<records::TQuenzInfoForm>(this));
  list->WindowTitle = "INFORMACION DE USUARIOS";
  list->setWindowTitle(ToQ(list->WindowTitle));
  list->Table = files->F_USUARIOS;
  list->MasterTable = files->F_USUARIOS;
  if (!list->InitForm(list.get())) return;
  list->ReloadFromFirst(true);
  list->ShowModal();
  const std::string key = list->SelectedKey();
  if (key.empty()) return;
  TTarvelTable* users = files->F_USUARIOS;
  if (!users->FindKey({data::TVariant::FromString(key)})) return;
  ui->ActualUser->setText(ToQ(users->FieldByName("Nombre")->AsString()));
  FCodigoUsuario = users->FieldByName("Code")->AsString();
}

// Offers the cost centres of accounting and accepts one that is marked for movement. Another
// centre brings a warning and leaves the box as it was.
void TQuenzFiltrarTransaccionesForm::BInfoCentro_006Click() {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  if (!files) return;
  // Declared before the list window, which keeps a pointer to it, so the table is still there when
  // the window is destroyed.
  TTarvelTable centres(nullptr);
  ui::TFormPtr<records::TQuenzInfoForm> list(ui::TForm::Create<records::TQuenzInfoForm>(this));
  list->WindowTitle = "INFORMACION DE CENTROS DE COSTO";
  list->setWindowTitle(ToQ(list->WindowTitle));
  list->MinColumnWidth = 200;
  files->OpenTable(&centres, "k7CCostos.DAT", shell::AccountingDataFolder(), nullptr, true);
  centres.Refresh();
  centres.First();
  if (centres.Eof()) {
    list->ShowStandardMessage(9);
    return;
  }
  list->Table = &centres;
  list->MasterTable = &centres;
  if (!list->InitForm(list.get())) return;
  list->ReloadFromFirst(true);
  list->ShowModal();
  const std::string key = list->SelectedKey();
  if (key.empty() || !centres.FindKey({data::TVariant::FromString(key)})) return;
  if (!centres.FieldByName("MOVIMIENTO")->AsBoolean()) {
    ui::MessageDlg(std::string("El centro de costo debe ser de movimiento"), ui::TMsgDlgType::mtWarning, ui::mbOK);
    return;
  }
  ui->Edit_CentroDeCosto->setText(ToQ(key));
}

// Copies the controls into the report's choices without checking them; the dates go as typed. A
// text typed by hand arrives with an empty concept or beneficiary code, which tells it from a
// picked one.
void TQuenzFiltrarTransaccionesForm::FillChoices(TBankReportChoices& c) const {
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  const auto kinds = KindBoxes();
  for (std::size_t i = 0; i < kinds.size(); ++i) c.Tipos[i] = kinds[i]->isChecked();
  c.FechaDesde = text(ui->Edit_Desde);
  c.FechaHasta = text(ui->Edit_Hasta);
  c.UsuarioTexto = text(ui->ActualUser);
  c.UsuarioCodigo = FCodigoUsuario;
  c.Status = StatusIndex();
  c.Documento = text(ui->Edit_Documento);
  c.Monto = Monto();
  c.TipoMonto = ui->TipoMonto->currentIndex();
  c.BeneficiarioTexto = text(ui->EditBeneficiario);
  c.BeneficiarioCodigo = FCodigoBeneficiario;
  c.ConceptoTexto = text(ui->EditConcepto);
  c.ConceptoCodigo = FCodigoConcepto;
  c.Proveedor = text(ui->EditProveedores);
  c.Centro = text(ui->Edit_CentroDeCosto);
  // The code and the name are written only when this comes out true; otherwise c keeps what it had
  // there.
  c.ConClasificacion = ChosenClasificacion(c.ClasificacionCodigo, c.ClasificacionNombre);
}

// Clears a picked value as a whole, since a name or centre with its last letter removed would no
// longer match a record. Returning true keeps the key from the box, which would otherwise edit the
// text as well.
bool TQuenzFiltrarTransaccionesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (Watched == ui->ActualUser && key == Qt::Key_Backspace) {
      ui->ActualUser->clear();
      // The name has no change signal connected to its code, so the two are cleared together here.
      FCodigoUsuario.clear();
      return true;
    }
    if (Watched == ui->Edit_CentroDeCosto && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
      ui->Edit_CentroDeCosto->clear();
      return true;
    }
  }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzFiltrarTransaccionesForm.cpp"
