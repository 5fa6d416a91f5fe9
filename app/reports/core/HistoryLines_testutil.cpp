/*
 * Adds test lines to the line tables of a data folder and turns calendar dates into the day counts
 * those lines use. The tables must already exist, because they are opened here and not created.
 */
#include "app/reports/core/HistoryLines_testutil.h"

#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::reports::testing {

double HistoryTestDate(int Year, int Month, int Day) {
  TDateTime date = 0;
  TryEncodeDate(Year, Month, Day, date);
  return date;
}

void AddHistoryLines(const std::string& Folder, const std::vector<THistoryTestLine>& Lines) {
  for (const THistoryTestLine& l : Lines) {
    // A table object per line lets one call mix lines of different tables. Post stores the row
    // before the table is closed.
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Folder);
    t.SetTableName(std::string(l.Table) + ".DAT");
    t.Open();
    t.Append();
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(l.Tipo);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(l.Documento);
    t.FieldByName("FDI_STATUS")->SetAsInteger(1);
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FDI_CODIGO")->SetAsString(l.Codigo);
    t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(l.Parte);
    t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(l.Fecha);
    // With Libro 0 the field is not assigned at all, so no zero date is stored.
    if (l.Libro > 0) t.FieldByName("FDI_FECHALIBRO")->SetAsDateTime(l.Libro);
    t.FieldByName("FDI_CANTIDAD")->SetAsFloat(l.Cantidad);
    t.FieldByName("FDI_COSTOOPERACION")->SetAsFloat(l.Costo);
    t.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsFloat(l.Precio);
    t.FieldByName("FDI_FACTORCAMBIO")->SetAsFloat(1);
    t.Post();
    t.Close();
  }
}

}  // namespace tarvel::reports::testing
