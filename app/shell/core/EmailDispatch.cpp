/*
 * Checks and collects e-mail addresses and writes the request file that the mail library reads.
 * AgregarEmailCombo fills the address list, ListaDestinatariosEmail turns the choice into a ";"
 * text, and EnviarCorreo has that text written one address per line before calling the library.
 * The file's path comes from the shared folder settings and session user each time it is needed.
 */
#include "app/shell/core/EmailDispatch.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/Utf8.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

std::string Cp1252Line(const std::string& Text) {
  std::string out;
  if (!os::Utf8ToCp1252(Text, out)) throw ErrorHandles("El texto \"" + Text + "\" no se puede escribir en el archivo.");
  return out + "\r\n";
}

}  // namespace

bool EmailValido(const std::string& Text) {
  const std::u32string t = Utf8::Decode(Utf8::Trim(Text));
  if (t.size() < 9) return false;
  const auto at = t.find(U'@');
  return at != std::u32string::npos && at != 0 && at != t.size() - 1;
}

void AgregarEmailCombo(bool ClearIfRejected, std::vector<std::string>& Items, std::string& Text) {
  const std::string trimmed = Utf8::Trim(Text);
  if (EmailValido(Text) && std::find(Items.begin(), Items.end(), trimmed) == Items.end()) {
    Items.push_back(trimmed);
    return;
  }
  if (ClearIfRejected) Text.clear();
}

std::string ListaDestinatariosEmail(int ItemIndex, const std::vector<std::string>& Items) {
  // An index past the end gives an empty text instead of reading outside the list.
  if (ItemIndex >= 1) return static_cast<std::size_t>(ItemIndex) < Items.size() ? Items[ItemIndex] : std::string();
  std::string joined;
  for (std::size_t i = 1; i < Items.size(); ++i) {
    if (i > 1) joined += ';';
    joined += Items[i];
  }
  return joined;
}

void EscribirLineasEmail(std::ostream& Out, const std::string& Recipients) {
  std::string collected;
  for (char c : Recipients) {
    if (c != ';') {
      collected += c;
      continue;
    }
    if (!collected.empty()) Out << Cp1252Line(collected);
    collected.clear();
  }
  // The last address has no ";" after it, so it is written here.
  if (!collected.empty()) Out << Cp1252Line(collected);
}

std::string EmailRequestFile() {
  const TFolderSettings& f = FolderSettings();
  return os::NativePathFromUtf8(f.DirectorioBase + f.DirectorioReportes + "CONFIGEMAIL" + SessionUser().UserCode +
                                ".CFG");
}

void EscribirSolicitudEmail(const std::string& Recipients, const std::string& Folder, const std::string& FileName,
                            const std::string& Caption) {
  // The whole text is made first, so that a text without a Windows-1252
  // form leaves the previous file as it was.
  std::ostringstream text;
  text << Cp1252Line(Folder + FileName) << Cp1252Line(Caption) << Cp1252Line(Caption);
  EscribirLineasEmail(text, Recipients);
  const std::string path = EmailRequestFile();
  // Binary mode keeps the CR LF pairs exactly as built.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << text.str();
  // The explicit flush brings out errors such as a full disk here; left to the stream's destructor
  // they would go unnoticed.
  if (!out || !out.flush()) throw ErrorHandles("No se puede escribir el archivo " + path + ".");
}

bool EnviarCorreo(const std::string& Recipients, const std::string& Folder, const std::string& FileName,
                  const std::string& Caption, const TEnviarXEmail& Library) {
  EscribirSolicitudEmail(Recipients, Folder, FileName, Caption);
  try {
    // An empty Library gives false without a call, though the request file has already been
    // written.
    return Library && Library(EmailRequestFile()) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace tarvel::shell
