#pragma once
// What the voided-document inquiry shows of an archive copy: the header's
// labels filled by counter, the reason, the payments and the lines, read
// from the voided-documents folder (DocumentVoiding.h).
//
// Labels: Label1 to Label14 (index 0 to 13). The first lines go from
// label 1 on, the amounts from label 8 on; a line that is not shown clears
// the label the counter is on without advancing it.
//
// Threads: main thread only. REQUIRES the central data module connected.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/maintenance/core/VoidingRules.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::maintenance {

// Kind 1 sales, 0 purchases; radio item 0 the invoice or purchase, 1 the
// return.
int VoidedTypeCode(int Kind, int Item);

// The archive header of (type, 1, Number); 0 when none. A sales number
// zero-filled to another width than the session's (documents numbered
// before the width changed) is found too: when the exact key is missing,
// the archive's document of the type whose number equals Number once
// leading zeros are ignored on both sides (the first in key order).
std::int32_t FindVoidedDocument(int Kind, int Item, const std::string& Number);

// The operation module's tables bound to the archive for this object's
// life, so that the operations information window lists the voided
// documents: headers on the archive's SOperacionInv, the lines of every
// kind (sales, purchases, the rest) on its SDetalleInv, the parts on its
// SDetallePartes. The module's tables that were open before are closed
// first and opened again, where they were, when this goes.
class TArchiveOperationTables {
 public:
  TArchiveOperationTables();
  ~TArchiveOperationTables();
  TArchiveOperationTables(const TArchiveOperationTables&) = delete;
  TArchiveOperationTables& operator=(const TArchiveOperationTables&) = delete;

 private:
  struct TWasOpen {
    TTarvelTable* Table = nullptr;
    std::string Session, Database, File;
  };
  std::vector<TWasOpen> FWereOpen;
};

struct TVoidedItem {
  std::string Code, Description;
  double Quantity = 0, Price = 0;
};
struct TVoidedPayment {
  std::string TypeName, Description, Code, Reference;
  int Type = 0;
  Currency Amount = 0;
};
struct TVoidedDocument {
  bool Found = false;
  int Type = 0;
  std::string Number;
  std::array<std::string, 14> Labels;
  std::array<bool, 14> LabelsSet{};  // written (shown or cleared) by the header
  std::string Reason;
  std::vector<TVoidedPayment> Payments;
  Currency PaymentsTotal = 0;
  std::vector<TVoidedItem> Items;
};

// The titles the labels and payment names take from the menus.
struct TVoidedTitles {
  std::string Sellers = "Vendedores";
  std::string LayAway = "Apartados";
};

// The archive copy Autoincrement of Kind, as the inquiry shows it.
TVoidedDocument LoadVoidedDocument(int Kind, std::int32_t Autoincrement, const TVoidedTitles& Titles);

// "Otros 1" .. "Otros 4", "Efectivo", ... by payment type; empty for others.
std::string VoidedPaymentTypeName(int Type, const std::string& LayAwayTitle);

// An amount as the inquiry writes it: "%18.<Decimals>N", trimmed.
std::string VoidedAmountText(double Value, int Decimals);

}  // namespace tarvel::maintenance
