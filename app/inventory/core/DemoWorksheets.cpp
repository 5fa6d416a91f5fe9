#include "app/inventory/core/DemoWorksheets.h"

#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::inventory {

namespace {

constexpr Currency kUnit = 10000;
constexpr Currency kFactor = 45000;  // 4.5

// Foreign values of lines 1 to 10 and their national counterparts.
void FillGrid(TWorksheetRecord& r, const std::array<Currency, 10>& Foreign) {
  r.Factor = kFactor;
  r.Costos[0] = kFactor;
  for (int i = 1; i <= 10; ++i) {
    r.Costos[i] = Foreign[i - 1];
    r.Costos[i + 10] = Foreign[i - 1] * kFactor / kUnit;
  }
  r.Entradas = r.Costos;
}

}  // namespace

TWorksheetRecord DemoGeneralWorksheet() {
  TWorksheetRecord r;
  r.Numero = "PL-2026-001";
  r.Expediente = "EXP-77";
  FillGrid(r, {0, 50 * kUnit, 0, 30 * kUnit, 10 * kUnit, 5 * kUnit, 2 * kUnit, 3 * kUnit, 0, 100 * kUnit});
  return r;
}

TWorksheetRecord DemoItemWorksheet() {
  TWorksheetRecord r;
  r.Numero = "PL-2026-001";
  r.Expediente = "EXP-77";
  r.Cantidad = 10 * kUnit;
  FillGrid(r, {800 * kUnit, 50 * kUnit, 850 * kUnit, 100 * kUnit, 20 * kUnit, 10 * kUnit, 10 * kUnit, 10 * kUnit, 0,
               1000 * kUnit});
  r.Utilidad = {25 * kUnit, 25 * kUnit, 10 * kUnit, 0, 5 * kUnit, 50 * kUnit};
  r.UtilidadPorcentaje = {true, false, true, false, false, true};
  // prices as stored when the line was entered (recomputed on showing)
  r.Precio = {1 * kUnit, 2 * kUnit, 3 * kUnit, 4 * kUnit, 5 * kUnit, 6 * kUnit};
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
           return;
         }
       }},
  };
}

}  // namespace tarvel::inventory
