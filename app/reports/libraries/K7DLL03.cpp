// The sales report library: the reports of the sales report window, read
// from the block of app/reports/core/SalesReportBlock.h (the same offsets).
//
//   0, 3   the sales headers ("SOperacionInv") of the checked types, of the
//          condition (cash: no balance; credit: a balance), of the checked
//          statuses and between the dates, narrowed by every filter of the
//          block and by the user of slot 16418; grouped by the grouping code
//          (15394) with subtotals, the groups ranked by the criterion.
//   1      the sales lines ("SDetalleVenta") of those headers (each
//          header's lines by the line index FDI_KEYINFO), by item, or
//          by the item's category with "Agrupados por".
//   2, 92  the day's payments by payment kind (FTI_FORMADEPAGO) of the
//          invoices, returns and lay-aways of the station, the user (or the
//          user's group) and the hour range; 92 over both dates.
//   4, 13, 15  the sales book: invoices and returns with the client's fiscal
//          identity, the taxable and exempt amounts and the chosen tax; 15
//          by day. With the condition "Cortes Z" the cash closings instead.
//   7      the tax summary: taxable, exempt and tax by transaction type.
//   12     the rows of the retention list file of the logged-in user.
// Batch invoices are invoices (kind 11) that name their batch
// (FTI_FACTURASLOTERANDOM); plain invoices name none.
// Report group 5 (sales) for the margins files.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "app/reports/core/SalesReportBlock.h"
#include "app/reports/core/SalesScan.h"
#include "app/reports/libraries/LibrarySupport.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace {

using namespace tarvel;
namespace S = reports::SalesBlock;
namespace P = reports::SalesOption;
using suite::Currency;

// The one block the program and this library share: GetDllData hands out its address, the program
// writes the choices into it, and RunReport reads them from the same bytes. It holds one set of
// choices at a time, and the library owns the memory.
alignas(8) std::uint8_t GBlock[suite::kRegDllDataSize];

// Reads a text field by name, taking a field the table lacks as empty text. Code that needs the
// field to exist calls FieldByName instead.
std::string SalesField(TTarvelTable& t, const char* Name) {
  data::TField* f = t.FindField(Name);
  return f ? f->AsString() : std::string();
}
// The amount counterpart of SalesField: a missing field counts as zero. Amounts are whole numbers
// of ten-thousandths, so 1.00 is held as 10000.
Currency SalesAmount(TTarvelTable& t, const char* Name) {
  data::TField* f = t.FindField(Name);
  return f ? f->AsCurrency() : 0;
}

// Turns the block's date text into a date, or 0 when it does not hold three numbers or names no
// real day. With MonthFirst "03/04/2024" is the 4th of March, without it the 3rd of April. The
// cash closings take 0 as an open bound.
double SalesDateOf(const std::string& Text, bool MonthFirst) {
  int a = 0, b = 0, y = 0;
  if (std::sscanf(Text.c_str(), "%d/%d/%d", &a, &b, &y) != 3) return 0;
  TDateTime date = 0;
  if (!TryEncodeDate(y, MonthFirst ? a : b, MonthFirst ? b : a, date)) return 0;
  return date;
}

// Writes the day first, with two digits for day and month, whatever order the block's dates use.
// SalesGroupOf cuts the month out of this text by position, so the layout must stay as it is.
std::string SalesDateText(double Date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(Date, y, m, d);
  char out[16];
  std::snprintf(out, sizeof out, "%02d/%02d/%04d", d, m, y);
  return out;
}

// Minutes since midnight of "hh:mm" with "A.M."/"P.M." (12 A.M. is 0).
int SalesMinutes(const std::string& Time, const std::string& Half) {
  // Stay 0 when the text cannot be read, which gives midnight or, with "P.M.", noon.
  int h = 0, m = 0;
  std::sscanf(Time.c_str(), "%d:%d", &h, &m);
  // Folds 12 to 0 before the half day is added: "12:30" A.M. gives 30, "12:30" P.M. gives 750 and
  // "01:15" P.M. gives 795.
  h %= 12;
  if (Half == "P.M.") h += 12;
  return h * 60 + m;
}

// Reads one digit of the options text. A text too short for the position, or a character that is
// no digit, gives 0, so 0 is also what a choice never written reads as.
int OptionAt(const std::string& Options, std::size_t At) {
  return At < Options.size() && Options[At] >= '0' && Options[At] <= '9' ? Options[At] - '0' : 0;
}

// What the block asks, read once.
struct TSalesAsk {
  int Report = 0;
  // One digit per choice, read through OptionAt at the SalesOption positions.
  std::string Opciones;
  std::array<bool, 7> Tipos{};  // the block's order: inv, ret, lay, quote, batch, note, order
  // The status codes as the header table stores them, in the order ReadSalesAsk adds them. Only
  // the header and item reports use them; the daily, book and tax reports pass a fixed list.
  std::vector<int> Statuses;
  double Desde = 0, Hasta = 0;
  // Condicion 0 keeps headers without a balance, 1 those with one, and 3 turns the sales book into
  // the cash closings; other values do not filter. Agrupado groups only above 1, and Criterio 0
  // leaves the groups unranked.
  int Condicion = 2, Agrupado = 1, Criterio = 0;
  std::string Cliente, Vendedor, Zona, Autorizado, Deposito, Tarjeta, Usuario, Serie, Documento, Centro, Estacion,
      Item, Categoria;
  // ConMoneda and ConClasificacion tell "no filter" from a code of 0, which the numbers below
  // cannot do by themselves.
  bool ConMoneda = false, ConClasificacion = false, GrupoUsuario = false, ConHoras = false;
  std::int32_t Moneda = 0, Clasificacion = 0;
  // Minutes since midnight, both ends included; looked at only when ConHoras is set.
  int HoraDesde = 0, HoraHasta = 24 * 60;
  // Filled by ForSalesHeaders, not by ReadSalesAsk, because it needs the users table. While it is
  // empty the filter falls back to the single user.
  std::set<std::string> UsuariosGrupo;
};

// Copies the block's choices into a TSalesAsk, leaving two things to others: SalesListing sets
// Serie, and ForSalesHeaders fills UsuariosGrupo.
TSalesAsk ReadSalesAsk(const suite::TRegDllData& block, int Report) {
  TSalesAsk a;
  a.Report = Report;
  a.Opciones = block.ReadText(S::Opciones);
  const std::string tipos = block.ReadText(S::Tipos);
  // A types text shorter than seven characters leaves the remaining types unchecked.
  for (std::size_t i = 0; i < a.Tipos.size(); ++i) a.Tipos[i] = i < tipos.size() && tipos[i] == '1';
  const std::string status = block.ReadText(S::Status);
  // Maps the position of each status box to the stored code, so "1010" asks for the codes 4 and 1.
  const int statusKinds[4] = {4, 2, 1, 5};  // transit, pending, processed, voided
  for (std::size_t i = 0; i < 4; ++i)
    if (i < status.size() && status[i] == '1') a.Statuses.push_back(statusKinds[i]);
  const bool monthFirst = block.ReadByte(suite::RegDllDataLayout::FechaMesPrimero) == 1;
  a.Desde = SalesDateOf(block.ReadText(S::Desde), monthFirst);
  a.Hasta = SalesDateOf(block.ReadText(S::Hasta), monthFirst);
  a.Condicion = OptionAt(a.Opciones, P::Condicion);
  a.Agrupado = std::atoi(block.ReadText(S::Agrupado).c_str());
  a.Criterio = OptionAt(a.Opciones, P::Criterio);
  a.Cliente = block.ReadText(S::Cliente);
  a.Vendedor = block.ReadText(S::Vendedor);
  a.Zona = block.ReadText(S::Zona);
  // The code counts only while its text box holds something, so a code left in the block from a
  // cleared choice does not filter. The warehouse and the cost centre below follow the same rule.
  if (!block.ReadText(S::Autorizado).empty()) a.Autorizado = block.ReadText(S::AutorizadoCodigo);
  if (!block.ReadText(S::Deposito).empty()) a.Deposito = block.ReadText(S::DepositoCodigo);
  a.Tarjeta = block.ReadText(S::TarjetaCodigo);
  a.Usuario = block.ReadText(S::UsuarioCodigo);
  a.GrupoUsuario = block.ReadBool(S::Grupo);
  a.Documento = block.ReadText(S::DocumentoNumero);
  if (!block.ReadText(S::Centro).empty()) a.Centro = block.ReadText(S::CentroCodigo);
  a.Estacion = block.ReadText(S::Estacion);
  a.Item = block.ReadText(S::Item);
  a.Categoria = block.ReadText(S::Categoria);
  // The currency's text, not its number, says whether one was chosen, so the code 0 can still be
  // asked for. The classification works the same way.
  a.ConMoneda = !block.ReadText(S::Moneda).empty();
  a.Moneda = block.ReadInt32(S::MonedaCodigo);
  a.ConClasificacion = !block.ReadText(S::Clasificacion).empty();
  a.Clasificacion = block.ReadInt32(S::ClasificacionCodigo);
  const std::string hours = block.ReadText(S::ProveedoresHoras);
  // The hour range shares its place in the block with other data, and the leading '@' marks it.
  // After the mark come five characters of time and four of half day, one separator at position
  // 10, then the same nine again, which makes the 20 characters required here.
  if (!hours.empty() && hours[0] == '@' && hours.size() >= 20) {
    a.ConHoras = true;
    a.HoraDesde = SalesMinutes(hours.substr(1, 5), hours.substr(6, 4));
    a.HoraHasta = SalesMinutes(hours.substr(11, 5), hours.substr(16, 4));
    // "00:00 A.M." as the end is the end of the day; an empty range
    // restricts nothing (the boxes' starting values).
    if (a.HoraHasta == 0) a.HoraHasta = 24 * 60;
    // Runs after midnight has become 1440, so "10:00 P.M." to "00:00 A.M." stays a range of 1320
    // to 1440. A range across midnight, such as 1320 to 120, is dropped and the headers of all
    // hours pass.
    if (a.HoraHasta <= a.HoraDesde) a.ConHoras = false;
  }
  return a;
}

// Indexed by the type SalesTypeOf returns, so the order must match Tipos in TSalesAsk.
const char* const kTypeNames[7] = {"FAC", "DEV", "APA", "PRE", "LOTE", "N/E", "PED"};

// The header fields the filters read, found once for a scan (a lookup by
// name compares the name with the fields before it, for every header).
// A field the table lacks is null: read as empty text and zero amounts as
// by name, and one that must be there is asked by name when read, which
// reports it missing as before.
struct THeaderFields {
  // Build it after the table is open and drop it with the table: the pointers belong to the
  // table's fields and follow its current record, so one set serves a whole scan.
  explicit THeaderFields(TTarvelTable& t)
      : Table(t), Tipo(t.FindField("FTI_TIPO")), Lote(t.FindField("FTI_FACTURASLOTERANDOM")),
        Visible(t.FindField("FTI_VISIBLE")), Saldo(t.FindField("FTI_SALDOOPERACION")),
        Responsable(t.FindField("FTI_RESPONSABLE")), Vendedor(t.FindField("FTI_VENDEDORASIGNADO")),
        Zona(t.FindField("FTI_ZONAVENTA")), Autorizados(t.FindField("FTI_AUTORIZADOS")),
        Deposito(t.FindField("FTI_DEPOSITOSOURCE")), User(t.FindField("FTI_USER")), Serie(t.FindField("FTI_SERIE")),
        Autoincrement(t.FindField("FTI_AUTOINCREMENT")), CtoCosto(t.FindField("FTI_CTOCOSTO")),
        Machine(t.FindField("FTI_MACHINENAME")), Moneda(t.FindField("FTI_MONEDA")),
        Clasificacion(t.FindField("FTI_CLASIFICACION")), Hora(t.FindField("FTI_HORA")) {}
  TTarvelTable& Table;
  data::TField *Tipo, *Lote, *Visible, *Saldo, *Responsable, *Vendedor, *Zona, *Autorizados, *Deposito, *User, *Serie,
      *Autoincrement, *CtoCosto, *Machine, *Moneda, *Clasificacion, *Hora;
  // A field that must be there.
  data::TField& Need(data::TField* f, const char* Name) const { return f ? *f : *Table.FieldByName(Name); }
  static std::string Text(const data::TField* f) { return f ? f->AsString() : std::string(); }
  static Currency Amount(const data::TField* f) { return f ? f->AsCurrency() : 0; }
};

// The block-order type of a header (-1: not a sales type).
int SalesTypeOf(const THeaderFields& h) {
  // Turns the stored kind into the index used for Tipos and kTypeNames. Kind 11 gives two types: 0
  // for a plain invoice and 4 for one that names its batch.
  switch (h.Need(h.Tipo, "FTI_TIPO").AsInteger()) {
    case 11: return THeaderFields::Text(h.Lote).empty() ? 0 : 4;
    case 12: return 1;
    case 14: return 2;
    case 9: return 3;
    case 13: return 5;
    case 10: return 6;
    default: return -1;
  }
}

// Decodes the payments of the record the table stands on. The blob's bytes stay in a local text
// while the decoder reads them through the span, so the text must live until the call ends.
records::TPaymentEntries SalesPayments(TTarvelTable& t) {
  const std::string bytes = shell::ReadBlob(t, "FTI_FORMADEPAGO");
  return records::DecodePaymentEntries(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The header filters beyond kind, status and date.
bool SalesHeaderPasses(TTarvelTable& t, const THeaderFields& h, const TSalesAsk& a, const std::set<int>& itemDocs) {
  using F = THeaderFields;
  // Hidden headers are left out of every report that reads headers, whatever the block asks.
  if (!h.Need(h.Visible, "FTI_VISIBLE").AsBoolean()) return false;
  // An exact comparison with zero: a balance of one ten-thousandth already makes the sale a credit
  // one. A negative balance also counts as a balance.
  if (a.Condicion == 0 && F::Amount(h.Saldo) != 0) return false;
  if (a.Condicion == 1 && F::Amount(h.Saldo) == 0) return false;
  if (!a.Cliente.empty() && F::Text(h.Responsable) != a.Cliente) return false;
  if (!a.Vendedor.empty() && F::Text(h.Vendedor) != a.Vendedor) return false;
  if (!a.Zona.empty() && F::Text(h.Zona) != a.Zona) return false;
  if (!a.Autorizado.empty() && F::Text(h.Autorizados) != a.Autorizado) return false;
  if (!a.Deposito.empty() && F::Text(h.Deposito) != a.Deposito) return false;
  // The group takes the place of the single user. When no group was found the set is empty, and
  // the branch below filters by the user alone.
  if (a.GrupoUsuario && !a.UsuariosGrupo.empty()) {
    if (!a.UsuariosGrupo.count(F::Text(h.User))) return false;
  } else if (!a.Usuario.empty() && F::Text(h.User) != a.Usuario) {
    return false;
  }
  // "Todas" is the choice of every series and filters like an empty text.
  if (!a.Serie.empty() && a.Serie != "Todas" && F::Text(h.Serie) != a.Serie) return false;
  if (!a.Documento.empty() && F::Text(h.Autoincrement) != a.Documento) return false;
  if (!a.Centro.empty() && F::Text(h.CtoCosto) != a.Centro) return false;
  if (!a.Estacion.empty() && F::Text(h.Machine) != a.Estacion) return false;
  if (a.ConMoneda && h.Need(h.Moneda, "FTI_MONEDA").AsInteger() != a.Moneda) return false;
  if (a.ConClasificacion && h.Need(h.Clasificacion, "FTI_CLASIFICACION").AsInteger() != a.Clasificacion) return false;
  if (a.ConHoras) {
    const double hour = h.Need(h.Hora, "FTI_HORA").AsDateTime();
    // Keeps the time part of the value and rounds it to the nearest minute: 0.75 gives 1080, that
    // is 6 P.M. Without the half added, a stored time slightly under the minute would fall into
    // the one before. 23:59:40 rounds to 1440, which an end of day of 1440 still lets in.
    const int minutes = static_cast<int>((hour - static_cast<long long>(hour)) * 24 * 60 + 0.5);
    if (minutes < a.HoraDesde || minutes > a.HoraHasta) return false;
  }
  // One matching card entry is enough, even if the rest of the sale was paid otherwise. The
  // payments are decoded only when a card is asked for, since that means reading a blob for each
  // header that got this far.
  if (!a.Tarjeta.empty()) {
    bool paid = false;
    for (const records::TPaymentEntry& e : SalesPayments(t))
      paid = paid || (e.Kind == 3 && e.Additional == 0 && e.NationalAmount > 0 && e.Institution == a.Tarjeta);
    if (!paid) return false;
  }
  // Headers carry no items, so the item and category filters go by the set of document numbers
  // ForSalesHeaders gathered from the lines beforehand.
  if ((!a.Item.empty() || !a.Categoria.empty()) &&
      !itemDocs.count(h.Need(h.Autoincrement, "FTI_AUTOINCREMENT").AsInteger()))
    return false;
  return true;
}

// One header copied out of the table, so that it can be sorted and grouped after the scan has
// closed it. ReadSalesHeaders negates the amounts of returns, but Payments keeps them as stored.
struct TSalesHeader {
  int Number = 0, Type = 0;
  double Date = 0, Due = 0;
  std::string Document, Client, ClientName, Seller, Zone, User, Series, Warehouse, CurrencyCode, Classification, Card;
  Currency Total = 0, Balance = 0, Discounts = 0, Cost = 0, Base1 = 0, Base2 = 0, Tax1 = 0, Tax2 = 0;
  records::TPaymentEntries Payments{};
};

// Calls Take(t, type) on every header of the kinds and statuses that
// passes the block's filters, t on that header.
void ForSalesHeaders(shell::TSistemaFiles& files, const suite::TReportBlock& b, TSalesAsk& a,
                     const std::vector<int>& Kinds, const std::vector<int>& Statuses,
                     const std::function<void(TTarvelTable&, int)>& Take) {
  // Finds the user's group in one pass and collects its members in a second, writing them into the
  // ask, which is why the ask is not const. Both passes move the data module's own users table and
  // leave it at its end. A user without a group leaves the set empty.
  if (a.GrupoUsuario && !a.Usuario.empty() && files.F_USUARIOS && files.F_USUARIOS->Active()) {
    TTarvelTable& users = *files.F_USUARIOS;
    std::string group;
    for (users.First(); !users.Eof(); users.Next())
      if (SalesField(users, "Code") == a.Usuario) group = SalesField(users, "Grupo");
    if (!group.empty())
      for (users.First(); !users.Eof(); users.Next())
        if (SalesField(users, "Grupo") == group) a.UsuariosGrupo.insert(SalesField(users, "Code"));
  }
  // Gathered once before the scan, so that each header costs a lookup in the set rather than a
  // search through its lines.
  const std::set<int> itemDocs =
      reports::libraries::DocumentsWithItem(files, b, "SDetalleVenta", a.Item, a.Categoria);
  TTarvelTable t(nullptr);
  files.OpenTable(&t, b.PrefijoHistoria + "SOperacionInv.DAT", b.DirectorioBase + b.DirectorioTablasHistoria, nullptr,
                  true);
  // The scan narrows by kind, status and date; the callback below then applies the checked types
  // and the remaining filters.
  reports::TSalesHeaderScan scan;
  scan.Kinds = Kinds;
  scan.Statuses = Statuses;
  scan.Desde = a.Desde;
  scan.Hasta = a.Hasta;
  // Made after the table is opened, since the fields are looked up here, and before the scan, so
  // that it serves each header.
  const THeaderFields fields(t);
  reports::ScanSalesHeaders(t, scan, [&] {
    const int type = SalesTypeOf(fields);
    // The negative type must be tested first, as it would otherwise index Tipos out of range. The
    // type check also comes before the costlier filters.
    if (type < 0 || !a.Tipos[static_cast<std::size_t>(type)]) return;
    if (!SalesHeaderPasses(t, fields, a, itemDocs)) return;
    Take(t, type);
  });
  // From here on the table's fields can no longer be read, so Take must copy what it wants to
  // keep.
  t.Close();
}

// Copies each passing header into a TSalesHeader, in the order of the scan. SalesHeadersListing
// and the book keep pointers into the result, so it must not grow or be moved from while they are
// in use.
std::vector<TSalesHeader> ReadSalesHeaders(shell::TSistemaFiles& files, const suite::TReportBlock& b, TSalesAsk& a,
                                           const std::vector<int>& Kinds, const std::vector<int>& Statuses) {
  std::vector<TSalesHeader> out;
  ForSalesHeaders(files, b, a, Kinds, Statuses, [&](TTarvelTable& t, int type) {
    TSalesHeader h;
    // The number and the two dates are asked with FieldByName because a header is of no use
    // without them; the texts and amounts below may be missing and then read as empty or zero.
    h.Number = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    h.Type = type;
    h.Date = t.FieldByName("FTI_FECHAEMISION")->AsDateTime();
    h.Due = t.FieldByName("FTI_FECHAVENCIDO")->AsDateTime();
    h.Document = SalesField(t, "FTI_DOCUMENTO");
    h.Client = SalesField(t, "FTI_RESPONSABLE");
    h.ClientName = SalesField(t, "FTI_PERSONACONTACTO");
    h.Seller = SalesField(t, "FTI_VENDEDORASIGNADO");
    h.Zone = SalesField(t, "FTI_ZONAVENTA");
    h.User = SalesField(t, "FTI_USER");
    h.Series = SalesField(t, "FTI_SERIE");
    h.Warehouse = SalesField(t, "FTI_DEPOSITOSOURCE");
    h.CurrencyCode = SalesField(t, "FTI_MONEDA");
    h.Classification = SalesField(t, "FTI_DESCRIPCLASIFY");
    // Returns count against sales: one with a stored total of 100.00 becomes -100.00, so plain
    // sums over the headers are already net. Each amount below takes the same sign, which keeps
    // the differences between them right for returns too.
    const Currency sign = type == 1 ? -1 : 1;
    h.Total = sign * SalesAmount(t, "FTI_TOTALNETO");
    h.Balance = sign * SalesAmount(t, "FTI_SALDOOPERACION");
    // Adds the partial discount and the two general ones into a single figure, used by the
    // discount column and by the ranking.
    h.Discounts = sign * (SalesAmount(t, "FTI_DESCUENTOPARCIAL") + SalesAmount(t, "FTI_DESCUENTO1MONTO") +
                          SalesAmount(t, "FTI_DESCUENTO2MONTO"));
    h.Cost = sign * SalesAmount(t, "FTI_TOTALCOSTO");
    h.Base1 = sign * SalesAmount(t, "FTI_BASEIMPONIBLE");
    h.Base2 = sign * SalesAmount(t, "FTI_BASEIMPONIBLE2");
    h.Tax1 = sign * SalesAmount(t, "FTI_IMPUESTO1MONTO");
    h.Tax2 = sign * SalesAmount(t, "FTI_IMPUESTO2MONTO");
    h.Payments = SalesPayments(t);
    // With several card payments the last one gives the card; without any it stays empty, and
    // grouping by card puts the header in the group with the empty name.
    for (const records::TPaymentEntry& e : h.Payments)
      if (e.Kind == 3 && e.Additional == 0 && e.NationalAmount > 0) h.Card = e.Institution;
    out.push_back(std::move(h));
  });
  return out;
}

// The full set of kinds SalesTypeOf knows; the checked types then decide which of them are listed.
std::vector<int> SalesKindsAll() { return {9, 10, 11, 12, 13, 14}; }

// The group text of a header for a grouping code.
std::string SalesGroupOf(const TSalesHeader& h, int Code) {
  switch (Code) {
    case 2: return SalesDateText(h.Date);
    // Drops the day and its slash: "15/03/2024" becomes "03/2024", so the group is the month of
    // one year.
    case 3: return SalesDateText(h.Date).substr(3);
    case 4: return h.Warehouse;
    case 5: return h.Zone;
    case 6: return h.Seller;
    // The name is part of the key, so one client code whose headers carry two contact names makes
    // two groups.
    case 7: return h.Client + " " + h.ClientName;
    case 8: return h.User;
    case 9: return h.Card;
    case 10: return h.Classification;
    case 11: return h.CurrencyCode;
    case 12: return h.Series;
    default: return "";
  }
}

// The ranking value of a group (larger first).
Currency SalesRankOf(const std::vector<const TSalesHeader*>& Rows, int Criterio) {
  // Sums over the signed headers, so a group's returns lower its total, its balance and its cost
  // alike.
  Currency total = 0, discounts = 0, balance = 0, cost = 0;
  for (const TSalesHeader* h : Rows) {
    total += h->Total;
    discounts += h->Discounts;
    balance += h->Balance;
    cost += h->Cost;
  }
  switch (Criterio) {
    case 1: return total;
    case 2: return discounts;
    case 3: return balance;
    case 4: return total - cost;
    // The margin as a fraction in ten-thousandths: a total of 200.00 with a cost of 150.00 gives
    // 2500, that is 0.25. A group whose sales and returns cancel out has a total of 0 and ranks as
    // 0, which avoids the division.
    case 5: return total == 0 ? 0 : (total - cost) * 10000 / total;
    // A bare count, not scaled by 10000; it is only compared with the counts of the other groups.
    case 6: return static_cast<Currency>(Rows.size());
    default: return 0;
  }
}

// Fills the title, the company lines and the printed list of criteria that the reports here share.
// The texts come from the block as entered, not from the parsed ask, so later changes to the ask
// do not show in them.
void SalesListingHeader(suite::TReportListing& l, const suite::TReportBlock& b, const suite::TRegDllData& block,
                        shell::TSistemaFiles& files) {
  l.Title = b.Title;
  l.Company = suite::CompanyLines(b);
  l.BoldTitles = b.BoldEncabezados;
  l.Logo = reports::libraries::CompanyLogo();
  l.Criteria.push_back("Desde el " + block.ReadText(S::Desde) + " hasta el " + block.ReadText(S::Hasta));
  // Adds a line only for a filter that holds something, with the caption the program wrote in
  // front of the value.
  auto criterion = [&](std::size_t caption, std::size_t value) {
    if (!block.ReadText(value).empty()) l.Criteria.push_back(block.ReadText(caption) + block.ReadText(value));
  };
  criterion(S::CaptionClientes, S::Cliente);
  criterion(S::CaptionVendedores, S::Vendedor);
  criterion(S::CaptionZonas, S::Zona);
  criterion(S::CaptionTarjetas, S::Tarjeta);
  criterion(S::CaptionDepositos, S::Deposito);
  criterion(S::CaptionUsuario, S::UsuarioNombre);
  criterion(S::CaptionItems, S::Item);
  criterion(S::CaptionCategorias, S::Categoria);
  if (!block.ReadText(S::Serie).empty()) l.Criteria.push_back("Serie : " + block.ReadText(S::Serie));
  if (!block.ReadText(S::Estacion).empty()) l.Criteria.push_back("Estación : " + block.ReadText(S::Estacion));
  if (!block.ReadText(S::TiposTexto).empty()) l.Criteria.push_back("Tipos : " + block.ReadText(S::TiposTexto));
}

// Reads the headers, gathers them into groups, ranks the groups and writes one row per header. The
// optional columns sit between the first four and the two amounts, so the columns and the rows
// below must test the same choices in the same order.
suite::TReportListing SalesHeadersListing(const suite::TReportBlock& b, const suite::TRegDllData& block, TSalesAsk& a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  SalesListingHeader(l, b, block, files);
  const std::vector<TSalesHeader> headers = ReadSalesHeaders(files, b, a, SalesKindsAll(), a.Statuses);
  const bool names = OptionAt(a.Opciones, P::NombreCliente) == 1;
  const bool due = OptionAt(a.Opciones, P::Vencimiento) == 1;
  const bool discounts = OptionAt(a.Opciones, P::Descuentos) == 1;
  const int d = b.DecimalesDefecto;
  l.Columns = {{"Documento", 12}, {"Fecha", 10}, {"Tipo", 5}, {names ? "Cliente" : "Código", names ? 28 : 12}};
  if (due) l.Columns.push_back({"Vence", 10});
  if (discounts) l.Columns.push_back({"Descuentos", 12, true, d, true});
  l.Columns.push_back({"Monto", 14, true, d, true});
  l.Columns.push_back({"Saldo", 14, true, d, true});
  // Groups in order of first appearance, ranked by the criterion.
  std::vector<std::string> order;
  // Holds pointers into headers, which stays unchanged until the rows are made. The map sorts its
  // keys by text, so the order of first appearance is kept apart in order.
  std::map<std::string, std::vector<const TSalesHeader*>> groups;
  for (const TSalesHeader& h : headers) {
    // Codes 0 and 1 give the empty text for each header, so an ungrouped report passes through
    // here as one nameless group in the order of the scan.
    const std::string g = SalesGroupOf(h, a.Agrupado);
    if (!groups.count(g)) order.push_back(g);
    groups[g].push_back(&h);
  }
  if (a.Agrupado > 1) {
    l.GroupCaption = block.ReadText(S::CaptionAgrupado) + " : ";
    if (a.Criterio > 0)
      std::stable_sort(order.begin(), order.end(), [&](const std::string& x, const std::string& y) {
        // Larger values come first, and the stable sort keeps groups of equal rank in order of
        // first appearance.
        return SalesRankOf(groups[x], a.Criterio) > SalesRankOf(groups[y], a.Criterio);
      });
  }
  for (const std::string& g : order)
    for (const TSalesHeader* h : groups[g]) {
      suite::TListingRow row;
      row.Group = a.Agrupado > 1 ? g : std::string();
      row.Text = {h->Document, SalesDateText(h->Date), kTypeNames[h->Type], names ? h->Client + " " + h->ClientName : h->Client};
      // Text and Amount both have one entry per column: a text column gets a zero amount and an
      // amount column an empty text. Leaving one out would shift the columns after it.
      row.Amount = {0, 0, 0, 0};
      if (due) {
        row.Text.push_back(SalesDateText(h->Due));
        row.Amount.push_back(0);
      }
      if (discounts) {
        row.Text.push_back("");
        row.Amount.push_back(h->Discounts);
      }
      row.Text.insert(row.Text.end(), {"", ""});
      row.Amount.insert(row.Amount.end(), {h->Total, h->Balance});
      l.Rows.push_back(std::move(row));
    }
  return l;
}

// Sums the lines of the chosen headers by item. The headers come first, as number and type; then
// the lines are walked next to them in number order, summed by item code, sorted, and handed out
// row by row while the listing is written.
suite::TReportListing SalesItemsListing(const suite::TReportBlock& b, const suite::TRegDllData& block, TSalesAsk& a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  SalesListingHeader(l, b, block, files);
  // Grouping by category is read from the option digit named Fletes.
  const bool byCategory = OptionAt(a.Opciones, P::Fletes) == 1;
  // Only each header's number and type: the listing reads nothing else of
  // the headers.
  std::map<int, int> typeOf;
  // Found on the first header and kept for the rest of the scan. It points into a table
  // ForSalesHeaders closes, so it must not be used after that call.
  data::TField* headerNumber = nullptr;
  ForSalesHeaders(files, b, a, SalesKindsAll(), a.Statuses, [&](TTarvelTable& t, int type) {
    if (!headerNumber) headerNumber = t.FieldByName("FTI_AUTOINCREMENT");
    typeOf[headerNumber->AsInteger()] = type;
  });
  // The items' categories, read only when the report groups or filters by
  // them (the items table whole, its fields found once).
  std::map<std::string, std::string> category;
  if (byCategory || !a.Categoria.empty()) {
    TTarvelTable inv(nullptr);
    files.OpenTable(&inv, "Sinventario" + b.SufijoTabla + ".DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
    data::TField* itemCode = inv.FindField("FI_CODIGO");
    data::TField* itemCategory = inv.FindField("FI_CATEGORIA");
    // Items without a category get an empty text, and so does, later on, a code the items table
    // does not hold.
    for (inv.First(); !inv.Eof(); inv.Next())
      category[itemCode ? itemCode->AsString() : std::string()] = itemCategory ? itemCategory->AsString() : std::string();
    inv.Close();
  }
  struct TSold {
    std::string Description, Category;
    double Quantity = 0;
    Currency Amount = 0;
    bool Described = false;
    std::int64_t Line = 0;  // the FDI_AUTOINCREMENT the description comes from
  };
  // By item code, ordered by it when the rows are made (an item's lines
  // come scattered through the headers: a hashed lookup each).
  std::unordered_map<std::string, TSold> sold;
  // Each header's lines through the line index (FDI_KEYINFO: operation,
  // status), the fields found once; an item takes the description of its
  // last line.
  TTarvelTable lines(nullptr);
  files.OpenTable(&lines, b.PrefijoHistoria + "SDetalleVenta.DAT", b.DirectorioBase + b.DirectorioTablasHistoria,
                  nullptr, true);
  // The index must be chosen before any range is set, as the ranges below are given in its first
  // field, the operation.
  lines.SetIndexName("FDI_KEYINFO");
  data::TField* number = lines.FieldByName("FDI_AUTOINCREMENT");
  data::TField* quantity = lines.FieldByName("FDI_CANTIDAD");
  data::TField* codeField = lines.FindField("FDI_CODIGO");
  data::TField* description = lines.FindField("FDI_DESCRIPCION");
  data::TField* price = lines.FindField("FDI_PRECIOCONDESCUENTO");
  data::TField* operationField = lines.FieldByName("FDI_OPERACION_AUTOINCREMENT");
  // Headers numbered one after the other (a month's sales mostly are) are
  // read as one range of the line index, each line kept by its header;
  // scattered ones one range each. Either way the lines come header by
  // header in the index's order.
  const std::int64_t span =
      typeOf.empty() ? 0 : std::int64_t{typeOf.rbegin()->first} - typeOf.begin()->first + 1;
  // Accepts one range while at least about half of the numbers in it are wanted. Headers 101, 102
  // and 105 span 5 numbers against a limit of 6 and are read as one range; headers 1 and 100 span
  // 100 against 4 and get a range each.
  const bool oneRange = !typeOf.empty() && span <= 2 * static_cast<std::int64_t>(typeOf.size());
  if (oneRange)
    lines.SetRange({data::TVariant::FromInt(typeOf.begin()->first)}, {data::TVariant::FromInt(typeOf.rbegin()->first)});
  // Headers and lines both run in rising operation number, so one pass over each is enough. With
  // headers 101 and 103 and a line of 102 between them, 102 ends the loop for 101, is skipped as
  // smaller than 103, and the lines of 103 follow.
  auto header = typeOf.begin();
  while (header != typeOf.end()) {
    if (!oneRange) {
      lines.SetRange({data::TVariant::FromInt(header->first)}, {data::TVariant::FromInt(header->first)});
      lines.First();
    } else if (header == typeOf.begin()) {
      // Only for the first header: in the single range each later header goes on from the line
      // where the one before it stopped.
      lines.First();
    }
    const int type = header->second;
    for (; !lines.Eof(); lines.Next()) {
      if (oneRange) {
        // A line of another header: the headers' lines after it, or a
        // header the report leaves out.
        const int operation = operationField->AsInteger();
        if (operation != header->first) {
          if (operation < header->first) continue;
          // Leaves without calling Next, so the line that ended this header is looked at again for
          // the next one.
          break;
        }
      }
      const std::string code = codeField ? codeField->AsString() : std::string();
      // The headers were chosen for having a matching line, but they bring their other lines too;
      // this test and the category one drop those.
      if (!a.Item.empty() && code != a.Item) continue;
      if (!a.Categoria.empty() && category[code] != a.Categoria) continue;
      const double sign = type == 1 ? -1 : 1;
      TSold& s = sold[code];
      const std::int64_t line = number->AsInteger();
      // The highest line number gives the description, whatever order the lines are read in. The
      // flag lets the first line count even if its number is not above the starting 0.
      if (!s.Described || line >= s.Line) {
        s.Description = description ? description->AsString() : std::string();
        s.Line = line;
        s.Described = true;
      }
      if (byCategory) s.Category = category[code];
      const double q = quantity->AsFloat();
      s.Quantity += sign * q;
      // The price is already in ten-thousandths, so the product is too: 3 units at 12.50 are 3 *
      // 125000 = 375000, that is 37.50, and -37.50 on a return. Any fraction beyond the fourth
      // decimal is cut off line by line.
      s.Amount += static_cast<Currency>(sign * q * static_cast<double>(price ? price->AsCurrency() : 0));
    }
    ++header;
  }
  lines.Close();
  // The column titles come from the block, with a fixed word where it holds none.
  l.Columns = {{block.ReadText(S::TituloCodigo).empty() ? "Código" : block.ReadText(S::TituloCodigo), 14},
               {block.ReadText(S::TituloNombre).empty() ? "Descripción" : block.ReadText(S::TituloNombre), 30},
               {"Cantidad", 10, true, b.DecimalesCantidad, true},
               {"Monto", 14, true, b.DecimalesDefecto, true}};
  if (byCategory) l.GroupCaption = block.ReadText(S::CaptionCategorias).empty() ? "Categoría : " : block.ReadText(S::CaptionCategorias);
  // In the codes' order, told first by their first eight bytes read as one
  // number (the bytes' order; a shorter code padded with zeros), then by
  // the whole codes.
  struct TRow {
    std::uint64_t Key = 0;
    const std::string* Code = nullptr;
    const TSold* Sold = nullptr;
  };
  // The items sold and their order, held by the rows' reader (the map's
  // entries stay where they are when it moves).
  struct TSoldRows {
    std::unordered_map<std::string, TSold> Sold;
    std::vector<TRow> Rows;
  };
  // Shared by the listing's row source and the readers it makes, so the items outlive this
  // function. The map must be moved in before the rows are built and left alone afterwards, since
  // each row points at a code and a total inside it.
  auto held = std::make_shared<TSoldRows>();
  held->Sold = std::move(sold);
  std::vector<TRow>& rows = held->Rows;
  rows.reserve(held->Sold.size());
  for (const auto& [code, s] : held->Sold) {
    // "AB" becomes 0x4142000000000000. The bytes are taken as unsigned so that accented letters
    // sort after the plain ones, as they do when whole codes are compared; equal keys fall through
    // to that comparison.
    TRow r{0, &code, &s};
    for (std::size_t i = 0; i < 8; ++i)
      r.Key = r.Key << 8 | (i < code.size() ? static_cast<unsigned char>(code[i]) : 0u);
    rows.push_back(r);
  }
  std::sort(rows.begin(), rows.end(),
            [](const TRow& x, const TRow& y) { return x.Key != y.Key ? x.Key < y.Key : *x.Code < *y.Code; });
  // Sorted on top of the code order with a stable sort, so that inside each category the items
  // stay in order of their codes.
  if (byCategory)
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& x, const TRow& y) { return x.Sold->Category < y.Sold->Category; });
  // The rows are made as the listing is written, each into the row the
  // reader is given (its texts' room used again), rather than all held.
  l.RowSource = [held, byCategory] {
    // Each reader gets its own position, so asking the row source again starts from the first row.
    auto next = std::make_shared<std::size_t>(0);
    return suite::TListingRowReader([held, byCategory, next](suite::TListingRow& row) {
      if (*next >= held->Rows.size()) return false;
      const TRow& r = held->Rows[(*next)++];
      const TSold& s = *r.Sold;
      // The row arrives with the contents of an earlier one, so each part has to be set or
      // cleared, the group included.
      if (byCategory)
        row.Group = s.Category;
      else
        row.Group.clear();
      row.Text.resize(4);
      row.Text[0] = *r.Code;
      row.Text[1] = s.Description;
      row.Text[2].clear();
      row.Text[3].clear();
      // Brings the quantity to ten-thousandths and rounds half away from zero. The half takes the
      // quantity's sign because the cast cuts toward zero: -1 gives -10000.5 and so -10000, where
      // adding +0.5 would give -9999.
      row.Amount.assign({0, 0, static_cast<Currency>(s.Quantity * 10000.0 + (s.Quantity < 0 ? -0.5 : 0.5)), s.Amount});
      return true;
    });
  };
  return l;
}

// Sums the payments of the headers by payment kind. Reports 2 and 92 both run this code and differ
// only in what the block holds.
suite::TReportListing SalesDailyListing(const suite::TReportBlock& b, const suite::TRegDllData& block, TSalesAsk& a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  SalesListingHeader(l, b, block, files);
  // Replaces the checked types with invoices, returns, lay-aways and batch invoices, and the line
  // after it lifts the cash or credit condition. The other filters of the block still apply.
  a.Tipos = {true, true, true, false, true, false, false};
  a.Condicion = 2;
  // The statuses are fixed to processed, pending and transit, so voided operations do not count
  // even if the block checks them.
  const std::vector<TSalesHeader> headers = ReadSalesHeaders(files, b, a, {11, 12, 14}, {1, 2, 4});
  std::map<std::string, Currency> byKind;
  std::vector<std::string> kinds;
  Currency sales = 0;
  for (const TSalesHeader& h : headers) {
    sales += h.Total;
    for (const records::TPaymentEntry& e : h.Payments) {
      // Entries without a positive amount are skipped before their name is looked up, so they do
      // not open an empty row.
      if (e.NationalAmount <= 0) continue;
      const std::string name = records::PaymentKindName(e, "Apartados");
      // Remembers the order of first appearance, which the map, sorted by name, would lose.
      if (!byKind.count(name)) kinds.push_back(name);
      // Payments are kept as stored, so the sign of a return is applied here: 50.00 received and
      // 20.00 given back in the same kind leave 30.00.
      byKind[name] += h.Type == 1 ? -e.NationalAmount : e.NationalAmount;
    }
  }
  l.Columns = {{"Forma de Pago", 30}, {"Monto", 16, true, b.DecimalesDefecto, true}};
  for (const std::string& k : kinds) l.Rows.push_back({"", {k, ""}, {0, byKind[k]}});
  l.Criteria.push_back("Operaciones : " + std::to_string(headers.size()));
  // Taken from the header totals, net of returns, and not from the payments, so an unpaid balance
  // is included here but in none of the rows.
  l.Criteria.push_back("Ventas del día : " + suite::FormatAmount(sales, b.DecimalesDefecto));
  return l;
}

// Looks the client up by the table's current index and moves its cursor there. A client not found
// gives an empty identity, and the sale still keeps its row in the book.
std::string SalesFiscalId(TTarvelTable* clients, const std::string& Code, int Choice) {
  if (!clients) return "";
  if (!clients->FindKey({data::TVariant::FromString(Code)})) return "";
  return SalesField(*clients, Choice == 0 ? "FC_NIT" : "FC_RIF");
}

// Lists the cash closings when the condition is 3, otherwise invoices and returns in date order
// with one of the two taxes. The option digit picks the tax: 1 is the second, any other value the
// first.
suite::TReportListing SalesBookListing(const suite::TReportBlock& b, const suite::TRegDllData& block, TSalesAsk& a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  SalesListingHeader(l, b, block, files);
  const int tax = OptionAt(a.Opciones, P::Impuesto);
  const int fiscal = block.ReadByte(S::Fiscal);
  const int d = b.DecimalesDefecto;
  const std::string taxName = block.ReadText(tax == 1 ? suite::RegDllDataLayout::Impuesto2 : suite::RegDllDataLayout::Impuesto1);
  if (a.Condicion == 3) {
    // The cash closings.
    l.Columns = {{"Desde", 10}, {"Hasta", 10}, {"Monto Bruto", 14, true, d, true}, {"Gravable", 14, true, d, true},
                 {"Exento", 14, true, d, true}, {taxName.empty() ? "Impuesto" : taxName, 14, true, d, true}};
    TTarvelTable z(nullptr);
    files.OpenTable(&z, "SCierresCaja.DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
    for (z.First(); !z.Eof(); z.Next()) {
      const double from = z.FieldByName("FP_FECHAINICIO")->AsDateTime();
      // A closing is placed by its starting date alone, so one that begins inside the range is
      // listed even if it ends after it. A bound of 0 leaves its side open.
      if ((a.Desde != 0 && from < a.Desde) || (a.Hasta != 0 && from > a.Hasta)) continue;
      l.Rows.push_back({"",
                        {SalesDateText(from), SalesDateText(z.FieldByName("FP_FECHAFINAL")->AsDateTime()), "", "", "", ""},
                        {0, 0, SalesAmount(z, "FP_MONTOBRUTO"), SalesAmount(z, "FP_MONTOGRAVABLE1"),
                         SalesAmount(z, "FP_MONTOEXENTO1"), SalesAmount(z, tax == 1 ? "FP_MONTOIMPUESTO2" : "FP_MONTOIMPUESTO1")}});
    }
    z.Close();
    return l;
  }
  // Fixes the types to invoices, returns and batch invoices. The condition is not reset here, so
  // cash or credit still narrows the book.
  a.Tipos = {true, true, false, false, true, false, false};
  const std::vector<TSalesHeader> headers = ReadSalesHeaders(files, b, a, {11, 12}, {1, 2, 4});
  TTarvelTable clients(nullptr);
  files.OpenTable(&clients, "Sclientes.DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
  l.Columns = {{"Fecha", 10}, {"Documento", 12}, {"Tipo", 5}, {"Cliente", 26}, {fiscal == 0 ? "N.I.T." : "R.I.F.", 14},
               {"Total", 14, true, d, true}, {"Gravable", 14, true, d, true}, {"Exento", 14, true, d, true},
               {taxName.empty() ? "Impuesto" : taxName, 14, true, d, true}};
  if (a.Report == 15) l.GroupCaption = "Día : ";
  std::vector<const TSalesHeader*> rows;
  for (const TSalesHeader& h : headers) rows.push_back(&h);
  // Puts the rows of one day next to each other, which the day groups of report 15 depend on; rows
  // of equal date keep the order of the scan.
  std::stable_sort(rows.begin(), rows.end(), [](const TSalesHeader* x, const TSalesHeader* y) { return x->Date < y->Date; });
  for (const TSalesHeader* h : rows) {
    const Currency base = tax == 1 ? h->Base2 : h->Base1, taxAmount = tax == 1 ? h->Tax2 : h->Tax1;
    // What remains of the total after both bases and both taxes, whichever tax is shown: 126.00
    // with a base of 100.00 and a tax of 16.00 leaves 10.00 exempt. On a return all the parts are
    // negative, and so is the result.
    const Currency exempt = h->Total - h->Base1 - h->Base2 - h->Tax1 - h->Tax2;
    l.Rows.push_back({a.Report == 15 ? SalesDateText(h->Date) : std::string(),
                      {SalesDateText(h->Date), h->Document, kTypeNames[h->Type], h->Client + " " + h->ClientName,
                       SalesFiscalId(&clients, h->Client, fiscal), "", "", "", ""},
                      {0, 0, 0, 0, 0, h->Total, base, exempt, taxAmount}});
  }
  clients.Close();
  return l;
}

// Adds up the headers into two rows, invoices and returns, and writes both even when one has no
// operations.
suite::TReportListing SalesTaxSummary(const suite::TReportBlock& b, const suite::TRegDllData& block, TSalesAsk& a) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  SalesListingHeader(l, b, block, files);
  a.Tipos = {true, true, false, false, true, false, false};
  const std::vector<TSalesHeader> headers = ReadSalesHeaders(files, b, a, {11, 12}, {1, 2, 4});
  const int d = b.DecimalesDefecto;
  l.Columns = {{"Tipo", 16}, {"Operaciones", 11, true, 0, true}, {"Gravable", 14, true, d, true},
               {"Exento", 14, true, d, true}, {block.ReadText(suite::RegDllDataLayout::Impuesto1), 14, true, d, true},
               {block.ReadText(suite::RegDllDataLayout::Impuesto2), 14, true, d, true}};
  for (int type : {0, 1}) {
    Currency n = 0, base = 0, exempt = 0, t1 = 0, t2 = 0;
    for (const TSalesHeader& h : headers) {
      // Compares only "return or not", so batch invoices, which are type 4, are added to the row
      // of plain invoices.
      if ((h.Type == 1) != (type == 1)) continue;
      // Counts one operation as 10000 because the column is an amount shown without decimals:
      // three headers make 30000, printed as 3.
      n += 10000;
      base += h.Base1 + h.Base2;
      t1 += h.Tax1;
      t2 += h.Tax2;
      exempt += h.Total - h.Base1 - h.Base2 - h.Tax1 - h.Tax2;
    }
    l.Rows.push_back({"", {type == 1 ? "Devoluciones" : "Facturas", "", "", "", "", ""}, {0, n, base, exempt, t1, t2}});
  }
  return l;
}

// Prints a text file from the local directory, named after the logged-in user, one row per line.
// If the file cannot be opened the loop does not run and the listing has no rows.
suite::TReportListing SalesRetentions(const suite::TReportBlock& b, const suite::TRegDllData& block) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  SalesListingHeader(l, b, block, files);
  l.Columns = {{"Retención", 60}};
  std::ifstream in(os::NativePathFromUtf8(b.DirectorioLocal + "LISTARETENCIONES" + b.CodigoUsuario), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened as binary, so the carriage return of a Windows line end is still there.
    // It goes before the empty test, so that a blank line is dropped as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) l.Rows.push_back({"", {line}, {0}});
  }
  return l;
}

// Reads the ask and picks the listing by report number. The ask is a local copy that the reports
// may change, as the daily and book reports do with the types, without touching the block.
suite::TReportListing SalesListing(const suite::TReportBlock& b, const suite::TRegDllData& block, std::int32_t Report) {
  TSalesAsk a = ReadSalesAsk(block, Report);
  a.Serie = block.ReadText(S::Serie);
  switch (Report) {
    case 0: case 3: return SalesHeadersListing(b, block, a);
    case 1: return SalesItemsListing(b, block, a);
    case 2: case 92: return SalesDailyListing(b, block, a);
    case 4: case 13: case 15: return SalesBookListing(b, block, a);
    case 7: return SalesTaxSummary(b, block, a);
    case 12: return SalesRetentions(b, block);
    default: throw std::runtime_error("Reporte no disponible: " + std::to_string(Report));
  }
}

}  // namespace

// Resets the shared block and gives the program its address to fill in. It has to come before the
// choices are written, since each call discards those already there.
extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  suite::ResetLibraryBlock(GBlock);
  // What the program writes only with a choice starts empty here.
  suite::TRegDllData block(GBlock);
  block.WriteText(S::Serie, "");
  block.WriteText(S::CaptionAgrupado, "");
  block.WriteInt32(S::ClasificacionCodigo, 0);
  *Block = GBlock;
}

// Runs the report on the choices now in GBlock, so the program must have filled the block through
// GetDllData first. The callback keeps its own copy of the report number and leaves its last
// argument unused.
extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t Report,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  reports::libraries::RunLibraryReport("K7DLL03", GBlock, MainWindow, Report, Mode, Flag, reports::kSalesMarginsGroup,
                                       [Report](const suite::TReportBlock& b, const suite::TRegDllData& block,
                                                std::int32_t) { return SalesListing(b, block, Report); });
}
