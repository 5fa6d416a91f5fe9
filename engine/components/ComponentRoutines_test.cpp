/*
 * Checks the conversions between the component layer's types and the forms the engine stores:
 * rights sets and bit words, event days and bytes, field definitions, texts and whole events. Most
 * tests walk a table of cases, and those for rights and days run each case in both directions, so
 * that the two functions of a pair stay inverse. Values outside the enumerations are tested apart,
 * since they have no way back. The conversions are plain calls that need no engine or server, and
 * no state passes between tests.
 */
#include "engine/components/ComponentRoutines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/components/ServerAdministration.h"
#include "platform/data/DBError.h"

namespace tarvel {
namespace {

using data::TFieldType;

TEST(ServerRights, DatabaseRightsConvertBitByBitAndIgnoreTheHighBits) {
  struct Case {
    TDatabaseRights Rights;
    // The expected word is the sum of one bit per right: drInsert, drDelete and drMaintain give
    // 0x002 + 0x008 + 0x100 = 0x010A.
    std::uint16_t Word;
  } cases[] = {
      {{}, 0},
      {{drRead, drRestore}, 0x0401},
      {{drInsert, drDelete, drMaintain}, 0x010A},
      {{drRead, drInsert, drUpdate, drDelete, drCreate, drAlter, drDrop, drRename, drMaintain,
        drBackup, drRestore},
       0x07FF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DatabaseRightsToWord(c.Rights), c.Word);
    EXPECT_EQ(WordToDatabaseRights(c.Word), c.Rights);
  }
  // 0xFC01 sets bit 0 and bits 10 to 15. Bit 10 is the highest that stands for a right, so bits 11
  // to 15 must vanish without an error.
  EXPECT_EQ(WordToDatabaseRights(0xFC01), (TDatabaseRights{drRead, drRestore}));
  EXPECT_EQ(WordToDatabaseRights(0xFFFF).size(), 11u);
}

TEST(ServerRights, ProcedureRightsUseBitZeroOnly) {
  EXPECT_EQ(ProcedureRightsToByte({prExecute}), 1);
  EXPECT_EQ(ProcedureRightsToByte({}), 0);
  EXPECT_EQ(ByteToProcedureRights(1), TProcedureRights{prExecute});
  // 0xFE sets every bit except bit 0, so the set must come out empty.
  EXPECT_EQ(ByteToProcedureRights(0xFE), TProcedureRights{});
  EXPECT_EQ(ByteToProcedureRights(0xFF), TProcedureRights{prExecute});
}

TEST(EventDays, TheEngineKeepsBothDaysOneHigher) {
  struct Case {
    TEventDayOfMonth Month;
    // The days of the month take bytes 1 to 31, and the entries relative to the week follow
    // directly, from 32 to 36.
    std::uint8_t MonthByte;
  } months[] = {{md1st, 1}, {md31st, 31}, {mdFirstDayOfWeek, 32}, {mdLastDayOfWeek, 36}};
  for (const Case& c : months) {
    EXPECT_EQ(EventDayOfMonthToByte(c.Month), c.MonthByte);
    EXPECT_EQ(ByteToEventDayOfMonth(c.MonthByte), c.Month);
  }
  EXPECT_EQ(EventDayOfWeekToByte(wdSunday), 1);
  EXPECT_EQ(EventDayOfWeekToByte(wdSaturday), 7);
  EXPECT_EQ(ByteToEventDayOfWeek(1), wdSunday);
  EXPECT_EQ(ByteToEventDayOfWeek(7), wdSaturday);
  // Bytes no server stores do not leave the enumerations.
  EXPECT_EQ(ByteToEventDayOfMonth(0), md1st);
  // 37 is one past the highest stored byte, 36. Both ends fall back to the first member instead of
  // throwing.
  EXPECT_EQ(ByteToEventDayOfMonth(37), md1st);
  EXPECT_EQ(ByteToEventDayOfWeek(0), wdSunday);
  EXPECT_EQ(ByteToEventDayOfWeek(8), wdSunday);
}

TEST(FieldDefSize, EachTypeTakesItsOwnSizes) {
  struct Case {
    TFieldType Type;
    std::uint16_t Size;
    // The table probes the limits from both sides: strings need 1 to 512, ftBCD accepts 0 to 32,
    // and ftInteger accepts only 0 of the sizes tried.
    bool Valid;
  } cases[] = {
      {data::ftString, 0, false},   {data::ftString, 1, true},     {data::ftString, 512, true},
      {data::ftString, 513, false}, {data::ftVarBytes, 512, true}, {data::ftGuid, 0, false},
      {data::ftBCD, 0, true},       {data::ftBCD, 32, true},       {data::ftBCD, 33, false},
      {data::ftInteger, 0, true},   {data::ftInteger, 4, false},   {data::ftMemo, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Size));
    if (c.Valid) {
      EXPECT_NO_THROW(CheckFieldDefSize(c.Type, c.Size));
    } else {
      try {
        CheckFieldDefSize(c.Type, c.Size);
        // Reached only when nothing was thrown; without it a wrongly accepted size would pass
        // unnoticed.
        ADD_FAILURE() << "accepted";
      } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Invalid field size");
      }
    }
  }
}

// Writes a length byte followed by the characters, with no terminator. The text must fit both the
// field and the one-byte length: "m" becomes 1, 'm'.
void SetShort(std::uint8_t* Field, const std::string& Text) {
  Field[0] = static_cast<std::uint8_t>(Text.size());
  std::memcpy(Field + 1, Text.data(), Text.size());
}

TEST(FieldDefinitionConversion, TypesAndSizesFollowTheEngineTypeAndSubType) {
  struct Case {
    std::uint8_t Type, SubType;
    std::uint16_t Length;
    std::uint8_t Decimals;
    TFieldType Expected;
    // Size comes from Length for strings and bytes and from Decimals for ftBCD. Other types give 0
    // even when Length is set, as with the 4 of an integer.
    int Size;
  } cases[] = {
      {1, 0, 30, 0, data::ftString, 30},    {1, 31, 10, 0, data::ftFixedChar, 10},
      {1, 50, 38, 0, data::ftGuid, 38},     {9, 0, 16, 0, data::ftBytes, 16},
      {15, 0, 40, 0, data::ftVarBytes, 40}, {3, 26, 0, 0, data::ftGraphic, 0},
      {3, 22, 0, 0, data::ftMemo, 0},       {3, 33, 0, 0, data::ftMemo, 0},
      {3, 30, 0, 0, data::ftBlob, 0},       {3, 0, 0, 0, data::ftBlob, 0},
      {6, 29, 4, 0, data::ftAutoInc, 0},    {6, 0, 4, 0, data::ftInteger, 0},
      {7, 21, 8, 0, data::ftCurrency, 0},   {7, 0, 8, 0, data::ftFloat, 0},
      {8, 0, 0, 4, data::ftBCD, 4},         {12, 0, 2, 0, data::ftWord, 0},
      {13, 0, 4, 0, data::ftInteger, 0},    {14, 0, 0, 0, data::ftUnknown, 0},
      {18, 0, 8, 0, data::ftLargeint, 0},   {19, 0, 8, 0, data::ftLargeint, 0},
      {23, 0, 0, 0, data::ftDataSet, 0},    {24, 0, 0, 0, data::ftUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.SubType));
    TFieldDefinition d{};
    d.DataType = c.Type;
    d.SubType = c.SubType;
    d.Length = c.Length;
    d.Decimals = c.Decimals;
    TConvertedFieldDef f = ConvertFieldDefinition(d);
    EXPECT_EQ(f.DataType, c.Expected);
    EXPECT_EQ(f.Size, c.Size);
  }
}

TEST(FieldDefinitionConversion, TextsComeBackAsUtf8AndFlagsAsTheyAre) {
  TFieldDefinition d{};
  d.FieldNum = 7;
  d.DataType = 1;
  d.Length = 20;
  SetShort(d.FieldName, "A\xF1o");  // "Año"
  SetShort(d.Description, "Descripci\xF3n");
  SetShort(d.Minimum, "a");
  SetShort(d.Maximum, "z");
  SetShort(d.Default, "m");
  d.Required = 1;
  d.CharCase = 2;
  d.Compression = 6;
  TConvertedFieldDef f = ConvertFieldDefinition(d);
  EXPECT_EQ(f.FieldNo, 7);
  EXPECT_EQ(f.FieldName, "A\xC3\xB1o");
  EXPECT_EQ(f.Description, "Descripci\xC3\xB3n");
  // One comparison covers three fields, because any swap among them would change the order of the
  // letters.
  EXPECT_EQ(f.Minimum + f.Maximum + f.Default, "azm");
  EXPECT_TRUE(f.Required);
  EXPECT_EQ(f.CharCase, 2);
  EXPECT_EQ(f.Compression, 6);
}

TEST(EngineText, TextWithoutAWindows1252FormNeverReachesTheEngine) {
  EXPECT_EQ(ToEngine("Peque\xC3\xB1o \xE2\x82\xAC"), "Peque\xF1o \x80");
  EXPECT_EQ(FromEngine("Peque\xF1o \x80"), "Peque\xC3\xB1o \xE2\x82\xAC");
  // Such text must raise an error, not be stored with a substitute character.
  EXPECT_THROW(ToEngine("\xE4\xB8\xAD"), data::EConvertError);  // a CJK character
}

TEST(EventConversion, DaysMoveByOneAndTheRestPassesUnchanged) {
  TServerEvent event;
  event.Description = "Copia \xC3\xB1";
  event.RunType = rtMonthly;
  event.StartDate = 45000;
  event.EndTime = 0.5;
  event.Interval = 3;
  event.Days[6] = true;
  event.DayOfMonth = mdLastDayOfWeek;
  event.DayOfWeek = wdFriday;
  event.Months[11] = true;
  TEventSettings engine = ToEngineEvent(event);
  EXPECT_EQ(engine.Description, "Copia \xF1");
  // Both days are one higher than their enumeration values, so wdFriday, the sixth day counted
  // from Sunday, is stored as 6. RunType gets no such shift.
  EXPECT_EQ(engine.DayOfMonth, 36);
  EXPECT_EQ(engine.DayOfWeek, 6);
  EXPECT_EQ(engine.RunType, 4);
  TServerEvent back = FromEngineEvent(engine);
  EXPECT_EQ(back.Description, event.Description);
  EXPECT_EQ(back.DayOfMonth, mdLastDayOfWeek);
  EXPECT_EQ(back.DayOfWeek, wdFriday);
  EXPECT_EQ(back.StartDate, 45000);
  EXPECT_EQ(back.EndTime, 0.5);
  EXPECT_EQ(back.Interval, 3);
  EXPECT_EQ(back.Days, event.Days);
  EXPECT_EQ(back.Months, event.Months);
}

}  // namespace
}  // namespace tarvel
