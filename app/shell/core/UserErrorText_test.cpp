/*
 * Runs UserErrorText over a table of raised texts and the texts the user should see, covering
 * quoted conversion errors, errors that name a field, and texts that must come back unchanged.
 */
#include "app/shell/core/UserErrorText.h"

#include <gtest/gtest.h>

namespace tarvel::shell {
namespace {

// The row with quotes inside its value holds the English words twice; only the tail at the end is
// replaced, which leaves the first occurrence as typed. The row starting with 200 has no leading
// quote and so takes the range branch, where " to " becomes " a ".
TEST(UserErrorTextTest, ConversionTextsAreGivenInSpanishAndOthersStay) {
  const struct {
    const char* Raised;
    const char* Shown;
  } cases[] = {
      {"'' is not a valid date", "'' no es una fecha válida"},
      {"'31/02/2024' is not a valid date", "'31/02/2024' no es una fecha válida"},
      {"'25:00' is not a valid time", "'25:00' no es una hora válida"},
      {"'x y' is not a valid date and time", "'x y' no es una fecha y hora válida"},
      {"'abc' is not a valid integer value", "'abc' no es un número entero válido"},
      {"'1,2,3' is not a valid floating point value", "'1,2,3' no es un número válido"},
      {"'x' is not a valid money amount", "'x' no es un monto válido"},
      {"'yes' is not a valid boolean", "'yes' no es un valor lógico válido"},
      {"'si' is not a valid boolean value for field 'Activo'",
       "'si' no es un valor lógico válido para el campo 'Activo'"},
      {"200 is not a valid value for field 'Nivel'. The allowed range is 1 to 99",
       "200 no es un valor válido para el campo 'Nivel'. El rango permitido es de 1 a 99"},
      // the value keeps its own quotes and words
      {"'it's not a valid date' is not a valid date", "'it's not a valid date' no es una fecha válida"},
      // anything else comes back as it was
      {"Cannot perform this operation on a closed dataset", "Cannot perform this operation on a closed dataset"},
      {"Fecha inválida.", "Fecha inválida."},
      {"", ""},
  };
  // The raised text is printed on failure to tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(UserErrorText(c.Raised), c.Shown) << c.Raised;
}

}  // namespace
}  // namespace tarvel::shell
