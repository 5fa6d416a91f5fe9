#pragma once
// TQuenzHistorizarBancosForm ("Transacciones de Banco (Pasar a
// Histórico)", menu Tag 125): moves the transactions of one bank account
// that belong to its first closed reconciliations into a numbered history
// folder of the account (TBankHistory), leaving an opening-balance row.
// The account comes from the banks' information window; the periods from
// the reconciliation master (only those not archived yet), checked from
// the first one without a gap. Opening the window settles a move a killed
// process left half done.
//
// Threads: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/HistoryMoves.h"
#include "app/shell/ui/EForm.h"

class QListWidgetItem;

namespace Ui {
class TQuenzHistorizarBancosForm;
}

namespace tarvel::maintenance {

class TQuenzHistorizarBancosForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzHistorizarBancosForm(QWidget* owner);
  ~TQuenzHistorizarBancosForm() override;

  // Both buttons by Tag: 0 SeleccionarBanco, 1 the periods.
  void DetalleCategoria006Click(int Tag);
  void SeleccionarBanco();
  void CargarConciliaciones();
  void ListConciliaClickCheck(QListWidgetItem* Item);
  void B_Aceptar001Click();
  void B_Iniciar015Click();
  void MostrarProgreso(bool Visible, int Maximum, const std::string& Text);
  // The reconciliation numbers of the checked items.
  std::vector<std::int64_t> Marcadas() const;
  TMoveHooks TestHooks;

 protected:
  void FormShow() override;
  void FormCloseQuery(bool& CanClose) override;

 private:
  void EditDesdeChange();
  std::unique_ptr<Ui::TQuenzHistorizarBancosForm> ui;
};

}  // namespace tarvel::maintenance
