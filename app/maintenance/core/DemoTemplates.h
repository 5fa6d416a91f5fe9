#pragma once
// The demo company's voucher template: a sales template "Ventas Contado"
// (cash sales: the cash collected to the main cash account, the taxable
// sales, the tax and the charges of a financed sale to their accounts of
// the demo accounting package).

#include <string>

namespace tarvel::maintenance {

// The demo template as the editor would hold it.
struct TPlantillaComprobante;
TPlantillaComprobante DemoSalesTemplate();
// Writes "Ventas Contado.CON" into the data folder ("Empre001\Data\")
// under the native folder Folder unless it exists.
void WriteDemoVoucherTemplates(const std::string& Folder);

}  // namespace tarvel::maintenance
