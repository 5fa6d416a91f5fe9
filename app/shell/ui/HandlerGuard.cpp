/*
 * Turns an exception leaving a handler into one call of the current catch point. The application
 * object is looked up on each call: when there is one, both setting and handling go through it;
 * otherwise the local stored handler is used, or DefaultHandler while that is empty.
 */
#include "app/shell/ui/HandlerGuard.h"

#include <string>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/UserErrorText.h"
#include "platform/data/DBError.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/MessageDialog.h"

namespace tarvel::shell {

namespace {
TExceptionHandler& Installed() {
  static TExceptionHandler handler;
  return handler;
}

void DefaultHandler(std::exception_ptr Error) {
  try {
    // An exception_ptr shows its type only when rethrown. The first matching clause wins, so the
    // general std::exception clause stands last.
    std::rethrow_exception(Error);
  } catch (const data::EAbort&) {
    // ended on purpose: nothing is shown
  } catch (const ErrorMessages& e) {
    ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
  } catch (const std::exception& e) {
    ui::MessageDlg(std::string("Se ha presentado un error durante la ejecución del programa : \rError : ") +
                       UserErrorText(e.what()),
                   ui::TMsgDlgType::mtError, ui::mbOK);
  }
}
}  // namespace

void SetProgramExceptionHandler(TExceptionHandler Handler) {
  if (ui::TApplication* app = ui::Application()) app->OnException = std::move(Handler);
  else Installed() = std::move(Handler);
}

void RunHandler(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (...) {
    if (ui::TApplication* app = ui::Application())
      app->HandleException(std::current_exception());
    else if (Installed())
      Installed()(std::current_exception());
    else
      DefaultHandler(std::current_exception());
  }
}

}  // namespace tarvel::shell
