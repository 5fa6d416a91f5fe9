/*
 * Fills a category report block over the library's own bytes and reads it back by offset, once for
 * code order with an open range and once for description order with bounds and boxes switched off.
 */
#include "app/reports/core/CategoryReportBlock.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/suite/LibraryCalls.h"

namespace tarvel::reports {
namespace {

using suite::TRegDllData;

// The window's fields, byte for byte, over a fresh library block.
TEST(CategoryReportBlockTest, FieldsOfEachChoice) {
  // Choices is filled by position, in the order TCategoryReportChoices declares its members, so a
  // member added or moved there must be matched in both cases.
  struct {
    const char* Name;
    TCategoryReportChoices Choices;
    std::vector<std::pair<std::size_t, std::string>> Texts;
    std::uint8_t Order;
  } cases[] = {
      {"code order, whole range",
       {"Departamentos", "Departamentos ", false, "", "", {false, false, true}, {true, true, true, true},
        "Código ", "Descripción ", "Activo ", "Clasificacion "},
       {{7175, "Departamentos"}, {7953, "Departamentos "}, {8209, ""}, {8465, ""}, {8721, ""}, {8977, "001"},
        {12322, "Código "}, {12578, "Descripción "}, {12834, "Activo "}, {13090, "Clasificacion "}, {15394, "1111"}},
       0},
      {"description order, a range, active services",
       {"..\\otra\\Lista", "Departamentos ", true, "Alimentos", "Papelería", {true, false, false},
        {false, true, false, false}, "Código ", "Descripción ", "", ""},
       {{7175, "Lista"}, {8209, "FD_KEYDESCRIPCION"}, {8465, "Alimentos"}, {8721, "Papelería"}, {8977, "100"},
        {12834, ""}, {13090, ""}, {15394, "0100"}},
       1},
  };
  // The expected offsets are literal numbers, so they also guard the constants of CategoryBlock.
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes(suite::kRegDllDataSize);
    suite::ResetLibraryBlock(bytes.data());
    TRegDllData block(bytes.data());
    TSessionBlockValues values;
    // The session has the currency flag on, yet byte 12060 must still hold the library's value
    // after the fill, because the filler turns that flag's writing off.
    values.FlagMonedas = true;
    values.MonedaDefecto = "BS";
    FillCategoryBlock(block, values, c.Choices);
    for (const auto& [offset, text] : c.Texts) EXPECT_EQ(block.ReadText(offset), text) << c.Name << " " << offset;
    // The order is a number in one byte, not a "0"/"1" text like the status and type choices, so
    // it is read apart from Texts.
    EXPECT_EQ(block.ReadByte(9233), c.Order) << c.Name;
    // The currency flag is not this report's.
    EXPECT_EQ(block.ReadByte(12060), suite::LibraryOwnByte(12060)) << c.Name;
  }
}

}  // namespace
}  // namespace tarvel::reports
