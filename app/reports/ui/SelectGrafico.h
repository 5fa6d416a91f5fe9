#pragma once
// TSelectGrafico ("Configuración de Gráficos"): what to chart of the
// statistics of the window that opened it: years, months, statistics
// ("operations"), the accumulation by quarter, half-year or year, a scale
// divisor and whether zero values are plotted. "&Ejecutar" builds the
// chart in the chart window (TQuenzGraphics) and shows it; the chart window
// calls BuildChart again when the chart type or the label abbreviation
// changes. The series values come from reports::BuildChartValues
// (app/reports/core/Statistics.h).
//
// With two or more operations and two or more months (outside a
// projection) only one year may be chosen: the radio buttons replace the
// check boxes. In a projection the year is always the current one.
//
// Threads: main thread only.

#include <QPointer>
#include <array>
#include <string>
#include <vector>

#include "app/reports/core/Statistics.h"
#include "app/shell/ui/EForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QButtonGroup;

namespace tarvel::reports {

class TQuenzGraphics;

class TSelectGrafico : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TSelectGrafico(QWidget* owner);
  ~TSelectGrafico() override;

  int FNumColumnas = 0, FFilas = kStatRows, FAnos = kStatYears;
  ArrayStad FEstadisticas;
  bool FProyeccion = false;
  int FListaActiva = 0;
  int FNumAnos = 0, FNumOperaciones = 0, FNumMeses = 0;
  bool FAbreviar = false;
  int FLargoEtiqueta = kLabelLength;
  int FEstilo = 0;
  int FPorcent3D = 0;

  QGroupBox *GroupAnosCheck = nullptr, *GroupAnosBottom = nullptr, *RadioStat = nullptr;
  QCheckBox *Check2000 = nullptr, *Check1999 = nullptr, *Check1998 = nullptr, *IncNulo = nullptr;
  QRadioButton *Radio2000 = nullptr, *Radio1999 = nullptr, *Radio1998 = nullptr;
  QButtonGroup* RadioStatGroup = nullptr;
  QListWidget *ListMeses = nullptr, *ListOperaciones = nullptr;
  QComboBox* TipoEscala = nullptr;
  QPushButton *B_Ejecutar001 = nullptr, *B_Cancelar002 = nullptr;
  QMenu* GraphMark = nullptr;

  // The caller's lists: 13 month captions (all checked) and the operations
  // (only the first checked).
  void SetMonths(const std::array<std::string, 13>& Captions);
  void SetOperations(const std::vector<std::string>& Captions);

  void Recount();
  // Builds the series into the chart window Graphics (its series freed
  // already).
  void BuildChart(TQuenzGraphics& Graphics);
  // What the dialog shows now, as the series builder reads it.
  TChartSelection Selection() const;
  // The chart window while it is shown.
  static QPointer<TSelectGrafico>& Current();
  static QPointer<TQuenzGraphics>& Graphics();

 protected:
  void FormShow() override;

 private:
  void MarcarTodas1Click(int Tag);
  void B_Ejecutar001Click();
};

}  // namespace tarvel::reports
