/*
 * Lets the user assign a document type to each of a fixed set of combo boxes and saves the choice
 * to a mapping file. The constructor sets the titles and starts a short timer, whose handler loads
 * the types, fills the lists and selects the saved positions. Accepting writes the current
 * positions back, and both buttons then close the window. FLists and the position vectors are
 * matched by index, so their order must stay the same for reading and writing.
 */
#include "app/maintenance/ui/QuenzConsolidaDocumentosForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "app/maintenance/core/MaintenanceCatalogue.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/ui/Timer.h"
#include "ui_TQuenzConsolidaDocumentosForm.h"

namespace tarvel::maintenance {

namespace {

QString QDocumentsText(const std::string& s) { return QString::fromStdString(s); }

// The tabs' menu items, in tab order.
struct TDocumentsMenuTitle {
  const char* Item;
  const char* Fallback;
};
// Entries are matched to tabs by index, so reordering the tabs means reordering this table.
constexpr TDocumentsMenuTitle kDocumentsTabs[] = {
    {"MainMenu_Inventario", "&Inventario"},       {"MainMenu_Compras", "&Compras"},
    {"MainMenu_Ventas", "&Ventas"},               {"Menu_CuentasxCobrar", "&Cuentas x Cobrar"},
    {"Menu_CuentasxPagar", "Cuentas x &Pagar"},   {"Menu_Bancos", "&Bancos"}};
// The labels titled after menu items: list, item, fallback.
struct TDocumentsLabel {
  const char* List;
  const char* Item;
  const char* Fallback;
};
constexpr TDocumentsLabel kDocumentsLabels[] = {
    {"DbCargos", "CargosOption", "&Cargos"},
    {"DbDescargos", "DescargosOption", "&Descargos"},
    {"DbTraslados", "TransferenciasOption", "&Transferencias"},
    {"DbAjustes", "AjustesOption", "&Ajustes de Existencias"},
    {"DbCompra", "Menu_Compras", "&Compra de Mercancia"},
    {"DbVentas", "Menu_Facturas", "&Facturas"},
    {"DbApartados", "Menu_Apartados", "&Apartados"}};

}  // namespace

TQuenzConsolidaDocumentosForm::TQuenzConsolidaDocumentosForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzConsolidaDocumentosForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Each name must match a combo box in the form, because the loading and saving code uses these
  // pointers without a null check.
  for (const char* name : kDocumentLists) FLists.push_back(findChild<QComboBox*>(QString::fromLatin1(name)));
  // The limit of 6 is the size of kDocumentsTabs; further tabs would keep their designed titles.
  for (int i = 0; i < ui->PageControl1->count() && i < 6; ++i)
    ui->PageControl1->setTabText(i, QDocumentsText(MenuTitleOf(kDocumentsTabs[i].Item, kDocumentsTabs[i].Fallback)));
  for (const TDocumentsLabel& l : kDocumentsLabels)
    if (auto* label = findChild<QLabel*>(QStringLiteral("Label") + QString::fromLatin1(l.List)))
      label->setText(QDocumentsText(MenuTitleOf(l.Item, l.Fallback) + " :"));
  ui->PageControl1->setCurrentIndex(0);
  ui->PanelCarga->hide();
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { ButtonClick(0); }); });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { ButtonClick(1); }); });
  // Loading is left to a timer so that the constructor returns without waiting for it.
  LoadTimer = new ui::TTimer(this);
  LoadTimer->SetInterval(10);
  LoadTimer->OnTimer = [this] { shell::RunHandler([this] { LoadTimerTimer(); }); };
  LoadTimer->SetEnabled(true);
}

TQuenzConsolidaDocumentosForm::~TQuenzConsolidaDocumentosForm() = default;

void TQuenzConsolidaDocumentosForm::LoadTimerTimer() {
  // Stopped first, because processEvents below could otherwise fire the timer again in the middle
  // of a load.
  LoadTimer->SetEnabled(false);
  ui->PanelCarga->show();
  ui->PanelCarga->raise();
  ui->Meter->setRange(0, 100);
  ui->Meter->setValue(0);
  // Its destructor hides the panel on every way out, including an exception while loading.
  struct THideMeter {
    QFrame* Panel;
    ~THideMeter() { Panel->hide(); }
  } hide{ui->PanelCarga};
  FTypes = LoadDocumentTypes([this](int Read, int Count) {
    // Read 30 of 120 shows 25; a count of zero shows 100 and avoids the division.
    ui->Meter->setValue(Count > 0 ? Read * 100 / Count : 100);
    QApplication::processEvents();
  });
  // DbCargos is filled first; every other list copies its entries.
  QStringList entries{QString::fromLatin1(kNoDocumentType)};
  for (const TNodoDocumento& type : FTypes) entries << QDocumentsText(type.Descripcion);
  for (QComboBox* list : FLists) {
    list->clear();
    list->addItems(entries);
  }
  // Positions are applied after the lists are filled, since an index can only select an existing
  // entry. The vector must hold at least one position per list.
  const std::vector<int> positions = ReadDocumentMapping(DocumentMappingFile());
  for (std::size_t i = 0; i < FLists.size(); ++i) FLists[i]->setCurrentIndex(positions[i]);
}

// Tag 0 saves before closing and any other tag only closes. FTypes must stay filled until the
// write is done, and an exception from the write skips the close.
void TQuenzConsolidaDocumentosForm::ButtonClick(int Tag) {
  if (Tag == 0) {
    std::vector<int> positions;
    for (QComboBox* list : FLists) positions.push_back(list->currentIndex());
    WriteDocumentMapping(DocumentMappingFile(), positions, FTypes);
  }
  FTypes.clear();
  Close();
}

}  // namespace tarvel::maintenance

#include "moc_QuenzConsolidaDocumentosForm.cpp"
