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
    o.text.clear();
    o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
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

TQuenzInfoSystemForm::TQuenzInfoSystemForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzInfoSystemForm resource;
  resource.setupUi(this);
  setObjectName(QStringLiteral("QuenzInfoSystemForm"));
  // Single border, system menu and minimise.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  HeaderControl1 = new QHeaderView(Qt::Horizontal, this);
  HeaderControl1->setObjectName(QStringLiteral("HeaderControl1"));
  HeaderControl1->setGeometry(8, 8, 804, 22);
  ListStatus = resource.ListStatus;
  TabSystem = resource.TabSystem;
  PanelEspere = resource.PanelEspere;
  PanelBotones = resource.PanelBotones;
  B_Aceptar = resource.B_Aceptar;
  B_Reload = resource.B_Reload;
  auto* columns = new QStandardItemModel(0, 2, HeaderControl1);
  columns->setHorizontalHeaderLabels({QStringLiteral("Recurso"), QStringLiteral("Cantidad")});
  HeaderControl1->setModel(columns);
  HeaderControl1->resizeSection(0, 300);
  HeaderControl1->resizeSection(1, 500);
  ListStatus->setItemDelegate(new TStatusLineDelegate(ListStatus));
  TabSystem->setShape(QTabBar::RoundedSouth);
  for (const char* tab : {"Memoria", "Sistema Operativo", "Directorios", "Sistema", "Disco", "Ambiente"})
    TabSystem->addTab(QString::fromUtf8(tab));
  connect(TabSystem, &QTabBar::currentChanged, this, [this](int tab) { TabSystemChange(tab); });
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { B_AceptarClick(); });
  connect(B_Reload, &QPushButton::clicked, this, [this] { B_ReloadClick(); });
}

void TQuenzInfoSystemForm::FormShow() {
  TEForm::FormShow();
  PlaceButtons(false);
  if (TabSystem->currentIndex() != 0) TabSystem->setCurrentIndex(0);  // fills through the change
  else TabSystemChange(0);
}

void TQuenzInfoSystemForm::PlaceButtons(bool reloadVisible) {
  B_Reload->setVisible(reloadVisible);
  const int panel = PanelBotones->width();
  if (!reloadVisible) {
    B_Aceptar->move((panel - B_Aceptar->width()) / 2, B_Aceptar->y());
  } else {
    const int both = B_Aceptar->width() + 12 + B_Reload->width();
    B_Aceptar->move((panel - both) / 2, B_Aceptar->y());
    B_Reload->move(B_Aceptar->x() + B_Aceptar->width() + 12, B_Aceptar->y());
  }
}

void TQuenzInfoSystemForm::Fill(const std::vector<std::string>& lines) {
  ListStatus->clear();
  for (const std::string& line : lines) ListStatus->addItem(QString::fromStdString(line));
}

QStringList TQuenzInfoSystemForm::Lines() const {
  QStringList lines;
  for (int i = 0; i < ListStatus->count(); ++i) lines << ListStatus->item(i)->text();
  return lines;
}

void TQuenzInfoSystemForm::TabSystemChange(int tab) {
  PlaceButtons(false);
  switch (tab) {
    case 0: Fill(MemoryLines(ReadMemoryFacts())); break;
    case 1: Fill(OperatingSystemLines()); break;
    case 2: Fill(DirectoryLines()); break;
    case 3: Fill(ProcessorLines(ReadProcessorFacts())); break;
    case 4: ShowDrives(false); break;
    case 5: Fill(EnvironmentLines()); break;
    default: ListStatus->clear();
  }
}

void TQuenzInfoSystemForm::ShowDrives(bool reload) {
  if (FHasCache && !reload) {
    ListStatus->clear();
    ListStatus->addItems(FDiskCache);
    PlaceButtons(true);
    return;
  }
  PanelEspere->show();
  PanelEspere->raise();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  Fill(DriveLines(ReadDrives()));
  PanelEspere->hide();
  FDiskCache = Lines();
  FHasCache = true;
}

void TQuenzInfoSystemForm::B_ReloadClick() { ShowDrives(true); }

void TQuenzInfoSystemForm::B_AceptarClick() {
  FDiskCache.clear();
  FHasCache = false;
  SetModalResult(ui::mrOk);
}

}  // namespace tarvel::shell

#include "moc_QuenzInfoSystemForm.cpp"
