/*
 * Checks the taxpayer lookup rules together with the HTML page reader and the text-message outbox
 * rules. Each test feeds literal text to the functions and compares the exact result, blanks
 * included, so it also fixes the odd cuts that callers see. The tests share only the sample answer
 * page and need no window or network.
 */
#include "app/config/core/TaxpayerLookup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/config/core/HtmlPage.h"
#include "app/config/core/SmsOutbox.h"

namespace tarvel::config {
namespace {

// The cases fix what is dropped and when "J" is added: "VG12" loses the G because it is second,
// "J1&rif=V2" keeps just its digits after the J, and "-" stays empty because "J" only goes before
// a digit.
TEST(NormalizarRifTest, KeepsDigitsAndALeadingUpperCaseLetter) {
  struct TCase {
    const char* In;
    const char* Out;
  } cases[] = {{"V-4711-2", "V47112"}, {"4711", "J4711"}, {"v-4711-2", "J47112"}, {"j-4711", "J4711"},
               {"", ""},               {"E", "E"},         {"VG12", "V12"},        {"J1&rif=V2", "J12"},
               {" V1", "J1"},          {"ñ1", "J1"},       {"-", ""}};
  for (const TCase& c : cases) EXPECT_EQ(NormalizarRif(c.In), c.Out) << c.In;
}

// Lower case is refused here as well as dropped by NormalizarRif, so no box turns a typed 'v' into
// 'V'.
TEST(RifKeyAcceptedTest, DigitsAndBackspaceAlwaysLettersOnlyIntoAnEmptyBox) {
  EXPECT_TRUE(RifKeyAccepted("", U'V'));
  EXPECT_TRUE(RifKeyAccepted("", U'E'));
  EXPECT_FALSE(RifKeyAccepted("J", U'E')) << "a letter after text";
  EXPECT_TRUE(RifKeyAccepted("J", U'7'));
  EXPECT_TRUE(RifKeyAccepted("J12", 8));
  EXPECT_FALSE(RifKeyAccepted("", U'v')) << "lower case as typed";
  EXPECT_FALSE(RifKeyAccepted("", U'A'));
  EXPECT_FALSE(RifKeyAccepted("", U'-'));
}

TEST(LeerRespuestaXMLTest, ValuesBetweenTheFirstTagsAndExactlySi) {
  const std::string reply =
      "<rif:Rif><rif:Nombre>COMERCIAL TARVEL, C.A.</rif:Nombre><rif:AgenteRetencionIVA>SI</rif:AgenteRetencionIVA>"
      "<rif:ContribuyenteIVA>si</rif:ContribuyenteIVA><rif:Tasa>75</rif:Tasa></rif:Rif>";
  const TRifServiceReply r = LeerRespuestaXML(reply);
  EXPECT_EQ(r.Nombre, "COMERCIAL TARVEL, C.A.");
  EXPECT_TRUE(r.Agente);
  EXPECT_FALSE(r.Contribuyente) << "\"si\" is not yes";
  EXPECT_EQ(r.Porcentaje, "75%");
  // A reply without the rate tag still yields the bare sign.
  const TRifServiceReply bare = LeerRespuestaXML("<rif:Nombre>X</rif:Nombre>");
  EXPECT_EQ(bare.Porcentaje, "%");
  EXPECT_FALSE(bare.Agente);
}

// The layout matters to the cuts: one character stands between each marker and its value, an
// entity follows the number, and a blank precedes the double break. Accented letters are written
// as their UTF-8 bytes.
const char* kAnswerPage =
    "<html><body><table><tr><td><font><b>V123456789&nbsp;JUAN P\xC3\x89REZ</b></font><br>"
    "Actividad Econ\xC3\xB3mica: COMERCIO AL POR MENOR <br><br>"
    "Condici\xC3\xB3n: CONTRIBUYENTE<br>ORDINARIO<br>"
    "La condici\xC3\xB3n de este contribuyente requiere la retenci\xC3\xB3n del 75% del impuesto causado"
    "</td></tr></table></body></html>";

TEST(LeerResultadoPaginaTest, CutsTheFourValuesAtTheirMarkers) {
  const TRifPageResult r = LeerResultadoPagina(kAnswerPage, "V123456789");
  EXPECT_FALSE(r.Unknown);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.Nombre, "JUAN P\xC3\x89REZ");
  EXPECT_EQ(r.Actividad, "COMERCIO AL POR MENOR");
  // The blank before "del impuesto causado" belongs to the cut, so the percentage ends in one.
  EXPECT_EQ(r.Porcentaje, "75% ");
  // The break between the two words is removed, not replaced.
  EXPECT_EQ(r.Condicion, "CONTRIBUYENTEORDINARIO");
  EXPECT_TRUE(LeerResultadoPagina(kAnswerPage, "v123456789").Found) << "the number in any case";
}

TEST(LeerResultadoPaginaTest, UnknownTaxpayerAndPagesWithoutTheNumber) {
  // The page holds the number too, which shows that the unknown sentence is tested first and ends
  // the reading.
  const TRifPageResult unknown =
      LeerResultadoPagina("<body>NO EXISTE EL CONTRIBUYENTE SOLICITADO V1</body>", "V1");
  EXPECT_TRUE(unknown.Unknown);
  EXPECT_FALSE(unknown.Found);
  // The literal is split after \xB3 because a hex escape takes as many hex digits as follow, and
  // the 'd' of "digo" is one.
  const TRifPageResult wrongCode = LeerResultadoPagina("<body>El c\xC3\xB3" "digo no coincide con la imagen</body>", "V1");
  EXPECT_FALSE(wrongCode.Found);
  EXPECT_EQ(wrongCode.Nombre, "");
  EXPECT_TRUE(AnswerPageArrived("<body>EL C\xC3\xB3" "DIGO NO COINCIDE CON LA IMAGEN</body>", "V1"));
  EXPECT_TRUE(AnswerPageArrived(kAnswerPage, "v123456789"));
  EXPECT_FALSE(AnswerPageArrived("<body>Espere...</body>", "V1"));
}

// The planted name would add a TAB and a line break of its own; CR and LF turn into two blanks and
// the count of five holds.
TEST(RifLookupResultTest, FiveTabsWhateverTheValuesHold) {
  const std::string planted = RifLookupResult("V1", "JUAN\tPEREZ\r\n", "", "", "");
  EXPECT_EQ(planted, "V1\tJUAN PEREZ  \t\t\t\t");
  EXPECT_EQ(RifLookupResult("", "", "", "", ""), "\t\t\t\t\t");
  EXPECT_EQ(RifLookupResult("V1", "N", "75% ", "A", "C"), "V1\tN\t75% \tA\tC\t");
}

TEST(HtmlPageTest, FormsFieldsImagesAndBodyOfATolerantRead) {
  // The page holds traps for a simple text search: a form tag inside a script and an image inside
  // a comment, neither of which may be counted. Attributes come unquoted, single-quoted and
  // double-quoted, and tags in either case.
  THtmlPage page(
      "<HTML><head><script>document.write('<form>')</script></head>"
      "<BODY onload=x()><!-- <img src=no.png> --><IMG SRC='logo.png' ID=logo>"
      "<form name=f METHOD=POST action=\"Buscar.jsp?a=1&amp;b=2\">"
      "<input name=p_rif value=J><input type=text name=codigo><input type=hidden name=t value='x y'>"
      "<input type=checkbox name=c value=1><input type=submit name=go value=Buscar>"
      "<select name=s><option>uno<option selected value=2>dos</select><textarea name=m>a &lt; b</textarea>"
      "<img src=\"captcha.jpg\" width=150 height=40></form></body></html>");
  // Stops the test here on failure, since Form(0) is dereferenced next.
  ASSERT_EQ(page.Forms().size(), 1u);
  THtmlForm& form = *page.Form(0);
  EXPECT_EQ(page.Form(1), nullptr);
  EXPECT_EQ(form.Method, "post");
  EXPECT_EQ(form.Action, "Buscar.jsp?a=1&b=2");
  EXPECT_TRUE(AsignarCampoFormulario(form, "p_rif", "V123"));
  EXPECT_TRUE(AsignarCampoFormulario(form, "codigo", "AB12"));
  EXPECT_TRUE(AsignarCampoFormulario(form, "c", "checked"));
  EXPECT_FALSE(AsignarCampoFormulario(form, "nada", "1"));
  using P = std::pair<std::string, std::string>;
  // Fields come in page order. The submit button is not sent, the check box sends its value
  // attribute "1" and not the assigned "checked", and the select sends the value of its selected
  // option.
  EXPECT_EQ(form.Submission(), (std::vector<P>{{"p_rif", "V123"}, {"codigo", "AB12"}, {"t", "x y"}, {"c", "1"},
                                               {"s", "2"}, {"m", "a < b"}}));
  // Any other value unchecks the box, so it leaves the submission: six pairs become five.
  AsignarCampoFormulario(form, "c", "yes");
  EXPECT_EQ(form.Submission().size(), 5u) << "a check box is checked only by \"checked\"";
  const auto images = page.Images();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1]->Attribute("src"), "captcha.jpg");
  // An attribute the tag lacks reads as empty text.
  EXPECT_EQ(images[1]->Attribute("id"), "");
  EXPECT_TRUE(page.HasBody());
  EXPECT_EQ(page.BodyHtml().substr(0, 8), "<!-- <im");
  EXPECT_FALSE(THtmlPage("<p>no body").HasBody());
}

TEST(SmsOutboxTest, AtMostFivePhonesTitlesWithoutTheirColon) {
  std::string seven;
  // Seven entries such as "Tel 5:@0405" and a TAB, two more than are kept.
  for (int i = 1; i <= 7; ++i) seven += "Tel " + std::to_string(i) + ":@040" + std::to_string(i) + "\t";
  const auto phones = SmsPhones(seven);
  ASSERT_EQ(phones.size(), 5u);
  EXPECT_EQ(phones[4].Title, "Tel 5");
  EXPECT_EQ(phones[4].Phone, "0405");
  EXPECT_TRUE(SmsPhones("").empty());
  // The line break and both bytes of the accented letter vanish without a blank, while '~', code
  // 126, is the last one kept.
  EXPECT_EQ(SmsText("Hola\r\nseñor, ¿ok?~"), "Holaseor, ok?~");
}

}  // namespace
}  // namespace tarvel::config
