// The price exchange's demo rows: an offer and two presentations of
// ITEM002 and the same offer of ITEM003, beside the offers of ITEM001.

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoInventory.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::shell {

namespace {

// FO_LINEA counts within an item, so ITEM003 starts again at 1 after the three lines of ITEM002.
// Rows are appended without a search, so these item and line pairs must be new to the table.
void WritePriceExchangeOffers(TTarvelTable& t) {
  struct TPriceOfferRow {
    const char* Item;
    int Line;
    const char* Description;
    int PriceKind;  // 0 offer, 1 presentation
    Currency Price, Total;
  };
  // Currency has four implied decimals: 16 * 10000 stores 160000, a price of 16.00.
  constexpr Currency kOfferUnit = 10000;
  static const TPriceOfferRow rows[] = {
      {"ITEM002", 1, "Precio especial", 0, 16 * kOfferUnit, 16 * kOfferUnit},
      {"ITEM002", 2, "Caja de 6 unidades", 1, 90 * kOfferUnit, 90 * kOfferUnit},
      {"ITEM002", 3, "Bulto de 24 unidades", 1, 340 * kOfferUnit, 340 * kOfferUnit},
      {"ITEM003", 1, "Precio especial", 0, 9 * kOfferUnit, 9 * kOfferUnit},
  };
  for (const TPriceOfferRow& r : rows) {
    t.Append();
    t.FieldByName("FO_PRODUCTO")->SetAsString(r.Item);
    t.FieldByName("FO_TIPO")->SetAsInteger(8);
    t.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FO_LINEA")->SetAsInteger(r.Line);
    t.FieldByName("FO_DESCRIPCION")->SetAsString(r.Description);
    t.FieldByName("FO_TIPOPRECIO")->SetAsInteger(r.PriceKind);
    t.FieldByName("FO_TIPOOFERTA")->SetAsInteger(0);
    // Takes the same number as FO_TIPOPRECIO, so an offer has 0 in both fields and a presentation
    // 1.
    t.FieldByName("FO_CODE")->SetAsInteger(r.PriceKind);
    t.FieldByName("FO_PRECIODESC")->SetAsCurrency(r.Price);
    t.FieldByName("FO_PORCENTCHAR")->SetAsBoolean(false);
    t.FieldByName("FO_MTOTOTAL")->SetAsCurrency(r.Total);
    t.FieldByName("FO_UNDDESCARGA")->SetAsCurrency(r.PriceKind ? 6 * kOfferUnit : kOfferUnit);
    t.FieldByName("FO_STATUS")->SetAsBoolean(true);
    t.FieldByName("FO_FACTORPRECIO")->SetAsFloat(0);
    t.Post();
  }
}

}  // namespace

// The lambda captures nothing and leaves the layout unused, so the returned writer can be kept and
// run later. It needs the table open and ready for Append.
std::vector<TDemoWriter> PriceExchangeDemoWriters() {
  return {{"SInvOferta", [](TTarvelTable& Table, const TTableLayout&) { WritePriceExchangeOffers(Table); }}};
}

}  // namespace tarvel::shell
