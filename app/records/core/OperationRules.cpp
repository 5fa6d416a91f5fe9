/*
 * Works out the texts, codes and key ranges with which the inquiry windows select and title
 * documents. Nothing here touches a table: callers pass in the choices made on screen and apply
 * the results to their own cursors. SearchKeyRange is the centre, drawing its upper bounds from
 * NextKeyChar and UpKeyText and its user bounds from a TUserRange such as GetUserRange returns.
 * The user bounds and SharedIndexName must be given the same shared mode, or the key values will
 * not line up with the index fields.
 */
#include "app/records/core/OperationRules.h"

#include "app/records/core/TextRules.h"
#include "platform/os/DateTimeFormat.h"

namespace tarvel::records {

namespace {

// The UTF-8 form of one character code (0 .. 255).
std::string CharText(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else {
    // Two bytes cover codes 128 to 255: 241 (ñ) becomes 0xC3 0xB1.
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return out;
}

// The code of the first UTF-8 character of Text.
char32_t FirstChar(std::string_view Text) {
  // Text must not be empty; NextKeyChar checks that first. A sequence cut short, or one of four
  // bytes, gives its first byte as the code.
  const auto b = static_cast<unsigned char>(Text[0]);
  if (b < 0x80 || Text.size() < 2) return b;
  if ((b & 0xE0) == 0xC0) return ((b & 0x1F) << 6) | (static_cast<unsigned char>(Text[1]) & 0x3F);
  if ((b & 0xF0) == 0xE0 && Text.size() >= 3)
    return ((b & 0x0F) << 12) | ((static_cast<unsigned char>(Text[1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(Text[2]) & 0x3F);
  return b;
}

std::optional<TDateTime> ReadDate(const std::string& Text, const TFormatSettings& Formats) {
  TDateTime d = 0;
  if (!TryStrToDate(Text, d, Formats)) return std::nullopt;
  return d;
}

}  // namespace

bool IsSalesKind(int Kind) { return Kind >= 9 && Kind <= 15; }
bool IsPurchaseKind(int Kind) { return (Kind >= 5 && Kind <= 8) || Kind == 23; }

std::string LinesTableName(int Kind) {
  if (IsSalesKind(Kind)) return "SDetalleVenta";
  if (IsPurchaseKind(Kind)) return "SDetalleCompra";
  return "SDetalleInv";
}

const std::vector<std::string>& StatusNames() {
  // The position in the list is the code, so the order must follow TDocumentStatus.
  static const std::vector<std::string> names = {"Nula",       "Procesada.", "Pendiente.",
                                                 "Eliminada.", "Tránsito.",  "Anulada."};
  return names;
}

std::string StatusName(int Code) {
  return Code >= 0 && Code < static_cast<int>(StatusNames().size()) ? StatusNames()[Code] : std::string();
}

int SelectedCode(const std::vector<TCodeItem>& Items) {
  // The sum equals a code only while one item counts; codes 1 and 2 together would give 3, which
  // is a different status.
  int sum = 0;
  for (const TCodeItem& i : Items)
    if (i.Checked && i.Enabled) sum += i.Code;
  return sum;
}

std::string NextKeyChar(std::string_view Text) {
  if (Text.empty()) return CharText(255);
  // "FAC" gives "G". The masks keep the result within the 0 to 255 that CharText takes.
  return CharText(((FirstChar(Text) & 0xFF) + 1) & 0xFF);
}

std::string UpKeyText(std::string_view Text) {
  if (Text.empty()) return CharText(255);
  return UpperText(Text) + " ";
}

TUserRange GetUserRange(bool SharedDocuments, const std::string& UserCode) {
  TUserRange r;
  if (SharedDocuments) return r;
  std::string code = UserCode;
  while (!code.empty() && code.front() == ' ') code.erase(code.begin());
  while (!code.empty() && code.back() == ' ') code.pop_back();
  if (code.empty()) return r;
  try {
    // Both bounds are assigned only once stoi has succeeded, so a failure leaves the full range of
    // 0 to 2147483647.
    r.Low = r.High = std::stoi(code);
  } catch (...) {
    // a code that is no number leaves every user in the range
  }
  return r;
}

std::string SharedIndexName(const std::string& Name, bool SharedDocuments) {
  const auto at = Name.find("SHARE");
  // With SharedDocuments false, FTI_KEYFECHA becomes FTI_KEYFECHASHARE; with true it is cut back.
  // A name already in the wanted form is returned unchanged, so repeated calls do no harm.
  if (!SharedDocuments) return at == std::string::npos ? Name + "SHARE" : Name;
  return at == std::string::npos ? Name : Name.substr(0, at);
}

std::string DocumentFilter(const TDocumentFilterInput& In) {
  std::string filter = "(FTI_VISIBLE = True)";
  if (In.FilterByUser && !In.UserCode.empty()) filter += " AND (FTI_USER = " + In.UserCode + ")";
  // With both boxes checked no single status describes the choice, so the condition is left out.
  if (!(In.PendingChecked && In.ProcessedChecked))
    filter += " AND (FTI_STATUS  = " + std::to_string(In.Status) + ")";
  if (!In.AllBaseKindsChecked) {
    std::string kinds;
    // Each kind ends in OR, and the closing FTI_TIPO = 0 completes the expression. Kinds 9 and 11
    // give 9 OR 11 OR 0; no kinds leave just the 0.
    for (int k : In.CheckedKinds) kinds += "(FTI_TIPO  = " + std::to_string(k) + ") OR ";
    if (!kinds.empty()) filter += " AND ( " + kinds + "(FTI_TIPO  = 0))";
    else filter += " AND ( FTI_TIPO  = 0)";
  }
  return filter;
}

std::string QuotedLiteral(std::string_view Text) {
  std::string out = "'";
  for (char c : Text) {
    if (c == '\'') out += "''";
    else out.push_back(c);
  }
  return out + "'";
}

std::string LinesFilterPrefix(const std::string& Document, std::int32_t OperationNumber) {
  // Ends in AND, so the caller must append a further condition.
  return "( FDI_DOCUMENTO = " + QuotedLiteral(Document) + ") AND  ( FDI_OPERACION_AUTOINCREMENT = " +
         std::to_string(OperationNumber) + ") AND ";
}

std::optional<TKeyRange> SearchKeyRange(int Position, bool Shared, TUserRange Users, int K, int S,
                                        const std::string& T, bool Sales, const std::string& UserCode,
                                        const TFormatSettings& Formats) {
  using data::TVariant;
  TKeyRange r;
  // Both bounds start with the same kind and status, which confines the range to these; the cases
  // below add the search value as the next index field.
  std::vector<TVariant> low{TVariant(K), TVariant(S)}, high{TVariant(K), TVariant(S)};
  switch (Position) {
    case 1:
      // For T = "fac" the range runs from "fac" to "G".
      low.emplace_back(T);
      high.emplace_back(NextKeyChar(UpperText(T)));
      break;
    case 2: {
      const std::string sep(1, Formats.DateSeparator);
      // The far end is built with the separator in force so that Formats can read it. If it
      // cannot, there is no range.
      const auto end = ReadDate("31" + sep + "12" + sep + "6000", Formats);
      if (!end) return std::nullopt;
      // An empty text adds no lower date, so the range opens at the first document of that kind
      // and status.
      if (!T.empty()) {
        const auto from = ReadDate(T, Formats);
        if (!from) return std::nullopt;
        low.push_back(TVariant::FromDate(*from));
      }
      high.push_back(TVariant::FromDate(*end));
      break;
    }
    case 3:
      if (Sales) {
        low.emplace_back(T);
        high.emplace_back(NextKeyChar(UpperText(T)));
      } else if (Shared) {
        // the user's code leads this range, as text
        low.insert(low.begin(), TVariant(UserCode));
        high.insert(high.begin(), TVariant(UserCode));
      }
      break;
    case 4:
      if (Sales) {
        low.emplace_back(T);
        // For T = "ana" the upper bound is "ANA " with its blank, narrower than the next-letter
        // bound of position 3.
        high.emplace_back(UpKeyText(T));
      }
      break;
    default:
      return std::nullopt;
  }
  if (!Shared) {
    // Done last because the user leads the SHARE indexes. User 5, kind 11, status 1 and text "A"
    // at position 1 give 5, 11, 1, "A" up to 5, 11, 1, "B".
    low.insert(low.begin(), TVariant(static_cast<int>(Users.Low)));
    high.insert(high.begin(), TVariant(static_cast<int>(Users.High)));
  }
  r.Low = std::move(low);
  r.High = std::move(high);
  return r;
}

std::string StatusWord(int Status) {
  switch (Status) {
    case 1: return " Procesadas";
    case 2: return " Pendientes";
    case 4: return " Tránsito";
    case 5: return " Anuladas";
    default: return {};
  }
}

std::string InquiryCaption(int Kind, const std::string& KindTitle, int Status, const std::string& Period) {
  if (Kind == 0) return "Información sin selección";
  // The parts are joined without separators: StatusWord brings its own leading blank, and Period
  // has to do the same.
  return "Información de " + KindTitle + StatusWord(Status) + Period;
}

}  // namespace tarvel::records
