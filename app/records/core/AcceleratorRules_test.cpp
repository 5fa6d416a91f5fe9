#include "app/records/core/AcceleratorRules.h"

#include <gtest/gtest.h>

namespace tarvel::records {
namespace {

struct AcceleratorCase {
  const char* Caption;
  std::vector<std::string> Menu;
  const char* Expected;
};

class AcceleratorTest : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(AcceleratorTest, GoesBeforeTheFirstFreeCharacter) {
  const AcceleratorCase& c = GetParam();
  EXPECT_EQ(WithAccelerator(c.Caption, c.Menu), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceleratorTest,
    ::testing::Values(
        // An empty menu: the first character.
        AcceleratorCase{"Incluir", {}, "&Incluir"},
        // "I" and "N" taken (whatever the case they were written in): "c".
        AcceleratorCase{"Incluir", {"&Imprimir", "a&nterior"}, "In&cluir"},
        // Items without accelerator and separators take nothing.
        AcceleratorCase{"Grabar", {"-", "Salir", "&Anterior"}, "&Grabar"},
        // A letter taken in lower case counts as its capital.
        AcceleratorCase{"Salir", {"&salida"}, "S&alir"},
        // Accented letters compare by their capitals, as one character.
        AcceleratorCase{"Úbeda", {"&úlcera"}, "Ú&beda"},
        AcceleratorCase{"Búsqueda", {"&Buscar"}, "B&úsqueda"},
        // Every character taken: the "&" goes at the end.
        AcceleratorCase{"Ab", {"&a", "&B"}, "Ab&"},
        // A blank is a character like any other.
        AcceleratorCase{"A b", {"&A"}, "A& b"},
        // An empty caption in a non-empty menu.
        AcceleratorCase{"", {"&A"}, "&"}),
    [](const ::testing::TestParamInfo<AcceleratorCase>& info) { return "Case" + std::to_string(info.index); });

TEST(AcceleratorOfTest, IsTheCapitalAfterTheFirstAmpersand) {
  EXPECT_EQ(AcceleratorOf("In&cluir"), "C");
  EXPECT_EQ(AcceleratorOf("B&úsqueda"), "Ú");
  EXPECT_EQ(AcceleratorOf("Salir"), "");
  EXPECT_EQ(AcceleratorOf("Salir&"), "");
  EXPECT_EQ(AcceleratorOf("&a&b"), "A");
}

}  // namespace
}  // namespace tarvel::records
