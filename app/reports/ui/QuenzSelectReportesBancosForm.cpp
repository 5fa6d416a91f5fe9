/*
 * Collects the choices for two bank reports, transactions and transactions by concept, and writes
 * them into the report's block. CreateReporte must come first: it sets the kind, and
 * SetupReportWindow then takes titles from the list layouts, fits the panels to the rows in use
 * and makes Filtro. The first FormShow puts in a preset code, and the pickers fill the range boxes
 * with a code or a description, as FOrdenReporte tells. On a run, Choices reads the boxes and
 * Filtro, and FillReportBlock passes the result on. FormClose drops the helper windows before it
 * closes the tables.
 */
#include "app/reports/ui/QuenzSelectReportesBancosForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/records/ui/ListLayout.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltrarTransaccionesForm.h"
#include "app/reports/ui/ReportText.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/NumberText.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "ui_TQuenzSelectReportesBancosForm.h"

namespace tarvel::reports {


TQuenzSelectReportesBancosForm::TQuenzSelectReportesBancosForm(QWidget* owner) : TQuenzSelectReportesForm(owner), ui(std::make_unique<Ui::TQuenzSelectReportesBancosForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  SetTag(3);
  for (QFrame* shape : {ui->ShapeTipo, ui->ShapeCategoria}) shape->lower();
  BindFrame(ui->B_Salida005);
  // clicked is emitted for the user's clicks and not for setChecked, so code that checks one of
  // these buttons must call the matching handler itself, as FormShow does.
  for (QRadioButton* b : {ui->Orden_Codigo, ui->Orden_Nombre, ui->Orden_Fecha})
    connect(b, &QRadioButton::clicked, this, [this, b] { Orden_CodigoClick(b); });
  for (QRadioButton* b : {ui->Vencidas0, ui->Vencidas1})
    connect(b, &QRadioButton::clicked, this, [this] { GroupVencidasClick(); });
  // CheckExpresarClick reads both boxes, so it runs after the shared currency routine has dealt
  // with them.
  connect(ui->CheckMoneda, &QCheckBox::clicked, this, [this] {
    CurrencyBoxClick(ui->CheckMoneda, ui->CheckExpresar);
    CheckExpresarClick();
  });
  connect(ui->CheckExpresar, &QCheckBox::clicked, this, [this] { CheckExpresarClick(); });
  for (QPushButton* b : {ui->DetalleCategoria006, ui->DetalleAutorizados006})
    connect(b, &QPushButton::clicked, this,
            [this, b] { shell::RunHandler([this, b] { DetalleAutorizados006Click(b); }); });
  connect(ui->ComboMonedas, &ui::TwwDBComboBox::OnDropDown, this, [this] {
    FLookupDropped = true;
    ui->ComboMonedas->update();
  });
  connect(ui->ComboMonedas, &ui::TwwDBComboBox::OnCloseUp, this, [this] { FLookupDropped = false; });
  connect(ui->B_Filtros007, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Filtros007Click(); }); });
}

TQuenzSelectReportesBancosForm::~TQuenzSelectReportesBancosForm() = default;

// Before CreateReporte the kind is still 0, and the transactions report then stands in so that a
// report number can be worked out. isHidden is used because isVisible would be false for every
// control until the window itself is shown.
TReportFrameSettings TQuenzSelectReportesBancosForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kBankLibrary;
  TBankReportChoices run;
  run.Kind = FGrupoReporte == 0 ? kBankTransactionsReport : FGrupoReporte;
  run.OrdenFecha = !ui->Orden_Fecha->isHidden() && ui->Orden_Fecha->isChecked();
  s.Report = BankReportNumber(run);
  s.MarginsGroup = 8;
  s.NameMaxLength = 15;
  s.WarnedFormats = {2, 3, 4, 6};
  return s;
}

// Stores the kind and runs the set-up that the earlier call skipped. Filtro is made only on this
// path, and Choices uses it without a null check, so this must come before any run.
void TQuenzSelectReportesBancosForm::CreateReporte(int ReportKind) {
  FGrupoReporte = static_cast<std::uint8_t>(ReportKind);
  SetupReportWindow();
}

// The code is read only at the first showing, so it must be set before that. Even an empty code
// marks the window as opened from elsewhere, which makes FormClose call Keep on the tables.
void TQuenzSelectReportesBancosForm::SetPresetCode(const std::string& Code) {
  FPresetCode = Code;
  FDesdeInfo = true;
}

// Matters only for the transactions report, where it sends the preset code to the beneficiaries'
// side instead of the bank accounts' side.
void TQuenzSelectReportesBancosForm::SetBeneficiaryMode(int Flag) { FBeneficiaryMode = Flag != 0; }

// Sets up the window in a fixed order: titles from the layouts, row visibility, panel sizes, the
// texts for the kind, then the base set-up and the button stack. Later steps use earlier results:
// the groups below the buttons need their final places, and the export name needs the caption.
void TQuenzSelectReportesBancosForm::SetupReportWindow() {
  // The frame's creation runs this before the kind is known: the set-up
  // proper waits for CreateReporte.
  if (FGrupoReporte == 0) return;
  const TSetupReads reads;  // each table and layout read once
  FModuleTables.Open({TModuleTables::TModule::Sistema, TModuleTables::TModule::Bancos});
  // The bank accounts list's titles and detail menu, read from its
  // layout; the list itself is made at the first bank pick (MakeBancosList).
  {
    const records::TListLayout banks = records::TListLayout::Read(shell::kBanksWindowClass);
    FTituloCuenta = banks.FieldTitle("FB_NOCUENTA");
    FTituloBanco = banks.FieldTitle("FB_DESCRIPCION");
    FTituloTelefonos = banks.FieldTitle("FB_TELEFONOS");
    FTituloStatus = banks.FieldTitle("FB_STATUS");
    FBancosHerramienta9 = banks.HasToolItem(9);
  }
  // The beneficiaries' or the concepts' titles, from their list's layout.
  const bool flat = shell::SessionSettings().MostrarSombras;
  if (FGrupoReporte == kBankTransactionsReport) {
    const records::TListLayout list = records::TListLayout::Read(records::kBeneficiariesListClass);
    FTituloBeneficiarioCodigo = list.FieldTitle("FBB_CODIGO");
    FTituloBeneficiario = list.FieldTitle("FBB_DESCRIPCION");
  } else {
    const records::TListLayout list = records::TListLayout::Read(shell::kBankConceptsWindowClass);
    FTituloConceptoCodigo = list.FieldTitle("FBC_CODIGO");
    FTituloConcepto = list.FieldTitle("FBC_DESCRIPCION");
    // An empty title takes away the whole row, label, box and shape together. The shape also needs
    // the session's MostrarSombras. The type row follows the same rule.
    const std::string categoria = list.FieldTitle("FBC_CATEGORIA");
    ui->LabelCategoria->setText(ToQ(categoria));
    ui->LabelCategoria->setVisible(!categoria.empty());
    ui->EditCategoria->setVisible(!categoria.empty());
    ui->ShapeCategoria->setVisible(!categoria.empty() && flat);
    const std::string tipo = list.FieldTitle("FBC_TIPOCONCEPTO");
    ui->LabelTipo->setText(ToQ(tipo));
    ui->LabelTipo->setVisible(!tipo.empty());
    ui->ComboTipo->setVisible(!tipo.empty());
    ui->ShapeTipo->setVisible(!tipo.empty() && flat);
    if (!tipo.empty()) {
      // The box stays disabled unless the layout has a choice list for this field, and Choices
      // takes a type only from an enabled box. "<Todas>" is added last and selected: with three
      // types at 0 to 2 it sits at 3, which Choices reads as no type filter.
      ui->ComboTipo->setEnabled(false);
      for (const records::TLayoutControl& c : list.Controls())
        if (c.Values.FieldName == "FBC_TIPOCONCEPTO" && c.Kind == records::ckChoiceList) {
          for (const std::string& item : c.Elements) ui->ComboTipo->addItem(ToQ(item));
          ui->ComboTipo->addItem("<Todas>");
          ui->ComboTipo->setCurrentIndex(ui->ComboTipo->count() - 1);
          ui->ComboTipo->setEnabled(true);
          break;
        }
    }
  }
  // The designed captions stay when a title is empty. For the concepts report these bank titles
  // are replaced further down by the concept titles.
  if (!FTituloCuenta.empty()) ui->Orden_Codigo->setText(ToQ(FTituloCuenta));
  if (!FTituloBanco.empty()) ui->Orden_Nombre->setText(ToQ(FTituloBanco));
  ui->GroupBoxActivos->setTitle(ToQ(FTituloStatus));
  ui->GroupBoxActivos->setVisible(!FTituloStatus.empty());
  const bool concepts = FGrupoReporte == kBankConceptsReport;
  // Without the type and category rows (kind 1) the boxes take the panel's width.
  if (!concepts)
    for (QCheckBox* box : {ui->CheckDetalle, ui->CheckConceptos}) box->resize(ui->PanelDesde->width() - 2 * box->x(), box->height());
  // Shown boxes are stacked from the first one's top with a gap of 4, and each hidden box adds its
  // height and gap to the amount removed. With two hidden boxes 17 high, that is 2 x 21 = 42.
  int top = ui->CheckDetalle->y(), removed = 0;
  for (const auto& [box, shown] : {std::pair{ui->CheckDetalle, true}, std::pair{ui->CheckConceptos, true},
                                   std::pair{ui->CheckConvenios, concepts}, std::pair{ui->CheckPagos, concepts}}) {
    box->setVisible(shown);
    if (shown) {
      box->move(box->x(), top);
      top += box->height() + 4;
    } else {
      removed += box->height() + 4;
    }
  }
  // The panel shrinks before the currency group's height is added to the removed amount, because
  // that height is not part of this panel. Without currencies the panel moves up into the group's
  // place, and the back panel and the window shrink by the full sum.
  ui->PanelDesde->resize(ui->PanelDesde->width(), ui->PanelDesde->height() - removed);
  const bool currencies = shell::SessionSettings().FlagMonedas && !concepts;
  ui->GroupMonedas->setVisible(currencies);
  if (!currencies) {
    removed += ui->GroupMonedas->height();
    ui->PanelDesde->move(ui->PanelDesde->x(), ui->GroupMonedas->y());
  }
  ui->PanelBack->resize(ui->PanelBack->width(), ui->PanelBack->height() - removed);
  resize(width(), height() - removed);
  ui->CheckFactorCambio->hide();
  if (!concepts) {
    ui->CheckExpresar->setText("Expresar todos los montos en moneda local");
    SetCaption(ToQ(records::TQuenzInfoGroupForm::MenuTitle("MenuR_BancosTransacciones", "&Transacciones", true)));
    SetHelpContext(53500);
    ui->Orden_Fecha->show();
    SetupFilter();
  } else {
    SetCaption(ToQ(records::TQuenzInfoGroupForm::MenuTitle("MenuR_BancosConceptos", "Transacciones por Conceptos",
                                                            true)));
    SetHelpContext(54000);
    // The filter is made here too, although its button is hidden for this report, because Choices
    // reads it for both kinds.
    SetupFilter();
    ui->CheckConceptos->setText("Detallar Transacciones");
    ui->CheckDetalle->setText("Agrupar por Categoria");
    ui->CheckDetalle->setChecked(true);
    if (!FTituloConceptoCodigo.empty()) ui->Orden_Codigo->setText(ToQ(FTituloConceptoCodigo));
    if (!FTituloConcepto.empty()) ui->Orden_Nombre->setText(ToQ(FTituloConcepto));
    ui->GroupBoxFechas->show();
    ui->Edit_FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
    ui->Edit_FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
    ui->CheckConvenios->hide();
    ui->CheckPagos->hide();
    // Accounting mode.
    FModoContable = !shell::UserModuleGlobals().BancosBasicas[28] && shell::AccountingInstalled();
    // In this mode the range is picked from accounting accounts, so the concept type and category
    // rows go away. Hiding ComboTipo also switches off the type filter, since Choices tests for
    // it. CheckConceptos moves up into the hidden box's place.
    if (FModoContable) {
      ui->CheckDetalle->hide();
      ui->CheckConceptos->move(ui->CheckConceptos->x(), ui->CheckDetalle->y());
      // The category's label goes with its box.
      for (QWidget* w : std::initializer_list<QWidget*>{ui->ComboTipo, ui->LabelTipo, ui->ShapeTipo, ui->EditCategoria, ui->ShapeCategoria,
                                                        ui->LabelCategoria})
        w->hide();
    }
  }
  TQuenzSelectReportesForm::SetupReportWindow();
  SetControlVisible(ui->B_Filtros007, !concepts);
  StackButtons({ui->B_Impresora004, ui->B_Filtros007, ui->B_Exportar019, ui->B_Salida005});
  // Both groups get the same top, 10 below the last button. GroupVencidas is hidden for concepts,
  // the kind for which the dates are shown.
  const int below = ui->B_Salida005->y() + ui->B_Salida005->height() + 10;
  ui->GroupBoxFechas->move(ui->GroupBoxFechas->x(), below);
  ui->GroupVencidas->move(ui->GroupVencidas->x(), below);
  SetExportName(ToQ(shell::TrimChars(Caption().toStdString(), true, 0)));
  BindMonedas(ui->ComboMonedas, TNoCurrency::EditText);
}

void TQuenzSelectReportesBancosForm::SetupFilter() {
  Filtro = ui::TForm::Create<TQuenzFiltrarTransaccionesForm>(this);
  Filtro->SetupByOwner();
  ui->GroupVencidas->setVisible(FGrupoReporte == kBankTransactionsReport);
  ui->Vencidas0->setText(ToQ(MenuTitleOf("Menu_Bancos", "&Bancos")));
  ui->Vencidas1->setText(ToQ(MenuTitleOf("Menu_Beneficiarios", "B&eneficiarios")));
}

// The range boxes and their buttons are enabled at every showing, but the range is cleared and
// preset only at the first, so what the user entered is still there when the window shows again.
void TQuenzSelectReportesBancosForm::FormShow() {
  TQuenzSelectReportesForm::FormShow();
  for (QWidget* w : std::initializer_list<QWidget*>{ui->EditDesde, ui->EditHasta, ui->DetalleCategoria006, ui->DetalleAutorizados006})
    w->setEnabled(true);
  if (FShownOnce) return;
  FShownOnce = true;
  ui->EditDesde->clear();
  ui->EditHasta->clear();
  // For transactions outside beneficiary mode, a preset "0102" goes to FInfoCuenta. Otherwise it
  // goes to FInfoCodigo, which for transactions also switches the window to beneficiaries.
  if (!FPresetCode.empty()) {
    if (FGrupoReporte == kBankTransactionsReport && !FBeneficiaryMode)
      FInfoCuenta = FPresetCode;
    else
      FInfoCodigo = FPresetCode;
  }
  if (!FInfoCuenta.empty() || !FInfoCodigo.empty()) {
    // setChecked does not emit clicked, so the handler is called by hand. It empties both range
    // boxes, which is why the code is written into them only afterwards.
    if (!FInfoCodigo.empty() && FGrupoReporte == kBankTransactionsReport) {
      ui->Vencidas1->setChecked(true);
      GroupVencidasClick();
    }
    ui->EditDesde->setText(ToQ(FInfoCuenta + FInfoCodigo));
    ui->EditHasta->setText(ToQ(FInfoCuenta + FInfoCodigo));
  }
}

// The bank list and the filter are deleted before the tables are closed. An exception from
// CloseInquiry is swallowed so that the rest of the closing still takes place. Keep has to come
// before Close.
void TQuenzSelectReportesBancosForm::FormClose(ui::TCloseAction& Action) {
  if (BancosList) {
    try {
      BancosList->CloseInquiry();
    } catch (...) {
    }
    delete BancosList.data();
  }
  if (Filtro) delete Filtro.data();
  if (FDesdeInfo) FModuleTables.Keep();
  FModuleTables.Close();
  TQuenzSelectReportesForm::FormClose(Action);
}

// The button's Tag becomes the order: 0 makes the pickers return codes, and any other value makes
// them return descriptions.
void TQuenzSelectReportesBancosForm::Orden_CodigoClick(QObject* Sender) {
  FOrdenReporte = static_cast<std::uint8_t>(ui::TagOf(Sender));
}

// Empties the range, since a bank account is no limit for beneficiaries nor the reverse, and
// renames the two order buttons. Choices later takes the report's code and name titles from those
// captions.
void TQuenzSelectReportesBancosForm::GroupVencidasClick() {
  ui->EditDesde->clear();
  ui->EditHasta->clear();
  ui->CheckConceptos->setEnabled(true);
  const bool banks = ui->Vencidas0->isChecked();
  const std::string code = banks ? FTituloCuenta : FTituloBeneficiarioCodigo;
  const std::string name = banks ? FTituloBanco : FTituloBeneficiario;
  if (!code.empty()) ui->Orden_Codigo->setText(ToQ(code));
  if (!name.empty()) ui->Orden_Nombre->setText(ToQ(name));
}

// The box can be ticked only while both currency boxes are checked, and any change to either
// clears it.
void TQuenzSelectReportesBancosForm::CheckExpresarClick() {
  ui->CheckFactorCambio->setEnabled(ui->CheckMoneda->isChecked() && ui->CheckExpresar->isChecked());
  ui->CheckFactorCambio->setChecked(false);
}

// Tag 0 fills the lower limit, any other the upper one. A cancelled pick returns an empty text and
// leaves the box alone. Picking "A1" as lower limit with the upper empty sets both to "A1"; an
// upper limit already there is kept.
void TQuenzSelectReportesBancosForm::DetalleAutorizados006Click(QObject* Sender) {
  const int tag = ui::TagOf(Sender);
  QLineEdit* box = tag == 0 ? ui->EditDesde : ui->EditHasta;
  std::string text;
  if (FGrupoReporte == kBankConceptsReport)
    text = FModoContable ? PickAccount() : PickListed(false);
  else
    text = ui->Vencidas0->isChecked() ? PickBank() : PickListed(true);
  if (!text.empty()) box->setText(ToQ(text));
  if (tag == 0 && ui->EditHasta->text().isEmpty()) ui->EditHasta->setText(ui->EditDesde->text());
}

// The list is made at the first bank pick and reused until the window closes. If making or opening
// it throws, the partly made window is deleted and the pick ends with an empty text.
bool TQuenzSelectReportesBancosForm::MakeBancosList() {
  if (BancosList) return true;
  try {
    BancosList = ui::TForm::Create<records::TQuenzInfoGroupForm>(this, records::ListWindowRow(shell::kBanksWindowClass));
    BancosList->OpenInquiry(false, "");
    return true;
  } catch (...) {
    delete BancosList.data();
    return false;
  }
}

std::string TQuenzSelectReportesBancosForm::PickBank() {
  if (!MakeBancosList()) return {};
  TTarvelTable* banks = shell::BancosFiles()->FB_BANCO;
  banks->Refresh();
  banks->First();
  // Eof straight after First means that the table has no records, so the user gets a message
  // instead of an empty list.
  if (banks->Eof()) {
    ShowStandardMessage(9);
    return {};
  }
  FBancosPreparado = true;
  BancosList->HideDetailButton = true;
  // The same list window serves every pick, so the key selected last time is cleared before it
  // opens again.
  BancosList->FSelectedKey.clear();
  BancosList->OpenInquiry(true, "");
  const std::string key = BancosList->ChosenKey();
  if (key.empty() || FOrdenReporte == 0) return key;
  return BankRecordText(banks, key, "FB_DESCRIPCION", "");
}

// Unlike the bank list, this one is made for a single pick. The key is copied out before the inner
// block ends and the list goes away; the description is then read from the table by that key.
std::string TQuenzSelectReportesBancosForm::PickListed(bool Beneficiaries) {
  std::string key;
  {
    ui::TFormPtr<records::TQuenzInfoGroupForm> list(ui::TForm::Create<records::TQuenzInfoGroupForm>(
        this, records::ListWindowRow(Beneficiaries ? records::kBeneficiariesListClass : shell::kBankConceptsWindowClass)));
    list->HideDetailButton = true;
    list->OpenInquiry(true, "");
    key = list->ChosenKey();
  }
  if (key.empty() || FOrdenReporte == 0) return key;
  shell::TBancosFiles* bancos = shell::BancosFiles();
  return Beneficiaries ? BankRecordText(bancos->FBB_BENEFICIA, key, "FBB_DESCRIPCION", "")
                       : BankRecordText(bancos->FBC_CONCEPTO, key, "FBC_DESCRIPCION", "");
}

std::string TQuenzSelectReportesBancosForm::PickAccount() {
  const TAccountingPick pick =
      PickFromAccounting(this, shell::BancosFiles()->DbCuentasContab, "k7CCuentas", "Información de cuentas", true);
  if (!pick.Found) return {};
  return FOrdenReporte == 0 ? pick.Codigo : pick.Descripcion;
}

// The flag is set at each click, so the filter follows the session's current value even though the
// window itself was made earlier.
void TQuenzSelectReportesBancosForm::B_Filtros007Click() {
  Filtro->FMostrarDebitoBancario = shell::SessionSettings().ImpDebitoBancario > 0;
  Filtro->ShowModal();
}

// Returning false stops the run. Both kinds need at least one bank, and the table is refreshed
// first so that records added meanwhile count.
bool TQuenzSelectReportesBancosForm::ExtraRunChecks() {
  TTarvelTable* banks = shell::BancosFiles()->FB_BANCO;
  banks->Refresh();
  banks->First();
  if (!banks->Eof()) return true;
  ShowStandardMessage(9);
  return false;
}

// Takes a snapshot of the boxes, the session and the filter for one run. CreateReporte must have
// run, since Filtro is used directly.
TBankReportChoices TQuenzSelectReportesBancosForm::Choices() const {
  TBankReportChoices c;
  const TQuenzFiltrarTransaccionesForm& f = *Filtro;
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  c.ExportName = ExportName().toStdString();
  c.Caption = Caption().toStdString();
  c.Kind = FGrupoReporte;
  c.Orden = FOrdenReporte;
  c.OrdenFecha = !ui->Orden_Fecha->isHidden() && ui->Orden_Fecha->isChecked();
  c.Agrupado = ui->Vencidas1->isChecked() ? 1 : 0;
  c.TituloCodigo = CaptionTitle(ui->Orden_Codigo->text());
  c.TituloNombre = CaptionTitle(ui->Orden_Nombre->text());
  c.TituloStatus = FTituloStatus;
  c.TituloTelefonos = FTituloTelefonos;
  c.CaptionMoneda = ui->GroupMonedas->isHidden() ? std::string() : ui->LabelMoneda->text().toStdString();
  c.Desde = text(ui->EditDesde);
  c.Hasta = text(ui->EditHasta);
  c.Activos = {ui->R1->isChecked(), ui->R2->isChecked(), ui->R3->isChecked()};
  // The box alone is not enough: a currency must also be chosen. Otherwise both currency fields
  // keep their defaults.
  c.MonedaActiva = ui->CheckMoneda->isChecked() && CurrencyChosen(ui->ComboMonedas);
  if (c.MonedaActiva) {
    c.Moneda = ui->ComboMonedas->currentText().toStdString();
    c.MonedaCodigo = ChosenCurrency(ui->ComboMonedas);
  }
  c.Expresar = ui->CheckExpresar->isChecked();
  c.Herramienta9 = FBancosHerramienta9;
  c.Conceptos = ui->CheckConceptos->isChecked();
  c.Detalle = ui->CheckDetalle->isChecked();
  const int type = ui->ComboTipo->currentIndex();
  // The last item is "<Todas>", so only an index below count - 1 names a type: with four items, 0
  // to 2 filter and 3 does not. An empty box gives -1 and does not filter either.
  c.ConTipo = ui->ComboTipo->isEnabled() && !ui->ComboTipo->isHidden() && type >= 0 && type < ui->ComboTipo->count() - 1;
  if (c.ConTipo) {
    c.TipoIndice = type;
    c.TipoTexto = ui->ComboTipo->currentText().toStdString();
  }
  c.Categoria = text(ui->EditCategoria);
  c.DirectorioHistoria = shell::FolderSettings().DirectorioHistoria;
  const shell::TPolicyFlags& first = shell::UserModuleGlobals().BancosBasicas;
  c.Separados = {first[28], first[29]};
  f.FillChoices(c);
  // For concepts the dates come from this window's own boxes. They are written after the filter
  // has filled its part, so that they replace any dates it set.
  if (FGrupoReporte == kBankConceptsReport) {
    c.FechaDesde = text(ui->Edit_FechaDesde);
    c.FechaHasta = text(ui->Edit_FechaHasta);
  }
  c.DecimalSeparator = GetFormatSettings().DecimalSeparator;
  c.TituloProveedor = MenuTitleOf("Menu_Proveedores", "&Proveedores") + " :";
  c.NombreClasificacion = shell::SessionSettings().NameClasificacion.empty()
                              ? std::string("Clasificación")
                              : shell::SessionSettings().NameClasificacion;
  return c;
}

// Wraps the caller's memory and writes the choices and session values straight into it, so Block
// must already be large enough for the layout.
void TQuenzSelectReportesBancosForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  FillBankBlock(block, CurrentSessionValues(), Choices());
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesBancosForm.cpp"
