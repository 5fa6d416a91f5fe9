/*
 * Adds commission schemes, a card table, bank accounts, their statistics and their transactions to
 * the demo company. The writers work in two ways: seller, category and card rows are looked up and
 * edited, so the writers that append them must run first, while account, statistics and
 * transaction rows are appended here. Range tables and the last reconciliation are encoded to
 * bytes and stored in blob fields through SetBlob. The account constants of the header link the
 * bank tables to one another.
 */
#include "app/shell/data/DemoCommissions.h"

#include <string>

#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/RangeTableRecord.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::shell {

// Named, so that the unit can be built beside the other demo writers.
namespace commission_demo {

// Scales to four implied decimals, rounding half away from zero, to fill range records and
// currency fields alike: 25.5 becomes 255000.
RangeCurrency Money(double Value) {
  return static_cast<RangeCurrency>(Value * 10000.0 + (Value < 0 ? -0.5 : 0.5));
}

// Midnight of the date as a day count, which lets WriteTransactions add whole days to it.
TDateTime Day(int Year, int Month, int DayOfMonth) {
  TDateTime d = 0;
  TryEncodeDate(Year, Month, DayOfMonth, d);
  return d;
}

// Moves to the row whose FieldName is Code and puts it in edit state;
// false when there is none.
bool EditRow(TTarvelTable& t, const char* FieldName, const char* Code) {
  // Scans from the first row, needing no index on the field. On success the cursor stays on the
  // row and the caller has to post it; on failure the cursor is at the end and nothing is being
  // edited.
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName(FieldName)->AsString() == Code) {
      t.Edit();
      return true;
    }
  }
  return false;
}

// The cast is to a reference, so a field that is not a blob raises std::bad_cast instead of being
// skipped.
void SetBlob(TTarvelTable& t, const std::string& FieldName, const std::string& Bytes) {
  dynamic_cast<data::TBlobField&>(*t.FieldByName(FieldName)).SetAsBytes(Bytes);
}

// Builds a record from literal rows, stored from index 0 of Rangos1 in the order given. The index
// is not checked against the array, so the caller must pass no more rows than Rangos1 holds.
RegComisionesVolumen Table(bool Percent, std::initializer_list<TRangeRow> Rows) {
  RegComisionesVolumen r;
  r.Porcentaje = Percent ? 1 : 0;
  std::size_t i = 0;
  for (const TRangeRow& row : Rows) r.Rangos1[i++] = row;
  // The second table is never shown; it holds rows all the same.
  r.Rangos2[0] = {Money(1), Money(999), Money(99)};
  return r;
}

RegComisionesVolumen OverdueTable() {
  // Shared by the seller and the category: the range 1 to 30 carries 10 and the range 31 to 60
  // carries 25.5, both marked as percentages.
  return Table(true, {{Money(1), Money(30), Money(10)}, {Money(31), Money(60), Money(25.5)}});
}

// The commission fields behind Prefix ("FV_" or "FD_"): the sales
// commission of level 1 and the offers commission are percentages (bits 18
// and 24), so is the collection commission (bit 25).
void WriteCommissions(TTarvelTable& t, const std::string& Prefix, std::uint32_t ExtraBits) {
  // The shifts are done unsigned and the result is cast for the integer field. With no extra bits
  // the mask is 50593792; the category adds 12351 (bits 0 to 5, 12 and 13) and gets 50606143.
  t.FieldByName(Prefix + "INDEXPORCENT")->SetAsInteger(static_cast<std::int32_t>((1U << 18) | (1U << 24) | (1U << 25) | ExtraBits));
  // Values grow by 1.5 a level, from 1.5 at level 1 to 9 at level 6, so a value shown at the wrong
  // level stands out.
  for (int level = 1; level <= 6; ++level)
    t.FieldByName(Prefix + "COMISIONVTA" + std::to_string(level))->SetAsCurrency(Money(level * 1.5));
  t.FieldByName(Prefix + "COMISIONVTAMIN")->SetAsCurrency(Money(0.75));
  t.FieldByName(Prefix + "COMISIONCOB1")->SetAsCurrency(Money(2));
  t.FieldByName(Prefix + "COMISIONCOB2")->SetAsCurrency(Money(15.25));
  SetBlob(t, Prefix + "TOLERANCIA", EncodeComisionesVolumen(OverdueTable()));
}

// Without seller V01 nothing is written and no error is raised, so this writer depends on the rows
// already in the table.
void WriteSeller(TTarvelTable& t, const TTableLayout&) {
  if (!EditRow(t, "FV_CODIGO", "V01")) return;
  WriteCommissions(t, "FV_", 0);
  // Each range starts 0.01 above the end of the one before it (10000, then 10000.01), so an amount
  // with two decimals falls into one range.
  SetBlob(t, "FV_TABLACOMVOLUMEN",
          EncodeComisionesVolumen(Table(true, {{Money(0), Money(10000), Money(1)},
                                               {Money(10000.01), Money(50000), Money(2.5)},
                                               {Money(50000.01), Money(999999), Money(4)}})));
  // A short record: the missing bytes read as zeros.
  SetBlob(t, "FV_TABLAUTILIDAD", EncodeComisionesVolumen(Table(false, {{Money(0), Money(500), Money(12.34)}})).substr(0, 40));
  t.Post();
}

void WriteCategory(TTarvelTable& t, const TTableLayout&) {
  if (!EditRow(t, "FD_CODIGO", "CAT01")) return;
  // Profits of every level are percentages (bits 0..5), discounts amounts;
  // the discounts of levels 1 and 2 are active (bits 12, 13).
  WriteCommissions(t, "FD_", 0x3FU | (1U << 12) | (1U << 13));
  // Level 3, for example, gets a profit of 23 and a discount of 1.5. All six discounts are stored,
  // although the mask marks two of them as active.
  for (int level = 1; level <= 6; ++level) {
    t.FieldByName("FD_PORCENTAJEUTILIDAD" + std::to_string(level))->SetAsCurrency(Money(20 + level));
    t.FieldByName("FD_PORCENTAJEDESCUENTO" + std::to_string(level))->SetAsCurrency(Money(level * 0.5));
  }
  t.Post();
}

// Edits the row that WriteCards in DemoClients appended; the card "TJ02" keeps its blob unset.
void WriteCard(TTarvelTable& t, const TTableLayout&) {
  if (!EditRow(t, "FTJ_CODIGO", "TJ01")) return;
  SetBlob(t, "FTJ_TABLADEIMPUESTO",
          EncodeComisionesVolumen(Table(false, {{Money(0), Money(1000), Money(1)}, {Money(1000.01), Money(5000), Money(2)}})));
  t.Post();
}

void WriteAccounts(TTarvelTable& t, const TTableLayout&) {
  // The last account appears here but not in WriteAccountRecords, which gives one account with no
  // statistics record.
  const std::pair<const char*, const char*> accounts[] = {
      {kDemoAccountEmpty, "Banco Central - Corriente"},
      {kDemoAccount20, "Banco del Sur - Corriente"},
      {kDemoAccount25, "Banco del Norte - Ahorros"},
      {kDemoAccountWithoutRecord, "Banco Nuevo - Corriente"},
  };
  for (const auto& [number, name] : accounts) {
    t.Append();
    t.FieldByName("FB_NOCUENTA")->SetAsString(number);
    t.FieldByName("FB_DESCRIPCION")->SetAsString(name);
    t.FieldByName("FB_STATUS")->SetAsBoolean(true);
    t.FieldByName("FB_FORMATOCHEQUES")->SetAsString("CHEQUE01.FRM");
    t.FieldByName("FB_FORMATOSNDEBITOS")->SetAsString("NDEBITO.FRM");
    t.FieldByName("FB_FORMATOSNCREDITO")->SetAsString("NCREDITO.FRM");
    t.Post();
  }
}

void WriteAccountRecords(TTarvelTable& t, const TTableLayout&) {
  // n is the position of the account, from 1 to 3, and scales the figures so that no two accounts
  // show the same balances.
  int n = 0;
  for (const char* number : {kDemoAccountEmpty, kDemoAccount20, kDemoAccount25}) {
    ++n;
    t.Append();
    t.FieldByName("FX_TIPO")->SetAsString("6");
    t.FieldByName("FX_CODIGO")->SetAsString(number);
    t.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Money(1000 * n + 0.5));
    t.FieldByName("FX_SALDOADELANTOEXT")->SetAsCurrency(Money(150.25 * n));
    t.FieldByName("FX_SALDOADELANTO")->SetAsCurrency(Money(75.1 * n));
    t.FieldByName("FX_SALDOMONEDAEXT")->SetAsCurrency(Money(12345.67 * n));
    // The balance is the foreign-currency field less the advance: for the second account 24691.34
    // - 150.20 = 24541.14.
    t.FieldByName("FX_SALDO")->SetAsCurrency(Money(12345.67 * n - 75.1 * n));
    t.FieldByName("FX_EXISTENCIA")->SetAsFloat(1000 + n);
    // The first account has no transactions, so its last reconciliation is left unset and the
    // record exists without that blob.
    if (n > 1) {
      TLastReconciliation r;
      r.Fecha = Day(2026, 11, 30);
      // Same figure as FX_COSTOINICIALINV above; change the two together.
      r.SaldoAnterior = Money(1000 * n + 0.5);
      r.SaldoFinal = Money(8765.43 * n);
      r.Cheques = 12 * n;
      r.NotasDebito = 3;
      r.Depositos = 7 * n;
      r.NotasCredito = 1;
      r.MontoCheques = Money(4321.09 * n);
      r.MontoNotasDebito = Money(45.5);
      r.MontoDepositos = Money(9876.54 * n);
      r.MontoNotasCredito = Money(10);
      SetBlob(t, "FX_LASTOPERATION", EncodeLastReconciliation(r));
    }
    t.Post();
  }
}

void WriteTransactions(TTarvelTable& t, const TTableLayout&) {
  // The index is the value of FTB_TIPO, so from the second row on the concept names the type
  // stored: row 6 has type 2 and reads "Depósito 6".
  static const char* const kinds[] = {"Cheque", "Nota de débito", "Depósito", "Nota de crédito"};
  for (const auto& [number, count] : {std::pair{kDemoAccount20, 20}, std::pair{kDemoAccount25, 25}}) {
    for (int i = 1; i <= count; ++i) {
      t.Append();
      t.FieldByName("FTB_BANCO")->SetAsString(number);
      // Row 1 opens the account: it is forced to type 2 and numbered "INICIO". The other rows
      // cycle through types 0 to 3.
      t.FieldByName("FTB_TIPO")->SetAsInteger(i == 1 ? 2 : i % 4);
      t.FieldByName("FTB_MONTO")->SetAsCurrency(Money(100 * i + 0.25));
      t.FieldByName("FTB_DOCUMENTO")->SetAsString(i == 1 ? "INICIO" : "DOC-" + std::to_string(1000 + i));
      // Adding i moves the date by i days, from 2 October up to 26 October for row 25. All rows
      // stay within October 2026, so BankReportDemoWriters reconciles all 25 rows of its account.
      t.FieldByName("FTB_FECHA")->SetAsDateTime(Day(2026, 10, 1) + i);
      t.FieldByName("FTB_FECHALIBERACION")->SetAsDateTime(Day(2026, 10, 1) + i + 2);
      t.FieldByName("FTB_BENEFICIARIO")->SetAsString("Beneficiario " + std::to_string(i));
      t.FieldByName("FTB_CONCEPTO")->SetAsString(std::string(kinds[i % 4]) + " " + std::to_string(i));
      t.Post();
    }
  }
}

}  // namespace commission_demo

std::vector<TDemoWriter> CommissionDemoWriters() {
  namespace c = commission_demo;
  // The first three entries edit existing rows, so this list has to follow the lists that append
  // sellers, categories and cards; Starjetas comes from ClientDemoWriters.
  return {
      {"Svendedores", c::WriteSeller}, {"Scategoria", c::WriteCategory},     {"Starjetas", c::WriteCard},
      {"Sbancos", c::WriteAccounts},   {"SFixed", c::WriteAccountRecords}, {"Stransbanco", c::WriteTransactions},
  };
}

}  // namespace tarvel::shell
