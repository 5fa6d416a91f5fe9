#pragma once
// TQuenzConsolidaDetallesForm ("Detallando Cuentas"): the elements of a
// template line's accumulation (categories, warehouses, items, clients,
// cost centres, ... or a built-in list, ElementSource) with an account of
// the chart for each. The template window creates it with itself and
// frees it with itself (the shell keeps it in QuenzConsolidaDetallesForm()
// meanwhile); the line panel opens it with its detail button.
//
// The elements load when the window shows and they are not loaded yet; a
// line being changed shows its current accounts. Enter or a double click
// opens an inline editor at the element's row: Enter or "(" checks a typed
// code (ValidarCuenta) or, empty, opens the account picker, as Down does;
// Esc or Up close it. "&Borrar" clears an account. "&Aceptar" gives the
// result: every element has an account, or else a general account exists
// (else a warning and false).
//
// Threads: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/VoucherTemplateRules.h"
#include "app/shell/ui/EForm.h"

class QLineEdit;

namespace Ui {
class TQuenzConsolidaDetallesForm;
}

namespace tarvel::maintenance {

class TQuenzConsolidaDetallesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzConsolidaDetallesForm(QWidget* owner);
  ~TQuenzConsolidaDetallesForm() override;

  // Opens the window modally for the line panel: the accumulation of Kind,
  // its text for the caption; Changing and Id name the line being changed
  // (its accounts come from Details). Returns the window's result.
  bool OpenForLine(int Kind, int Accumulation, const std::string& AccumulationText, bool Changing, std::int32_t Id,
                   const std::vector<TNodoParticular>& Details, const std::string& GeneralAccount);
  // Empties the elements (a new line, a change of accumulation, a line
  // opened for change).
  void Reset();
  bool Loaded() const { return FLoaded; }
  bool Result() const { return FResult; }
  bool ShowsLine(std::int32_t Id) const { return FLoaded && FChanging && FId == Id; }
  // Whether a loaded element lacks an account.
  bool ElementsLackAccount() const;
  const std::vector<TNodoDetalle>& Elements() const { return FElements; }
  std::vector<TNodoParticular> DetailsFor(std::int32_t Id) const { return DetailsFromElements(FElements, Id); }

  // ---- handlers (public for the window's tests)
  void OpenEditor();
  void CloseEditor();
  bool EditorOpen() const;
  QLineEdit* Editor = nullptr;

 protected:
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AceptarClick();
  void BorrarClick();
  void LoadElements();
  void ShowElements();
  void StoreAccount(const std::string& Code);
  void EditorKey(int Key);

  int FKind = 0, FAccumulation = 0;
  bool FLoaded = false, FChanging = false, FResult = false;
  std::int32_t FId = 0;
  std::vector<TNodoParticular> FDetails;
  std::string FGeneralAccount;
  std::vector<TNodoDetalle> FElements;
  std::unique_ptr<Ui::TQuenzConsolidaDetallesForm> ui;
};

}  // namespace tarvel::maintenance
