#pragma once
// The calculator (TQuenzCalculator, "Calculadora") and the calendar
// (TQuenzCalendarioForm, "Calendario") that every window opens with
// Ctrl+T and Ctrl+D. InstallUtilityDialogs registers them with the base
// form.

#include <QDate>
#include <string>

#include "platform/ui/Form.h"

class QLabel;
class QPushButton;

namespace tarvel::ui {
class TOvcCalculator;
class TOvcCalendar;
}  // namespace tarvel::ui

namespace tarvel::shell {

void InstallUtilityDialogs();

class TQuenzCalculator : public ui::TForm {
  Q_OBJECT
 public:
  explicit TQuenzCalculator(QWidget* owner);
  ui::TOvcCalculator* Calculator = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* B_Reconversion = nullptr;
  QWidget* PanelDivisas = nullptr;
  QLabel* LabelDivisas = nullptr;
  QPushButton* B_DivisaLocal = nullptr;
  QPushButton* B_LocalDivisa = nullptr;

  // The conversion buttons, by Tag.
  void ConvertClick(int tag);
  // "&Pasar".
  void PasteClick();
  void ReconversionClick();
  // A left click makes the label's font smaller, a right click larger.
  void LabelClick(bool right);

 protected:
  void FormShow() override;
  void FormKeyDown(int& key, ui::TShiftState shift) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString Amount(double value) const;
};

class TQuenzCalendarioForm : public ui::TForm {
  Q_OBJECT
 public:
  explicit TQuenzCalendarioForm(QWidget* owner);
  ui::TOvcCalendar* Calendario = nullptr;
  QDate SelectedDate() const;

 protected:
  void FormKeyDown(int& key, ui::TShiftState shift) override;
};

}  // namespace tarvel::shell
