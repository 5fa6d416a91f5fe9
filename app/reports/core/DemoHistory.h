#pragma once
// The demo company's archive of closed periods: under "Empre001\Historia\"
// the folders "PERIODO_1" (2008, "Año 2008") and "PERIODO_2" (2009, "Año
// 2009"), each with its summary "SResumen.DAT" and the history tables
// "HIST_SOperacionInv", "HIST_SDetalleInv", "HIST_SDetalleVenta" and
// "HIST_SDetalleCompra" holding, in June of the year, the lines of the demo
// item "ITEM002" sold to client "CL0001" (an invoice and a delivery note),
// bought from supplier "P0001" (a purchase booked a day later and a
// return) and moved in the inventory (a charge and an adjustment).
//
// MakeDemoHistory(Folder) makes what is missing under the native folder
// Folder (the demo company's folder) and leaves existing periods as they
// are. Raises the engine's errors.

#include <string>

namespace tarvel::reports {

// Writes a period summary "SResumen.DAT" (one 3,280-byte record) into
// the native folder Folder.
void WriteResumen(const std::string& Folder, double Desde, double Hasta, const std::string& Periodo);

void MakeDemoHistory(const std::string& Folder);

}  // namespace tarvel::reports
