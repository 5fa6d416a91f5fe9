#pragma once
// Lines of the operations' line tables for the movement history's tests.

#include <string>
#include <vector>

namespace tarvel::reports::testing {

struct THistoryTestLine {
  const char* Table;  // "SDetalleVenta", ...
  int Tipo;
  const char* Documento;
  double Fecha, Libro;  // Libro 0: no book date
  const char* Codigo;
  const char* Parte;
  double Cantidad = 1, Costo = 0, Precio = 0;
};

// Appends Lines (processed, visible) to the tables of the folder Folder
// (a path text ending in "\").
void AddHistoryLines(const std::string& Folder, const std::vector<THistoryTestLine>& Lines);
double HistoryTestDate(int Year, int Month, int Day);

}  // namespace tarvel::reports::testing
