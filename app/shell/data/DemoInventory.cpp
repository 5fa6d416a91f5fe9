/*
 * Fills four tables of the demo company with a small set of items whose figures differ enough to
 * tell one case from another. One list of items drives both the item rows and their cost records,
 * so the two agree on codes and costs, while the composite's parts and the offers point back at
 * those items by code. The writers share no changing state and are handed out as pairs of table
 * name and function, for a caller that opens each table and passes it in.
 */
#include "app/shell/data/DemoInventory.h"

#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::shell {
namespace {

// Amounts count ten-thousandths: 15 * kUnit is 15.00 and a bare 6000 is 0.60. Percentages kept in
// currency fields use the same scale, so 9 * kUnit stands for 9 percent.
constexpr Currency kUnit = 10000;

// One row of kItems. WriteItems uses everything but Cost; WriteCosts uses only Code and Cost.
struct TDemoItem {
  const char* Code;
  const char* Description;
  int Clasificacion;
  bool Decimals;  // FI_EXISTDECIMAL
  double Capacity;
  Currency Cost;  // CostoPromedio
};

// WriteParts and the substitute in WriteItems repeat some of these codes as plain literals, so a
// code changed here must be changed there too. The composite's cost of 0 gives it a cost record
// whose prices and taxes are all 0.
const TDemoItem kItems[] = {
    {kDemoItemWithLists, "Arroz blanco 1 Kg", 0, true, 12, 15 * kUnit},
    {"ITEM002", "Arroz integral 1 Kg", 0, true, 1, 18 * kUnit},
    {"ITEM003", "Tornillo de 1/4 pulgada", 0, false, 1, 6000},  // 0.60
    {"ITEM004", "Clavo de 2 pulgadas", 0, false, 1, 2500},      // 0.25
    {kDemoComposite, "Kit de ferretería", 2, false, 1, 0},
};

void WriteItems(TTarvelTable& t) {
  for (const TDemoItem& item : kItems) {
    t.Append();
    t.FieldByName("FI_CODIGO")->SetAsString(item.Code);
    t.FieldByName("FI_DESCRIPCION")->SetAsString(item.Description);
    t.FieldByName("FI_CATEGORIA")->SetAsString(item.Clasificacion == 2 ? "CAT02" : "CAT01");
    t.FieldByName("FI_CLASIFICACION")->SetAsInteger(item.Clasificacion);
    t.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(0);
    t.FieldByName("FI_CAPACIDAD")->SetAsFloat(item.Capacity);
    t.FieldByName("FI_EXISTDECIMAL")->SetAsBoolean(item.Decimals);
    // The std::string makes this a comparison of text; two bare const char pointers would compare
    // addresses.
    const bool lists = std::string(item.Code) == kDemoItemWithLists;
    t.FieldByName("FI_OFERTAS")->SetAsBoolean(lists);
    if (lists) {
      // FI_SUSTITUTO2 is not written, so the substitutes have a gap between a code that exists and
      // one that no item has.
      t.FieldByName("FI_SUSTITUTO1")->SetAsString("ITEM002");
      t.FieldByName("FI_SUSTITUTO3")->SetAsString(kDemoUnknownItem);
    }
    t.Post();
  }
}

void WriteCosts(TTarvelTable& t) {
  for (const TDemoItem& item : kItems) {
    // Declared inside the loop and zeroed, so no item inherits bytes from the one before and
    // whatever is not set below stays 0.
    TRegCostosBuffer r{};
    SetCodigo(r.data(), item.Code);
    SetCurrency(r.data(), RegCostos::CostoActual, item.Cost);
    SetCurrency(r.data(), RegCostos::CostoPromedio, item.Cost);
    SetCurrency(r.data(), RegCostos::MontoImpuesto1, 9 * kUnit);
    SetFlag(r.data(), RegCostos::Impuesto1Porcentaje, true);
    SetFlag(r.data(), RegCostos::Impuesto1Activo, true);
    // The markup falls from 60 percent at level 1 to 10 percent at level 6. For ITEM001, cost
    // 15.00, level 1 gives a price of 24.00, a tax of 2.16 and a total of 26.16. The 9 percent in
    // the tax must match MontoImpuesto1 above, and Utilidad must match the markup used for the
    // price.
    for (int level = 1; level <= 6; ++level) {
      // The setters below take offsets relative to this level's own block, not to the start of the
      // record.
      std::uint8_t* l = r.data() + RegCostos::Level(level);
      const Currency price = item.Cost + item.Cost * (7 - level) / 10;
      const Currency tax = price * 9 / 100;
      SetFlag(l, RegNivelPrecio::UtilidadPorcentaje, true);
      SetCurrency(l, RegNivelPrecio::Utilidad, (7 - level) * 10 * kUnit);
      SetCurrency(l, RegNivelPrecio::SinImpuesto, price);
      SetCurrency(l, RegNivelPrecio::Impuesto1, tax);
      SetCurrency(l, RegNivelPrecio::Total, price + tax);
    }
    WriteItemCosts(t, item.Code, r.data());
  }
}

void WriteParts(TTarvelTable& t) {
  struct TPart {
    const char* Part;
    int Kind, Line;
    Currency Quantity, StoredCost;
    bool Visible;
  };
  // Stored in another order than their lines; ITEM003 cost 0.50 when the
  // kit was made, 0.60 now.
  const TPart parts[] = {
      {"ITEM004", 1, 2, 20 * kUnit, 2500, true},  {"ITEM002", 1, 3, 15000, 18 * kUnit, true},
      {"ITEM003", 1, 1, 10 * kUnit, 5000, true},  {"ITEM001", 2, 4, 1 * kUnit, 15 * kUnit, true},
      {"ITEM001", 1, 5, 2 * kUnit, 15 * kUnit, false},
  };
  for (const TPart& p : parts) {
    t.Append();
    t.FieldByName("FC_CODIGOC")->SetAsString(kDemoComposite);
    t.FieldByName("FC_CODIGOP")->SetAsString(p.Part);
    t.FieldByName("FC_TIPO")->SetAsInteger(p.Kind);
    t.FieldByName("FC_NOL")->SetAsInteger(p.Line);
    t.FieldByName("FC_CANTIDAD")->SetAsCurrency(p.Quantity);
    t.FieldByName("FC_LASTCOSTO")->SetAsCurrency(p.StoredCost);
    t.FieldByName("FC_USASERIALES")->SetAsBoolean(false);
    t.FieldByName("FC_USATALLAS")->SetAsBoolean(false);
    t.FieldByName("FC_USALOTES")->SetAsBoolean(false);
    t.FieldByName("FC_CLASIFICACION")->SetAsInteger(0);
    t.FieldByName("FC_VISIBLE")->SetAsBoolean(p.Visible);
    t.Post();
  }
}

void WriteOffers(TTarvelTable& t) {
  struct TOffer {
    int Line;
    const char* Description;
    int PriceKind;  // FO_TIPOPRECIO: 0 offer, 1 presentation
    int OfferKind;  // FO_TIPOOFERTA
    Currency Price, Tax1, Total;
    bool Percent;
    double Start, End;          // dates, 0 none
    double StartHour, EndHour;  // fractions of a day
    int Days;
    double Factor;
    int Type;
    bool Visible;
  };
  const TOffer offers[] = {
      {2, "Descuento fin de semana", 0, 1, 10 * kUnit, 0, 0, true, 46388, 46418, 2.5 / 24, 11.0 / 24,
       (1 << 7) | (1 << 8), 0, 8, true},
      {1, "Precio especial", 0, 0, 14 * kUnit, 12600, 152600, false, 46388, 0, 8.0 / 24, 6.0 / 24, 1 << 1, 0, 8,
       true},
      {3, "Caja de 12 unidades", 1, 1, 170 * kUnit, 153000, 1853000, false, 0, 0, 0, 0, 0, 1.5, 8, true},
      {4, "Oferta retirada", 0, 0, 12 * kUnit, 0, 12 * kUnit, false, 0, 0, 0, 0, 1 << 1, 0, 8, false},
      {5, "Oferta de otra clase", 0, 0, 13 * kUnit, 0, 13 * kUnit, false, 0, 0, 0, 0, 1 << 1, 0, 3, true},
  };
  for (const TOffer& o : offers) {
    t.Append();
    t.FieldByName("FO_PRODUCTO")->SetAsString(kDemoItemWithLists);
    t.FieldByName("FO_TIPO")->SetAsInteger(o.Type);
    t.FieldByName("FO_VISIBLE")->SetAsBoolean(o.Visible);
    t.FieldByName("FO_LINEA")->SetAsInteger(o.Line);
    t.FieldByName("FO_DESCRIPCION")->SetAsString(o.Description);
    t.FieldByName("FO_TIPOPRECIO")->SetAsInteger(o.PriceKind);
    t.FieldByName("FO_TIPOOFERTA")->SetAsInteger(o.OfferKind);
    t.FieldByName("FO_CODE")->SetAsInteger(o.PriceKind ? 1 : 0);
    t.FieldByName("FO_PRECIODESC")->SetAsCurrency(o.Price);
    t.FieldByName("FO_PORCENTCHAR")->SetAsBoolean(o.Percent);
    t.FieldByName("FO_MTOIMPUESTO1")->SetAsCurrency(o.Tax1);
    t.FieldByName("FO_MTOIMPUESTO2")->SetAsCurrency(0);
    t.FieldByName("FO_MTOTOTAL")->SetAsCurrency(o.Total);
    t.FieldByName("FO_TIPOROUND")->SetAsInteger(0);
    t.FieldByName("FO_UNDDESCARGA")->SetAsCurrency(o.PriceKind ? 12 * kUnit : kUnit);
    // A date of 0 means none, so the field is left as Append gave it instead of receiving day 0.
    // The hours below are written even when they are 0.
    if (o.Start > 0) t.FieldByName("FO_FECHAINICIO")->SetAsDateTime(o.Start);
    if (o.End > 0) t.FieldByName("FO_FECHAFINAL")->SetAsDateTime(o.End);
    t.FieldByName("FO_HORAINICIO")->SetAsDateTime(o.StartHour);
    t.FieldByName("FO_INICIOPM")->SetAsInteger(o.StartHour * 24 >= 12 ? 1 : 0);
    t.FieldByName("FO_HORAFINAL")->SetAsDateTime(o.EndHour);
    t.FieldByName("FO_FINALPM")->SetAsInteger(o.Line == 1 ? 1 : 0);
    t.FieldByName("FO_DIASSEMANAOFERTA")->SetAsInteger(o.Days);
    // Only offers carry a limit, 100 with 7 already sold; a presentation gets 0 in both.
    t.FieldByName("FO_CANTIDADLIMITADA")->SetAsFloat(o.PriceKind ? 0 : 100);
    t.FieldByName("FO_CANTIDADVENDIDA")->SetAsFloat(o.PriceKind ? 0 : 7);
    t.FieldByName("FO_STATUS")->SetAsBoolean(true);
    t.FieldByName("FO_UNICAOFERTAPRESENTACION")->SetAsBoolean(o.Line == 1);
    t.FieldByName("FO_UNICOPUNTOVENTA")->SetAsBoolean(false);
    t.FieldByName("FO_COMISION")->SetAsCurrency(o.Line == 1 ? 5 * kUnit : 0);
    t.FieldByName("FO_COMISIONPORCENT")->SetAsBoolean(o.Line == 1);
    t.FieldByName("FO_CODIGOUNICO")->SetAsString(o.PriceKind ? "7591234000128" : "");
    t.FieldByName("FO_FACTORPRECIO")->SetAsFloat(o.Factor);
    t.Post();
  }
}

}  // namespace

std::vector<TDemoWriter> InventoryDemoWriters() {
  // Adapts a writer that needs no layout to the two-argument form the list holds. The inner lambda
  // copies the function pointer, so it stays valid after this function returns.
  const auto plain = [](void (*Write)(TTarvelTable&)) {
    return [Write](TTarvelTable& Table, const TTableLayout&) { Write(Table); };
  };
  return {
      {"Sinventario", plain(WriteItems)},
      {"SFixed", plain(WriteCosts)},
      {"Scompuesto", plain(WriteParts)},
      {"SInvOferta", plain(WriteOffers)},
  };
}

}  // namespace tarvel::shell
