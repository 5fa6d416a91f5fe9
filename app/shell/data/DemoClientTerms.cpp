/*
 * Fills four demo tables with the commercial terms of one client, plus one agreement each for two
 * other codes. Every writer appends fixed rows, setting fields by name and posting row by row.
 * ClientTermsDemoWriters pairs the writers with their table names and gives them the two-argument
 * form that MakeDemoCompany calls. Two of the tables, Sautorizados and SFixed, also receive rows
 * from other demo writers, so the codes used here must stay distinct from theirs.
 */
#include "app/shell/data/DemoClientTerms.h"

#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoInventory.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::shell {
namespace {

// Currency values are whole numbers with four implied decimals, so this is 1.0000; the bare 125000
// in the first agreement is 12.5.
constexpr Currency kTermsUnit = 10000;

// Gives midnight of the date. The result starts at 0, so d has a defined value before the encoding
// is tried.
TDateTime TermsDay(int Year, int Month, int DayOfMonth) {
  TDateTime d = 0;
  TryEncodeDate(Year, Month, DayOfMonth, d);
  return d;
}

void WriteAgreements(TTarvelTable& t) {
  struct TAgreement {
    const char *Client, *Code;
    int Kind, Line;
    Currency Value;
    bool Percent, Discount, Visible;
    int Month;
  };
  // Stored in another order than their lines.
  const TAgreement rows[] = {
      {kDemoTermsClient, kDemoItemWithLists, 1, 3, 125000, false, false, true, 12},
      {kDemoTermsClient, kDemoTermsCategory, 0, 1, 10 * kTermsUnit, true, true, true, 6},
      {kDemoTermsClient, "", 2, 2, 5 * kTermsUnit, false, true, true, 12},
      {kDemoTermsClient, kDemoUnknownItem, 1, 4, 3 * kTermsUnit, false, false, true, 9},
      {kDemoTermsClient, "CAT98", 0, 5, 2 * kTermsUnit, true, true, true, 9},
      {kDemoTermsClient, "ITEM002", 1, 6, 9 * kTermsUnit, false, false, false, 9},
      {"CL0002", "ITEM002", 1, 1, 20 * kTermsUnit, false, false, true, 3},
      {"C'1", "", 2, 1, 7 * kTermsUnit, false, true, true, 3},
  };
  for (const TAgreement& a : rows) {
    t.Append();
    t.FieldByName("FCV_CLIENTE")->SetAsString(a.Client);
    t.FieldByName("FCV_TIPO")->SetAsInteger(a.Kind);
    t.FieldByName("FCV_DPTOPRODUCTO")->SetAsString(a.Code);
    t.FieldByName("FCV_PORCPRECIO1")->SetAsCurrency(a.Value);
    t.FieldByName("FCV_ESPORCENT")->SetAsBoolean(a.Percent);
    t.FieldByName("FCV_PRECIODESCUENTO")->SetAsInteger(a.Discount ? 1 : 0);
    // The day is fixed at 30, which suits the months used in the rows (3, 6, 9 and 12). A row for
    // February would have no such day to encode.
    t.FieldByName("FCV_FECHAFIN")->SetAsDateTime(TermsDay(2026, a.Month, 30));
    t.FieldByName("FCV_VISIBLE")->SetAsBoolean(a.Visible);
    t.FieldByName("FCV_LINEA")->SetAsInteger(a.Line);
    t.Post();
  }
}

void WriteCharges(TTarvelTable& t) {
  struct TCharge {
    const char* Item;
    int Kind, Line;
    bool Visible, Active;
    int Cuotas, Aplicadas;
    Currency Quantity;
    int Price;
    double Discount;
    const char* Person;
  };
  // Lines are again out of order (2, 1, 3 and so on). Quantity is a scaled Currency, so 2 *
  // kTermsUnit is 2, while Discount is a plain double and is written unscaled: -5 is stored as -5.
  const TCharge rows[] = {
      {kDemoItemWithLists, 0, 2, true, true, 12, 3, 2 * kTermsUnit, 0, -5, kDemoTermsPerson},
      {"ITEM003", 0, 1, true, false, 6, 6, kTermsUnit, 1, 5, ""},
      {kDemoUnknownItem, 0, 3, true, true, 1, 0, kTermsUnit, 0, 0, ""},
      {"ITEM002", 1, 4, true, true, 1, 0, kTermsUnit, 0, 0, ""},
      {"ITEM004", 0, 5, false, true, 1, 0, kTermsUnit, 0, 0, ""},
      {"ITEM004", 0, 6, true, true, 4, 1, 3 * kTermsUnit, 9, 0, "x7"},
  };
  for (const TCharge& c : rows) {
    t.Append();
    t.FieldByName("FCF_TIPO")->SetAsInteger(c.Kind);
    t.FieldByName("FCF_CLIENTE")->SetAsString(kDemoTermsClient);
    t.FieldByName("FCF_VISIBLE")->SetAsBoolean(c.Visible);
    t.FieldByName("FCF_CODIGOPRODUCTO")->SetAsString(c.Item);
    t.FieldByName("FCF_STATUS")->SetAsBoolean(c.Active);
    t.FieldByName("FCF_CUOTAS")->SetAsInteger(c.Cuotas);
    t.FieldByName("FCF_CUOTASAPLICADAS")->SetAsInteger(c.Aplicadas);
    t.FieldByName("FCF_CANTIDAD")->SetAsCurrency(c.Quantity);
    t.FieldByName("FCF_PRECIO")->SetAsInteger(c.Price);
    t.FieldByName("FCF_DESCUENTO")->SetAsFloat(c.Discount);
    t.FieldByName("FCF_AUTORIZADO")->SetAsString(c.Person);
    t.FieldByName("FCF_LINEA")->SetAsInteger(c.Line);
    t.Post();
  }
}

void WritePerson(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FCA_CODIGO")->SetAsString(kDemoTermsPerson);
  t.FieldByName("FCA_CODIGOCLIENTE")->SetAsString(kDemoTermsClient);
  t.FieldByName("FCA_DESCRIPCION")->SetAsString("Zulay Zambrano");
  t.Post();
}

// SFixed holds records of several kinds told apart by FX_TIPO. This one is "9" with a client code;
// the bank account records written by DemoCommissions are "6" with an account number.
void WriteLastCut(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FX_TIPO")->SetAsString("9");
  t.FieldByName("FX_CODIGO")->SetAsString(kDemoTermsClient);
  t.FieldByName("FX_ULTIMOCORTE")->SetAsDateTime(TermsDay(2026, 11, 30));
  t.Post();
}

}  // namespace

std::vector<TDemoWriter> ClientTermsDemoWriters() {
  // Adapts a writer that needs no layout to the two-argument call. The inner lambda copies the
  // function pointer, so it stays valid after this function returns.
  const auto plain = [](void (*Write)(TTarvelTable&)) {
    return [Write](TTarvelTable& Table, const TTableLayout&) { Write(Table); };
  };
  return {
      {"Sconvenios", plain(WriteAgreements)}, {"Scargosfijos", plain(WriteCharges)},
      {"Sautorizados", plain(WritePerson)},   {"SFixed", plain(WriteLastCut)},
  };
}

}  // namespace tarvel::shell
