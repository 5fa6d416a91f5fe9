#pragma once
// TConfiguration: the database server's settings store.
//
// It holds the server-wide settings (address masks, login refusal,
// connection limits and time-outs, the dead-session rules, the temporary
// directory), the server users, the server databases and procedures with
// the rights each user holds on them, and the scheduled events. The server
// owns one, reads it from the configuration file at start
// (ServerConfigurationFile.cpp, which describes the file) and every change
// made through an operation here is written to that file before the
// operation returns.
//
// Names of users, databases, procedures, events and of the entries of a
// database's or procedure's user list are kept in sorted lists that compare
// them without regard to letter case; one entry per name; lists handed out
// are in that sorted order.
//
// Rights: a database entry's rights are a 32-bit set, bit n for the
// TDatabaseRight of ordinal n; a procedure entry's bit 0 is prExecute.
// Administrators hold every right (GetAdminRights, 2047). For a user who is
// no administrator, the rights on a database or procedure come from its
// entry list: an entry whose name equals the user's name (letter case
// ignored) decides; otherwise the first entry, in sorted order, whose name
// taken as a mask ('*' any run, letter case ignored) matches the user name;
// no match gives 0.
//
// Saving: a change operation applies the change under the lock, marks the
// configuration dirty and numbers the change (its generation); then, with
// the lock let go, it makes sure the file holds that generation. One file
// write runs at a time (the writer lock); it writes a copy of the state taken
// under the lock, so readers (logins, rights, lists) never wait for a write
// and its flushes. A change is visible to readers from the moment it is made,
// while its write is still under way. A saver whose change a later write
// already took in returns at once without writing again, so changes that
// queue behind a slow write cost one more write between them, not one each.
// When a write made for a change fails, every change not yet in the file is
// undone in memory (the stored settings return to what the file holds; the
// in-memory counts stay), the write's engine error is raised to that caller
// and to every caller whose change was undone with it; the file keeps its
// previous content.
//
// Secrets: the configuration password and the default administrator come
// from TConfigurationSettings (defaults "plumbargine", "Admin"/"KRSolve").
// No password is ever written to the log.
//
// Threads: one recursive lock (FSection) guards every field; every
// operation holds it for its whole run, except the file write of a change,
// which holds the writer lock (FWriter) and takes FSection only to copy the
// state and to record the outcome. Any thread may call any operation. The
// writer lock is taken before FSection, never while holding it. While
// holding either lock the configuration takes no other lock than those of
// the file layer and of the log writer.

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/EngineTypes.h"
#include "engine/base/ServerAdministration.h"
#include "engine/base/ServerTypes.h"

namespace tarvel {

class TDataEngine;

// The settings behind the configuration's built-in secrets.
struct TConfigurationSettings {
  // The configuration password whose digest keys the file's cipher.
  std::string Password = "plumbargine";
  // The administrator of the default set (no file yet).
  std::string DefaultAdminName = "Admin";
  std::string DefaultAdminPassword = "KRSolve";
};

// A list of named items sorted by name without regard to letter case (the
// user's locale comparison), one item per name.
template <class T>
class TSortedNameList {
 public:
  using TEntry = std::pair<std::string, T>;
  // The item of Name, or null.
  T* Find(const std::string& Name);
  const T* Find(const std::string& Name) const;
  // Adds Name with Item; false (nothing added) when the name is present.
  bool Add(const std::string& Name, T Item);
  bool Remove(const std::string& Name);
  void Clear() { FItems.clear(); }
  std::size_t size() const { return FItems.size(); }
  std::vector<TEntry>& Items() { return FItems; }
  const std::vector<TEntry>& Items() const { return FItems; }
  void AppendNames(TNameList& List) const;

 private:
  // Index of the first item not before Name.
  std::size_t LowerBound(const std::string& Name) const;
  std::vector<TEntry> FItems;
};

struct TConfigUser {
  std::string FullName;
  std::string Password;
  std::string Description;
  bool Administrator = false;
  std::uint16_t MaxConnections = 100;
  std::uint16_t CurConnections = 0;  // never stored
};

// A database's or procedure's user list: rights by user name or mask.
using TConfigUserRights = TSortedNameList<std::int32_t>;

struct TConfigDatabase {
  std::string Path;  // as given, '/' turned into '\'
  std::string Description;
  TConfigUserRights AuthorizedUsers;
  std::int32_t Authorize(const std::string& UserName) const;
};

struct TConfigProcedure {
  std::string Description;
  TConfigUserRights AuthorizedUsers;
  std::int32_t Authorize(const std::string& UserName) const;
};

struct TConfigEvent {
  TEventSettings Settings;
  TDateTime LastRun = 0;      // slot of the last completed run; 0 never
  bool InProgress = false;    // never stored
  TDateTime StartRun = 0;     // slot of the run under way; never stored
};

// Everything the configuration file holds, plus the in-memory counts.
struct TConfigurationState {
  TNameList AuthorizedAddresses;
  TNameList BlockedAddresses;
  bool DenyLogins = false;
  std::uint16_t MaxConnections = 100;
  std::uint16_t Timeout = 300;
  std::uint16_t DeadSessionInterval = 30;
  std::uint16_t DeadSessionExpires = 43200;
  std::uint16_t MaxDeadSessions = 64;
  std::string TemporaryDirectory;
  TSortedNameList<TConfigUser> Users;
  TSortedNameList<TConfigDatabase> Databases;
  TSortedNameList<TConfigProcedure> Procedures;
  TSortedNameList<TConfigEvent> Events;
};

class TConfiguration : public TServerConfigurationBase {
 public:
  // Writes one server log entry (no client values).
  using TLogWriter =
      std::function<void(TLogCategory Category, TLogEventType EventType, const std::string& Text)>;
  // The current local date and time.
  using TClock = std::function<TDateTime()>;

  // The engine's version, stored in the file header (x 10,000).
  static constexpr std::int64_t kEngineVersion = 43200;

  // Builds the defaults: password from Settings with its cipher state, empty
  // lists, the server settings' defaults, the operating system's temporary
  // directory. Engine: the cipher and compression services (the process's
  // engine when null). Log and Now: the server's log and clock (none: no
  // log; the system clock).
  explicit TConfiguration(const TConfigurationSettings& Settings = {},
                          TDataEngine* Engine = nullptr, TLogWriter Log = {},
                          TClock Now = {});
  ~TConfiguration() override;
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  // ---- life cycle and file ---------------------------------------------
  std::string Password() const;
  // A text that differs in any way, letter case included, becomes the
  // password and rebuilds the key; the same text changes nothing.
  void SetPassword(const std::string& Value);
  // The configuration file's name (an engine path text), set before the
  // first read.
  std::string ConfigFile() const;
  void SetConfigFile(const std::string& Value);
  // Without a file: the default set (nothing written until the first
  // change). A file that cannot be read, deciphered, decompressed or parsed
  // is logged and raised as an engine error naming the file (8961 for
  // damaged content, 9217 for a read failure); the configuration is then
  // left with the defaults of construction and no user. Clears IsDirty.
  void ReadFromFile();
  // When dirty: writes the file under a temporary name, flushes it, copies
  // the previous file to the backup (".scb") and puts the new one in place
  // in one step. A failure is logged and raised (9218); IsDirty stays set
  // and nothing is undone.
  void WriteToFile();
  // The default set: "*" authorized, the server settings' defaults, the
  // default administrator; no database, procedure or event.
  void SetDefault();
  // Creates the temporary directory with its parents when it does not
  // exist; an empty name becomes the operating system's temporary
  // directory; a directory that cannot be made stays configured.
  void CheckTemporaryDirectory();
  bool IsDirty() const;
  // How many ranges of changes undone by failed writes are kept for
  // callers still to be told (at most one per caller waiting to write).
  std::size_t UndoneRangeCount() const;
  // The backup name of a configuration file name: ".scf" replaced by
  // ".scb", else ".scb" appended.
  static std::string BackupFileName(const std::string& FileName);

  // ---- server settings (read under the lock) ---------------------------
  bool DenyLogins() const;
  std::uint16_t MaxConnections() const;
  std::uint16_t Timeout() const;
  std::uint16_t DeadSessionInterval() const;
  std::uint16_t DeadSessionExpires() const;
  std::uint16_t MaxDeadSessions() const;
  std::string TemporaryDirectory() const;

  // ---- connections and rights ------------------------------------------
  bool CheckIPAddress(const std::string& RemoteIPAddress);
  // The user exists, its password is not empty and equals PasswordToUse
  // byte for byte.
  bool LoginUser(const std::string& UserToLogin, const std::string& PasswordToUse);
  // Counts one more connection when the user exists and is below its limit.
  // Held: connections the user keeps besides those counted (its dead
  // sessions, which a reconnection may take up again): they count
  // against the limit too.
  bool CheckUserMaxConnections(const std::string& UserName, std::int32_t Held = 0);
  // One connection fewer; never below 0.
  void DisconnectUser(const std::string& UserName);
  bool CheckForAdministrator(const std::string& UserName);
  static std::int32_t GetAdminRights() { return 2047; }
  std::int32_t GetDatabaseRights(const std::string& UserName, const std::string& DatabaseName);
  // The database exists and the user may read it: DataPath becomes the
  // stored path made absolute against the current directory.
  bool CheckForDatabase(const std::string& UserName, const std::string& DatabaseName,
                        std::string& DataPath);
  bool CheckForProcedure(const std::string& UserName, const std::string& ProcedureName);
  void GetDatabaseList(const std::string& UserName, bool CheckForAdmin, TNameList& List);
  void GetProcedureList(const std::string& UserName, bool CheckForAdmin, TNameList& List);

  // ---- entries (TServerConfigurationBase) --------------------------------
  void GetUserList(TNameList& List) override;
  bool GetUser(const std::string& UserName, std::string& UserPassword,
               std::string& UserDescription, bool& IsAdministrator,
               std::uint16_t& MaxConnect) override;
  bool AddUser(const std::string& UserName, const std::string& UserPassword,
               const std::string& UserDescription, bool IsAdministrator,
               std::uint16_t MaxConnect) override;
  bool ModifyUser(const std::string& UserName, const std::string& UserPassword,
                  const std::string& UserDescription, bool IsAdministrator,
                  std::uint16_t MaxConnect) override;
  bool ModifyUserPassword(const std::string& UserName, const std::string& UserPassword) override;
  // Also removes the database and procedure entries named as the user
  // (letter case ignored), so that a later user of that name inherits none.
  bool DeleteUser(const std::string& UserName) override;

  void GetAllDatabaseList(TNameList& List) override;
  bool GetDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                   std::string& DataPath) override;
  bool AddDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                   const std::string& DataPath, bool& DirectoryError) override;
  bool ModifyDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                      const std::string& DataPath, bool& DirectoryError) override;
  bool DeleteDatabase(const std::string& DatabaseName) override;
  bool GetDatabaseUserList(const std::string& DatabaseName, TNameList& List) override;
  bool GetDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                       std::int32_t& UserRights) override;
  bool AddDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                       std::int32_t RightsToAssign) override;
  bool ModifyDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                          std::int32_t RightsToAssign) override;
  bool DeleteDatabaseUser(const std::string& DatabaseName,
                          const std::string& AuthorizedUser) override;

  void GetAllProcedureList(TNameList& List) override;
  bool GetProcedure(const std::string& ProcedureName, std::string& ProcedureDescription) override;
  bool AddProcedure(const std::string& ProcedureName,
                    const std::string& ProcedureDescription) override;
  bool ModifyProcedure(const std::string& ProcedureName,
                       const std::string& ProcedureDescription) override;
  bool DeleteProcedure(const std::string& ProcedureName) override;
  bool GetProcedureUserList(const std::string& ProcedureName, TNameList& List) override;
  bool GetProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                        std::int32_t& UserRights) override;
  bool AddProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                        std::int32_t RightsToAssign) override;
  bool ModifyProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                           std::int32_t RightsToAssign) override;
  bool DeleteProcedureUser(const std::string& ProcedureName,
                           const std::string& AuthorizedUser) override;

  void GetEventList(TNameList& List) override;
  bool GetEvent(const std::string& EventName, TEventSettings& Settings, TDateTime& LastRun,
                bool& InProgress) override;
  bool AddEvent(const std::string& EventName, const TEventSettings& Settings) override;
  bool ModifyEvent(const std::string& EventName, const TEventSettings& Settings) override;
  bool DeleteEvent(const std::string& EventName) override;
  // Sets the flag (not saved); when it becomes true, also the run slot:
  // now for hourly and minute events, else the start time of day on today's
  // date, or yesterday's when now's time of day is earlier.
  bool ModifyEventInProgress(const std::string& EventName, bool EventInProgress);
  // Marks the event in progress only when it is not; false when unknown or
  // already in progress. The scheduled-event check uses it so that no event
  // starts twice.
  bool TryStartEvent(const std::string& EventName);
  // The run slot becomes the last run, saved.
  bool ModifyEventLastRun(const std::string& EventName);

  void GetServer(bool& DenyNewLogins, std::uint16_t& MaxConnect, std::uint16_t& ConnectTimeout,
                 std::uint16_t& DeadInterval, std::uint16_t& DeadExpires,
                 std::uint16_t& MaxDead, std::string& TempDirectory, TNameList& AuthAddresses,
                 TNameList& BlockAddresses) override;
  void ModifyServer(bool DenyNewLogins, std::uint16_t MaxConnect, std::uint16_t ConnectTimeout,
                    std::uint16_t DeadInterval, std::uint16_t DeadExpires,
                    std::uint16_t MaxDead, const std::string& TempDirectory,
                    const TNameList& AuthAddresses, const TNameList& BlockAddresses) override;

  // The current local date and time of the configuration's clock.
  TDateTime Now() const;

  // ---- the body codec (ServerConfigurationFile.cpp) ---------------------
  // Builds the plain body of State in the newest layout.
  static std::vector<std::uint8_t> BuildBody(const TConfigurationState& State);
  // Parses a plain body of the given file version into State; false when it
  // is damaged (a count or length beyond the bytes left, a short body).
  static bool ParseBody(const std::uint8_t* Body, std::size_t Size, std::int64_t Version,
                        TConfigurationState& State);
  // Parses the old plain format (versions below 40000) that follows the
  // header; false when it is damaged or ends early.
  static bool ParseOldBody(const std::uint8_t* Body, std::size_t Size,
                           TConfigurationState& State);
  // The old format's text scrambling parameters (persisted: do not change).
  static constexpr std::uint32_t kOldFormatScrambleSeed = 0x5A;
  static constexpr std::uint8_t kOldFormatScrambleKey = 0xC3;

 private:
  using TLock = std::lock_guard<std::recursive_mutex>;
  // Changes a failed write undid: generations From + 1 .. To, and the error
  // their callers get.
  struct TUndoneChanges {
    std::uint64_t From = 0;
    std::uint64_t To = 0;
    std::exception_ptr Error;
  };
  // Runs Change under the lock; when it answers true, marks the
  // configuration dirty and has the file written up to this change (undoing
  // every change the file lacks when that write raises).
  bool Save(const std::function<bool()>& Change);
  // Makes the file hold every change up to Generation, unless a write
  // already did (or undid it: then raises that write's error). Takes the
  // writer lock; must not be called while holding FSection. The caller put
  // Generation in FWaitingWrites when it took it.
  void WriteThrough(std::uint64_t Generation, bool UndoOnFailure);
  // Drops the undone ranges that hold no waiting caller's generation.
  // Under FSection.
  void ForgetUnaskedUndoneChanges();
  // Writes State as the configuration file FileName (raises on failure).
  void WriteStateFile(const TConfigurationState& State, const std::string& FileName);
  // The stored settings return to what the file holds (FWritten); the
  // in-memory counts of users and events stay. Under FSection.
  void UndoUnwrittenChanges();
  // The state now equals what the file holds (read, default, or written).
  // Under FSection.
  void MarkWritten();
  void DefaultSettings();
  void BuildCipher();
  void FreeCipher();
  void Log(TLogCategory Category, const std::string& Text) const;
  bool ChangeDatabase(bool Add, const std::string& DatabaseName,
                      const std::string& DatabaseDescription, const std::string& DataPath,
                      bool& DirectoryError);
  // Reads and parses the file into State (raises on failure).
  void LoadFile(TConfigurationState& State);

  mutable std::recursive_mutex FSection;
  // One file write at a time; also keeps the cipher still while it writes.
  std::mutex FWriter;
  TDataEngine* FEngine;
  TLogWriter FLog;
  TClock FNow;
  TConfigurationSettings FSettings;
  std::string FPassword;
  TMD5Digest FDigest;
  void* FData = nullptr;
  std::int32_t FDataSize = 0;
  std::string FConfigFile;
  TConfigurationState FState;
  bool FIsDirty = false;
  // The stored settings as the file holds them (or as read, or built when
  // there is no file yet): what a failed write returns to.
  TConfigurationState FWritten;
  // The last change made, and the last one the file holds.
  std::uint64_t FChangeGeneration = 0;
  std::uint64_t FWrittenGeneration = 0;
  // The generations of callers that took theirs and have not yet looked
  // for it in FUndone (WriteThrough); a generation taken later is past
  // every undone one.
  std::multiset<std::uint64_t> FWaitingWrites;
  // Ranges of undone generations, in order and apart, each holding one of
  // FWaitingWrites: no caller can ask about any other.
  std::vector<TUndoneChanges> FUndone;
};

}  // namespace tarvel
