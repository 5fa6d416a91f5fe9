/*
 * Fills the demo company's client tables from fixed rows: clients, authorised persons, purchase
 * history, receivables, cheques and cards. The client codes tie the tables together, so a code
 * changed in one array must be changed in the others too. Text fields go through Append, which
 * starts the row; the writer then sets any typed fields and posts. Amounts pass through Money and
 * dates through Day.
 */
#include "app/shell/data/DemoClients.h"

#include <initializer_list>
#include <string>

#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::shell {

namespace {

// Midnight of the given date. Callers pass real calendar dates, since the outcome of the encoding
// is not checked.
TDateTime Day(int Year, int Month, int DayOfMonth) {
  TDateTime d = 0;
  TryEncodeDate(Year, Month, DayOfMonth, d);
  return d;
}

// Scales to four implied decimals and rounds half away from zero. The cast drops the fraction, so
// the half must carry the sign of the value: 4.2 becomes 42000, and -1.5 becomes -15000.5 before
// the cast and -15000 after it.
Currency Money(double Value) { return static_cast<Currency>(Value * 10000.0 + (Value < 0 ? -0.5 : 0.5)); }

using TRow = std::initializer_list<std::pair<const char*, std::string>>;

// Starts a new row and leaves it unposted, so that the caller can still set fields that are not
// text. The caller must call Post before it appends the next row.
void Append(TTarvelTable& Table, TRow Texts) {
  Table.Append();
  for (const auto& [name, value] : Texts) Table.FieldByName(name)->SetAsString(value);
}

void WriteClients(TTarvelTable& t, const TTableLayout&) {
  struct TClient {
    const char *Code, *Name, *Seller, *Collector, *Zone, *Agreement, *Charges, *Phone;
    int Price, Frequency;
  };
  // The rows differ on purpose in FC_MONEDACONVENIO and FC_MONEDACARGOSFIJO: "1", "0", empty and
  // the non-numeric "x" all occur. The last name holds an apostrophe and the third an accented
  // letter, so both kinds of text pass through the tables.
  const TClient clients[] = {
      {"CL0001", "Comercial Andes", "V01", "V01", "01", "1", "1", "0414-5550101", 2, 2},
      {"CL0002", "Distribuidora Bello", "V02", "V01", "02", "x", "", "", 0, 0},
      {"CL0003", "Ferretería Caribe", "V02", "V02", "01", "", "0", "0412-5550303", 1, 5},
      {"CL0004", "Mary O'Neil", "V03", "V03", "03", "0", "0", "", 0, 1},
  };
  for (const TClient& c : clients) {
    Append(t, {{"FC_CODIGO", c.Code},
               {"FC_DESCRIPCION", c.Name},
               {"FC_VENDEDOR", c.Seller},
               {"FC_COBRADOR", c.Collector},
               {"FC_ZONA", c.Zone},
               {"FC_MONEDACONVENIO", c.Agreement},
               {"FC_MONEDACARGOSFIJO", c.Charges},
               {"FC_MSGTEXTO1", c.Phone}});
    t.FieldByName("FC_PRECIODEFECTO")->SetAsInteger(c.Price);
    t.FieldByName("FC_FRECUENCIA")->SetAsInteger(c.Frequency);
    t.FieldByName("FC_STATUS")->SetAsBoolean(true);
    t.Post();
  }
}

void WriteAuthorised(TTarvelTable& t, const TTableLayout&) {
  struct TPerson {
    const char *Code, *Client, *Name;
  };
  // Names do not follow the order of the codes: sorted by name, A004 comes before A001. CL0004 has
  // no person at all.
  const TPerson persons[] = {
      {"A001", "CL0001", "Beatriz Blanco"}, {"A002", "CL0001", "Bruno Castillo"}, {"A003", "CL0001", "Carlos Diaz"},
      {"A004", "CL0001", "Andres Arias"},   {"A005", "CL0002", "Bianca Bello"},  {"A006", "CL0003", "Ana Acosta"},
  };
  for (const TPerson& p : persons) {
    Append(t, {{"FCA_CODIGO", p.Code}, {"FCA_CODIGOCLIENTE", p.Client}, {"FCA_DESCRIPCION", p.Name}});
    t.Post();
  }
}

void WriteHistory(TTarvelTable& t, const TTableLayout&) {
  struct TSale {
    const char *Client, *Item, *Document;
    int Month;
    double Quantity, Price;
  };
  const TSale sales[] = {
      {"CL0001", "AB100", "F-000101", 1, 2, 10},   {"CL0001", "AC200", "F-000102", 2, 1, 25.5},
      {"CL0001", "B300", "F-000103", 3, 5, 4.2},   {"CL0001", "BA400", "F-000104", 4, 3, 12},
      {"CL0001", "C500", "F-000105", 5, 1, 99.99}, {"CL0002", "AB100", "F-000201", 6, 4, 10},
  };
  for (const TSale& s : sales) {
    Append(t, {{"FHC_CODIGO", s.Client}, {"FHC_CODEPRODUCTO", s.Item}, {"FHC_DOCUMENTO", s.Document}});
    // The month number doubles as the sequence of the sales, one on the 10th of each month from
    // January to June 2026.
    t.FieldByName("FHC_FECHAVENTA")->SetAsDateTime(Day(2026, s.Month, 10));
    t.FieldByName("FHC_ULTCANTIDAD")->SetAsFloat(s.Quantity);
    t.FieldByName("FHC_PRECIOSINIMPUESTO")->SetAsCurrency(Money(s.Price));
    // The second price is the first plus 16 percent, rounded after the multiplication: 25.5 gives
    // 29.58, stored as 295800.
    t.FieldByName("FHC_PRECIOCONIMPUESTO")->SetAsCurrency(Money(s.Price * 1.16));
    t.FieldByName("FHC_FACTORCAMBIO")->SetAsCurrency(Money(1));
    t.Post();
  }
}

// A receivable of each type 1 to 13 for CL0001 (pending 10 x type) and two
// for CL0002.
void WriteReceivables(TTarvelTable& t, const TTableLayout&) {
  // Balance and document amount get the same value, so no demo receivable is partly paid. The
  // document number comes from the type alone, so "D-1" and "D-6" exist for both clients.
  auto add = [&t](const char* Client, int Type, double Pending) {
    Append(t, {{"FCC_RESPONSABLE", Client}, {"FCC_NUMERO2", "D-" + std::to_string(Type)}});
    t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(Type);
    t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Money(Pending));
    t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Money(Pending));
    t.Post();
  };
  // Type 7, for example, is pending 70, which lets a type be recognised by its amount; the
  // thirteen rows add up to 910.
  for (int type = 1; type <= 13; ++type) add("CL0001", type, 10.0 * type);
  add("CL0002", 1, 150.25);
  add("CL0002", 6, 50);
}

// CL0001: a summary row and three returned cheques (one replaced, one from
// a debit note); CL0002: a summary row only; CL0003: one cheque only.
void WriteClientDetail(TTarvelTable& t, const TTableLayout&) {
  // Summary rows and cheques share this table and differ by FCH_TIPO, 1 here and 0 in the cheque
  // lambda. Documents, dates and the last two amounts are the same for every summary; the two
  // maximums come from the caller.
  auto summary = [&t](const char* Client, double MaxSale, double MaxCredit) {
    Append(t, {{"FCH_CLIENTE", Client}, {"FCH_DOCUMENTO", "F-000105"}, {"FCH_DOCPAGO", "R-000044"}});
    t.FieldByName("FCH_TIPO")->SetAsInteger(1);
    t.FieldByName("FCH_MAXVENTA")->SetAsCurrency(Money(MaxSale));
    t.FieldByName("FCH_MAXCREDITO")->SetAsCurrency(Money(MaxCredit));
    t.FieldByName("FCH_FECHA")->SetAsDateTime(Day(2026, 5, 10));
    t.FieldByName("FCH_MONTO")->SetAsCurrency(Money(115.99));
    t.FieldByName("FCH_FECHAPAGO")->SetAsDateTime(Day(2026, 6, 1));
    t.FieldByName("FCH_MONTOPAGO")->SetAsCurrency(Money(80));
    t.Post();
  };
  auto cheque = [&t](const char* Client, const char* Number, TDateTime Date, TDateTime Replaced, int Origin,
                     double Amount, const char* Detail) {
    Append(t, {{"FCH_CLIENTE", Client}, {"FCH_DOCUMENTO", Number}, {"FCH_NOTADEBITO", "ND-77"},
               {"FCH_DETALLE", Detail}});
    t.FieldByName("FCH_TIPO")->SetAsInteger(0);
    t.FieldByName("FCH_FECHA")->SetAsDateTime(Date);
    // A date of 0 means the cheque was not replaced. The field is then left unset instead of being
    // given the day that 0 encodes.
    if (Replaced > 0) t.FieldByName("FCH_FECHAPAGO")->SetAsDateTime(Replaced);
    t.FieldByName("FCH_ORIGEN")->SetAsInteger(Origin);
    t.FieldByName("FCH_MONTO")->SetAsCurrency(Money(Amount));
    t.Post();
  };
  summary("CL0001", 1250.5, 3000);
  cheque("CL0001", "004512", Day(2026, 3, 15), Day(2026, 3, 25), 0, 120, "Fondos insuficientes");
  cheque("CL0001", "004498", Day(2026, 2, 1), 0, 0, 75.5, "Firma no conforme");
  cheque("CL0001", "004530", Day(2026, 4, 20), 0, 1, 200, "Cuenta cerrada");
  summary("CL0002", 300, 500);
  cheque("CL0003", "000871", Day(2026, 1, 5), Day(2026, 1, 8), 0, 42.1, "Fondos insuficientes");
}

// WriteCard in DemoCommissions later looks up "TJ01" among these rows to add its table, so that
// code must be kept in step.
void WriteCards(TTarvelTable& t, const TTableLayout&) {
  for (const auto& [code, name] : {std::pair{"TJ01", "Visa"}, std::pair{"TJ02", "Master Card"}}) {
    Append(t, {{"FTJ_CODIGO", code}, {"FTJ_DESCRIPCION", name}});
    t.Post();
  }
}

}  // namespace

// Sautorizados also gets a row from ClientTermsDemoWriters, whose code "7" does not clash with
// "A001" to "A006".
std::vector<TDemoWriter> ClientDemoWriters() {
  return {
      {"Sclientes", WriteClients},           {"Sautorizados", WriteAuthorised},
      {"SHistoricoCliente", WriteHistory},   {"Scuentasxcobrar", WriteReceivables},
      {"SClientesDetalle", WriteClientDetail}, {"Starjetas", WriteCards},
  };
}

}  // namespace tarvel::shell
