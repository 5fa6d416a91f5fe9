#pragma once
// The accounting package as the windows meet it: the installed test with
// its message, the account picker and the check of a typed account.
//
// Threads: main thread only.

#include <string>

class QWidget;

namespace tarvel::maintenance {

// Whether the package is installed (its accounts file exists). When it is
// not and WithMessage, shows "No existe una contabilidad instalada."
// (information, OK).
bool ContabilidadInstalada(bool WithMessage);

// The account picker: the information window "INFORMACION DE CUENTAS" over
// the chart (mode 100, the account mask as search text), modal. An empty
// chart shows standard message 9 and gives nothing. With Check, a chosen
// code must be a movement account (else standard message 113 and
// nothing); its description goes to Description. Returns the code, empty
// when none. The chart is closed at the end in every case.
std::string ElegirCuenta(QWidget* Owner, bool Check, std::string* Description = nullptr);

// A typed code looked up exactly: true with its description for a
// movement account; a group account shows standard message 113; an
// unknown code gives false without a message.
bool ValidarCuenta(const std::string& Code, std::string& Description);

// Shows a standard message as the base window does (kind from its entry).
void ShowAccountingMessage(int Entry);

}  // namespace tarvel::maintenance
