/*
 * Shows facts about the machine as "label/value" lines, one group per tab. A tab change leads to
 * TabSystemChange, which gets the lines for that tab and puts them in the list, where a delegate
 * draws them in two columns. The drive lines take a path of their own through ShowDrives, which
 * keeps them in a cache until a reload is asked for or the window is accepted. FormShow starts the
 * flow by filling the first tab.
 */
#include "app/shell/ui/QuenzInfoSystemForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabBar>

#include "app/shell/ui/ShellDialogs.h"
#include "ui_TQuenzInfoSystemForm.h"

namespace tarvel::shell {
namespace {

// Starts the value just past the first header section, which the constructor makes 300 wide. The
// two have to change together.
constexpr int kValueColumn = 301;

// Draws "label/value": the label in the first column, the trimmed value
// from 301 pixels on.
class TStatusLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QString text = o.text;
    // With the text removed, the style draws only the row itself, such as its selection. The two
    // halves of the text are then painted over it by hand.
    o.text.clear();
    o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
    // Only the first slash separates, so a value may contain more: "Directorio de Windows//" gives
    // the value "/". A line without a slash is all label. Trimming drops the blanks that pad the
    // numbers.
    const int slash = text.indexOf(QLatin1Char('/'));
    const QString label = slash < 0 ? text : text.left(slash);
    const QString value = slash < 0 ? QString() : text.mid(slash + 1).trimmed();
    painter->save();
    painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    QRect r = o.rect;
    painter->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    painter->drawText(r.adjusted(kValueColumn, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, value);
    painter->restore();
  }
};

}  // namespace

void InstallSystemInformation() {
  ShellDialogs().SystemInformation = [](QWidget* owner) -> ui::TForm* {
    return ui::TForm::Create<TQuenzInfoSystemForm>(owner);
  };
}

TQuenzInfoSystemForm::TQuenzInfoSystemForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzInfoSystemForm>()) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("QuenzInfoSystemForm"));
  // Single border, system menu and minimise.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  HeaderControl1 = new QHeaderView(Qt::Horizontal, this);
  HeaderControl1->setObjectName(QStringLiteral("HeaderControl1"));
  HeaderControl1->setGeometry(8, 8, 804, 22);
  auto* columns = new QStandardItemModel(0, 2, HeaderControl1);
  columns->setHorizontalHeaderLabels({QStringLiteral("Recurso"), QStringLiteral("Cantidad")});
  HeaderControl1->setModel(columns);
  HeaderControl1->resizeSection(0, 300);
  HeaderControl1->resizeSection(1, 500);
  ui->ListStatus->setItemDelegate(new TStatusLineDelegate(ui->ListStatus));
  ui->TabSystem->setShape(QTabBar::RoundedSouth);
  // The order here fixes the numbers that TabSystemChange switches on. The tabs are added before
  // the signal is connected because the first one becomes current at once and would otherwise fill
  // the list during construction.
  for (const char* tab : {"Memoria", "Sistema Operativo", "Directorios", "Sistema", "Disco", "Ambiente"})
    ui->TabSystem->addTab(QString::fromUtf8(tab));
  connect(ui->TabSystem, &QTabBar::currentChanged, this, [this](int tab) { TabSystemChange(tab); });
  connect(ui->B_Aceptar, &QPushButton::clicked, this, [this] { B_AceptarClick(); });
  connect(ui->B_Reload, &QPushButton::clicked, this, [this] { B_ReloadClick(); });
}

void TQuenzInfoSystemForm::FormShow() {
  TEForm::FormShow();
  PlaceButtons(false);
  // QTabBar signals only a real change, so when the first tab is already current its lines have to
  // be asked for directly.
  if (ui->TabSystem->currentIndex() != 0) ui->TabSystem->setCurrentIndex(0);  // fills through the change
  else TabSystemChange(0);
}

// Centres one button, or the pair with a gap of 12. For a panel of 800 and two buttons of 90, the
// pair takes 192, so B_Aceptar goes to 304 and B_Reload to 304 + 90 + 12 = 406.
void TQuenzInfoSystemForm::PlaceButtons(bool reloadVisible) {
  ui->B_Reload->setVisible(reloadVisible);
  const int panel = ui->PanelBotones->width();
  if (!reloadVisible) {
    ui->B_Aceptar->move((panel - ui->B_Aceptar->width()) / 2, ui->B_Aceptar->y());
  } else {
    const int both = ui->B_Aceptar->width() + 12 + ui->B_Reload->width();
    ui->B_Aceptar->move((panel - both) / 2, ui->B_Aceptar->y());
    ui->B_Reload->move(ui->B_Aceptar->x() + ui->B_Aceptar->width() + 12, ui->B_Aceptar->y());
  }
}

void TQuenzInfoSystemForm::Fill(const std::vector<std::string>& lines) {
  ui->ListStatus->clear();
  for (const std::string& line : lines) ui->ListStatus->addItem(QString::fromStdString(line));
}

QStringList TQuenzInfoSystemForm::Lines() const {
  QStringList lines;
  for (int i = 0; i < ui->ListStatus->count(); ++i) lines << ui->ListStatus->item(i)->text();
  return lines;
}

void TQuenzInfoSystemForm::TabSystemChange(int tab) {
  // Hides the reload button for whichever tab comes next; ShowDrives brings it back when it
  // answers from the cache.
  PlaceButtons(false);
  switch (tab) {
    case 0: Fill(MemoryLines(ReadMemoryFacts())); break;
    case 1: Fill(OperatingSystemLines()); break;
    case 2: Fill(DirectoryLines()); break;
    case 3: Fill(ProcessorLines(ReadProcessorFacts())); break;
    case 4: ShowDrives(false); break;
    case 5: Fill(EnvironmentLines()); break;
    // QTabBar reports -1 when no tab is current, which ends up here.
    default: ui->ListStatus->clear();
  }
}

// The first visit reads the drives and leaves the reload button hidden. Later visits show the
// cache along with the button, and a reload skips the cache and leaves the button as it was.
void TQuenzInfoSystemForm::ShowDrives(bool reload) {
  if (FHasCache && !reload) {
    ui->ListStatus->clear();
    ui->ListStatus->addItems(FDiskCache);
    PlaceButtons(true);
    return;
  }
  ui->PanelEspere->show();
  ui->PanelEspere->raise();
  // Lets the waiting panel be painted before the read blocks the thread. User input is held back
  // so that a click or tab change cannot start another fill in the middle of this one.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  Fill(DriveLines(ReadDrives()));
  ui->PanelEspere->hide();
  FDiskCache = Lines();
  // A flag apart from the list, so that a read that found no drives counts as cached too.
  FHasCache = true;
}

void TQuenzInfoSystemForm::B_ReloadClick() { ShowDrives(true); }

void TQuenzInfoSystemForm::B_AceptarClick() {
  // Dropping the cache here makes the same form read the drives afresh if it is used again.
  FDiskCache.clear();
  FHasCache = false;
  SetModalResult(ui::mrOk);
}

// Defined here because the unique_ptr needs the complete Ui class, which the header only declares.
TQuenzInfoSystemForm::~TQuenzInfoSystemForm() = default;

}  // namespace tarvel::shell

#include "moc_QuenzInfoSystemForm.cpp"
