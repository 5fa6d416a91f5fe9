#pragma once
// Small routines and types that the engine, session and database
// components share: the process-wide component objects, the conversions of
// server rights and scheduled-event days between the components' sets and
// the engine's numbers, field-definition sizes and conversions, and the
// text boundary between the components (UTF-8) and the engine
// (Windows-1252).

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/base/FieldDefinition.h"
#include "engine/base/LocaleStringList.h"
#include "engine/base/ServerTypes.h"
#include "engine/database/DataSession.h"
#include "platform/data/Fields.h"
#include "platform/data/Strings.h"

namespace tarvel {

class TTarvelEngineInstance;
class TTarvelEngine;
class TTarvelSession;

// ---- process-wide objects ---------------------------------------------------------
// The engine instance: nullptr before the first engine component exists and
// after the last one is freed.
TTarvelEngineInstance* GetEngineInstance();
// The engine component and the session named "Default" made at start-up
// (the first call makes them when static initialization has not yet).
TTarvelEngine* GetDefaultEngine();
TTarvelSession* GetDefaultEngineSession();

// ---- rights ---------------------------------------------------------------------------
// A user's rights on a server database (TDatabaseRight of the engine,
// drRead .. drRestore) and on a server procedure.
using TDatabaseRights = std::set<TDatabaseRight>;
using TProcedureRights = std::set<TProcedureRight>;

// Bit n of the word is the right of ordinal n; bits 11 to 15 are ignored.
std::uint16_t DatabaseRightsToWord(const TDatabaseRights& Rights);
TDatabaseRights WordToDatabaseRights(std::uint16_t Value);
// Bit 0 is prExecute; the other bits are ignored.
std::uint8_t ProcedureRightsToByte(const TProcedureRights& Rights);
TProcedureRights ByteToProcedureRights(std::uint8_t Value);

// ---- scheduled events -------------------------------------------------------------------
using TEventDays = std::array<bool, 7>;     // Sunday first
using TEventMonths = std::array<bool, 12>;  // January first
// md1st .. md31st, then the first .. fourth and the last given weekday.
enum TEventDayOfMonth : std::uint8_t {
  md1st = 0,
  md31st = 30,
  mdFirstDayOfWeek = 31,
  mdSecondDayOfWeek = 32,
  mdThirdDayOfWeek = 33,
  mdFourthDayOfWeek = 34,
  mdLastDayOfWeek = 35,
};
enum TEventDayOfWeek : std::uint8_t {
  wdSunday,
  wdMonday,
  wdTuesday,
  wdWednesday,
  wdThursday,
  wdFriday,
  wdSaturday
};

// The engine keeps both as 1-based bytes (1..36 and 1..7). A byte outside
// that range (which no server stores) reads as the first member.
std::uint8_t EventDayOfMonthToByte(TEventDayOfMonth Value);
TEventDayOfMonth ByteToEventDayOfMonth(std::uint8_t Value);
std::uint8_t EventDayOfWeekToByte(TEventDayOfWeek Value);
TEventDayOfWeek ByteToEventDayOfWeek(std::uint8_t Value);

// One scheduled server event as the components see it.
struct TServerEvent {
  std::string Description;
  TEventRunType RunType = rtOnce;
  TDateTime StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
  std::uint16_t Interval = 0;
  TEventDays Days{};
  TEventDayOfMonth DayOfMonth = md1st;
  TEventDayOfWeek DayOfWeek = wdSunday;
  TEventMonths Months{};
};

// ---- field definitions -------------------------------------------------------------
// Raises EDatabaseError "Invalid field size" unless Size suits DataType:
// 1..512 for the string and byte types, 0..32 for BCD, 0 for the others.
void CheckFieldDefSize(data::TFieldType DataType, std::uint16_t Size);

// The values of a dataset field definition made from an engine one.
struct TConvertedFieldDef {
  int FieldNo = 0;
  std::string FieldName, Description, Minimum, Maximum, Default;  // UTF-8
  data::TFieldType DataType = data::ftUnknown;
  int Size = 0;
  bool Required = false;
  std::uint8_t CharCase = 0;
  std::uint8_t Compression = 0;
};
TConvertedFieldDef ConvertFieldDefinition(const TFieldDefinition& Definition);

// The string list of the components' full-text calls (BuildWordList).
class TTarvelStringList : public TLocaleStringList {};

// ---- text boundary ------------------------------------------------------------------
// UTF-8 to the engine's Windows-1252 bytes; text with no Windows-1252 form
// raises EConvertError and nothing reaches the engine.
std::string ToEngine(const std::string& Utf8);
// Windows-1252 bytes to UTF-8.
std::string FromEngine(const std::string& Cp1252);
// Engine texts into a string list: cleared, then each text appended.
void AssignEngineList(const std::vector<std::string>& Source, data::TStrings& List);
std::vector<std::string> EngineList(const data::TStrings& List);

// ---- messages of the components -------------------------------------------------------
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
inline constexpr const char* SInvalidExtension = "Invalid extension";
inline constexpr const char* SEngineActive =
    "Cannot perform this operation when the engine is active";
inline constexpr const char* SEngineNotActive =
    "Cannot perform this operation when the engine is not active";
inline constexpr const char* SInvalidSessionName = "Session name '%s' is not valid";
inline constexpr const char* SSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* SSessionInactive =
    "Cannot perform this operation on an inactive session";
inline constexpr const char* SAutoSessionActive =
    "Cannot perform this operation on the active auto-session";
inline constexpr const char* SDuplicateSessionName = "Session name '%s' already exists";
inline constexpr const char* SSessionNameMissing = "Session name is missing";
inline constexpr const char* SRemoteWithServerEngine =
    "Cannot activate a remote session with the server engine";
inline constexpr const char* SAutoSessionExclusive =
    "The active auto-session can be the only active session";
inline constexpr const char* SAutoSessionExists = "This auto-session already exists";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SDatabaseNameMissing = "Database name is missing";
inline constexpr const char* SInvalidDatabaseName = "Database name '%s' is not valid";
inline constexpr const char* SDuplicateDatabaseName = "Database name '%s' already exists";
inline constexpr const char* STransactionActive = "Database '%s' already has an active transaction";
inline constexpr const char* SNoTransaction = "Database '%s' has no active transaction";

// The engine's version text shown by the components.
inline constexpr const char* kEngineVersion = "TARVEL Engine 4.32";

}  // namespace tarvel
