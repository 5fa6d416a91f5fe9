#pragma once
// The rules of the taxpayer-registry lookup (the window is
// app/config/ui/Tk7GetXMLRIFSeniat.h): the registry number's form, the
// reading of the registry service's XML reply and of the look-up page's
// answer, and the result text handed back to the calling window.
//
// The registry number: one leading letter of E, G, J, P or V, then digits.

#include <optional>
#include <string>

namespace tarvel::config {

// The number brought to its form: digits kept, a letter E G J P V kept
// only as the first character, everything else dropped; a number that
// begins with a digit gets "J" in front.
std::string NormalizarRif(const std::string& Text);

// Whether the entry boxes take Key (a character as typed; 8 is
// backspace) while they hold BoxText: backspace and digits always, the
// upper-case letters E G J P V only into an empty box.
bool RifKeyAccepted(const std::string& BoxText, char32_t Key);

// The registry service's reply, read as plain text: each value is the text
// between the first opening and the first closing tag (empty when either
// is missing).
struct TRifServiceReply {
  std::string Nombre;      // <rif:Nombre>
  bool Agente = false;     // <rif:AgenteRetencionIVA> is exactly "SI"
  bool Contribuyente = false;  // <rif:ContribuyenteIVA> is exactly "SI"
  std::string Porcentaje;  // <rif:Tasa> + "%"
};
TRifServiceReply LeerRespuestaXML(const std::string& Body);

// The text with the letters A to Z lower-cased and nothing else changed.
std::string LowerAZ(const std::string& Text);

// Whether the answer page's body (Html) is there: it holds the number
// looked up or the page's "wrong image code" sentence.
bool AnswerPageArrived(const std::string& Html, const std::string& Rif);

// The look-up page's answer read from its body (Html) for the number Rif.
struct TRifPageResult {
  bool Unknown = false;  // "No existe el contribuyente solicitado" on the page
  bool Found = false;    // the number is on the page; Nombre read
  std::string Nombre;
  // Each set when the page holds its marker.
  std::optional<std::string> Actividad, Porcentaje, Condicion;
};
TRifPageResult LeerResultadoPagina(const std::string& Html, const std::string& Rif);

// The RIF lookup result: number, name, percentage, activity and condition,
// each followed by one TAB. TAB, CR and LF inside a value become blanks, so
// the result always holds exactly five TABs.
std::string RifLookupResult(const std::string& Rif, const std::string& Nombre, const std::string& Porcentaje,
                            const std::string& Actividad, const std::string& Condicion);

}  // namespace tarvel::config

namespace tarvel::config {

// Where the registry is reached. The registry speaks plain HTTP: numbers
// and answers travel in clear.
struct TRegistrySettings {
  // host[:port] of the registry service and its look-up page;
  // $TARVEL_RIF_HOST when set.
  std::string Host;
  // A reply longer than this is a failed try; $TARVEL_RIF_MAX_REPLY bytes
  // when set.
  std::size_t MaxReplyBytes = 1 << 20;
};
TRegistrySettings& RegistrySettings();

inline constexpr const char* kRifServicePath = "/getContribuyente/getrif";
inline constexpr const char* kRifPagePath = "/BuscaRif/BuscaRif.jsp";
inline constexpr int kRegistryTimeoutMs = 5000;

}  // namespace tarvel::config
