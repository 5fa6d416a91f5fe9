#pragma once
// TQuenzGraphics ("Grafico de ..."): the chart the chart parameters
// (TSelectGrafico) build, on ChartSource. The user changes the chart type
// (the series are built again), the series styles, legend and marks,
// titles and foot, adds average, maximum and minimum lines, prints the
// chart on a landscape page and saves it as a bitmap twice the chart's
// size (the chart drawn at that size).
//
// The data series are the first (series count - FLineasStat) series; the
// statistic lines follow them and no style change touches them. Changing
// the chart type removes the lines; toggling "&Abreviar titulos" rebuilds
// the chart and adds again the lines that had been added. The pie offers
// no lines and no abbreviation.
//
// The property notebook PageProp has a page per chart type (and "Polar",
// "Superficie", "Volumen" that no type selects); the groups of controls
// move to the page in view (ArrangePage). Each combo and check box has a
// Tag that says what it sets (see the .cpp).
//
// Threads: main thread only.

#include <QPointer>
#include <string>

#include "app/reports/core/Statistics.h"
#include "app/shell/ui/EForm.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QSlider;
class QTabWidget;

namespace tarvel::ui {
class TChart;
class TPrintDialog;
}  // namespace tarvel::ui

namespace tarvel::reports {

class TSelectGrafico;

class TQuenzGraphics : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzGraphics(QWidget* owner);
  ~TQuenzGraphics() override;

  int FLineasStat = 0;
  // The parameters window that builds the series.
  TSelectGrafico* Parameters = nullptr;

  ui::TChart* ChartSource = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QAction *Barra1 = nullptr, *BarrasHorizontales1 = nullptr, *Area1 = nullptr, *Torta1 = nullptr, *Linea1 = nullptr,
          *Puntos1 = nullptr, *Salir1 = nullptr;
  QAction *Titulovisible2 = nullptr, *Piedepgina1 = nullptr, *Abreviartitulos1 = nullptr, *RayaStat = nullptr,
          *Incluirpromedio1 = nullptr, *Incluirmximo1 = nullptr, *Incluirmnimo1 = nullptr;
  QAction *Exportar1 = nullptr, *Imprimir1 = nullptr, *Herramientas1 = nullptr;
  QFrame* ShapeBottom = nullptr;
  QTabWidget* PageProp = nullptr;
  QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr, *GroupBox4 = nullptr;
  QLineEdit *Porcent3D = nullptr, *QuenzNumberEdit1 = nullptr;
  QSlider *ZoomButton = nullptr, *RotacionButton = nullptr, *ElevationButton = nullptr, *PerspectiveButton = nullptr;
  QCheckBox *CheckBox3D = nullptr, *CheckBox2 = nullptr, *CheckBox1 = nullptr;
  QComboBox *DB_Estilo = nullptr, *Db_Distribucion = nullptr, *DB_Diseno = nullptr, *PosLeyenda = nullptr,
            *TipoMarca = nullptr;
  QCheckBox* DbColores = nullptr;
  QComboBox *DBArea = nullptr, *wwDBComboBox3 = nullptr, *wwDBComboBox4 = nullptr, *wwDBComboBox5 = nullptr,
            *TipoPoint = nullptr;
  QLabel *LArea = nullptr, *LabelPoint = nullptr;
  QCheckBox *CheckEscalera = nullptr, *CheckPoints = nullptr, *ColorEach = nullptr;
  QComboBox *wwDBComboBox6 = nullptr, *wwDBComboBox7 = nullptr;
  QCheckBox *ColorPie = nullptr, *CheckBox4 = nullptr, *CheckBox5 = nullptr, *CheckBox6 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  ui::TPrintDialog* PrintDialog1 = nullptr;

  int DataSeriesCount() const;
  // The chart type of the checked "&Tipo de Gráfico" item.
  int CheckedType() const;

  void ArrangePage(int Page, int Kind);
  void AddStatLine(TStatLine Kind);

 protected:
  void FormShow() override;
  // Ctrl+P: "&Imprimir" when the menu shows it.
  void DoPrintCommand() override;

 private:
  void Puntos1Click(int Type);
  void DB_EstiloChange(QComboBox* Combo);
  void CheckEscaleraClick(QCheckBox* Check);
  void ZoomButtonChange(QSlider* Bar);
  void CheckBox3DClick(QCheckBox* Check);
  void Porcent3DChange(QLineEdit* Edit);
  void PiedePginaVisible1Click(QAction* Item);
  void Imprimir1Click();
  void Exportar1Click();
  void Herramientas1Click();
  QAction* TypeItem(int Type) const;
};

}  // namespace tarvel::reports
