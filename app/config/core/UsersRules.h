#pragma once
// The rules of the users window that need no screen: a new user's
// defaults, the save checks in their order, the duplicate check, the
// inheritance from a main user and its propagation to the users that name
// it, the per-user layout files and their temporary copies, the folder
// edits' defaults and DATOS.TXT.
//
// The users table is SUsuarios (the central data module's F_USUARIOS);
// "Code" is the engine's number of a user, "Usuario_Princial" the decimal
// text of its main user's Code.
//
// Threads: main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/config/core/MenuBlobs.h"
#include "app/config/core/UserRecord.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::config {

// The window's modes.
enum TUsersMode { umBrowse = 0, umInclude = 1, umEdit = 2, umDelete = 3 };

// ---- defaults
// A new user as the window shows it after "Incluir": status "Activo",
// created on Today, expiring 600 months later, all price levels, weekdays
// and hours, the rights a new user starts with, the program's current
// folders, every policy slot initialised. The menu lists are empty (the
// caller puts the administrative menu's list in).
TUserRecord NewUserDefaults(TDateTime Today);
// Date + Months calendar months (the day kept, cut to the month's end).
TDateTime AddMonths(TDateTime Date, int Months);
// The expiry after leaving either date edit: never before the creation.
inline TDateTime RaisedExpiry(TDateTime Creation, TDateTime Expiry) { return Expiry < Creation ? Creation : Expiry; }

// ---- saving
struct TSaveFields {
  std::string Nombre, Descripcion, Clave, Clave2, Respuesta, Respuesta2;
  std::string ArrayPrecios;  // six '1'/'0'
  // Editing a user whose stored key stays (key and confirmation empty).
  bool KeepsStoredKey = false;
};
struct TSaveFailure {
  std::string Control;  // the control focused ("" none)
  std::string Message;
};
// The first failing save check, in the window's order; Duplicate runs the
// duplicate check (true: a duplicate) once the text checks passed.
std::optional<TSaveFailure> CheckSaveFields(const TSaveFields& Fields, const std::function<bool()>& Duplicate);

// TUsersMainForm.CheckDuplicate mode 0. StoredKey is the key's stored
// (scrambled) text. Including: a record with the name (exact letter case)
// or with the key. Editing: such a record with another Code; the table is
// back on the edited record in edit state afterwards.
bool CheckDuplicate(TTarvelTable& Users, int Mode, const std::string& Name, const std::string& StoredKey,
                    int EditedCode);

// ---- inheritance
// Reads the main user's (Code = MainCode) policy array and administrative
// list into Policies and Adm. Editing: back on the edited record in edit
// state afterwards. An unknown code leaves both as they are.
void InheritFromMainUser(TTarvelTable& Users, const std::string& MainCode, std::vector<std::uint8_t>& Policies,
                         shell::TMenuPermissionArray& Adm, TMenuTempFile& Temp, bool Editing);

struct TPropagation {
  // The progress panel, shown when more than 5 users are in range.
  std::function<void(int Count)> ShowPanel;
  std::function<void(int Done)> Step;
  std::function<void()> HidePanel;
  // Runs after each record (the window repaints).
  std::function<void()> Repaint;
};
// Rewrites the policies, administrative list and layout files of every
// user whose main user is Code. Returns how many were rewritten. A record
// another process holds raises (the caller cancels); the index and range
// are restored in every case.
int PropagateToDependents(TTarvelTable& Users, const std::string& Code, const std::vector<std::uint8_t>& Policies,
                          const shell::TMenuPermissionArray& Adm, TMenuTempFile& Temp, const TPropagation& Progress);

// ---- layout files
inline constexpr int kLayoutForms = 12;  // the radio buttons of "Formas Disponibles"
// Path texts: DirectorioBase + DirectorioFormas + "SCUSER" (+ the table
// suffix for forms 0 and 1) + two digits + code + ".SYS"; the temporary
// copy in the temporary folder with the layout number and ".TMP".
std::string LayoutFileName(int Form, const std::string& UserCode);
std::string LayoutTempName(int Form, int LayoutNumber);
// Mode 0 deletes the temporary copies; mode 1 moves each existing one to
// UserCode's permanent name.
void SettleLayoutFiles(int Mode, const std::string& UserCode, int LayoutNumber);
// Copies each existing permanent file of FromCode line by line to ToCode's.
void CopyLayoutFiles(const std::string& FromCode, const std::string& ToCode);

// ---- folders
// The program's current folder of a folder edit's Tag (0 local, 1 data,
// 2 history, 3 forms, 4 configuration, 5 print formats, 6 reports; the
// manager folder's edit, Tag 7, takes the reports folder).
std::string FolderDefault(int Tag);
// Leaving a folder edit: Typed when empty or an existing folder (nullopt);
// else the text the edit takes (the default, or "" when that does not
// exist either) and the message to raise.
std::optional<std::pair<std::string, std::string>> CheckFolderEdit(int Tag, const std::string& Typed);
// The logged-in user's saved folders become the program's current ones.
void ApplyFoldersToSession(const TUserRecord& User);

// Writes DirectorioBase + DirectorioDatos + "DATOS.TXT" when it is missing:
// the company name and three more company texts, one a line.
void WriteDatosTxt();

}  // namespace tarvel::config
