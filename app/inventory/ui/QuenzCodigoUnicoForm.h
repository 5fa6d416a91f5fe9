#pragma once
// TQuenzCodigoUnicoForm ("Código Unico Asociado"): the unique codes (bar
// codes, SCodeBar) of an item, one row each: a plain item's own codes and
// those of its offers and presentations (kind 0), each lot with its code
// (kind 1, lots from Sinvlote), or each cell of its category's matrix with
// its code (kind 2). The rows load 500 ms after the window first shows.
// The items window opens it read-only; the window never writes the code
// table.
//
// Threads: main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/SerialWindows.h"

namespace Ui {
class TQuenzCodigoUnicoForm;
}

namespace tarvel::ui {
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::inventory {

// One row's object.
struct TNodoUnico {
  std::string CodigoUnico;
  std::string Etiqueta;
  std::uint8_t Guardado = 0;
  std::uint8_t Borrable = 0;
  std::int32_t TipoCodigo = 0;
};

inline constexpr int kUniqueCodesLoadDelay = 500;

class TQuenzCodigoUnicoForm : public shell::TEForm, public shell::IUniqueCodesWindow {
  Q_OBJECT
 public:
  explicit TQuenzCodigoUnicoForm(QWidget* owner);
  ~TQuenzCodigoUnicoForm() override;

  // ---- components
  ui::TTimer* TimerLoad = nullptr;

  // ---- set by the opener
  std::string FCodigo, FReferencia, FCategoria;
  TTarvelTable* FCodeTable = nullptr;
  TTarvelTable* FSourceTable = nullptr;
  std::int32_t FKind = 0;
  bool FReadOnly = false;
  bool FLotsFromLotWindow = false;

  // ---- state
  bool FLoaded = false;
  std::string FSavedIndexName;

  // ---- IUniqueCodesWindow
  void SetUniqueCodesItem(const shell::TUniqueCodesItem& Item) override;

  void PrepareShow();
  void AddNode(const std::string& Code, const std::string& Label, bool Saved, bool Select, bool Deletable,
               std::int32_t CodeKind);
  // The code of the lot or cell Label in the code table as ranged for the
  // item; empty when none. The table is read once per load.
  std::string FindCodeOfLabel(const std::string& Label);
  void ShowTotal();
  void ShowProgress(int Count);
  const TNodoUnico* Node(int Index) const;
  // The list's Enter-key mode (entering the list: Enter reaches it).
  void SetListKeyMode(bool InList);

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& action) override;

 private:
  void TimerLoadTimer();
  void LoadItemCodes();
  void LoadLotCells();
  void LoadMatrixCells();
  void EndCellLoad();
  void StepProgress();
  void DrawRow(QPainter& Painter, int Index, const QRect& Rect, bool Selected);
  void RestoreCodeTable();
  std::optional<std::unordered_map<std::string, std::string>> FCodesByLabel;
  std::string FCodeTableIndex;
  bool FCodeTableTaken = false;

  std::unique_ptr<Ui::TQuenzCodigoUnicoForm> ui;
};

}  // namespace tarvel::inventory
