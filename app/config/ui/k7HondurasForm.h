#pragma once
// Tk7HondurasForm ("Datos Adicionales"): the fiscal data of one document
// series (a row of SSistema): the establishment and emission point
// "XXX-XXX", the two-digit type code of each document, its next number and
// its authorised range, the control number, how many documents before the
// end of a range the user is warned, and (main series only) whether
// transfers use the delivery-note document.
//
// Caller protocol: create, LoadSerie(name), ShowModal, then Saved.
// "&Aceptar" checks the items in order (SeriesRules.h: the first failure
// alone is warned, "Valor asignado a ... no es válido.") and saves the
// row; the window closes after a save.
//
// The controls are named after their fields: Edit_ + field name.
//
// Threads: main thread only.

#include <array>
#include <string>
#include <memory>

#include "app/config/core/SeriesRules.h"
#include "app/shell/ui/EForm.h"

namespace Ui {
class Tk7HondurasForm;
}

namespace tarvel::config {

class Tk7HondurasForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit Tk7HondurasForm(QWidget* owner);
  ~Tk7HondurasForm() override;

  // The series' fields, in the window's order.
  static const std::array<const char*, 5>& TypeFields();
  static const std::array<const char*, 5>& NextFields();
  static const std::array<const char*, 5>& FirstFields();
  static const std::array<const char*, 5>& LastFields();

  std::string Serie;   // the series loaded (trimmed name)
  bool Found = false;  // the series was found
  bool Saved = false;

  // Fills the controls from the series' row of the central data module's
  // system parameters table.
  void LoadSerie(const std::string& Name);
  // What "&Aceptar" validates, as the controls hold it.
  TFiscalData ShownData() const;
  void B_Aceptar001Click();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QWidget* Control(const std::string& Field) const;
  bool FiltersKeysOf(const QObject* Watched) const;
  long long Number(const std::string& Field) const;
  void SetNumber(const std::string& Field, long long Value);
  std::string Text(const std::string& Field) const;

 private:
  std::unique_ptr<Ui::Tk7HondurasForm> ui;
};

}  // namespace tarvel::config
