#pragma once
// The calculator (TQuenzCalculator, "Calculadora") and the calendar
// (TQuenzCalendarioForm, "Calendario") that every window opens with
// Ctrl+T and Ctrl+D. InstallUtilityDialogs registers them with the base
// form.

#include <QDate>
#include <string>
#include <memory>

#include "platform/ui/Form.h"

namespace Ui {
class QuenzCalculator;
}

namespace Ui {
class QuenzCalendarioForm;
}

namespace tarvel::ui {
}  // namespace tarvel::ui

namespace tarvel::shell {

void InstallUtilityDialogs();

class TQuenzCalculator : public ui::TForm {
  Q_OBJECT
 public:
  explicit TQuenzCalculator(QWidget* owner);
  ~TQuenzCalculator() override;

 protected:
  void FormShow() override;
  void FormKeyDown(int& key, ui::TShiftState shift) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The conversion buttons, by Tag.
  void ConvertClick(int tag);
  // "&Pasar".
  void PasteClick();
  void ReconversionClick();
  // A left click makes the label's font smaller, a right click larger.
  void LabelClick(bool right);
  QString Amount(double value) const;

 private:
  std::unique_ptr<Ui::QuenzCalculator> ui;
};

class TQuenzCalendarioForm : public ui::TForm {
  Q_OBJECT
 public:
  explicit TQuenzCalendarioForm(QWidget* owner);
  ~TQuenzCalendarioForm() override;
  QDate SelectedDate() const;

 protected:
  void FormKeyDown(int& key, ui::TShiftState shift) override;

 private:
  std::unique_ptr<Ui::QuenzCalendarioForm> ui;
};

}  // namespace tarvel::shell
