/*
 * Gives components and their callers one front for the process-wide engine, made almost wholly of
 * inline calls to the shared instance. Macros write out the repetitive getters and setters, in one
 * form for plain settings, one each for file extensions and lock settings that are picked by an
 * enum value, and one for events kept as fields of the instance. The server calls take another
 * step, through an administration object fetched anew for each call. The static text conversions
 * need no instance at all. The one value a component keeps for itself is the Active value that
 * waits for the end of loading.
 */
#pragma once
// TTarvelEngine: the engine as a component.
//
// It holds nothing of the engine itself: every setting, event and service
// forwards to the process's engine instance (Instance()), so every engine
// component of a process shows and changes the same engine. The first
// engine component creates the instance and the last one frees it (which
// stops the engine and frees every session).
//
// Start-up: the first use of GetDefaultEngine (made during static
// initialization) creates DefaultEngine, a TTarvelEngine without owner,
// and DefaultEngineSession, a TTarvelSession named "Default" that becomes
// the default session; the engine is not started. At program end
// DefaultEngine is freed.
//
// Loading: while the component is loading (a TLoadingScope of a data
// module), Active := True only stops the engine and keeps the value;
// Loaded applies it once every other setting is in.

#include <cstdint>
#include <string>
#include <utility>

#include "engine/components/TarvelEngineInstance.h"
#include "platform/data/Component.h"

namespace tarvel {

class TTarvelEngine : public data::TComponent {
 public:
  // Makes the instance if there is none and adds one to the component count. With DefaultEngine
  // alive the count is 1, a second component makes it 2, and deleting that one returns it to 1, so
  // the engine keeps running. Without an owner the creator must delete the component.
  explicit TTarvelEngine(data::TComponent* AOwner);
  // If this is DefaultEngine, the global pointer is cleared as well, so the delete at program end
  // meets nullptr and not an object already freed. When the count reaches 0 the default session
  // pointer is cleared too, because the session has gone with the instance.
  ~TTarvelEngine() override;
  std::string ClassName() const override { return "TTarvelEngine"; }

  // The shared engine instance (never nullptr while a component exists).
  TTarvelEngineInstance& Instance() const;

  // Reads the engine's real state, not the value kept while loading: after SetActive(true) during
  // loading this still reports the stopped engine until Loaded has run.
  bool Active() const { return Instance().Active(); }
  // Outside loading the call goes straight to the shared instance, so it starts or stops the
  // engine for all components. During loading the last value given wins, since each call
  // overwrites FStreamedActive.
  void SetActive(bool Value);
  std::string EngineVersion() const { return kEngineVersion; }
  // Accepts a value and drops it; EngineVersion goes on returning the built-in constant.
  void SetEngineVersion(const std::string&) {}

  // Settings.
  TEngineType EngineType() const { return Instance().EngineType(); }
  void SetEngineType(TEngineType Value) { Instance().SetEngineType(Value); }
  // This and the other text getters written out by hand return a reference, not a copy. Copy the
  // text if it has to outlast a later change of the setting or the last engine component.
  const std::string& EngineSignature() const { return Instance().EngineSignature(); }
  void SetEngineSignature(const std::string& Value) { Instance().SetEngineSignature(Value); }
  bool LargeFileSupport() const { return Instance().LargeFileSupport(); }
  void SetLargeFileSupport(bool Value) { Instance().SetLargeFileSupport(Value); }
  bool FilterRecordCounts() const { return Instance().FilterRecordCounts(); }
  void SetFilterRecordCounts(bool Value) { Instance().SetFilterRecordCounts(Value); }
  const std::string& LockFileName() const { return Instance().LockFileName(); }
  void SetLockFileName(const std::string& Value) { Instance().SetLockFileName(Value); }
  const std::string& ServerName() const { return Instance().ServerName(); }
  void SetServerName(const std::string& Value) { Instance().SetServerName(Value); }
  const std::string& ServerDescription() const { return Instance().ServerDescription(); }
  void SetServerDescription(const std::string& Value) { Instance().SetServerDescription(Value); }
  // Can be written but not read back: this class offers no getter for it, and the same holds for
  // SetServerConfigPassword.
  void SetServerEncryptionPassword(const std::string& Value) {
    Instance().SetServerEncryptionPassword(Value);
  }
  const std::string& ServerConfigFileName() const { return Instance().ServerConfigFileName(); }
  void SetServerConfigFileName(const std::string& Value) {
    Instance().SetServerConfigFileName(Value);
  }
  void SetServerConfigPassword(const std::string& Value) {
    Instance().SetServerConfigPassword(Value);
  }

  // The buffer limits, extensions, lock settings and server listeners, as
  // the instance holds them (limits, refusals while active: there).
#define TARVEL_ENGINE_SETTING(Type, Name)                                 \
  Type Name() const { return Instance().Name(); }                         \
  void Set##Name(Type Value) { Instance().Set##Name(Value); }
  // Each line makes a getter and a setter whose names must also exist in the instance:
  // ServerMainPort gives ServerMainPort() and SetServerMainPort(std::int32_t). Texts made this way
  // are returned by value. The extension and lock lines further down pass an enum value instead,
  // so TableDataExtension() asks for Extension(exData), and a wrong enum value there would compile
  // and reach another setting.
  TARVEL_ENGINE_SETTING(std::int32_t, MaxTableDataBufferSize)
  TARVEL_ENGINE_SETTING(std::int32_t, MaxTableDataBufferCount)
  TARVEL_ENGINE_SETTING(std::int32_t, MaxTableIndexBufferSize)
  TARVEL_ENGINE_SETTING(std::int32_t, MaxTableIndexBufferCount)
  TARVEL_ENGINE_SETTING(std::int32_t, MaxTableBlobBufferSize)
  TARVEL_ENGINE_SETTING(std::int32_t, MaxTableBlobBufferCount)
  TARVEL_ENGINE_SETTING(bool, CreateTempTablesInDatabase)
  TARVEL_ENGINE_SETTING(std::uint8_t, TableFilterIndexThreshhold)
  TARVEL_ENGINE_SETTING(std::uint16_t, TableMaxReadLockCount)
  TARVEL_ENGINE_SETTING(std::string, ServerMainAddress)
  TARVEL_ENGINE_SETTING(std::int32_t, ServerMainPort)
  TARVEL_ENGINE_SETTING(std::int32_t, ServerMainThreadCacheSize)
  TARVEL_ENGINE_SETTING(std::string, ServerAdminAddress)
  TARVEL_ENGINE_SETTING(std::int32_t, ServerAdminPort)
  TARVEL_ENGINE_SETTING(std::int32_t, ServerAdminThreadCacheSize)
  TARVEL_ENGINE_SETTING(bool, ServerEncryptedOnly)
#undef TARVEL_ENGINE_SETTING
#define TARVEL_ENGINE_EXTENSION(Name, Which)                                         \
  const std::string& Name() const { return Instance().Extension(TTarvelEngineInstance::Which); } \
  void Set##Name(const std::string& Value) { Instance().SetExtension(TTarvelEngineInstance::Which, Value); }
  TARVEL_ENGINE_EXTENSION(TableDataExtension, exData)
  TARVEL_ENGINE_EXTENSION(TableIndexExtension, exIndex)
  TARVEL_ENGINE_EXTENSION(TableBlobExtension, exBlob)
  TARVEL_ENGINE_EXTENSION(TableDataBackupExtension, exDataBackup)
  TARVEL_ENGINE_EXTENSION(TableIndexBackupExtension, exIndexBackup)
  TARVEL_ENGINE_EXTENSION(TableBlobBackupExtension, exBlobBackup)
  TARVEL_ENGINE_EXTENSION(TableDataUpgradeExtension, exDataUpgrade)
  TARVEL_ENGINE_EXTENSION(TableIndexUpgradeExtension, exIndexUpgrade)
  TARVEL_ENGINE_EXTENSION(TableBlobUpgradeExtension, exBlobUpgrade)
  TARVEL_ENGINE_EXTENSION(TableDataTempExtension, exDataTemp)
  TARVEL_ENGINE_EXTENSION(TableIndexTempExtension, exIndexTemp)
  TARVEL_ENGINE_EXTENSION(TableBlobTempExtension, exBlobTemp)
#undef TARVEL_ENGINE_EXTENSION
#define TARVEL_ENGINE_LOCK(Name, Which)                                                    \
  std::uint16_t Name() const { return Instance().LockSetting(TTarvelEngineInstance::Which); } \
  void Set##Name(std::uint16_t Value) { Instance().SetLockSetting(TTarvelEngineInstance::Which, Value); }
  TARVEL_ENGINE_LOCK(TableReadLockWaitTime, lsReadWaitTime)
  TARVEL_ENGINE_LOCK(TableReadLockRetryCount, lsReadRetryCount)
  TARVEL_ENGINE_LOCK(TableWriteLockWaitTime, lsWriteWaitTime)
  TARVEL_ENGINE_LOCK(TableWriteLockRetryCount, lsWriteRetryCount)
  TARVEL_ENGINE_LOCK(TableTransLockWaitTime, lsTransWaitTime)
  TARVEL_ENGINE_LOCK(TableTransLockRetryCount, lsTransRetryCount)
#undef TARVEL_ENGINE_LOCK

  // Custom SQL functions, read when the engine starts; the events,
  // triggers and the rest through Instance().
  TTarvelFunctions& Functions() const { return Instance().Functions(); }
  // Functions() hands out a changeable reference even from a const component, so the list can be
  // altered in place as well as replaced here. Since it is read at engine start, a change made
  // while the engine runs has to wait for the next start.
  void SetFunctions(const TTarvelFunctions& Value) { Instance().SetFunctions(Value); }

  // The events live in the instance (Sender is always the instance). The
  // cipher, compression, full-text and custom-function events go through
  // the instance's setters, which install the engine's callback for a
  // handler and remove it for none.
  const TCryptoInitEvent& OnCryptoInit() const { return Instance().OnCryptoInit(); }
  // The handler is taken by value and moved on, which spares a copy. It is stored in the instance
  // and this component's destructor does not remove it, so it stays in use while another engine
  // component exists. Clear it before anything it refers to is destroyed.
  void SetOnCryptoInit(TCryptoInitEvent Value) { Instance().SetOnCryptoInit(std::move(Value)); }
  const TBlockEvent& OnEncryptBlock() const { return Instance().OnEncryptBlock(); }
  // The encrypt and decrypt handlers have the same type, TBlockEvent, so the compiler does not
  // notice when the two are swapped. They must undo each other, or stored blocks cannot be read
  // back.
  void SetOnEncryptBlock(TBlockEvent Value) { Instance().SetOnEncryptBlock(std::move(Value)); }
  const TBlockEvent& OnDecryptBlock() const { return Instance().OnDecryptBlock(); }
  void SetOnDecryptBlock(TBlockEvent Value) { Instance().SetOnDecryptBlock(std::move(Value)); }
  const TCryptoResetEvent& OnCryptoReset() const { return Instance().OnCryptoReset(); }
  void SetOnCryptoReset(TCryptoResetEvent Value) { Instance().SetOnCryptoReset(std::move(Value)); }
  const TCompressEvent& OnCompress() const { return Instance().OnCompress(); }
  // Goes together with SetOnDecompress: data packed by one handler needs the matching one to
  // unpack it, so change both at the same time.
  void SetOnCompress(TCompressEvent Value) { Instance().SetOnCompress(std::move(Value)); }
  const TDecompressEvent& OnDecompress() const { return Instance().OnDecompress(); }
  void SetOnDecompress(TDecompressEvent Value) { Instance().SetOnDecompress(std::move(Value)); }
  const TTextIndexFilterEvent& OnTextIndexFilter() const { return Instance().OnTextIndexFilter(); }
  void SetOnTextIndexFilter(TTextIndexFilterEvent Value) {
    Instance().SetOnTextIndexFilter(std::move(Value));
  }
  const TTextIndexTokenFilterEvent& OnTextIndexTokenFilter() const {
    return Instance().OnTextIndexTokenFilter();
  }
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value) {
    Instance().SetOnTextIndexTokenFilter(std::move(Value));
  }
  const TCustomFunctionEvent& OnCustomFunction() const { return Instance().OnCustomFunction(); }
  // One handler serves the custom functions of the whole engine, because it is held by the
  // instance that also holds the Functions list.
  void SetOnCustomFunction(TCustomFunctionEvent Value) {
    Instance().SetOnCustomFunction(std::move(Value));
  }

  // Triggers, record errors, server events and the start-up pair: the
  // instance's fields, read by callbacks installed for its whole life.
#define TARVEL_ENGINE_EVENT(Type, Name)                                   \
  const Type& Name() const { return Instance().Name; }                    \
  void Set##Name(Type Value) { Instance().Name = std::move(Value); }
  // These setters assign straight to the field of the instance, so nothing is installed or removed
  // and an empty handler just empties the field. SetOnStartup(h), for example, becomes
  // Instance().OnStartup = std::move(h). A new event needs a public field of the same name in the
  // instance before its line here compiles.
  TARVEL_ENGINE_EVENT(TTriggerEvent, BeforeInsertTrigger)
  TARVEL_ENGINE_EVENT(TTriggerEvent, AfterInsertTrigger)
  TARVEL_ENGINE_EVENT(TTriggerEvent, BeforeUpdateTrigger)
  TARVEL_ENGINE_EVENT(TTriggerEvent, AfterUpdateTrigger)
  TARVEL_ENGINE_EVENT(TTriggerEvent, BeforeDeleteTrigger)
  TARVEL_ENGINE_EVENT(TTriggerEvent, AfterDeleteTrigger)
  TARVEL_ENGINE_EVENT(TErrorEvent, OnInsertError)
  TARVEL_ENGINE_EVENT(TErrorEvent, OnUpdateError)
  TARVEL_ENGINE_EVENT(TErrorEvent, OnDeleteError)
  TARVEL_ENGINE_EVENT(TEngineNotifyEvent, OnServerStart)
  TARVEL_ENGINE_EVENT(TEngineNotifyEvent, OnServerStop)
  TARVEL_ENGINE_EVENT(TServerLogEvent, OnServerLogEvent)
  TARVEL_ENGINE_EVENT(TServerLogCountEvent, OnServerLogCount)
  TARVEL_ENGINE_EVENT(TServerLogRecordEvent, OnServerLogRecord)
  TARVEL_ENGINE_EVENT(TServerConnectEvent, OnServerConnect)
  TARVEL_ENGINE_EVENT(TServerReconnectEvent, OnServerReconnect)
  TARVEL_ENGINE_EVENT(TServerLoginEvent, OnServerLogin)
  TARVEL_ENGINE_EVENT(TServerLogoutEvent, OnServerLogout)
  TARVEL_ENGINE_EVENT(TServerDisconnectEvent, OnServerDisconnect)
  TARVEL_ENGINE_EVENT(TServerScheduledEvent, OnServerScheduledEvent)
  TARVEL_ENGINE_EVENT(TServerProcedureEvent, OnServerProcedure)
  TARVEL_ENGINE_EVENT(TEngineNotifyEvent, OnStartup)
  TARVEL_ENGINE_EVENT(TEngineNotifyEvent, OnShutdown)
#undef TARVEL_ENGINE_EVENT

  // Sessions.
  int SessionCount() const { return Instance().SessionCount(); }
  // The sessions listed are those of the whole process, not ones tied to this component, so two
  // engine components give the same session for the same index.
  TTarvelSession* GetSession(int Index) const { return Instance().GetSession(Index); }
  TTarvelSession* FindSession(const std::string& Name) const {
    return Instance().FindSession(Name);
  }
  TTarvelSession* GetSessionByName(const std::string& Name) const {
    return Instance().GetSessionByName(Name);
  }
  // The caller supplies the list and keeps it; the instance writes the names into it.
  void GetSessionNames(data::TStrings& List) const { Instance().GetSessionNames(List); }
  TTarvelSession* OpenSession(const std::string& Name) { return Instance().OpenSession(Name); }
  // Registers the session with the shared instance. Destroying this component does not undo that
  // while other engine components exist; the entry then stays until the session is removed.
  void AddSession(TTarvelSession* ASession) { Instance().AddSession(ASession); }
  void RemoveSession(TTarvelSession* ASession) { Instance().RemoveSession(ASession); }
  // The number returned is the one to hand to FreeSessionNumber later; both calls work on the
  // shared instance, so any engine component may give it back.
  int AllocSessionNumber() { return Instance().AllocSessionNumber(); }
  void FreeSessionNumber(int Number) { Instance().FreeSessionNumber(Number); }

  // Server administration of this process's server.
  TComponentAdministration Administration() { return Instance().Administration(); }
  // Administration() returns its object by value, so each of these calls works on a temporary that
  // lives until the end of the statement. Nothing is carried from one call to the next in this
  // class.
  void GetServerUserNames(data::TStrings& List) { Administration().GetUserNames(List); }
  // UserName is the input; the other four are results written through references, so the caller
  // needs a variable for each, even for those it does not use.
  void GetServerUser(const std::string& UserName, std::string& UserPassword,
                     std::string& UserDescription, bool& IsAdministrator,
                     std::uint16_t& MaxConnections) {
    Administration().GetUser(UserName, UserPassword, UserDescription, IsAdministrator,
                             MaxConnections);
  }
  // Password and description are neighbouring strings, so swapping them compiles without a
  // warning. Keep the order the same here, in ModifyServerUser and in the administration's own
  // methods.
  void AddServerUser(const std::string& UserName, const std::string& UserPassword,
                     const std::string& UserDescription, bool IsAdministrator,
                     std::uint16_t MaxConnections) {
    Administration().AddUser(UserName, UserPassword, UserDescription, IsAdministrator,
                             MaxConnections);
  }
  // Takes the full set of values, not just the changed one. To raise MaxConnections from 5 to 10,
  // read the user with GetServerUser and pass the other values back along with the 10.
  void ModifyServerUser(const std::string& UserName, const std::string& UserPassword,
                        const std::string& UserDescription, bool IsAdministrator,
                        std::uint16_t MaxConnections) {
    Administration().ModifyUser(UserName, UserPassword, UserDescription, IsAdministrator,
                                MaxConnections);
  }
  // Needs only the name and the new password, so a caller does not have to read the user's other
  // values first.
  void ModifyServerUserPassword(const std::string& UserName, const std::string& UserPassword) {
    Administration().ModifyUserPassword(UserName, UserPassword);
  }
  void DeleteServerUser(const std::string& UserName) { Administration().DeleteUser(UserName); }
  void GetServerDatabaseNames(data::TStrings& List) { Administration().GetDatabaseNames(List); }
  void GetServerDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                         std::string& ServerPath) {
    Administration().GetDatabase(DatabaseName, DatabaseDescription, ServerPath);
  }
  void AddServerDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                         const std::string& ServerPath) {
    Administration().AddDatabase(DatabaseName, DatabaseDescription, ServerPath);
  }
  // DatabaseName picks the entry and there is no parameter for a new name, so this call cannot
  // rename a database. Description and path are both passed each time.
  void ModifyServerDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                            const std::string& ServerPath) {
    Administration().ModifyDatabase(DatabaseName, DatabaseDescription, ServerPath);
  }
  void DeleteServerDatabase(const std::string& DatabaseName) {
    Administration().DeleteDatabase(DatabaseName);
  }
  void GetServerDatabaseUserNames(const std::string& DatabaseName, data::TStrings& List) {
    Administration().GetDatabaseUserNames(DatabaseName, List);
  }
  // Rights belong to the pair of database and user, so the same user can hold different rights in
  // two databases.
  void GetServerDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             TDatabaseRights& UserRights) {
    Administration().GetDatabaseUser(DatabaseName, AuthorizedUser, UserRights);
  }
  void AddServerDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             const TDatabaseRights& RightsToAssign) {
    Administration().AddDatabaseUser(DatabaseName, AuthorizedUser, RightsToAssign);
  }
  // To change a single right, fetch the present ones with GetServerDatabaseUser, alter that one
  // and pass the whole value back.
  void ModifyServerDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                                const TDatabaseRights& RightsToAssign) {
    Administration().ModifyDatabaseUser(DatabaseName, AuthorizedUser, RightsToAssign);
  }
  void DeleteServerDatabaseUser(const std::string& DatabaseName,
                                const std::string& AuthorizedUser) {
    Administration().DeleteDatabaseUser(DatabaseName, AuthorizedUser);
  }
  void GetServerProcedureNames(data::TStrings& List) { Administration().GetProcedureNames(List); }
  void GetServerProcedure(const std::string& ProcedureName, std::string& ProcedureDescription) {
    Administration().GetProcedure(ProcedureName, ProcedureDescription);
  }
  // Only a name and a description are passed; the signature has no place for the procedure's body.
  void AddServerProcedure(const std::string& ProcedureName,
                          const std::string& ProcedureDescription) {
    Administration().AddProcedure(ProcedureName, ProcedureDescription);
  }
  void ModifyServerProcedure(const std::string& ProcedureName,
                             const std::string& ProcedureDescription) {
    Administration().ModifyProcedure(ProcedureName, ProcedureDescription);
  }
  void DeleteServerProcedure(const std::string& ProcedureName) {
    Administration().DeleteProcedure(ProcedureName);
  }
  void GetServerProcedureUserNames(const std::string& ProcedureName, data::TStrings& List) {
    Administration().GetProcedureUserNames(ProcedureName, List);
  }
  void GetServerProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                              TProcedureRights& UserRights) {
    Administration().GetProcedureUser(ProcedureName, AuthorizedUser, UserRights);
  }
  // Works like the database rights but with a type of its own, TProcedureRights, so the compiler
  // refuses a database rights value passed here by mistake.
  void AddServerProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                              const TProcedureRights& RightsToAssign) {
    Administration().AddProcedureUser(ProcedureName, AuthorizedUser, RightsToAssign);
  }
  void ModifyServerProcedureUser(const std::string& ProcedureName,
                                 const std::string& AuthorizedUser,
                                 const TProcedureRights& RightsToAssign) {
    Administration().ModifyProcedureUser(ProcedureName, AuthorizedUser, RightsToAssign);
  }
  void DeleteServerProcedureUser(const std::string& ProcedureName,
                                 const std::string& AuthorizedUser) {
    Administration().DeleteProcedureUser(ProcedureName, AuthorizedUser);
  }
  void GetServerEventNames(data::TStrings& List) { Administration().GetEventNames(List); }
  // The time of the last run comes back apart from Event, because it can be read here but is not
  // among the values that AddServerEvent and ModifyServerEvent accept.
  void GetServerEvent(const std::string& EventName, TServerEvent& Event, TDateTime& EventLastRun) {
    Administration().GetEvent(EventName, Event, EventLastRun);
  }
  void AddServerEvent(const std::string& EventName, const TServerEvent& Event) {
    Administration().AddEvent(EventName, Event);
  }
  void ModifyServerEvent(const std::string& EventName, const TServerEvent& Event) {
    Administration().ModifyEvent(EventName, Event);
  }
  void DeleteServerEvent(const std::string& EventName) { Administration().DeleteEvent(EventName); }
  // Five of the results in a row are std::uint16_t, from MaxConnections to MaxDeadSessions, so a
  // wrong order is not caught by the compiler. The two address lists must exist beforehand, as
  // they are passed by reference.
  void GetServerConfig(bool& DenyLogins, std::uint16_t& MaxConnections,
                       std::uint16_t& ConnectTimeout, std::uint16_t& DeadSessionInterval,
                       std::uint16_t& DeadSessionExpires, std::uint16_t& MaxDeadSessions,
                       std::string& TempDirectory, data::TStrings& AuthorizedAddresses,
                       data::TStrings& BlockedAddresses) {
    Administration().GetConfig(DenyLogins, MaxConnections, ConnectTimeout, DeadSessionInterval,
                               DeadSessionExpires, MaxDeadSessions, TempDirectory,
                               AuthorizedAddresses, BlockedAddresses);
  }
  // Passes all nine values in the order of GetServerConfig. For a change to DenyLogins alone, read
  // the configuration first and give the other eight back as they were. AuthorizedAddresses comes
  // before BlockedAddresses; swapped, they would compile and exchange their meaning.
  void ModifyServerConfig(bool DenyLogins, std::uint16_t MaxConnections,
                          std::uint16_t ConnectTimeout, std::uint16_t DeadSessionInterval,
                          std::uint16_t DeadSessionExpires, std::uint16_t MaxDeadSessions,
                          const std::string& TempDirectory,
                          const data::TStrings& AuthorizedAddresses,
                          const data::TStrings& BlockedAddresses) {
    Administration().ModifyConfig(DenyLogins, MaxConnections, ConnectTimeout, DeadSessionInterval,
                                  DeadSessionExpires, MaxDeadSessions, TempDirectory,
                                  AuthorizedAddresses, BlockedAddresses);
  }
  std::int32_t GetServerLogCount() { return Administration().GetLogCount(); }
  // The record is returned by value, so it stays usable after the temporary administration object
  // is gone. Number is passed on unchecked by this class.
  TDataLogRecord GetServerLogRecord(std::int32_t Number) {
    return Administration().GetLogRecord(Number);
  }
  TDateTime GetServerUTCDateTime() { return Administration().GetUTCDateTime(); }
  std::int64_t GetServerUpTime() { return Administration().GetUpTime(); }
  double GetServerMemoryUsage() { return Administration().GetMemoryUsage(); }
  std::int32_t GetServerSessionCount() { return Administration().GetSessionCount(); }
  std::int32_t GetServerConnectedSessionCount() {
    return Administration().GetConnectedSessionCount();
  }
  // SessionNum selects the session, while SessionID is a result. That ID, not SessionNum, is what
  // DisconnectServerSession and RemoveServerSession expect. Check the returned bool before using
  // the results.
  bool GetServerSessionInfo(std::int32_t SessionNum, std::int32_t& SessionID, TDateTime& CreatedOn,
                            TDateTime& LastConnectedOn, std::string& UserName,
                            std::string& UserAddress, bool& Encrypted,
                            std::string& LastUserAddress) {
    return Administration().GetSessionInfo(SessionNum, SessionID, CreatedOn, LastConnectedOn,
                                           UserName, UserAddress, Encrypted, LastUserAddress);
  }
  bool DisconnectServerSession(std::int32_t SessionID) {
    return Administration().DisconnectSession(SessionID);
  }
  // A separate step from DisconnectServerSession with the same kind of argument and result, so
  // take care which of the two is called; the bool is the administration's own answer, passed
  // through.
  bool RemoveServerSession(std::int32_t SessionID) {
    return Administration().RemoveSession(SessionID);
  }
  // The main and the admin server are started and stopped apart from each other, and each has its
  // own address, port and thread cache size among the settings above.
  void StartMainServer() { Administration().StartMainServer(); }
  void StopMainServer() { Administration().StopMainServer(); }
  void StartAdminServer() { Administration().StartAdminServer(); }
  void StopAdminServer() { Administration().StopAdminServer(); }

  // Values to and from the engine's fixed standard texts (not the user's
  // formats). The readers raise EConvertError with the engine's message.
  static std::string QuotedSQLStr(const std::string& Value);
  // The free functions in the namespace have the same names as these members. The bodies therefore
  // call them as tarvel::DateToAnsiStr and so on; without the qualifier the name would find the
  // member itself and call it again without end.
  static std::string DateToAnsiStr(TDateTime Value);
  static std::string TimeToAnsiStr(TDateTime Value, bool MilitaryTime);
  static std::string DateTimeToAnsiStr(TDateTime Value, bool MilitaryTime);
  // The readers convert the text with ToEngine before it is parsed, so callers pass the same kind
  // of text as everywhere else in the components.
  static TDateTime AnsiStrToDate(const std::string& Value);
  static TDateTime AnsiStrToTime(const std::string& Value);
  static TDateTime AnsiStrToDateTime(const std::string& Value);
  static std::string BooleanToAnsiStr(bool Value);
  static bool AnsiStrToBoolean(const std::string& Value);
  // The value is narrowed to double before it is written, so digits beyond that precision are lost
  // even where long double is wider: 9007199254740993 becomes 9007199254740992.
  static std::string FloatToAnsiStr(long double Value);
  static long double AnsiStrToFloat(const std::string& Value);
  // Currency has its own pair of functions and does not go through the cast to double made in
  // FloatToAnsiStr, so use this pair for amounts.
  static std::string CurrToAnsiStr(Currency Value);
  static Currency AnsiStrToCurr(const std::string& Value);

 protected:
  // Runs the base class first, then copies the kept value and resets it before applying it, so a
  // start that raises leaves no old request behind. The value is applied even if Active was never
  // set during loading; it is then false, and the shared engine is stopped.
  void Loaded() override;

 private:
  // Has a meaning only between a SetActive made while loading and the following Loaded, which sets
  // it back to false. It belongs to this one component, unlike the settings above.
  bool FStreamedActive = false;
};

// The number of engine components in existence.
int EngineComponentCount();

// For tests that free the start-up engine component: makes the start-up
// objects again when DefaultEngine is gone (nothing otherwise).
void RestartComponentsForTesting();

}  // namespace tarvel
