/*
 * Supplies the rows the inventory reports need, in two separate lists of writers: one adjusts and
 * extends the categories, the other adds movement lines to the inventory, purchase and sale detail
 * tables. The movement lines come from one shared routine that derives the document, date and
 * quantity of a line from its operation kind, so a line can be traced back to its kind.
 */
#include "app/shell/data/DemoInventoryReports.h"

#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::shell {

std::vector<TDemoWriter> InventoryReportDemoWriters() {
  return {
      {"Scategoria",
       [](TTarvelTable& t, const TTableLayout&) {
         // Runs before the appends below: done afterwards, it would also reset the kind 1 of CAT11
         // and the false status of CAT12.
         for (t.First(); !t.Eof(); t.Next()) {
           t.Edit();
           t.FieldByName("FD_STATUS")->SetAsBoolean(true);
           t.FieldByName("FD_CLASIFICACION")->SetAsInteger(0);
           t.Post();
         }
         struct TRow {
           const char *Code, *Name;
           bool Status;
           int Kind;
         };
         for (const TRow& r : {TRow{"CAT11", "Servicios Técnicos", true, 1}, TRow{"CAT12", "Descontinuados", false, 0}}) {
           t.Append();
           t.FieldByName("FD_CODIGO")->SetAsString(r.Code);
           t.FieldByName("FD_DESCRIPCION")->SetAsString(r.Name);
           t.FieldByName("FD_STATUS")->SetAsBoolean(r.Status);
           t.FieldByName("FD_CLASIFICACION")->SetAsInteger(r.Kind);
           t.Post();
         }
       }},
  };
}

namespace {

// Each kind doubles as the day of March 2010, so it must lie between 1 and 31. Kind 23 becomes
// document MOV23 of 23 March with quantity 23 % 5 + 1 = 4.
void WriteMovementLines(TTarvelTable& t, std::initializer_list<int> Kinds) {
  for (int kind : Kinds) {
    TDateTime date = 0;
    TryEncodeDate(2010, 3, kind, date);
    t.Append();
    t.FieldByName("FDI_DOCUMENTO")->SetAsString("MOV" + std::to_string(kind));
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
    t.FieldByName("FDI_STATUS")->SetAsInteger(1);
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FDI_CODIGO")->SetAsString("ITEM002");
    t.FieldByName("FDI_DESCRIPCION")->SetAsString("Arroz integral 1 Kg");
    // Kind 4 is the one line with a negative quantity; the others range from 1 to 5.
    t.FieldByName("FDI_CANTIDAD")->SetAsFloat(kind == 4 ? -1 : kind % 5 + 1);
    t.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(180000);
    t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
    // Only kind 1 names a target, 2, beside its source, 1.
    t.FieldByName("FDI_DEPOSITOTARGET")->SetAsInteger(kind == 1 ? 2 : 0);
    t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(date);
    t.Post();
  }
}

}  // namespace

// No kind appears in two tables, so the document names, built from the kind, are unique across all
// three.
std::vector<TDemoWriter> InventoryReportLineWriters() {
  return {
      {"SDetalleInv", [](TTarvelTable& t, const TTableLayout&) { WriteMovementLines(t, {1, 2, 3, 4}); }},
      {"SDetalleCompra", [](TTarvelTable& t, const TTableLayout&) { WriteMovementLines(t, {5, 6, 7, 8, 23}); }},
      {"SDetalleVenta", [](TTarvelTable& t, const TTableLayout&) { WriteMovementLines(t, {9, 10, 11, 12, 13, 14}); }},
  };
}

}  // namespace tarvel::shell
