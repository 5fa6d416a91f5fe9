/*
 * Supplies the demo rows of the client and supplier reports as a list of table names, each paired
 * with a function that fills that table. The ledger and retention writers serve both sides: they
 * take the field prefix, FCC_ for receivables or FCP_ for payables, and join it to common field
 * names. Rows of different tables refer to each other by entity, document number and retention
 * type, so a change to one list has to be carried into the others.
 */
#include "app/reports/core/DemoClientReports.h"

#include <string>

#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::reports {

namespace {

// Currency fields take whole numbers of ten-thousandths: 13.5 is stored as 135000. The casts below
// drop any fraction left after the multiplication, so give amounts at most four decimals.
constexpr std::int64_t kClientDemoUnit = 10000;

// All demo dates lie in 2026. The result of the encoding is not checked, so pass only days that
// exist.
TDateTime ClientDemoDay(int Month, int Day) {
  TDateTime date = 0;
  TryEncodeDate(2026, Month, Day, date);
  return date;
}

// One ledger row. The last three fields have defaults, so most rows stop after the balance; a row
// that needs a classification must spell out both flags before it.
struct TClientDemoLedger {
  const char* Entity;
  const char* Document;
  int Kind;
  int Month, Day;
  double Amount, Balance;
  bool Returned = false, Converted = false;
  const char* Classification = "";
};

// P must include its underscore: "FCC_" and "RESPONSABLE" give FCC_RESPONSABLE. Each row is
// appended, filled and posted on its own, so t must already be open.
void WriteClientDemoLedger(TTarvelTable& t, const std::string& P, std::initializer_list<TClientDemoLedger> Rows) {
  for (const TClientDemoLedger& r : Rows) {
    t.Append();
    t.FieldByName(P + "RESPONSABLE")->SetAsString(r.Entity);
    t.FieldByName(P + "NUMERO2")->SetAsString(r.Document);
    t.FieldByName(P + "TIPOTRANSACCION")->SetAsInteger(r.Kind);
    t.FieldByName(P + "MONTODOCUMENTO")->SetAsCurrency(static_cast<std::int64_t>(r.Amount * kClientDemoUnit));
    t.FieldByName(P + "SALDODOCUMENTO")->SetAsCurrency(static_cast<std::int64_t>(r.Balance * kClientDemoUnit));
    t.FieldByName(P + "FECHAEMISION")->SetAsDateTime(ClientDemoDay(r.Month, r.Day));
    t.FieldByName(P + "DESCRIPCIONMOV")->SetAsString(std::string("Movimiento ") + r.Document);
    t.FieldByName(P + "ESCHEQUEDEVUELTO")->SetAsBoolean(r.Returned);
    t.FieldByName(P + "CONVERTED")->SetAsBoolean(r.Converted);
    t.FieldByName(P + "TIPOOPERACION")->SetAsString(r.Classification);
    t.FieldByName(P + "USUARIO")->SetAsInteger(1);
    t.Post();
  }
}

// One retention row. Type holds the retention type's code as text and is empty where Ordinary is
// false. BookMonth 0 means the row has no book date.
struct TClientDemoRetention {
  const char* Code;
  const char* Entity;
  const char* Document;
  bool Ordinary;
  const char* Type;
  int Month, Day;
  double Base, Retained;
  int BookMonth = 0, BookDay = 0;
};

void WriteClientDemoRetentions(TTarvelTable& t, const std::string& P, std::initializer_list<TClientDemoRetention> Rows) {
  for (const TClientDemoRetention& r : Rows) {
    t.Append();
    t.FieldByName(P + "CODIGO")->SetAsString(r.Code);
    t.FieldByName(P + "RESPONSABLE")->SetAsString(r.Entity);
    t.FieldByName(P + "NUMERO2")->SetAsString(r.Document);
    t.FieldByName(P + "TIPOTRANSACCION")->SetAsInteger(1);
    t.FieldByName(P + "DESCRIPCIONMOV")->SetAsString(std::string("Retención ") + r.Document);
    t.FieldByName(P + "MONTODOCUMENTO")->SetAsCurrency(static_cast<std::int64_t>(r.Base * kClientDemoUnit));
    t.FieldByName(P + "MONTORETENCION")->SetAsCurrency(static_cast<std::int64_t>(r.Retained * kClientDemoUnit));
    t.FieldByName(P + "FECHAEMISION")->SetAsDateTime(ClientDemoDay(r.Month, r.Day));
    // Without a book month the field is not assigned at all, rather than given a zero date.
    if (r.BookMonth) t.FieldByName(P + "FECHALIBRO")->SetAsDateTime(ClientDemoDay(r.BookMonth, r.BookDay));
    t.FieldByName(P + "ESRETENCION")->SetAsBoolean(r.Ordinary);
    t.FieldByName(P + "CODERETENCION")->SetAsString(r.Type);
    t.FieldByName(P + "USUARIO")->SetAsInteger(1);
    t.Post();
  }
}

// Writes operation headers that carry the due dates of two invoices. Entity, document number and
// the emission date of 10 May repeat the receivable rows of CX000001 and CX000002 and must stay
// equal to them.
void WriteClientDemoDueDates(TTarvelTable& t) {
  for (const auto& [document, month, day] : {std::tuple{"CX000001", 6, 15}, std::tuple{"CX000002", 7, 20}}) {
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(11);
    t.FieldByName("FTI_STATUS")->SetAsInteger(1);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(document);
    t.FieldByName("FTI_RESPONSABLE")->SetAsString("CL0003");
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(ClientDemoDay(5, 10));
    t.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(ClientDemoDay(month, day));
    t.Post();
  }
}

}  // namespace

// The functions capture nothing and ignore the table layout, so the list can be built at any time
// and kept.
std::vector<shell::TDemoWriter> ClientReportDemoWriters() {
  return {
      {"STipoRetencion",
       [](TTarvelTable& t, const shell::TTableLayout&) {
         // Only the description is written, while the retention rows name these types as "1" and
         // "2". Keep the order, and add new types at the end.
         for (const char* name : {"Honorarios Profesionales", "Fletes"}) {
           t.Append();
           t.FieldByName("FRET_DESCRIPCION")->SetAsString(name);
           t.Post();
         }
       }},
      {"Scuentasxcobrar",
       [](TTarvelTable& t, const shell::TTableLayout&) {
         // The transaction kind tells the rows apart: 1 for invoices, 2 for the debit note and the
         // returned cheque, which differ by the flag, 4 for the payment, 5 for the credit note and
         // 6 for the advance. The payment repeats its invoice's number: CX000002 is 200, 50 is
         // paid, and 150 remains as its balance.
         WriteClientDemoLedger(t, "FCC_",
                               {{"CL0003", "CX000001", 1, 5, 10, 300, 300},
                                {"CL0003", "CX000002", 1, 5, 10, 200, 150},
                                {"CL0003", "CX000002", 4, 5, 20, 50, 0},
                                {"CL0003", "CX000003", 1, 6, 1, 120, 120},
                                {"CL0003", "ND000001", 2, 6, 5, 15, 15},
                                {"CL0003", "CH000001", 2, 6, 8, 40, 40, true},
                                {"CL0003", "NC000001", 5, 6, 12, 25, 25},
                                {"CL0003", "AD000001", 6, 7, 2, 30, 30},
                                {"CL0004", "CX000004", 1, 7, 5, 80, 80}});
       }},
      {"Scuentasxpagar",
       [](TTarvelTable& t, const shell::TTableLayout&) {
         // The two false values only fill the places before the classification "1" or "2";
         // FP000002 is the one row marked as converted.
         WriteClientDemoLedger(t, "FCP_",
                               {{"P0001", "FP000001", 1, 5, 3, 500, 500, false, false, "1"},
                                {"P0001", "FP000002", 1, 6, 9, 90, 90, false, true, "2"},
                                {"P0001", "FP000001", 4, 6, 10, 100, 0},
                                {"P0002", "FP000003", 1, 6, 20, 250, 250, false, false, "2"}});
       }},
      {"SRetencioncliente",
       [](TTarvelTable& t, const shell::TTableLayout&) {
         // Base and date repeat the invoice in the receivables: CX000001 has 300 on 10 May in
         // both. RC1 retains 6 of 300, 2 percent, while RC4 covers a retention of zero.
         WriteClientDemoRetentions(t, "FCC_",
                                   {{"RC1", "CL0003", "CX000001", true, "1", 5, 10, 300, 6},
                                    {"RC2", "CL0003", "CX000002", true, "2", 5, 10, 200, 2},
                                    {"RC3", "CL0003", "CX000003", false, "", 6, 1, 120, 13.5},
                                    {"RC4", "CL0004", "CX000004", true, "1", 7, 5, 80, 0}});
       }},
      {"SRetencionProveedor",
       [](TTarvelTable& t, const shell::TTableLayout&) {
         // The last two numbers of RP1 are its book date, 2 June, a month after its emission on 3
         // May, so the two dates select different periods.
         WriteClientDemoRetentions(t, "FCP_",
                                   {{"RP1", "P0001", "FP000001", true, "1", 5, 3, 500, 10, 6, 2},
                                    {"RP2", "P0001", "FP000002", false, "", 6, 9, 90, 9.6},
                                    {"RP3", "P0002", "FP000003", true, "2", 6, 20, 250, 5}});
       }},
      {"SOperacionInv", [](TTarvelTable& t, const shell::TTableLayout&) { WriteClientDemoDueDates(t); }},
  };
}

}  // namespace tarvel::reports
