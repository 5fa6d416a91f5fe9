// The component-side form of server administration.

#include "engine/components/ServerAdministration.h"

#include <cstring>

namespace tarvel {

// Turns the component's administration calls into calls on a TServerAdministration target, which
// works with engine-encoded texts and with rights and event days packed into integers. Each
// TComponentAdministration method gets its target from Target(), which runs the optional check
// first; texts then go out through ToEngine and come back through FromEngine. A missing target is
// not an error: changes do nothing, while queries give an empty, zero or false answer or leave the
// caller's variables alone. Nothing is cached here, so every call asks the target again.
TEventSettings ToEngineEvent(const TServerEvent& Event) {
  TEventSettings e;
  e.Description = ToEngine(Event.Description);
  e.RunType = Event.RunType;
  e.StartDate = Event.StartDate;
  e.EndDate = Event.EndDate;
  e.StartTime = Event.StartTime;
  e.EndTime = Event.EndTime;
  e.Interval = Event.Interval;
  e.Days = Event.Days;
  e.DayOfMonth = EventDayOfMonthToByte(Event.DayOfMonth);
  e.DayOfWeek = EventDayOfWeekToByte(Event.DayOfWeek);
  e.Months = Event.Months;
  return e;
}

// The reading direction, used by GetEvent. It has to accept whatever bytes the target delivers,
// while ToEngineEvent starts from typed values.
TServerEvent FromEngineEvent(const TEventSettings& Event) {
  TServerEvent e;
  e.Description = FromEngine(Event.Description);
  // A byte above rtMinute has no enumerator, so it is read as rtOnce instead of being cast to an
  // undefined value. An event read that way and written back is stored with rtOnce. A run type
  // added after rtMinute needs this limit moved.
  e.RunType = Event.RunType <= rtMinute ? static_cast<TEventRunType>(Event.RunType) : rtOnce;
  e.StartDate = Event.StartDate;
  e.EndDate = Event.EndDate;
  e.StartTime = Event.StartTime;
  e.EndTime = Event.EndTime;
  e.Interval = Event.Interval;
  e.Days = Event.Days;
  // The two day fields are enumerations here and bytes in the engine form. These helpers have to
  // stay the inverse of the ones in ToEngineEvent, or an event that is read and saved unchanged
  // would move to another day.
  e.DayOfMonth = ByteToEventDayOfMonth(Event.DayOfMonth);
  e.DayOfWeek = ByteToEventDayOfWeek(Event.DayOfWeek);
  e.Months = Event.Months;
  return e;
}

// The check runs before FTarget is read, so a check that raises stops the request, and a target it
// sets is the one returned. An empty FCheck means no check. Callers invoke this once per operation
// and keep the pointer, so the check runs once and the null test holds for the call that follows.
TServerAdministration* TComponentAdministration::Target() {
  if (FCheck) FCheck();
  return FTarget;
}

namespace {

// Get points to a member function, so one body serves the four name lists that need no argument:
// users, databases, procedures and events. The call through it is still virtual and reaches the
// target's override.
void FillList(TServerAdministration* Target,
              std::vector<std::string> (TServerAdministration::*Get)(), data::TStrings& List) {
  std::vector<std::string> names;
  if (Target != nullptr) names = (Target->*Get)();
  // Runs without a target too, with no names, so List does not go on showing the result of an
  // earlier request.
  AssignEngineList(names, List);
}

// Builds the record that AddUser and ModifyUser share. Only the two texts need converting. The
// user name is not part of the record; both callers pass it separately as the key.
TServerUser EngineUser(const std::string& Password, const std::string& Description,
                       bool IsAdministrator, std::uint16_t MaxConnections) {
  TServerUser user;
  user.Password = ToEngine(Password);
  user.Description = ToEngine(Description);
  user.IsAdministrator = IsAdministrator;
  user.MaxConnections = MaxConnections;
  return user;
}

}  // namespace

void TComponentAdministration::GetUserNames(data::TStrings& List) {
  // Target() is evaluated as an argument, so a check that raises does so before List is touched.
  // The same holds for the other FillList callers.
  FillList(Target(), &TServerAdministration::GetUserNames, List);
}

void TComponentAdministration::GetUser(const std::string& UserName, std::string& UserPassword,
                                       std::string& UserDescription, bool& IsAdministrator,
                                       std::uint16_t& MaxConnections) {
  TServerAdministration* target = Target();
  // The four outputs keep the caller's values here. If MaxConnections held 5 before the call, it
  // still holds 5, so a caller who needs to notice a missing target must set them beforehand.
  if (target == nullptr) return;
  // The key must be in the engine's encoding to match: the UTF-8 bytes C3 A9 at the end of a name
  // go out as the single byte E9.
  TServerUser user = target->GetUser(ToEngine(UserName));
  // Outputs are written only after the request has returned, so one that raises changes none of
  // them.
  UserPassword = FromEngine(user.Password);
  UserDescription = FromEngine(user.Description);
  IsAdministrator = user.IsAdministrator;
  MaxConnections = user.MaxConnections;
}

// Without a target nothing is sent and nothing is reported, as with the other calls here that
// change the server.
void TComponentAdministration::AddUser(const std::string& UserName, const std::string& UserPassword,
                                       const std::string& UserDescription, bool IsAdministrator,
                                       std::uint16_t MaxConnections) {
  if (TServerAdministration* target = Target())
    target->AddUser(ToEngine(UserName),
                    EngineUser(UserPassword, UserDescription, IsAdministrator, MaxConnections));
}

// Sends the whole record, password included, so changing just the description still means
// supplying the other values. ModifyUserPassword is the narrower request.
void TComponentAdministration::ModifyUser(const std::string& UserName,
                                          const std::string& UserPassword,
                                          const std::string& UserDescription, bool IsAdministrator,
                                          std::uint16_t MaxConnections) {
  if (TServerAdministration* target = Target())
    target->ModifyUser(ToEngine(UserName),
                       EngineUser(UserPassword, UserDescription, IsAdministrator, MaxConnections));
}

// Sends the name and the new password alone; description, administrator flag and connection limit
// take no part in it.
void TComponentAdministration::ModifyUserPassword(const std::string& UserName,
                                                  const std::string& UserPassword) {
  if (TServerAdministration* target = Target())
    target->ModifyUserPassword(ToEngine(UserName), ToEngine(UserPassword));
}

void TComponentAdministration::DeleteUser(const std::string& UserName) {
  if (TServerAdministration* target = Target()) target->DeleteUser(ToEngine(UserName));
}

void TComponentAdministration::GetDatabaseNames(data::TStrings& List) {
  FillList(Target(), &TServerAdministration::GetDatabaseNames, List);
}

void TComponentAdministration::GetDatabase(const std::string& DatabaseName,
                                           std::string& DatabaseDescription,
                                           std::string& ServerPath) {
  TServerAdministration* target = Target();
  if (target == nullptr) return;
  // Locals receive the engine-encoded answers. Passing the caller's strings to the target would
  // leave them unconverted, and perhaps half changed if the request raised.
  std::string description, path;
  target->GetDatabase(ToEngine(DatabaseName), description, path);
  DatabaseDescription = FromEngine(description);
  ServerPath = FromEngine(path);
}

void TComponentAdministration::AddDatabase(const std::string& DatabaseName,
                                           const std::string& DatabaseDescription,
                                           const std::string& ServerPath) {
  if (TServerAdministration* target = Target())
    target->AddDatabase(ToEngine(DatabaseName), ToEngine(DatabaseDescription),
                        ToEngine(ServerPath));
}

// The name serves as the key, and there is no parameter for a new one, so this call can alter the
// description and the path but not the name.
void TComponentAdministration::ModifyDatabase(const std::string& DatabaseName,
                                              const std::string& DatabaseDescription,
                                              const std::string& ServerPath) {
  if (TServerAdministration* target = Target())
    target->ModifyDatabase(ToEngine(DatabaseName), ToEngine(DatabaseDescription),
                           ToEngine(ServerPath));
}

void TComponentAdministration::DeleteDatabase(const std::string& DatabaseName) {
  if (TServerAdministration* target = Target()) target->DeleteDatabase(ToEngine(DatabaseName));
}

void TComponentAdministration::GetDatabaseUserNames(const std::string& DatabaseName,
                                                    data::TStrings& List) {
  TServerAdministration* target = Target();
  // FillList cannot be used here because this request takes an argument, but the rule is the same:
  // without a target the list is assigned from an empty vector.
  std::vector<std::string> names;
  if (target != nullptr) names = target->GetDatabaseUserNames(ToEngine(DatabaseName));
  AssignEngineList(names, List);
}

void TComponentAdministration::GetDatabaseUser(const std::string& DatabaseName,
                                               const std::string& AuthorizedUser,
                                               TDatabaseRights& UserRights) {
  TServerAdministration* target = Target();
  // Zero stands for no right bits. Unlike GetDatabase, this method writes its output even without
  // a target, so rights from an earlier query do not stay in the caller's variable and pass for an
  // answer.
  std::uint16_t word = 0;
  if (target != nullptr)
    word = target->GetDatabaseUser(ToEngine(DatabaseName), ToEngine(AuthorizedUser));
  UserRights = WordToDatabaseRights(word);
}

// The set of rights is packed into 16 bits before it leaves. DatabaseRightsToWord and the
// WordToDatabaseRights used when reading must agree on every bit, or rights would change meaning
// on the way back.
void TComponentAdministration::AddDatabaseUser(const std::string& DatabaseName,
                                               const std::string& AuthorizedUser,
                                               const TDatabaseRights& RightsToAssign) {
  if (TServerAdministration* target = Target())
    target->AddDatabaseUser(ToEngine(DatabaseName), ToEngine(AuthorizedUser),
                            DatabaseRightsToWord(RightsToAssign));
}

// The set goes out complete, with no way to mark a right as added or withdrawn. To grant one more,
// pass the rights GetDatabaseUser gave together with the new one.
void TComponentAdministration::ModifyDatabaseUser(const std::string& DatabaseName,
                                                  const std::string& AuthorizedUser,
                                                  const TDatabaseRights& RightsToAssign) {
  if (TServerAdministration* target = Target())
    target->ModifyDatabaseUser(ToEngine(DatabaseName), ToEngine(AuthorizedUser),
                               DatabaseRightsToWord(RightsToAssign));
}

void TComponentAdministration::DeleteDatabaseUser(const std::string& DatabaseName,
                                                  const std::string& AuthorizedUser) {
  if (TServerAdministration* target = Target())
    target->DeleteDatabaseUser(ToEngine(DatabaseName), ToEngine(AuthorizedUser));
}

void TComponentAdministration::GetProcedureNames(data::TStrings& List) {
  FillList(Target(), &TServerAdministration::GetProcedureNames, List);
}

// The output is assigned only when there is a target; otherwise the caller's text stays as it was.
void TComponentAdministration::GetProcedure(const std::string& ProcedureName,
                                            std::string& ProcedureDescription) {
  if (TServerAdministration* target = Target())
    ProcedureDescription = FromEngine(target->GetProcedure(ToEngine(ProcedureName)));
}

void TComponentAdministration::AddProcedure(const std::string& ProcedureName,
                                            const std::string& ProcedureDescription) {
  if (TServerAdministration* target = Target())
    target->AddProcedure(ToEngine(ProcedureName), ToEngine(ProcedureDescription));
}

void TComponentAdministration::ModifyProcedure(const std::string& ProcedureName,
                                               const std::string& ProcedureDescription) {
  if (TServerAdministration* target = Target())
    target->ModifyProcedure(ToEngine(ProcedureName), ToEngine(ProcedureDescription));
}

void TComponentAdministration::DeleteProcedure(const std::string& ProcedureName) {
  if (TServerAdministration* target = Target()) target->DeleteProcedure(ToEngine(ProcedureName));
}

void TComponentAdministration::GetProcedureUserNames(const std::string& ProcedureName,
                                                     data::TStrings& List) {
  TServerAdministration* target = Target();
  // Takes an argument, so it follows the pattern of GetDatabaseUserNames in place of FillList.
  std::vector<std::string> names;
  if (target != nullptr) names = target->GetProcedureUserNames(ToEngine(ProcedureName));
  AssignEngineList(names, List);
}

void TComponentAdministration::GetProcedureUser(const std::string& ProcedureName,
                                                const std::string& AuthorizedUser,
                                                TProcedureRights& UserRights) {
  TServerAdministration* target = Target();
  // Procedure rights fit in one byte where database rights take 16 bits, so the two families of
  // conversion helpers are not interchangeable. Zero again gives a defined result without a
  // target.
  std::uint8_t value = 0;
  if (target != nullptr)
    value = target->GetProcedureUser(ToEngine(ProcedureName), ToEngine(AuthorizedUser));
  UserRights = ByteToProcedureRights(value);
}

// Packs with the byte helper that pairs with ByteToProcedureRights in GetProcedureUser; the two
// must keep the same bit for each right.
void TComponentAdministration::AddProcedureUser(const std::string& ProcedureName,
                                                const std::string& AuthorizedUser,
                                                const TProcedureRights& RightsToAssign) {
  if (TServerAdministration* target = Target())
    target->AddProcedureUser(ToEngine(ProcedureName), ToEngine(AuthorizedUser),
                             ProcedureRightsToByte(RightsToAssign));
}

void TComponentAdministration::ModifyProcedureUser(const std::string& ProcedureName,
                                                   const std::string& AuthorizedUser,
                                                   const TProcedureRights& RightsToAssign) {
  if (TServerAdministration* target = Target())
    target->ModifyProcedureUser(ToEngine(ProcedureName), ToEngine(AuthorizedUser),
                                ProcedureRightsToByte(RightsToAssign));
}

void TComponentAdministration::DeleteProcedureUser(const std::string& ProcedureName,
                                                   const std::string& AuthorizedUser) {
  if (TServerAdministration* target = Target())
    target->DeleteProcedureUser(ToEngine(ProcedureName), ToEngine(AuthorizedUser));
}

void TComponentAdministration::GetEventNames(data::TStrings& List) {
  FillList(Target(), &TServerAdministration::GetEventNames, List);
}

void TComponentAdministration::GetEvent(const std::string& EventName, TServerEvent& Event,
                                        TDateTime& EventLastRun) {
  TServerAdministration* target = Target();
  // Both outputs stay as the caller had them when there is no target.
  if (target == nullptr) return;
  // Needs a value before the call, because a target may read it: the remote one copies LastRun
  // into its request record before asking.
  TDateTime lastRun = 0;
  TEventSettings event = target->GetEvent(ToEngine(EventName), lastRun);
  // Both outputs are assigned after the request has succeeded, so an event that cannot be read
  // leaves the caller's copy intact.
  Event = FromEngineEvent(event);
  EventLastRun = lastRun;
}

void TComponentAdministration::AddEvent(const std::string& EventName, const TServerEvent& Event) {
  if (TServerAdministration* target = Target())
    target->AddEvent(ToEngine(EventName), ToEngineEvent(Event));
}

// ToEngineEvent carries no last run time, so the value GetEvent returned in EventLastRun cannot be
// written back through this call.
void TComponentAdministration::ModifyEvent(const std::string& EventName,
                                           const TServerEvent& Event) {
  if (TServerAdministration* target = Target())
    target->ModifyEvent(ToEngine(EventName), ToEngineEvent(Event));
}

void TComponentAdministration::DeleteEvent(const std::string& EventName) {
  if (TServerAdministration* target = Target()) target->DeleteEvent(ToEngine(EventName));
}

void TComponentAdministration::GetConfig(bool& DenyLogins, std::uint16_t& MaxConnections,
                                         std::uint16_t& ConnectTimeout,
                                         std::uint16_t& DeadSessionInterval,
                                         std::uint16_t& DeadSessionExpires,
                                         std::uint16_t& MaxDeadSessions, std::string& TempDirectory,
                                         data::TStrings& AuthorizedAddresses,
                                         data::TStrings& BlockedAddresses) {
  TServerAdministration* target = Target();
  // Cleared before the null test, so without a target both lists end up empty while the single
  // settings keep the caller's values. Clearing comes after Target(), so a check that raises
  // leaves the lists alone; a GetConfig that raises finds them already emptied.
  AuthorizedAddresses.Clear();
  BlockedAddresses.Clear();
  if (target == nullptr) return;
  TServerConfig config = target->GetConfig();
  // The flag and the numbers are copied as they are; the directory and the two lists are texts and
  // need converting.
  DenyLogins = config.DenyLogins;
  MaxConnections = config.MaxConnections;
  ConnectTimeout = config.ConnectTimeout;
  DeadSessionInterval = config.DeadSessionInterval;
  DeadSessionExpires = config.DeadSessionExpires;
  MaxDeadSessions = config.MaxDeadSessions;
  TempDirectory = FromEngine(config.TempDirectory);
  AssignEngineList(config.AuthorizedAddresses, AuthorizedAddresses);
  AssignEngineList(config.BlockedAddresses, BlockedAddresses);
}

// The counterpart of GetConfig, with the same nine values gathered into one record so that the
// target receives them in a single request. They are all sent each time, so settings that should
// not change must be passed in with their current values.
void TComponentAdministration::ModifyConfig(
    bool DenyLogins, std::uint16_t MaxConnections, std::uint16_t ConnectTimeout,
    std::uint16_t DeadSessionInterval, std::uint16_t DeadSessionExpires,
    std::uint16_t MaxDeadSessions, const std::string& TempDirectory,
    const data::TStrings& AuthorizedAddresses, const data::TStrings& BlockedAddresses) {
  TServerAdministration* target = Target();
  if (target == nullptr) return;
  TServerConfig config;
  config.DenyLogins = DenyLogins;
  config.MaxConnections = MaxConnections;
  config.ConnectTimeout = ConnectTimeout;
  config.DeadSessionInterval = DeadSessionInterval;
  config.DeadSessionExpires = DeadSessionExpires;
  config.MaxDeadSessions = MaxDeadSessions;
  config.TempDirectory = ToEngine(TempDirectory);
  // EngineList builds the engine-encoded copy of a list, the reverse of AssignEngineList in
  // GetConfig. The caller's lists are const and stay unchanged.
  config.AuthorizedAddresses = EngineList(AuthorizedAddresses);
  config.BlockedAddresses = EngineList(BlockedAddresses);
  target->ModifyConfig(config);
}

// A result of 0 can mean an empty log or no target; the caller cannot tell which from the number.
std::int32_t TComponentAdministration::GetLogCount() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetLogCount() : 0;
}

TDataLogRecord TComponentAdministration::GetLogRecord(std::int32_t Number) {
  TDataLogRecord record;
  // Without a target the caller gets a record of zeros instead of indeterminate bytes. Clearing it
  // this way requires TDataLogRecord to stay plain data, as does the byte copy in the remote
  // adapter, so it must not gain a member such as std::string.
  std::memset(&record, 0, sizeof record);
  if (TServerAdministration* target = Target()) record = target->GetLogRecord(Number);
  return record;
}

// Reads the target's clock, not the local one, and gives 0 when there is no target.
TDateTime TComponentAdministration::GetUTCDateTime() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetUTCDateTime() : 0;
}

std::int64_t TComponentAdministration::GetUpTime() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetUpTime() : 0;
}

double TComponentAdministration::GetMemoryUsage() {
  TServerAdministration* target = Target();
  // The conditional has type double, so the literal 0 is converted and the fraction of the usage
  // figure is kept.
  return target != nullptr ? target->GetMemoryUsage() : 0;
}

std::int32_t TComponentAdministration::GetSessionCount() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetSessionCount() : 0;
}

std::int32_t TComponentAdministration::GetConnectedSessionCount() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetConnectedSessionCount() : 0;
}

// SessionNum selects which session to describe, while the SessionID it returns is what
// DisconnectSession and RemoveSession take. The two numbers must not be mixed up.
bool TComponentAdministration::GetSessionInfo(std::int32_t SessionNum, std::int32_t& SessionID,
                                              TDateTime& CreatedOn, TDateTime& LastConnectedOn,
                                              std::string& UserName, std::string& UserAddress,
                                              bool& Encrypted, std::string& LastUserAddress) {
  TServerAdministration* target = Target();
  if (target == nullptr) return false;
  TServerSessionInfo info;
  // Both ways of returning false leave before any output is written, so the outputs mean something
  // only after true.
  if (!target->GetSessionInfo(SessionNum, info)) return false;
  SessionID = info.SessionID;
  CreatedOn = info.CreatedOn;
  LastConnectedOn = info.LastConnectedOn;
  UserName = FromEngine(info.UserName);
  UserAddress = FromEngine(info.UserAddress);
  Encrypted = info.IsEncryptedSession;
  LastUserAddress = FromEngine(info.LastUserAddress);
  return true;
}

bool TComponentAdministration::DisconnectSession(std::int32_t SessionID) {
  TServerAdministration* target = Target();
  // The && stops at a null target, so false covers both no target and a target that answered
  // false.
  return target != nullptr && target->DisconnectSession(SessionID);
}

bool TComponentAdministration::RemoveSession(std::int32_t SessionID) {
  TServerAdministration* target = Target();
  // Same rule as DisconnectSession: the null test must stay on the left, since the right side uses
  // the pointer.
  return target != nullptr && target->RemoveSession(SessionID);
}

void TComponentAdministration::StartMainServer() {
  if (TServerAdministration* target = Target()) target->StartMainServer();
}

void TComponentAdministration::StopMainServer() {
  if (TServerAdministration* target = Target()) target->StopMainServer();
}

// The remote adapter overrides the main server calls but neither this one nor StopAdminServer, so
// for a remote session the base class's own version runs.
void TComponentAdministration::StartAdminServer() {
  if (TServerAdministration* target = Target()) target->StartAdminServer();
}

void TComponentAdministration::StopAdminServer() {
  if (TServerAdministration* target = Target()) target->StopAdminServer();
}

void TComponentAdministration::RemoveAllMemoryTables() {
  if (TServerAdministration* target = Target()) target->RemoveAllMemoryTables();
}

std::string TComponentAdministration::GetEngineVersion() {
  TServerAdministration* target = Target();
  // The text answers from here on share this form: converted from the engine's encoding with a
  // target, empty without one. An empty result therefore does not prove that the server sent an
  // empty text.
  return target != nullptr ? FromEngine(target->GetEngineVersion()) : std::string();
}

std::string TComponentAdministration::GetServerName() {
  TServerAdministration* target = Target();
  return target != nullptr ? FromEngine(target->GetServerName()) : std::string();
}

std::string TComponentAdministration::GetServerDescription() {
  TServerAdministration* target = Target();
  return target != nullptr ? FromEngine(target->GetServerDescription()) : std::string();
}

std::string TComponentAdministration::GetMainAddress() {
  TServerAdministration* target = Target();
  return target != nullptr ? FromEngine(target->GetMainAddress()) : std::string();
}

std::string TComponentAdministration::GetAdminAddress() {
  TServerAdministration* target = Target();
  return target != nullptr ? FromEngine(target->GetAdminAddress()) : std::string();
}

std::int32_t TComponentAdministration::GetMainPort() {
  TServerAdministration* target = Target();
  // Gives 0 when there is no target, as do the other port and the two cache sizes, so 0 should not
  // be taken for a configured value.
  return target != nullptr ? target->GetMainPort() : 0;
}

std::int32_t TComponentAdministration::GetMainThreadCacheSize() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetMainThreadCacheSize() : 0;
}

std::int32_t TComponentAdministration::GetAdminPort() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetAdminPort() : 0;
}

std::int32_t TComponentAdministration::GetAdminThreadCacheSize() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetAdminThreadCacheSize() : 0;
}

// Separate from GetUTCDateTime and sent as its own request, so a difference taken between the two
// results includes the time that passed between the calls.
TDateTime TComponentAdministration::GetDateTime() {
  TServerAdministration* target = Target();
  return target != nullptr ? target->GetDateTime() : 0;
}

}  // namespace tarvel
