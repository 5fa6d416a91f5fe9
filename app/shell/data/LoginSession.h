#pragma once
// The rules of the log-in, without a window: finding the user by the
// typed key, the module right and its checks (working days and hours,
// validity dates, the user's data folder), the forgotten-key question and
// answer, and the loading of the session settings (SessionSettings.h and
// the units it names) from the user's record and the system parameters.
//
// Works on the central data module's users table F_USUARIOS (kept on the
// user found) and system parameters table F_CONFIGINIT, and on the bank
// data module's currencies table when one exists. The hour of the day
// comes from HourOfDay, the seam tests set; the working date is the
// fallback date text (CommonSettings().FallbackDateText).
//
// Typed keys and answers are UTF-8 texts as the upper-case key entry gives
// them; their scrambled forms are never logged, shown or put in an
// exception text.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvel::shell {

class TSistemaFiles;

inline constexpr const char* kModuloNoAutorizado = "El acceso a este módulo no está autorizado por el administrador.";
inline constexpr const char* kSinArchivosDeDatos =
    "Los archivos de datos no existen en el directorio especificado para este usuario.";

class TLoginSession {
 public:
  explicit TLoginSession(TSistemaFiles& files);

  // The hour (0..23) of the machine's clock.
  std::function<int()> HourOfDay;

  // True in remote mode; otherwise whether the users table file exists.
  bool UsersFileExists() const;
  // Sets the users table's index to "CLAVE", opens the system tables and
  // says whether the users table holds a record.
  bool OpenSystemTables();

  // Looks the key up on the "CLAVE" index; true when a user holds the
  // typed key's scrambled form byte for byte (the index itself ignores
  // letter case). The users table stays on the record found.
  bool FindUserByKey(const std::string& typedKey);
  // The user's name equals Name, ignoring case.
  bool NameMatches(const std::string& name) const;

  // The module right of the current user (see the .cpp for the table);
  // false with the message to show.
  bool CheckModule(int module, std::string& message);
  // Status 0, the weekday and the hour slot allowed, and the date within
  // the validity dates. Throws EConvertError for a date text that is no
  // date.
  bool CheckWorkingTime(const std::string& dateText);
  // Status 0 and the date within the validity dates.
  bool CheckInForce(const std::string& dateText);
  // Folder (a company-relative path text) holds "SSistema.DAT"; otherwise
  // false with the message.
  bool CheckDataFolder(const std::string& folder, std::string& message) const;

  // Forgotten key: finds the user named Name on the primary index (the
  // index is put back). False when there is none, or no question or no
  // answer is stored; else Question is the user's question.
  bool FindQuestion(const std::string& name, std::string& question);
  // The typed answer's scrambled form equals the stored answer byte for
  // byte.
  bool AnswerMatches(const std::string& typedAnswer) const;

  // The user's code, name and group into the session settings, and the
  // item window's configuration text emptied.
  void TakeUser();
  // With ActiveMonedas and LastUpdateFactor before the working date: the
  // update setting becomes true and LastUpdateFactor the working date
  // (a failed post is ignored); otherwise the setting becomes false.
  void UpdateExchangeFactor();
  void LoadSessionSettings();
  // One system parameter into its setting (kinds 0 text, 1 real returned,
  // 2 unique codes, 3 cost kind, 4 profit mode, 5 factor currency).
  double ReadParameter(const std::string& fieldName, int kind);
  // The first 19,778 bytes of the user's FlagTransaccion; with Apply they
  // are loaded into the module options.
  void LoadUserPolicies(bool apply);
  const std::vector<std::uint8_t>& PolicyBuffer() const { return FPolicies; }
  // Moves the main database to the user's data folder when it is another
  // one (local mode), reopens the system tables and finds the user again.
  void ReopenDataFolder(const std::string& typedKey);

 private:
  TSistemaFiles& FFiles;
  std::vector<std::uint8_t> FPolicies;
};

}  // namespace tarvel::shell
