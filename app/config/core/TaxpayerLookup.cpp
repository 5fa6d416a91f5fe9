/*
 * Brings registry numbers to one form, then cuts the taxpayer's data out of two kinds of answer:
 * the service's XML, searched as bytes, and the look-up page, decoded to code points so that
 * positions count characters. Neither is parsed; values are found between fixed markers, and a
 * missing marker gives an empty or unset value instead of an error. RifLookupResult then joins the
 * values into the TAB-separated text for the caller. Apart from the settings, which are built once
 * and shared, the functions keep no state.
 */
#include "app/config/core/TaxpayerLookup.h"

#include <cstdlib>
#include <cstring>

#include "app/shell/core/Utf8.h"
#include "platform/os/PathText.h"

namespace tarvel::config {
namespace {

// The test for 0 is needed because strchr also finds the terminating zero. The test c < 128
// rejects characters that the cast cuts down to a letter: U+0156 becomes 0x56, which is 'V'.
bool IsRifLetter(char32_t c) { return c && std::strchr("EGJPV", static_cast<char>(c)) && c < 128; }

// Both tags are searched from the start of Body, so a closing tag that stands before the opening
// one gives an empty value, not a later match.
std::string Between(const std::string& Body, const std::string& Open, const std::string& Close) {
  const auto open = Body.find(Open);
  const auto close = Body.find(Close);
  if (open == std::string::npos || close == std::string::npos) return "";
  const auto start = open + Open.size();
  return close > start ? Body.substr(start, close - start) : std::string();
}

// The page is cut as the suite's own pages were read: positions counted in
// characters from 1, 0 for "not found", and a copy that starts before the
// first character starts at it, a copy of no or negative length is empty.
using U32 = std::u32string;

std::size_t Pos(const U32& Sub, const U32& Text) {
  const auto at = Text.find(Sub);
  return at == U32::npos ? 0 : at + 1;
}

// An Index below 1 is moved to 1 without shortening Count. Callers rely on the empty result for a
// Count of 0 or less: a marker that was not found has position 0 and makes their length negative.
U32 Copy(const U32& Text, long long Index, long long Count) {
  if (Index < 1) Index = 1;
  if (Count <= 0 || Index > static_cast<long long>(Text.size())) return U32();
  return Text.substr(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
}

// Each character stays one character, so a position found in the lowered text is valid in the
// original. Accented capitals are not changed and match only themselves.
U32 Lower(const U32& Text) {
  U32 out = Text;
  for (char32_t& c : out)
    if (c >= U'A' && c <= U'Z') c += 32;
  return out;
}

U32 U(const char* Utf8Text) { return shell::Utf8::Decode(Utf8Text); }

// Removes every occurrence of What (lower-case) without regard to the case
// of A to Z.
U32 RemoveAnyCase(const U32& Text, const U32& What) {
  U32 out;
  const U32 lower = Lower(Text);
  for (std::size_t i = 0; i < Text.size();) {
    // What must come in lower case, since only Text is lowered here. Kept characters are taken
    // from Text, so the value's own capitals survive.
    if (lower.compare(i, What.size(), What) == 0) {
      i += What.size();
    } else {
      out += Text[i++];
    }
  }
  return out;
}

// Each separator becomes its own blank: a CR LF pair leaves two.
std::string Plain(std::string Value) {
  for (char& c : Value)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return Value;
}

// Marks the start of the percentage and also the end of the condition.
const char* kRetentionSentence = "La condición de este contribuyente requiere la retención del";

}  // namespace

std::string NormalizarRif(const std::string& Text) {
  const std::u32string in = shell::Utf8::Decode(Text);
  std::string kept;
  // The letter must be the first character of the input, not the first one kept: " V1" loses its V
  // at index 1 and ends as "J1". Decoding first makes the index count characters, not bytes.
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (c >= U'0' && c <= U'9') kept += static_cast<char>(c);
    else if (i == 0 && IsRifLetter(c)) kept += static_cast<char>(c);
  }
  if (!kept.empty() && kept[0] >= '0' && kept[0] <= '9') kept.insert(0, "J");
  return kept;
}

// A letter depends on the box being empty, not on where the caret stands.
bool RifKeyAccepted(const std::string& BoxText, char32_t Key) {
  if (Key == 8 || (Key >= U'0' && Key <= U'9')) return true;
  return IsRifLetter(Key) && BoxText.empty();
}

TRifServiceReply LeerRespuestaXML(const std::string& Body) {
  TRifServiceReply r;
  r.Nombre = Between(Body, "<rif:Nombre>", "</rif:Nombre>");
  r.Agente = Between(Body, "<rif:AgenteRetencionIVA>", "</rif:AgenteRetencionIVA>") == "SI";
  r.Contribuyente = Between(Body, "<rif:ContribuyenteIVA>", "</rif:ContribuyenteIVA>") == "SI";
  // The sign is added even when the rate is missing, which then reads "%".
  r.Porcentaje = Between(Body, "<rif:Tasa>", "</rif:Tasa>") + "%";
  return r;
}

std::string LowerAZ(const std::string& Text) {
  std::string out = Text;
  for (char& c : out) c = os::FoldedAscii(c);
  return out;
}

// Both sides are lowered for A to Z only, so the accented letter of the sentence has to be on the
// page exactly as written here.
bool AnswerPageArrived(const std::string& Html, const std::string& Rif) {
  const std::string lower = LowerAZ(Html);
  return lower.find(LowerAZ(Rif)) != std::string::npos ||
         lower.find(LowerAZ("EL código no coincide con la imagen")) != std::string::npos;
}

// Markers are searched in the lowered copy and values are cut from the original at the same
// positions. Each value is read on its own, so one missing marker does not stop the others.
TRifPageResult LeerResultadoPagina(const std::string& Html, const std::string& Rif) {
  TRifPageResult r;
  const U32 page = shell::Utf8::Decode(Html);
  const U32 lower = Lower(page);
  const auto has = [&](const U32& t) { return Pos(Lower(t), lower) > 0; };
  // The first character after T and the one following it.
  const auto startAfter = [&](const U32& t) {
    // Position plus length is the character right after the marker; the further 1 skips it. A
    // marker of 10 characters at position 5 gives 5 + 10 + 1 = 16, leaving out position 15,
    // normally the blank before the value.
    return static_cast<long long>(Pos(Lower(t), lower)) + static_cast<long long>(t.size()) + 1;
  };
  const auto text = [](const U32& t) { return shell::Utf8::Encode(t); };
  if (has(U("No existe el contribuyente solicitado"))) {
    r.Unknown = true;
    return r;
  }
  const U32 rif = shell::Utf8::Decode(Rif);
  // The empty test matters because an empty text is found at position 1 of every page.
  if (has(rif) && !rif.empty()) {
    const long long start = startAfter(rif);
    const long long end = static_cast<long long>(Pos(U("</b></font>"), lower));
    U32 name = Copy(page, start, end - start);
    // startAfter has already skipped the '&' of an "&nbsp;" right behind the number, so its rest,
    // "nbsp;", needs the second removal. Whole entities go first, or their '&' would be left
    // behind.
    name = RemoveAnyCase(RemoveAnyCase(name, U("&nbsp;")), U("nbsp;"));
    r.Nombre = text(name);
    r.Found = true;
  }
  if (has(U("Actividad Económica"))) {
    const long long start = startAfter(U("Actividad Económica:"));
    const U32 rest = Copy(page, start, static_cast<long long>(page.size()));
    const long long p = static_cast<long long>(Pos(U("<br><br>"), Lower(rest)));
    // p - 1 characters stand before the break; p - 2 also drops the blank there. For "COMERCIO AL
    // POR MENOR <br><br>" p is 23 and 21 characters are copied.
    r.Actividad = text(Copy(page, start, p - 2));
  }
  const U32 sentence = U(kRetentionSentence);
  if (has(sentence)) {
    const long long start = startAfter(sentence);
    const long long end = static_cast<long long>(Pos(U("del impuesto causado"), lower));
    r.Porcentaje = text(Copy(page, start, end - start));
  }
  if (has(U("Condición:"))) {
    const long long start = startAfter(U("Condición:"));
    const U32 rest = Copy(page, start, static_cast<long long>(page.size()));
    const long long p = static_cast<long long>(Pos(Lower(sentence), Lower(rest)));
    // The condition runs up to the retention sentence and is empty without it. Breaks go without a
    // blank in their place, so the words around them join.
    r.Condicion = text(RemoveAnyCase(Copy(page, start, p - 1), U("<br>")));
  }
  return r;
}

std::string RifLookupResult(const std::string& Rif, const std::string& Nombre, const std::string& Porcentaje,
                            const std::string& Actividad, const std::string& Condicion) {
  std::string out;
  for (const std::string* v : {&Rif, &Nombre, &Porcentaje, &Actividad, &Condicion}) out += Plain(*v) + '\t';
  return out;
}

}  // namespace tarvel::config

namespace tarvel::config {

TRegistrySettings& RegistrySettings() {
  // The environment is read once, at the first call; later changes to the variables have no
  // effect. Callers share this one object and can change it through the reference.
  static TRegistrySettings settings = [] {
    TRegistrySettings s;
    const char* host = std::getenv("TARVEL_RIF_HOST");
    s.Host = host && *host ? host : "contribuyente.seniat.gob.ve";
    if (const char* max = std::getenv("TARVEL_RIF_MAX_REPLY"); max && *max) {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(max, &end, 10);
      // The whole text must be a number above 0: "4096" is taken, while "4k" and "0" leave the
      // default.
      if (end && !*end && n > 0) s.MaxReplyBytes = static_cast<std::size_t>(n);
    }
    return s;
  }();
  return settings;
}

}  // namespace tarvel::config
