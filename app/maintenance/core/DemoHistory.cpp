/*
 * Appends fixed rows for banks, transactions, account lines, reconciliations, serials and sales
 * documents to the tables of a folder. HistoryDemoWriters pairs table names with writers, and
 * AddDemoWriterRows walks such a list in order, opening each table, handing it to its writer and
 * closing it. The order matters: the account lines are built from transactions read back from
 * Stransbanco, which must be filled before STransCuentas. The writers do not look for earlier
 * rows, so a second run on the same folder appends again.
 */
#include "app/maintenance/core/DemoHistory.h"

#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::maintenance {

namespace history_demo {

// The result of the encoding is not passed on, so callers must give real calendar dates.
TDateTime Day(int Year, int Month, int DayOfMonth) {
  TDateTime d = 0;
  TryEncodeDate(Year, Month, DayOfMonth, d);
  return d;
}

// Currency counts ten-thousandths, and the cast cuts toward zero, so half a unit is added away
// from zero first to round to the nearest: 100.25 becomes 1002500.5 and is stored as 1002500.
Currency Money(double Value) { return static_cast<Currency>(Value * 10000.0 + (Value < 0 ? -0.5 : 0.5)); }

void WriteBanks(TTarvelTable& t, const shell::TTableLayout&) {
  for (const char* code : {kDemoHistBank1, kDemoHistBank2}) {
    t.Append();
    t.FieldByName("FB_NOCUENTA")->SetAsString(code);
    t.FieldByName("FB_DESCRIPCION")->SetAsString(std::string("Cuenta histórica ") + code);
    t.FieldByName("FB_STATUS")->SetAsBoolean(true);
    t.Post();
  }
}

// Bank 1: reconciliations 1, 2 and 3 (4 transactions each, the opening
// row in 1) and two not reconciled (0); bank 2: reconciliations 1 and 2.
struct TDemoTransaction {
  const char* Bank;
  // 0 marks a transaction that is not reconciled; other values are the FAC_NOOPERACION of a row
  // that WriteReconciliations adds for the same bank.
  int Conciliacion;
  int Tipo;
  double Monto;
  // Day of September 2026.
  int Dia;
  const char* Documento;
};
const std::vector<TDemoTransaction>& DemoTransactions() {
  // Built once, on the first call. The text members point at string literals or constants, so
  // copying the entries is harmless.
  static const std::vector<TDemoTransaction> list = [] {
    std::vector<TDemoTransaction> v;
    // This document lacks the "H1-" prefix, so WriteAccountLines gives the opening row no lines.
    v.push_back({kDemoHistBank1, 1, 3, 1000, 1, "INICIO"});
    static const char* const docs[] = {"H1-001", "H1-002", "H1-003", "H1-004", "H1-005", "H1-006", "H1-007",
                                       "H1-008", "H1-009", "H1-010", "H1-011", "H1-012", "H1-013", "H1-014"};
    // k runs on through all three reconciliations, from 0 to 11, and sets type, amount, day and
    // document together. Reconciliation 2 with i = 1 has k = 5: type 1, amount 601.50, day 7,
    // document H1-006. That leaves docs[12] and docs[13] for the two rows not reconciled.
    int k = 0;
    for (int conc = 1; conc <= 3; ++conc)
      for (int i = 0; i < 4; ++i, ++k) v.push_back({kDemoHistBank1, conc, k % 4, 100.25 * (k + 1), 2 + k, docs[k]});
    v.push_back({kDemoHistBank1, 0, 2, 55.5, 20, docs[12]});
    v.push_back({kDemoHistBank1, 0, 0, 20, 21, docs[13]});
    v.push_back({kDemoHistBank2, 1, 2, 300, 3, "H2-001"});
    v.push_back({kDemoHistBank2, 2, 0, 120, 4, "H2-002"});
    v.push_back({kDemoHistBank2, 2, 3, 80, 5, "H2-003"});
    return v;
  }();
  return list;
}

void WriteTransactions(TTarvelTable& t, const shell::TTableLayout&) {
  bool memo = false;
  for (const TDemoTransaction& d : DemoTransactions()) {
    t.Append();
    t.FieldByName("FTB_BANCO")->SetAsString(d.Bank);
    t.FieldByName("FTB_NUMEROCONCILIACION")->SetAsInteger(d.Conciliacion);
    t.FieldByName("FTB_TIPO")->SetAsInteger(d.Tipo);
    t.FieldByName("FTB_MONTO")->SetAsCurrency(Money(d.Monto));
    t.FieldByName("FTB_DOCUMENTO")->SetAsString(d.Documento);
    t.FieldByName("FTB_FECHA")->SetAsDateTime(Day(2026, 9, d.Dia));
    t.FieldByName("FTB_FECHALIBERACION")->SetAsDateTime(Day(2026, 9, d.Dia));
    // Rows with number 0 keep the reconciliation date as Append left it, so that the date and the
    // number tell the same story.
    if (d.Conciliacion > 0) t.FieldByName("FTB_FECHACONCILIACION")->SetAsDateTime(Day(2026, 9, 28));
    t.FieldByName("FTB_BENEFICIARIO")->SetAsString(std::string("Beneficiario ") + d.Documento);
    t.FieldByName("FTB_CONCEPTO")->SetAsString(std::string("Concepto ") + d.Documento);
    t.FieldByName("FTB_STATUS")->SetAsString("");
    t.FieldByName("FTB_FACTORORIGINAL")->SetAsFloat(1);
    // The first row that qualifies is H1-001, because the opening row also belongs to
    // reconciliation 1 but is excluded by its document. The flag keeps the memo to that single
    // row.
    if (!memo && d.Conciliacion == 1 && std::string(d.Documento) != "INICIO") {
      // One long memo, moved whole with its transaction.
      std::string text;
      // Each piece carries its own byte offset, so the pieces differ and a lost or swapped part
      // would show. The loop may run past the wanted size; the resize then cuts the text to
      // exactly that many bytes.
      while (text.size() < static_cast<std::size_t>(kDemoHistMemoBytes))
        text += "Detalle de la transacción archivada " + std::to_string(text.size()) + ". ";
      text.resize(kDemoHistMemoBytes);
      // The cast to a reference throws std::bad_cast if the field is not a blob, instead of going
      // on with a null pointer.
      dynamic_cast<data::TBlobField&>(*t.FieldByName("FTB_MEMODETALLE")).SetAsBytes(text);
      memo = true;
    }
    t.Post();
  }
}

// Two account lines (kinds 0 and 1) for each demo transaction, linked by
// its number; the transactions are found by their document.
void WriteAccountLines(TTarvelTable& t, const shell::TTableLayout&) {
  TTarvelTable trans(nullptr);
  // The same database and session as the table being filled, so the transactions come from the
  // folder now being written.
  trans.SetDatabaseName(t.DatabaseName());
  trans.SetSessionName(t.SessionName());
  trans.SetTableName("Stransbanco.DAT");
  trans.Open();
  for (trans.First(); !trans.Eof(); trans.Next()) {
    const std::string document = trans.FieldByName("FTB_DOCUMENTO")->AsString();
    // rfind with position 0 is a starts-with test. It passes over the opening row and rows of
    // other origin; the 17 demo transactions that remain give 34 lines.
    if (document.rfind("H1-", 0) != 0 && document.rfind("H2-", 0) != 0) continue;
    for (int kind = 0; kind < 2; ++kind) {
      t.Append();
      t.FieldByName("FE_TIPO")->SetAsInteger(kind);
      t.FieldByName("FE_NOCUENTA")->SetAsString(kind == 0 ? "1.1.01" : "2.1.05");
      t.FieldByName("FE_MONTO")->SetAsCurrency(trans.FieldByName("FTB_MONTO")->AsCurrency());
      t.FieldByName("FE_VISIBLE")->SetAsBoolean(true);
      // The link is the number the transactions table holds for its posted row. DemoTransactions
      // does not know it, which is why the table is read here and not the list.
      t.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(trans.FieldByName("BASE_AUTOINCREMENT")->AsInteger());
      t.Post();
    }
  }
  trans.Close();
}

void WriteReconciliations(TTarvelTable& t, const shell::TTableLayout&) {
  struct R {
    const char* Bank;
    int Numero;
    int Dia;
    const char* Dir;
  };
  // Bank and number must match the nonzero reconciliation numbers in DemoTransactions: 1 to 3 for
  // the first bank, 1 and 2 for the second. A number changed in one list has to change in the
  // other.
  for (const R& r : {R{kDemoHistBank1, 1, 10, ""}, R{kDemoHistBank1, 2, 17, ""}, R{kDemoHistBank1, 3, 24, ""},
                     R{kDemoHistBank2, 1, 10, ""},
                     R{kDemoHistBank2, 2, 24, ""}}) {
    t.Append();
    t.FieldByName("FAC_BANCO")->SetAsString(r.Bank);
    t.FieldByName("FAC_NOOPERACION")->SetAsInteger(r.Numero);
    t.FieldByName("FAC_FECHA")->SetAsDateTime(Day(2026, 9, r.Dia));
    t.FieldByName("FAC_DESCRIPCION")->SetAsString("Conciliación " + std::to_string(r.Numero));
    t.FieldByName("FAC_DIRDATOS")->SetAsString(r.Dir);
    t.Post();
  }
}

// Serials of every date case for the cut-off of the history test
// (1 July 2026): available, sold before and after, bought before and
// after, sold on the cut-off day, no dates at all.
void WriteSerials(TTarvelTable& t, const shell::TTableLayout&) {
  struct S {
    const char* Serial;
    int Tipo;
    // 0 stands for no date.
    double Compra, Venta;
  };
  // The dates are chosen so that looking at the wrong one gives the wrong side of the cut-off:
  // HIST-VENDIDO-ANTES was sold in March 2026 but carries a purchase date in August, and
  // HIST-VENDIDO-DESPUES has them the other way round.
  const S list[] = {
      {"HIST-DISPONIBLE", 2, Day(2020, 1, 5), Day(2021, 2, 1)},
      {"HIST-VENDIDO-ANTES", 1, Day(2026, 8, 1), Day(2026, 3, 1)},
      {"HIST-VENDIDO-DESPUES", 1, Day(2026, 1, 1), Day(2026, 9, 1)},
      {"HIST-COMPRADO-ANTES", 0, Day(2026, 2, 1), 0},
      {"HIST-COMPRADO-DESPUES", 0, Day(2026, 8, 1), 0},
      {"HIST-VENDIDO-EL-DIA", 1, Day(2026, 1, 1), Day(2026, 7, 1)},
      {"HIST-SIN-FECHAS", 1, 0, 0},
  };
  for (const S& s : list) {
    t.Append();
    t.FieldByName("FS_CODIGOP")->SetAsString("HIST-ITEM");
    t.FieldByName("FS_SERIAL")->SetAsString(s.Serial);
    t.FieldByName("FS_TIPO")->SetAsInteger(s.Tipo);
    t.FieldByName("FS_CLASE")->SetAsInteger(9);
    t.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
    // A missing date is left unset and not written as 0, which as a TDateTime would be a real day
    // in 1899.
    if (s.Compra > 0) t.FieldByName("FS_FECHACOMPRA")->SetAsDateTime(s.Compra);
    if (s.Venta > 0) t.FieldByName("FS_FECHAVENTA")->SetAsDateTime(s.Venta);
    t.Post();
  }
}

// Sales documents of 0 to 3 pages, a return and a delivery note, a voided
// one and one of another status (never listed), one of the series O'NEIL.
void WriteDocuments(TTarvelTable& t, const shell::TTableLayout&) {
  struct D {
    int Tipo, Status;
    bool Visible;
    const char* Documento;
    int Paginas;
    const char* Serie;
    const char* Contacto;
  };
  // The control number tests rely on these rows: the page counts of the listed ones, 0, 1, 2, 3, 1
  // and 2, use up ten numbers, 100 to 109. A changed page count moves every control after it, and
  // a new visible sale with status 1 or 4 lengthens their lists.
  const D list[] = {
      {11, 1, true, "00000015", 0, "", "Cliente Cero Páginas"},
      {11, 1, true, "00000016", 1, "", "Cliente Una Página"},
      {11, 4, true, "00000017", 2, "", "Cliente Dos Páginas"},
      {11, 1, true, "00000018", 3, "", "Cliente Tres Páginas"},
      {12, 1, true, "00000019", 1, "", "Cliente Devolución"},
      {13, 1, true, "00000020", 1, "", "Cliente Nota de Entrega"},
      {11, 1, false, "00000021", 1, "", "Cliente Oculto"},
      {11, 2, true, "00000022", 1, "", "Cliente Otro Estado"},
      {11, 1, true, "00000023", 2, "O'NEIL", "Cliente O'Neil"},
  };
  for (const D& d : list) {
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(d.Tipo);
    t.FieldByName("FTI_STATUS")->SetAsInteger(d.Status);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(d.Visible);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(d.Documento);
    t.FieldByName("FTI_TOTALPAGINAS")->SetAsInteger(d.Paginas);
    t.FieldByName("FTI_SERIE")->SetAsString(d.Serie);
    t.FieldByName("FTI_PERSONACONTACTO")->SetAsString(d.Contacto);
    // One date for all rows, inside the November 2026 range that the control number tests query.
    // FTI_NUMEROCONTROL is left alone, so a newly assigned control differs from the stored one.
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(Day(2026, 11, 2));
    t.FieldByName("FTI_USER")->SetAsInteger(1);
    t.Post();
  }
}

}  // namespace history_demo

std::vector<shell::TDemoWriter> HistoryDemoWriters() {
  namespace h = history_demo;
  return {
      {"Sbancos", h::WriteBanks},          {"Stransbanco", h::WriteTransactions}, {"STransCuentas", h::WriteAccountLines},
      {"SConciliacion", h::WriteReconciliations}, {"Sseriales", h::WriteSerials}, {"SOperacionInv", h::WriteDocuments},
  };
}

void AddHistoryDemoRows(const std::string& Folder) { AddDemoWriterRows(Folder, HistoryDemoWriters()); }

void AddDemoWriterRows(const std::string& Folder, const std::vector<shell::TDemoWriter>& Writers) {
  for (const shell::TDemoWriter& w : Writers) {
    // The layout is dereferenced right below, so each BaseName must be one that FindTableLayout
    // knows.
    const shell::TTableLayout* layout = shell::FindTableLayout(w.BaseName);
    TTarvelTable table(nullptr);
    table.SetDatabaseName(Folder);
    table.SetTableName(shell::TableFileName(*layout));
    table.Open();
    w.Write(table, *layout);
    // Closed before the next writer runs, since a later writer may open this table itself, as
    // WriteAccountLines does with Stransbanco.
    table.Close();
  }
}

}  // namespace tarvel::maintenance
