#pragma once
// Tk7FormasPagoClienteForm ("Excluir Formas de Pago"): every payment form
// a sale can use (the five fixed ones, then the qualifying additional forms
// of SFormasPago), each checked when it is excluded for the client (a flag
// row of SUsersFlag). The list is built once, at creation; loading another
// client only changes the marks. The price-agreements window owns the one
// instance and drives it (TQuenzConvenioPrecios::FormasPagoCommand); shown
// read-only, the list is disabled.
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/inventory/core/ClientTerms.h"
#include "app/shell/ui/EForm.h"

class QWidget;

namespace Ui {
class Tk7FormasPagoClienteForm;
}

namespace tarvel::inventory {

class Tk7FormasPagoClienteForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit Tk7FormasPagoClienteForm(QWidget* owner);
  ~Tk7FormasPagoClienteForm() override;

  // The row objects, one per list row, in list order.
  const std::vector<TNodoFormaPago>& Nodes() const { return FNodes; }
  // How many times the list was built (once per instance).
  int FillCount() const { return FFillCount; }

  void FillList();
  void LoadMarks(const std::string& Client);
  // Whether the user may change the marks.
  void SetMarksEditable(bool Editable);

 protected:
  void FormCreate() override;

 private:
  std::vector<TNodoFormaPago> FNodes;
  int FFillCount = 0;

  std::unique_ptr<Ui::Tk7FormasPagoClienteForm> ui;
};

}  // namespace tarvel::inventory
