#pragma once
// TQuenzEstad: the monthly statistics of one record ("Estadísticas de
// ...."). A grid of the twelve periods, the total, the average and the
// current period, one column per statistic, for three years (one tab
// each). It works only on the values its opener hands it (InitColumnas)
// and gives them back (Values); the opener decides whether they are
// stored.
//
// With the opener's editing flag and the user's ModificaEstadistica the
// column headings are buttons: a click edits that column of the year in
// view in the period editor (TQuenzModEst, value mode), and
// "I&nicializar" clears all three years after a question. "&Proyecciones"
// (current year only) opens a second, read-only window of this class with
// the linear projection of the current year; "&Graficos" hands the values
// to the chart parameters (TSelectGrafico); "&Imprimir" prints the year in
// view (TPrintEstadistics).
//
// The rules of the columns (captions, decimals), totals, projection and
// row moves are in app/reports/core/Statistics.h.
//
// Registered as "TQuenzEstad" (shell::IStatisticsWindow) by
// RegisterReportWindows.
//
// Threads: main thread only.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/reports/core/Statistics.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"

class QMenu;
class QScrollArea;
class QTabBar;
class QToolBar;
class QToolButton;

namespace tarvel::ui {
class THeaderControl;
class TStatusBar;
}  // namespace tarvel::ui

namespace tarvel::reports {

class TQuenzModEst;

// A list whose rows its owner draws (DrawItem), 13 pixels each; a click
// selects a row other than the blank ones (OnSelect).
class TStatRowList : public QWidget {
 public:
  explicit TStatRowList(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  int Count = 0;
  int ItemIndex = 0;
  std::function<void(QPainter&, int Row, const QRect& Box, bool Selected)> DrawItem;
  std::function<void(int Row)> OnSelect;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
};

class TQuenzEstad : public shell::TEForm, public shell::IStatisticsWindow {
  Q_OBJECT
 public:
  explicit TQuenzEstad(QWidget* owner);
  ~TQuenzEstad() override;

  // IStatisticsWindow.
  void InitColumnas(const shell::TStatisticsSettings& Settings) override;
  std::vector<double> Values() const override;

  // Set by the opener.
  std::string FMoneda;
  bool FCantidadEntera = false;
  std::string FDescripcion;
  bool FModificable = false;
  int FUltimaColumna = 0;
  std::vector<std::string> FColumnas;
  ArrayStad FEstadisticas;
  // Own.
  bool FProyeccion = false;
  int FAnoVisible = 0;
  double FAnchoColumnas = 0;
  std::vector<int> FPosiciones;
  std::vector<std::vector<std::string>> FTextos;  // 25 x (columns + 1)
  std::vector<int> FMinimos;                      // each heading's least width

  QToolBar* ToolBar1 = nullptr;
  QToolButton *B_Vista = nullptr, *B_Proyeccion = nullptr, *B_Graficos = nullptr, *B_Imprimir = nullptr,
              *ButtonClean = nullptr, *B_Salir = nullptr;
  QMenu* PM1 = nullptr;
  QTabBar* TabControl1 = nullptr;
  ui::THeaderControl* HeaderControl1 = nullptr;
  TStatRowList* ListMesesEstad = nullptr;
  QScrollArea* ScrollBoxTitle = nullptr;
  ui::THeaderControl* Titulos = nullptr;
  TStatRowList* ListItems = nullptr;

  // Shows or hides a tool-bar button.
  void SetButtonVisible(QToolButton* Button, bool Visible);
  bool ButtonVisible(QToolButton* Button) const;
  // The column formats (caption, decimals, Tag 900) by the decimals rule.
  TColumnFormat Format(int Column) const;
  // The column captions as the column menu shows them.
  std::vector<std::string> Captions() const;
  // The row shown selected (both lists).
  int SelectedRow() const;
  void SetSelectedRow(int Row);
  // The text cell Row, Column shows (trimmed).
  std::string CellShown(int Row, int Column) const;
  // Whether the headings are buttons (editing allowed and right held).
  bool HeadingsClickable() const;

  void BuildHeader();
  void ComputeTotals();
  void FillTexts();
  void ComputeProjection();
  // The projection window "&Proyecciones" showed last (while shown).
  static QPointer<TQuenzEstad>& ProjectionWindow();
  // The period editor while it is shown.
  static QPointer<TQuenzModEst>& PeriodEditor();

 protected:
  void FormShow() override;
  void FormKeyDown(int& key, ui::TShiftState shift) override;
  // Ctrl+P: "&Imprimir" when the window shows it.
  void DoPrintCommand() override;

 private:
  void TabControl1Change();
  void TitulosSectionClick(int Section);
  void OnClickMenu(int Column);
  void B_ProyeccionClick();
  void B_GraficosClick();
  void B_ImprimirClick();
  void ButtonCleanClick();
  void LoadToolImages();
  void ApplyTabCaptions();
  void TitulosSectionTrack(int Section, int OldWidth, int NewWidth);
  bool FBuilding = false;  // the header is being built: its resizes are no drags
};

}  // namespace tarvel::reports
