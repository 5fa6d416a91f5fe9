#pragma once
// Sending a file the program just produced (an exported report) by e-mail.
//
// The program speaks no mail protocol: EnviarCorreo writes the request file
// and hands its path to the suite's mail library, which puts the message in
// its outbox. The report windows keep an address drop-down whose item 0 is
// kTodasLasDirecciones and whose other items are addresses; the routines
// here work on its items and text (the drop-down itself is a window
// control: app/shell/ui/MailDispatch.h takes a QComboBox).
//
// Request file: DirectorioBase + DirectorioReportes + "CONFIGEMAIL" + the
// user's code + ".CFG" (one per user, overwritten by each dispatch, never
// deleted). Windows-1252 text, every line ended by CR LF:
//
//   line 1   the attachment's full path (folder, ending in "\", + file name)
//   line 2   the calling window's caption (the message's subject)
//   line 3   the caption again
//   line 4.. one recipient address per line; empty entries are not written
//
// The mail library reads it as written: do not change the layout.
//
// Threads: main thread only.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvel::shell {

inline constexpr const char* kTodasLasDirecciones = "<Todas las direcciones>";
// The suite's mail library and its entry point.
inline constexpr const char* kMailLibraryName = "k7dll44.dll";
inline constexpr const char* kMailEntryPoint = "EnviarXEmail";

// True when the trimmed text has at least 9 characters and its first '@'
// is neither its first nor its last character.
bool EmailValido(const std::string& Text);

// The drop-down's text is added to Items (trimmed, as the new last item)
// when EmailValido accepts it and it is not yet an item (exact match);
// otherwise, with ClearIfRejected, Text is cleared (also an accepted
// address already listed).
void AgregarEmailCombo(bool ClearIfRejected, std::vector<std::string>& Items, std::string& Text);

// The recipient text: for ItemIndex below 1 the items 1 to Count - 1
// joined with ";" (empty when only item 0 is there), else the item at
// ItemIndex.
std::string ListaDestinatariosEmail(int ItemIndex, const std::vector<std::string>& Items);

// Writes the recipients of a ";"-separated text, one per line (text and
// CR LF), skipping empty entries.
void EscribirLineasEmail(std::ostream& Out, const std::string& Recipients);

// The native path of the logged-in user's request file.
std::string EmailRequestFile();

// Writes the request file (UTF-8 texts stored in Windows-1252). Throws
// ErrorHandles when the file cannot be written or a text has no
// Windows-1252 form.
void EscribirSolicitudEmail(const std::string& Recipients, const std::string& Folder,
                            const std::string& FileName, const std::string& Caption);

// The mail library's entry point as EnviarCorreo calls it: the request
// file's path in (the library takes at most 255 bytes of it), the
// library's code out, 0 meaning the message is in its outbox. May throw.
using TEnviarXEmail = std::function<int(const std::string& RequestPath)>;

// Writes the request file (its errors reach the caller), then calls the
// library with its path. True when the library returned 0; false for any
// other code and when the call throws.
bool EnviarCorreo(const std::string& Recipients, const std::string& Folder, const std::string& FileName,
                  const std::string& Caption, const TEnviarXEmail& Library);

}  // namespace tarvel::shell
