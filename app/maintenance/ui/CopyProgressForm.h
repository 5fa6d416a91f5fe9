#pragma once
// TCopyProgressForm: the base of the two progress windows, TCopyFiles
// (backup) and TRecuperaFiles (restore). It shows what the copier and the
// restorer report (ICopyProgress) on the labels of its form resource
// (D_Source, D_Target, Totalacopiar, TotalCopiados, FileACopiar,
// FilesCopiados, Mensaje_Uno, Mensaje_Dos, ProgressBar1, ProgressBar2;
// the last two only where the resource has them), asks their questions in
// message dialogs, and closes itself through Timer1 (500 ms, running from
// creation, on the test clock in tests) once its work is done.
//
// The work runs whole in the window's first activation (RunWork); an error
// it raises goes to the program's handler and the window still closes.
//
// Threads: main thread only.

#include <QPointer>
#include <functional>

#include "app/maintenance/core/CopyServices.h"
#include "platform/ui/Form.h"

class QLabel;
class QProgressBar;

namespace tarvel::ui {
class TTimer;
}

namespace tarvel::maintenance {

class TCopyProgressForm : public ui::TForm, public ICopyProgress {
  Q_OBJECT
 public:
  explicit TCopyProgressForm(QWidget* owner);

  ui::TTimer* Timer1 = nullptr;
  // True once the work of the first activation ended (done, stopped or
  // failed).
  bool WorkDone() const { return FWorkDone; }

  // ICopyProgress
  TAnswer Confirm(const std::string& Text, TQuestion Buttons) override;
  void Inform(const std::string& Text) override;
  void Warn(const std::string& Text) override;
  void ShowFolders(const std::string& Source, const std::string& Target) override;
  void ShowToCopy(std::int64_t Files, std::int64_t Bytes) override;
  void ShowCopiedBytes(std::int64_t Bytes) override;
  void ShowCopiedFiles(std::int64_t Files) override;
  void ShowMessage(int Line, const std::string& Text) override;
  void ShowBar(int Bar, std::int64_t Position, std::int64_t Max) override;
  void Repaint() override;

 protected:
  // Finds the labels and bars of the resource set up on this window.
  void BindControls();
  // The work of the first activation.
  virtual void RunWork() = 0;
  void FormActivate() override;

 private:
  QLabel* Label(const char* Name) const;
  bool FWorkStarted = false;
  bool FWorkDone = false;
};

// The callers' protocol: a window of class T made with Owner, kept in
// Window while it is shown modally, then freed. Prepare sets its fields
// before the run, Done reads it after.
template <class T, class Prepare, class Done>
void RunProgressWindow(QWidget* Owner, QPointer<T>& Window, Prepare prepare, Done done) {
  ui::TFormPtr<T> form(ui::TForm::Create<T>(Owner));
  Window = form.get();
  struct TClear {
    QPointer<T>& Window;
    ~TClear() { Window = nullptr; }
  } clear{Window};
  prepare(*form);
  form->ShowModal();
  done(*form);
}

}  // namespace tarvel::maintenance
