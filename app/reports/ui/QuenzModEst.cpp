/*
 * Edits a table of fixed-size period labels twelve at a time, with one panel of entries that moves
 * between three tab pages. A page change first stores the entries into the slots of the page left,
 * then records the new page, moves the panel there and loads its labels. FEtiquetas is the working
 * copy behind all of this; the session's table changes only in SaveLabels. PrepareLabels has to
 * fill the copy before ShowYears shows it. The number entries share the panel and get their
 * decimals when the window is shown.
 */
#include "app/reports/ui/QuenzModEst.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <stdexcept>

#include "platform/os/CodePage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "ui_TQuenzModEst.h"

namespace tarvel::reports {

TQuenzModEst::TQuenzModEst(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::TQuenzModEst>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  NumberEdits = {ui->Enero, ui->Febrero, ui->Marzo,      ui->Abril,
                 ui->Mayo,  ui->Junio,   ui->Julio,      ui->Agosto,
                 ui->Septiembre, ui->Octubre, ui->Noviembre, ui->Diciembre,
                 ui->MesActual};
  // The order serves callers that index by month; loading and storing find the slot by each
  // entry's Tag, not by its place here.
  LabelEdits = {ui->LabelEnero,  ui->LabelFebrero,   ui->LabelMarzo,    ui->LabelAbril,
                ui->LabelMayo,   ui->LabelJunio,     ui->LabelJulio,    ui->LabelAgosto,
                ui->LabelSeptiembre, ui->LabelOctubre, ui->LabelNoviembre, ui->LabelDiciembre};
  // The three pages' tabs hidden; Tab2003 active.
  ui->MainPages->setCurrentWidget(ui->Tab2003);
  if (auto* bar = ui->MainPages->findChild<QTabBar*>()) bar->setVisible(false);
  // Set before the signal is connected, so the first page change already has a page to store into.
  // The setCurrentWidget above also runs unconnected and therefore stores nothing.
  FActivePage = ui->Tab2003;
  // The signal arrives when currentWidget is already the new page; FActivePage is what still tells
  // which page was left.
  connect(ui->MainPages, &QTabWidget::currentChanged, this, [this] {
    // The page left is stored before the new page's labels are shown.
    StoreLabels();
    FActivePage = ui->MainPages->currentWidget();
    MainPagesChange();
  });
  // The buttons only set the modal result. Copying the labels into the session is left to the
  // caller, through SaveLabels.
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
}

TQuenzModEst::~TQuenzModEst() = default;

void TQuenzModEst::SetCurrentPeriod(const QString& Name) { ui->LabelPeriodoActual->setText(Name); }

int TQuenzModEst::PageTag(QWidget* Page) const { return Page ? ui::TagOf(Page) : 0; }

std::string TQuenzModEst::Label(int I) const { return shell::PeriodLabel(FEtiquetas, I); }

// An index outside the table is ignored without a message. Text that cannot be converted throws
// before the slot is touched, so the old label survives.
void TQuenzModEst::SetLabel(int I, const std::string& Text) {
  if (I < 0 || I >= shell::kPeriodLabelCount) return;
  std::string bytes;
  if (!os::Utf8ToCp1252(Text, bytes)) throw std::invalid_argument("El texto \"" + Text + "\" no puede ser guardado.");
  // Cut after the conversion, where one byte is one character; cutting the UTF-8 text could split
  // a character.
  if (bytes.size() > static_cast<std::size_t>(kLabelMaxChars)) bytes.resize(kLabelMaxChars);
  // A slot is its length byte plus 40 characters, 41 bytes, so label 25 starts at byte 25 * 41 =
  // 1025.
  std::uint8_t* p = FEtiquetas.data() + static_cast<std::size_t>(I) * shell::kPeriodLabelSize;
  // The whole slot is zeroed first, so a shorter label leaves no tail of a longer one in the
  // table.
  std::fill(p, p + shell::kPeriodLabelSize, 0);
  p[0] = static_cast<std::uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), p + 1);
}

void TQuenzModEst::LoadLabels(int Offset) {
  for (ui::TQuenzNumberEdit* e : NumberEdits) e->setVisible(false);
  for (ui::TQuenzEdit* e : LabelEdits) {
    const int tag = ui::TagOf(e);
    // Tags count from 1 and slots from 0: Tag 2 with offset 24 reads slot 25.
    const QString text = QString::fromStdString(Label(tag + Offset - 1));
    e->move(116, e->y());
    e->setText(text);
    e->setVisible(true);
    if (auto* label = ui->PanelBack->findChild<QLabel*>(QStringLiteral("LabelPeriodo") + QString::number(tag)))
      label->setText(text);
  }
}

// Works from FActivePage, not the current widget, because during a page change the entries still
// belong to the page left.
void TQuenzModEst::StoreLabels() {
  const int offset = PageTag(FActivePage);
  for (ui::TQuenzEdit* e : LabelEdits) SetLabel(ui::TagOf(e) + offset - 1, e->text().toStdString());
}

// If a text cannot be stored the exception leaves before the assignment, and the session keeps its
// old table.
void TQuenzModEst::SaveLabels() {
  StoreLabels();
  shell::SessionSettings().DescripcionPeriodos = FEtiquetas;
}

void TQuenzModEst::MainPagesChange() {
  QWidget* page = ui->MainPages->currentWidget();
  if (!page) return;
  // Qt hides a widget given a new parent and puts it at 0,0, hence the move and the setVisible
  // after it.
  ui->PanelBack->setParent(page);
  ui->PanelBack->move(4, 4);
  ui->PanelBack->setVisible(true);
  LoadLabels(PageTag(page));
}

void TQuenzModEst::PrepareLabels(const TLabelTable& Table) {
  FEtiquetas = Table;
  SetCaption(QStringLiteral("Descripción de Períodos"));
  // Offset 24 belongs to Tab2003, the page the constructor made active.
  LoadLabels(24);
  ui->Shape13->move(ui->Shape13->x(), ui->Shape12->y());
}

void TQuenzModEst::ShowYears(const std::array<std::string, 3>& Captions) {
  // Same order as Captions, newest year first; the tab index is looked up from the page, so the
  // order of the tabs does not matter here.
  QWidget* pages[3] = {ui->Tab2003, ui->Tab2002, ui->Tab2001};
  for (int i = 0; i < 3; ++i) {
    const int index = ui->MainPages->indexOf(pages[i]);
    ui->MainPages->setTabText(index, QString::fromStdString(Captions[static_cast<std::size_t>(i)]));
  }
  if (auto* bar = ui->MainPages->findChild<QTabBar*>()) bar->setVisible(true);
  // currentChanged fires only on a real change. With Tab2003 already active nothing would load the
  // labels, so the other branch does it directly.
  if (ui->MainPages->currentWidget() != ui->Tab2003) {
    ui->MainPages->setCurrentWidget(ui->Tab2003);  // stores the page left and loads this one
  } else {
    MainPagesChange();
  }
}

void TQuenzModEst::FormShow() {
  TEForm::FormShow();
  for (ui::TQuenzNumberEdit* e : NumberEdits) {
    entry::TQuenzNumberObject object = e->QuenzNumberObject();
    // FEntero wins over FDecimales: with FEntero set, the default of 2 decimals becomes 0. The
    // object is a copy, so it has to be handed back to the entry.
    object.SetDecimales(FEntero ? 0 : FDecimales);
    e->SetQuenzNumberObject(object);
    e->SetInitText(e->InitText());
  }
}

}  // namespace tarvel::reports

#include "moc_QuenzModEst.cpp"
