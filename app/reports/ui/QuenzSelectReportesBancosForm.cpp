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
#include "app/records/ui/QuenzInfoBancosForm.h"
#include "app/records/ui/QuenzInfoBeneficiariosForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltrarTransaccionesForm.h"
#include "app/reports/ui/ReportText.h"
#include "app/reports/ui/ReportWindows.h"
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


TQuenzSelectReportesBancosForm::TQuenzSelectReportesBancosForm(QWidget* owner) : TQuenzSelectReportesForm(owner) {
  Ui::TQuenzSelectReportesBancosForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  SetTag(3);
  GroupBoxOrder = r.GroupBoxOrder, GroupBoxActivos = r.GroupBoxActivos, GroupMonedas = r.GroupMonedas;
  GroupVencidas = r.GroupVencidas, GroupBoxFechas = r.GroupBoxFechas;
  Orden_Codigo = r.Orden_Codigo, Orden_Nombre = r.Orden_Nombre, Orden_Fecha = r.Orden_Fecha;
  R1 = r.R1, R2 = r.R2, R3 = r.R3, Vencidas0 = r.Vencidas0, Vencidas1 = r.Vencidas1;
  LabelMoneda = r.LabelMoneda, LabelTipo = r.LabelTipo, LabelCategoria = r.LabelCategoria;
  ComboMonedas = r.ComboMonedas, ComboTipo = r.ComboTipo;
  CheckMoneda = r.CheckMoneda, CheckExpresar = r.CheckExpresar, CheckFactorCambio = r.CheckFactorCambio;
  PanelDesde = r.PanelDesde, ShapeTipo = r.ShapeTipo, ShapeCategoria = r.ShapeCategoria;
  EditDesde = r.EditDesde, EditHasta = r.EditHasta, EditCategoria = r.EditCategoria;
  DetalleCategoria006 = r.DetalleCategoria006, DetalleAutorizados006 = r.DetalleAutorizados006;
  B_Filtros007 = r.B_Filtros007;
  CheckDetalle = r.CheckDetalle, CheckConceptos = r.CheckConceptos, CheckConvenios = r.CheckConvenios;
  CheckPagos = r.CheckPagos;
  Edit_FechaDesde = r.Edit_FechaDesde, Edit_FechaHasta = r.Edit_FechaHasta;
  for (QFrame* shape : {ShapeTipo, ShapeCategoria}) shape->lower();
  BindFrame(r.PanelBack, r.B_Pantalla003, r.B_Impresora004, r.B_Exportar019, r.B_Salida005);
  for (QRadioButton* b : {Orden_Codigo, Orden_Nombre, Orden_Fecha})
    connect(b, &QRadioButton::clicked, this, [this, b] { Orden_CodigoClick(b); });
  for (QRadioButton* b : {Vencidas0, Vencidas1})
    connect(b, &QRadioButton::clicked, this, [this] { GroupVencidasClick(); });
  connect(CheckMoneda, &QCheckBox::clicked, this, [this] { CheckMonedaClick(); });
  connect(CheckExpresar, &QCheckBox::clicked, this, [this] { CheckExpresarClick(); });
  for (QPushButton* b : {DetalleCategoria006, DetalleAutorizados006})
    connect(b, &QPushButton::clicked, this,
            [this, b] { shell::RunHandler([this, b] { DetalleAutorizados006Click(b); }); });
  connect(r.ComboMonedas, &ui::TwwDBComboBox::OnDropDown, this, [this] {
    FLookupDropped = true;
    ComboMonedas->update();
  });
  connect(r.ComboMonedas, &ui::TwwDBComboBox::OnCloseUp, this, [this] { FLookupDropped = false; });
  connect(B_Filtros007, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Filtros007Click(); }); });
}

TQuenzSelectReportesBancosForm::~TQuenzSelectReportesBancosForm() = default;

TReportFrameSettings TQuenzSelectReportesBancosForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kBankLibrary;
  TBankReportChoices run;
  run.Kind = FGrupoReporte == 0 ? kBankTransactionsReport : FGrupoReporte;
  run.OrdenFecha = !Orden_Fecha->isHidden() && Orden_Fecha->isChecked();
  s.Report = BankReportNumber(run);
  s.MarginsGroup = 8;
  s.NameMaxLength = 15;
  s.WarnedFormats = {2, 3, 4, 6};
  return s;
}

void TQuenzSelectReportesBancosForm::CreateReporte(int ReportKind) {
  FGrupoReporte = static_cast<std::uint8_t>(ReportKind);
  SetupReportWindow();
}

void TQuenzSelectReportesBancosForm::SetPresetCode(const std::string& Code) {
  FPresetCode = Code;
  FDesdeInfo = true;
}

void TQuenzSelectReportesBancosForm::SetBeneficiaryMode(int Flag) { FBeneficiaryMode = Flag != 0; }

void TQuenzSelectReportesBancosForm::SetupReportWindow() {
  // The frame's creation runs this before the kind is known: the set-up
  // proper waits for CreateReporte.
  if (FGrupoReporte == 0) return;
  const TSetupReads reads;  // each table and layout read once
  // 1.
  if (shell::TSistemaFiles* sistema = shell::SistemaFiles()) sistema->SistemaOpenFiles();
  shell::BancosFiles()->BancosOpenFiles();
  // 2. The bank accounts list's titles and detail menu, read from its
  // layout; the list itself is made at the first bank pick (MakeBancosList).
  FPreviousBancos = records::TQuenzInfoBancosForm::Instance();
  FBancosExistia = !FPreviousBancos.isNull();
  {
    const records::TListLayout banks = records::TListLayout::Read(shell::kBanksWindowClass);
    FTituloCuenta = banks.FieldTitle("FB_NOCUENTA");
    FTituloBanco = banks.FieldTitle("FB_DESCRIPCION");
    FTituloTelefonos = banks.FieldTitle("FB_TELEFONOS");
    FTituloStatus = banks.FieldTitle("FB_STATUS");
    FBancosHerramienta9 = banks.HasToolItem(9);
  }
  // 3. The beneficiaries' or the concepts' titles, from their list's layout.
  const bool flat = shell::SessionSettings().MostrarSombras;
  if (FGrupoReporte == kBankTransactionsReport) {
    const records::TListLayout list = records::TListLayout::Read(records::kBeneficiariesListClass);
    FTituloBeneficiarioCodigo = list.FieldTitle("FBB_CODIGO");
    FTituloBeneficiario = list.FieldTitle("FBB_DESCRIPCION");
  } else {
    const records::TListLayout list = records::TListLayout::Read(shell::kBankConceptsWindowClass);
    FTituloConceptoCodigo = list.FieldTitle("FBC_CODIGO");
    FTituloConcepto = list.FieldTitle("FBC_DESCRIPCION");
    const std::string categoria = list.FieldTitle("FBC_CATEGORIA");
    LabelCategoria->setText(ToQ(categoria));
    LabelCategoria->setVisible(!categoria.empty());
    EditCategoria->setVisible(!categoria.empty());
    ShapeCategoria->setVisible(!categoria.empty() && flat);
    const std::string tipo = list.FieldTitle("FBC_TIPOCONCEPTO");
    LabelTipo->setText(ToQ(tipo));
    LabelTipo->setVisible(!tipo.empty());
    ComboTipo->setVisible(!tipo.empty());
    ShapeTipo->setVisible(!tipo.empty() && flat);
    if (!tipo.empty()) {
      ComboTipo->setEnabled(false);
      for (const records::TLayoutControl& c : list.Controls())
        if (c.Values.FieldName == "FBC_TIPOCONCEPTO" && c.Kind == records::ckChoiceList) {
          for (const std::string& item : c.Elements) ComboTipo->addItem(ToQ(item));
          ComboTipo->addItem("<Todas>");
          ComboTipo->setCurrentIndex(ComboTipo->count() - 1);
          ComboTipo->setEnabled(true);
          break;
        }
    }
  }
  // 4, 5.
  if (!FTituloCuenta.empty()) Orden_Codigo->setText(ToQ(FTituloCuenta));
  if (!FTituloBanco.empty()) Orden_Nombre->setText(ToQ(FTituloBanco));
  GroupBoxActivos->setTitle(ToQ(FTituloStatus));
  GroupBoxActivos->setVisible(!FTituloStatus.empty());
  // 6.
  const bool concepts = FGrupoReporte == kBankConceptsReport;
  // Without the type and category rows (kind 1) the boxes take the panel's width.
  if (!concepts)
    for (QCheckBox* box : {CheckDetalle, CheckConceptos}) box->resize(PanelDesde->width() - 2 * box->x(), box->height());
  int top = CheckDetalle->y(), removed = 0;
  for (const auto& [box, shown] : {std::pair{CheckDetalle, true}, std::pair{CheckConceptos, true},
                                   std::pair{CheckConvenios, concepts}, std::pair{CheckPagos, concepts}}) {
    box->setVisible(shown);
    if (shown) {
      box->move(box->x(), top);
      top += box->height() + 4;
    } else {
      removed += box->height() + 4;
    }
  }
  PanelDesde->resize(PanelDesde->width(), PanelDesde->height() - removed);
  // 7.
  const bool currencies = shell::SessionSettings().FlagMonedas && !concepts;
  GroupMonedas->setVisible(currencies);
  if (!currencies) {
    removed += GroupMonedas->height();
    PanelDesde->move(PanelDesde->x(), GroupMonedas->y());
  }
  PanelBack->resize(PanelBack->width(), PanelBack->height() - removed);
  resize(width(), height() - removed);
  CheckFactorCambio->hide();
  // 8.
  if (!concepts) {
    CheckExpresar->setText("Expresar todos los montos en moneda local");
    SetCaption(ToQ(records::TQuenzInfoGroupForm::MenuTitle("MenuR_BancosTransacciones", "&Transacciones", true)));
    SetHelpContext(53500);
    Orden_Fecha->show();
    SetupFilter();
  } else {
    SetCaption(ToQ(records::TQuenzInfoGroupForm::MenuTitle("MenuR_BancosConceptos", "Transacciones por Conceptos",
                                                            true)));
    SetHelpContext(54000);
    SetupFilter();
    CheckConceptos->setText("Detallar Transacciones");
    CheckDetalle->setText("Agrupar por Categoria");
    CheckDetalle->setChecked(true);
    if (!FTituloConceptoCodigo.empty()) Orden_Codigo->setText(ToQ(FTituloConceptoCodigo));
    if (!FTituloConcepto.empty()) Orden_Nombre->setText(ToQ(FTituloConcepto));
    GroupBoxFechas->show();
    Edit_FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
    Edit_FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
    CheckConvenios->hide();
    CheckPagos->hide();
    // Accounting mode.
    FModoContable = !shell::UserModuleGlobals().BancosBasicas[28] && shell::AccountingInstalled();
    if (FModoContable) {
      CheckDetalle->hide();
      CheckConceptos->move(CheckConceptos->x(), CheckDetalle->y());
      // The category's label goes with its box.
      for (QWidget* w : std::initializer_list<QWidget*>{ComboTipo, LabelTipo, ShapeTipo, EditCategoria, ShapeCategoria,
                                                        LabelCategoria})
        w->hide();
    }
  }
  // 9.
  const bool mayPrint = shell::SessionUser().HidePrinter;
  SetControlVisible(B_Impresora004, mayPrint);
  SetControlEnabled(B_Impresora004, !shell::SessionSettings().ForcePreview);
  SetControlVisible(B_Filtros007, !concepts);
  SetControlVisible(B_Exportar019, mayPrint);
  int buttonTop = B_Impresora004->y();
  for (QPushButton* b : {B_Impresora004, B_Filtros007, B_Exportar019, B_Salir005}) {
    if (b->isHidden()) continue;
    b->move(b->x(), buttonTop);
    buttonTop += b->height() + 5;
  }
  const int below = B_Salir005->y() + B_Salir005->height() + 10;
  GroupBoxFechas->move(GroupBoxFechas->x(), below);
  GroupVencidas->move(GroupVencidas->x(), below);
  // 10.
  EditName->setText(ToQ(shell::TrimChars(Caption().toStdString(), true, 0)));
  // 11.
  BindMonedas();
}

void TQuenzSelectReportesBancosForm::SetupFilter() {
  Filtro = ui::TForm::Create<TQuenzFiltrarTransaccionesForm>(this);
  Filtro->SetupByOwner();
  GroupVencidas->setVisible(FGrupoReporte == kBankTransactionsReport);
  Vencidas0->setText(ToQ(MenuTitleOf("Menu_Bancos", "&Bancos")));
  Vencidas1->setText(ToQ(MenuTitleOf("Menu_Beneficiarios", "B&eneficiarios")));
}

void TQuenzSelectReportesBancosForm::BindMonedas() {
  ComboMonedas->clear();
  FMonedaCodigos.clear();
  TTarvelTable table(nullptr);
  try {
    shell::OpenDataTable(&table, "Smoneda");
    table.SetIndexName("FM_KEYDESCRIPCION");
    for (table.First(); !table.Eof(); table.Next()) {
      ComboMonedas->addItem(ToQ(table.FieldByName("FM_DESCRIPCION")->AsString()));
      FMonedaCodigos.push_back(table.FieldByName("FM_CODE")->AsString());
    }
    table.Close();
  } catch (...) {
  }
  ComboMonedas->setMaxVisibleItems(12);
  if (FMonedaCodigos.empty()) {
    ComboMonedas->setEditable(true);
    ComboMonedas->setEditText("Archivo sin información");
    ComboMonedas->setEnabled(false);
  } else {
    ComboMonedas->setCurrentIndex(0);
  }
}

void TQuenzSelectReportesBancosForm::FormShow() {
  TQuenzSelectReportesForm::FormShow();
  for (QWidget* w : std::initializer_list<QWidget*>{EditDesde, EditHasta, DetalleCategoria006, DetalleAutorizados006})
    w->setEnabled(true);
  if (FShownOnce) return;
  FShownOnce = true;
  EditDesde->clear();
  EditHasta->clear();
  if (!FPresetCode.empty()) {
    if (FGrupoReporte == kBankTransactionsReport && !FBeneficiaryMode)
      FInfoCuenta = FPresetCode;
    else
      FInfoCodigo = FPresetCode;
  }
  if (!FInfoCuenta.empty() || !FInfoCodigo.empty()) {
    if (!FInfoCodigo.empty() && FGrupoReporte == kBankTransactionsReport) {
      Vencidas1->setChecked(true);
      GroupVencidasClick();
    }
    EditDesde->setText(ToQ(FInfoCuenta + FInfoCodigo));
    EditHasta->setText(ToQ(FInfoCuenta + FInfoCodigo));
  }
}

void TQuenzSelectReportesBancosForm::FormClose(ui::TCloseAction& Action) {
  if (BancosList) {
    try {
      BancosList->CloseInquiry();
    } catch (...) {
    }
    delete BancosList.data();
  }
  records::TQuenzInfoBancosForm::Instance() = FPreviousBancos;
  if (Filtro) delete Filtro.data();
  if (!FDesdeInfo) {
    shell::BancosFiles()->BancosCloseFiles();
    if (shell::TSistemaFiles* sistema = shell::SistemaFiles()) sistema->SistemaCloseFiles();
  }
  TQuenzSelectReportesForm::FormClose(Action);
}

void TQuenzSelectReportesBancosForm::Orden_CodigoClick(QObject* Sender) {
  FOrdenReporte = static_cast<std::uint8_t>(ui::TagOf(Sender));
}

void TQuenzSelectReportesBancosForm::GroupVencidasClick() {
  EditDesde->clear();
  EditHasta->clear();
  CheckConceptos->setEnabled(true);
  const bool banks = Vencidas0->isChecked();
  const std::string code = banks ? FTituloCuenta : FTituloBeneficiarioCodigo;
  const std::string name = banks ? FTituloBanco : FTituloBeneficiario;
  if (!code.empty()) Orden_Codigo->setText(ToQ(code));
  if (!name.empty()) Orden_Nombre->setText(ToQ(name));
}

void TQuenzSelectReportesBancosForm::CheckMonedaClick() {
  CheckExpresar->setEnabled(CheckMoneda->isChecked());
  if (!CheckExpresar->isEnabled()) CheckExpresar->setChecked(true);
  CheckExpresarClick();
}

void TQuenzSelectReportesBancosForm::CheckExpresarClick() {
  CheckFactorCambio->setEnabled(CheckMoneda->isChecked() && CheckExpresar->isChecked());
  CheckFactorCambio->setChecked(false);
}

void TQuenzSelectReportesBancosForm::DetalleAutorizados006Click(QObject* Sender) {
  const int tag = ui::TagOf(Sender);
  QLineEdit* box = tag == 0 ? EditDesde : EditHasta;
  std::string text;
  if (FGrupoReporte == kBankConceptsReport)
    text = FModoContable ? PickAccount() : PickListed(false);
  else
    text = Vencidas0->isChecked() ? PickBank() : PickListed(true);
  if (!text.empty()) box->setText(ToQ(text));
  if (tag == 0 && EditHasta->text().isEmpty()) EditHasta->setText(EditDesde->text());
}

bool TQuenzSelectReportesBancosForm::MakeBancosList() {
  if (BancosList) return true;
  try {
    BancosList = ui::TForm::Create<records::TQuenzInfoBancosForm>(this);
    BancosList->OpenInquiry(false, "");
    records::TQuenzInfoBancosForm::Instance() = BancosList;
    return true;
  } catch (...) {
    delete BancosList.data();
    records::TQuenzInfoBancosForm::Instance() = FPreviousBancos;
    return false;
  }
}

std::string TQuenzSelectReportesBancosForm::PickBank() {
  if (!MakeBancosList()) return {};
  TTarvelTable* banks = shell::BancosFiles()->FB_BANCO;
  banks->Refresh();
  banks->First();
  if (banks->Eof()) {
    ShowStandardMessage(9);
    return {};
  }
  FBancosPreparado = true;
  BancosList->HideDetailButton = true;
  BancosList->FSelectedKey.clear();
  BancosList->OpenInquiry(true, "");
  records::TQuenzInfoBancosForm::Instance() = BancosList;
  const std::string key = BancosList->ChosenKey();
  if (key.empty() || FOrdenReporte == 0) return key;
  return BankRecordText(banks, key, "FB_DESCRIPCION", "");
}

std::string TQuenzSelectReportesBancosForm::PickListed(bool Beneficiaries) {
  std::string key;
  if (Beneficiaries) {
    ui::TFormPtr<records::TQuenzInfoBeneficiariosForm> list(
        ui::TForm::Create<records::TQuenzInfoBeneficiariosForm>(this));
    QPointer<records::TQuenzInfoBeneficiariosForm> previous = records::TQuenzInfoBeneficiariosForm::Instance();
    records::TQuenzInfoBeneficiariosForm::Instance() = list.get();
    list->HideDetailButton = true;
    list->RunInquiry(list.get(), true, "", "");
    key = list->SelectedKey();
    records::TQuenzInfoBeneficiariosForm::Instance() = previous;
  } else {
    ui::TFormPtr<records::TQuenzInfoConceptosForm> list(ui::TForm::Create<records::TQuenzInfoConceptosForm>(this));
    QPointer<records::TQuenzInfoConceptosForm> previous = records::TQuenzInfoConceptosForm::Instance();
    list->HideDetailButton = true;
    list->OpenInquiry(true, "");
    key = list->ChosenKey();
    records::TQuenzInfoConceptosForm::Instance() = previous;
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

void TQuenzSelectReportesBancosForm::B_Filtros007Click() {
  Filtro->FMostrarDebitoBancario = shell::SessionSettings().ImpDebitoBancario > 0;
  Filtro->ShowModal();
}

bool TQuenzSelectReportesBancosForm::ExtraRunChecks() {
  TTarvelTable* banks = shell::BancosFiles()->FB_BANCO;
  banks->Refresh();
  banks->First();
  if (!banks->Eof()) return true;
  ShowStandardMessage(9);
  return false;
}

TBankReportChoices TQuenzSelectReportesBancosForm::Choices() const {
  TBankReportChoices c;
  const TQuenzFiltrarTransaccionesForm& f = *Filtro;
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  c.ExportName = text(EditName);
  c.Caption = Caption().toStdString();
  c.Kind = FGrupoReporte;
  c.Orden = FOrdenReporte;
  c.OrdenFecha = !Orden_Fecha->isHidden() && Orden_Fecha->isChecked();
  c.Agrupado = Vencidas1->isChecked() ? 1 : 0;
  c.TituloCodigo = CaptionTitle(Orden_Codigo->text());
  c.TituloNombre = CaptionTitle(Orden_Nombre->text());
  c.TituloStatus = FTituloStatus;
  c.TituloTelefonos = FTituloTelefonos;
  c.CaptionMoneda = GroupMonedas->isHidden() ? std::string() : LabelMoneda->text().toStdString();
  c.Desde = text(EditDesde);
  c.Hasta = text(EditHasta);
  c.Activos = {R1->isChecked(), R2->isChecked(), R3->isChecked()};
  const int currency = ComboMonedas->currentIndex();
  c.MonedaActiva = CheckMoneda->isChecked() && currency >= 0 && currency < static_cast<int>(FMonedaCodigos.size());
  if (c.MonedaActiva) {
    c.Moneda = ComboMonedas->currentText().toStdString();
    c.MonedaCodigo = std::atoi(FMonedaCodigos[currency].c_str());
  }
  c.Expresar = CheckExpresar->isChecked();
  c.Herramienta9 = FBancosHerramienta9;
  c.Conceptos = CheckConceptos->isChecked();
  c.Detalle = CheckDetalle->isChecked();
  const int type = ComboTipo->currentIndex();
  c.ConTipo = ComboTipo->isEnabled() && !ComboTipo->isHidden() && type >= 0 && type < ComboTipo->count() - 1;
  if (c.ConTipo) {
    c.TipoIndice = type;
    c.TipoTexto = ComboTipo->currentText().toStdString();
  }
  c.Categoria = text(EditCategoria);
  c.DirectorioHistoria = shell::FolderSettings().DirectorioHistoria;
  const shell::TPolicyFlags& first = shell::UserModuleGlobals().BancosBasicas;
  c.Separados = {first[28], first[29]};
  const auto kinds = f.KindBoxes();
  for (std::size_t i = 0; i < kinds.size(); ++i) c.Tipos[i] = kinds[i]->isChecked();
  const bool concepts = FGrupoReporte == kBankConceptsReport;
  c.FechaDesde = text(concepts ? static_cast<QLineEdit*>(Edit_FechaDesde) : f.Edit_Desde);
  c.FechaHasta = text(concepts ? static_cast<QLineEdit*>(Edit_FechaHasta) : f.Edit_Hasta);
  c.UsuarioTexto = text(f.ActualUser);
  c.UsuarioCodigo = f.FCodigoUsuario;
  c.Status = f.StatusIndex();
  c.Documento = text(f.Edit_Documento);
  c.Monto = f.Monto();
  c.DecimalSeparator = GetFormatSettings().DecimalSeparator;
  c.TipoMonto = f.TipoMonto->currentIndex();
  c.BeneficiarioTexto = text(f.EditBeneficiario);
  c.BeneficiarioCodigo = f.FCodigoBeneficiario;
  c.ConceptoTexto = text(f.EditConcepto);
  c.ConceptoCodigo = f.FCodigoConcepto;
  c.Proveedor = text(f.EditProveedores);
  c.TituloProveedor = MenuTitleOf("Menu_Proveedores", "&Proveedores") + " :";
  c.Centro = text(f.Edit_CentroDeCosto);
  c.ConClasificacion = f.ChosenClasificacion(c.ClasificacionCodigo, c.ClasificacionNombre);
  c.NombreClasificacion = shell::SessionSettings().NameClasificacion.empty()
                              ? std::string("Clasificación")
                              : shell::SessionSettings().NameClasificacion;
  return c;
}

void TQuenzSelectReportesBancosForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  FillBankBlock(block, CurrentSessionValues(), Choices());
}

void RegisterBankReportWindows() {
  shell::RegisterWindowOf<TQuenzSelectReportesBancosForm, shell::IBankReportSelection>(shell::kBankReportsClass);
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesBancosForm.cpp"
