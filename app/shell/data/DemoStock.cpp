/*
 * Supplies demo rows for costs, lots and warehouse stock, with figures chosen so that results can
 * be checked by hand. StockDemoWriters pairs six tables with their writers; kStockItems feeds both
 * the item rows and the cost rows, and kLots feeds the lot rows. The stock rows repeat the item
 * codes, warehouse codes and lot numbers of the other writers, so these have to be changed
 * together.
 */
#include "app/shell/data/DemoStock.h"

#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::shell {
namespace {

// One whole unit of Currency, which carries four decimals: 80 * kStockUnit is 800000, and a plain
// 48000 in the tables below means 4.80.
constexpr Currency kStockUnit = 10000;

// Handling is 1 for the lot item, 0 for the plain one and 2 for the matrix one; StockWriteItems
// derives the category, the capacity and the expiry flag from it.
struct TStockItem {
  const char* Code;
  const char* Description;
  int Handling;  // FI_MANEJOINVENTARIO
  bool ByWarehouse;
  Currency Cost;
};

const TStockItem kStockItems[] = {
    {kStockDemoLotItem, "Jarabe para la tos 120 ml", 1, false, 80 * kStockUnit},
    {kDemoWarehouseItem, "Pintura blanca galón", 0, true, 5 * kStockUnit},
    {kStockDemoMatrixItem, "Camisa de algodón", 2, true, 12 * kStockUnit},
};

// Skips a field the table does not have, so the same writer serves tables with and without it.
void SetIfPresent(TTarvelTable& t, const char* Field, bool Value) {
  if (data::TField* f = t.FindField(Field)) f->SetAsBoolean(Value);
}

// Only the plain item gets a capacity of 8 rather than 1, and only the lot item is marked as
// having expiry dates.
void StockWriteItems(TTarvelTable& t) {
  for (const TStockItem& item : kStockItems) {
    t.Append();
    t.FieldByName("FI_CODIGO")->SetAsString(item.Code);
    t.FieldByName("FI_DESCRIPCION")->SetAsString(item.Description);
    t.FieldByName("FI_CATEGORIA")->SetAsString(item.Handling == 2 ? "CAT03" : "CAT01");
    t.FieldByName("FI_CLASIFICACION")->SetAsInteger(0);
    t.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(item.Handling);
    t.FieldByName("FI_CAPACIDAD")->SetAsFloat(item.Handling == 0 ? 8 : 1);
    t.FieldByName("FI_EXISTDECIMAL")->SetAsBoolean(false);
    t.FieldByName("FI_VENCIMIENTOS")->SetAsBoolean(item.Handling == 1);
    SetIfPresent(t, "FI_DEPOSITOS", item.ByWarehouse);
    SetIfPresent(t, "FI_STATUS", true);
    t.Post();
  }
}

// Works in two steps for each item: WriteItemCosts stores the cost record, then the row is edited
// to add the stock figures.
void StockWriteFixed(TTarvelTable& t) {
  for (const TStockItem& item : kStockItems) {
    TRegCostosBuffer r{};
    SetCurrency(r.data(), RegCostos::CostoActual, item.Cost);
    SetCurrency(r.data(), RegCostos::CostoPromedio, item.Cost);
    // With the percentage flag set below, this 12 is a rate and not an amount.
    SetCurrency(r.data(), RegCostos::MontoImpuesto1, 12 * kStockUnit);
    SetFlag(r.data(), RegCostos::Impuesto1Porcentaje, true);
    SetFlag(r.data(), RegCostos::Impuesto1Activo, true);
    for (int level = 1; level <= 6; ++level) {
      std::uint8_t* l = r.data() + RegCostos::Level(level);
      // Cost plus 25 percent, the same at all six levels. Multiplying first keeps the fraction:
      // for the paint, 50000 * 5 / 4 is 62500 (6.25), the tax 7500 (0.75) and the total 70000
      // (7.00).
      const Currency price = item.Cost * 5 / 4;
      SetCurrency(l, RegNivelPrecio::Utilidad, 25 * kStockUnit);
      SetFlag(l, RegNivelPrecio::UtilidadPorcentaje, true);
      SetCurrency(l, RegNivelPrecio::SinImpuesto, price);
      SetCurrency(l, RegNivelPrecio::Impuesto1, price * 12 / 100);
      SetCurrency(l, RegNivelPrecio::Total, price + price * 12 / 100);
    }
    WriteItemCosts(t, item.Code, r.data());
    // The row is looked up by "B" and the item code, so it has to exist by now; that is why the
    // costs are written first.
    t.FindKey({data::TVariant(std::string("B")), data::TVariant(std::string(item.Code))});
    t.Edit();
    // Figures and field names are paired by position, so 7 is the delivery days, the one figure
    // stored as an integer.
    const double figures[] = {4, 3, 2, 1, 50, 7, 12};
    const char* fields[] = {"FX_EXISTENCIAORDENCOMPRA", "FX_EXISTENCIAPEDIDO", "FX_EXISTENCIAAPARTADA",
                            "FX_EXISTENCIAMINIMA",      "FX_EXISTENCIAMAXIMA", "FX_DIASENTREGA",
                            "FX_COMPRASANO"};
    for (int i = 0; i < 7; ++i) {
      if (std::string(fields[i]) == "FX_DIASENTREGA")
        t.FieldByName(fields[i])->SetAsInteger(static_cast<int>(figures[i]));
      else
        t.FieldByName(fields[i])->SetAsFloat(figures[i]);
    }
    t.Post();
  }
}

// Key is stored in FL_RANDOM, and the stock rows name their lot by the same number: 101 for B-100,
// 202 for BL-200.
struct TDemoLot {
  const char* Lot;
  int Key;
  bool Visible;
  Currency Cost, Price, Tax1, Total, Imported;
};
// B-100's total disagrees with its price and tax (120 against 112); BL-200
// is priced by its import price; C-300 is not listed.
const TDemoLot kLots[] = {
    {"B-100", 101, true, 80 * kStockUnit, 100 * kStockUnit, 12 * kStockUnit, 120 * kStockUnit, 0},
    {"BL-200", 202, true, 40 * kStockUnit, 50 * kStockUnit, 6 * kStockUnit, 56 * kStockUnit, 10 * kStockUnit},
    {"C-300", 303, false, 30 * kStockUnit, 40 * kStockUnit, 48000, 448000, 0},
};

void StockWriteLots(TTarvelTable& t) {
  for (const TDemoLot& lot : kLots) {
    t.Append();
    t.FieldByName("FL_CODIGO")->SetAsString(kStockDemoLotItem);
    t.FieldByName("FL_TIPO")->SetAsInteger(3);
    t.FieldByName("FL_VISIBLE")->SetAsBoolean(lot.Visible);
    t.FieldByName("FL_LOTE")->SetAsString(lot.Lot);
    t.FieldByName("FL_VENCIMIENTO")->SetAsDateTime(lot.Key == 101 ? 46753 : 0);  // 1 Jan 2028
    t.FieldByName("FL_COSTO")->SetAsCurrency(lot.Cost);
    // Only BL-200 has an import price: its import cost 8 plus the 25 percent below gives the 10 in
    // kLots.
    t.FieldByName("FL_COSTOIMPORTADO")->SetAsCurrency(lot.Imported > 0 ? 8 * kStockUnit : 0);
    t.FieldByName("FL_RANDOM")->SetAsInteger(lot.Key);
    t.FieldByName("FL_STATUS")->SetAsBoolean(true);
    t.FieldByName("FL_UTILIDAD")->SetAsCurrency(20 * kStockUnit);
    // For B-100 the profit of 20 is an amount, so cost 80 plus 20 gives its price of 100; for the
    // other lots the flag makes it a percentage.
    t.FieldByName("FL_PORCENTUTILIDAD")->SetAsBoolean(lot.Key != 101);
    t.FieldByName("FL_UTILIDADIMPORTADO")->SetAsCurrency(25 * kStockUnit);
    t.FieldByName("FL_PORCENTUTILIDADIMP")->SetAsBoolean(true);
    t.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(lot.Price);
    t.FieldByName("FL_MONTOIMPUESTO1")->SetAsCurrency(lot.Tax1);
    t.FieldByName("FL_MONTOIMPUESTO2")->SetAsCurrency(0);
    t.FieldByName("FL_PRECIO")->SetAsCurrency(lot.Total);
    t.FieldByName("FL_PRECIOIMPORTADO")->SetAsCurrency(lot.Imported);
    t.FieldByName("FL_TIPOROUND")->SetAsInteger(lot.Key == 101 ? 3 : 0);
    t.Post();
  }
}

// The names follow the order of kStockDemoWarehouses. The third warehouse, 73, is written with its
// status off.
void StockWriteWarehouses(TTarvelTable& t) {
  const char* names[] = {"Depósito Central", "Depósito Norte", "Depósito Sur"};
  for (int i = 0; i < 3; ++i) {
    t.Append();
    t.FieldByName("FDP_CODIGO")->SetAsString(kStockDemoWarehouses[i]);
    t.FieldByName("FDP_DESCRIPCION")->SetAsString(names[i]);
    t.FieldByName("FDP_STATUS")->SetAsBoolean(i != 2);
    t.Post();
  }
}

// Cell holds the lot name or the size and colour, and Lot the lot's number, 0 where there is none.
// Warehouse "-1" stands for stock not kept by warehouse.
void StockRow(TTarvelTable& t, const char* Item, const std::string& Warehouse, const std::string& Cell, int Lot,
              double Stock, double Detailed, const std::string& Place) {
  t.Append();
  t.FieldByName("FT_TIPO")->SetAsInteger(4);
  t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(Item);
  t.FieldByName("FT_CODIGODEPOSITO")->SetAsString(Warehouse);
  t.FieldByName("FT_LOTE")->SetAsString(Cell);
  t.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(Lot);
  t.FieldByName("FT_EXISTENCIA")->SetAsFloat(Stock);
  t.FieldByName("FT_EXISTENCIADETALLADA")->SetAsFloat(Detailed);
  t.FieldByName("FT_PUESTO")->SetAsString(Place);
  t.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
  t.Post();
}

// C-300 gets no stock row. Warehouse 72 has a row with zero stock for the paint, which is a
// different case from having no row at all.
void StockWriteStock(TTarvelTable& t) {
  StockRow(t, kDemoWarehouseItem, "71", "", 0, 10, 4, "Pasillo 3");
  StockRow(t, kDemoWarehouseItem, "72", "", 0, 0, 0, "");
  StockRow(t, kDemoWarehouseItem, "73", "", 0, 6, 0, "Estante 1");
  StockRow(t, "ITEM002", "-1", "", 0, 3, 0, "");  // an item not kept by warehouse
  StockRow(t, kStockDemoLotItem, "-1", "B-100", 101, 15, 0, "");
  StockRow(t, kStockDemoLotItem, "-1", "BL-200", 202, 9, 0, "");
  // Counting up gives every cell its own figure, so a mixed-up cell shows: warehouse 71 runs from
  // S/Rojo 1 to M/Azul 6, warehouse 72 from S/Rojo 7 to M/Azul 12.
  double stock = 1;
  for (const char* warehouse : {"71", "72"})
    for (const std::string& size : DemoSizes())
      for (const std::string& colour : DemoColours()) StockRow(t, kStockDemoMatrixItem, warehouse, size + "/" + colour, 0, stock++, 0, "");
}

// Ties user "1" to warehouse 73, the one the demo user may not see.
void StockWriteUserFlags(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FU_CODEUSER")->SetAsString("1");
  t.FieldByName("FU_TIPO")->SetAsString("2");
  t.FieldByName("FU_CODE")->SetAsString("73");
  t.Post();
}

}  // namespace

std::vector<TDemoWriter> StockDemoWriters() {
  // Drops the layout argument, which none of these writers needs, and holds the function pointer
  // by value so that it outlives this call.
  const auto plain = [](void (*Write)(TTarvelTable&)) {
    return [Write](TTarvelTable& Table, const TTableLayout&) { Write(Table); };
  };
  return {
      {"Sinventario", plain(StockWriteItems)}, {"SFixed", plain(StockWriteFixed)},    {"Sinvlote", plain(StockWriteLots)},
      {"Sdepositos", plain(StockWriteWarehouses)}, {"SinvDep", plain(StockWriteStock)}, {"SUsersFlag", plain(StockWriteUserFlags)},
  };
}

}  // namespace tarvel::shell
