/*
 * Lists archived periods and keeps the folder and dates of the one picked. LoadPeriodos reads the
 * summaries into FPeriodos and adds one list item per summary, holding a sort key as text and the
 * index into FPeriodos as data. Painting and choosing both go through PeriodoDeFila, which turns a
 * list row back into its period, and Aceptar copies the result into the two public strings.
 */
#include "app/reports/ui/QuenzActiveMesesForm.h"

#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "app/reports/ui/HistoryRows.h"
#include "app/reports/ui/ReportText.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/HeaderControl.h"
#include "ui_TQuenzActiveMesesForm.h"

namespace tarvel::reports {

namespace {
std::string ChooserDate(double Value) { return FormatDateTime("ddddd", Value); }
}  // namespace

TQuenzActiveMesesForm::TQuenzActiveMesesForm(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzActiveMesesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(size());
  ui->TitulosHeader->AddSection("Periodo", 80, false);
  ui->TitulosHeader->AddSection("Fechas del Periodo", 160, false);
  ui->TitulosHeader->AddSection("Directorio Datos", 363, false);
  ui->TitulosHeader->setSectionsMovable(false);
  ui->TitulosHeader->setSectionResizeMode(QHeaderView::Fixed);
  // The item text is only a sort key, so the visible row is painted here from the period. The
  // placeholder has no period and gets just background and column lines.
  ui->FileList->setItemDelegate(new THistoryRowDelegate(ui->FileList, 15, [this](QPainter& p, const QRect& rect, int row, bool selected) {
    const TNodoHistorico* node = PeriodoDeFila(row);
    FillHistoryRow(p, rect, selected && node != nullptr);
    DrawHistoryColumnLines(p, *ui->TitulosHeader, rect.top(), rect.bottom());
    if (!node) return;
    const std::string texts[] = {node->Periodo, "Del : " + ChooserDate(node->Desde) + " Al " + ChooserDate(node->Hasta),
                                 node->Carpeta};
    int left = 0;
    for (int i = 0; i < 3; ++i) {
      const int width = ui->TitulosHeader->SectionWidth(i);
      // Each cell keeps clear of the column lines and clips its text, so a long folder is cut at
      // its column's edge.
      const QRect cell(left + 2, rect.top(), width - 3, rect.height());
      p.save();
      p.setClipRect(cell);
      p.drawText(cell.adjusted(0, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, ToQ(texts[i]));
      p.restore();
      left += width;
    }
  }));
  // This placeholder carries no UserRole data, which is how PeriodoDeFila tells it from a real
  // period.
  ui->FileList->addItem(QStringLiteral("A"));
  ui->FileList->setEnabled(false);
  connect(ui->FileList, &QListWidget::itemClicked, this, [this] { ui->B_Aceptar001->setEnabled(true); });
  connect(ui->FileList, &QListWidget::itemDoubleClicked, this, [this] { shell::RunHandler([this] { Aceptar(); }); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] {
    Aceptar();
    SetModalResult(ui::mrOk);
  });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
}

TQuenzActiveMesesForm::~TQuenzActiveMesesForm() = default;

std::string TQuenzActiveMesesForm::ChosenFolder() const {
  const std::string& base = shell::FolderSettings().DirectorioBase;
  if (!base.empty() && PeriodoDirectorio.compare(0, base.size(), base) == 0) return PeriodoDirectorio.substr(base.size());
  return PeriodoDirectorio;
}

bool TQuenzActiveMesesForm::LoadPeriodos() {
  const shell::TFolderSettings& f = shell::FolderSettings();
  bool found = false;
  for (const std::string& folder : PeriodFolders(f.DirectorioBase + f.DirectorioHistoria)) {
    std::optional<TNodoHistorico> node = ReadResumen(folder);
    if (!node) continue;
    // The placeholder goes only once a readable summary turns up; otherwise the list stays
    // disabled and the result is false.
    if (!found) {
      ui->FileList->clear();
      ui->FileList->setEnabled(true);
      ui->FileList->setSortingEnabled(true);
    }
    found = true;
    auto* item = new QListWidgetItem(ToQ(PeriodoSortKey(folder)));
    // Sorting moves rows away from the order of FPeriodos, so each item stores its own index,
    // taken before the push_back below.
    item->setData(Qt::UserRole, static_cast<int>(FPeriodos.size()));
    FPeriodos.push_back(std::move(*node));
    ui->FileList->addItem(item);
  }
  return found;
}

// The pointer leads into FPeriodos and must not be kept across LoadPeriodos, which can reallocate
// the vector.
const TNodoHistorico* TQuenzActiveMesesForm::PeriodoDeFila(int Row) const {
  const QListWidgetItem* item = ui->FileList->item(Row);
  if (!item || !item->data(Qt::UserRole).isValid()) return nullptr;
  const int i = item->data(Qt::UserRole).toInt();
  return i >= 0 && i < static_cast<int>(FPeriodos.size()) ? &FPeriodos[i] : nullptr;
}

// Without a real row selected, the earlier choice stays as it was.
void TQuenzActiveMesesForm::Aceptar() {
  const TNodoHistorico* node = PeriodoDeFila(ui->FileList->currentRow());
  if (!node) return;
  PeriodoDirectorio = node->Carpeta;
  PeriodoTexto = " del " + ChooserDate(node->Desde) + " al " + ChooserDate(node->Hasta);
}

void TQuenzActiveMesesForm::FormShow() {
  shell::TEForm::FormShow();
  // A null period in row 0 means that only the placeholder is there.
  if (ui->FileList->count() == 0 || !PeriodoDeFila(0)) return;
  // Rows sort ascending, so the last has the highest key.
  ui->FileList->setCurrentRow(ui->FileList->count() - 1);
  ui->B_Aceptar001->setEnabled(true);
  FocusWithHint(ui->B_Aceptar001);
}

}  // namespace tarvel::reports

#include "moc_QuenzActiveMesesForm.cpp"
