// The server administration requests of a remote session: users,
// databases, procedures, scheduled events, server settings, the log, the
// main listener and the server sessions. Each is one request cycle; values
// travel in the order the protocol fixes for each request. Outputs are
// written only after the whole reply was read.

#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/server/RemoteSession.h"

namespace tarvel {

namespace {

// Answered by the main listener only, for the session's own user.
constexpr std::uint16_t REQUEST_MODIFYUSERPASSWORD = 840;

// Sends a bool as one byte, 1 or 0, whatever size and form bool has in memory.
void PackFlag(TRemoteDataSession& S, bool Value) {
  const std::uint8_t b = Value ? 1 : 0;
  S.Pack(&b, 1);
}

// Sends the value's bytes as they lie in memory, so T must be a plain type and its size is the
// size in the request. Changing a parameter from 16 to 32 bits would shift each value packed after
// it.
template <typename T>
void PackFixed(TRemoteDataSession& S, T Value) {
  S.Pack(&Value, sizeof Value);
}

}  // namespace

// Runs one request cycle. pack adds the request's values between BeginPack and EndPack; unpack
// takes the reply's values in the order the server sent them. Both are called at most once, on the
// calling thread, before this returns, so the lambdas may capture the caller's locals by
// reference.
template <typename PackValues, typename UnpackValues>
void TRemoteDataSession::AdminRequest(std::uint16_t Code, PackValues pack, UnpackValues unpack) {
  StartRemoteRequest();
  try {
    // Inside the try block, so that a failure to connect also reaches EndRemoteRequest. It runs
    // before pack, which lets pack ask for the remote engine's version.
    CheckForConnection(true);
    SetRequestCode(Code);
    BeginPack();
    pack();
    EndPack();
    SendReceive();
    // Must come before unpack: when it throws, no value is read and the caller's output
    // assignments are skipped.
    CheckForException();
    unpack();
  } catch (...) {
    // StartRemoteRequest has to be matched by one EndRemoteRequest on either way out. The
    // exception then goes on to the caller unchanged.
    EndRemoteRequest();
    throw;
  }
  EndRemoteRequest();
}

// Reads a 32-bit count and then that many strings, appending them to List. A count of 0 leaves
// List as it was. Callers pass a local list, so a reply that breaks off halfway does not hand them
// a partial one.
void TRemoteDataSession::UnpackList(std::vector<std::string>& List) {
  std::int32_t count = 0;
  UnpackFixed(count);
  // Without this check a negative count would skip the loop and pass for an empty list, and the
  // values after it would be read from the wrong place.
  if (count < 0) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  for (std::int32_t i = 0; i < count; ++i) {
    std::string text;
    UnpackString(text);
    List.push_back(std::move(text));
  }
}

namespace {
// Stands in for pack when a request has no values, or for unpack when nothing is read from the
// reply.
auto kNothing = [] {};
}  // namespace

// ---- users ---------------------------------------------------------------------------------------

void TRemoteDataSession::GetRemoteUserNames(std::vector<std::string>& UserNamesList) {
  // Cleared before the check for a remote session, so a local session yields an empty list, and so
  // does a request that throws.
  UserNamesList.clear();
  if (!IsRemote()) return;
  std::vector<std::string> names;
  AdminRequest(REQUEST_GETUSERNAMES, kNothing, [&] { UnpackList(names); });
  UserNamesList = std::move(names);
}

void TRemoteDataSession::GetRemoteUser(const std::string& UserName, std::string& UserPassword,
                                       std::string& UserDescription, bool& IsAdministrator,
                                       std::uint16_t& MaxConnections) {
  // On a local session the outputs keep what the caller had in them; nothing tells the caller that
  // no request was made.
  if (!IsRemote()) return;
  std::string password, description;
  std::uint8_t admin = 0;
  // The value reported when the remote engine is too old to send a connection limit.
  std::uint16_t maxConnections = 100;
  AdminRequest(
      REQUEST_GETUSER, [&] { PackString(UserName); },
      [&] {
        UnpackString(password);
        UnpackString(description);
        UnpackFixed(admin);
        // Older engines do not have this field in their reply. Reading it regardless would take
        // bytes that are not there, so the test must agree with the ones made when packing a user.
        if (RemoteEngineVersion() >= kVersionErrorPosition) UnpackFixed(maxConnections);
      });
  UserPassword = password;
  UserDescription = description;
  IsAdministrator = admin != 0;
  MaxConnections = maxConnections;
}

// Packs name, password, description, administrator flag and, for newer engines, the connection
// limit. With an older engine MaxConnections is dropped without notice.
void TRemoteDataSession::AddRemoteUser(const std::string& UserName,
                                       const std::string& UserPassword,
                                       const std::string& UserDescription, bool IsAdministrator,
                                       std::uint16_t MaxConnections) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_ADDUSER,
      [&] {
        PackString(UserName);
        PackString(UserPassword);
        PackString(UserDescription);
        PackFlag(*this, IsAdministrator);
        if (RemoteEngineVersion() >= kVersionErrorPosition) PackFixed(*this, MaxConnections);
      },
      kNothing);
}

// Sends the same values in the same order as AddRemoteUser; only the request code differs. The
// whole record travels, so a caller changing one field has to supply the others too, for instance
// from GetRemoteUser.
void TRemoteDataSession::ModifyRemoteUser(const std::string& UserName,
                                          const std::string& UserPassword,
                                          const std::string& UserDescription,
                                          bool IsAdministrator, std::uint16_t MaxConnections) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_MODIFYUSER,
      [&] {
        PackString(UserName);
        PackString(UserPassword);
        PackString(UserDescription);
        PackFlag(*this, IsAdministrator);
        // The version is asked while packing, after AdminRequest has checked the connection, not
        // when the lambda is made.
        if (RemoteEngineVersion() >= kVersionErrorPosition) PackFixed(*this, MaxConnections);
      },
      kNothing);
}

// Carries just the name and the password, so it needs neither the description nor the
// administrator flag that ModifyRemoteUser sends.
void TRemoteDataSession::ModifyRemoteUserPassword(const std::string& UserName,
                                                  const std::string& UserPassword) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_MODIFYUSERPASSWORD,
      [&] {
        PackString(UserName);
        PackString(UserPassword);
      },
      kNothing);
}

// The name is the whole request. A refusal by the server can surface only as an exception from
// AdminRequest, as there is no result to test.
void TRemoteDataSession::DeleteRemoteUser(const std::string& UserName) {
  if (!IsRemote()) return;
  AdminRequest(REQUEST_DELETEUSER, [&] { PackString(UserName); }, kNothing);
}

// ---- databases and procedures ----------------------------------------------------------------------

void TRemoteDataSession::GetRemoteDatabaseNames(std::vector<std::string>& DatabaseNamesList) {
  // As with the user names, the old entries go first, even if the session is local or the request
  // fails.
  DatabaseNamesList.clear();
  if (!IsRemote()) return;
  std::vector<std::string> names;
  AdminRequest(REQUEST_GETDBNAMES, kNothing, [&] { UnpackList(names); });
  DatabaseNamesList = std::move(names);
}

// Looks up one database by name. Description and path are read into locals, so an exception leaves
// both outputs as they were.
void TRemoteDataSession::GetRemoteDatabase(const std::string& DatabaseName,
                                           std::string& DatabaseDescription,
                                           std::string& ServerPath) {
  if (!IsRemote()) return;
  std::string description, path;
  AdminRequest(
      REQUEST_GETDB, [&] { PackString(DatabaseName); },
      [&] {
        UnpackString(description);
        UnpackString(path);
      });
  DatabaseDescription = description;
  ServerPath = path;
}

// The order is name, description, path, with the last two in the order GetRemoteDatabase reads
// them back.
void TRemoteDataSession::AddRemoteDatabase(const std::string& DatabaseName,
                                           const std::string& DatabaseDescription,
                                           const std::string& ServerPath) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_ADDDB,
      [&] {
        PackString(DatabaseName);
        PackString(DatabaseDescription);
        PackString(ServerPath);
      },
      kNothing);
}

// The name picks the database and both other values are sent each time. There is no field for a
// new name, so this request cannot carry a rename.
void TRemoteDataSession::ModifyRemoteDatabase(const std::string& DatabaseName,
                                              const std::string& DatabaseDescription,
                                              const std::string& ServerPath) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_MODIFYDB,
      [&] {
        PackString(DatabaseName);
        PackString(DatabaseDescription);
        PackString(ServerPath);
      },
      kNothing);
}

void TRemoteDataSession::DeleteRemoteDatabase(const std::string& DatabaseName) {
  if (!IsRemote()) return;
  AdminRequest(REQUEST_DELETEDB, [&] { PackString(DatabaseName); }, kNothing);
}

// Differs from the other name lists in that the request carries a value, the database whose users
// are wanted.
void TRemoteDataSession::GetRemoteDatabaseUserNames(
    const std::string& DatabaseName, std::vector<std::string>& DatabaseUserNamesList) {
  DatabaseUserNamesList.clear();
  if (!IsRemote()) return;
  std::vector<std::string> names;
  AdminRequest(
      REQUEST_GETDBUSERNAMES, [&] { PackString(DatabaseName); }, [&] { UnpackList(names); });
  DatabaseUserNamesList = std::move(names);
}

// Database first, then user: both are plain strings, so swapping them would compile and ask for
// the wrong thing. The rights come back as one 32-bit value.
void TRemoteDataSession::GetRemoteDatabaseUser(const std::string& DatabaseName,
                                               const std::string& AuthorizedUser,
                                               std::uint32_t& UserRights) {
  if (!IsRemote()) return;
  std::uint32_t rights = 0;
  AdminRequest(
      REQUEST_GETDBUSER,
      [&] {
        PackString(DatabaseName);
        PackString(AuthorizedUser);
      },
      [&] { UnpackFixed(rights); });
  UserRights = rights;
}

// The rights go last as four bytes, the same width GetRemoteDatabaseUser reads.
void TRemoteDataSession::AddRemoteDatabaseUser(const std::string& DatabaseName,
                                               const std::string& AuthorizedUser,
                                               std::uint32_t RightsToAssign) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_ADDDBUSER,
      [&] {
        PackString(DatabaseName);
        PackString(AuthorizedUser);
        PackFixed(*this, RightsToAssign);
      },
      kNothing);
}

// RightsToAssign is sent as given and is not combined here with the rights the user already has.
// To change part of them, read the present value first and pass the full result.
void TRemoteDataSession::ModifyRemoteDatabaseUser(const std::string& DatabaseName,
                                                  const std::string& AuthorizedUser,
                                                  std::uint32_t RightsToAssign) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_MODIFYDBUSER,
      [&] {
        PackString(DatabaseName);
        PackString(AuthorizedUser);
        PackFixed(*this, RightsToAssign);
      },
      kNothing);
}

// Names the pair of database and user; no rights value follows, unlike in the add and modify
// requests.
void TRemoteDataSession::DeleteRemoteDatabaseUser(const std::string& DatabaseName,
                                                  const std::string& AuthorizedUser) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_DELETEDBUSER,
      [&] {
        PackString(DatabaseName);
        PackString(AuthorizedUser);
      },
      kNothing);
}

// The names are moved into the output only after the request cycle has ended without an exception.
void TRemoteDataSession::GetRemoteProcedureNames(std::vector<std::string>& ProcedureNamesList) {
  ProcedureNamesList.clear();
  if (!IsRemote()) return;
  std::vector<std::string> names;
  AdminRequest(REQUEST_GETPROCNAMES, kNothing, [&] { UnpackList(names); });
  ProcedureNamesList = std::move(names);
}

// A procedure has just a description here, so the reply is a single string, without the path a
// database has.
void TRemoteDataSession::GetRemoteProcedure(const std::string& ProcedureName,
                                            std::string& ProcedureDescription) {
  if (!IsRemote()) return;
  std::string description;
  AdminRequest(
      REQUEST_GETPROC, [&] { PackString(ProcedureName); }, [&] { UnpackString(description); });
  ProcedureDescription = description;
}

void TRemoteDataSession::AddRemoteProcedure(const std::string& ProcedureName,
                                            const std::string& ProcedureDescription) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_ADDPROC,
      [&] {
        PackString(ProcedureName);
        PackString(ProcedureDescription);
      },
      kNothing);
}

// Same two strings as AddRemoteProcedure, told apart by the request code alone.
void TRemoteDataSession::ModifyRemoteProcedure(const std::string& ProcedureName,
                                               const std::string& ProcedureDescription) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_MODIFYPROC,
      [&] {
        PackString(ProcedureName);
        PackString(ProcedureDescription);
      },
      kNothing);
}

void TRemoteDataSession::DeleteRemoteProcedure(const std::string& ProcedureName) {
  if (!IsRemote()) return;
  AdminRequest(REQUEST_DELETEPROC, [&] { PackString(ProcedureName); }, kNothing);
}

// The procedure counterpart of GetRemoteDatabaseUserNames, with the same clearing of the list up
// front.
void TRemoteDataSession::GetRemoteProcedureUserNames(
    const std::string& ProcedureName, std::vector<std::string>& ProcedureUserNamesList) {
  ProcedureUserNamesList.clear();
  if (!IsRemote()) return;
  std::vector<std::string> names;
  AdminRequest(
      REQUEST_GETPROCUSERNAMES, [&] { PackString(ProcedureName); }, [&] { UnpackList(names); });
  ProcedureUserNamesList = std::move(names);
}

// UserRights is assigned after a completed request only; a local session leaves it alone, so the
// caller should set it beforehand.
void TRemoteDataSession::GetRemoteProcedureUser(const std::string& ProcedureName,
                                                const std::string& AuthorizedUser,
                                                std::uint32_t& UserRights) {
  if (!IsRemote()) return;
  std::uint32_t rights = 0;
  AdminRequest(
      REQUEST_GETPROCUSER,
      [&] {
        PackString(ProcedureName);
        PackString(AuthorizedUser);
      },
      [&] { UnpackFixed(rights); });
  UserRights = rights;
}

// Keeps the layout of the database requests: object name, user name, 32-bit rights.
void TRemoteDataSession::AddRemoteProcedureUser(const std::string& ProcedureName,
                                                const std::string& AuthorizedUser,
                                                std::uint32_t RightsToAssign) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_ADDPROCUSER,
      [&] {
        PackString(ProcedureName);
        PackString(AuthorizedUser);
        PackFixed(*this, RightsToAssign);
      },
      kNothing);
}

// Sends the full rights value, as ModifyRemoteDatabaseUser does.
void TRemoteDataSession::ModifyRemoteProcedureUser(const std::string& ProcedureName,
                                                   const std::string& AuthorizedUser,
                                                   std::uint32_t RightsToAssign) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_MODIFYPROCUSER,
      [&] {
        PackString(ProcedureName);
        PackString(AuthorizedUser);
        PackFixed(*this, RightsToAssign);
      },
      kNothing);
}

void TRemoteDataSession::DeleteRemoteProcedureUser(const std::string& ProcedureName,
                                                   const std::string& AuthorizedUser) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_DELETEPROCUSER,
      [&] {
        PackString(ProcedureName);
        PackString(AuthorizedUser);
      },
      kNothing);
}

// ---- scheduled events ----------------------------------------------------------------------------

namespace {

// Packs the part of an event that the add and modify requests share, after its name and
// description. GetRemoteEvent reads the same fields in the same order, so a change here has to be
// made there as well. LastRun is not sent.
void PackEventBlock(TRemoteDataSession& S, const TRemoteEvent& E) {
  PackFixed(S, E.RunType);
  PackFixed(S, E.StartDate);
  PackFixed(S, E.EndDate);
  PackFixed(S, E.StartTime);
  PackFixed(S, E.EndTime);
  PackFixed(S, E.Interval);
  // One byte for each day: with only entries 0 and 2 set, the bytes are 1 0 1 0 0 0 0. Building
  // them by hand keeps the form independent of how Days stores its flags.
  std::uint8_t days[7];
  for (int i = 0; i < 7; ++i) days[i] = E.Days[static_cast<std::size_t>(i)] ? 1 : 0;
  S.Pack(days, 7);
  PackFixed(S, E.DayOfMonth);
  PackFixed(S, E.DayOfWeek);
  // Twelve bytes of 0 or 1, made the same way as the days.
  std::uint8_t months[12];
  for (int i = 0; i < 12; ++i) months[i] = E.Months[static_cast<std::size_t>(i)] ? 1 : 0;
  S.Pack(months, 12);
}

}  // namespace

void TRemoteDataSession::GetRemoteEventNames(std::vector<std::string>& EventNamesList) {
  EventNamesList.clear();
  if (!IsRemote()) return;
  std::vector<std::string> names;
  AdminRequest(REQUEST_GETEVENTNAMES, kNothing, [&] { UnpackList(names); });
  EventNamesList = std::move(names);
}

// Fills a local event and copies it to Event at the end, so a reply that fails midway does not
// leave Event half changed.
void TRemoteDataSession::GetRemoteEvent(const std::string& EventName, TRemoteEvent& Event) {
  if (!IsRemote()) return;
  TRemoteEvent e;
  AdminRequest(
      REQUEST_GETEVENT, [&] { PackString(EventName); },
      [&] {
        UnpackString(e.Description);
        UnpackFixed(e.RunType);
        UnpackFixed(e.StartDate);
        UnpackFixed(e.EndDate);
        UnpackFixed(e.StartTime);
        UnpackFixed(e.EndTime);
        UnpackFixed(e.Interval);
        // Read as one block of 7 bytes, the form PackEventBlock sends. Any byte other than 0
        // counts as set.
        std::array<std::uint8_t, 7> days{};
        UnpackFixed(days);
        for (std::size_t i = 0; i < 7; ++i) e.Days[i] = days[i] != 0;
        UnpackFixed(e.DayOfMonth);
        UnpackFixed(e.DayOfWeek);
        std::array<std::uint8_t, 12> months{};
        UnpackFixed(months);
        for (std::size_t i = 0; i < 12; ++i) e.Months[i] = months[i] != 0;
        // Follows the shared block and exists in the reply only; the add and modify requests have
        // no place for it.
        UnpackFixed(e.LastRun);
      });
  Event = e;
}

// The name is a separate argument because TRemoteEvent is sent without one. Name and description
// come before the block, whereas the reply to GetRemoteEvent starts at the description.
void TRemoteDataSession::AddRemoteEvent(const std::string& EventName, const TRemoteEvent& Event) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_ADDEVENT,
      [&] {
        PackString(EventName);
        PackString(Event.Description);
        PackEventBlock(*this, Event);
      },
      kNothing);
}

// Replaces nothing selectively: description and block are sent in full. An event read with
// GetRemoteEvent can be changed and passed back, and its LastRun is then ignored.
void TRemoteDataSession::ModifyRemoteEvent(const std::string& EventName,
                                           const TRemoteEvent& Event) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_MODIFYEVENT,
      [&] {
        PackString(EventName);
        PackString(Event.Description);
        PackEventBlock(*this, Event);
      },
      kNothing);
}

void TRemoteDataSession::DeleteRemoteEvent(const std::string& EventName) {
  if (!IsRemote()) return;
  AdminRequest(REQUEST_DELETEEVENT, [&] { PackString(EventName); }, kNothing);
}

// ---- server settings, log and control --------------------------------------------------------------

void TRemoteDataSession::GetRemoteConfig(TRemoteConfig& Config,
                                         std::vector<std::string>& AuthorizedAddresses,
                                         std::vector<std::string>& BlockedAddresses) {
  // A local session leaves the settings and both address lists as the caller passed them.
  if (!IsRemote()) return;
  TRemoteConfig c;
  std::vector<std::string> authorized, blocked;
  AdminRequest(REQUEST_GETCONFIG, kNothing, [&] {
    // Read as a byte and then tested, so that no value other than 0 or 1 is stored into a bool.
    std::uint8_t deny = 0;
    UnpackFixed(deny);
    c.DenyLogins = deny != 0;
    UnpackFixed(c.MaxConnections);
    UnpackFixed(c.ConnectTimeout);
    UnpackFixed(c.DeadSessionInterval);
    UnpackFixed(c.DeadSessionExpires);
    UnpackFixed(c.MaxDeadSessions);
    UnpackString(c.TempDirectory);
    // Each list brings its own count, so the second starts right where the first ends. The
    // authorized addresses come first, as in ModifyRemoteConfig.
    UnpackList(authorized);
    UnpackList(blocked);
  });
  Config = c;
  // The addresses are added behind what the caller's lists already hold, unlike the name lists,
  // which are cleared. Calling twice with the same lists gives each address twice.
  AuthorizedAddresses.insert(AuthorizedAddresses.end(), authorized.begin(), authorized.end());
  BlockedAddresses.insert(BlockedAddresses.end(), blocked.begin(), blocked.end());
}

// Sends all settings and both lists at once, in the order GetRemoteConfig reads them. An empty
// list is sent as a count of 0, not left out.
void TRemoteDataSession::ModifyRemoteConfig(const TRemoteConfig& Config,
                                            const std::vector<std::string>& AuthorizedAddresses,
                                            const std::vector<std::string>& BlockedAddresses) {
  if (!IsRemote()) return;
  AdminRequest(
      REQUEST_MODIFYCONFIG,
      [&] {
        PackFlag(*this, Config.DenyLogins);
        PackFixed(*this, Config.MaxConnections);
        PackFixed(*this, Config.ConnectTimeout);
        PackFixed(*this, Config.DeadSessionInterval);
        PackFixed(*this, Config.DeadSessionExpires);
        PackFixed(*this, Config.MaxDeadSessions);
        PackString(Config.TempDirectory);
        // Two authorized addresses and no blocked one give the count 2, the two strings, then the
        // count 0.
        for (const auto* list : {&AuthorizedAddresses, &BlockedAddresses}) {
          // The cast fixes the count at four bytes, as UnpackList expects; size() itself has eight
          // on a 64-bit system.
          PackFixed(*this, static_cast<std::int32_t>(list->size()));
          for (const std::string& text : *list) PackString(text);
        }
      },
      kNothing);
}

// Returns 0 for a local session, which the caller cannot tell from an empty log.
std::int32_t TRemoteDataSession::GetRemoteLogCount() {
  std::int32_t count = 0;
  if (!IsRemote()) return count;
  AdminRequest(REQUEST_GETLOGCOUNT, kNothing, [&] { UnpackFixed(count); });
  return count;
}

// The record arrives as one block in its memory layout, so the members of TRemoteLogRecord, their
// order and their padding are part of the protocol. A local session gets a zeroed record.
TRemoteLogRecord TRemoteDataSession::GetRemoteLogRecord(std::int32_t Number) {
  TRemoteLogRecord record{};
  if (!IsRemote()) return record;
  TRemoteLogRecord received{};
  AdminRequest(
      REQUEST_GETLOGRECORD, [&] { PackFixed(*this, Number); },
      [&] { UnpackFixed(received); });
  return received;
}

// No values either way: returning without an exception is the only sign that the server accepted
// the request. On a local session it returns just the same, having done nothing.
void TRemoteDataSession::StartRemoteServer() {
  if (!IsRemote()) return;
  AdminRequest(REQUEST_STARTSERVER, kNothing, kNothing);
}

// Sent over this session's own connection, like the other requests, and waits for the reply before
// returning.
void TRemoteDataSession::StopRemoteServer() {
  if (!IsRemote()) return;
  AdminRequest(REQUEST_STOPSERVER, kNothing, kNothing);
}

// Defines a member function whose request has no values and whose reply is one string. A local
// session gets an empty string.
#define TARVEL_TEXT_REPLY(Function, Code)                         \
  std::string TRemoteDataSession::Function() {                    \
    std::string text;                                             \
    if (!IsRemote()) return text;                                 \
    AdminRequest(Code, kNothing, [&] { UnpackString(text); });    \
    return text;                                                  \
  }

// The same for a reply of one fixed-size value. Type sets both the return type and the number of
// bytes read, so it must match what the server sends: 4 for std::int32_t, 8 for std::int64_t and
// double. A local session gets 0.
#define TARVEL_FIXED_REPLY(Type, Function, Code)                  \
  Type TRemoteDataSession::Function() {                           \
    Type value{};                                                 \
    if (!IsRemote()) return value;                                \
    Type received{};                                              \
    AdminRequest(Code, kNothing, [&] { UnpackFixed(received); }); \
    return received;                                              \
  }

// Each line below defines one function. The type and the request code have to be changed together.
TARVEL_TEXT_REPLY(GetRemoteServerName, REQUEST_GETSERVERNAME)
TARVEL_TEXT_REPLY(GetRemoteServerDescription, REQUEST_GETSERVERDESC)
TARVEL_TEXT_REPLY(GetRemoteMainAddress, REQUEST_GETMAINADDRESS)
TARVEL_TEXT_REPLY(GetRemoteAdminAddress, REQUEST_GETADMINADDRESS)
TARVEL_FIXED_REPLY(std::int32_t, GetRemoteMainPort, REQUEST_GETMAINPORT)
TARVEL_FIXED_REPLY(std::int32_t, GetRemoteMainThreadCacheSize, REQUEST_GETMAINTHREADCACHESIZE)
TARVEL_FIXED_REPLY(std::int32_t, GetRemoteAdminPort, REQUEST_GETADMINPORT)
TARVEL_FIXED_REPLY(std::int32_t, GetRemoteAdminThreadCacheSize, REQUEST_GETADMINTHREADCACHESIZE)
TARVEL_FIXED_REPLY(std::int64_t, GetRemoteUpTime, REQUEST_GETUPTIME)
TARVEL_FIXED_REPLY(double, GetRemoteMemoryUsage, REQUEST_GETMEMORYUSAGE)
TARVEL_FIXED_REPLY(double, GetRemoteDateTime, REQUEST_GETDATETIME)
TARVEL_FIXED_REPLY(double, GetRemoteUTCDateTime, REQUEST_GETUTCDATETIME)
TARVEL_FIXED_REPLY(std::int32_t, GetRemoteSessionCount, REQUEST_GETSESSIONS)
TARVEL_FIXED_REPLY(std::int32_t, GetRemoteConnectedSessionCount, REQUEST_GETCONNECTEDSESSIONS)

#undef TARVEL_TEXT_REPLY
#undef TARVEL_FIXED_REPLY

// ---- server sessions ---------------------------------------------------------------------------------

bool TRemoteDataSession::GetRemoteSessionInfo(std::int32_t SessionNum, TRemoteSessionInfo& Info) {
  // False means either a local session or a number the server has no session for; Info is
  // untouched in both cases.
  if (!IsRemote()) return false;
  bool found = false;
  TRemoteSessionInfo info;
  AdminRequest(
      REQUEST_GETSESSIONINFO, [&] { PackFixed(*this, SessionNum); },
      [&] {
        std::uint8_t flag = 0;
        UnpackFixed(flag);
        found = flag != 0;
        // Leaves the lambda only, so AdminRequest still ends the request. A reply for a session
        // not found is read no further than its flag.
        if (!found) return;
        UnpackFixed(info.SessionID);
        UnpackFixed(info.CreatedOn);
        UnpackFixed(info.LastConnectedOn);
        UnpackString(info.UserName);
        UnpackString(info.UserAddress);
        // Sits between the two addresses in the reply, so it has to be read here even though it is
        // only turned into a bool.
        std::uint8_t encrypted = 0;
        UnpackFixed(encrypted);
        info.IsEncryptedSession = encrypted != 0;
        UnpackString(info.LastAddress);
      });
  // Copied only when found, since info otherwise holds nothing from the server.
  if (found) Info = info;
  return found;
}

// Takes the SessionID that GetRemoteSessionInfo reports, not the SessionNum it is asked with. The
// result is the server's answer; errors arrive as exceptions instead.
bool TRemoteDataSession::DisconnectRemoteSession(std::int32_t SessionID) {
  if (!IsRemote()) return false;
  // Starts at 0, so success is reported only if the reply says so.
  std::uint8_t success = 0;
  AdminRequest(
      REQUEST_DISCONNECTSESSION, [&] { PackFixed(*this, SessionID); },
      [&] { UnpackFixed(success); });
  return success != 0;
}

// Same exchange as DisconnectRemoteSession under another request code: the ID goes out and one
// byte comes back. False also covers a local session, where nothing was sent.
bool TRemoteDataSession::RemoveRemoteSession(std::int32_t SessionID) {
  if (!IsRemote()) return false;
  std::uint8_t success = 0;
  AdminRequest(
      REQUEST_REMOVESESSION, [&] { PackFixed(*this, SessionID); },
      [&] { UnpackFixed(success); });
  return success != 0;
}

}  // namespace tarvel
