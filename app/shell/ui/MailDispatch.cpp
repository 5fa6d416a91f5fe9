/*
 * Joins the address drop-down and the suite's mail library to the mail rules, which work on plain
 * strings. The combo's items and text are copied out, the rules run on the copies, and the result
 * is put back into the widget. For sending, CallMailLibrary is handed to the rules as the function
 * to call with the request file's path.
 */
#include "app/shell/ui/MailDispatch.h"

#include <QComboBox>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "platform/suite/SuiteLibrary.h"

namespace tarvel::shell {
namespace {

// Item 0 is included and the order kept, so the combo's currentIndex fits the copy.
std::vector<std::string> ItemsOf(const QComboBox& Combo) {
  std::vector<std::string> items;
  for (int i = 0; i < Combo.count(); ++i) items.push_back(Combo.itemText(i).toStdString());
  return items;
}

using TEnviarXEmailEntry = std::uint16_t (*)(const unsigned char* Path);

TEnviarXEmailEntry MailEntry() {
  // Each library file is loaded once and kept for the program's life; the
  // file is looked for again on each call, so a library installed or removed
  // meanwhile counts.
  static std::map<std::string, suite::HMODULE> loaded;
  const std::string file = suite::LibraryFileFor(kMailLibraryName);
  // A new file starts with a null module. A failed load leaves it null, so the next call tries
  // again.
  suite::HMODULE& module = loaded[file];
  if (!module && !file.empty()) module = suite::LoadLibrary(kMailLibraryName);
  if (!module) throw suite::EDLLLoadError(suite::DllLoadErrorText(kMailLibraryName));
  auto entry = reinterpret_cast<TEnviarXEmailEntry>(suite::GetProcAddress(module, kMailEntryPoint));
  if (!entry) throw suite::EDLLLoadError(suite::DllLoadErrorText(kMailLibraryName));
  return entry;
}

}  // namespace

void AgregarEmailCombo(bool ClearIfRejected, QComboBox& Combo) {
  std::vector<std::string> items = ItemsOf(Combo);
  const std::size_t before = items.size();
  std::string text = Combo.currentText().toStdString();
  AgregarEmailCombo(ClearIfRejected, items, text);
  // An accepted address is appended to the copy, so growth means the last entry is new to the
  // combo.
  if (items.size() > before) Combo.addItem(QString::fromStdString(items.back()));
  else if (text.empty()) Combo.setEditText(QString());
}

std::string ListaDestinatariosEmail(const QComboBox& Combo) {
  return ListaDestinatariosEmail(Combo.currentIndex(), ItemsOf(Combo));
}

int CallMailLibrary(const std::string& RequestPath) {
  // A short string: a length byte and at most 255 bytes.
  unsigned char path[256] = {};
  const std::size_t n = std::min<std::size_t>(RequestPath.size(), 255);
  // A path of 20 bytes gives 20 here and its text in path[1] to path[20].
  path[0] = static_cast<unsigned char>(n);
  std::memcpy(path + 1, RequestPath.data(), n);
  return MailEntry()(path);
}

bool EnviarCorreo(const std::string& Recipients, const std::string& Folder, const std::string& FileName,
                  const std::string& Caption) {
  return EnviarCorreo(Recipients, Folder, FileName, Caption, CallMailLibrary);
}

}  // namespace tarvel::shell
