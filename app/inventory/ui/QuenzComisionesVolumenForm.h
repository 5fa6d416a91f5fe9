#pragma once
// TQuenzComisionesVolumenForm ("Comisiones por volumen"): one range table
// (shell::RegComisionesVolumen) shown for consultation: fifteen rows of
// start, end and result under a header, the percentage box below. Only the
// first table (Rangos1) is ever shown; no cell can be edited once the
// opener sets the read-only mode, and nothing is written back.
//
// Openers (through shell::ICommissionTable, ClientWindows.h): the sellers
// window (volume and profit tables), the cards window (income-tax
// retention, with the percentage box hidden) and, as the shared
// ComisionesVencidasForm, the commission window, which fills it itself
// (ShowTable) from the overdue-documents BLOB.
//
// Threads: main thread only.

#include <array>
#include <memory>
#include <string>

#include "app/shell/data/RangeTableRecord.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzComisionesVolumenForm;
}

namespace tarvel::inventory {

class TQuenzComisionesVolumenForm : public shell::TEForm, public shell::ICommissionTable {
  Q_OBJECT
 public:
  explicit TQuenzComisionesVolumenForm(QWidget* owner);
  ~TQuenzComisionesVolumenForm() override;

  // shell::ICommissionTable
  void SetPresentation(const shell::TRangeTablePresentation& Presentation) override;
  void SetReadOnly(bool ReadOnly) override { FReadOnly = ReadOnly; }
  void LoadTabla(TTarvelTable* Table, const std::string& BlobField) override;

  // Takes a record as LoadTabla does (the commission window fills the
  // overdue-documents table this way).
  void ShowTable(const shell::RegComisionesVolumen& Record);

  bool FWholeRanges = false;
  bool FReadOnly = false;
  shell::RegComisionesVolumen FRecord;
  // The stored columns of both tables and the shown ones (start, end,
  // result), as reals.
  struct TColumns {
    std::array<double, shell::kRangeRows> Desde{}, Hasta{}, Resultado{};
  };
  TColumns FRangos1, FRangos2, FShown;

  // The text of cell Row of the editor Editor (ConstArray included).
  QString ArrayDesdeGetItem(const QObject* Editor, int Row) const;
  // "###,###,###,###." + one "#" per amount decimal.
  static QString AmountPicture();

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormKeyDown(int& key, ui::TShiftState shift) override {}

 private:
  void SetRangeMasks();
  void ShowColumns();

  std::unique_ptr<Ui::TQuenzComisionesVolumenForm> ui;
};

}  // namespace tarvel::inventory
