/*
 * Stands in for a real server administration, so that code driving the interface can be checked
 * without a server. A test fills the public fields, passes the object to the code under test, and
 * then compares Calls with the lines it expects. Each override notes its call through the private
 * Record and then answers from a field or with a fixed value. No override checks a name or number
 * it is given, and none changes the answer fields.
 */
#pragma once
// A server administration that records each call with its engine-form
// arguments and answers from fields the test sets.

#include <string>
#include <vector>

#include "engine/components/ServerAdministration.h"

namespace tarvel::testing {

// Getters give the same answer for whatever user, database, procedure or event is asked for; the
// requested name is seen only in Calls. A test that needs two different answers has to change the
// field between the calls.
class TRecordingAdministration : public TServerAdministration {
 public:
  // Lines stand in the order of the calls. Nothing here empties the list, so a test that checks
  // one step at a time clears it itself.
  std::vector<std::string> Calls;  // "Name:arg1,arg2,..."
  // One list answers all the name queries: users, databases, procedures, events, and the users of
  // a database or procedure. Code that mixes up two of these queries still gets the same names,
  // and only the recorded call tells them apart.
  std::vector<std::string> Names{"Uno", "Dos"};
  TServerUser User;
  // A bit per database right, in the form WordToDatabaseRights reads: 5 stands for the rights of
  // ordinals 0 and 2.
  std::uint16_t RightsWord = 0;
  std::uint8_t ProcedureRights = 0;
  TEventSettings Event;
  // Reaches the caller through the output parameter of GetEvent, apart from the settings in Event.
  TDateTime LastRun = 0;
  TServerConfig Config;
  // Decides the answer of GetSessionInfo. It starts false, so a test that fills Session must set
  // this as well.
  bool SessionFound = false;
  TServerSessionInfo Session;

  // The comma operator runs Record first and then yields the answer, which lets a single return
  // statement do both. The other short getters are built the same way.
  std::vector<std::string> GetUserNames() override { return Record("GetUserNames", {}), Names; }
  TServerUser GetUser(const std::string& UserName) override;
  void AddUser(const std::string& UserName, const TServerUser& User) override;
  void ModifyUser(const std::string& UserName, const TServerUser& User) override;
  void ModifyUserPassword(const std::string& UserName, const std::string& Password) override;
  void DeleteUser(const std::string& UserName) override { Record("DeleteUser", {UserName}); }
  std::vector<std::string> GetDatabaseNames() override {
    return Record("GetDatabaseNames", {}), Names;
  }
  void GetDatabase(const std::string& DatabaseName, std::string& Description,
                   std::string& ServerPath) override;
  void AddDatabase(const std::string& DatabaseName, const std::string& Description,
                   const std::string& ServerPath) override {
    Record("AddDatabase", {DatabaseName, Description, ServerPath});
  }
  void ModifyDatabase(const std::string& DatabaseName, const std::string& Description,
                      const std::string& ServerPath) override {
    Record("ModifyDatabase", {DatabaseName, Description, ServerPath});
  }
  void DeleteDatabase(const std::string& DatabaseName) override {
    Record("DeleteDatabase", {DatabaseName});
  }
  std::vector<std::string> GetDatabaseUserNames(const std::string& DatabaseName) override {
    return Record("GetDatabaseUserNames", {DatabaseName}), Names;
  }
  std::uint16_t GetDatabaseUser(const std::string& DatabaseName,
                                const std::string& UserName) override {
    return Record("GetDatabaseUser", {DatabaseName, UserName}), RightsWord;
  }
  void AddDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                       std::uint16_t Rights) override {
    // The rights word is recorded in decimal, so the rights of ordinals 0 and 2 appear as 5 at the
    // end of the line.
    Record("AddDatabaseUser", {DatabaseName, UserName, std::to_string(Rights)});
  }
  void ModifyDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                          std::uint16_t Rights) override {
    Record("ModifyDatabaseUser", {DatabaseName, UserName, std::to_string(Rights)});
  }
  void DeleteDatabaseUser(const std::string& DatabaseName, const std::string& UserName) override {
    Record("DeleteDatabaseUser", {DatabaseName, UserName});
  }
  std::vector<std::string> GetProcedureNames() override {
    return Record("GetProcedureNames", {}), Names;
  }
  std::string GetProcedure(const std::string& ProcedureName) override {
    // The hex escape ends before the n, which is not a hex digit, so the text holds the single
    // Windows-1252 byte F3 (o with acute accent) followed by n.
    return Record("GetProcedure", {ProcedureName}), "Descripci\xF3n";
  }
  void AddProcedure(const std::string& ProcedureName, const std::string& Description) override {
    Record("AddProcedure", {ProcedureName, Description});
  }
  void ModifyProcedure(const std::string& ProcedureName, const std::string& Description) override {
    Record("ModifyProcedure", {ProcedureName, Description});
  }
  void DeleteProcedure(const std::string& ProcedureName) override {
    Record("DeleteProcedure", {ProcedureName});
  }
  std::vector<std::string> GetProcedureUserNames(const std::string& ProcedureName) override {
    return Record("GetProcedureUserNames", {ProcedureName}), Names;
  }
  std::uint8_t GetProcedureUser(const std::string& ProcedureName,
                                const std::string& UserName) override {
    return Record("GetProcedureUser", {ProcedureName, UserName}), ProcedureRights;
  }
  void AddProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                        std::uint8_t Rights) override {
    // to_string widens the byte to int, so rights of 1 are recorded as the digit 1 and not as the
    // character with code 1.
    Record("AddProcedureUser", {ProcedureName, UserName, std::to_string(Rights)});
  }
  void ModifyProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                           std::uint8_t Rights) override {
    Record("ModifyProcedureUser", {ProcedureName, UserName, std::to_string(Rights)});
  }
  void DeleteProcedureUser(const std::string& ProcedureName, const std::string& UserName) override {
    Record("DeleteProcedureUser", {ProcedureName, UserName});
  }
  std::vector<std::string> GetEventNames() override { return Record("GetEventNames", {}), Names; }
  TEventSettings GetEvent(const std::string& EventName, TDateTime& LastRunOut) override {
    Record("GetEvent", {EventName});
    // Set on each call, whatever the event name, so the caller's variable never keeps an older
    // value.
    LastRunOut = LastRun;
    return Event;
  }
  void AddEvent(const std::string& EventName, const TEventSettings& E) override;
  void ModifyEvent(const std::string& EventName, const TEventSettings& E) override;
  void DeleteEvent(const std::string& EventName) override { Record("DeleteEvent", {EventName}); }
  TServerConfig GetConfig() override { return Record("GetConfig", {}), Config; }
  void ModifyConfig(const TServerConfig& C) override;
  // A fixed count. GetLogRecord does not compare its number with it and answers for numbers beyond
  // it too.
  std::int32_t GetLogCount() override { return Record("GetLogCount", {}), 3; }
  TDataLogRecord GetLogRecord(std::int32_t Number) override;
  TDateTime GetUTCDateTime() override { return Record("GetUTCDateTime", {}), 45000.25; }
  std::int64_t GetUpTime() override { return Record("GetUpTime", {}), 3600; }
  double GetMemoryUsage() override { return Record("GetMemoryUsage", {}), 0; }
  std::int32_t GetSessionCount() override { return Record("GetSessionCount", {}), 2; }
  std::int32_t GetConnectedSessionCount() override {
    return Record("GetConnectedSessionCount", {}), 1;
  }
  // Info is written only when SessionFound is true; otherwise the caller's structure keeps what it
  // held. The call is recorded in both cases.
  bool GetSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) override {
    Record("GetSessionInfo", {std::to_string(SessionNum)});
    if (SessionFound) Info = Session;
    return SessionFound;
  }
  // Reports success for any session ID and leaves SessionFound and the session counts as they are,
  // so a query afterwards still answers as before.
  bool DisconnectSession(std::int32_t SessionID) override {
    return Record("DisconnectSession", {std::to_string(SessionID)}), true;
  }
  bool RemoveSession(std::int32_t SessionID) override {
    return Record("RemoveSession", {std::to_string(SessionID)}), true;
  }
  // Nothing is started; the line in Calls is the only effect.
  void StartMainServer() override { Record("StartMainServer", {}); }
  void StartAdminServer() override { Record("StartAdminServer", {}); }
  // Ends in the Windows-1252 byte for a capital N with tilde, so a caller has to convert the name
  // before showing it as UTF-8.
  std::string GetServerName() override { return Record("GetServerName", {}), "ORVAND \xD1"; }
  std::int32_t GetMainPort() override { return Record("GetMainPort", {}), 12005; }

 private:
  // Every override passes through here exactly once, which makes the number of lines in Calls the
  // number of calls received. A new override has to keep to this.
  void Record(const std::string& Name, const std::vector<std::string>& Args);
};

}  // namespace tarvel::testing
