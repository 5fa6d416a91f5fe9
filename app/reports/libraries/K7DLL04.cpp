// The purchase report library: the reports of the purchase report window,
// read from the block of app/reports/core/PurchaseReportBlock.h (the same
// offsets).
//
//   0, 3, 5  the purchase headers ("SOperacionInv") of the checked types
//            (purchase orders 5, purchases 6, returns 7, delivery notes 8,
//            service orders 23), of the condition (cash: no balance;
//            credit: a balance), of the checked statuses and between the
//            dates, narrowed by every filter of the block and by the user
//            of slot 16418; 0 and 3 grouped by the grouping code (15394),
//            5 by supplier.
//   1        the purchase lines ("SDetalleCompra") of those headers, by
//            item, or by the item's category with "Agrupados por".
//   2        the day's payments by payment kind (FTI_FORMADEPAGO) of the
//            purchases and returns (processed, pending or in transit) of
//            the user, one day; returns count against their kind. Each
//            payment of a kind is listed with its document and reference
//            when the block asks for that kind's detail: cheques and debit
//            cards (option 3), credit cards (option 2), additional payment
//            methods (option 14).
//   4        the purchase book: purchases and returns with the supplier's
//            fiscal identity, the taxable and exempt amounts and the
//            chosen tax.
// Report group 6 (purchases) for the margins files.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "app/reports/core/PurchaseReportBlock.h"
#include "app/reports/core/SalesScan.h"
#include "app/reports/libraries/LibrarySupport.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace {

using namespace tarvel;
namespace P = reports::PurchasesBlock;
namespace O = reports::PurchaseOption;
using reports::libraries::DateOf;
using reports::libraries::DateText;
using reports::libraries::FieldText;
using suite::Currency;

// This one static block is shared by both exported functions: GetDllData resets it and hands out
// its address, and RunReport reads from it. Choices written into it stay there until the next
// GetDllData call, and since it is static storage the caller must not free it.
alignas(8) std::uint8_t GBlock[suite::kRegDllDataSize];

// A column the table does not have reads as zero here, because FindField's result is tested before
// use. That lets the amount columns be optional in the files read.
Currency PurchaseAmount(TTarvelTable& t, const char* Name) {
  data::TField* f = t.FindField(Name);
  return f ? f->AsCurrency() : 0;
}

// Each option is one character of the options text. A position past the end or a character that is
// not a digit gives 0, so 0 doubles as the answer for a choice that was not written: with "102",
// position 2 gives 2 and position 5 gives 0.
int PurchaseOptionAt(const std::string& Options, std::size_t At) {
  return At < Options.size() && Options[At] >= '0' && Options[At] <= '9' ? Options[At] - '0' : 0;
}

// The block's type digits in their order: order, return, note, purchase,
// service order.
constexpr int kPurchaseDigitKinds[5] = {5, 7, 8, 6, 23};

// What the block asks, read once.
struct TPurchaseAsk {
  int Report = 0;
  std::string Opciones;
  std::set<int> Kinds;
  std::vector<int> Statuses;
  double Desde = 0, Hasta = 0;
  // A Condicion of 2 matches neither balance test in PurchaseHeaderPasses, so it lets paid and
  // unpaid documents through. ReadPurchaseAsk replaces this default with the block's digit, and
  // PurchaseDailyListing sets it back to 2.
  int Condicion = 2, Agrupado = 0;
  std::string Proveedor, Deposito, Usuario, Documento, Centro, Item, Categoria;
  bool ConMoneda = false, ConClasificacion = false;
  std::int32_t Moneda = 0, Clasificacion = 0;
  // Off unless a report needs the payments, so the other listings skip reading and decoding a blob
  // for each header. PurchaseDailyListing turns it on in its own copy.
  bool Payments = false;  // read the headers' payments
};

// Turns the block's texts into typed filters, so the table scan does not have to read the block
// again. An empty text leaves its filter empty, which PurchaseHeaderPasses takes as no
// restriction.
TPurchaseAsk ReadPurchaseAsk(const suite::TRegDllData& block, int Report) {
  TPurchaseAsk a;
  a.Report = Report;
  a.Opciones = block.ReadText(P::Opciones);
  const std::string tipos = block.ReadText(P::Tipos);
  // Each position of the text is a check box, mapped through the digit table. "01010" marks
  // positions 1 and 3 and so gives types 7 and 6. A shorter text leaves the remaining types
  // unchecked.
  for (std::size_t i = 0; i < 5; ++i)
    if (i < tipos.size() && tipos[i] == '1') a.Kinds.insert(kPurchaseDigitKinds[i]);
  const std::string status = block.ReadText(P::Status);
  const int statusKinds[4] = {4, 2, 1, 5};  // transit, pending, processed, voided
  for (std::size_t i = 0; i < 4; ++i)
    if (i < status.size() && status[i] == '1') a.Statuses.push_back(statusKinds[i]);
  // The flag must be known before the two dates are converted, since it decides whether the first
  // number in their texts is the month or the day.
  const bool monthFirst = block.ReadByte(suite::RegDllDataLayout::FechaMesPrimero) == 1;
  a.Desde = DateOf(block.ReadText(P::Desde), monthFirst);
  a.Hasta = DateOf(block.ReadText(P::Hasta), monthFirst);
  a.Condicion = PurchaseOptionAt(a.Opciones, O::Condicion);
  // An empty or non-numeric text becomes 0, which PurchaseHeadersListing treats as no grouping.
  a.Agrupado = std::atoi(block.ReadText(P::Agrupado).c_str());
  a.Proveedor = block.ReadText(P::Proveedor);
  // The text the user sees decides whether the filter applies, while the value compared comes from
  // a separate code slot. A code left in that slot after the text was cleared is therefore
  // ignored. The cost centre below follows the same rule.
  if (!block.ReadText(P::Deposito).empty()) a.Deposito = block.ReadText(P::DepositoCodigo);
  a.Usuario = block.ReadText(P::UsuarioCodigo);
  a.Documento = block.ReadText(P::DocumentoNumero);
  if (!block.ReadText(P::Centro).empty()) a.Centro = block.ReadText(P::CentroCodigo);
  a.Item = block.ReadText(P::Item);
  a.Categoria = block.ReadText(P::Categoria);
  // Currency and classification codes are integers, so a code of 0 could not be told from an unset
  // filter. The separate flag, taken from the visible text, makes that distinction.
  a.ConMoneda = !block.ReadText(P::Moneda).empty();
  a.Moneda = block.ReadInt32(P::MonedaCodigo);
  a.ConClasificacion = !block.ReadText(P::Clasificacion).empty();
  a.Clasificacion = block.ReadInt32(P::ClasificacionCodigo);
  return a;
}

const char* PurchaseKindName(int Kind) {
  switch (Kind) {
    case 5: return "O/C";
    case 6: return "COM";
    case 7: return "DEV";
    case 8: return "N/E";
    case 23: return "O/S";
    default: return "";
  }
}

// Tests the record the table currently stands on, so it must be called from inside the scan. The
// filters combine with "and": the first one that fails rejects the header.
bool PurchaseHeaderPasses(TTarvelTable& t, const TPurchaseAsk& a, const std::set<int>& itemDocs) {
  if (!t.FieldByName("FTI_VISIBLE")->AsBoolean()) return false;
  if (a.Condicion == 0 && PurchaseAmount(t, "FTI_SALDOOPERACION") != 0) return false;
  if (a.Condicion == 1 && PurchaseAmount(t, "FTI_SALDOOPERACION") == 0) return false;
  if (!a.Proveedor.empty() && FieldText(t, "FTI_RESPONSABLE") != a.Proveedor) return false;
  if (!a.Deposito.empty() && FieldText(t, "FTI_DEPOSITOSOURCE") != a.Deposito) return false;
  if (!a.Usuario.empty() && FieldText(t, "FTI_USER") != a.Usuario) return false;
  // The requested number is compared as text with the internal autoincrement number, not with
  // FTI_DOCUMENTO, which is the number the listings print.
  if (!a.Documento.empty() && FieldText(t, "FTI_AUTOINCREMENT") != a.Documento) return false;
  if (!a.Centro.empty() && FieldText(t, "FTI_CTOCOSTO") != a.Centro) return false;
  if (a.ConMoneda && t.FieldByName("FTI_MONEDA")->AsInteger() != a.Moneda) return false;
  if (a.ConClasificacion && t.FieldByName("FTI_CLASIFICACION")->AsInteger() != a.Clasificacion) return false;
  // The header table holds no item data, so item and category filters rely on the set of document
  // numbers gathered beforehand from the lines. Without either filter the set is not consulted,
  // and its contents do not matter.
  if ((!a.Item.empty() || !a.Categoria.empty()) && !itemDocs.count(t.FieldByName("FTI_AUTOINCREMENT")->AsInteger()))
    return false;
  return true;
}

// The amounts are stored already signed, negative for returns, so listings can add them without
// looking at Kind. Payments are the exception: their entries keep the sign they were decoded with,
// and PurchaseDailyListing applies the return sign itself.
struct TPurchaseHeader {
  int Number = 0, Kind = 0;
  double Date = 0;
  std::string Document, Supplier, SupplierName, User, Warehouse, CurrencyCode, Classification;
  Currency Total = 0, Balance = 0, Base1 = 0, Base2 = 0, Tax1 = 0, Tax2 = 0;
  records::TPaymentEntries Payments{};
};

// Kinds and Statuses are passed apart from the request because the daily report and the purchase
// book use fixed sets instead of the checked boxes. The dates and the remaining filters still come
// from the request.
std::vector<TPurchaseHeader> ReadPurchaseHeaders(shell::TSistemaFiles& files, const suite::TReportBlock& b,
                                                 const TPurchaseAsk& a, const std::set<int>& Kinds,
                                                 const std::vector<int>& Statuses) {
  const std::set<int> itemDocs =
      reports::libraries::DocumentsWithItem(files, b, "SDetalleCompra", a.Item, a.Categoria);
  std::vector<TPurchaseHeader> out;
  TTarvelTable t(nullptr);
  files.OpenTable(&t, b.PrefijoHistoria + "SOperacionInv.DAT", b.DirectorioBase + b.DirectorioTablasHistoria, nullptr,
                  true);
  reports::TSalesHeaderScan scan;
  scan.Kinds.assign(Kinds.begin(), Kinds.end());
  scan.Statuses = Statuses;
  scan.Desde = a.Desde;
  scan.Hasta = a.Hasta;
  // The scan narrows by type, status and date and calls back with the table on a matching record.
  // The callback reads its fields from that position, so it must not move the table.
  reports::ScanSalesHeaders(t, scan, [&] {
    if (!PurchaseHeaderPasses(t, a, itemDocs)) return;
    TPurchaseHeader h;
    h.Number = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    h.Kind = t.FieldByName("FTI_TIPO")->AsInteger();
    h.Date = t.FieldByName("FTI_FECHAEMISION")->AsDateTime();
    h.Document = FieldText(t, "FTI_DOCUMENTO");
    h.Supplier = FieldText(t, "FTI_RESPONSABLE");
    h.SupplierName = FieldText(t, "FTI_PERSONACONTACTO");
    h.User = FieldText(t, "FTI_USER");
    h.Warehouse = FieldText(t, "FTI_DEPOSITOSOURCE");
    h.CurrencyCode = FieldText(t, "FTI_MONEDA");
    h.Classification = FieldText(t, "FTI_DESCRIPCLASIFY");
    // A return (type 7) of 100.00 with 40.00 outstanding is kept as -100.00 and -40.00. Applying
    // the same sign to total, balance, bases and taxes keeps differences between them valid, which
    // the exempt amount of the purchase book depends on.
    const Currency sign = h.Kind == 7 ? -1 : 1;
    h.Total = sign * PurchaseAmount(t, "FTI_TOTALNETO");
    h.Balance = sign * PurchaseAmount(t, "FTI_SALDOOPERACION");
    h.Base1 = sign * PurchaseAmount(t, "FTI_BASEIMPONIBLE");
    h.Base2 = sign * PurchaseAmount(t, "FTI_BASEIMPONIBLE2");
    h.Tax1 = sign * PurchaseAmount(t, "FTI_IMPUESTO1MONTO");
    h.Tax2 = sign * PurchaseAmount(t, "FTI_IMPUESTO2MONTO");
    if (a.Payments) {
      // The span below only points into this string, so the string must stay alive until decoding
      // has finished.
      const std::string bytes = shell::ReadBlob(t, "FTI_FORMADEPAGO");
      h.Payments = records::DecodePaymentEntries(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    out.push_back(std::move(h));
  });
  t.Close();
  return out;
}

// The group text of a header for a grouping code.
std::string PurchaseGroupOf(const TPurchaseHeader& h, int Code) {
  // Codes without a case, such as 0 and 1, give the same empty text for each header, so all of
  // them fall into a single group in the order they were read.
  switch (Code) {
    case 2: return DateText(h.Date);
    // Dropping the first three characters turns a dd/mm/yyyy text into mm/yyyy, which groups by
    // month. The text must have at least three characters, since substr throws when the start lies
    // beyond the end.
    case 3: return DateText(h.Date).substr(3);
    case 4: return h.Warehouse;
    case 7: return h.Supplier + " " + h.SupplierName;
    case 8: return h.User;
    case 10: return h.Classification;
    case 11: return h.CurrencyCode;
    default: return "";
  }
}

// Fills the part the listings have in common, leaving columns and rows to the caller. Criteria are
// appended, so lines a report adds afterwards, like the daily totals, come below these.
void PurchaseListingHeader(suite::TReportListing& l, const suite::TReportBlock& b, const suite::TRegDllData& block,
                           shell::TSistemaFiles& files) {
  l.Title = b.Title;
  l.Company = suite::CompanyLines(b);
  l.BoldTitles = b.BoldEncabezados;
  l.Logo = reports::libraries::CompanyLogo();
  l.Criteria.push_back("Desde el " + block.ReadText(P::Desde) + " hasta el " + block.ReadText(P::Hasta));
  // Prints a filter only when its value slot holds text, so the heading shows just the
  // restrictions the user chose. The caption is joined as it stands, with no separator added.
  auto criterion = [&](std::size_t caption, std::size_t value) {
    if (!block.ReadText(value).empty()) l.Criteria.push_back(block.ReadText(caption) + block.ReadText(value));
  };
  criterion(P::CaptionProveedores, P::Proveedor);
  criterion(P::CaptionDepositos, P::Deposito);
  criterion(P::CaptionUsuario, P::UsuarioNombre);
  criterion(P::CaptionItems, P::Item);
  criterion(P::CaptionCategorias, P::Categoria);
  if (!block.ReadText(P::TiposTexto).empty()) l.Criteria.push_back("Tipos : " + block.ReadText(P::TiposTexto));
}

suite::TReportListing PurchaseHeadersListing(const suite::TReportBlock& b, const suite::TRegDllData& block,
                                             const TPurchaseAsk& a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  PurchaseListingHeader(l, b, block, files);
  const std::vector<TPurchaseHeader> headers = ReadPurchaseHeaders(files, b, a, a.Kinds, a.Statuses);
  // Report 5 forces code 7, supplier code and name, whatever grouping the block carries. Reports 0
  // and 3 take the block's own code.
  const int grouping = a.Report == 5 ? 7 : a.Agrupado;
  const bool names = PurchaseOptionAt(a.Opciones, O::NombreProveedor) == 1;
  const int d = b.DecimalesDefecto;
  // The names choice changes the heading and width of the fourth column, and the same flag picks
  // the cell text in the rows below. The two must change together.
  l.Columns = {{"Documento", 12}, {"Fecha", 10}, {"Tipo", 5}, {names ? "Proveedor" : "Código", names ? 28 : 12},
               {"Monto", 14, true, d, true}, {"Saldo", 14, true, d, true}};
  // The map finds a group by its text but would also sort by it, putting "01/02/2024" before
  // "15/01/2024". This list keeps the groups in the order they first appear. The groups hold
  // pointers into headers, which must therefore not be changed or resized until the rows are
  // built.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const TPurchaseHeader*>> groups;
  for (const TPurchaseHeader& h : headers) {
    const std::string g = PurchaseGroupOf(h, grouping);
    if (!groups.count(g)) order.push_back(g);
    groups[g].push_back(&h);
  }
  // Only codes above 1 print a caption and a group text. Report 5 also sorts its groups, as text
  // and starting with the supplier code, so a code "10" comes before "9".
  if (grouping > 1) {
    l.GroupCaption = a.Report == 5 ? "Proveedor : " : block.ReadText(P::CaptionAgrupado) + " : ";
    if (a.Report == 5) std::sort(order.begin(), order.end());
  }
  // Each row carries one list of texts and one of amounts, both matched to the columns by
  // position. Monto and Saldo are columns 4 and 5 counting from 0, so their texts stay empty and
  // their amounts follow four zeros.
  for (const std::string& g : order)
    for (const TPurchaseHeader* h : groups[g])
      l.Rows.push_back({grouping > 1 ? g : std::string(),
                        {h->Document, DateText(h->Date), PurchaseKindName(h->Kind),
                         names ? h->Supplier + " " + h->SupplierName : h->Supplier, "", ""},
                        {0, 0, 0, 0, h->Total, h->Balance}});
  return l;
}

suite::TReportListing PurchaseItemsListing(const suite::TReportBlock& b, const suite::TRegDllData& block,
                                           const TPurchaseAsk& a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  PurchaseListingHeader(l, b, block, files);
  // The digit that asks for credit card detail in the daily report means grouping by category
  // here.
  const bool byCategory = PurchaseOptionAt(a.Opciones, O::Fletes) == 1;
  const std::vector<TPurchaseHeader> headers = ReadPurchaseHeaders(files, b, a, a.Kinds, a.Statuses);
  // The map does two jobs: a line whose document is missing from it belongs to a rejected header
  // and is skipped, and the type found gives the line its sign.
  std::map<int, int> kindOf;
  for (const TPurchaseHeader& h : headers) kindOf[h.Number] = h.Kind;
  std::map<std::string, std::string> category;
  {
    TTarvelTable inv(nullptr);
    files.OpenTable(&inv, "Sinventario" + b.SufijoTabla + ".DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
    // Categories are loaded before the lines because both the category filter and the grouping
    // look them up by item code. An item absent from the inventory gets an empty category, so a
    // category filter leaves its lines out.
    for (inv.First(); !inv.Eof(); inv.Next()) category[FieldText(inv, "FI_CODIGO")] = FieldText(inv, "FI_CATEGORIA");
    inv.Close();
  }
  struct TBought {
    std::string Description, Category;
    double Quantity = 0;
    Currency Amount = 0;
  };
  std::map<std::string, TBought> bought;
  TTarvelTable lines(nullptr);
  files.OpenTable(&lines, b.PrefijoHistoria + "SDetalleCompra.DAT", b.DirectorioBase + b.DirectorioTablasHistoria,
                  nullptr, true);
  for (lines.First(); !lines.Eof(); lines.Next()) {
    const auto it = kindOf.find(lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger());
    if (it == kindOf.end()) continue;
    const std::string code = FieldText(lines, "FDI_CODIGO");
    if (!a.Item.empty() && code != a.Item) continue;
    if (!a.Categoria.empty() && category[code] != a.Categoria) continue;
    const double sign = it->second == 7 ? -1 : 1;
    // Lines of the same item add up in one entry. Description and category are overwritten each
    // time, so the last line read supplies the description shown.
    TBought& x = bought[code];
    x.Description = FieldText(lines, "FDI_DESCRIPCION");
    x.Category = category[code];
    const double q = lines.FieldByName("FDI_CANTIDAD")->AsFloat();
    x.Quantity += sign * q;
    // Currency counts ten-thousandths, and multiplying by a plain quantity keeps that scale: 3
    // units at 12.50 are 3 × 125000 = 375000, or 37.50. On a return the same line contributes
    // -37.50.
    x.Amount += static_cast<Currency>(sign * q * static_cast<double>(PurchaseAmount(lines, "FDI_COSTOOPERACION")));
  }
  lines.Close();
  // Column titles can be set from the block, and an empty slot falls back to the built-in text.
  auto title = [&](std::size_t at, const char* fallback) {
    return block.ReadText(at).empty() ? std::string(fallback) : block.ReadText(at);
  };
  l.Columns = {{title(P::TituloCodigo, "Código"), 14},
               {title(P::TituloNombre, "Descripción"), 30},
               {"Cantidad", 10, true, b.DecimalesCantidad, true},
               {"Monto", 14, true, b.DecimalesDefecto, true}};
  if (byCategory) l.GroupCaption = title(P::CaptionCategorias, "Categoría : ");
  // The map already yields items in code order, and the stable sort keeps that order within each
  // category. The pointers stay valid because nothing is added to the map from here on.
  std::vector<std::pair<std::string, const TBought*>> rows;
  for (const auto& [code, x] : bought) rows.push_back({code, &x});
  if (byCategory)
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& x, const auto& y) { return x.second->Category < y.second->Category; });
  // Quantities travel in the amount list, so they are scaled to ten-thousandths as well: 2.5
  // becomes 25000. Half a unit is added away from zero before the cast truncates, so negative
  // quantities from returns round the same way as positive ones.
  for (const auto& [code, x] : rows)
    l.Rows.push_back({byCategory ? x->Category : std::string(),
                      {code, x->Description, "", ""},
                      {0, 0, static_cast<Currency>(x->Quantity * 10000.0 + (x->Quantity < 0 ? -0.5 : 0.5)),
                       x->Amount}});
  return l;
}

// Whether the block asks for the detail of the payments of Entry's kind.
bool PurchasePaymentDetailed(const records::TPaymentEntry& Entry, const std::string& Opciones) {
  // Additional payments are decided here whatever their Kind number is, so this test has to come
  // before the ones on Kind.
  if (Entry.Additional) return PurchaseOptionAt(Opciones, O::OtrosPagos) == 1;
  if (Entry.Kind == 1 || Entry.Kind == 2) return PurchaseOptionAt(Opciones, O::DetallarItems) == 1;
  if (Entry.Kind == 3) return PurchaseOptionAt(Opciones, O::Fletes) == 1;
  // Other kinds, cash among them if it has its own number, appear only as a total.
  return false;
}

// The request is taken by value because two of its fields are changed below, and the caller's copy
// must stay as it was read.
suite::TReportListing PurchaseDailyListing(const suite::TReportBlock& b, const suite::TRegDllData& block,
                                           TPurchaseAsk a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  PurchaseListingHeader(l, b, block, files);
  a.Condicion = 2;
  a.Payments = true;
  // Types and statuses are fixed: purchases and returns that are processed (1), pending (2) or in
  // transit (4), leaving out voided ones (5). The boxes checked in the block play no part here.
  const std::vector<TPurchaseHeader> headers = ReadPurchaseHeaders(files, b, a, {6, 7}, {1, 2, 4});
  struct TPaidKind {
    Currency Total = 0;
    std::vector<suite::TListingRow> Detail;
  };
  std::vector<std::string> kinds;  // in the order first paid
  std::map<std::string, TPaidKind> paid;
  Currency purchases = 0;
  for (const TPurchaseHeader& h : headers) {
    purchases += h.Total;
    for (const records::TPaymentEntry& e : h.Payments) {
      // Entries without a positive amount are skipped before their kind is registered, so a kind
      // with nothing paid gets no row.
      if (e.NationalAmount <= 0) continue;
      const std::string name = records::PaymentKindName(e, "Apartados");
      // This check must come before paid[name] below, which creates the entry. Reversed, the kind
      // would already be found and would never reach the ordered list.
      if (!paid.count(name)) kinds.push_back(name);
      TPaidKind& k = paid[name];
      const Currency amount = h.Kind == 7 ? -e.NationalAmount : e.NationalAmount;
      k.Total += amount;
      if (PurchasePaymentDetailed(e, a.Opciones)) {
        // Joins institution and detail with a space only when both have text, so a missing part
        // leaves no stray blank.
        std::string reference = e.Institution;
        if (!e.Detail.empty()) reference += (reference.empty() ? "" : " ") + e.Detail;
        k.Detail.push_back({"", {name, h.Document, reference, ""}, {0, 0, 0, amount}});
      }
    }
  }
  l.Columns = {{"Forma de Pago", 24}, {"Documento", 12}, {"Referencia", 30},
               {"Monto", 16, true, b.DecimalesDefecto, true}};
  // A kind with detail rows prints those alone, and a kind without them prints one total row.
  // Printing the total beside the details would count the same payments twice in the amount
  // column. The detail rows are moved out, so paid must not be read after this loop.
  for (const std::string& name : kinds) {
    TPaidKind& k = paid[name];
    if (k.Detail.empty()) l.Rows.push_back({"", {name, "", "", ""}, {0, 0, 0, k.Total}});
    for (suite::TListingRow& row : k.Detail) l.Rows.push_back(std::move(row));
  }
  // The count covers each header that passed, returns and documents without payments included. The
  // purchases figure is net, because return totals are already negative: 500.00 bought and 120.00
  // returned give 380.00.
  l.Criteria.push_back("Operaciones : " + std::to_string(headers.size()));
  l.Criteria.push_back("Compras del día : " + suite::FormatAmount(purchases, b.DecimalesDefecto));
  return l;
}

suite::TReportListing PurchaseBookListing(const suite::TReportBlock& b, const suite::TRegDllData& block,
                                          const TPurchaseAsk& a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  PurchaseListingHeader(l, b, block, files);
  // A value of 1 selects the second base and tax; other values select the first. The column
  // heading and the amounts in the rows both follow this choice.
  const int tax = PurchaseOptionAt(a.Opciones, O::Impuesto);
  const int fiscal = block.ReadByte(P::Fiscal);
  const int d = b.DecimalesDefecto;
  const std::string taxName =
      block.ReadText(tax == 1 ? suite::RegDllDataLayout::Impuesto2 : suite::RegDllDataLayout::Impuesto1);
  // Types and statuses are fixed as in the daily report, but the balance condition from the block
  // still applies here.
  const std::vector<TPurchaseHeader> headers = ReadPurchaseHeaders(files, b, a, {6, 7}, {1, 2, 4});
  // Fiscal identities are loaded once by supplier code, to avoid a search for each document. The
  // block's byte picks the column: 0 takes FP_NIT, 20 leaves the identity blank and other values
  // take FP_RIF. A supplier not in the table also ends up with a blank identity.
  std::map<std::string, std::string> ids;
  {
    TTarvelTable suppliers(nullptr);
    files.OpenTable(&suppliers, "Sproveedor.DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
    for (suppliers.First(); !suppliers.Eof(); suppliers.Next())
      ids[FieldText(suppliers, "FP_CODIGO")] = fiscal == 20 ? "" : FieldText(suppliers, fiscal == 0 ? "FP_NIT" : "FP_RIF");
    suppliers.Close();
  }
  l.Columns = {{"Fecha", 10}, {"Documento", 12}, {"Tipo", 5}, {"Proveedor", 26},
               {fiscal == 0 ? "N.I.T." : "R.I.F.", 14}, {"Total", 14, true, d, true},
               {"Gravable", 14, true, d, true}, {"Exento", 14, true, d, true},
               {taxName.empty() ? "Impuesto" : taxName, 14, true, d, true}};
  // Sorting pointers avoids copying whole headers. The stable sort leaves documents with the same
  // date in the order the scan gave them.
  std::vector<const TPurchaseHeader*> rows;
  for (const TPurchaseHeader& h : headers) rows.push_back(&h);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TPurchaseHeader* x, const TPurchaseHeader* y) { return x->Date < y->Date; });
  for (const TPurchaseHeader* h : rows) {
    const Currency base = tax == 1 ? h->Base2 : h->Base1, taxAmount = tax == 1 ? h->Tax2 : h->Tax1;
    // Both bases and both taxes are subtracted whichever tax is shown, so the exempt part does not
    // depend on that choice. A total of 1260 with a first base of 1000 and tax of 160 leaves 100;
    // the matching return gives -1260 + 1000 + 160 = -100.
    const Currency exempt = h->Total - h->Base1 - h->Base2 - h->Tax1 - h->Tax2;
    l.Rows.push_back({"",
                      {DateText(h->Date), h->Document, PurchaseKindName(h->Kind), h->Supplier + " " + h->SupplierName,
                       ids[h->Supplier], "", "", "", ""},
                      {0, 0, 0, 0, 0, h->Total, base, exempt, taxAmount}});
  }
  return l;
}

// Reads the request once and sends it to the builder for the report number. A number without a
// builder ends in an exception carrying that number, not in an empty listing.
suite::TReportListing PurchaseListing(const suite::TReportBlock& b, const suite::TRegDllData& block,
                                      std::int32_t Report) {
  const TPurchaseAsk a = ReadPurchaseAsk(block, Report);
  switch (Report) {
    case 0: case 3: case 5: return PurchaseHeadersListing(b, block, a);
    case 1: return PurchaseItemsListing(b, block, a);
    case 2: return PurchaseDailyListing(b, block, a);
    case 4: return PurchaseBookListing(b, block, a);
    default: throw std::runtime_error("Reporte no disponible: " + std::to_string(Report));
  }
}

}  // namespace

// Must run before the caller writes its choices, because the reset discards what the block held.
// The caller then fills the block through the returned address, and RunReport reads it from there.
extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  suite::ResetLibraryBlock(GBlock);
  // What the program writes only with a choice starts empty here.
  suite::TRegDllData block(GBlock);
  // These two writes have to follow the reset above, which would otherwise overwrite them.
  block.WriteText(P::CaptionAgrupado, "");
  block.WriteInt32(P::ClasificacionCodigo, 0);
  *Block = GBlock;
}

// Passes the shared block and a callback that builds the rows to the common library runner. The
// callback uses the captured report number and ignores the integer it receives as its last
// argument.
extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t Report,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  reports::libraries::RunLibraryReport("K7DLL04", GBlock, MainWindow, Report, Mode, Flag,
                                       reports::kPurchasesMarginsGroup,
                                       [Report](const suite::TReportBlock& b, const suite::TRegDllData& block,
                                                std::int32_t) { return PurchaseListing(b, block, Report); });
}
