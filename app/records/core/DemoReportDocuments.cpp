/*
 * Turns lists of demo report documents into header and line records, for callers that differ only
 * in a few fields. The shared fields are set here, then the caller's function adds its own to the
 * open record before it is posted. The number each header receives is kept in a map by document,
 * and the line writer looks it up there.
 */
#include "app/records/core/DemoReportDocuments.h"

#include <map>

#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::records {

namespace {

// The number each demo document's header got, by document.
std::map<std::string, int>& DemoReportNumbers() {
  // One map serves every caller, with the document text as its only key. If two documents share a
  // text, the later header's number replaces the earlier one, and lines written afterwards point
  // to it.
  static std::map<std::string, int> numbers;
  return numbers;
}

}  // namespace

TPaymentEntry DemoReportPayment(int Kind, Currency Amount, std::string Institution, std::string Detail,
                                std::uint8_t Additional) {
  TPaymentEntry e;
  e.Kind = Kind;
  e.NationalAmount = Amount;
  e.Institution = std::move(Institution);
  e.Detail = std::move(Detail);
  e.Additional = Additional;
  return e;
}

void SplitDemoReportTax(TDemoReportDocument& Document) {
  // Relies on integer division, multiplying first to keep precision. A total of 1.00 is 10000:
  // 100000 / 11 = 9090, cut to 9000, so the base is 0.90.
  Document.Base1 = Document.Total * 10 / 11 / 100 * 100;
  // Taken as the remainder, so base and tax always add up to the total exactly; in the example
  // above the tax is 1000, or 0.10.
  Document.Tax1 = Document.Total - Document.Base1;
}

// Day must lie from 1 to 30, the days of June; a failed conversion is not reported to the caller.
TDateTime DemoReportDate(int Day) {
  TDateTime date = 0;
  TryEncodeDate(2010, 6, Day, date);
  return date;
}

void WriteDemoReportHeaders(TTarvelTable& t, const std::vector<TDemoReportDocument>& Documents,
                            const TDemoReportFields& Own) {
  for (const TDemoReportDocument& d : Documents) {
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(d.Kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(d.Status);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_USER")->SetAsInteger(d.User);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(d.Document);
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(DemoReportDate(d.Day));
    t.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(DemoReportDate(d.Day) + 30);
    t.FieldByName("FTI_RESPONSABLE")->SetAsString(d.Party);
    t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(kDemoReportUnit);
    t.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALITEMS")->SetAsInteger(1);
    t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(d.Total);
    t.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(d.Balance);
    t.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(d.Base1);
    t.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(d.Tax1);
    t.FieldByName("FTI_DESCRIPCLASIFY")->SetAsString("General");
    // Runs after the shared fields and before Post(), so it can also replace a value set above. It
    // must hold a callable function and should leave Append() and Post() to this loop.
    Own(t, d);
    if (!d.Payments.empty()) {
      TPaymentEntries entries{};
      for (std::size_t i = 0; i < d.Payments.size() && i < entries.size(); ++i) entries[i] = d.Payments[i];
      const std::vector<std::uint8_t> bytes = EncodePaymentEntries(entries);
      shell::WriteBlob(t, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
    }
    t.Post();
    // Read after Post(), while the table still stands on the new record.
    DemoReportNumbers()[d.Document] = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
}

void WriteDemoReportLines(TTarvelTable& t, const std::vector<TDemoReportDocument>& Documents,
                          const TDemoReportFields& Own) {
  for (const TDemoReportDocument& d : Documents) {
    t.Append();
    // A document whose header was not written through WriteDemoReportHeaders() would get 0 here,
    // because operator[] inserts a missing key.
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(DemoReportNumbers()[d.Document]);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(d.Document);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(d.Kind);
    t.FieldByName("FDI_STATUS")->SetAsInteger(d.Status);
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FDI_CODIGO")->SetAsString(d.Item);
    t.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
    t.FieldByName("FDI_USER")->SetAsInteger(d.User);
    t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(DemoReportDate(d.Day));
    t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(d.Party);
    // Description and prices or costs are not among the shared fields, so the caller's function
    // has to supply them.
    Own(t, d);
    t.Post();
  }
}

}  // namespace tarvel::records
