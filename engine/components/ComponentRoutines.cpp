// Shared routines of the engine, session and database components.

#include "engine/components/ComponentRoutines.h"

#include <algorithm>

#include "platform/data/DBError.h"
#include "platform/data/ValueForms.h"

namespace tarvel {

// ---- rights ---------------------------------------------------------------------------

namespace {
// Relies on drRestore being the last right. A right added after it needs this count raised, or
// both conversions below leave it out; the 16-bit word has room for 16.
constexpr int kDatabaseRightCount = drRestore + 1;  // 11
}  // namespace

// Sets one bit for each right by its ordinal: ordinals 0 and 2 give 1 + 4 = 5, and an empty set
// gives 0.
std::uint16_t DatabaseRightsToWord(const TDatabaseRights& Rights) {
  std::uint16_t word = 0;
  for (TDatabaseRight right : Rights)
    if (right < kDatabaseRightCount) word |= static_cast<std::uint16_t>(1u << right);
  return word;
}

// Tests only the known bits, so 0x0805 yields the rights of ordinals 0 and 2 while bit 11 is
// dropped. Converting that set back gives 0x0005, not the original word.
TDatabaseRights WordToDatabaseRights(std::uint16_t Value) {
  TDatabaseRights rights;
  for (int bit = 0; bit < kDatabaseRightCount; ++bit)
    if ((Value & (1u << bit)) != 0) rights.insert(static_cast<TDatabaseRight>(bit));
  return rights;
}

std::uint8_t ProcedureRightsToByte(const TProcedureRights& Rights) {
  return Rights.count(prExecute) != 0 ? 1 : 0;
}

TProcedureRights ByteToProcedureRights(std::uint8_t Value) {
  TProcedureRights rights;
  // Masks out bit 0, so 3 reads the same as 1, and 2 gives an empty set.
  if ((Value & 1) != 0) rights.insert(prExecute);
  return rights;
}

// ---- scheduled events -------------------------------------------------------------------

std::uint8_t EventDayOfMonthToByte(TEventDayOfMonth Value) {
  return static_cast<std::uint8_t>(Value + 1);
}

TEventDayOfMonth ByteToEventDayOfMonth(std::uint8_t Value) {
  // The range is checked before subtracting, as 0 would otherwise wrap round to 255 in the
  // byte-sized enum. Thus 1 gives md1st, 15 gives the unnamed value 14 for the 15th, 36 gives
  // mdLastDayOfWeek, and 0 or 37 falls back to md1st.
  if (Value < 1 || Value > mdLastDayOfWeek + 1) return md1st;
  return static_cast<TEventDayOfMonth>(Value - 1);
}

std::uint8_t EventDayOfWeekToByte(TEventDayOfWeek Value) {
  return static_cast<std::uint8_t>(Value + 1);
}

TEventDayOfWeek ByteToEventDayOfWeek(std::uint8_t Value) {
  // The bytes 1 to 7 map to wdSunday to wdSaturday; 0 and 8 both read as wdSunday.
  if (Value < 1 || Value > wdSaturday + 1) return wdSunday;
  return static_cast<TEventDayOfWeek>(Value - 1);
}

// ---- field definitions -------------------------------------------------------------

void CheckFieldDefSize(data::TFieldType DataType, std::uint16_t Size) {
  using namespace data;
  bool valid;
  switch (DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftBytes:
    case ftVarBytes:
      valid = Size >= 1 && Size <= 512;
      break;
    case ftBCD:
      // For BCD the size is the number of decimals, as ConvertFieldDefinition fills it, so 0 is
      // valid here, unlike for the strings.
      valid = Size <= 32;
      break;
    default:
      // These types have no size of their own to choose, so even a plausible one, such as 4 for an
      // integer, is refused.
      valid = Size == 0;
  }
  if (!valid) DatabaseError(SInvalidFieldSize);
}

namespace {

// A length-prefixed 8-bit text of a definition, as UTF-8; the length is
// cut to the field's room.
template <std::size_t N>
std::string ShortText(const std::uint8_t (&Field)[N]) {
  // The first byte holds the length and the other N - 1 the text. With N = 4 and a length byte of
  // 9, min(9, 3) reads 3 characters and stays inside the array.
  std::size_t length = std::min<std::size_t>(Field[0], N - 1);
  return FromEngine(std::string(reinterpret_cast<const char*>(Field + 1), length));
}

}  // namespace

// Works in two steps: the table gives a base type from the engine type, then the switch refines it
// by subtype and sets the size where the type has one. In the other cases Size stays 0, which is
// what CheckFieldDefSize expects of them.
TConvertedFieldDef ConvertFieldDefinition(const TFieldDefinition& Definition) {
  using namespace data;
  // Indexed by the engine data type 0..23.
  static constexpr TFieldType kTypes[24] = {
      ftUnknown, ftString,  ftDate,     ftBlob,     ftBoolean, ftSmallint, ftInteger,   ftFloat,
      ftBCD,     ftBytes,   ftTime,     ftDateTime, ftWord,    ftInteger,  ftUnknown,   ftVarBytes,
      ftUnknown, ftUnknown, ftLargeint, ftLargeint, ftADT,     ftArray,    ftReference, ftDataSet};
  TConvertedFieldDef result;
  result.FieldNo = Definition.FieldNum;
  result.FieldName = ShortText(Definition.FieldName);
  result.Description = ShortText(Definition.Description);
  result.Minimum = ShortText(Definition.Minimum);
  result.Maximum = ShortText(Definition.Maximum);
  result.Default = ShortText(Definition.Default);
  result.Required = Definition.Required != 0;
  result.CharCase = Definition.CharCase;
  result.Compression = Definition.Compression;
  const std::uint8_t type = Definition.DataType;
  const std::uint8_t sub = Definition.SubType;
  // The bound keeps a type above 23 from reading past the table; it becomes ftUnknown.
  result.DataType = type <= 23 ? kTypes[type] : ftUnknown;
  switch (type) {
    case 1:
    case 9:
    case 15:
      result.Size = Definition.Length;
      if (sub == 31) result.DataType = ftFixedChar;
      if (sub == 50) result.DataType = ftGuid;
      break;
    case 3:
      // The single subtypes must be tested before the range 23 to 36, because 24, 26 and 33 lie
      // inside it. So 24 gives a memo, 26 a graphic and 25 a blob; a subtype that matches none of
      // the tests keeps the table's ftBlob.
      if (sub == 22 || sub == 24 || sub == 33)
        result.DataType = ftMemo;
      else if (sub == 26)
        result.DataType = ftGraphic;
      else if (sub >= 23 && sub <= 36)
        result.DataType = ftBlob;
      break;
    case 6:
      // An engine integer with any other subtype stays the ftInteger of the table.
      if (sub == 29) result.DataType = ftAutoInc;
      break;
    case 7:
      if (sub == 21) result.DataType = ftCurrency;
      break;
    case 8:
      result.Size = Definition.Decimals;
      break;
    default:
      break;
  }
  return result;
}

// ---- text boundary ------------------------------------------------------------------

std::string ToEngine(const std::string& Utf8) { return data::ToBufferText(Utf8); }

std::string FromEngine(const std::string& Cp1252) { return data::FromBufferText(Cp1252); }

void AssignEngineList(const std::vector<std::string>& Source, data::TStrings& List) {
  // Every BeginUpdate needs its EndUpdate, so the catch block below ends the update before passing
  // the exception on. If a text fails midway, the old contents are already gone and the list holds
  // the texts added so far.
  List.BeginUpdate();
  try {
    List.Clear();
    for (const std::string& text : Source) List.Add(FromEngine(text));
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

// The reverse of AssignEngineList. A text without a Windows-1252 form raises EConvertError from
// ToEngine, so the caller gets either the whole list, in order, or nothing.
std::vector<std::string> EngineList(const data::TStrings& List) {
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(List.Count()));
  for (int i = 0; i < List.Count(); ++i) result.push_back(ToEngine(List.Get(i)));
  return result;
}

}  // namespace tarvel
