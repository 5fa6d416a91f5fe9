/*
 * Lets the user choose what a statistics chart shows and opens the chart window from that choice.
 * The caller supplies the list entries through SetMonths and SetOperations, and FormShow adds the
 * year captions. Clicks and check marks lead to Recount, which updates the counts and swaps the
 * two year groups. Selection turns the controls into one plain value, which Recount, the
 * completeness test and BuildChart all work from. B_Ejecutar001Click then runs the chart window
 * modally above this one, which stays open for another choice.
 */
#include "app/reports/ui/SelectGrafico.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/reports/ui/ReportText.h"
#include "app/reports/ui/QuenzGraphics.h"
#include "app/shell/core/SessionSettings.h"
#include "platform/ui/Chart.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"

namespace tarvel::reports {

namespace {
// Takes the colour as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
QColor Colour(unsigned rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Any style number without a case of its own is drawn as bars.
ui::TChartSeriesKind KindOf(int style) {
  switch (style) {
    case csHorizBar: return ui::TChartSeriesKind::HorizBar;
    case csArea: return ui::TChartSeriesKind::Area;
    case csPie: return ui::TChartSeriesKind::Pie;
    case csLine: return ui::TChartSeriesKind::Line;
    case csPoint: return ui::TChartSeriesKind::Point;
    default: return ui::TChartSeriesKind::Bar;
  }
}
}  // namespace

QPointer<TSelectGrafico>& TSelectGrafico::Current() {
  static QPointer<TSelectGrafico> w;
  return w;
}
// B_Ejecutar001Click sets this while the chart window is open and empties it on the way out.
QPointer<TQuenzGraphics>& TSelectGrafico::Graphics() {
  static QPointer<TQuenzGraphics> w;
  return w;
}

TSelectGrafico::TSelectGrafico(QWidget* owner) : TEForm(owner) {
  setObjectName(QStringLiteral("SelectGrafico"));
  SetCaption(QStringLiteral("Configuración de Gráficos"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);

  auto* years = new QHBoxLayout;
  GroupAnosCheck = new QGroupBox(QStringLiteral("Años"), this);
  GroupAnosCheck->setObjectName(QStringLiteral("GroupAnosCheck"));
  auto* checks = new QHBoxLayout(GroupAnosCheck);
  Check2000 = new QCheckBox(GroupAnosCheck);
  Check1999 = new QCheckBox(GroupAnosCheck);
  Check1998 = new QCheckBox(GroupAnosCheck);
  Check2000->setObjectName(QStringLiteral("Check2000"));
  Check1999->setObjectName(QStringLiteral("Check1999"));
  Check1998->setObjectName(QStringLiteral("Check1998"));
  Check2000->setChecked(true);
  for (QCheckBox* c : {Check2000, Check1999, Check1998}) checks->addWidget(c);
  // The second year group offers the same three years as a choice of one. Recount shows either
  // this group or the check boxes, never both.
  GroupAnosBottom = new QGroupBox(QStringLiteral("Años"), this);
  GroupAnosBottom->setObjectName(QStringLiteral("GroupAnosBottom"));
  auto* radios = new QHBoxLayout(GroupAnosBottom);
  Radio2000 = new QRadioButton(GroupAnosBottom);
  Radio1999 = new QRadioButton(GroupAnosBottom);
  Radio1998 = new QRadioButton(GroupAnosBottom);
  Radio2000->setObjectName(QStringLiteral("Radio2000"));
  Radio1999->setObjectName(QStringLiteral("Radio1999"));
  Radio1998->setObjectName(QStringLiteral("Radio1998"));
  Radio2000->setChecked(true);
  for (QRadioButton* r : {Radio2000, Radio1999, Radio1998}) radios->addWidget(r);
  GroupAnosBottom->setVisible(false);
  years->addWidget(GroupAnosCheck);
  years->addWidget(GroupAnosBottom);
  layout->addLayout(years);

  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel(QStringLiteral("Marcas Meses"), this), 0, 0);
  lists->addWidget(new QLabel(QStringLiteral("Operaciones Disponibles"), this), 0, 1);
  ListMeses = new QListWidget(this);
  ListMeses->setObjectName(QStringLiteral("ListMeses"));
  // The tags tell the lists apart once their number is in FListaActiva: 0 for the months, 1 for
  // the operations.
  ui::SetTag(ListMeses, 0);
  ListOperaciones = new QListWidget(this);
  ListOperaciones->setObjectName(QStringLiteral("ListOperaciones"));
  ui::SetTag(ListOperaciones, 1);
  lists->addWidget(ListMeses, 1, 0);
  lists->addWidget(ListOperaciones, 1, 1);
  layout->addLayout(lists);

  RadioStat = new QGroupBox(QStringLiteral("Acumulado"), this);
  RadioStat->setObjectName(QStringLiteral("RadioStat"));
  auto* acc = new QHBoxLayout(RadioStat);
  // The button ids 0 to 3 follow the order of the captions, and Selection hands the checked id on
  // as Accumulation, so reordering the captions changes what a choice means.
  RadioStatGroup = new QButtonGroup(this);
  const char* accumulations[] = {"Un Período", "Trimestre", "Semestre ", "Doce períodos"};
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(accumulations[i]), RadioStat);
    RadioStatGroup->addButton(r, i);
    acc->addWidget(r);
    if (i == 0) r->setChecked(true);
  }
  layout->addWidget(RadioStat);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Escala :"), this));
  TipoEscala = new QComboBox(this);
  TipoEscala->setObjectName(QStringLiteral("TipoEscala"));
  // The position is handed on as ScaleIndex and equals the power of ten: "1:1,000" is item 3. A
  // new scale must keep that order.
  TipoEscala->addItems({"1:1", "1:10", "1:100", "1:1,000", "1:10,000", "1:100,000", "1:1,000,000", "1:10,000,000",
                        "1:100,000,000"});
  bottom->addWidget(TipoEscala);
  IncNulo = new QCheckBox(QStringLiteral("Incluir valores nulos "), this);
  IncNulo->setObjectName(QStringLiteral("IncNulo"));
  IncNulo->setChecked(true);
  bottom->addWidget(IncNulo);
  bottom->addStretch();
  B_Ejecutar001 = new QPushButton(QStringLiteral("&Ejecutar"), this);
  B_Ejecutar001->setObjectName(QStringLiteral("B_Ejecutar001"));
  B_Cancelar002 = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar002->setObjectName(QStringLiteral("B_Cancelar002"));
  bottom->addWidget(B_Ejecutar001);
  bottom->addWidget(B_Cancelar002);
  layout->addLayout(bottom);

  GraphMark = new QMenu(this);
  QAction* all = GraphMark->addAction(QStringLiteral("Marcar todas"));
  all->setObjectName(QStringLiteral("MarcarTodas1"));
  QAction* none = GraphMark->addAction(QStringLiteral("Desmarcar todas"));
  none->setObjectName(QStringLiteral("Desmarcartodas1"));
  connect(all, &QAction::triggered, this, [this] { MarcarTodas1Click(1); });
  connect(none, &QAction::triggered, this, [this] { MarcarTodas1Click(0); });
  // Both lists share one menu. popup() returns at once and the action arrives later, so the list
  // it was opened on has to be noted beforehand.
  for (QListWidget* list : {ListMeses, ListOperaciones}) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QListWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
      FListaActiva = ui::TagOf(list);
      GraphMark->popup(list->viewport()->mapToGlobal(at));
    });
    connect(list, &QListWidget::itemPressed, this, [this, list] { FListaActiva = ui::TagOf(list); });
    // Also fires when code changes an item, so Recount already runs while SetMonths or
    // SetOperations is still filling a list.
    connect(list, &QListWidget::itemChanged, this, [this] { Recount(); });
  }
  // clicked comes from the user's action only; setChecked in code does not cause a Recount.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{Check2000, Check1999, Check1998, Radio2000,
                                                                    Radio1999, Radio1998})
    connect(b, &QAbstractButton::clicked, this, [this] { Recount(); });
  connect(B_Ejecutar001, &QPushButton::clicked, this, [this] { B_Ejecutar001Click(); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
  resize(460, 420);
}

TSelectGrafico::~TSelectGrafico() = default;

// Reads the year titles at each showing, so they follow the session. FProyeccion must be set
// before: it leaves only the first year on view, with its check mark fixed. Recount comes last to
// bring the groups and counts in line with the state the window opens in.
void TSelectGrafico::FormShow() {
  TEForm::FormShow();
  const auto& t = shell::SessionSettings().TitulosAnos;
  Check2000->setText(ToQ(t[0]));
  Check1999->setText(ToQ(t[1]));
  Check1998->setText(ToQ(t[2]));
  Radio2000->setText(ToQ(t[0]));
  Radio1999->setText(ToQ(t[1]));
  Radio1998->setText(ToQ(t[2]));
  if (FProyeccion) {
    Check2000->setEnabled(false);
    Check1999->setVisible(false);
    Check1998->setVisible(false);
  }
  Recount();
}

// Replaces the list; all thirteen entries start checked.
void TSelectGrafico::SetMonths(const std::array<std::string, 13>& Captions) {
  ListMeses->clear();
  for (const std::string& c : Captions) {
    auto* item = new QListWidgetItem(ToQ(c), ListMeses);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

// Replaces the list with only the first operation checked; with no captions the list stays empty.
void TSelectGrafico::SetOperations(const std::vector<std::string>& Captions) {
  ListOperaciones->clear();
  for (std::size_t i = 0; i < Captions.size(); ++i) {
    auto* item = new QListWidgetItem(ToQ(Captions[i]), ListOperaciones);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
  }
}

// A snapshot of the controls, with nothing kept between calls. Both year choices are filled in
// whichever group is showing; picking the one that counts is left to the functions that receive
// the value.
TChartSelection TSelectGrafico::Selection() const {
  TChartSelection s;
  s.Caption = windowTitle().toStdString();
  // Bounded by the thirteen places of the result and by the items present, since this also runs on
  // a half-filled list. Places without an item keep their defaults.
  for (int i = 0; i < 13 && i < ListMeses->count(); ++i) {
    s.MonthCaptions[static_cast<std::size_t>(i)] = ListMeses->item(i)->text().toStdString();
    s.MonthChecked[static_cast<std::size_t>(i)] = ListMeses->item(i)->checkState() == Qt::Checked;
  }
  for (int i = 0; i < ListOperaciones->count(); ++i) {
    s.Operations.push_back(ListOperaciones->item(i)->text().toStdString());
    s.OperationChecked.push_back(ListOperaciones->item(i)->checkState() == Qt::Checked);
  }
  const auto& t = shell::SessionSettings().TitulosAnos;
  s.YearCaptions = {t[0], t[1], t[2]};
  s.YearChecked = {Check2000->isChecked(), Check1999->isChecked(), Check1998->isChecked()};
  // An index into YearCaptions: Radio1998 gives 2, Radio1999 gives 1, otherwise 0.
  s.RadioYear = Radio1998->isChecked() ? 2 : Radio1999->isChecked() ? 1 : 0;
  s.Projection = FProyeccion;
  // checkedId() is -1 when no button is checked; that counts as the first choice. The scale below
  // is treated alike.
  s.Accumulation = std::max(0, RadioStatGroup->checkedId());
  s.ScaleIndex = std::max(0, TipoEscala->currentIndex());
  s.ScaleText = TipoEscala->currentText().toStdString();
  s.IncludeNulls = IncNulo->isChecked();
  s.Abbreviate = FAbreviar;
  s.LabelLength = FLargoEtiqueta;
  return s;
}

// All counts and the group switch come from one snapshot, so they agree with each other.
void TSelectGrafico::Recount() {
  const TChartSelection s = Selection();
  FNumOperaciones = CheckedCount(s.OperationChecked);
  FNumMeses = CheckedCount(s.MonthChecked);
  const bool one = OneYearOnly(s);
  GroupAnosBottom->setVisible(one);
  GroupAnosCheck->setVisible(!one);
  FNumAnos = SelectedYearCount(s);
  // Disabling the group keeps its checked button, so Selection goes on returning that
  // accumulation.
  RadioStat->setEnabled(FNumMeses > 1);
}

// Works on the list last pressed or right-clicked, the months unless FListaActiva is 1. Each item
// that really changes triggers a Recount through itemChanged: marking thirteen unchecked months
// runs it thirteen times, and once more at the end.
void TSelectGrafico::MarcarTodas1Click(int Tag) {
  QListWidget* list = FListaActiva == 1 ? ListOperaciones : ListMeses;
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Tag == 1 ? Qt::Checked : Qt::Unchecked);
  Recount();
}

void TSelectGrafico::B_Ejecutar001Click() {
  Recount();
  if (!ChartParametersComplete(Selection())) {
    ui::MessageDlg(QStringLiteral("Parámetros incompletos"), ui::TMsgDlgType::mtWarning, ui::mbOK);
    return;
  }
  ui::TFormPtr<TQuenzGraphics> g(ui::TForm::Create<TQuenzGraphics>(this));
  Graphics() = g.get();
  // Declared after g and therefore destroyed before it: Graphics() is emptied before the chart
  // window is freed, also when an exception passes.
  struct TClear {
    ~TClear() { Graphics() = nullptr; }
  } clear;
  g->Parameters = this;
  g->SetCaption(windowTitle());
  FAbreviar = true;
  // Each run starts again with style 0, whatever the previous chart was switched to. It must be
  // set before BuildChart, which reads it for every series.
  FEstilo = 0;
  BuildChart(*g);
  // With exactly one series the colour options are on and Db_Distribucion and DBArea are off;
  // otherwise it is the other way round. Torta1 reads DbColores back, so it has to come after the
  // check mark is set.
  const bool one = g->ChartSource->SeriesCount() == 1;
  g->DbColores->setChecked(one);
  g->ColorEach->setChecked(one);
  g->ColorPie->setChecked(one);
  g->Db_Distribucion->setEnabled(!one);
  g->DBArea->setEnabled(!one);
  g->Torta1->setVisible(g->DbColores->isChecked());
  g->ShowModal();
}

// Computes the values from the current Selection and FEstadisticas and puts them into the chart as
// series of style FEstilo. It adds series and removes none, so those already in the chart remain.
void TSelectGrafico::BuildChart(TQuenzGraphics& Graphics) {
  ui::TChart& chart = *Graphics.ChartSource;
  Graphics.Porcent3D->setText(QStringLiteral("15"));
  chart.AxisVisible = true;
  chart.BottomLabelsAngle = 90;
  chart.Walls3D = true;
  const TChartBuild b = BuildChartValues(Selection(), FEstadisticas);
  chart.Title = QStringList{ToQ(b.Title1), ToQ(b.Title2)};
  chart.Foot = QStringList{ToQ(b.Foot1), ToQ(b.Foot2)};
  chart.LeftAxisTitle = ToQ(b.LeftAxisTitle);
  for (const TChartSeriesValues& v : b.Series) {
    ui::TChartSeries* s = chart.AddSeries(KindOf(FEstilo));
    if (FEstilo == csPoint) s->PointerStyle = ui::TPointerStyle::Circle;
    s->SeriesColor = Colour(SeriesColor(v.ColorIndex));
    s->Title = ToQ(v.Title);
    s->ColorEachPoint = v.ColorEach;
    s->MarksVisible = false;
    for (const TChartPoint& p : v.Points) s->Add(p.Value, ToQ(p.Label));
  }
  // Below 1 means no depth has been noted yet, so the chart's own is taken; later builds put the
  // noted one back. If the first chart came with 20, the next would be set to 20 too.
  if (FPorcent3D < 1) FPorcent3D = chart.Chart3DPercent;
  else chart.Chart3DPercent = FPorcent3D;
  chart.Refresh();
}

}  // namespace tarvel::reports

#include "moc_SelectGrafico.cpp"
