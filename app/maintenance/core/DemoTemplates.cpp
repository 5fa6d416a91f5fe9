/*
 * Builds one sales voucher template in memory and saves it as a file in a company's data folder.
 * DemoSalesTemplate fills the header and the account lines, taking their display texts from the
 * choice lists of the template rules; WriteDemoVoucherTemplates derives the file name from the
 * folder and saves the template only when no such file is there yet.
 */
#include "app/maintenance/core/DemoTemplates.h"

#include "app/maintenance/core/VoucherTemplateFile.h"
#include "app/maintenance/core/VoucherTemplateRules.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {

TPlantillaComprobante DemoSalesTemplate() {
  const TTemplateChoiceLists lists = TemplateChoiceLists(kComprobanteVentas, TTemplateListTexts{});
  TPlantillaComprobante p;
  p.Cabecera.TipoComprobante = kComprobanteVentas;
  p.Cabecera.Activo = true;
  p.Cabecera.Descripcion = "Ventas Contado";
  p.Cabecera.FiltroPago = 1;  // "Contado"
  p.Cabecera.Detalle[0] = "Ventas de contado del día";
  p.Cabecera.Prefijo = "VC";
  struct TDemoLine {
    int Source;
    const char* Account;
    const char* Description;
    std::uint8_t Side;
  };
  // Source is an index into lists.Origenes, so each number must lie within that list. The cash
  // line alone has Side 0.
  const TDemoLine lines[] = {{13, "101001", "Caja Principal", 0},
                             {1, "401001", "Ventas de Contado", 1},
                             {8, "201002", "Impuesto por Pagar", 1},
                             // the charges of a financed sale, which the cash collected takes in
                             {25, "402001", "Intereses de Financiamiento", 1},
                             {26, "402002", "Intereses de Manejo", 1},
                             {27, "402003", "Intereses x Cuotas Extras", 1},
                             {28, "402004", "Gastos de Cobranza", 1}};
  std::int32_t id = 1000;
  for (const TDemoLine& l : lines) {
    TNodoCuenta n;
    n.IndiceOperacion = 0;
    n.TextoOperacion = lists.Operaciones[0];
    n.IndiceAcumulado = 0;
    n.TextoAcumulado = lists.Acumulados[0];
    n.IndiceOrigen = l.Source;
    n.TextoOrigen = lists.Origenes[static_cast<std::size_t>(l.Source)];
    n.CuentaGeneral = l.Account;
    n.DescripcionCuenta = l.Description;
    // The ids run from 1000 to 1006 in line order.
    n.IdRenglon = id++;
    n.Lado = l.Side;
    p.Lineas.push_back(n);
  }
  return p;
}

void WriteDemoVoucherTemplates(const std::string& Folder) {
  std::string base;
  // A folder that has no path text ends the call with nothing written.
  if (!os::PathTextFromNative(Folder, base)) return;
  const std::string file = TemplateFileName(os::Cp1252ToUtf8(base) + "\\Empre001\\Data\\", "Ventas Contado");
  // A template already there keeps whatever was changed in it.
  if (os::FileExists(os::NativePathFromUtf8(file))) return;
  SaveTemplate(file, DemoSalesTemplate());
}

}  // namespace tarvel::maintenance
