#pragma once
#include <memory>
// TQuenzDescuentosClientes ("Descuentos  pronto pago"): the editor of an
// early-payment discount scale (app/config/core/DiscountScale.h) kept in a
// BLOB field. Four columns of fifteen rows: first day (ArrayDesde, not
// editable), last day (ArrayHasta, Tag 1), discount 1 (ArrayResult, Tag 2)
// and discount 2 (ArrayResult2, Tag 3), with the fixed columns "-" and "+"
// between them and the "Descuento en Porcentaje" box.
//
// Callers: the system parameters window (created with its form, loaded
// when the record is shown, shown from tool-bar button 9, written with
// the record) and, read-only, the client and supplier windows through
// shell::IDiscountScaleWindow (app/shell/ui/RecordServices.h).
//
// The days are kept consistent as the user types (DiscountScale.h):
// leaving the last-day column completes the next row; Enter, Page Up,
// Page Down, Up or Down in the last-day column completes the current row
// from the previous one, in a discount column the next row; leaving the
// discount 2 column moves the last-day column to the next row. Escape in a
// column closes the window, as "&Aceptar" does.
//
// Threads: main thread only.

#include "app/config/core/DiscountScale.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"

namespace Ui {
class TQuenzDescuentosClientes;
}

namespace tarvel::ui {
class TOvcArrayEditor;
}

namespace tarvel::config {

class TQuenzDescuentosClientes : public shell::TEForm, public shell::IDiscountScaleWindow {
  Q_OBJECT
 public:
  explicit TQuenzDescuentosClientes(QWidget* owner);
  ~TQuenzDescuentosClientes() override;

  // shell::IDiscountScaleWindow
  void SetReadOnly(bool ReadOnly) override;
  void CargarEscala(TTarvelTable* Table, const std::string& FieldName) override;
  void GrabarEscala(TTarvelTable* Table, const std::string& FieldName) override;

  bool ReadOnly() const { return FReadOnly; }
  // The scale as the columns and the box show it.
  TDiscountScale Scale() const;
  void ShowScale(const TDiscountScale& Scale);
  // The discount headers by the box: "% Descuento", or the default
  // currency's name + " Descuento".
  void ShowHeaders();

 protected:
  void FormShow() override;

 private:
  bool HastaKey(int Key, int Row);
  bool DiscountKey(int Key, int Row);
  void Complete(void (*Rule)(TDiscountScale&, int), int Row);
  void Follow(ui::TOvcArrayEditor* Source);
  bool FReadOnly = false;

 private:
  std::unique_ptr<Ui::TQuenzDescuentosClientes> ui;
};

}  // namespace tarvel::config
