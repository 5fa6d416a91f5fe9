/*
 * Writes the longer methods of the recording administration. They share one path: the arguments
 * are flattened into strings, Record joins them into one line of Calls, and a getter then hands
 * back a prepared answer. Nothing is stored from the add and modify calls, so a later getter does
 * not reflect them. Texts go into the line just as they arrive, without conversion.
 */
#include "engine/components/Administration_testutil.h"

#include <cstring>

namespace tarvel::testing {

// Joins the arguments with commas after the name and a colon: "GetDatabaseUser" with {"Datos",
// "Ana"} gives "GetDatabaseUser:Datos,Ana", and a call without arguments gives just
// "GetUserNames:". Commas inside an argument are not escaped, so expected texts must count them as
// they stand.
void TRecordingAdministration::Record(const std::string& Name,
                                      const std::vector<std::string>& Args) {
  std::string call = Name + ":";
  for (std::size_t i = 0; i < Args.size(); ++i) call += (i == 0 ? "" : ",") + Args[i];
  Calls.push_back(call);
}

TServerUser TRecordingAdministration::GetUser(const std::string& UserName) {
  Record("GetUser", {UserName});
  return User;
}

void TRecordingAdministration::AddUser(const std::string& UserName, const TServerUser& U) {
  Record("AddUser", {UserName, U.Password, U.Description, U.IsAdministrator ? "1" : "0",
                     std::to_string(U.MaxConnections)});
}

void TRecordingAdministration::ModifyUser(const std::string& UserName, const TServerUser& U) {
  Record("ModifyUser", {UserName, U.Password, U.Description, U.IsAdministrator ? "1" : "0",
                        std::to_string(U.MaxConnections)});
}

void TRecordingAdministration::ModifyUserPassword(const std::string& UserName,
                                                  const std::string& Password) {
  Record("ModifyUserPassword", {UserName, Password});
}

void TRecordingAdministration::GetDatabase(const std::string& DatabaseName,
                                           std::string& Description, std::string& ServerPath) {
  Record("GetDatabase", {DatabaseName});
  // The last byte is an n with tilde in Windows-1252 and is not valid UTF-8 by itself, so a caller
  // that passes the text on unconverted shows up.
  Description = "Datos \xF1";
  ServerPath = "C:\\Datos";
}

namespace {
// Flattens the settings into one argument. Days and months become a digit per flag without
// separators, so false, true, true reads "011".
std::string EventText(const TEventSettings& E) {
  std::string days, months;
  for (bool d : E.Days) days += d ? '1' : '0';
  for (bool m : E.Months) months += m ? '1' : '0';
  return E.Description + "," + std::to_string(E.RunType) + "," + std::to_string(E.Interval) + "," +
         days + "," + std::to_string(E.DayOfMonth) + "," + std::to_string(E.DayOfWeek) + "," +
         months;
}
}  // namespace

void TRecordingAdministration::AddEvent(const std::string& EventName, const TEventSettings& E) {
  Record("AddEvent", {EventName, EventText(E)});
}

void TRecordingAdministration::ModifyEvent(const std::string& EventName, const TEventSettings& E) {
  Record("ModifyEvent", {EventName, EventText(E)});
}

void TRecordingAdministration::ModifyConfig(const TServerConfig& C) {
  std::string authorized, blocked;
  // Each address is followed by a semicolon, so two addresses read "a;b;" and an empty list leaves
  // an empty argument between the commas.
  for (const std::string& a : C.AuthorizedAddresses) authorized += a + ";";
  for (const std::string& b : C.BlockedAddresses) blocked += b + ";";
  Record("ModifyConfig", {C.DenyLogins ? "1" : "0", std::to_string(C.MaxConnections),
                          std::to_string(C.ConnectTimeout), std::to_string(C.DeadSessionInterval),
                          std::to_string(C.DeadSessionExpires), std::to_string(C.MaxDeadSessions),
                          C.TempDirectory, authorized, blocked});
}

TDataLogRecord TRecordingAdministration::GetLogRecord(std::int32_t Number) {
  Record("GetLogRecord", {std::to_string(Number)});
  TDataLogRecord record;
  // Clears the whole record first, so the members not set below read as zero.
  std::memset(&record, 0, sizeof record);
  record.Category = 2;
  record.EventType = 6;
  record.ClientSession = 77;
  return record;
}

}  // namespace tarvel::testing
