/*
 * Reads a client's special terms from their tables and turns them into list rows, cell texts and
 * totals: price agreements, automatic charges and excluded payment forms. The two row loaders
 * share one pattern: filter, remember the index, select another with a range on the client, hand
 * each accepted row with its text to Add, then restore the table. The cell functions later read
 * the amounts kept in RegPartes, using the Foreign flag and, for charges, the price-level map. The
 * payment-form functions list the candidate forms and look up which ones are marked for the
 * client.
 */
#include "app/inventory/core/ClientTerms.h"

#include <cmath>
#include <limits>

#include "app/shell/core/CommonRoutines.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/Format.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"

namespace tarvel::inventory {

using data::TVariant;

namespace {

// The table's state a loader restores: sorting off, no range, no filter,
// its index back.
void RestoreTable(TTarvelTable& Table, const std::string& Index, const std::function<void(bool)>& SetSorted) {
  SetSorted(false);
  Table.CancelRange();
  Table.Refresh();
  Table.SetFiltered(false);
  Table.SetFilterText("");
  Table.SetIndexName(Index);
}

}  // namespace

// ---- price levels -------------------------------------------------------------------------------

std::vector<std::string> OfferedPriceNames(const TPriceNames& Names) {
  std::vector<std::string> offered;
  for (const std::string& name : Names)
    if (!name.empty()) offered.push_back(shell::StripTrailingColon(name));
  return offered;
}

// Maps a position in the offered list to its price level, counted from 1. With names only at
// levels 1 and 3 the result starts 1, 3 and the rest stays 0, which ChargeLevelPrice takes as no
// price. It must skip the same empty names as OfferedPriceNames, or a row's Tipo would point at
// another level.
TNivelesPrecio NivelesPrecioOf(const TPriceNames& Names) {
  TNivelesPrecio niveles{};
  std::size_t position = 0;
  for (std::size_t level = 0; level < Names.size(); ++level)
    if (!Names[level].empty()) niveles[position++] = static_cast<std::uint8_t>(level + 1);
  return niveles;
}

// ---- agreements ---------------------------------------------------------------------------------

std::string AgreementsFilterText(const std::string& Client) {
  return "FCV_CLIENTE = " + Quoted(Client) + " AND " + "FCV_VISIBLE = " + "True";
}

void LoadAgreementRows(TTarvelTable& Convenios, const std::string& Client, bool Foreign, std::string& IndiceGuardado,
                       const TDescribeTerm& Describe, const TRowSink& Add, const std::function<void(bool)>& SetSorted) {
  Convenios.Refresh();
  Convenios.SetFilterText(AgreementsFilterText(Client));
  SetSorted(true);
  // Saved before the index changes; later it would hold FCV_KEYCODE and the restore would leave
  // that index in place.
  IndiceGuardado = Convenios.IndexName();
  Guarded(
      [&] {
        Convenios.SetIndexName("FCV_KEYCODE");
        Convenios.SetRange({TVariant(Client)}, {TVariant(Client)});
        for (Convenios.First(); !Convenios.Eof(); Convenios.Next()) {
          auto f = [&](const char* name) { return Convenios.FieldByName(name); };
          // Visibility and client are tested again on each record, whatever the filter and range
          // let through.
          if (!f("FCV_VISIBLE")->AsBoolean() || f("FCV_CLIENTE")->AsString() != Client) continue;
          auto row = std::make_unique<RegPartes>();
          row->Codigo = f("FCV_DPTOPRODUCTO")->AsString();
          // The value goes into the cost slot chosen by Foreign; AgreementValue must be called
          // with the same flag to find it.
          shell::SetCurrency(row->Costos.data(),
                             Foreign ? shell::RegCostos::CostoFobImportado : shell::RegCostos::CostoPromedio,
                             f("FCV_PORCPRECIO1")->AsCurrency());
          row->Estado = static_cast<std::uint8_t>(f("FCV_PRECIODESCUENTO")->AsInteger());
          row->Indicador1 = f("FCV_ESPORCENT")->AsBoolean();
          // Kind 2 is the general agreement and takes a fixed description; for the others Describe
          // supplies it, called with 1 for kind 1 and 0 otherwise. Only kind 1 copies the whole
          // flag into SinDecimales.
          const int kind = f("FCV_TIPO")->AsInteger();
          row->Indicador2 = static_cast<std::uint8_t>(kind);
          row->Indicador3 = kind == 2;
          row->DiaInicial = f("FCV_FECHAFIN")->IsNull() ? 0 : f("FCV_FECHAFIN")->AsDateTime();
          row->Grabado = 1;
          const int line = f("FCV_LINEA")->AsInteger();
          std::string text;
          if (kind == 2) {
            // The general description is not filled up with blanks.
            text = OfferRowText(line, shell::PadBlanks(row->Codigo, 30) + kConvenioGeneral);
          } else {
            bool whole = false;
            text = ItemRowText(line, row->Codigo, Describe(kind == 1 ? 1 : 0, row->Codigo, whole));
            if (kind == 1) row->SinDecimales = whole;
          }
          Add(text, std::move(row));
        }
      },
      [&] { RestoreTable(Convenios, IndiceGuardado, SetSorted); });
}

Currency AgreementValue(const RegPartes& Row, bool Foreign) {
  return shell::GetCurrency(Row.Costos.data(),
                            Foreign ? shell::RegCostos::CostoFobImportado : shell::RegCostos::CostoPromedio);
}

TAgreementCells AgreementCells(const RegPartes& Row, bool Foreign) {
  TAgreementCells c;
  c.Kind = Row.Estado != 0 ? "Descuento" : "Precio";
  c.Value = AmountText(shell::CurrToReal(AgreementValue(Row, Foreign)));
  if (Row.Indicador1 != 0) c.Value += "%";
  c.Until = FormatDateTime("ddddd", Row.DiaInicial);
  return c;
}

// ---- automatic charges --------------------------------------------------------------------------

std::string ChargesFilterText(const std::string& Client) {
  return "FCF_CLIENTE = " + Quoted(Client) + " AND " + "FCF_VISIBLE = " + "True" + " AND " + "FCF_TIPO = " + "0";
}

// The sign of the stored discount tells its kind: -12.5 becomes Monto 12.5 with Indicador3 set and
// prints with a percent sign, while 12.5 gives the same Monto as a plain amount.
void SetChargeDiscount(RegPartes& Row, double Descuento) {
  Row.Monto = shell::CurrFromReal(std::fabs(Descuento));
  Row.Indicador3 = Descuento < 0;
}

std::string ChargeDiscountText(const RegPartes& Row) {
  return CurrToStrGeneral(Row.Monto, GetFormatSettings().DecimalSeparator) + (Row.Indicador3 != 0 ? "%" : "");
}

void LoadChargeRows(TTarvelTable& Cargos, const std::string& Client, std::string& IndiceGuardado,
                    const TAuthorizedName& AuthorizedName, const TReadItemRow& ReadItemRow, const TRowSink& Add,
                    const std::function<void(bool)>& SetSorted) {
  Cargos.Refresh();
  Cargos.SetFilterText(ChargesFilterText(Client));
  SetSorted(true);
  IndiceGuardado = Cargos.IndexName();
  Guarded(
      [&] {
        Cargos.SetIndexName("FCF_KEYLOAD");
        Cargos.SetRange({TVariant(0), TVariant(Client)}, {TVariant(0), TVariant(Client)});
        for (Cargos.First(); !Cargos.Eof(); Cargos.Next()) {
          auto f = [&](const char* name) { return Cargos.FieldByName(name); };
          if (!f("FCF_VISIBLE")->AsBoolean() || f("FCF_TIPO")->AsInteger() != 0 ||
              f("FCF_CLIENTE")->AsString() != Client)
            continue;
          auto row = std::make_unique<RegPartes>();
          row->Codigo = f("FCF_CODIGOPRODUCTO")->AsString();
          row->Cantidad = f("FCF_CANTIDAD")->AsCurrency();
          row->Estado = f("FCF_STATUS")->AsBoolean();
          row->Entero1 = f("FCF_CUOTAS")->AsInteger();
          row->Entero2 = f("FCF_CUOTASAPLICADAS")->AsInteger();
          row->Tipo = static_cast<std::uint8_t>(f("FCF_PRECIO")->AsInteger());
          SetChargeDiscount(*row, f("FCF_DESCUENTO")->AsFloat());
          const std::string person = f("FCF_AUTORIZADO")->AsString();
          std::int64_t code = 0;
          if (!person.empty() && TryStrToInt64(person, code)) row->Texto1 = AuthorizedName(code);
          row->Grabado = 1;
          // Costos and SinDecimales, read later by ChargeLevelPrice and ChargeCells, are not set
          // by this loader itself; ReadItemRow gets the row along with the code.
          const std::string description = ReadItemRow(row->Codigo, *row);
          const int line = f("FCF_LINEA")->AsInteger();
          const std::string text = ItemRowText(line, row->Codigo, description);
          Add(text, std::move(row));
        }
      },
      [&] { RestoreTable(Cargos, IndiceGuardado, SetSorted); });
}

// Searches the index in force at the call and puts that index back afterwards. The key is plain
// decimal text, so 7 is sought as "7" without leading zeros; an unknown code gives an empty name.
std::string AuthorizedName(TTarvelTable& Autorizados, std::int64_t Code) {
  const std::string index = Autorizados.IndexName();
  std::string name;
  Guarded(
      [&] {
        if (Autorizados.FindKey({TVariant(std::to_string(Code))}))
          name = Autorizados.FieldByName("FCA_DESCRIPCION")->AsString();
      },
      [&] { Autorizados.SetIndexName(index); });
  return name;
}

// Tipo is a position in the offered list, not a level. With Niveles starting 1, 3, 0, Tipo 1 reads
// level 3, while Tipo 2 finds 0 and gives price 0, as does a Tipo beyond the array.
Currency ChargeLevelPrice(const RegPartes& Row, const TNivelesPrecio& Niveles, bool Foreign) {
  if (Row.Tipo >= Niveles.size()) return 0;
  const int level = Niveles[Row.Tipo];
  if (level < 1 || level > 6) return 0;
  return shell::GetCurrency(Row.Costos.data(),
                            shell::RegCostos::Level(level) +
                                (Foreign ? shell::RegNivelPrecio::Importado : shell::RegNivelPrecio::SinImpuesto));
}

// Quantity and price both carry a factor of 10000, so their product is divided by 100000000: 2
// units at 15.50 are 20000 * 155000 / 100000000 = 31. Inactive rows count too, and discounts are
// not taken off.
double ChargesTotal(const std::vector<const RegPartes*>& Rows, const TNivelesPrecio& Niveles, bool Foreign,
                    bool ListEnabled) {
  if (!ListEnabled) return 0;
  double total = 0;
  for (const RegPartes* r : Rows)
    if (r != nullptr)
      total += static_cast<double>(r->Cantidad) * static_cast<double>(ChargeLevelPrice(*r, Niveles, Foreign)) /
               100000000.0;
  return total;
}

TChargeCells ChargeCells(const RegPartes& Row, const TNivelesPrecio& Niveles, bool Foreign) {
  TChargeCells c;
  c.Status = Row.Estado != 0 ? "Activo" : "Inactivo";
  c.Cuotas = os::Format("%08d", {Row.Entero1});
  c.Aplicadas = os::Format("%08d", {Row.Entero2});
  const int q = Row.SinDecimales != 0 ? 0 : shell::CommonSettings().DefaultQuantityDecimals;
  c.Cantidad = os::Format("%07." + std::to_string(q) + "N", {shell::CurrToReal(Row.Cantidad)});
  c.Precio = AmountText(shell::CurrToReal(ChargeLevelPrice(Row, Niveles, Foreign)));
  return c;
}

std::string ItemCountText(int Count) { return os::Format("%20.20N", {static_cast<double>(Count)}); }

// ---- excluded payment forms ---------------------------------------------------------------------

std::vector<TNodoFormaPago> FixedPaymentForms() {
  // The second value is 0 for these built-in forms and 1 for those PaymentFormRows takes from the
  // table, so equal codes in the two groups stay distinct.
  return {{0, 0, "Efectivo"},
          {1, 0, "Cheque"},
          {2, 0, "Tarjeta Débito"},
          {3, 0, "Tarjeta Crédito"},
          {8, 0, "Transferencias"}};
}

// One passing test is enough. A '1' at any position of StringVentas qualifies, but in
// StringCuentas only the first character counts, and an empty StringCuentas qualifies too. Without
// Transacciones, "000" with "01" is refused.
bool PaymentFormQualifies(bool Transacciones, const std::string& StringVentas, const std::string& StringCuentas) {
  if (Transacciones) return true;
  if (StringVentas.find('1') != std::string::npos) return true;
  return StringCuentas.empty() || StringCuentas[0] == '1';
}

std::vector<TNodoFormaPago> PaymentFormRows(TTarvelTable& Formas) {
  std::vector<TNodoFormaPago> rows = FixedPaymentForms();
  Formas.Refresh();
  for (Formas.First(); !Formas.Eof(); Formas.Next()) {
    auto f = [&](const char* name) { return Formas.FieldByName(name); };
    if (!PaymentFormQualifies(f("PG_TRANSACCIONES")->AsBoolean(), f("PG_STRINGVENTAS")->AsString(),
                              f("PG_STRINGCUENTAS")->AsString()))
      continue;
    rows.push_back({f("PG_CODE")->AsInteger(), 1, f("PG_DESCRIPCION")->AsString()});
  }
  return rows;
}

std::string ExclusionUserCode(const std::string& Client) { return "CLT" + Client; }

// Class 1 with code 12 gives "1-12". ExclusionMarks searches for this text, so a change of format
// would lose the existing marks.
std::string ExclusionCode(const TNodoFormaPago& Node) {
  return std::to_string(Node.ClaseForma) + "-" + std::to_string(Node.CodigoForma);
}

// Returns one mark per node in the same order, so callers can pair them by position. A mark is
// true when a record exists for the client's user code, kExclusionTipo and the form's code. The
// table's previous index is not put back.
std::vector<bool> ExclusionMarks(TTarvelTable& Flags, const std::string& Client,
                                 const std::vector<TNodoFormaPago>& Nodes) {
  Flags.Refresh();
  Flags.SetIndexName("");
  std::vector<bool> marks;
  const std::string user = ExclusionUserCode(Client);
  for (const TNodoFormaPago& node : Nodes)
    marks.push_back(Flags.FindKey({TVariant(user), TVariant(std::string(kExclusionTipo)), TVariant(ExclusionCode(node))}));
  return marks;
}

}  // namespace tarvel::inventory
