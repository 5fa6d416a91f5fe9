/*
 * Builds two sample import worksheets and stores them in the demo company's tables. FillDemoGrid
 * derives the national column from the foreign one, the two Demo functions add the remaining
 * fields, and WorksheetDemoWriters returns one writer per table that serialises a worksheet into a
 * BLOB. Each writer needs the purchase's rows to exist already: it only edits, and changes nothing
 * when no row matches.
 */
#include "app/inventory/core/DemoWorksheets.h"

#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::inventory {

namespace {

constexpr Currency kWorksheetUnit = 10000;
constexpr Currency kWorksheetFactor = 45000;  // 4.5

// Foreign values of lines 1 to 10 and their national counterparts.
void FillDemoGrid(TWorksheetRecord& r, const std::array<Currency, 10>& Foreign) {
  r.Factor = kWorksheetFactor;
  r.Costos[0] = kWorksheetFactor;
  for (int i = 1; i <= 10; ++i) {
    r.Costos[i] = Foreign[i - 1];
    // Both operands carry the scale of 10,000, so one scale is divided out after multiplying: 50
    // is 500000, times 45000 over 10000 gives 2250000, which is 225.
    r.Costos[i + 10] = Foreign[i - 1] * kWorksheetFactor / kWorksheetUnit;
  }
  r.Entradas = r.Costos;
}

}  // namespace

TWorksheetRecord DemoGeneralWorksheet() {
  TWorksheetRecord r;
  r.Numero = "PL-2026-001";
  r.Expediente = "EXP-77";
  FillDemoGrid(r, {0, 50 * kWorksheetUnit, 0, 30 * kWorksheetUnit, 10 * kWorksheetUnit, 5 * kWorksheetUnit, 2 * kWorksheetUnit, 3 * kWorksheetUnit, 0, 100 * kWorksheetUnit});
  return r;
}

TWorksheetRecord DemoItemWorksheet() {
  TWorksheetRecord r;
  r.Numero = "PL-2026-001";
  r.Expediente = "EXP-77";
  r.Cantidad = 10 * kWorksheetUnit;
  FillDemoGrid(r, {800 * kWorksheetUnit, 50 * kWorksheetUnit, 850 * kWorksheetUnit, 100 * kWorksheetUnit, 20 * kWorksheetUnit, 10 * kWorksheetUnit, 10 * kWorksheetUnit, 10 * kWorksheetUnit, 0,
               1000 * kWorksheetUnit});
  r.Utilidad = {25 * kWorksheetUnit, 25 * kWorksheetUnit, 10 * kWorksheetUnit, 0, 5 * kWorksheetUnit, 50 * kWorksheetUnit};
  r.UtilidadPorcentaje = {true, false, true, false, false, true};
  // prices as stored when the line was entered (recomputed on showing)
  r.Precio = {1 * kWorksheetUnit, 2 * kWorksheetUnit, 3 * kWorksheetUnit, 4 * kWorksheetUnit, 5 * kWorksheetUnit, 6 * kWorksheetUnit};
  return r;
}

std::vector<shell::TDemoWriter> WorksheetDemoWriters() {
  return {
      {"SOperacionInv",
       [](TTarvelTable& t, const shell::TTableLayout&) {
         for (t.First(); !t.Eof(); t.Next()) {
           if (t.FieldByName("FTI_DOCUMENTO")->AsString() != kDemoWorksheetPurchase) continue;
           t.Edit();
           t.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->SetAsBoolean(true);
           shell::WriteBlob(t, "FTI_PLANILLAIMPORTACION", WriteWorksheetRecord(DemoGeneralWorksheet()));
           t.Post();
           return;
         }
       }},
      {"SDetalleCompra",
       [](TTarvelTable& t, const shell::TTableLayout&) {
         for (t.First(); !t.Eof(); t.Next()) {
           if (t.FieldByName("FDI_DOCUMENTO")->AsString() != kDemoWorksheetPurchase) continue;
           t.Edit();
           t.FieldByName("FDI_EXISTEDETALLEIMPORTACION")->SetAsBoolean(true);
           shell::WriteBlob(t, "FDI_DETALLEPLANILLAIMPORTACION", WriteWorksheetRecord(DemoItemWorksheet()));
           t.Post();
           // Only the first line found for the purchase gets the item worksheet; its other lines
           // stay as they were.
           return;
         }
       }},
  };
}

}  // namespace tarvel::inventory
