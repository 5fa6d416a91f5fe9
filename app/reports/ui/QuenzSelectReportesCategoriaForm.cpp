#include "app/reports/ui/QuenzSelectReportesCategoriaForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/reports/core/ReportBlock.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzSelectReportesInvForm.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/Controls.h"
#include "ui_TQuenzSelectReportesCategoriaForm.h"

namespace tarvel::reports {

TQuenzSelectReportesCategoriaForm::TQuenzSelectReportesCategoriaForm(QWidget* owner)
    : TQuenzSelectReportesForm(owner) {
  Ui::TQuenzSelectReportesCategoriaForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetTag(1);
  SetHelpContext(12000);
  PanelDesde = resource.PanelDesde;
  EditDesde = resource.EditDesde;
  EditHasta = resource.EditHasta;
  DetalleCategoria006 = resource.DetalleCategoria006;
  DetalleAutorizados006 = resource.DetalleAutorizados006;
  CheckConsolidado = resource.CheckConsolidado;
  GroupBoxOrder = resource.GroupBoxOrder;
  Orden_Codigo = resource.Orden_Codigo;
  Orden_Nombre = resource.Orden_Nombre;
  GroupBoxTipo = resource.GroupBoxTipo;
  T1 = resource.T1;
  T2 = resource.T2;
  T3 = resource.T3;
  T4 = resource.T4;
  GroupBoxActivos = resource.GroupBoxActivos;
  R1 = resource.R1;
  R2 = resource.R2;
  R3 = resource.R3;
  PanelBotones = resource.PanelBotones;
  BindFrame(resource.PanelBack, resource.B_Pantalla003, resource.B_Impresora004, resource.B_Exportar019,
            resource.B_Salir005);
  for (QPushButton* b : {DetalleCategoria006, DetalleAutorizados006})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { DetalleCategoria006Click(b); }); });
}

TQuenzSelectReportesCategoriaForm::~TQuenzSelectReportesCategoriaForm() = default;

TReportFrameSettings TQuenzSelectReportesCategoriaForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kCategoryLibrary;
  s.Report = kCategoryReport;
  s.MarginsGroup = 1;
  s.NameMaxLength = 40;
  s.NameDesignText = "ReporteDpto";
  s.NameLettersOnly = true;
  s.WarnedFormats = {0, 1, 2, 3, 4, 6};
  return s;
}

void TQuenzSelectReportesCategoriaForm::SetOpenedFromList(bool FromList) { FDesdeInfo = FromList; }

void TQuenzSelectReportesCategoriaForm::SetupReportWindow() {
  const TSetupReads reads;  // each table and layout read once
  // 1.
  if (shell::TSistemaFiles* sistema = shell::SistemaFiles()) {
    FSistemaOpenedHere = !sistema->F_CONFIGINIT->Active();
    sistema->SistemaOpenFiles();
  }
  if (shell::TInventarioFiles* inventario = shell::InventarioFiles()) {
    FInventarioOpenedHere = !inventario->FI_INVENTARIOS->Active();
    inventario->InventarioOpenFiles();
  }
  // 2. The category list, prepared for its layout captions.
  CategoryPicker = TKeptInfoList::Make(shell::kCategoriesWindowClass, this);
  auto caption = [this](const char* Field) {
    return CategoryPicker ? CategoryPicker->FieldTitle(Field) : std::string();
  };
  // 3.
  if (const std::string c = caption("FD_CODIGO"); !c.empty()) Orden_Codigo->setText(QString::fromStdString(c));
  if (const std::string c = caption("FD_DESCRIPCION"); !c.empty()) Orden_Nombre->setText(QString::fromStdString(c));
  // 4.
  FLayoutStatus = caption("FD_STATUS");
  GroupBoxActivos->setTitle(QString::fromStdString(FLayoutStatus));
  GroupBoxActivos->setVisible(!FLayoutStatus.empty());
  if (FLayoutStatus.empty()) GroupBoxTipo->setGeometry(GroupBoxActivos->x(), GroupBoxTipo->y(), GroupBoxOrder->width(),
                                                      GroupBoxTipo->height());
  // 5.
  FLayoutTipo = caption("FD_CLASIFICACION");
  GroupBoxTipo->setTitle(QString::fromStdString(FLayoutTipo));
  GroupBoxTipo->setVisible(!FLayoutTipo.empty());
  // 6.
  if (FLayoutStatus.empty() && FLayoutTipo.empty()) {
    PanelDesde->move(PanelDesde->x(), GroupBoxActivos->y());
    Shorten(GroupBoxActivos->height());
  }
  // 7, 8.
  SetCaption(QString::fromStdString(MenuTitleOf("Menu_Categorias", "De&partamentos")));
  EditName->setText(QString::fromStdString(shell::TrimChars(Caption().toStdString(), true, 0)));
  // 9.
  TQuenzSelectReportesForm::SetupReportWindow();
}

void TQuenzSelectReportesCategoriaForm::Shorten(int Height) {
  PanelBotones->move(PanelBotones->x(), PanelBotones->y() - Height);
  PanelBack->resize(PanelBack->width(), PanelBack->height() - Height);
  resize(width(), height() - Height);
}

void TQuenzSelectReportesCategoriaForm::FormShow() {
  if (FDesdeInfo && !FListLayoutDone) {
    FListLayoutDone = true;
    CheckConsolidado->setChecked(true);
    CheckConsolidado->hide();
    PanelDesde->hide();
    Shorten(PanelDesde->height());
  }
  TQuenzSelectReportesForm::FormShow();
}

void TQuenzSelectReportesCategoriaForm::FormClose(ui::TCloseAction& Action) {
  CategoryPicker.reset();
  if (!FDesdeInfo) {
    if (FInventarioOpenedHere && shell::InventarioFiles()) shell::InventarioFiles()->InventarioCloseFiles();
    if (FSistemaOpenedHere && shell::SistemaFiles()) shell::SistemaFiles()->SistemaCloseFiles();
    FInventarioOpenedHere = FSistemaOpenedHere = false;
  }
  TQuenzSelectReportesForm::FormClose(Action);
}

void TQuenzSelectReportesCategoriaForm::DetalleCategoria006Click(QObject* Sender) {
  if (ui::TagOf(Sender) == 0) {
    // The upper bound follows a picked lower bound only.
    if (PickInto(EditDesde) && EditHasta->text().isEmpty()) EditHasta->setText(EditDesde->text());
  } else {
    PickInto(EditHasta);
  }
}

bool TQuenzSelectReportesCategoriaForm::PickInto(QLineEdit* Edit) {
  if (!CategoryPicker) return false;
  const std::string key = CategoryPicker->Pick();
  if (key.empty()) return false;
  if (!Orden_Nombre->isChecked()) {
    Edit->setText(QString::fromStdString(key));
    return true;
  }
  TTarvelTable* categories = shell::InventarioFiles()->FD_CATEGORIAS;
  const std::string index = categories->IndexName();
  categories->SetIndexName("");
  if (categories->FindKey({data::TVariant::FromString(key)}))
    Edit->setText(QString::fromStdString(categories->FieldByName("FD_DESCRIPCION")->AsString()));
  categories->SetIndexName(index);
  return true;
}

std::int32_t TQuenzSelectReportesCategoriaForm::RunFlag() const { return CheckConsolidado->isChecked() ? 1 : 0; }

TCategoryReportChoices TQuenzSelectReportesCategoriaForm::Choices() const {
  TCategoryReportChoices c;
  c.ExportName = EditName->text().toStdString();
  c.Title = MenuTitleOf("Menu_Categorias", "De&partamentos");
  c.PorDescripcion = Orden_Nombre->isChecked();
  c.Desde = EditDesde->text().toStdString();
  c.Hasta = EditHasta->text().toStdString();
  c.Activos = {R1->isChecked(), R2->isChecked(), R3->isChecked()};
  c.Tipos = {T1->isChecked(), T2->isChecked(), T3->isChecked(), T4->isChecked()};
  c.TituloCodigo = CaptionTitle(Orden_Codigo->text());
  c.TituloDescripcion = CaptionTitle(Orden_Nombre->text());
  c.TituloStatus = shell::MenuCaptionToTitle(FLayoutStatus, false, U'&');
  c.TituloTipo = shell::MenuCaptionToTitle(FLayoutTipo, false, U'&');
  return c;
}

void TQuenzSelectReportesCategoriaForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  FillCategoryBlock(block, CurrentSessionValues(), Choices());
}

}  // namespace tarvel::reports

namespace tarvel::reports {
void RegisterInventoryReportWindows() {
  shell::RegisterWindowOf<TQuenzSelectReportesCategoriaForm, shell::ICategoryReportSelection>(
      shell::kCategoryReportsClass);
  shell::RegisterWindowOf<TQuenzSelectReportesInvForm, shell::IInventoryReportSelection>(shell::kInventoryReportsClass);
}
}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesCategoriaForm.cpp"
