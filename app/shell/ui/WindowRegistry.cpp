#include "app/shell/ui/WindowRegistry.h"

#include <map>

#include "platform/ui/MessageDialog.h"

namespace tarvel::shell {

namespace {
std::map<std::string, TWindowMaker>& Makers() {
  static std::map<std::string, TWindowMaker> makers;
  return makers;
}
}  // namespace

void RegisterWindow(const std::string& ClassName, TWindowMaker Maker) {
  if (Maker)
    Makers()[ClassName] = std::move(Maker);
  else
    Makers().erase(ClassName);
}

bool IsWindowRegistered(const std::string& ClassName) { return Makers().count(ClassName) != 0; }

ui::TForm* MakeWindow(const std::string& ClassName, QWidget* Owner) {
  auto it = Makers().find(ClassName);
  if (it == Makers().end()) {
    ui::MessageDlg(std::string(kWindowNotAvailable), ui::TMsgDlgType::mtInformation, ui::mbOK);
    return nullptr;
  }
  return it->second(Owner);
}

}  // namespace tarvel::shell
