#pragma once
// TQuenzAjusteSeriesForm ("Configuración de series de Factura", Tag 150):
// the document series of the system parameters table SSistema, one row
// per series keyed by DUMMYKEY (the empty key is the main series). A grid
// of four columns lists them: "Serie Descripción" and "Creada por"
// (read-only), "No.Factura " and "No.Devolución " (the next numbers, typed
// in place). "&Incluir" adds the series typed in EditSeries, "&Borrar"
// deletes the current one (never the main series nor the last one), and
// TipoSerie holds the kind of series the parameters window stores in
// TIPOSERIE.
//
// The number cells take Backspace, digits and the decimal separator; a
// digit typed when the text already holds the separator and as many
// decimals as amounts have (DECIMALESXDEFECTO) empties the cell. A cell
// left empty reads "0". A change puts the row in edit state and is posted
// when another row becomes current or the window closes.
//
// "&Detalle" (the fiscal ranges of the current series, Tk7HondurasForm) is
// hidden when the window is created; "&Salir" stands in its place.
//
// Made by the parameters window when its form is built; opens the system
// tables and its own table component on "SSistema.DAT" of the data folder
// (exclusively while the program-wide exclusive-open flag is set).
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzAjusteSeriesForm;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
}  // namespace tarvel::ui

namespace tarvel::config {

class TQuenzAjusteSeriesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzAjusteSeriesForm(QWidget* owner);
  ~TQuenzAjusteSeriesForm() override;

  std::unique_ptr<TTarvelTable> TableSeries;
  // The kind of series chosen in TipoSerie (the record's TIPOSERIE).
  int TipoSerie() const;
  void SetTipoSerie(int Kind);

  void B_IncluirClick();
  void B_BorrarClick();
  void B_DetalleClick();
  // Reads the table into the grid; the first row becomes current.
  void LoadGrid();
  // Posts the row changed in the grid, if any.
  void PostPending();
  // The grid row's series name.
  std::string SeriesOfRow(int Row) const;

 protected:
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CellChanged(int Row, int Column);
  void UpdateCommands();
  bool NumberKey(QObject* Editor, int Key, const QString& Text);
  bool FLoading = false;
  int FPendingRow = -1;

 private:
  std::unique_ptr<Ui::TQuenzAjusteSeriesForm> ui;
};

}  // namespace tarvel::config
