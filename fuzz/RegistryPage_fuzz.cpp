// Pages and replies of the taxpayer registry, of any content: the HTML
// reader reads them to the end, a form's submission holds only its named
// fields, the answer page's cuts and the service reply's values come out
// without an exception, and the lookup's result always holds five TABs.
//
// Input: the page's bytes (taken as UTF-8, as the client hands them on).
#include <algorithm>
#include <string>

#include "app/config/core/HtmlPage.h"
#include "app/config/core/TaxpayerLookup.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel::config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  THtmlPage page(text);
  for (THtmlForm& form : page.Forms()) {
    AsignarCampoFormulario(form, "p_rif", "V123");
    for (const auto& [name, value] : form.Submission())
      if (name.empty()) __builtin_trap();
  }
  for (const THtmlElement* img : page.Images())
    if (img->Tag != "img") __builtin_trap();
  const TRifPageResult r = LeerResultadoPagina(page.HasBody() ? page.BodyHtml() : text, "V123");
  const TRifServiceReply x = LeerRespuestaXML(text);
  const std::string result = RifLookupResult("V123", r.Nombre, r.Porcentaje.value_or(""), r.Actividad.value_or(""),
                                             x.Nombre);
  if (std::count(result.begin(), result.end(), '\t') != 5) __builtin_trap();
  return 0;
}
