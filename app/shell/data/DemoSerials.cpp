/*
 * Fills the demo tables with stock tracked by serial, by lot and by size and colour, along with
 * the unique codes that lead to it. SerialDemoWriters pairs each table name with a function that
 * appends fixed rows to the table it is handed, with one Append and one Post per row. The rows of
 * different tables are tied together by shared codes, mostly the constants of the header, so a
 * code has to change in all of them at once. The warehouses stand apart from that list and are
 * written by whoever calls WriteDemoWarehouses.
 */
#include "app/shell/data/DemoSerials.h"

#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::shell {
namespace {

}  // namespace

// The codes 31 and 32 stand again as literals in WriteDemoSerials, in each serial's FS_DEPOSITO,
// and the two places have to agree.
void WriteDemoWarehouses(TTarvelTable& t) {
  for (auto [code, name] : {std::pair{"31", "Depósito Principal"}, std::pair{"32", "Depósito Este"}}) {
    t.Append();
    t.FieldByName("FDP_CODIGO")->SetAsString(code);
    t.FieldByName("FDP_DESCRIPCION")->SetAsString(name);
    t.FieldByName("FDP_STATUS")->SetAsBoolean(true);
    t.Post();
  }
}

namespace {

// Kind goes into FI_MANEJOINVENTARIO: 0 for the serial item, 1 for the lot item, 2 for the matrix
// item. Serials decides three fields at once, so only the television has both flags set and a
// reference.
void WriteSerialDemoItems(TTarvelTable& t) {
  struct TItem {
    const char* Code;
    const char* Description;
    const char* Category;
    int Kind;
    bool Serials;
  };
  for (const TItem& i : {TItem{kDemoSerialItem, "Televisor 32 pulgadas", "CAT03", 0, true},
                         TItem{kSerialDemoLotItem, "Leche en polvo 400 g", "CAT01", 1, false},
                         TItem{kSerialDemoMatrixItem, "Franela de algodón", kSerialDemoMatrixCategory, 2, false}}) {
    t.Append();
    t.FieldByName("FI_CODIGO")->SetAsString(i.Code);
    t.FieldByName("FI_DESCRIPCION")->SetAsString(i.Description);
    t.FieldByName("FI_CATEGORIA")->SetAsString(i.Category);
    t.FieldByName("FI_CLASIFICACION")->SetAsInteger(0);
    t.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(i.Kind);
    t.FieldByName("FI_SERIALES")->SetAsBoolean(i.Serials);
    t.FieldByName("FI_DEPOSITOS")->SetAsBoolean(i.Serials);
    t.FieldByName("FI_REFERENCIA")->SetAsString(i.Serials ? kDemoSerialReference : "");
    t.FieldByName("FI_CAPACIDAD")->SetAsFloat(1);
    t.Post();
  }
}

// The axis counts have to match the lines of the two lists: 3 for S, M and L, 4 for the colours.
// The handling value 2 is the one the matrix item carries.
void SerialsWriteMatrixCategory(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FD_CODIGO")->SetAsString(kSerialDemoMatrixCategory);
  t.FieldByName("FD_DESCRIPCION")->SetAsString("Ropa");
  t.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(2);
  t.FieldByName("FD_TALLAS_EJEX")->SetAsInteger(3);
  t.FieldByName("FD_TALLAS_EJEY")->SetAsInteger(4);
  t.FieldByName("FD_TALLAS_DESCRX")->SetAsString("Tallas");
  t.FieldByName("FD_TALLAS_DESCRY")->SetAsString("Colores");
  // WriteBlob throws unless the table is in edit or insert state, so both lists are written
  // between Append and Post.
  WriteBlob(t, "FD_DETALLE_EJEX", "S\r\nM\r\nL\r\n");
  WriteBlob(t, "FD_DETALLE_EJEY", "Rojo\r\nAzul\r\nVerde\r\nNegro\r\n");
  t.Post();
}

// Serials in stock have line and operation 0; those of a document have both, which is how they are
// found from it.
void WriteDemoSerials(TTarvelTable& t) {
  auto serial = [&t](const char* item, const char* text, int kind, const char* warehouse, bool visible, int line,
                     int operation) {
    t.Append();
    t.FieldByName("FS_CODIGOP")->SetAsString(item);
    t.FieldByName("FS_SERIAL")->SetAsString(text);
    t.FieldByName("FS_TIPO")->SetAsInteger(kind);
    t.FieldByName("FS_CLASE")->SetAsInteger(9);
    t.FieldByName("FS_DEPOSITO")->SetAsString(warehouse);
    t.FieldByName("FS_VISIBLE")->SetAsBoolean(visible);
    t.FieldByName("FS_SERIALNUMBER")->SetAsInteger(line);
    t.FieldByName("FS_OPERACIONAUTOINCREMENT")->SetAsInteger(operation);
    t.Post();
  };
  // in stock (kind 2), by warehouse; the last one no longer available
  serial(kDemoSerialItem, "tv-0001", 2, "31", true, 0, 0);
  serial(kDemoSerialItem, "TV-0002", 2, "31", true, 0, 0);
  serial(kDemoSerialItem, "TV-0003", 2, "32", true, 0, 0);
  serial(kDemoSerialItem, "TV-0004", 2, "32", false, 0, 0);
  // sold with a document line (another kind)
  serial(kDemoSerialItem, "TV-0101", 9, "31", true, kDemoSerialLine, kDemoSerialOperation);
  serial(kDemoSerialItem, "TV-0102", 9, "31", false, kDemoSerialLine, kDemoSerialOperation);
  serial(kDemoSerialItem, "TV-0201", 9, "31", true, kDemoSerialLine + 1, kDemoSerialOperation);
}

// FL_RANDOM gives each lot its own number. L-001 and L-004 are also named by unique codes in
// WriteDemoCodes, one lot of kind 3 and one of kind 5.
void WriteDemoLots(TTarvelTable& t) {
  struct TLot {
    const char* Lot;
    int Kind;
    bool Visible;
    int Random;
  };
  for (const TLot& l : {TLot{"L-001", 3, true, 11}, TLot{"L-002", 3, true, 12}, TLot{"L-003", 3, false, 13},
                        TLot{"L-004", 5, true, 14}}) {
    t.Append();
    t.FieldByName("FL_CODIGO")->SetAsString(kSerialDemoLotItem);
    t.FieldByName("FL_TIPO")->SetAsInteger(l.Kind);
    t.FieldByName("FL_VISIBLE")->SetAsBoolean(l.Visible);
    t.FieldByName("FL_LOTE")->SetAsString(l.Lot);
    t.FieldByName("FL_RANDOM")->SetAsInteger(l.Random);
    t.FieldByName("FL_STATUS")->SetAsBoolean(true);
    t.Post();
  }
}

// What Label holds depends on the item: a lot name, a size and colour joined by a slash, or
// nothing for the serial item. "S/Rojo" and "L/Negro" are the first and last cells of the 3 by 4
// matrix, and their spelling has to follow the axis lists of the category.
void WriteDemoCodes(TTarvelTable& t) {
  struct TCode {
    const char* Code;
    const char* Item;
    int Kind;
    const char* Label;
  };
  for (const TCode& c : {TCode{"7591111111111", kDemoSerialItem, 0, ""},
                         TCode{kDemoSerialReference, kDemoSerialItem, 0, ""},
                         TCode{kDemoSerialItem, kDemoSerialItem, 0, ""},
                         TCode{"7592222222222", kDemoSerialItem, 1, ""},
                         TCode{"7593000000001", kSerialDemoLotItem, 0, "L-001"},
                         TCode{"7593000000004", kSerialDemoLotItem, 0, "L-004"},
                         TCode{"7594000000001", kSerialDemoMatrixItem, 0, "S/Rojo"},
                         TCode{"7594000000012", kSerialDemoMatrixItem, 0, "L/Negro"}}) {
    t.Append();
    t.FieldByName("FBARRA_CODE")->SetAsString(c.Code);
    t.FieldByName("FBARRA_PRODUCTO")->SetAsString(c.Item);
    t.FieldByName("FBARRA_TIPO")->SetAsInteger(c.Kind);
    t.FieldByName("FBARRA_LOTETALLA")->SetAsString(c.Label);
    t.Post();
  }
}

}  // namespace

std::vector<TDemoWriter> SerialDemoWriters() {
  // Wraps a writer that needs no layout in the two-argument form of the list. The function pointer
  // is captured by value, as the wrapper is used after this call has returned.
  const auto plain = [](void (*Write)(TTarvelTable&)) {
    return [Write](TTarvelTable& Table, const TTableLayout&) { Write(Table); };
  };
  return {
      {"Sinventario", plain(WriteSerialDemoItems)},
      {"Scategoria", plain(SerialsWriteMatrixCategory)},   {"Sseriales", plain(WriteDemoSerials)},
      {"Sinvlote", plain(WriteDemoLots)},         {"SCodeBar", plain(WriteDemoCodes)},
  };
}

}  // namespace tarvel::shell
