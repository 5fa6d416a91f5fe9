#pragma once
// The rules of the operation inquiry windows, without a screen: kind and
// status codes, the lines table of a kind, the filter texts, the user
// bounds and the key ranges of the header indexes, and the captions.
//
// Header indexes of SOperacionInv, by position (the windows count them):
//   0 primary (FTI_AUTOINCREMENT)
//   1 FTI_KEYDOCUMENTO        FTI_TIPO;FTI_STATUS;FTI_DOCUMENTO
//   2 FTI_KEYFECHA            FTI_TIPO;FTI_STATUS;FTI_FECHAEMISION
//   3 FTI_KEYPERSONACONTACTO  FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO;FTI_USER
//   4 FTI_KEYRESPONSABLE      FTI_TIPO;FTI_STATUS;FTI_RESPONSABLE
//   5..8 the same names + "SHARE", led by FTI_USER (a user's own documents)
//
// All routines are pure; texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records {

// Operation kinds (TipoOperacion).
enum TTipoOperacion : int {
  kOpTransfer = 1,
  kOpCharge = 2,
  kOpDischarge = 3,
  kOpAdjustment = 4,
  kOpPurchaseOrder = 5,
  kOpPurchase = 6,
  kOpPurchaseReturn = 7,
  kOpPurchaseDelivery = 8,
  kOpQuote = 9,
  kOpOrder = 10,
  kOpInvoice = 11,
  kOpSalesReturn = 12,
  kOpDeliveryNote = 13,
  kOpLayAway = 14,
  kOpServiceOrder = 23,
  kOpRequisition = 30,
  kOpQuoteRequest = 31,
};

// Document statuses (FTI_STATUS, FDI_STATUS).
enum TDocumentStatus : int {
  kStatusNull = 0,
  kStatusProcessed = 1,
  kStatusPending = 2,
  kStatusDeleted = 3,
  kStatusTransit = 4,
  kStatusVoided = 5,
};

bool IsSalesKind(int Kind);     // 9 .. 15
bool IsPurchaseKind(int Kind);  // 5 .. 8, 23
// The base name of the lines table of Kind: "SDetalleVenta",
// "SDetalleCompra" or "SDetalleInv".
std::string LinesTableName(int Kind);

// The six status names, index = code ("Nula" .. "Anulada."); empty for
// other codes.
std::string StatusName(int Code);
const std::vector<std::string>& StatusNames();

// One item of a radio group of kinds or statuses.
struct TCodeItem {
  int Code = 0;
  bool Checked = false;
  bool Enabled = true;
};
// The selected code: the sum of the codes of the items both checked and
// enabled (0 when none).
int SelectedCode(const std::vector<TCodeItem>& Items);

// The character after the first one of Text (its code's low byte + 1) as
// a one-character text; character 255 when Text is empty.
std::string NextKeyChar(std::string_view Text);
// Upper-cased Text followed by one blank; character 255 when Text is empty.
std::string UpKeyText(std::string_view Text);

// The user bounds of the "SHARE" indexes: 0 and 2,147,483,647, or the
// logged-in user's code twice when the window lists only his documents.
struct TUserRange {
  std::int32_t Low = 0;
  std::int32_t High = 2147483647;
};
TUserRange GetUserRange(bool SharedDocuments, const std::string& UserCode);

// The index name in force for a shared mode: Name + "SHARE" when the user
// sees only his documents, the name cut before "SHARE" otherwise.
std::string SharedIndexName(const std::string& Name, bool SharedDocuments);

// What the header filter is built from.
struct TDocumentFilterInput {
  bool FilterByUser = false;
  std::string UserCode;
  bool PendingChecked = false, ProcessedChecked = false;
  int Status = 0;  // the selected status
  // Whether the four base kind items are all checked (no kind condition).
  bool AllBaseKindsChecked = false;
  // The codes of the checked kind items, in menu order.
  std::vector<int> CheckedKinds;
};
// "(FTI_VISIBLE = True)" AND the user, status and kind conditions.
std::string DocumentFilter(const TDocumentFilterInput& Input);

// A text as a string literal of the expression language ('...', a quote
// doubled).
std::string QuotedLiteral(std::string_view Text);
// The start of the lines filter of one document: "( FDI_DOCUMENTO = '<doc>')
// AND  ( FDI_OPERACION_AUTOINCREMENT = <n>) AND ".
std::string LinesFilterPrefix(const std::string& Document, std::int32_t OperationNumber);

// A key range over a header index (values in the index's field order).
struct TKeyRange {
  std::vector<data::TVariant> Low, High;
};
// The range of index position Position (1 to 4) for kind K, status S and
// search text T; no value when the range stays as it was (position 0 or
// 5+, a date index with a text that is no date). Sales follows the sales
// window's rules (position 3 by contact text, position 4 up to Up(T));
// otherwise the inventory window's (position 3 by the user's code, 4 by
// kind and status only).
std::optional<TKeyRange> SearchKeyRange(int Position, bool SharedDocuments, TUserRange Users, int K, int S,
                                        const std::string& T, bool Sales, const std::string& UserCode,
                                        const TFormatSettings& Formats);

// The status word of a caption: " Procesadas", " Pendientes", " Tránsito",
// " Anuladas" (5 only when Voided counts), otherwise empty.
std::string StatusWord(int Status);
// "Información de " + KindTitle + StatusWord + Period, or "Información sin
// selección" when no kind is selected.
std::string InquiryCaption(int Kind, const std::string& KindTitle, int Status, const std::string& Period);

}  // namespace tarvel::records
