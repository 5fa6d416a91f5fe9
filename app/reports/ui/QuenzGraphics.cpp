/*
 * Builds the chart window and turns its menus and controls into properties of ChartSource.
 * Controls carry a tag, and a handler shared by a group of them switches on that tag. Choosing a
 * type runs Puntos1Click, which frees the series, lets Parameters->BuildChart make new ones and
 * has ArrangePage push the controls' state onto them. The series handlers loop up to
 * DataSeriesCount, so FLineasStat has to match the lines AddStatLine has appended. Some tags act
 * by the current notebook page, so that page is set before the handlers run. Printing and saving
 * both draw ChartSource itself.
 */
#include "app/reports/ui/QuenzGraphics.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/reports/ui/ReportText.h"
#include "app/reports/ui/SelectGrafico.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/ui/Chart.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/PrintErrors.h"

namespace tarvel::reports {

namespace {

// The order must match kBrushStyles, because the combo index picks the style there: "Cruzado" is
// index 6 and gives Qt::CrossPattern.
const QStringList kBrushes = {"Sólido", "Transparente", "Horizontal", "Vertical", "Diagonal Adelante",
                              "Diagonal Atras", "Cruzado", "Diagonal cruzado"};
// Index 0 hides the legend. The other entries are stored as LegendAlignment less one, so
// "Derecha", index 2, becomes alignment 1.
const QStringList kLegend = {"Sin Leyenda", "Izquierda", "Derecha", "Arriba", "Abajo"};
// Index 0 turns the marks off. The rest are cast to TMarksStyle after subtracting one, so the
// order here has to follow that enum: "Porcentaje", index 2, becomes style 1.
const QStringList kMarks = {"No incluir marcas", "Valor", "Porcentaje", "Etiqueta", "Etiqueta y Porcentaje",
                            "Etiqueta y Valor", "Leyenda", "Percentaje y Total", "Etiqueta, porcentaje y Total",
                            "Eje X"};
const Qt::BrushStyle kBrushStyles[] = {Qt::SolidPattern, Qt::NoBrush,        Qt::HorPattern,  Qt::VerPattern,
                                       Qt::FDiagPattern, Qt::BDiagPattern,   Qt::CrossPattern, Qt::DiagCrossPattern};

// Puts the label at x and the combo 112 pixels to its right. An empty label creates no QLabel,
// which lets a caller keep a label of its own that can be hidden. The tag is what DB_EstiloChange
// switches on, so a new combo needs a tag that handler knows.
QComboBox* Combo(QWidget* parent, const char* name, int tag, const QStringList& items, int index, int x, int y,
                 const QString& label) {
  if (!label.isEmpty()) {
    auto* l = new QLabel(label, parent);
    l->setGeometry(x, y, 110, 20);
  }
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  ui::SetTag(c, tag);
  c->addItems(items);
  c->setCurrentIndex(index);
  c->setGeometry(x + 112, y, 150, 22);
  return c;
}

// Tags are read by the handler the box is connected to, so the same number can mean different
// things: 1 is "Puntos" in CheckEscaleraClick and "Ortogonal" in CheckBox3DClick.
QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int tag, bool checked, int x, int y,
                 int w = 130, int h = 20) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QLatin1String(name));
  ui::SetTag(c, tag);
  c->setChecked(checked);
  c->setGeometry(x, y, w, h);
  return c;
}

QSlider* Bar(QWidget* parent, const char* name, const QString& text, int tag, int low, int high, int at, int y,
             bool enabled) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(6, y, 80, 20);
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(QLatin1String(name));
  ui::SetTag(s, tag);
  // The range goes before the value, because a new QSlider runs from 0 to 99 and would cut a start
  // value of 345 down to 99.
  s->setRange(low, high);
  s->setValue(at);
  s->setEnabled(enabled);
  s->setGeometry(88, y, 130, 20);
  return s;
}

}  // namespace

// All controls get their start values before the connections at the end, so no handler runs while
// the window is half built. No series is built here either: that waits for Puntos1Click with
// Parameters set.
TQuenzGraphics::TQuenzGraphics(QWidget* owner) : TEForm(owner) {
  setObjectName(QStringLiteral("QuenzGraphics"));
  SetCaption(QStringLiteral("Grafico de ..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  layout->setMenuBar(MainMenu1);
  QMenu* types = MainMenu1->addMenu(QStringLiteral("&Tipo de Gráfico"));
  // An action group is exclusive by default, so checking one type unchecks the previous one, which
  // CheckedType relies on.
  auto* group = new QActionGroup(this);
  auto typeItem = [&](const char* name, const QString& text, int tag) {
    QAction* a = types->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(true);
    ui::SetTag(a, tag);
    group->addAction(a);
    // Connected to triggered, which setChecked does not emit, so Puntos1Click can check its own
    // item without calling itself again.
    connect(a, &QAction::triggered, this, [this, tag] { Puntos1Click(tag); });
    return a;
  };
  Barra1 = typeItem("Barra1", QStringLiteral("&Barra"), 0);
  Barra1->setChecked(true);
  BarrasHorizontales1 = typeItem("BarrasHorizontales1", QStringLiteral("B&arras Horizontales"), 1);
  Area1 = typeItem("Area1", QStringLiteral("A&rea"), 2);
  Torta1 = typeItem("Torta1", QStringLiteral("&Torta"), 3);
  Linea1 = typeItem("Linea1", QStringLiteral("&Linea"), 4);
  Puntos1 = typeItem("Puntos1", QStringLiteral("&Puntos"), 5);
  types->addSeparator();
  Salir1 = types->addAction(QStringLiteral("&Salir"));
  connect(Salir1, &QAction::triggered, this, [this] { Close(); });

  QMenu* titles = MainMenu1->addMenu(QStringLiteral("T&itulos"));
  auto titleItem = [&](const char* name, const QString& text, int tag, bool checked) {
    QAction* a = titles->addAction(text);
    a->setObjectName(QLatin1String(name));
    ui::SetTag(a, tag);
    // Tags 0 to 2 are switches that keep a check mark. Tags 3 to 5 are commands that add a line
    // once and then hide their item.
    a->setCheckable(tag <= 2);
    a->setChecked(checked);
    connect(a, &QAction::triggered, this, [this, a] { PiedePginaVisible1Click(a); });
    return a;
  };
  Titulovisible2 = titleItem("Titulovisible2", QStringLiteral("&Titulo visible"), 0, true);
  Piedepgina1 = titleItem("Piedepgina1", QStringLiteral("&Pie de página"), 1, true);
  Abreviartitulos1 = titleItem("Abreviartitulos1", QStringLiteral("&Abreviar titulos"), 2, true);
  RayaStat = titles->addSeparator();
  RayaStat->setObjectName(QStringLiteral("RayaStat"));
  Incluirpromedio1 = titleItem("Incluirpromedio1", QStringLiteral("&Incluir promedio"), 3, false);
  Incluirmximo1 = titleItem("Incluirmximo1", QStringLiteral("I&ncluir máximo"), 4, false);
  Incluirmnimo1 = titleItem("Incluirmnimo1", QStringLiteral("In&cluir mínimo"), 5, false);

  QMenu* other = MainMenu1->addMenu(QStringLiteral("&Varios"));
  Exportar1 = other->addAction(QStringLiteral("&Guardar"));
  Imprimir1 = other->addAction(QStringLiteral("&Imprimir"));
  other->addSeparator();
  Herramientas1 = other->addAction(QStringLiteral("&Herramientas"));
  Herramientas1->setCheckable(true);
  Herramientas1->setChecked(true);
  connect(Exportar1, &QAction::triggered, this, [this] { Exportar1Click(); });
  connect(Imprimir1, &QAction::triggered, this, [this] { Imprimir1Click(); });
  connect(Herramientas1, &QAction::triggered, this, [this] { Herramientas1Click(); });

  auto* top = new QFrame(this);
  top->setFrameShape(QFrame::HLine);
  layout->addWidget(top);
  ChartSource = new ui::TChart(this);
  ChartSource->setObjectName(QStringLiteral("ChartSource"));
  layout->addWidget(ChartSource, 1);
  ShapeBottom = new QFrame(this);
  ShapeBottom->setFrameShape(QFrame::HLine);
  layout->addWidget(ShapeBottom);
  PageProp = new QTabWidget(this);
  PageProp->setObjectName(QStringLiteral("PageProp"));
  PageProp->setTabPosition(QTabWidget::South);
  PageProp->setFixedHeight(190);
  for (const char* page : {"Barra", "Barra Horizontal", "Area", "Pie", "Linea", "Puntos", "Polar", "Superficie",
                           "Volumen"})
    PageProp->addTab(new QWidget, QString::fromUtf8(page));
  layout->addWidget(PageProp);
  // Page positions equal the type tags, since Puntos1Click passes the type straight to
  // setCurrentIndex. Inserting a page before "Puntos" would shift every type after it.
  QWidget* first = PageProp->widget(0);

  GroupBox1 = new QGroupBox(QStringLiteral("Propiedades 3D"), first);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(4, 2, 226, 160);
  auto* l3d = new QLabel(QStringLiteral("%3D :"), GroupBox1);
  l3d->setGeometry(6, 18, 80, 20);
  Porcent3D = new QLineEdit(QStringLiteral("15"), GroupBox1);
  Porcent3D->setObjectName(QStringLiteral("Porcent3D"));
  ui::SetTag(Porcent3D, 0);
  Porcent3D->setGeometry(88, 18, 50, 20);
  ZoomButton = Bar(GroupBox1, "ZoomButton", QStringLiteral("Zoom :"), 0, 0, 500, 100, 40, true);
  RotacionButton = Bar(GroupBox1, "RotacionButton", QStringLiteral("Rotación :"), 1, 270, 360, 345, 60, false);
  ElevationButton = Bar(GroupBox1, "ElevationButton", QStringLiteral("Elevación :"), 2, 270, 360, 345, 80, false);
  PerspectiveButton = Bar(GroupBox1, "PerspectiveButton", QStringLiteral("Perspectiva :"), 3, 0, 100, 15, 100, false);
  // "3D" and "Ortogonal" share the row under the bars, "Zoom Texto :" has
  // the last row of the group to itself.
  CheckBox3D = Check(GroupBox1, "CheckBox3D", QStringLiteral("3D"), 40, true, 6, 122, 50, 18);
  // Starts checked, in step with the rotation, elevation and perspective bars created disabled
  // above.
  CheckBox2 = Check(GroupBox1, "CheckBox2", QStringLiteral("Ortogonal"), 1, true, 60, 122, 110, 18);
  CheckBox1 = Check(GroupBox1, "CheckBox1", QStringLiteral("Zoom Texto :"), 2, true, 6, 140, 130, 18);

  GroupBox2 = new QGroupBox(first);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(234, 2, 350, 160);
  DB_Estilo = Combo(GroupBox2, "DB_Estilo", 0,
                    {"Rectangulo", "Piramide", "Piramide invertida", "Cilindros", "Elipses", "Flechas",
                     "Rectangulo en degradez"},
                    0, 6, 12, QStringLiteral("Estilo :"));
  Db_Distribucion = Combo(GroupBox2, "Db_Distribucion", 1, {"Ninguna", "lado", "Apilado", "Apilado 100%"}, 1, 6, 36,
                          QStringLiteral("Distribución"));
  DB_Diseno = Combo(GroupBox2, "DB_Diseno", 2, kBrushes, 0, 6, 60, QStringLiteral("Diseño :"));
  PosLeyenda = Combo(GroupBox2, "PosLeyenda", 3, kLegend, 2, 6, 84, QStringLiteral("Posición Leyenda :"));
  TipoMarca = Combo(GroupBox2, "TipoMarca", 4, kMarks, 0, 6, 108, QStringLiteral("Tipo de Marca :"));
  DbColores = Check(GroupBox2, "DbColores", QStringLiteral("Colores"), 7, false, 6, 134);

  GroupBox3 = new QGroupBox(PageProp->widget(2));
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  GroupBox3->setGeometry(234, 2, 350, 160);
  // No label is passed because LArea, created next at the place Combo would use, must be a member
  // so that ArrangePage can hide it with the combo.
  DBArea = Combo(GroupBox3, "DBArea", 100, {"Ninguna", "Apilado", "Apilado 100%"}, 0, 6, 12, QString());
  LArea = new QLabel(QStringLiteral("Distribución"), GroupBox3);
  LArea->setObjectName(QStringLiteral("LArea"));
  LArea->setGeometry(6, 12, 110, 20);
  wwDBComboBox3 = Combo(GroupBox3, "wwDBComboBox3", 101, kBrushes, 0, 6, 36, QStringLiteral("Diseño :"));
  wwDBComboBox4 = Combo(GroupBox3, "wwDBComboBox4", 3, kLegend, 2, 6, 60, QStringLiteral("Posición Leyenda :"));
  wwDBComboBox5 = Combo(GroupBox3, "wwDBComboBox5", 102, kMarks, 0, 6, 84, QStringLiteral("Tipo de Marca :"));
  CheckEscalera = Check(GroupBox3, "CheckEscalera", QStringLiteral("Escalera :"), 0, false, 6, 112);
  CheckPoints = Check(GroupBox3, "CheckPoints", QStringLiteral("Puntos"), 1, false, 96, 112);
  ColorEach = Check(GroupBox3, "ColorEach", QStringLiteral("Colores"), 2, false, 144, 134);
  LabelPoint = new QLabel(QStringLiteral("Tipo Punto :"), GroupBox3);
  LabelPoint->setObjectName(QStringLiteral("LabelPoint"));
  LabelPoint->setGeometry(6, 134, 80, 20);
  // The x of -26 makes up for the fixed offset in Combo: -26 + 112 puts the list at 86, just right
  // of the label that ends there.
  TipoPoint = Combo(GroupBox3, "TipoPoint", 103,
                    {"Rectangulo", "Circulo", "Triangulo", "Triangulo invertido", "Cruz", "Equis", "Estrella"}, 1, -26,
                    134, QString());
  LabelPoint->setVisible(false);
  TipoPoint->setVisible(false);

  // This group stays on the pie page, the only one that uses it, while GroupBox1, GroupBox2 and
  // GroupBox3 are moved between pages.
  GroupBox4 = new QGroupBox(PageProp->widget(3));
  GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
  GroupBox4->setGeometry(234, 2, 350, 160);
  wwDBComboBox6 = Combo(GroupBox4, "wwDBComboBox6", 3, kLegend, 2, 6, 12, QStringLiteral("Posición Leyenda :"));
  wwDBComboBox7 = Combo(GroupBox4, "wwDBComboBox7", 102, kMarks, 0, 6, 36, QStringLiteral("Tipo de Marca :"));
  ColorPie = Check(GroupBox4, "ColorPie", QStringLiteral("Colores :"), 4, false, 6, 64);
  CheckBox4 = Check(GroupBox4, "CheckBox4", QStringLiteral("Circulo"), 3, false, 140, 64);
  CheckBox5 = Check(GroupBox4, "CheckBox5", QStringLiteral("Relleno :"), 5, true, 6, 86);
  CheckBox6 = Check(GroupBox4, "CheckBox6", QStringLiteral("Resaltar Mayor :"), 6, false, 140, 86);
  auto* otros = new QLabel(QStringLiteral("Agrupar % (Otro):"), GroupBox4);
  otros->setGeometry(6, 112, 120, 20);
  QuenzNumberEdit1 = new QLineEdit(QStringLiteral("15"), GroupBox4);
  QuenzNumberEdit1->setObjectName(QStringLiteral("QuenzNumberEdit1"));
  ui::SetTag(QuenzNumberEdit1, 1);
  QuenzNumberEdit1->setGeometry(128, 112, 50, 20);

  // The activated signal comes from the user's choice only, so setting an index in code does not
  // restyle the chart. The check boxes below use toggled, which setChecked also emits when the
  // state changes.
  for (QComboBox* c : {DB_Estilo, Db_Distribucion, DB_Diseno, PosLeyenda, TipoMarca, DBArea, wwDBComboBox3,
                       wwDBComboBox4, wwDBComboBox5, TipoPoint, wwDBComboBox6, wwDBComboBox7})
    connect(c, &QComboBox::activated, this, [this, c] { DB_EstiloChange(c); });
  for (QCheckBox* c : {DbColores, CheckEscalera, CheckPoints, ColorEach, ColorPie, CheckBox4, CheckBox5, CheckBox6})
    connect(c, &QCheckBox::toggled, this, [this, c] { CheckEscaleraClick(c); });
  for (QSlider* s : {ZoomButton, RotacionButton, ElevationButton, PerspectiveButton})
    connect(s, &QSlider::valueChanged, this, [this, s] { ZoomButtonChange(s); });
  for (QCheckBox* c : {CheckBox3D, CheckBox2, CheckBox1})
    connect(c, &QCheckBox::toggled, this, [this, c] { CheckBox3DClick(c); });
  // editingFinished waits for Enter or loss of focus, so a half-typed number is not replaced while
  // the user is still typing.
  for (QLineEdit* e : {Porcent3D, QuenzNumberEdit1})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { Porcent3DChange(e); });

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets this one, so "ventas" becomes "ventas.Bmp".
  SaveDialog1->setDefaultSuffix(QStringLiteral("Bmp"));
  SaveDialog1->setNameFilter(QStringLiteral("Archivos Bmp (*.Bmp)"));
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
  PrintDialog1 = new ui::TPrintDialog(this);
  // The 190 is the fixed height of PageProp, added to the height left for the menu and chart.
  resize(592, 388 + 190);
}

TQuenzGraphics::~TQuenzGraphics() = default;

void TQuenzGraphics::FormShow() {
  TEForm::FormShow();
  Porcent3D->setEnabled(true);
  Imprimir1->setVisible(shell::SessionUser().HidePrinter);
}

// Subtracting works because the statistic lines are appended last: with 5 series and 2 lines the
// data series are 0 to 2. Whoever adds or frees lines has to update FLineasStat with them.
int TQuenzGraphics::DataSeriesCount() const { return ChartSource->SeriesCount() - FLineasStat; }

// The array follows the type tags. Out-of-range types are clamped rather than rejected: -1 gives
// Barra1 and 9 gives Puntos1.
QAction* TQuenzGraphics::TypeItem(int Type) const {
  QAction* items[] = {Barra1, BarrasHorizontales1, Area1, Torta1, Linea1, Puntos1};
  return items[std::clamp(Type, 0, 5)];
}

int TQuenzGraphics::CheckedType() const {
  for (int t = 0; t < 6; ++t)
    if (TypeItem(t)->isChecked()) return t;
  return 0;
}

// Rebuilds the chart for a type, and is also called with the current type to rebuild it in place.
// Without Parameters the old series are still freed, and the chart stays empty.
void TQuenzGraphics::Puntos1Click(int Type) {
  const bool lines = Type != csPie;
  RayaStat->setVisible(lines);
  for (QAction* a : {Incluirpromedio1, Incluirmximo1, Incluirmnimo1}) {
    a->setChecked(false);
    a->setVisible(lines);
  }
  // On a pie the three line items are hidden although no line was added. The rebuild in
  // PiedePginaVisible1Click takes a hidden item for an added line, so the abbreviation switch has
  // to be disabled there.
  Abreviartitulos1->setEnabled(lines);
  // Reset together with freeing the series. A count left over from the old chart would make
  // DataSeriesCount too small, and the last new series would miss their styles.
  FLineasStat = 0;
  TypeItem(Type)->setChecked(true);
  ChartSource->FreeAllSeries();
  if (Parameters != nullptr) {
    Parameters->FEstilo = Type;
    // The page must change before ArrangePage runs, because DB_EstiloChange and CheckEscaleraClick
    // read the current page to decide what some tags set.
    PageProp->setCurrentIndex(Type);
    Parameters->BuildChart(*this);
  }
  const int kinds[] = {0, 0, 1, 2, 3, 4};
  ArrangePage(Type, kinds[std::clamp(Type, 0, 5)]);
  // A single series gets a colour per point. ArrangePage has already applied the box's old state
  // to a bar chart, so toggled is needed only if the state changes, and that is when setChecked
  // emits it.
  DbColores->setChecked(ChartSource->SeriesCount() == 1);
  ChartSource->Refresh();
}

// Restores the default visibility first and then lets Kind take controls away, so nothing hidden
// for the previous type stays hidden. Page has to be an existing tab. The user's "Puntos" choice
// is not carried over to the next type.
void TQuenzGraphics::ArrangePage(int Page, int Kind) {
  QWidget* page = PageProp->widget(Page);
  LArea->setVisible(true);
  DBArea->setVisible(true);
  ColorEach->move(144, ColorEach->y());
  CheckPoints->setChecked(false);
  CheckPoints->setVisible(true);
  CheckEscalera->setVisible(true);
  LabelPoint->setVisible(false);
  TipoPoint->setVisible(false);
  GroupBox1->setParent(page);
  // setParent hides a widget even if the parent is visible, so each moved group has to be shown
  // again.
  GroupBox1->show();
  QGroupBox* used = GroupBox2;
  if (Kind == 0) {
    GroupBox2->setParent(page);
  } else if (Kind == 1) {
    GroupBox3->setParent(page);
    used = GroupBox3;
  } else if (Kind == 2) {
    used = GroupBox4;
  } else {
    LArea->setVisible(false);
    DBArea->setVisible(false);
    ColorEach->move(LArea->x(), ColorEach->y());
    GroupBox3->setParent(page);
    // A points chart needs its pointers on, so the box is checked here and then hidden.
    // CheckEscaleraClick does not test for hidden boxes, and so still applies it.
    CheckPoints->setChecked(Kind == 4);
    CheckPoints->setVisible(Kind == 3);
    CheckEscalera->setVisible(Kind == 3);
    LabelPoint->setVisible(Kind == 4);
    TipoPoint->setVisible(Kind == 4);
    used = GroupBox3;
  }
  used->show();
  // The new series know nothing of the controls, so each handler is run once per control as if the
  // user had just set it.
  for (QComboBox* c : used->findChildren<QComboBox*>()) DB_EstiloChange(c);
  for (QCheckBox* c : used->findChildren<QCheckBox*>()) CheckEscaleraClick(c);
}

// Settings held by each series are written in the loop and settings of the whole chart in the
// second switch, which takes effect even with no series.
void TQuenzGraphics::DB_EstiloChange(QComboBox* Combo) {
  // Skips combos hidden for this type, such as DBArea on a line chart. isHidden looks at the combo
  // itself; isVisible would also be false while the window is not yet on screen, and the styles
  // would be lost.
  if (Combo->isHidden()) return;
  // A combo with nothing selected reports -1, which is treated as the first item.
  const int index = std::max(0, Combo->currentIndex());
  const int page = PageProp->currentIndex();
  for (int i = 0; i < DataSeriesCount(); ++i) {
    ui::TChartSeries* s = ChartSource->Series(i);
    switch (ui::TagOf(Combo)) {
      case 0: s->BarStyle = index; break;
      case 2: s->BarBrush = kBrushStyles[index % 8]; break;
      case 4: case 102:
        s->MarksVisible = index > 0;
        if (index > 0) s->MarksStyle = static_cast<ui::TMarksStyle>(index - 1);
        break;
      case 101:
        // One combo serves three pages: it fills the area on the area page and sets the line pen
        // on the line and points pages.
        if (page == csArea) s->AreaBrush = kBrushStyles[index % 8];
        else if (page == csLine || page == csPoint) s->LinePen = kBrushStyles[index % 8];
        break;
      // The index is cast directly, so the items of TipoPoint have to follow the order of
      // TPointerStyle.
      case 103: s->PointerStyle = static_cast<ui::TPointerStyle>(index); break;
      default: break;
    }
  }
  switch (ui::TagOf(Combo)) {
    case 1: ChartSource->MultiBar = index; break;
    case 3:
      ChartSource->LegendVisible = index > 0;
      if (index > 0) ChartSource->LegendAlignment = index - 1;
      break;
    case 100: ChartSource->MultiArea = index; break;
    default: break;
  }
  ChartSource->Refresh();
}

// Applies one box to the data series. Tags 2, 4 and 7 are the "Colores" boxes of the three groups
// and all set the same property.
void TQuenzGraphics::CheckEscaleraClick(QCheckBox* Check) {
  const bool on = Check->isChecked();
  const int page = PageProp->currentIndex();
  for (int i = 0; i < DataSeriesCount(); ++i) {
    ui::TChartSeries* s = ChartSource->Series(i);
    switch (ui::TagOf(Check)) {
      case 0: s->Stairs = on; break;
      case 1:
        if (page == csArea || page == csLine || page == csPoint) {
          s->PointersVisible = on;
          s->PointerStyle = ui::TPointerStyle::Circle;
        }
        break;
      case 2: case 4: case 7: s->ColorEachPoint = on; break;
      case 3: s->Circled = on; break;
      // Inverted: checking "Relleno :" turns the patterns off.
      case 5: s->UsePatterns = !on; break;
      case 6: s->ExplodeBiggest = on ? 30 : 0; break;
      default: break;
    }
  }
  ChartSource->Refresh();
}

// valueChanged arrives at each step of a drag, so the chart follows the bar. The values need no
// check, as each bar's range limits them.
void TQuenzGraphics::ZoomButtonChange(QSlider* Bar) {
  const int v = Bar->value();
  switch (ui::TagOf(Bar)) {
    case 0: ChartSource->Zoom = v; break;
    case 1: ChartSource->Rotation = v; break;
    case 2: ChartSource->Elevation = v; break;
    case 3: ChartSource->Perspective = v; break;
    default: break;
  }
  ChartSource->Refresh();
}

void TQuenzGraphics::CheckBox3DClick(QCheckBox* Check) {
  const bool on = Check->isChecked();
  switch (ui::TagOf(Check)) {
    case 1:
      ChartSource->Orthogonal = on;
      // An orthogonal view leaves these three bars disabled, and clearing the box makes them
      // usable.
      for (QSlider* s : {RotacionButton, ElevationButton, PerspectiveButton}) s->setEnabled(!on);
      break;
    case 2: ChartSource->TextZoom = on; break;
    case 40:
      ChartSource->View3D = on;
      for (QWidget* w : GroupBox1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != Check && !qobject_cast<QLabel*>(w)) w->setEnabled(on);
      break;
    default: break;
  }
  ChartSource->Refresh();
}

// Bad input is replaced in the field as well as in the value, so the text shows what the chart
// uses. setText does not emit editingFinished, so the correction does not call this again. A field
// disabled with the 3D view is ignored.
void TQuenzGraphics::Porcent3DChange(QLineEdit* Edit) {
  if (!Edit->isEnabled()) return;
  bool ok = false;
  int v = Edit->text().trimmed().toInt(&ok);
  // The 3D percentage accepts 1 to 100, and both "abc" and "250" become 15.
  if (ui::TagOf(Edit) == 0) {
    if (!ok) {
      v = 15;
      Edit->setText(QStringLiteral("15"));
    } else if (v < 1 || v > 100) {
      v = 15;
      Edit->setText(QString::number(v));
    }
    ChartSource->Chart3DPercent = v;
  } else {
    // The grouping percentage also accepts 0. Text that is not a number, including an empty field,
    // becomes 0, while a number out of range such as 250 becomes 15.
    if (!ok) {
      v = 0;
      Edit->setText(QStringLiteral("0"));
    } else if (v < 0 || v > 100) {
      v = 15;
      Edit->setText(QString::number(v));
    }
    for (int i = 0; i < DataSeriesCount(); ++i) ChartSource->Series(i)->OtherSlicePercent = v;
  }
  ChartSource->Refresh();
}

void TQuenzGraphics::PiedePginaVisible1Click(QAction* Item) {
  const int tag = ui::TagOf(Item);
  QAction* lineItems[] = {Incluirpromedio1, Incluirmximo1, Incluirmnimo1};
  const TStatLine kinds[] = {TStatLine::Average, TStatLine::Maximum, TStatLine::Minimum};
  switch (tag) {
    case 0: ChartSource->TitleVisible = Item->isChecked(); ChartSource->Refresh(); break;
    case 1: ChartSource->FootVisible = Item->isChecked(); ChartSource->Refresh(); break;
    case 2: {
      bool visible[3];
      // Taken before the rebuild, which makes all three items visible again. A hidden item is the
      // only record that its line was added.
      for (int i = 0; i < 3; ++i) visible[i] = lineItems[i]->isVisible();
      // Set before Puntos1Click so that BuildChart runs with the new setting.
      if (Parameters != nullptr) Parameters->FAbreviar = Item->isChecked();
      Puntos1Click(CheckedType());
      // With only the average added, the saved flags are false, true, true: Average is added again
      // and its item hidden, and the others stay on offer. The lines return in this fixed order,
      // whatever order the user added them in.
      for (int i = 0; i < 3; ++i) {
        if (!visible[i]) AddStatLine(kinds[i]);
        lineItems[i]->setVisible(visible[i]);
      }
      break;
    }
    case 3: case 4: case 5:
      // Tag 4 gives kinds[1], the maximum. Hiding the item keeps the same line from being added
      // twice.
      AddStatLine(kinds[tag - 3]);
      Item->setVisible(false);
      break;
    default: break;
  }
  // The separator goes once none of the three items under it is left.
  RayaStat->setVisible(Incluirpromedio1->isVisible() || Incluirmximo1->isVisible() || Incluirmnimo1->isVisible());
}

// Reduces the values of all data series to one number and draws it as a level line across the
// points of the first series. With no data series it adds nothing.
void TQuenzGraphics::AddStatLine(TStatLine Kind) {
  const int data = DataSeriesCount();
  if (data <= 0) return;
  std::vector<std::vector<double>> values;
  // Collected before the new series exists, so the lines added earlier and this one do not enter
  // the result.
  for (int i = 0; i < data; ++i) values.push_back(ChartSource->Series(i)->YValues);
  const double v = StatLineValue(values, Kind);
  ++FLineasStat;
  ui::TChartSeries* first = ChartSource->Series(0);
  const int points = first->Count();
  ui::TChartSeries* line = ChartSource->AddSeries(ui::TChartSeriesKind::Line);
  // The new line is already counted here: 2 data series and this line make 3, so colour 4 is asked
  // for.
  const unsigned rgb = SeriesColor(ChartSource->SeriesCount() + 1);
  // The colour is packed with red in the high byte, so 0xFF8000 becomes 255, 128, 0.
  line->SeriesColor = QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  line->MarksVisible = false;
  line->PointerStyle = ui::TPointerStyle::Circle;
  // A line through one point has no segment to draw, so its pointer is shown instead.
  line->PointersVisible = points == 1;
  for (int j = 0; j < points; ++j) line->AddXY(j, v);
  line->Title = ToQ(StatLineTitle(Kind, v));
  ChartSource->Refresh();
}

void TQuenzGraphics::DoPrintCommand() {
  if (Imprimir1->isVisible() && Imprimir1->isEnabled()) Imprimir1Click();
}

void TQuenzGraphics::Imprimir1Click() {
  // The dialog appears only if the session asks for printer setup, and cancelling it ends the job
  // before anything is created.
  if (shell::SessionSettings().PrinterSetup && !PrintDialog1->Execute(this)) return;
  // A printer is made for each job, so the landscape page of the chart
  // leaves no printer changed behind it.
  const std::unique_ptr<QPrinter> printer = ui::TPrintDialog::MakePrinter(QStringLiteral("Imprimiendo ... ") + windowTitle());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out, including the exceptions thrown below.
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // Set before the painter begins, because a later change would not reach the page already
  // started, and before the page size is read, which would otherwise be that of a portrait sheet.
  printer->setPageOrientation(QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(printer.get())) throw ui::EPrintError("La impresora no puede iniciar el documento.");
  try {
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    // Starts at 0,0 because the painter's origin is the corner of the printable area, not of the
    // paper.
    ChartSource->Draw(painter, QRectF(0, 0, page.width() - 1, page.height() - 1));
    painter.end();
  } catch (...) {
    // Abandons the job so that a half-drawn chart is not sent as a finished page, then passes the
    // error on.
    printer->abort();
    painter.end();
    throw;
  }
}

void TQuenzGraphics::Exportar1Click() {
  // The name the dialog accepted (typed or chosen).
  QString file;
  const auto chosen = connect(SaveDialog1, &QFileDialog::fileSelected, this, [&file](const QString& f) { file = f; });
  const int result = ui::RunDialogModal(*SaveDialog1);
  // The lambda holds a reference to the local file, and SaveDialog1 outlives this call, so the
  // connection must be gone before returning.
  disconnect(chosen);
  if (result != QDialog::Accepted || file.isEmpty()) return;
  // The chart drawn at twice its size fills the whole picture.
  const QImage picture = ChartSource->Picture(ChartSource->size() * 2);
  // The format is named, so the content is a bitmap whatever extension the user typed.
  picture.save(file, "BMP");
}

// triggered comes after the check mark has changed, so isChecked is already the new state. The
// chart has the layout's only stretch and takes the room the notebook leaves.
void TQuenzGraphics::Herramientas1Click() {
  const bool on = Herramientas1->isChecked();
  PageProp->setVisible(on);
  ShapeBottom->setVisible(on);
}

}  // namespace tarvel::reports

#include "moc_QuenzGraphics.cpp"
