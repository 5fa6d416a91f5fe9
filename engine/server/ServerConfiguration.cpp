/*
 * Holds the server's settings, users, databases, procedures and events in memory, answers login
 * and rights questions from them, and writes changes through to the configuration file. FState is
 * the live state under FSection, and FWritten is a copy of it as last written or marked so. An
 * edit goes through Save, which numbers the change with a generation and calls WriteThrough; that
 * writes a snapshot, or on failure puts FWritten back and raises the error. FWriter lets one write
 * run at a time and is taken before FSection, never after it. Connection counts and the running
 * state of events change without a write.
 */
#include "engine/server/ServerConfiguration.h"

#include <algorithm>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/base/Wildcard.h"
#include "engine/database/DataSession.h"
#include "engine/server/ScheduledEvent.h"
#include "engine/server/ServerPaths.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel {

// ---- TSortedNameList ---------------------------------------------------------

template <class T>
std::size_t TSortedNameList<T>::LowerBound(const std::string& Name) const {
  // Binary search for the first entry not less than Name, ignoring case; the result is
  // FItems.size() when all entries are less. With "adams", "Baker", "clark" and the name "baker":
  // mid 1 compares equal, so hi becomes 1; mid 0 is less, so lo becomes 1, the answer.
  std::size_t lo = 0, hi = FItems.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (CompareTextInsensitive(FItems[mid].first, Name) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

template <class T>
T* TSortedNameList<T>::Find(const std::string& Name) {
  // LowerBound gives a position, not a match, so both the end of the list and the name there must
  // be tested. The pointer returned points into FItems, so an Add or Remove may leave it dangling.
  const std::size_t i = LowerBound(Name);
  if (i < FItems.size() && CompareTextInsensitive(FItems[i].first, Name) == 0)
    return &FItems[i].second;
  return nullptr;
}

template <class T>
const T* TSortedNameList<T>::Find(const std::string& Name) const {
  // Shares the search of the other overload; the cast is harmless because that search changes
  // nothing and the result is const again here.
  return const_cast<TSortedNameList*>(this)->Find(Name);
}

template <class T>
bool TSortedNameList<T>::Add(const std::string& Name, T Item) {
  // Inserting at the lower bound keeps the list sorted, which LowerBound depends on. A name that
  // differs only in case counts as a duplicate and leaves the existing item as it was.
  const std::size_t i = LowerBound(Name);
  if (i < FItems.size() && CompareTextInsensitive(FItems[i].first, Name) == 0) return false;
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(i), TEntry(Name, std::move(Item)));
  return true;
}

template <class T>
bool TSortedNameList<T>::Remove(const std::string& Name) {
  const std::size_t i = LowerBound(Name);
  if (i < FItems.size() && CompareTextInsensitive(FItems[i].first, Name) == 0) {
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

template <class T>
void TSortedNameList<T>::AppendNames(TNameList& List) const {
  // Appends in sorted order and does not clear List first, so names the caller already has there
  // remain.
  for (const auto& entry : FItems) List.push_back(entry.first);
}

// The member bodies live in this source file, so each item type other code uses needs an
// instantiation here; without it the program would not link.
template class TSortedNameList<std::int32_t>;
template class TSortedNameList<TConfigUser>;
template class TSortedNameList<TConfigDatabase>;
template class TSortedNameList<TConfigProcedure>;
template class TSortedNameList<TConfigEvent>;

namespace {

bool MatchesMask(const std::string& Text, const std::string& Mask) {
  return MatchesWildcard(Text, Mask, false, false, std::string());
}

// Raises a copy of a failed write's error for one more caller whose change
// it undid (each caller may hold what it catches for as long as it likes).
[[noreturn]] void RaiseUndoneWriteError(const std::exception_ptr& Error) {
  try {
    // An exception of another type is not caught below and leaves through this rethrow, without a
    // copy being made.
    std::rethrow_exception(Error);
  } catch (const ETarvelEngineError& e) {
    throw ETarvelEngineError(e);
  }
}

std::int32_t AuthorizeIn(const TConfigUserRights& Entries, const std::string& UserName) {
  // An entry for the name itself wins over any mask, even when it grants less: with "*" granting
  // rights and "ann" holding 0, ann gets 0. Otherwise the first matching mask in the list's sorted
  // order decides; the rights of several masks are not combined. No match means 0, no rights.
  if (const std::int32_t* exact = Entries.Find(UserName)) return *exact;
  for (const auto& [mask, rights] : Entries.Items())
    if (MatchesMask(UserName, mask)) return rights;
  return 0;
}

}  // namespace

std::int32_t TConfigDatabase::Authorize(const std::string& UserName) const {
  return AuthorizeIn(AuthorizedUsers, UserName);
}

std::int32_t TConfigProcedure::Authorize(const std::string& UserName) const {
  return AuthorizeIn(AuthorizedUsers, UserName);
}

// ---- life cycle ----------------------------------------------------------------

TConfiguration::TConfiguration(const TConfigurationSettings& Settings, TDataEngine* Engine,
                               TLogWriter Log, TClock Now)
    : FEngine(Engine != nullptr ? Engine : &GetDataEngine()),
      FLog(std::move(Log)),
      FNow(std::move(Now)),
      FSettings(Settings),
      FPassword(Settings.Password) {
  // Needs FPassword, which the initializer list has set. The final MarkWritten gives FWritten the
  // defaults, so that undoing a first failed write has a proper state to return to.
  BuildCipher();
  DefaultSettings();
  MarkWritten();
}

TConfiguration::~TConfiguration() {
  TLock lock(FSection);
  FreeCipher();
}

void TConfiguration::BuildCipher() {
  // The cipher key is the 16 bytes of the password's MD5 digest. Callers replacing a cipher must
  // call FreeCipher first, since FData is overwritten here.
  MD5String(FPassword, FDigest);
  std::uint8_t key[16];
  MD5DigestToBytes(FDigest, key);
  void* data = nullptr;
  std::int32_t size = 0;
  FEngine->CryptoInit(key, sizeof(key), data, size);
  FData = data;
  // FreeCipher goes by FDataSize alone, so data that came back with a size of 0 or less is
  // recorded as size 1; otherwise it would never be released.
  FDataSize = (data != nullptr && size <= 0) ? 1 : size;
}

void TConfiguration::FreeCipher() {
  // Resetting both fields makes a second call do nothing.
  if (FDataSize > 0) FreeCryptoData(FData);
  FData = nullptr;
  FDataSize = 0;
}

void TConfiguration::DefaultSettings() {
  // Sets only the scalar settings and the temporary directory; address lists, users and the other
  // named lists are left alone. It takes no lock itself: SetDefault holds FSection, and the
  // constructor runs before the object is shared.
  FState.DenyLogins = false;
  FState.MaxConnections = 100;
  FState.Timeout = 300;
  FState.DeadSessionInterval = 30;
  FState.DeadSessionExpires = 43200;
  FState.MaxDeadSessions = 64;
  FState.TemporaryDirectory = GetTempDirName();
}

void TConfiguration::SetDefault() {
  TLock lock(FSection);
  // CheckIPAddress refuses everyone while the authorized list is empty, so this mask is what lets
  // clients connect under the defaults.
  FState.AuthorizedAddresses.push_back("*");
  DefaultSettings();
  TConfigUser admin;
  admin.FullName = "Server Administrator";
  admin.Password = FSettings.DefaultAdminPassword;
  admin.Description =
      "Default Administrator - For security reasons please remove after establishing existing "
      "users and administrators";
  admin.Administrator = true;
  admin.MaxConnections = 100;
  FState.Users.Add(FSettings.DefaultAdminName, std::move(admin));
  // Nothing is written to the file here. The defaults become the state a later failed write falls
  // back to, and the configuration does not count as dirty.
  MarkWritten();
}

std::string TConfiguration::Password() const {
  TLock lock(FSection);
  return FPassword;
}

void TConfiguration::SetPassword(const std::string& Value) {
  // WriteThrough holds FWriter during the whole file write, so taking it here keeps the password
  // and cipher from being swapped in the middle of one. The order, FWriter before FSection, must
  // match WriteThrough's, or the two could deadlock.
  std::lock_guard<std::mutex> writer(FWriter);
  TLock lock(FSection);
  if (Value == FPassword) return;
  FPassword = Value;
  // The old cipher data must go before BuildCipher overwrites the pointer to it.
  FreeCipher();
  BuildCipher();
}

std::string TConfiguration::ConfigFile() const {
  TLock lock(FSection);
  return FConfigFile;
}

void TConfiguration::SetConfigFile(const std::string& Value) {
  TLock lock(FSection);
  FConfigFile = Value;
}

bool TConfiguration::IsDirty() const {
  TLock lock(FSection);
  return FIsDirty;
}

std::size_t TConfiguration::UndoneRangeCount() const {
  // Counts the ranges of undone changes that are still kept for callers waiting to learn of them;
  // it falls back to 0 once those have been told.
  TLock lock(FSection);
  return FUndone.size();
}

void TConfiguration::CheckTemporaryDirectory() {
  TLock lock(FSection);
  if (FState.TemporaryDirectory.empty()) {
    FState.TemporaryDirectory = GetTempDirName();
    // The written copy gets the same default, since otherwise undoing a later failed write would
    // bring the empty directory back. This is not a change of its own: no generation is taken and
    // nothing becomes dirty.
    if (FWritten.TemporaryDirectory.empty()) FWritten.TemporaryDirectory = FState.TemporaryDirectory;
    return;
  }
  // Creating the directory is only attempted; the result is dropped on purpose, and no error
  // reaches the caller.
  if (!DirectoryExistsText(FState.TemporaryDirectory))
    (void)ForceDirectoriesText(FState.TemporaryDirectory);
}

// A clock given to the constructor takes the place of the system time.
TDateTime TConfiguration::Now() const { return FNow ? FNow() : tarvel::Now(); }

void TConfiguration::Log(TLogCategory Category, const std::string& Text) const {
  // Without a log writer the text is dropped.
  if (FLog) FLog(Category, leConfiguration, Text);
}

bool TConfiguration::Save(const std::function<bool()>& Change) {
  std::uint64_t generation = 0;
  {
    // Change runs under FSection and must return false before it alters FState: a false result
    // takes no generation and undoes nothing. The generation is registered as waiting under the
    // same lock, so a failed write by another thread that undoes this change keeps its error for
    // this caller.
    TLock lock(FSection);
    if (!Change()) return false;
    FIsDirty = true;
    generation = ++FChangeGeneration;
    FWaitingWrites.insert(generation);
  }
  // Called after FSection is released, because WriteThrough takes FWriter first. It returns once
  // the change is in the file and throws if the write failed, so a true result from Save means the
  // change was written.
  WriteThrough(generation, true);
  return true;
}

void TConfiguration::MarkWritten() {
  // Callers other than the constructor must hold FSection, as the state, its generation and the
  // dirty flag have to agree.
  FWritten = FState;
  FWrittenGeneration = FChangeGeneration;
  FIsDirty = false;
}

void TConfiguration::UndoUnwrittenChanges() {
  // Goes back to the last written state but keeps what is happening now. Connection counts and
  // running events change without Save, so the values in FWritten may be old: if a user had 1
  // connection at the last write and has 3 now, 3 must survive or later disconnects would be
  // miscounted. LastRun is not carried over, as it is a saved change like the others. FSection
  // must be held.
  TConfigurationState restored = FWritten;
  for (auto& [name, user] : restored.Users.Items())
    if (const TConfigUser* live = FState.Users.Find(name))
      user.CurConnections = live->CurConnections;
  for (auto& [name, event] : restored.Events.Items())
    if (const TConfigEvent* live = FState.Events.Find(name)) {
      event.InProgress = live->InProgress;
      event.StartRun = live->StartRun;
    }
  FState = std::move(restored);
  FIsDirty = false;
}

void TConfiguration::ForgetUnaskedUndoneChanges() {
  // A range covers the generations above From up to and including To. It is dropped when no
  // waiting generation lies in it: with 5 and 9 waiting, the range above 5 up to 8 goes, since the
  // first waiting generation above 5 is 9. This keeps FUndone from growing with errors nobody will
  // collect.
  std::erase_if(FUndone, [this](const TUndoneChanges& Undone) {
    const auto waiting = FWaitingWrites.upper_bound(Undone.From);
    return waiting == FWaitingWrites.end() || *waiting > Undone.To;
  });
}

void TConfiguration::WriteThrough(std::uint64_t Generation, bool UndoOnFailure) {
  // One write can serve several callers. If changes 5 and 6 are both made before the writer of 5
  // takes its snapshot, that write covers 6 too, and the caller of 6 later returns without
  // writing. If the write fails, both changes are undone and the caller of 6 gets a copy of the
  // same error.
  std::lock_guard<std::mutex> writer(FWriter);
  TConfigurationState snapshot;
  std::uint64_t snapshotGeneration = 0;
  std::string fileName;
  {
    TLock lock(FSection);
    // From here on this caller learns its result directly, so it no longer counts as waiting and
    // no range needs to be kept for it.
    if (const auto waiting = FWaitingWrites.find(Generation); waiting != FWaitingWrites.end())
      FWaitingWrites.erase(waiting);
    std::exception_ptr undoneError;
    for (const TUndoneChanges& undone : FUndone)
      if (Generation > undone.From && Generation <= undone.To) {
        undoneError = undone.Error;
        break;
      }
    // May erase the entry just found, which is why the loop copied its error first.
    ForgetUnaskedUndoneChanges();
    if (undoneError) RaiseUndoneWriteError(undoneError);
    // Tested only after the undone ranges: a later successful write raises FWrittenGeneration past
    // generations that were undone, and those callers would otherwise be told their change was
    // saved.
    if (FWrittenGeneration >= Generation) return;
    // State, generation and file name are copied together under FSection, and the lock is then
    // released, so that readers and new changes need not wait for the file.
    snapshot = FState;
    snapshotGeneration = FChangeGeneration;
    fileName = FConfigFile;
  }
  try {
    WriteStateFile(snapshot, fileName);
  } catch (...) {
    if (UndoOnFailure) {
      TLock lock(FSection);
      // Generations an earlier failed write undid keep that write's error.
      const std::uint64_t from =
          FUndone.empty() ? FWrittenGeneration : std::max(FWrittenGeneration, FUndone.back().To);
      // The range reaches to the newest generation because changes made during the failed write
      // are undone as well. With 4 written and 6 the newest, it covers 5 and 6; if 7 then fails
      // too while that range is still kept, the new one covers 7 alone.
      if (FChangeGeneration > from)
        FUndone.push_back({from, FChangeGeneration, std::current_exception()});
      // This caller gets the exception itself, so the new range stays only if another caller still
      // waits for a generation in it.
      ForgetUnaskedUndoneChanges();
      // Done under the same lock as recording the range, so no new change can slip in between and
      // be undone without an error to show for it. Without UndoOnFailure the unwritten changes
      // stay in FState.
      UndoUnwrittenChanges();
    }
    throw;
  }
  // The written copy is the snapshot, not FState, which may have moved on during the write. If it
  // has, the configuration stays dirty and the callers of the newer changes write them.
  TLock lock(FSection);
  FWritten = std::move(snapshot);
  FWrittenGeneration = snapshotGeneration;
  FIsDirty = FChangeGeneration != snapshotGeneration;
}

// ---- server settings -------------------------------------------------------------

bool TConfiguration::DenyLogins() const {
  // This getter and those after it copy one value under their own lock, so a ModifyServer may fall
  // between two calls; GetServer reads all the values under one lock.
  TLock lock(FSection);
  return FState.DenyLogins;
}
std::uint16_t TConfiguration::MaxConnections() const {
  TLock lock(FSection);
  return FState.MaxConnections;
}
std::uint16_t TConfiguration::Timeout() const {
  TLock lock(FSection);
  return FState.Timeout;
}
std::uint16_t TConfiguration::DeadSessionInterval() const {
  TLock lock(FSection);
  return FState.DeadSessionInterval;
}
std::uint16_t TConfiguration::DeadSessionExpires() const {
  TLock lock(FSection);
  return FState.DeadSessionExpires;
}
std::uint16_t TConfiguration::MaxDeadSessions() const {
  TLock lock(FSection);
  return FState.MaxDeadSessions;
}
std::string TConfiguration::TemporaryDirectory() const {
  TLock lock(FSection);
  return FState.TemporaryDirectory;
}

void TConfiguration::GetServer(bool& DenyNewLogins, std::uint16_t& MaxConnect,
                               std::uint16_t& ConnectTimeout, std::uint16_t& DeadInterval,
                               std::uint16_t& DeadExpires, std::uint16_t& MaxDead,
                               std::string& TempDirectory, TNameList& AuthAddresses,
                               TNameList& BlockAddresses) {
  // The two address lists are replaced here, unlike the name lists elsewhere, which are appended
  // to.
  TLock lock(FSection);
  DenyNewLogins = FState.DenyLogins;
  MaxConnect = FState.MaxConnections;
  ConnectTimeout = FState.Timeout;
  DeadInterval = FState.DeadSessionInterval;
  DeadExpires = FState.DeadSessionExpires;
  MaxDead = FState.MaxDeadSessions;
  TempDirectory = FState.TemporaryDirectory;
  AuthAddresses = FState.AuthorizedAddresses;
  BlockAddresses = FState.BlockedAddresses;
}

void TConfiguration::ModifyServer(bool DenyNewLogins, std::uint16_t MaxConnect,
                                  std::uint16_t ConnectTimeout, std::uint16_t DeadInterval,
                                  std::uint16_t DeadExpires, std::uint16_t MaxDead,
                                  const std::string& TempDirectory,
                                  const TNameList& AuthAddresses,
                                  const TNameList& BlockAddresses) {
  // The change always reports success, so Save's result carries nothing; a failed write reaches
  // the caller as an exception.
  Save([&] {
    FState.DenyLogins = DenyNewLogins;
    FState.MaxConnections = MaxConnect;
    FState.Timeout = ConnectTimeout;
    FState.DeadSessionInterval = DeadInterval;
    FState.DeadSessionExpires = DeadExpires;
    FState.MaxDeadSessions = MaxDead;
    FState.TemporaryDirectory = TempDirectory;
    FState.AuthorizedAddresses = AuthAddresses;
    FState.BlockedAddresses = BlockAddresses;
    return true;
  });
}

// ---- connections and rights --------------------------------------------------------

bool TConfiguration::CheckIPAddress(const std::string& RemoteIPAddress) {
  TLock lock(FSection);
  const auto matches = [&](const std::string& mask) { return MatchesMask(RemoteIPAddress, mask); };
  // An address must match an authorized mask and no blocked one, so a block wins when both match.
  // An empty authorized list refuses every address; an empty blocked list blocks none.
  if (std::none_of(FState.AuthorizedAddresses.begin(), FState.AuthorizedAddresses.end(), matches))
    return false;
  return std::none_of(FState.BlockedAddresses.begin(), FState.BlockedAddresses.end(), matches);
}

bool TConfiguration::LoginUser(const std::string& UserToLogin, const std::string& PasswordToUse) {
  TLock lock(FSection);
  const TConfigUser* user = FState.Users.Find(UserToLogin);
  // A user whose stored password is empty cannot log in, even with an empty password. The user
  // name ignores case, the password does not. No connection is counted here;
  // CheckUserMaxConnections does that.
  return user != nullptr && !user->Password.empty() && user->Password == PasswordToUse;
}

bool TConfiguration::CheckUserMaxConnections(const std::string& UserName, std::int32_t Held) {
  TLock lock(FSection);
  TConfigUser* user = FState.Users.Find(UserName);
  // Held adds connections that CurConnections does not include; a negative value counts as 0. With
  // 3 current, 1 held and a limit of 5, the sum is 5 and the connection is granted; with 2 held it
  // is 6 and refused. The 64-bit sum cannot overflow.
  if (user == nullptr ||
      std::int64_t{user->CurConnections} + std::max(Held, 0) + 1 > user->MaxConnections)
    return false;
  // Test and increment share one lock, so two logins cannot both take the last place. Each true
  // result needs one DisconnectUser to give the place back.
  ++user->CurConnections;
  return true;
}

void TConfiguration::DisconnectUser(const std::string& UserName) {
  TLock lock(FSection);
  TConfigUser* user = FState.Users.Find(UserName);
  // The count stops at 0, and a user deleted in the meantime is ignored.
  if (user != nullptr && user->CurConnections > 0) --user->CurConnections;
}

bool TConfiguration::CheckForAdministrator(const std::string& UserName) {
  TLock lock(FSection);
  const TConfigUser* user = FState.Users.Find(UserName);
  return user != nullptr && user->Administrator;
}

std::int32_t TConfiguration::GetDatabaseRights(const std::string& UserName,
                                               const std::string& DatabaseName) {
  TLock lock(FSection);
  // Administrators get full rights before the database is looked up, so also for a name that does
  // not exist. CheckForAdministrator locks FSection again, which relies on that lock being
  // recursive.
  if (CheckForAdministrator(UserName)) return GetAdminRights();
  const TConfigDatabase* database = FState.Databases.Find(DatabaseName);
  return database != nullptr ? database->Authorize(UserName) : 0;
}

bool TConfiguration::CheckForDatabase(const std::string& UserName,
                                      const std::string& DatabaseName, std::string& DataPath) {
  TLock lock(FSection);
  const TConfigDatabase* database = FState.Databases.Find(DatabaseName);
  // The database must exist even for an administrator; other users also need the read right.
  // DataPath is set only on success, as an absolute path, whereas GetDatabase returns the path as
  // stored.
  if (database == nullptr) return false;
  if (!CheckForAdministrator(UserName) && (database->Authorize(UserName) & RightBit(drRead)) == 0)
    return false;
  DataPath = AbsolutePathText(database->Path);
  return true;
}

bool TConfiguration::CheckForProcedure(const std::string& UserName,
                                       const std::string& ProcedureName) {
  TLock lock(FSection);
  const TConfigProcedure* procedure = FState.Procedures.Find(ProcedureName);
  if (procedure == nullptr) return false;
  return CheckForAdministrator(UserName) ||
         (procedure->Authorize(UserName) & RightBit(prExecute)) != 0;
}

void TConfiguration::GetDatabaseList(const std::string& UserName, bool CheckForAdmin,
                                     TNameList& List) {
  TLock lock(FSection);
  // With CheckForAdmin false the user's rights are not looked at and all databases are listed;
  // otherwise an administrator sees all and others those they may read.
  const bool all = !CheckForAdmin || CheckForAdministrator(UserName);
  for (const auto& [name, database] : FState.Databases.Items())
    if (all || (database.Authorize(UserName) & RightBit(drRead)) != 0) List.push_back(name);
}

void TConfiguration::GetProcedureList(const std::string& UserName, bool CheckForAdmin,
                                      TNameList& List) {
  TLock lock(FSection);
  const bool all = !CheckForAdmin || CheckForAdministrator(UserName);
  for (const auto& [name, procedure] : FState.Procedures.Items())
    if (all || (procedure.Authorize(UserName) & RightBit(prExecute)) != 0) List.push_back(name);
}

// ---- users ----------------------------------------------------------------------------

void TConfiguration::GetUserList(TNameList& List) {
  TLock lock(FSection);
  FState.Users.AppendNames(List);
}

bool TConfiguration::GetUser(const std::string& UserName, std::string& UserPassword,
                             std::string& UserDescription, bool& IsAdministrator,
                             std::uint16_t& MaxConnect) {
  TLock lock(FSection);
  const TConfigUser* user = FState.Users.Find(UserName);
  if (user == nullptr) return false;
  UserPassword = user->Password;
  UserDescription = user->Description;
  IsAdministrator = user->Administrator;
  MaxConnect = user->MaxConnections;
  return true;
}

bool TConfiguration::AddUser(const std::string& UserName, const std::string& UserPassword,
                             const std::string& UserDescription, bool IsAdministrator,
                             std::uint16_t MaxConnect) {
  return Save([&] {
    TConfigUser user;
    user.Password = UserPassword;
    user.Description = UserDescription;
    user.Administrator = IsAdministrator;
    user.MaxConnections = MaxConnect;
    return FState.Users.Add(UserName, std::move(user));
  });
}

bool TConfiguration::ModifyUser(const std::string& UserName, const std::string& UserPassword,
                                const std::string& UserDescription, bool IsAdministrator,
                                std::uint16_t MaxConnect) {
  return Save([&] {
    // FullName and CurConnections keep their values, so changing a connected user does not lose
    // the count of open connections.
    TConfigUser* user = FState.Users.Find(UserName);
    if (user == nullptr) return false;
    user->Password = UserPassword;
    user->Description = UserDescription;
    user->Administrator = IsAdministrator;
    user->MaxConnections = MaxConnect;
    return true;
  });
}

bool TConfiguration::ModifyUserPassword(const std::string& UserName,
                                        const std::string& UserPassword) {
  return Save([&] {
    TConfigUser* user = FState.Users.Find(UserName);
    if (user == nullptr) return false;
    user->Password = UserPassword;
    return true;
  });
}

bool TConfiguration::DeleteUser(const std::string& UserName) {
  return Save([&] {
    if (!FState.Users.Remove(UserName)) return false;
    // Rights entries under the deleted name go too, or a later user of that name would inherit
    // them. Masks that happened to match the user stay. All of it is one change, so a failed write
    // restores the user and the entries together.
    for (auto& entry : FState.Databases.Items()) entry.second.AuthorizedUsers.Remove(UserName);
    for (auto& entry : FState.Procedures.Items()) entry.second.AuthorizedUsers.Remove(UserName);
    return true;
  });
}

// ---- databases ----------------------------------------------------------------------------

void TConfiguration::GetAllDatabaseList(TNameList& List) {
  TLock lock(FSection);
  FState.Databases.AppendNames(List);
}

bool TConfiguration::GetDatabase(const std::string& DatabaseName,
                                 std::string& DatabaseDescription, std::string& DataPath) {
  TLock lock(FSection);
  const TConfigDatabase* database = FState.Databases.Find(DatabaseName);
  if (database == nullptr) return false;
  DatabaseDescription = database->Description;
  DataPath = database->Path;
  return true;
}

bool TConfiguration::ChangeDatabase(bool Add, const std::string& DatabaseName,
                                    const std::string& DatabaseDescription,
                                    const std::string& DataPath, bool& DirectoryError) {
  DirectoryError = false;
  return Save([&] {
    const bool exists = FState.Databases.Find(DatabaseName) != nullptr;
    // Refuses both adding a name that exists and modifying one that does not. DirectoryError is
    // still false then, which lets the caller tell this from a directory that could not be
    // created.
    if (exists == Add) return false;
    // Runs before FState is touched, so that a failure here leaves nothing to undo. An empty path
    // skips the check.
    if (!DataPath.empty()) {
      const std::string absolute = AbsolutePathText(DataPath);
      if (!DirectoryExistsText(absolute) && !ForceDirectoriesText(absolute)) {
        DirectoryError = true;
        return false;
      }
    }
    // Adding an empty entry first lets both cases share the lines below, and Find cannot return
    // null there. When modifying, the entry's authorized users are kept.
    if (Add) FState.Databases.Add(DatabaseName, TConfigDatabase{});
    TConfigDatabase* database = FState.Databases.Find(DatabaseName);
    database->Description = DatabaseDescription;
    database->Path = ForwardToBackSlashes(DataPath);
    return true;
  });
}

bool TConfiguration::AddDatabase(const std::string& DatabaseName,
                                 const std::string& DatabaseDescription,
                                 const std::string& DataPath, bool& DirectoryError) {
  return ChangeDatabase(true, DatabaseName, DatabaseDescription, DataPath, DirectoryError);
}

bool TConfiguration::ModifyDatabase(const std::string& DatabaseName,
                                    const std::string& DatabaseDescription,
                                    const std::string& DataPath, bool& DirectoryError) {
  return ChangeDatabase(false, DatabaseName, DatabaseDescription, DataPath, DirectoryError);
}

bool TConfiguration::DeleteDatabase(const std::string& DatabaseName) {
  return Save([&] { return FState.Databases.Remove(DatabaseName); });
}

bool TConfiguration::GetDatabaseUserList(const std::string& DatabaseName, TNameList& List) {
  TLock lock(FSection);
  const TConfigDatabase* database = FState.Databases.Find(DatabaseName);
  if (database == nullptr) return false;
  database->AuthorizedUsers.AppendNames(List);
  return true;
}

bool TConfiguration::GetDatabaseUser(const std::string& DatabaseName,
                                     const std::string& AuthorizedUser,
                                     std::int32_t& UserRights) {
  TLock lock(FSection);
  const TConfigDatabase* database = FState.Databases.Find(DatabaseName);
  const std::int32_t* rights =
      database != nullptr ? database->AuthorizedUsers.Find(AuthorizedUser) : nullptr;
  if (rights == nullptr) return false;
  UserRights = *rights;
  return true;
}

bool TConfiguration::AddDatabaseUser(const std::string& DatabaseName,
                                     const std::string& AuthorizedUser,
                                     std::int32_t RightsToAssign) {
  return Save([&] {
    // AuthorizedUser may be a mask as well as a name, since AuthorizeIn matches entries both ways;
    // it is not checked against the list of users.
    TConfigDatabase* database = FState.Databases.Find(DatabaseName);
    return database != nullptr && database->AuthorizedUsers.Add(AuthorizedUser, RightsToAssign);
  });
}

bool TConfiguration::ModifyDatabaseUser(const std::string& DatabaseName,
                                        const std::string& AuthorizedUser,
                                        std::int32_t RightsToAssign) {
  return Save([&] {
    TConfigDatabase* database = FState.Databases.Find(DatabaseName);
    std::int32_t* rights =
        database != nullptr ? database->AuthorizedUsers.Find(AuthorizedUser) : nullptr;
    if (rights == nullptr) return false;
    *rights = RightsToAssign;
    return true;
  });
}

bool TConfiguration::DeleteDatabaseUser(const std::string& DatabaseName,
                                        const std::string& AuthorizedUser) {
  return Save([&] {
    TConfigDatabase* database = FState.Databases.Find(DatabaseName);
    return database != nullptr && database->AuthorizedUsers.Remove(AuthorizedUser);
  });
}

// ---- procedures ----------------------------------------------------------------------------

void TConfiguration::GetAllProcedureList(TNameList& List) {
  TLock lock(FSection);
  FState.Procedures.AppendNames(List);
}

bool TConfiguration::GetProcedure(const std::string& ProcedureName,
                                  std::string& ProcedureDescription) {
  TLock lock(FSection);
  const TConfigProcedure* procedure = FState.Procedures.Find(ProcedureName);
  if (procedure == nullptr) return false;
  ProcedureDescription = procedure->Description;
  return true;
}

bool TConfiguration::AddProcedure(const std::string& ProcedureName,
                                  const std::string& ProcedureDescription) {
  return Save([&] {
    TConfigProcedure procedure;
    procedure.Description = ProcedureDescription;
    return FState.Procedures.Add(ProcedureName, std::move(procedure));
  });
}

bool TConfiguration::ModifyProcedure(const std::string& ProcedureName,
                                     const std::string& ProcedureDescription) {
  return Save([&] {
    TConfigProcedure* procedure = FState.Procedures.Find(ProcedureName);
    if (procedure == nullptr) return false;
    procedure->Description = ProcedureDescription;
    return true;
  });
}

bool TConfiguration::DeleteProcedure(const std::string& ProcedureName) {
  return Save([&] { return FState.Procedures.Remove(ProcedureName); });
}

bool TConfiguration::GetProcedureUserList(const std::string& ProcedureName, TNameList& List) {
  TLock lock(FSection);
  const TConfigProcedure* procedure = FState.Procedures.Find(ProcedureName);
  if (procedure == nullptr) return false;
  procedure->AuthorizedUsers.AppendNames(List);
  return true;
}

bool TConfiguration::GetProcedureUser(const std::string& ProcedureName,
                                      const std::string& AuthorizedUser,
                                      std::int32_t& UserRights) {
  TLock lock(FSection);
  const TConfigProcedure* procedure = FState.Procedures.Find(ProcedureName);
  const std::int32_t* rights =
      procedure != nullptr ? procedure->AuthorizedUsers.Find(AuthorizedUser) : nullptr;
  if (rights == nullptr) return false;
  UserRights = *rights;
  return true;
}

bool TConfiguration::AddProcedureUser(const std::string& ProcedureName,
                                      const std::string& AuthorizedUser,
                                      std::int32_t RightsToAssign) {
  return Save([&] {
    TConfigProcedure* procedure = FState.Procedures.Find(ProcedureName);
    return procedure != nullptr && procedure->AuthorizedUsers.Add(AuthorizedUser, RightsToAssign);
  });
}

bool TConfiguration::ModifyProcedureUser(const std::string& ProcedureName,
                                         const std::string& AuthorizedUser,
                                         std::int32_t RightsToAssign) {
  return Save([&] {
    TConfigProcedure* procedure = FState.Procedures.Find(ProcedureName);
    std::int32_t* rights =
        procedure != nullptr ? procedure->AuthorizedUsers.Find(AuthorizedUser) : nullptr;
    if (rights == nullptr) return false;
    *rights = RightsToAssign;
    return true;
  });
}

bool TConfiguration::DeleteProcedureUser(const std::string& ProcedureName,
                                         const std::string& AuthorizedUser) {
  return Save([&] {
    TConfigProcedure* procedure = FState.Procedures.Find(ProcedureName);
    return procedure != nullptr && procedure->AuthorizedUsers.Remove(AuthorizedUser);
  });
}

// ---- events ----------------------------------------------------------------------------------

void TConfiguration::GetEventList(TNameList& List) {
  TLock lock(FSection);
  FState.Events.AppendNames(List);
}

bool TConfiguration::GetEvent(const std::string& EventName, TEventSettings& Settings,
                              TDateTime& LastRun, bool& InProgress) {
  TLock lock(FSection);
  const TConfigEvent* event = FState.Events.Find(EventName);
  if (event == nullptr) return false;
  Settings = event->Settings;
  LastRun = event->LastRun;
  InProgress = event->InProgress;
  return true;
}

bool TConfiguration::AddEvent(const std::string& EventName, const TEventSettings& Settings) {
  return Save([&] {
    TConfigEvent event;
    event.Settings = Settings;
    return FState.Events.Add(EventName, std::move(event));
  });
}

bool TConfiguration::ModifyEvent(const std::string& EventName, const TEventSettings& Settings) {
  return Save([&] {
    TConfigEvent* event = FState.Events.Find(EventName);
    if (event == nullptr) return false;
    // Only the settings are replaced; the last run and the state of a run in progress stay.
    event->Settings = Settings;
    return true;
  });
}

bool TConfiguration::DeleteEvent(const std::string& EventName) {
  return Save([&] { return FState.Events.Remove(EventName); });
}

bool TConfiguration::ModifyEventInProgress(const std::string& EventName, bool EventInProgress) {
  TLock lock(FSection);
  TConfigEvent* event = FState.Events.Find(EventName);
  if (event == nullptr) return false;
  // Set without Save, as the running state is not a change to be written; UndoUnwrittenChanges
  // carries it over.
  event->InProgress = EventInProgress;
  // The run's slot is fixed at the start from the settings of that moment. Clearing the flag
  // leaves StartRun alone, so ModifyEventLastRun can be called before or after it.
  if (EventInProgress) event->StartRun = EventRunSlot(event->Settings, Now());
  return true;
}

bool TConfiguration::TryStartEvent(const std::string& EventName) {
  TLock lock(FSection);
  const TConfigEvent* event = FState.Events.Find(EventName);
  // The test and the marking happen under one lock, so of two callers trying to start the same
  // event only one gets true. The nested call locks FSection again.
  if (event == nullptr || event->InProgress) return false;
  return ModifyEventInProgress(EventName, true);
}

bool TConfiguration::ModifyEventLastRun(const std::string& EventName) {
  return Save([&] {
    TConfigEvent* event = FState.Events.Find(EventName);
    if (event == nullptr) return false;
    // Records the slot worked out when the run started, not the time it ended, so a long run is
    // still booked to the slot it began in. The event must have been marked as in progress
    // beforehand for StartRun to belong to this run.
    event->LastRun = event->StartRun;
    return true;
  });
}

}  // namespace tarvel
