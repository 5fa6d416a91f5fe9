#pragma once
// What the report windows show and watch while a report is prepared.
//
// The report wait window: a borderless stay-on-top window with one caption
// label, held program-wide (ReportWaitWindow()) while it exists. The run of
// a report window shows it with "Espere cargando, <caption> ..." while the
// library is loaded and its block filled, and closes it before the report
// itself runs (and when loading or filling fails). Closing it frees it.
//
// TakeWaitingInput: whether a key press or a left mouse click for Window
// (or one of its controls) is waiting in the queue; such input is taken
// off the queue. Long operations ask the user whether to cancel when it
// answers true.
//
// Threads: main thread only.

#include <QPointer>
#include <string>

#include "app/shell/ui/WindowContracts.h"
#include "platform/ui/Form.h"

class QLabel;

namespace tarvel::reports {

class TReportWaitForm : public ui::TForm, public shell::IClosingMark {
  Q_OBJECT
 public:
  explicit TReportWaitForm(QWidget* owner);
  QLabel* Label = nullptr;
  void SetMayClose() override { FMayClose = true; }

 protected:
  void FormCloseQuery(bool& canClose) override { canClose = FMayClose; }
  void FormClose(ui::TCloseAction& Action) override { Action = ui::TCloseAction::caFree; }

 private:
  bool FMayClose = false;
};

// The program-wide wait window while it exists.
QPointer<TReportWaitForm>& ReportWaitWindow();
// Makes the wait window when there is none, puts Text on its label, shows
// it and paints it at once.
void ShowReportWait(const std::string& Text);
// Closes (and frees) the wait window when there is one.
void CloseReportWait();

bool TakeWaitingInput(QWidget* Window);

}  // namespace tarvel::reports
