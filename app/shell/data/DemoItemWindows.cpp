// The demo rows the item information windows show beside the item lists'
// (DemoInventory.cpp): an item of each kind, warehouses, a matrix category,
// stock rows, lots, purchases and statistics.

#include <cstring>
#include <vector>

#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoInventory.h"
#include "engine/components/TarvelBlobStream.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::shell {
namespace {

// Currency amounts here are whole numbers with four implied decimals, so 10000 is one unit of
// money: 9 * kItemWindowsUnit stores 90000, an amount of 9.00.
constexpr Currency kItemWindowsUnit = 10000;

// Copies raw bytes into a blob field of the current record. The caller must have called Append or
// Edit before and must Post afterwards. The stream is a local, so it is destroyed before the
// caller goes on to Post. A field that is not a TBlobField makes the cast give null and throws
// EInvalidCast instead of writing elsewhere.
void ItemWindowsWriteBlob(TTarvelTable& t, const char* Field, const void* Bytes, std::size_t Size) {
  auto* field = dynamic_cast<data::TBlobField*>(t.FieldByName(Field));
  if (field == nullptr) throw data::EInvalidCast();
  TTarvelBlobStream stream(field, data::TBlobStreamMode::bmWrite);
  stream.Write(Bytes, static_cast<std::int64_t>(Size));
}

// Appends one item for each way of handling stock: Manejo 1 goes with the lot item, 2 with the
// matrix item, and the service has Clasificacion 1 with Manejo 0. The matrix item names
// kDemoMatrixCategory, whose row WriteMatrixCategory writes with the same handling number 2, so
// the two must change together.
void ItemWindowsWriteItems(TTarvelTable& t) {
  struct TItem {
    const char* Code;
    const char* Description;
    const char* Category;
    int Clasificacion, Manejo;
    bool ByWarehouse;
  };
  const TItem items[] = {
      {kDemoLotItem, "Aceite de oliva por lote", "CAT01", 0, 1, true},
      {kDemoMatrixItem, "Camisa de algodón", kDemoMatrixCategory, 0, 2, false},
      {kDemoServiceItem, "Servicio de instalación", "CAT02", 1, 0, false},
  };
  for (const TItem& i : items) {
    t.Append();
    t.FieldByName("FI_CODIGO")->SetAsString(i.Code);
    t.FieldByName("FI_DESCRIPCION")->SetAsString(i.Description);
    t.FieldByName("FI_CATEGORIA")->SetAsString(i.Category);
    t.FieldByName("FI_CLASIFICACION")->SetAsInteger(i.Clasificacion);
    t.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(i.Manejo);
    t.FieldByName("FI_CAPACIDAD")->SetAsFloat(1);
    t.FieldByName("FI_EXISTDECIMAL")->SetAsBoolean(false);
    t.FieldByName("FI_OFERTAS")->SetAsBoolean(false);
    t.FieldByName("FI_SERIALES")->SetAsBoolean(false);
    // Just the lot item sets this flag, and WriteStock gives that item a row in the first
    // warehouse.
    t.FieldByName("FI_DEPOSITOS")->SetAsBoolean(i.ByWarehouse);
    t.FieldByName("FI_STATUS")->SetAsBoolean(true);
    t.Post();
  }
}

// Cost records of the new items and statistics of the first category's
// items (after the item lists' writer made their rows).
void WriteFixed(TTarvelTable& t) {
  // The record starts zeroed by r{}, so the parts not set below are stored as zero. Previous cost
  // is 9.00, current and average cost 10.00.
  for (const char* code : {kDemoLotItem, kDemoMatrixItem, kDemoServiceItem}) {
    TRegCostosBuffer r{};
    SetCodigo(r.data(), code);
    SetCurrency(r.data(), RegCostos::CostoAnterior, 9 * kItemWindowsUnit);
    SetCurrency(r.data(), RegCostos::CostoActual, 10 * kItemWindowsUnit);
    SetCurrency(r.data(), RegCostos::CostoPromedio, 10 * kItemWindowsUnit);
    // Each level is one unit cheaper than the one before: level 1 gets 20 - 1 = 19.00 and level 6
    // gets 14.00, still above the current cost of 10.00.
    for (int level = 1; level <= 6; ++level)
      SetCurrency(r.data() + RegCostos::Level(level), RegNivelPrecio::SinImpuesto, (20 - level) * kItemWindowsUnit);
    WriteItemCosts(t, code, r.data());
  }
  int n = 0;
  for (const char* code : {kDemoItemWithLists, "ITEM002", kDemoLotItem}) {
    // 3 * 17 * 21 gives 1071 doubles, stored as one flat run of bytes. A reader must expect the
    // same dimensions and element size.
    std::vector<double> block(3 * 17 * 21, 0);
    ++n;
    // Values count from 1 to 21 and start again, multiplied by the item's place in the list. For
    // the second item, i = 0 gives 2, i = 20 gives 42 and i = 21 gives 2 again, so figures of
    // different items can be told apart.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<double>(n * (i % 21 + 1));
    // An existing "B" row of the item is edited, which keeps its other fields. Without one, a new
    // row is appended and its two key fields are filled. The key values are passed in the order
    // type, code.
    if (t.FindKey({data::TVariant("B"), data::TVariant(std::string(code))})) {
      t.Edit();
    } else {
      t.Append();
      t.FieldByName("FX_TIPO")->SetAsString("B");
      t.FieldByName("FX_CODIGO")->SetAsString(code);
    }
    // The size is in bytes, not elements. The write has to stay between Edit or Append and Post.
    ItemWindowsWriteBlob(t, "FX_ESTADISTICA", block.data(), block.size() * sizeof(double));
    t.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsFloat(4);
    t.FieldByName("FX_EXISTENCIAMINIMA")->SetAsFloat(2);
    t.FieldByName("FX_EXISTENCIAMAXIMA")->SetAsFloat(40);
    t.Post();
  }
}

// The hidden warehouse gets an active row like the other two; nothing in this table sets it apart.
// WriteUserFlags names its code in a separate row for user "1".
void WriteWarehouses(TTarvelTable& t) {
  const char* rows[][3] = {{kDemoWarehouses[0], "Almacén Principal", "Ana Pérez"},
                           {kDemoWarehouses[1], "Tienda Centro", "Luis Gómez"},
                           {kDemoHiddenWarehouse, "Depósito Reservado", "Gerencia"}};
  for (const auto& r : rows) {
    t.Append();
    t.FieldByName("FDP_CODIGO")->SetAsString(r[0]);
    t.FieldByName("FDP_DESCRIPCION")->SetAsString(r[1]);
    t.FieldByName("FDP_RESPONSABLE")->SetAsString(r[2]);
    t.FieldByName("FDP_STATUS")->SetAsBoolean(true);
    t.Post();
  }
}

// The axis counts must agree with the lines of the two detail blobs: 3 for S, M, L and 2 for Rojo,
// Azul, which makes six combinations. Changing a list means changing its count too.
void WriteMatrixCategory(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FD_CODIGO")->SetAsString(kDemoMatrixCategory);
  t.FieldByName("FD_DESCRIPCION")->SetAsString("Ropa");
  t.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(2);
  t.FieldByName("FD_TALLAS_EJEX")->SetAsInteger(3);
  t.FieldByName("FD_TALLAS_EJEY")->SetAsInteger(2);
  t.FieldByName("FD_TALLAS_DESCRX")->SetAsString("Talla");
  t.FieldByName("FD_TALLAS_DESCRY")->SetAsString("Color");
  // Each value ends in CR LF, the last one included. size() leaves out the closing zero byte, so
  // the blobs hold text alone.
  const std::string x = "S\r\nM\r\nL\r\n", y = "Rojo\r\nAzul\r\n";
  ItemWindowsWriteBlob(t, "FD_DETALLE_EJEX", x.data(), x.size());
  ItemWindowsWriteBlob(t, "FD_DETALLE_EJEY", y.data(), y.size());
  t.Post();
}

// The visible rows of kDemoItemWithLists add up to 10 + 5 + 7 = 22, or 15 without the hidden
// warehouse. The invisible row of 100 would lift the total to 122, so a sum that ignores
// FT_VISIBLE shows at once.
void WriteStock(TTarvelTable& t) {
  struct TRow {
    const char* Item;
    const char* Warehouse;
    double Stock, Reserved, Ordered;
    bool Visible;
  };
  const TRow rows[] = {
      {kDemoItemWithLists, kDemoWarehouses[0], 10, 2, 1, true},
      {kDemoItemWithLists, kDemoWarehouses[1], 5, 0, 1, true},
      {kDemoItemWithLists, kDemoHiddenWarehouse, 7, 0, 0, true},
      {kDemoItemWithLists, kDemoWarehouses[0], 100, 0, 0, false},
      {kDemoLotItem, kDemoWarehouses[0], 3, 0, 0, true},
  };
  int n = 0;
  for (const TRow& r : rows) {
    t.Append();
    t.FieldByName("FT_TIPO")->SetAsInteger(4);
    t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(r.Item);
    t.FieldByName("FT_CODIGODEPOSITO")->SetAsString(r.Warehouse);
    t.FieldByName("FT_LOTE")->SetAsString("");
    // Numbers the rows 1 to 5. The first and fourth share item, warehouse and lot, so this number
    // keeps them distinct.
    t.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(++n);
    t.FieldByName("FT_EXISTENCIA")->SetAsFloat(r.Stock);
    t.FieldByName("FT_EXISTENCIAAPARTADA")->SetAsFloat(r.Reserved);
    t.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsFloat(r.Ordered);
    t.FieldByName("FT_VISIBLE")->SetAsBoolean(r.Visible);
    t.Post();
  }
}

// Writes three lots of one item. The third is visible but inactive and has the highest price, so
// code that skips the status check would pick 16.00 instead of 14.00.
void WriteLots(TTarvelTable& t) {
  struct TLot {
    int Random;
    const char* Lote;
    bool Visible, Active;
    Currency Cost, Price;
  };
  // The last visible and active lot (random 2) gives the item its prices.
  const TLot lots[] = {{1, "L-2026-01", true, true, 8 * kItemWindowsUnit, 12 * kItemWindowsUnit},
                       {2, "L-2026-02", true, true, 9 * kItemWindowsUnit, 14 * kItemWindowsUnit},
                       {3, "L-2026-03", true, false, 11 * kItemWindowsUnit, 16 * kItemWindowsUnit}};
  for (const TLot& l : lots) {
    t.Append();
    t.FieldByName("FL_CODIGO")->SetAsString(kDemoLotItem);
    t.FieldByName("FL_TIPO")->SetAsInteger(3);
    t.FieldByName("FL_RANDOM")->SetAsInteger(l.Random);
    t.FieldByName("FL_LOTE")->SetAsString(l.Lote);
    t.FieldByName("FL_VISIBLE")->SetAsBoolean(l.Visible);
    t.FieldByName("FL_STATUS")->SetAsBoolean(l.Active);
    t.FieldByName("FL_COSTO")->SetAsCurrency(l.Cost);
    t.FieldByName("FL_COSTOIMPORTADO")->SetAsCurrency(0);
    t.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(l.Price);
    // A tax of 16 per cent: a price of 14.00 is held as 140000 and gives 22400, which is 2.24. The
    // product comes first because 16 / 100 alone is 0 in whole numbers.
    t.FieldByName("FL_MONTOIMPUESTO1")->SetAsCurrency(l.Price * 16 / 100);
    t.FieldByName("FL_MONTOIMPUESTO2")->SetAsCurrency(0);
    t.FieldByName("FL_PRECIOIMPORTADO")->SetAsCurrency(0);
    t.Post();
  }
}

// Both rows belong to kDemoItemWithLists, from two suppliers. The dates are day numbers 50 apart,
// and the later purchase is the dearer one, 15.00 against 14.00.
void WritePurchases(TTarvelTable& t) {
  struct TPurchase {
    double Date;
    const char* Supplier;
    const char* Document;
    double Quantity;
    Currency Cost;
  };
  // One row per item and supplier: its last purchase.
  const TPurchase rows[] = {{46300, "P001", "C-0001", 24, 14 * kItemWindowsUnit}, {46350, "P002", "C-0007", 12, 15 * kItemWindowsUnit}};
  for (const TPurchase& p : rows) {
    t.Append();
    t.FieldByName("FTP_CODEPRODUCTO")->SetAsString(kDemoItemWithLists);
    t.FieldByName("FTP_CODPROVEEDOR")->SetAsString(p.Supplier);
    t.FieldByName("FTP_FECHACOMPRA")->SetAsDateTime(p.Date);
    t.FieldByName("FTP_DOCUMENTO")->SetAsString(p.Document);
    t.FieldByName("FTP_ULTCANTIDAD")->SetAsFloat(p.Quantity);
    t.FieldByName("FTP_ULTCOSTO")->SetAsCurrency(p.Cost);
    t.FieldByName("FTP_MONEDAOP")->SetAsString("");
    // The exchange factor is a Currency as well, so a factor of 1 is written as 10000.
    t.FieldByName("FTP_FACTORCAMBIO")->SetAsCurrency(kItemWindowsUnit);
    t.FieldByName("FTP_REFERENCIA")->SetAsString("Factura del proveedor");
    t.FieldByName("FTP_TIPO")->SetAsInteger(6);
    t.Post();
  }
}

// FU_CODE has to equal the warehouse code used in WriteWarehouses and WriteStock; all three take
// it from kDemoHiddenWarehouse.
void WriteUserFlags(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FU_CODEUSER")->SetAsString("1");
  t.FieldByName("FU_TIPO")->SetAsString("2");
  t.FieldByName("FU_CODE")->SetAsString(kDemoHiddenWarehouse);
  t.Post();
}

}  // namespace

// Pairs table names with the functions that fill them. "Sinventario" stands before "SFixed", so
// the items come before their costs. Apart from the lookup in WriteFixed, the functions here
// append without searching for an existing row, so the tables must not hold these codes yet.
std::vector<TDemoWriter> ItemWindowsDemoWriters() {
  // Adapts a function that needs just the table to the writer signature and drops the layout. The
  // pointer is captured by value, so the writer stays usable after this function has returned.
  const auto plain = [](void (*Write)(TTarvelTable&)) {
    return [Write](TTarvelTable& Table, const TTableLayout&) { Write(Table); };
  };
  return {
      {"Sinventario", plain(ItemWindowsWriteItems)}, {"SFixed", plain(WriteFixed)},   {"Sdepositos", plain(WriteWarehouses)},
      {"Scategoria", plain(WriteMatrixCategory)}, {"SinvDep", plain(WriteStock)}, {"Sinvlote", plain(WriteLots)},
      {"Sprovinvent", plain(WritePurchases)},     {"SUsersFlag", plain(WriteUserFlags)},
  };
}

}  // namespace tarvel::shell
