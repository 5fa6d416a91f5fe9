#pragma once
// The rules of the company file: the address lines of report headers, and
// the checks and list rules of the company file window (folders, server
// users and databases, electronic-invoice data). Plain functions, tested
// without a screen.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::shell {

// ---- address lines

inline constexpr int kAddressLineCount = 5;
inline constexpr int kAddressLineLength = 100;
inline constexpr int kAddressWrapLength = 43;
inline constexpr int kAddressReadLimit = 32767;

// The address lines of an address (Windows-1252 bytes; at most the first
// 32,767 are read). With neither CR nor LF, the text is wrapped: the
// character that arrives when a line already holds 43 starts the next line
// (it is kept, so no letter of the address is lost). Otherwise CR ends a
// line and LF is skipped. Lines are cut to 100 characters; at most five
// are kept; a last non-empty line counts as a line.
std::vector<std::string> SplitAddressLines(const std::string& Address);

// ---- reselection after a list reload

// The entry to select in List after a reload: the first that equals
// RememberedName (ignoring case) or stands at RememberedIndex; the last
// entry when the list is shorter than that position; -1 for an empty list.
int ReselectIndex(const std::vector<std::string>& List, const std::string& RememberedName, int RememberedIndex);

// ---- server databases

// The program's own server databases, which the window never deletes.
const std::vector<std::string>& ProtectedDatabaseNames();
bool IsProtectedDatabase(const std::string& Name);
// "La base de datos <Name> no puede ser removida."
std::string ProtectedDatabaseMessage(const std::string& Name);

// ---- server users

enum class TUserSaveCheck { Ok, Incomplete, PasswordMismatch };
// The check before a server user is saved. A new user needs a name and a
// password; an edited user with both password fields empty keeps the
// server's password (the server never sends it back). The confirmation
// must equal the password exactly.
TUserSaveCheck CheckServerUser(bool Including, const std::string& Name, const std::string& Password,
                               const std::string& Confirmation);
inline constexpr const char* kUserIncompleteMessage = "Complete los datos para ingresar el usuario.";
inline constexpr const char* kUserMismatchMessage = "Verifique la clave asignada.";

// ---- folder fields

// The company record's folder as start-up loaded it, by the folder
// field's Tag (0 local, 1 data, 2 history, 3 forms, 4 system, 5 print
// formats, 6 reports); empty for another Tag.
std::string CompanyFolderByTag(int Tag);

struct TFolderCheck {
  std::string FieldText;                // what the field holds afterwards
  std::optional<std::string> Error;     // the message to raise, if any
};
// The check on leaving a folder field: an empty text or an existing folder
// passes unchanged; otherwise the field falls back to the company folder
// of its Tag, or is emptied when that folder is missing too, and the error
// names the typed text.
TFolderCheck CheckFolderField(const std::string& Typed, int Tag,
                              const std::function<bool(const std::string&)>& FolderExists);

// ---- electronic-invoice data

// The warning lines of the "&Validar" check joined by CR; empty when every
// datum is present. FileExists is asked for DirectorioDatos + "FISCAL\" +
// the file name.
std::string ElectronicInvoiceProblems(const std::string& Aprobacion, const std::string& CerFile,
                                      const std::string& KeyFile, const std::string& KeySat,
                                      const std::function<bool(const std::string&)>& FileExists);

}  // namespace tarvel::shell
