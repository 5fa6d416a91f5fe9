#include "app/shell/data/DemoInventoryReports.h"

#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {

std::vector<TDemoWriter> InventoryReportDemoWriters() {
  return {
      {"Scategoria",
       [](TTarvelTable& t, const TTableLayout&) {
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
         for (const TRow& r : {TRow{"CAT04", "Servicios Técnicos", true, 1}, TRow{"CAT05", "Descontinuados", false, 0}}) {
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

}  // namespace tarvel::shell
