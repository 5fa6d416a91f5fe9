#pragma once
// A voucher template of one line for the preliminary voucher's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "app/maintenance/core/VoucherTemplateFile.h"

namespace tarvel::maintenance::testing {

struct TOneLine {
  int Operacion = 0, Acumulado = 0, Origen = 0;
  std::string Cuenta = "1101";         // the general account ("" none)
  std::vector<std::string> Elementos = {};  // element codes with an account
  std::int32_t FormaPago = 0;
};

// Kind and payment filter in the header; the line (IdRenglon 7) and one
// detail entry per element, in the order given.
inline TPlantillaComprobante OneLineTemplate(int Kind, const TOneLine& L, int Filtro = 0) {
  TPlantillaComprobante p;
  p.Cabecera.TipoComprobante = Kind;
  p.Cabecera.FiltroPago = static_cast<std::uint8_t>(Filtro);
  TNodoCuenta line;
  line.IndiceOperacion = L.Operacion;
  line.IndiceAcumulado = L.Acumulado;
  line.IndiceOrigen = L.Origen;
  line.CuentaGeneral = L.Cuenta;
  line.IdRenglon = 7;
  line.CodigoFormaPago = L.FormaPago;
  p.Lineas.push_back(line);
  for (const std::string& e : L.Elementos) p.Detalles.push_back({7, e, "2101" + e});
  return p;
}

}  // namespace tarvel::maintenance::testing
