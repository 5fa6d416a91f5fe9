/*
 * Collects the options of the category report and packs them into the block handed to the report
 * library. SetupReportWindow opens the tables, creates CategoryPicker and shapes the window from
 * its field captions; after that the picker buttons fill the two bound edits through PickInto.
 * FillReportBlock reads the widgets through Choices, with FLayoutStatus and FLayoutTipo carrying
 * two captions over from set-up. SetOpenedFromList belongs before the window is shown, because
 * FormShow uses the flag for the layout and FormClose uses it to decide the fate of the tables.
 */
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
    : TQuenzSelectReportesForm(owner), ui(std::make_unique<Ui::TQuenzSelectReportesCategoriaForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetTag(1);
  SetHelpContext(12000);
  BindFrame(ui->B_Salir005);
  // One handler serves both buttons, so b is captured to let it tell them apart by Tag: 0 is the
  // lower bound, anything else the upper.
  for (QPushButton* b : {ui->DetalleCategoria006, ui->DetalleAutorizados006})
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
  // Needs a name so that it lives to the end of the function, base set-up included; an unnamed
  // temporary would be gone after this statement.
  const TSetupReads reads;  // each table and layout read once
  FModuleTables.Open({TModuleTables::TModule::Sistema, TModuleTables::TModule::Inventario});
  // The category list, prepared for its layout captions.
  CategoryPicker = TKeptInfoList::Make(shell::kCategoriesWindowClass, this);
  // Without a picker this gives an empty string, the same as a field with no caption: the order
  // buttons then keep their design texts and the filter boxes are hidden.
  auto caption = [this](const char* Field) {
    return CategoryPicker ? CategoryPicker->FieldTitle(Field) : std::string();
  };
  if (const std::string c = caption("FD_CODIGO"); !c.empty()) ui->Orden_Codigo->setText(QString::fromStdString(c));
  if (const std::string c = caption("FD_DESCRIPCION"); !c.empty()) ui->Orden_Nombre->setText(QString::fromStdString(c));
  FLayoutStatus = caption("FD_STATUS");
  ui->GroupBoxActivos->setTitle(QString::fromStdString(FLayoutStatus));
  ui->GroupBoxActivos->setVisible(!FLayoutStatus.empty());
  // The type box takes over the left edge of the hidden status box and the width of the order box;
  // its own row and height stay.
  if (FLayoutStatus.empty()) ui->GroupBoxTipo->setGeometry(ui->GroupBoxActivos->x(), ui->GroupBoxTipo->y(), ui->GroupBoxOrder->width(),
                                                      ui->GroupBoxTipo->height());
  FLayoutTipo = caption("FD_CLASIFICACION");
  ui->GroupBoxTipo->setTitle(QString::fromStdString(FLayoutTipo));
  ui->GroupBoxTipo->setVisible(!FLayoutTipo.empty());
  if (FLayoutStatus.empty() && FLayoutTipo.empty()) {
    ui->PanelDesde->move(ui->PanelDesde->x(), ui->GroupBoxActivos->y());
    Shorten(ui->GroupBoxActivos->height());
  }
  SetCaption(QString::fromStdString(MenuTitleOf("Menu_Categorias", "De&partamentos")));
  SetExportName(QString::fromStdString(shell::TrimChars(Caption().toStdString(), true, 0)));
  TQuenzSelectReportesForm::SetupReportWindow();
}

// Works from the current geometry, so calls add up: set-up may take off a filter box and FormShow
// the range panel. That is why FormShow guards its call with FListLayoutDone.
void TQuenzSelectReportesCategoriaForm::Shorten(int Height) {
  ui->PanelBotones->move(ui->PanelBotones->x(), ui->PanelBotones->y() - Height);
  ui->PanelBack->resize(ui->PanelBack->width(), ui->PanelBack->height() - Height);
  resize(width(), height() - Height);
}

void TQuenzSelectReportesCategoriaForm::FormShow() {
  if (FDesdeInfo && !FListLayoutDone) {
    FListLayoutDone = true;
    ui->CheckConsolidado->setChecked(true);
    ui->CheckConsolidado->hide();
    ui->PanelDesde->hide();
    Shorten(ui->PanelDesde->height());
  }
  TQuenzSelectReportesForm::FormShow();
}

void TQuenzSelectReportesCategoriaForm::FormClose(ui::TCloseAction& Action) {
  CategoryPicker.reset();
  // Has to precede Close, which would otherwise close the tables that this window opened while the
  // categories list still needs them.
  if (FDesdeInfo) FModuleTables.Keep();
  FModuleTables.Close();
  TQuenzSelectReportesForm::FormClose(Action);
}

void TQuenzSelectReportesCategoriaForm::DetalleCategoria006Click(QObject* Sender) {
  if (ui::TagOf(Sender) == 0) {
    // The upper bound follows a picked lower bound only.
    if (PickInto(ui->EditDesde) && ui->EditHasta->text().isEmpty()) ui->EditHasta->setText(ui->EditDesde->text());
  } else {
    PickInto(ui->EditHasta);
  }
}

bool TQuenzSelectReportesCategoriaForm::PickInto(QLineEdit* Edit) {
  if (!CategoryPicker) return false;
  const std::string key = CategoryPicker->Pick();
  if (key.empty()) return false;
  if (!ui->Orden_Nombre->isChecked()) {
    Edit->setText(QString::fromStdString(key));
    return true;
  }
  TTarvelTable* categories = shell::InventarioFiles()->FD_CATEGORIAS;
  const std::string index = categories->IndexName();
  // FindKey searches by the current index and key is a code, so the index is switched for the
  // lookup; the table is shared, so its former index is put back afterwards.
  categories->SetIndexName("");
  if (categories->FindKey({data::TVariant::FromString(key)}))
    Edit->setText(QString::fromStdString(categories->FieldByName("FD_DESCRIPCION")->AsString()));
  categories->SetIndexName(index);
  return true;
}

// The consolidated option travels as this flag; Choices does not set it.
std::int32_t TQuenzSelectReportesCategoriaForm::RunFlag() const { return ui->CheckConsolidado->isChecked() ? 1 : 0; }

TCategoryReportChoices TQuenzSelectReportesCategoriaForm::Choices() const {
  TCategoryReportChoices c;
  c.ExportName = ExportName().toStdString();
  c.Title = MenuTitleOf("Menu_Categorias", "De&partamentos");
  c.PorDescripcion = ui->Orden_Nombre->isChecked();
  c.Desde = ui->EditDesde->text().toStdString();
  c.Hasta = ui->EditHasta->text().toStdString();
  c.Activos = {ui->R1->isChecked(), ui->R2->isChecked(), ui->R3->isChecked()};
  // Position carries the meaning: entry k, 0 to 3, selects the categories whose FD_CLASIFICACION
  // is k.
  c.Tipos = {ui->T1->isChecked(), ui->T2->isChecked(), ui->T3->isChecked(), ui->T4->isChecked()};
  c.TituloCodigo = CaptionTitle(ui->Orden_Codigo->text());
  c.TituloDescripcion = CaptionTitle(ui->Orden_Nombre->text());
  c.TituloStatus = shell::MenuCaptionToTitle(FLayoutStatus, false, U'&');
  c.TituloTipo = shell::MenuCaptionToTitle(FLayoutTipo, false, U'&');
  return c;
}

void TQuenzSelectReportesCategoriaForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  FillCategoryBlock(block, CurrentSessionValues(), Choices());
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesCategoriaForm.cpp"
