/*
 * Fills the tables of a company data folder with one month of linked sample operations. The
 * operations are held once, in memory; the header writer posts them and notes the number the table
 * gave each, and the item writers look those numbers up to link their rows. Closings, receivables,
 * payables and retentions come from lists of their own that repeat the documents and amounts of
 * the operations. AddVoucherMonthDemoRows opens the tables one after another in the writers'
 * order, which must keep the headers before the item rows.
 */
#include "app/maintenance/core/DemoVoucherMonth.h"

#include <cmath>
#include <map>
#include <variant>

#include "app/records/core/PaymentEntry.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::maintenance {

namespace {

using TMonthValue = std::variant<int, double, bool, std::string, const char*>;
using TMonthRow = std::vector<std::pair<const char*, TMonthValue>>;

// Sets the fields a row names that the table has (a field an older
// layout lacks is skipped); reals that are money go in as Currency.
void MonthSet(TTarvelTable& t, const char* Name, const TMonthValue& v) {
  // A misspelt name is skipped as silently as a field the layout lacks, so check new names against
  // the table layouts.
  data::TField* f = t.FindField(Name);
  if (!f) return;
  if (const int* i = std::get_if<int>(&v)) {
    f->SetAsInteger(*i);
  } else if (const double* d = std::get_if<double>(&v)) {
    // Currency counts ten-thousandths: 14.4 goes in as 144000 and -14.4 as -144000. Rounding keeps
    // a product that falls a hair below a whole number from losing a unit in the cast.
    if (f->DataType() == data::ftCurrency) f->SetAsCurrency(static_cast<records::Currency>(std::llround(*d * 10000)));
    else f->SetAsFloat(*d);
  } else if (const bool* b = std::get_if<bool>(&v)) {
    f->SetAsBoolean(*b);
  } else if (const std::string* s = std::get_if<std::string>(&v)) {
    f->SetAsString(*s);
  } else {
    f->SetAsString(std::get<const char*>(v));
  }
}

// Leaves the new row unposted, so that a caller can still add the payment entries to it; each
// caller posts it itself.
void MonthAppend(TTarvelTable& t, const TMonthRow& Row) {
  t.Append();
  for (const auto& [name, value] : Row) MonthSet(t, name, value);
}

// The lists below fill this by position: {4, 50, "1"} is Tipo 4, Monto 50, Codigo "1" and Clase 0.
struct TMonthPay {
  int Tipo = 0;
  double Monto = 0;
  std::string Codigo = {};  // a retention's code
  std::uint8_t Clase = 0;
};

// Writes the payments as one encoded block into the row being edited, so it must run between
// MonthAppend and Post. Without payments, or in a table without the field, the row stays as it is.
void MonthPayments(TTarvelTable& t, const char* Field, const std::vector<TMonthPay>& Pays) {
  if (Pays.empty() || !t.FindField(Field)) return;
  records::TPaymentEntries entries{};
  // Payments beyond the fixed number of entries are dropped; entries not used keep their zero
  // values.
  for (std::size_t i = 0; i < Pays.size() && i < entries.size(); ++i) {
    entries[i].Kind = Pays[i].Tipo;
    entries[i].Institution = Pays[i].Codigo;
    entries[i].Additional = Pays[i].Clase;
    // Both amounts come from the same figure: 1070 gives a NationalAmount of 10700000 and a
    // ForeignAmount assigned as 1070. The operation's exchange factor is not applied.
    entries[i].NationalAmount = static_cast<records::Currency>(std::llround(Pays[i].Monto * 10000));
    entries[i].ForeignAmount = Pays[i].Monto;
  }
  const std::vector<std::uint8_t> bytes = records::EncodePaymentEntries(entries);
  // Building the string from the two iterators keeps zero bytes, which a C string would end at.
  shell::WriteBlob(t, Field, std::string(bytes.begin(), bytes.end()));
}

// Filled by position, so a new field belongs at the end. Precio and Impuesto1 are per unit: 5
// units at 20 with 2.4 each make the 100 and 12 of F-0301. Costo is per unit too, except in the
// adjustments of type 4, where it is the cost of the whole line.
struct TMonthLine {
  std::string Item;
  int Deposito = 1;
  double Cantidad = 1, Costo = 0, Precio = 0, Impuesto1 = 0;
  int TipoOperacion = 0;  // 0: the operation's type
  std::string Vendedor = "V01";
};

// The defaults describe an operation of status 1 in currency 1 at factor 1 with nothing owed; the
// list below sets only what differs from that.
struct TMonthOperation {
  std::string Documento;
  int Tipo = 0, Status = 1, Dia = 1;
  std::string Responsable;
  double TotalCosto = 0, TotalBruto = 0, Base1 = 0, Impuesto1 = 0, Saldo = 0, Factor = 1;
  int Moneda = 1, MonedaPago = 1;
  double Descuento1 = 0, Flete = 0, Vuelto = 0, CostoVenta = 0, Comision = 0;
  double FinIntereses = 0, FinManejo = 0, FinExtra = 0, FinCobranza = 0;
  int Clasificacion = 1;
  std::vector<TMonthPay> Pagos = {};
  std::vector<TMonthLine> Lineas;
};

// Day 1 gives kVoucherMonthFirst and day 31 gives 40633, which is kVoucherMonthLast.
double MonthDate(int Day) { return kVoucherMonthFirst + Day - 1; }

// Built on the first call and shared afterwards, so the headers and the item rows see the same
// operations in the same order. When an amount changes, its lines, its payments and the
// receivable, payable or retention row of the same document have to change with it.
const std::vector<TMonthOperation>& MonthOperations() {
  static const std::vector<TMonthOperation> ops = [] {
    std::vector<TMonthOperation> v;
    // Takes a copy, so o can be used again; the o = {} before each operation clears what the one
    // before it had set.
    auto add = [&](TMonthOperation o) { v.push_back(std::move(o)); };
    // ---- inventory
    TMonthOperation o;
    o = {};
    // The lines add up to the total cost: 10 x 12 + 100 x 0.8 = 200.
    o.Documento = "CG-0301", o.Tipo = 2, o.Dia = 3, o.TotalCosto = 200;
    o.Lineas = {{"ITEM002", 1, 10, 12}, {"ITEM003", 2, 100, 0.8}};
    add(o);
    o = {};
    o.Documento = "DG-0301", o.Tipo = 3, o.Dia = 5, o.TotalCosto = 60;
    o.Lineas = {{"ITEM002", 1, 5, 12}};
    add(o);
    o = {};
    o.Documento = "TR-0301", o.Tipo = 1, o.Dia = 7, o.TotalCosto = 36;
    o.Lineas = {{"ITEM002", 1, 3, 12}};
    add(o);
    o = {};
    o.Documento = "AJ-0301", o.Tipo = 4, o.Dia = 10, o.TotalCosto = 24, o.Clasificacion = 2;
    // An adjustment line carries its whole cost, 24 for 30 units, where the other operations carry
    // a unit cost.
    o.Lineas = {{"ITEM003", 2, 30, 24, 0, 0, 4}};
    add(o);
    o = {};
    o.Documento = "AJ-0302", o.Tipo = 4, o.Dia = 12, o.TotalCosto = -150, o.Clasificacion = 2;
    // A negative adjustment has both quantity and cost negative: -12.5 units at 12 make -150.
    o.Lineas = {{"ITEM002", 1, -12.5, -150, 0, 0, 4}};
    add(o);
    o = {};
    // Has a total but no lines, so it gets a header with 0 items and no item rows.
    o.Documento = "CG-0302", o.Tipo = 2, o.Status = 2, o.Dia = 14, o.TotalCosto = 500;
    add(o);
    // ---- purchases
    o = {};
    o.Documento = "C-0301", o.Tipo = 6, o.Dia = 8, o.Responsable = "P001";
    o.TotalCosto = o.TotalBruto = o.Base1 = 1000, o.Impuesto1 = 120;
    // The payments cover gross and tax: 1070 + 50 = 1120. The 50 is the retention that
    // WriteMonthSupplierRetentions records for this document.
    o.Pagos = {{0, 1070}, {4, 50, "1"}};
    o.Lineas = {{"ITEM002", 1, 50, 12, 0, 1.44}, {"ITEM003", 2, 500, 0.8, 0, 0.096}};
    add(o);
    o = {};
    o.Documento = "C-0302", o.Tipo = 6, o.Dia = 15, o.Responsable = "P002", o.Factor = 4.5, o.Moneda = 2;
    // The net is 1100 - 100 + 108 + 20 = 1128, all of it still owed in Saldo. The tax is 2000
    // units x 0.054 = 108.
    o.TotalBruto = 1100, o.Descuento1 = 100, o.Base1 = 900, o.Impuesto1 = 108, o.Flete = 20, o.TotalCosto = 1000;
    o.Saldo = 1128;
    o.Lineas = {{"ITEM004", 1, 2000, 0.55, 0, 0.054}};
    add(o);
    o = {};
    o.Documento = "DC-0301", o.Tipo = 7, o.Dia = 20, o.Responsable = "P001";
    o.TotalCosto = o.TotalBruto = o.Base1 = 120, o.Impuesto1 = 14.4;
    o.Pagos = {{0, 134.4}};
    o.Lineas = {{"ITEM002", 1, 10, 12, 0, 1.44}};
    add(o);
    // ---- sales
    o = {};
    o.Documento = "F-0301", o.Tipo = 11, o.Dia = 2, o.Responsable = "CL0001";
    // The customer hands over 132 for a net of 112, so 20 goes back as change.
    o.TotalBruto = o.Base1 = 100, o.Impuesto1 = 12, o.Vuelto = 20, o.CostoVenta = 60, o.Comision = 5;
    o.Pagos = {{0, 132}};
    o.Lineas = {{"ITEM002", 1, 5, 12, 20, 2.4}};
    add(o);
    o = {};
    o.Documento = "F-0302", o.Tipo = 11, o.Dia = 9, o.Responsable = "CL0002";
    o.TotalBruto = o.Base1 = 500, o.Impuesto1 = 60, o.CostoVenta = 320;
    // 551 + 9 = 560, the gross of 500 with its tax of 60. The 9 returns in
    // WriteMonthClientRetentions. The first line has a seller of its own, V02.
    o.Pagos = {{3, 551}, {4, 9, "2"}};
    o.Lineas = {{"ITEM002", 1, 10, 12, 30, 3.6, 0, "V02"}, {"ITEM003", 2, 250, 0.8, 0.8, 0.096}};
    add(o);
    o = {};
    o.Documento = "F-0303", o.Tipo = 11, o.Dia = 16, o.Responsable = "CL0003";
    o.TotalBruto = o.Base1 = 1000, o.Impuesto1 = 120, o.CostoVenta = 700;
    // The four charges add up to 68 and stay out of FTI_TOTALNETO, which is 1120; the payments do
    // take them in: 200 + 988 = 1188.
    o.FinIntereses = 50, o.FinManejo = 10, o.FinExtra = 5, o.FinCobranza = 3;
    o.Pagos = {{0, 200}, {5, 988}};
    o.Lineas = {{"ITEM001", 1, 1, 700, 1000, 120}};
    add(o);
    o = {};
    o.Documento = "D-0301", o.Tipo = 12, o.Dia = 18, o.Responsable = "CL0001";
    o.TotalBruto = o.Base1 = 100, o.Impuesto1 = 12, o.CostoVenta = 60;
    o.Pagos = {{0, 112}};
    o.Lineas = {{"ITEM002", 1, 5, 12, 20, 2.4}};
    add(o);
    o = {};
    o.Documento = "A-0301", o.Tipo = 14, o.Dia = 22, o.Responsable = "CL0004";
    // 300 less the 100 paid leaves the balance of 200.
    o.TotalBruto = o.Base1 = 300, o.Saldo = 200;
    o.Pagos = {{0, 100}};
    o.Lineas = {{"ITEM002", 1, 10, 12, 30}};
    add(o);
    o = {};
    o.Documento = "A-0302", o.Tipo = 14, o.Status = 5, o.Dia = 24, o.Responsable = "CL0004";
    o.TotalBruto = o.Base1 = 150, o.Saldo = 150;
    o.Lineas = {{"ITEM002", 1, 5, 12, 30}};
    add(o);
    o = {};
    o.Documento = "N-0301", o.Tipo = 13, o.Dia = 25, o.Responsable = "CL0002";
    // Only the gross is set, 100 x 0.8 = 80; base, tax, balance and payments stay empty.
    o.TotalBruto = 80;
    o.Lineas = {{"ITEM003", 2, 100, 0.8, 0.8}};
    add(o);
    return v;
  }();
  return ops;
}

// The number each document got from the header table, kept for the whole process. A later run of
// the header writer overwrites the entries. A document that is not in the map reads as 0, which
// would link its item rows to no header.
std::map<std::string, int>& MonthNumbers() {
  static std::map<std::string, int> numbers;
  return numbers;
}

// Works out the net total from the parts of the operation, so an operation never states it. For
// C-0302 that gives 1128.
void WriteMonthHeaders(TTarvelTable& t) {
  for (const TMonthOperation& o : MonthOperations()) {
    MonthAppend(t, {{"FTI_TIPO", o.Tipo},
                    {"FTI_UNO", 1},
                    {"FTI_STATUS", o.Status},
                    {"FTI_VISIBLE", true},
                    {"FTI_USER", 1},
                    {"FTI_DOCUMENTO", o.Documento},
                    {"FTI_FECHAEMISION", MonthDate(o.Dia)},
                    {"FTI_RESPONSABLE", o.Responsable},
                    {"FTI_PERSONACONTACTO", o.Responsable},
                    {"FTI_FACTORCAMBIO", o.Factor},
                    {"FTI_MONEDA", o.Moneda},
                    {"FTI_MONEDAPAGO", o.MonedaPago},
                    {"FTI_TOTALCOSTO", o.TotalCosto},
                    {"FTI_TOTALBRUTO", o.TotalBruto},
                    {"FTI_TOTALNETO", o.TotalBruto - o.Descuento1 + o.Impuesto1 + o.Flete},
                    {"FTI_SALDOOPERACION", o.Saldo},
                    {"FTI_BASEIMPONIBLE", o.Base1},
                    {"FTI_IMPUESTO1MONTO", o.Impuesto1},
                    {"FTI_DESCUENTO1MONTO", o.Descuento1},
                    {"FTI_FLETEMONEDA", o.Flete},
                    {"FTI_VUELTO", o.Vuelto},
                    {"FTI_COSTODEVENTA", o.CostoVenta},
                    {"FTI_COMISIONVENTA", o.Comision},
                    {"FTI_FINTERESES", o.FinIntereses},
                    {"FTI_FMANEJO", o.FinManejo},
                    {"FTI_FINTEXTRAORDINARIA", o.FinExtra},
                    {"FTI_FCOBRANZA", o.FinCobranza},
                    {"FTI_CLASIFICACION", o.Clasificacion},
                    {"FTI_ZONAVENTA", "01"},
                    {"FTI_VENDEDORASIGNADO", "V01"},
                    {"FTI_TOTALITEMS", static_cast<int>(o.Lineas.size())},
                    {"FTI_DEPOSITOSOURCE", 1}});
    MonthPayments(t, "FTI_FORMADEPAGO", o.Pagos);
    t.Post();
    // The number is read after Post, while the new row is still the current one.
    MonthNumbers()[o.Documento] = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
}

// The rows of the operations whose types are in From..To.
void WriteMonthLines(TTarvelTable& t, int From, int To) {
  for (const TMonthOperation& o : MonthOperations()) {
    // The callers split the types among three tables: 1 to 4, 6 to 7 and 11 to 14. An operation of
    // a type outside these ranges would get a header but no item rows.
    if (o.Tipo < From || o.Tipo > To) continue;
    for (const TMonthLine& l : o.Lineas) {
      // MonthNumbers() must already hold this document, so the headers have to be written first,
      // in the same process.
      MonthAppend(t, {{"FDI_OPERACION_AUTOINCREMENT", MonthNumbers()[o.Documento]},
                      {"FDI_DOCUMENTO", o.Documento},
                      {"FDI_TIPOOPERACION", l.TipoOperacion ? l.TipoOperacion : o.Tipo},
                      {"FDI_STATUS", o.Status},
                      {"FDI_VISIBLE", true},
                      {"FDI_CODIGO", l.Item},
                      {"FDI_DESCRIPCION", l.Item},
                      {"FDI_CANTIDAD", l.Cantidad},
                      {"FDI_COSTOOPERACION", l.Costo},
                      {"FDI_COSTODEVENTAS", l.Costo},
                      {"FDI_PRECIOSINDESCUENTO", l.Precio},
                      {"FDI_PRECIOCONDESCUENTO", l.Precio},
                      {"FDI_MONTOIMPUESTO1", l.Impuesto1},
                      {"FDI_DEPOSITOSOURCE", l.Deposito},
                      {"FDI_CTOCOSTOSTR", l.Deposito == 1 ? "CC-01" : "CC-02"},
                      {"FDI_VENDEDORASIGNADO", l.Vendedor},
                      {"FDI_FECHAOPERACION", MonthDate(o.Dia)},
                      {"FDI_CLIENTEPROVEEDOR", o.Responsable},
                      {"FDI_USER", 1}});
      t.Post();
    }
  }
}

void WriteMonthClosings(TTarvelTable& t) {
  struct Closing {
    int Tipo, Desde, Hasta;
    double Bruto, Impuesto, Efectivo, Cheque;
  };
  // In each closing the money counted equals gross plus tax: 600 + 72 = 450 + 222 and 1100 + 132 =
  // 1032 + 200. The closing of type 2 covers the same days as the other two, so a sum over the
  // month must tell the types apart.
  for (const Closing& c : {Closing{1, 1, 15, 600, 72, 450, 222}, Closing{1, 16, 31, 1100, 132, 1032, 200},
                           Closing{2, 1, 31, 999, 99, 999, 99}}) {
    MonthAppend(t, {{"FP_TIPOCIERRE", c.Tipo},
                    {"FP_FECHAINICIO", MonthDate(c.Desde)},
                    {"FP_FECHAFINAL", MonthDate(c.Hasta)},
                    {"FP_MACHINENAME", "CAJA1"},
                    {"FP_MONTOBRUTO", c.Bruto},
                    {"FP_MONTOGRAVABLE1", c.Bruto},
                    {"FP_MONTOIMPUESTO1", c.Impuesto},
                    {"FP_MONTOEFECTIVO", c.Efectivo},
                    {"FP_MONTOCHEQUE", c.Cheque}});
    t.Post();
  }
}

// One row of a receivable, payable or retention table, filled by position. Rows that need a late
// field such as UltAbono therefore spell out the zeros and false values before it.
struct TMonthDocument {
  std::string Responsable, Documento;
  int Tipo = 1, VieneDe = 1, Dia = 1;
  double Monto = 0, Base1 = 0, Impuesto1 = 0, Comision = 0, Retencion = 0, Sustraendo = 0;
  bool Devuelto = false, Converted = false;
  std::string UltAbono = {};
  std::vector<TMonthPay> Pagos = {};
};

// Retention records are keyed by their own code (the table's primary
// index): "R-" + document.
void WriteMonthDocuments(TTarvelTable& t, const std::string& P, const std::vector<TMonthDocument>& Docs,
                         bool Retentions = false) {
  for (const TMonthDocument& d : Docs) {
    // The row holds bare pointers to these names, so the array has to live until MonthAppend
    // returns. The order matters as well: the entries below refer to the names by index.
    const std::string n[] = {P + "RESPONSABLE",     P + "CODIGO",        P + "NUMERO2",       P + "TIPOTRANSACCION",
                             P + "VIENEDE",         P + "FECHAEMISION",  P + "MONTODOCUMENTO", P + "SALDODOCUMENTO",
                             P + "FACTORCAMBIO",    P + "MONEDA",        P + "BASEIMPONIBLE", P + "MTOIMPUESTO1",
                             P + "MTOCOMISION",     P + "TIPOOPERACION", P + "NROVENDEDOR",   P + "ESCHEQUEDEVUELTO",
                             P + "ULTABONODCTO",    P + "CONVERTED",     P + "MONTORETENCION", P + "SUSTRAENDO",
                             P + "DESCRIPCIONMOV"};
    // One list of fields serves all four tables, since MonthSet passes over names a table lacks.
    // The balance is always written as 0, at factor 1 in currency 1.
    MonthAppend(t, {{n[0].c_str(), d.Responsable},
                    {n[1].c_str(), Retentions ? "R-" + d.Documento : d.Responsable},
                    {n[2].c_str(), d.Documento},
                    {n[3].c_str(), d.Tipo},
                    {n[4].c_str(), d.VieneDe},
                    {n[5].c_str(), MonthDate(d.Dia)},
                    {n[6].c_str(), d.Monto},
                    {n[7].c_str(), 0.0},
                    {n[8].c_str(), 1.0},
                    {n[9].c_str(), 1},
                    {n[10].c_str(), d.Base1},
                    {n[11].c_str(), d.Impuesto1},
                    {n[12].c_str(), d.Comision},
                    {n[13].c_str(), "1"},
                    {n[14].c_str(), "V01"},
                    {n[15].c_str(), d.Devuelto},
                    {n[16].c_str(), d.UltAbono},
                    {n[17].c_str(), d.Converted},
                    {n[18].c_str(), d.Retencion},
                    {n[19].c_str(), d.Sustraendo},
                    {n[20].c_str(), d.Documento}});
    MonthPayments(t, (P + "FORMAPAGO").c_str(), d.Pagos);
    t.Post();
  }
}

void WriteMonthReceivables(TTarvelTable& t) {
  // F-0302 is owed at 560 and partly paid by the 300 of the second row, made up of 100 + 200. The
  // bounced document CH-0301 and its note ND-0302 carry the same 200 and are both marked Devuelto.
  WriteMonthDocuments(t, "FCC_",
                      {{"CL0002", "F-0302", 1, 1, 9, 560, 500, 60, 25},
                       {"CL0002", "F-0302", 4, 1, 12, 300, 0, 0, 0, 0, 0, false, false, "",
                        {{0, 100}, {1, 200}}},
                       {"CL0002", "AD-0301", 6, 1, 14, 150, 0, 0, 0, 0, 0, false, false, "", {{8, 150}}},
                       {"CL0003", "G-0301", 3, 1, 16, 80},
                       {"CL0003", "ND-0301", 2, 1, 18, 15, 0, 0, 0, 0, 0, false, false, "2"},
                       {"CL0001", "CH-0301", 9, 1, 20, 200, 0, 0, 0, 0, 0, true},
                       {"CL0001", "ND-0302", 2, 1, 21, 200, 0, 0, 0, 0, 0, true},
                       {"CL0001", "NC-0301", 5, 1, 23, 20, 0, 0, 0, 0, 0, false, false, "3"}});
}

void WriteMonthPayables(TTarvelTable& t) {
  // The payment of 1070 for C-0301 is its 1120 less the 50 retained. G-0302 is the one row with
  // another VieneDe, 4, and with Converted set.
  WriteMonthDocuments(t, "FCP_",
                      {{"P001", "C-0301", 1, 1, 8, 1120, 1000, 120},
                       {"P001", "G-0302", 1, 4, 11, 300, 0, 0, 0, 0, 0, false, true},
                       {"P001", "C-0301", 4, 1, 25, 1070, 0, 0, 0, 0, 0, false, false, "", {{1, 1070}}},
                       {"P001", "ND-0303", 5, 1, 26, 30},
                       {"P001", "NC-0303", 2, 1, 27, 40}});
}

void WriteMonthClientRetentions(TTarvelTable& t) {
  // Monto repeats the ordinary retention of 9. The negative Retencion of -12 goes with a Monto of
  // 0. Document names must differ within the list, as they make up the key.
  WriteMonthDocuments(t, "FCC_",
                      {{"CL0002", "F-0302", 1, 1, 9, 9, 0, 0, 0, 9},
                       {"CL0003", "F-0303", 1, 1, 16, 0, 0, 0, 0, -12}},
                      true);
}

void WriteMonthSupplierRetentions(TTarvelTable& t) {
  // The amount is the retention less its Sustraendo: 55 - 5 = 50, the same 50 as in the payments
  // of C-0301.
  WriteMonthDocuments(t, "FCP_",
                      {{"P001", "C-0301", 1, 1, 8, 50, 0, 0, 0, 55, 5},
                       {"P002", "C-0302", 1, 1, 15, 0, 0, 0, 0, -14.4}},
                      true);
}

}  // namespace

std::vector<shell::TDemoWriter> VoucherMonthDemoWriters() {
  // Fits a writer that needs only the table to the signature with a layout.
  auto plain = [](void (*f)(TTarvelTable&)) {
    return [f](TTarvelTable& t, const shell::TTableLayout&) { f(t); };
  };
  // SOperacionInv must stay ahead of the three SDetalle tables, which read the numbers it stores.
  return {
      {"SOperacionInv", plain(WriteMonthHeaders)},
      {"SDetalleInv", [](TTarvelTable& t, const shell::TTableLayout&) { WriteMonthLines(t, 1, 4); }},
      {"SDetalleCompra", [](TTarvelTable& t, const shell::TTableLayout&) { WriteMonthLines(t, 6, 7); }},
      {"SDetalleVenta", [](TTarvelTable& t, const shell::TTableLayout&) { WriteMonthLines(t, 11, 14); }},
      {"SCierresCaja", plain(WriteMonthClosings)},
      {"Scuentasxcobrar", plain(WriteMonthReceivables)},
      {"Scuentasxpagar", plain(WriteMonthPayables)},
      {"SRetencioncliente", plain(WriteMonthClientRetentions)},
      {"SRetencionProveedor", plain(WriteMonthSupplierRetentions)},
  };
}

void AddVoucherMonthDemoRows(const std::string& Folder) {
  // One table is open at a time; what links them passes through MonthNumbers() in memory. Rows are
  // only added, so a second call on the same folder does not replace those of the first.
  for (const shell::TDemoWriter& w : VoucherMonthDemoWriters()) {
    const shell::TTableLayout* layout = shell::FindTableLayout(w.BaseName);
    // Each BaseName must be one that FindTableLayout knows, since the layout is used at once for
    // the file name.
    TTarvelTable table(nullptr);
    table.SetDatabaseName(Folder);
    table.SetTableName(shell::TableFileName(*layout));
    table.Open();
    w.Write(table, *layout);
    table.Close();
  }
}

}  // namespace tarvel::maintenance
