// The suppliers' tables.

#include "app/shell/data/TableLayoutBuilder.h"

namespace tarvel::shell::layouts {

void AddSupplierTables(std::vector<TTableLayout>& t) {
  // ---- suppliers
  t.push_back(CodeTable("Sproveedor", "FP_"));
  t.push_back(CodeTable("SRetencionProveedor", "FCP_", TTableFolder::History));
  t.push_back(AccountsTable("Scuentasxpagar", "FCP_"));
  t.push_back(CodeTable("SAdmCuentas", "FP_", TTableFolder::History));
  t.push_back(CodeTable("SOrdenesPago", "FP_"));
  t.push_back(CodeTable("SOrdenPagoDetalle", "FP_"));
  t.push_back(CodeTable("SOrdenPagoCuentas", "FP_"));
  t.push_back(CodeTable("SOrdenPagoRetencion", "FP_"));
  t.push_back(Table("STipoRetencion", TTableFolder::Data)
                  .S("FRET_CODIGO", 30, true)
                  .S("FRET_DESCRIPCION", 100)
                  .I("", "FRET_CODIGO", kPrimaryCI)
                  .I("FRET_KEYDESCRIPCION", "FRET_DESCRIPCION", ixCaseInsensitive)
                  .L);
  t.push_back(CodeTable("STipoRetencionDetalle", "FRET_"));
  t.push_back(CodeTable("SOtrasRetenciones", "FCP_"));
}

}  // namespace tarvel::shell::layouts
