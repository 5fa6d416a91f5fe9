#pragma once
// The e-mail routines as the report windows call them (the rules and the
// request file are app/shell/core/EmailDispatch.h): the address drop-down
// is a QComboBox whose item 0 is kTodasLasDirecciones, and the request goes
// to the suite's mail library "k7dll44.dll" through the library loader.
//
// Calling order of a report window mailing its exported file:
//   const std::string to = ListaDestinatariosEmail(*Combo);
//   if (EnviarCorreo(to, Folder, FileName, Caption)) ... else ...;
// and AgregarEmailCombo(true, *Combo) when the drop-down opens or the
// window accepts.
//
// Threads: main thread only.

#include <string>

#include "app/shell/core/EmailDispatch.h"

class QComboBox;

namespace tarvel::shell {

// Adds the drop-down's text to its items when acceptable (see the rule of
// the same name); with ClearIfRejected clears its text otherwise.
void AgregarEmailCombo(bool ClearIfRejected, QComboBox& Combo);

// The recipient text of the drop-down's chosen item (all addresses when
// item 0 or none is chosen).
std::string ListaDestinatariosEmail(const QComboBox& Combo);

// Writes the request file and hands it to the mail library (loaded on the
// first call and kept). True when the library put the message in its
// outbox; false when it refused it, failed, or is missing. Errors writing
// the request file reach the caller (ErrorHandles).
bool EnviarCorreo(const std::string& Recipients, const std::string& Folder, const std::string& FileName,
                  const std::string& Caption);

// The library call EnviarCorreo makes: 0 when the library took the request.
// Throws suite::EDLLLoadError when the library or its entry point is
// missing.
int CallMailLibrary(const std::string& RequestPath);

}  // namespace tarvel::shell
