#pragma once
// Value types of the database server that the engine object and the server
// layer share: scheduled-event settings, rights bits, the server log record
// and its categories, and the callback types of the server events.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineTypes.h"

namespace tarvel {

class TDataSession;

// Days of the week, Sunday first; months, January first.
using TConfigDays = std::array<bool, 7>;
using TConfigMonths = std::array<bool, 12>;

// Run types of scheduled events. Stored in the configuration file: do not
// change the values.
enum TEventRunType : std::uint8_t {
  rtOnce = 0,
  rtHourly = 1,
  rtDaily = 2,
  rtWeekly = 3,
  rtMonthly = 4,
  rtMinute = 5,
};

// The settings of one scheduled event as the administration edits them.
// DayOfWeek: 1 Sunday .. 7 Saturday. DayOfMonth: 1..31 a day number, 32..35
// the first to fourth DayOfWeek day of the month, 36 the last one.
struct TEventSettings {
  std::string Description;
  std::uint8_t RunType = rtOnce;
  TDateTime StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
  std::uint16_t Interval = 0;
  TConfigDays Days{};
  std::uint8_t DayOfMonth = 0;
  std::uint8_t DayOfWeek = 0;
  TConfigMonths Months{};
  friend bool operator==(const TEventSettings&, const TEventSettings&) = default;
};

// Rights on a server procedure (those on a database, TDatabaseRight, are
// the engine session's); a set of rights has bit n for the right of
// ordinal n.
enum TProcedureRight : std::uint8_t { prExecute = 0 };

constexpr std::int32_t RightBit(std::uint8_t Right) { return std::int32_t{1} << Right; }

// Server log categories and event types (values sent to clients in log
// records: do not change).
enum TLogCategory : std::uint8_t { lcInformation = 0, lcWarning = 1, lcError = 2 };
enum TLogEventType : std::uint8_t {
  leNone = 0, leServerStart, leServerStop, leConnect, leReconnect, leDisconnect, leLogin,
  leLogout, leDeadSession, leNoSession, leAddressBlock, leMaxConnect, leInvalidLogin,
  leLoginDenied, leConfiguration, leScheduledEvent, leEncryptionMismatch, leVersionMismatch,
};

// One server log entry, 416 bytes packed; also the reply of the log-record
// request, so the layout is fixed. Short texts are a length byte and the
// characters.
#pragma pack(push, 1)
struct TDataLogRecord {
  TDateTime DateTime;                   //   0
  std::uint8_t Category;                //   8
  std::uint8_t EventType;               //   9
  std::uint8_t Text[256];               //  10
  std::int64_t ServerVersion;           // 266 (version x 10,000)
  std::int64_t ClientVersion;           // 274
  std::uint8_t ClientAddress[61];       // 282
  std::uint8_t ClientEncrypted;         // 343
  std::uint8_t ClientUser[31];          // 344
  std::uint16_t ClientRequest;          // 375
  std::uint8_t ClientRequestName[31];   // 377
  std::int32_t ClientThread;            // 408
  std::int32_t ClientSession;           // 412
};
#pragma pack(pop)
static_assert(sizeof(TDataLogRecord) == 416);

// Callbacks of the server events (client data first; the answer is not
// read). User data objects are opaque to the engine.
using TServerUserData = void*;
using pServerNotifyCallback = bool (*)(void* ClientData);
using pServerLogEventCallback = bool (*)(void* ClientData, const TDataLogRecord& LogRecord);
using pServerLogCountCallback = bool (*)(void* ClientData, std::int32_t& LogCount);
using pServerLogRecordCallback = bool (*)(void* ClientData, std::int32_t Number,
                                          TDataLogRecord& LogRecord);
using pServerConnectCallback = bool (*)(void* ClientData, bool IsEncrypted,
                                        const std::string& ConnectAddress,
                                        TServerUserData& UserData);
using pServerReconnectCallback = bool (*)(void* ClientData, bool IsEncrypted,
                                          const std::string& ConnectAddress,
                                          TServerUserData UserData);
using pServerLoginCallback = bool (*)(void* ClientData, const std::string& UserName,
                                      TServerUserData UserData);
using pServerLogoutCallback = bool (*)(void* ClientData, TServerUserData& UserData);
using pServerDisconnectCallback = bool (*)(void* ClientData, TServerUserData UserData,
                                           const std::string& LastConnectAddress);
using pServerScheduledEventCallback = bool (*)(void* ClientData, const std::string& EventName,
                                               bool& Completed);

// The arguments of a server procedure request: the input parameters (count,
// definitions, values record) and the results the procedure hands back
// (count, definitions, values record, BLOB buffers and their count). The
// engine passes them on unchanged. The blocks, both ways:
//   definitions  Count contiguous 768-byte TFieldDefinition records;
//   values       the values record of ValuesSize bytes, one slot per
//                parameter at its definition's Offset (a has-value byte and
//                the value); a BLOB slot holds the BLOB's length (4) and the
//                index (4) of its bytes in the BLOB list, never an address;
//   BLOB list    a std::vector<std::string> (ParamLongValues in,
//                ResultBlobBuffers out, with ResultBlobCount entries).
// The input blocks are the request handler's. The results belong to
// ResultStorage, which keeps them alive until the handler has sent its
// reply and drops them with the arguments.
struct TServerProcedureArgs {
  std::uint16_t ParamCount = 0;
  void* ParamDefinitions = nullptr;
  void* ParamValues = nullptr;
  std::int32_t ParamValuesSize = 0;
  const std::vector<std::string>* ParamLongValues = nullptr;
  std::uint16_t ResultParamCount = 0;
  void* ResultParamDefinitions = nullptr;
  void* ResultParamValues = nullptr;
  std::int32_t ResultParamValuesSize = 0;
  void* ResultBlobBuffers = nullptr;
  std::int32_t ResultBlobCount = 0;
  std::shared_ptr<void> ResultStorage;
};
using pServerProcedureCallback = bool (*)(void* ClientData, TDataSession* DataSession,
                                          const std::string& ProcedureName,
                                          TServerProcedureArgs& Args);

}  // namespace tarvel
