/*
 * Builds one fixed list of demo documents and offers table writers that turn it into header, line,
 * part, serial, stock and receivable records. The list is made once, on first use, and the header
 * and line writers walk that same list. Lines, parts and serials refer to a document by its place
 * in the list, counted from 1, so the order in MakeDocuments is part of the data. Some writers
 * also repeat figures of particular documents as constants, and these have to change together with
 * the list.
 */
#include "app/records/core/DemoOperations.h"

#include "app/records/core/OperationRules.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::records {

namespace {

// One whole unit of Currency, which is kept here in ten-thousandths: 25 * kDemoUnit is 250000 and
// means 25.
constexpr Currency kDemoUnit = 10000;

// A payment in national currency; a caller with a foreign one sets CurrencyCode and ForeignAmount
// on the result.
TPaymentEntry Pay(int Kind, Currency Amount, std::string Institution = {}, std::string Detail = {}) {
  TPaymentEntry e;
  e.Kind = Kind;
  e.NationalAmount = Amount;
  e.Institution = std::move(Institution);
  e.Detail = std::move(Detail);
  return e;
}

// The codes cycle through ITEM01, ITEM02 and ITEM03: for i = 4, (4 - 1) % 3 + 1 is 1 again, so
// Items(8) ends with ITEM02. With the default quantity each line is worth 2 x 25 = 50.
std::vector<TDemoLine> Items(int Count, double Quantity = 2) {
  std::vector<TDemoLine> lines;
  for (int i = 1; i <= Count; ++i)
    lines.push_back({"ITEM0" + std::to_string((i - 1) % 3 + 1), Quantity, Quantity, 1, 25 * kDemoUnit});
  return lines;
}

std::vector<TDemoDocument> MakeDocuments() {
  std::vector<TDemoDocument> d;
  // The reference returned points into d, and the next add may move the vector's elements. Use it
  // up before adding again, as the single statements and the inner blocks below do.
  auto add = [&d](int kind, int status, std::string doc, std::vector<TDemoLine> lines) -> TDemoDocument& {
    TDemoDocument x;
    x.Kind = kind;
    x.Status = status;
    x.Document = std::move(doc);
    x.Client = "C0001";
    // d.size() is read before the push, so the first document is "Contacto 1" with day offset 0,
    // the second "Contacto 2" with offset 3. Inserting a document in the middle therefore shifts
    // the contacts, dates and numbers of all that follow.
    x.Contact = "Contacto " + std::to_string(d.size() + 1);
    x.DayOffset = static_cast<int>(d.size()) * 3;
    x.Lines = std::move(lines);
    d.push_back(std::move(x));
    return d.back();
  };
  // inventory movements
  add(kOpTransfer, kStatusProcessed, "T0000001", Items(2)).TargetWarehouse = 2;
  add(kOpTransfer, kStatusPending, "T0000002", Items(3)).TargetWarehouse = 2;
  add(kOpCharge, kStatusProcessed, "C0000001", Items(2));
  add(kOpDischarge, kStatusPending, "D0000001", Items(8));
  // The first line has quantity 0 and adds nothing to the total, yet still counts as an item: the
  // header gets 2 items and 4 x 100 = 400.
  add(kOpAdjustment, kStatusProcessed, "A0000001", {{"ITEM01", 0, 0, 1, 50 * kDemoUnit}, {"ITEM02", 4, 4, 1, 100 * kDemoUnit}});
  add(kOpTransfer, kStatusProcessed, "f001", Items(1)).User = 7;
  add(kOpTransfer, kStatusProcessed, "F002", Items(1)).User = 7;
  add(kOpTransfer, kStatusProcessed, "G001", Items(1));
  // purchases
  add(kOpPurchase, kStatusProcessed, "CP000001", Items(2)).Client = "P0001";
  // sales
  add(kOpQuote, kStatusProcessed, "P0000001", Items(2));
  add(kOpQuote, kStatusTransit, "P0000002", Items(2));
  add(kOpQuote, kStatusVoided, "P0000003", Items(1));
  // The 12 units per line item do not enter the header's total, which is 3 x 10 = 30.
  add(kOpOrder, kStatusTransit, "PD000001", {{"ITEM01", 3, 3, 12, 10 * kDemoUnit}});
  {
    // This is the 14th document, so its number is 14; WriteSerials looks it up by the text
    // "00012".
    TDemoDocument& inv = add(kOpInvoice, kStatusProcessed, "00012", Items(2));
    inv.Series = "A";
    inv.Payments = {Pay(0, 100 * kDemoUnit), Pay(1, 250 * kDemoUnit, "0102", "555")};
  }
  add(kOpInvoice, kStatusPending, "00013", Items(8));
  {
    TDemoDocument& inv = add(kOpInvoice, kStatusProcessed, "00014", {{"ITEM02", 1, 1, 1, 10 * kDemoUnit}});
    inv.Series = "A";
    inv.Factor = 45000;  // 4.5
    TPaymentEntry foreign = Pay(0, 45 * kDemoUnit);
    foreign.CurrencyCode = "US";
    foreign.ForeignAmount = 10;
    inv.Payments = {foreign};
  }
  add(kOpSalesReturn, kStatusProcessed, "00001", Items(1));
  {
    TDemoDocument& note = add(kOpDeliveryNote, kStatusTransit, "NE000001",
                              {{"ITEM01", 2, 2, 6, 30 * kDemoUnit},
                               {"KIT01", 3, 3, 1, 90 * kDemoUnit},
                               {"SER01", 2, 2, 1, 70 * kDemoUnit, true},
                               {"ITEM03", 5, 5, 1, 20 * kDemoUnit, false, true}});
    note.Client = "C0002";
  }
  {
    // Its total of 2 x 50 = 100 is the amount WriteReceivables repeats for this document.
    TDemoDocument& layAway = add(kOpLayAway, kStatusTransit, "AP000001", {{"ITEM02", 2, 2, 1, 50 * kDemoUnit}});
    layAway.Payments = {Pay(0, 30 * kDemoUnit), Pay(3, 40 * kDemoUnit, "VISA", "4444")};
  }
  add(kOpDeliveryNote, kStatusProcessed, "NE000002", Items(1));
  return d;
}

// Warehouse codes are numbers kept as text.
void StockRow(TTarvelTable& t, const std::string& code, const std::string& warehouse) {
  // Append starts a new record and Post stores it, so the fields have to be set between the two;
  // the other writers follow the same pattern.
  t.Append();
  t.FieldByName("FT_TIPO")->SetAsInteger(4);
  t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
  t.FieldByName("FT_CODIGODEPOSITO")->SetAsString(warehouse);
  t.FieldByName("FT_LOTE")->SetAsString(std::string());
  t.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
  t.FieldByName("FT_EXISTENCIA")->SetAsFloat(100);
  t.FieldByName("FT_EXISTENCIADETALLADA")->SetAsFloat(40);
  t.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsFloat(50);
  t.FieldByName("FT_EXISTENCIAAPARTADA")->SetAsFloat(20);
  t.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
  t.Post();
}

// The products that get stock records, shared by WriteFixed and the "SinvDep" writer so that both
// cover the same codes. Every code used in the demo lines and parts is here; a new one has to be
// added by hand.
const std::vector<std::string>& StockCodes() {
  static const std::vector<std::string> codes = {"ITEM01", "ITEM02", "ITEM03", "KIT01", "PARTE1", "PARTE2", "SER01"};
  return codes;
}

// Appends one header per document in list order. It writes no document number itself, while the
// lines, parts and serials store the place in the list, so the order of these records must stay
// that of DemoDocuments.
void WriteHeaders(TTarvelTable& t) {
  TDateTime base = 0;
  TryEncodeDate(2010, 3, 1, base);
  for (const TDemoDocument& doc : DemoDocuments()) {
    Currency total = 0;
    // The price is already scaled, so the product is too: 2 x 250000 = 500000, which means 50.
    for (const TDemoLine& l : doc.Lines) total += static_cast<Currency>(l.Quantity * l.Price);
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(doc.Kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(doc.Status);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_USER")->SetAsInteger(doc.User);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(doc.Document);
    t.FieldByName("FTI_SERIE")->SetAsString(doc.Series);
    // Days are whole numbers in a TDateTime, so adding the offset moves the date: "00012", with
    // offset 13 x 3 = 39, is issued on 9 April 2010 and falls due 30 days later.
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(base + doc.DayOffset);
    t.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(base + doc.DayOffset + 30);
    t.FieldByName("FTI_RESPONSABLE")->SetAsString(doc.Client);
    t.FieldByName("FTI_PERSONACONTACTO")->SetAsString(doc.Contact);
    t.FieldByName("FTI_VENDEDORASIGNADO")->SetAsString("V01");
    t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(doc.Factor);
    t.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FTI_DEPOSITODESTINO")->SetAsInteger(doc.TargetWarehouse);
    t.FieldByName("FTI_TOTALITEMS")->SetAsInteger(static_cast<int>(doc.Lines.size()));
    t.FieldByName("FTI_TOTALITEMSINICIAL")->SetAsInteger(static_cast<int>(doc.Lines.size()));
    // The total goes to the price field for sales kinds and to the cost field for the rest; the
    // other of the two is not set. The net total gets it either way.
    t.FieldByName(IsSalesKind(doc.Kind) ? "FTI_TOTALPRECIO" : "FTI_TOTALCOSTO")->SetAsCurrency(total);
    t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(total);
    t.FieldByName("FTI_DESCRIPCLASIFY")->SetAsString("General");
    t.FieldByName("FTI_PROPOSITO")->SetAsString("Demostración");
    t.FieldByName("FTI_UPDATEITEMS")->SetAsBoolean(doc.Status == kStatusProcessed);
    if (!doc.Payments.empty()) {
      TPaymentEntries entries;
      // The entries have a fixed number of places: unused ones keep their default value, and
      // payments beyond kPaymentEntryCount are left out.
      for (std::size_t i = 0; i < doc.Payments.size() && i < kPaymentEntryCount; ++i) entries[i] = doc.Payments[i];
      const auto bytes = EncodePaymentEntries(entries);
      // Built from a range, the string keeps zero bytes, which a plain C string would cut at.
      // Documents without payments skip this and leave the field unwritten.
      shell::WriteBlob(t, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
    }
    t.Post();
  }
}

// The lines of the documents whose lines table is Base.
void WriteLines(TTarvelTable& t, const std::string& Base) {
  const auto& docs = DemoDocuments();
  for (std::size_t n = 0; n < docs.size(); ++n) {
    const TDemoDocument& doc = docs[n];
    // Skipped documents still advance n, so the number stored below is the place in the whole list
    // and not among the documents of this table.
    if (LinesTableName(doc.Kind) != Base) continue;
    const bool sales = IsSalesKind(doc.Kind);
    for (std::size_t i = 0; i < doc.Lines.size(); ++i) {
      const TDemoLine& l = doc.Lines[i];
      t.Append();
      t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(static_cast<int>(n + 1));
      t.FieldByName("FDI_DOCUMENTO")->SetAsString(doc.Document);
      t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(doc.Kind);
      t.FieldByName("FDI_STATUS")->SetAsInteger(doc.Status);
      t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      // This number counts from 1 and FDI_LINEA from 0. WriteSerials stores the 1-based one, so
      // SER01 on the delivery note is 3.
      t.FieldByName("FDI_SERIALNUMBER")->SetAsInteger(static_cast<int>(i + 1));
      t.FieldByName("FDI_LINEA")->SetAsInteger(static_cast<int>(i));
      t.FieldByName("FDI_CODIGO")->SetAsString(l.Code);
      t.FieldByName("FDI_CANTIDAD")->SetAsFloat(l.Quantity);
      t.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsFloat(l.Pending);
      t.FieldByName("FDI_UNDDESCARGA")->SetAsFloat(l.Units);
      t.FieldByName("FDI_UNDDETALLADA")->SetAsBoolean(l.Detailed);
      t.FieldByName("FDI_USASERIALES")->SetAsBoolean(l.Serials);
      t.FieldByName("FDI_LOTE")->SetAsString(l.Lot);
      t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
      t.FieldByName("FDI_DEPOSITOTARGET")->SetAsInteger(doc.TargetWarehouse);
      t.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(doc.Factor);
      t.FieldByName("FDI_EXISTEDETALLEDECOSTOS")->SetAsBoolean(doc.Kind == kOpPurchase);
      if (sales) {
        // The same price goes to the fields with and without discount, so no demo line carries a
        // discount.
        t.FieldByName("FDI_PRECIOSINDESCUENTO")->SetAsCurrency(l.Price);
        t.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(l.Price);
        t.FieldByName("FDI_PRECIODEVENTA")->SetAsCurrency(l.Price);
        t.FieldByName("FDI_PRECIODEVENTADCTO")->SetAsCurrency(l.Price);
      } else {
        t.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(l.Price);
        t.FieldByName("FDI_COSTO")->SetAsCurrency(l.Price);
      }
      t.Post();
    }
  }
}

// Writes the parts of the KIT01 line of delivery note "NE000001", with the note's number looked up
// rather than fixed, so it follows the list when documents are added before it.
void WriteParts(TTarvelTable& t) {
  const int note = DemoDocumentNumber("NE000001");
  struct {
    const char* Code;
    double PerUnit;
    Currency Cost;
  } parts[] = {{"PARTE1", 1, 5 * kDemoUnit}, {"PARTE2", 4, 2 * kDemoUnit}};
  for (const auto& p : parts) {
    t.Append();
    t.FieldByName("FDC_AUTOINCOPERACION")->SetAsInteger(note);
    t.FieldByName("FDC_LINEA")->SetAsInteger(2);
    t.FieldByName("FDC_SERIAL")->SetAsString(std::string());
    t.FieldByName("FDC_CODEPARTE")->SetAsString(p.Code);
    t.FieldByName("FDC_CODEPRODUCTO")->SetAsString("KIT01");
    t.FieldByName("FDC_CANTIDADPRODUCTO")->SetAsFloat(p.PerUnit);
    // The 3 is the quantity of KIT01 on the note and has to follow it: PARTE2, at 4 per kit, comes
    // to 12.
    t.FieldByName("FDC_CANTIDAD")->SetAsFloat(p.PerUnit * 3);
    t.FieldByName("FDC_COSTOOPERACION")->SetAsCurrency(p.Cost);
    t.FieldByName("FDC_USASERIALES")->SetAsBoolean(false);
    t.Post();
  }
}

void WriteSerials(TTarvelTable& t) {
  const int note = DemoDocumentNumber("NE000001");
  // Product and class are the same for each serial; the caller gives what ties it to an operation:
  // its kind, its line and its document number.
  auto serial = [&t](const char* text, int kind, int type, int line, int operation) {
    t.Append();
    t.FieldByName("FS_CLASE")->SetAsInteger(9);
    t.FieldByName("FS_CODIGOP")->SetAsString("SER01");
    t.FieldByName("FS_SERIAL")->SetAsString(text);
    t.FieldByName("FS_TIPO")->SetAsInteger(type);
    t.FieldByName("FS_TIPOOPERACION")->SetAsInteger(kind);
    t.FieldByName("FS_SERIALNUMBER")->SetAsInteger(line);
    t.FieldByName("FS_OPERACIONAUTOINCREMENT")->SetAsInteger(operation);
    t.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
    t.Post();
  };
  // two serials delivered on line 3 of the delivery note; the second one
  // was also invoiced (a record of kind 11)
  serial("S-0001", kOpDeliveryNote, 3, 3, note);
  serial("S-0002", kOpDeliveryNote, 3, 3, note);
  serial("S-0002", kOpInvoice, 3, 1, DemoDocumentNumber("00012"));
}

// The figures equal those in StockRow, because each code has a single warehouse record there. A
// second warehouse would make these totals differ from the sum.
void WriteFixed(TTarvelTable& t) {
  for (const std::string& code : StockCodes()) {
    t.Append();
    t.FieldByName("FX_TIPO")->SetAsString("B");
    t.FieldByName("FX_CODIGO")->SetAsString(code);
    t.FieldByName("FX_EXISTENCIA")->SetAsFloat(100);
    t.FieldByName("FX_EXISTENCIADETALLADA")->SetAsFloat(40);
    t.FieldByName("FX_EXISTENCIAPEDIDO")->SetAsFloat(50);
    t.FieldByName("FX_EXISTENCIAAPARTADA")->SetAsFloat(20);
    t.Post();
  }
}

// The amounts are written out here and not taken from DemoDocuments. The lay-away's balance is
// what its payments leave: 100 - 20 - 30 = 50.
void WriteReceivables(TTarvelTable& t) {
  auto row = [&t](const char* client, const char* doc, int kind, Currency amount, Currency balance) {
    t.Append();
    t.FieldByName("FCC_RESPONSABLE")->SetAsString(client);
    t.FieldByName("FCC_NUMERO2")->SetAsString(doc);
    t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
    t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(amount);
    t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(balance);
    t.Post();
  };
  // the lay-away (kind 10) and its two payments (kind 11): 20 + 30
  row("C0001", "AP000001", 10, 100 * kDemoUnit, 50 * kDemoUnit);
  row("C0001", "AP000001", 11, 20 * kDemoUnit, 20 * kDemoUnit);
  row("C0001", "AP000001", 11, 30 * kDemoUnit, 30 * kDemoUnit);
  // a payment of another document whose number is the delivery note's
  row("C0002", "NE000001", 11, 15 * kDemoUnit, 15 * kDemoUnit);
}

}  // namespace

const std::vector<TDemoDocument>& DemoDocuments() {
  // Built on the first call and then shared by reference, so numbers and references stay valid.
  // MakeDocuments must not call this function or DemoDocumentNumber, since it would re-enter the
  // initialization of docs.
  static const std::vector<TDemoDocument> docs = MakeDocuments();
  return docs;
}

// Compares the exact text, case included, and the first match wins. Numbers start at 1, so 0 can
// only mean that no document has this text.
int DemoDocumentNumber(const std::string& Document) {
  const auto& docs = DemoDocuments();
  for (std::size_t i = 0; i < docs.size(); ++i)
    if (docs[i].Document == Document) return static_cast<int>(i + 1);
  return 0;
}

// Pairs each table name with the function that fills it; none of them uses the layout it is given.
// The three line tables share WriteLines, so a document whose LinesTableName is none of those
// three would get a header but no lines.
std::vector<shell::TDemoWriter> OperationDemoWriters() {
  using shell::TTableLayout;
  return {
      {"SOperacionInv", [](TTarvelTable& t, const TTableLayout&) { WriteHeaders(t); }},
      {"SDetalleVenta", [](TTarvelTable& t, const TTableLayout&) { WriteLines(t, "SDetalleVenta"); }},
      {"SDetalleCompra", [](TTarvelTable& t, const TTableLayout&) { WriteLines(t, "SDetalleCompra"); }},
      {"SDetalleInv", [](TTarvelTable& t, const TTableLayout&) { WriteLines(t, "SDetalleInv"); }},
      {"SDetallePartes", [](TTarvelTable& t, const TTableLayout&) { WriteParts(t); }},
      {"Sseriales", [](TTarvelTable& t, const TTableLayout&) { WriteSerials(t); }},
      {"SFixed", [](TTarvelTable& t, const TTableLayout&) { WriteFixed(t); }},
      {"SinvDep",
       [](TTarvelTable& t, const TTableLayout&) {
         // Stock exists in warehouse 1 only, the source of every demo document; the transfers'
         // target, 2, gets no record.
         for (const std::string& code : StockCodes()) StockRow(t, code, "1");
       }},
      {"Scompuesto",
       [](TTarvelTable& t, const TTableLayout&) {
         for (const char* part : {"PARTE1", "PARTE2"}) {
           t.Append();
           t.FieldByName("FC_CODIGOC")->SetAsString("KIT01");
           t.FieldByName("FC_CODIGOP")->SetAsString(part);
           t.FieldByName("FC_TIPO")->SetAsInteger(1);
           // The quantity goes through a currency setter, so a plain 1 has to be scaled like an
           // amount.
           t.FieldByName("FC_CANTIDAD")->SetAsCurrency(1 * kDemoUnit);
           t.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
           t.Post();
         }
       }},
      {"Scuentasxcobrar", [](TTarvelTable& t, const TTableLayout&) { WriteReceivables(t); }},
  };
}

}  // namespace tarvel::records
