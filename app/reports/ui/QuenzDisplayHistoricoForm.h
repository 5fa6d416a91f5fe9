#pragma once
// TQuenzDisplayHistoricoForm: the movement history's lines as a list with
// the configured columns (TQuenzConfigHistoricoForm), loaded a screenful
// (FilasPorCarga rows) at a time while the user pages down, across the
// current data and the archived periods (THistoryWalk).
//
// The query dialog sets Criteria, the caption and the tables, and shows it
// modally. Showing builds the columns and starts TimerSQL (250 ms); its
// first tick starts the walk and loads the first page, or, when nothing
// at all is found, shows standard message 9 and closes.
//
// Buttons (Tags): 0 "&Anterior" a page up, 1 "&Siguiente" a page down (at
// the last row: the next load), 2 "&Imprimir" the printout, 3 "Sa&lir".
// Page Down at the last row loads too; Left and Right scroll the columns
// by 10 pixels (with Ctrl to either end). Clicking the "Fecha" header
// toggles the book date ("F.Libro") of purchases and purchase returns.
// LabelTotal: "<row>/<rows>", or the number of rows with none selected.
//
// Threads: main thread only.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/core/HistoryWalk.h"
#include "app/shell/ui/EForm.h"

class QProgressBar;

namespace Ui {
class TQuenzDisplayHistoricoForm;
}

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::ui {
class THeaderControl;
class TQuenzList;
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::reports {

class TQuenzConfigHistoricoForm;

class TQuenzDisplayHistoricoForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzDisplayHistoricoForm(QWidget* owner);
  ~TQuenzDisplayHistoricoForm() override;

  THistoryCriteria Criteria;
  // The cost centres (may be closed) and the operation headers, owned by
  // the dialog; the other look-up tables are the window's own.
  void SetTables(TTarvelTable* Centros, TTarvelTable* Operaciones);

  ui::THeaderControl* TitulosHeader = nullptr;
  ui::TQuenzList* ListaProductos = nullptr;
  QProgressBar* k7Meter = nullptr;
  ui::TTimer* TimerSQL = nullptr;

  THistoryFormats Formatos;
  int FilasPorCarga = 0;
  int ColumnaFecha = -1;
  bool VerFechaLibro = false;
  // The chosen columns' ids, by header section.
  std::vector<int> Columnas;
  // One node per row.
  std::vector<TNodoOperaciones> Nodos;

  THistoryWalk& Walk() { return *FWalk; }
  TQuenzConfigHistoricoForm* Configuracion() const;
  THistoryTables Tables() const;

  // The first tick of TimerSQL.
  void TimerSQLTimer();
  // Loads the next rows (up to FilasPorCarga).
  void CargarPagina();
  void UpdateTotal();
  // Rows a page holds.
  int PageRows() const;
  // The printout of "&Imprimir".
  void Imprimir();

 protected:
  void FormShow() override;
  void FormKeyDown(int& key, ui::TShiftState shift) override;
  // Ctrl+P: "&Imprimir", as its button runs it.
  void DoPrintCommand() override;
  void FormClose(ui::TCloseAction& action) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<Ui::TQuenzDisplayHistoricoForm> ui;
  void ButtonClick(int Tag);
  void HeaderClick(int Section);
  void PaintRow(QPainter& Painter, const QRect& Rect, int Row, bool Selected);
  void LayOutParts();
  void OpenLookupTables();
  std::unique_ptr<THistoryWalk> FWalk;
  std::unique_ptr<THistoryNodeFiller> FFiller;
  QPointer<TQuenzConfigHistoricoForm> FConfig;  // a child: freed with the window
  TTarvelTable *FCentros = nullptr, *FOperaciones = nullptr;
  std::vector<std::unique_ptr<TTarvelTable>> FOwnTables;
  TTarvelTable *FDepositos = nullptr, *FVendedores = nullptr, *FInventario = nullptr, *FUsuarios = nullptr;
  int FCargadas = 0;  // rows of the load under way
  bool FStarted = false;
};

}  // namespace tarvel::reports
