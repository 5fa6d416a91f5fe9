/*
 * Works out a preliminary voucher for a template over the period Desde..Hasta by feeding table
 * records to a TPreliminaryCalculator. The template's voucher kind picks the route: up to
 * kComprobanteVentas it walks operation headers and hands over their payments and rows on demand,
 * and above that it walks two document tables in turn. Column bindings are resolved once per table
 * and then reused to fill a single record object for each record. Master-table look-ups and cash
 * closings are supplied as callbacks, so they are read only when the calculator asks. One
 * cancelled flag is shared by the walks and the row reader, and it ends up in the result.
 */
#include "app/maintenance/core/PreliminaryVoucher.h"

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/maintenance/core/PreliminaryRecords.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::maintenance {

namespace {

using data::TField;
using data::TVariant;

// One table of the run, closed when the run ends (also on failure).
struct TPrelimTable {
  // The destructor rules out implicit moves and this member rules out copies, so an optional table
  // has to be built in place with emplace. If opening throws in the constructor, ~TPrelimTable
  // does not run, but this member still frees the table.
  std::unique_ptr<TTarvelTable> Table;
  explicit TPrelimTable(const std::string& Base, bool History, bool Suffixed = false)
      : Table(std::make_unique<TTarvelTable>(nullptr)) {
    Table->SetName("FPrelim" + Base);
    if (History) shell::OpenHistoryTable(Table.get(), Base, Suffixed);
    else shell::OpenDataTable(Table.get(), Base, Suffixed);
  }
  ~TPrelimTable() {
    // A destructor is noexcept by default, so an exception from Close would end the program, most
    // likely while another failure is already unwinding the run.
    try {
      Table->Close();
    } catch (...) {
    }
  }
  // The result points into Table and may be null when the column is absent, which the Prelim*
  // readers below accept. It must not be used after this object is gone.
  TField* Field(const std::string& Name) const { return Table->FindField(Name); }
};

// A null field reads as zero, so a database without some column still yields a figure instead of a
// crash. Conversion errors of the numeric and boolean readers do propagate to the caller, unlike
// those of PrelimText.
double PrelimReal(const TField* f) { return f ? f->AsFloat() : 0.0; }
int PrelimInt(const TField* f) { return f ? f->AsInteger() : 0; }
bool PrelimBool(const TField* f) { return f ? f->AsBoolean() : false; }
std::string PrelimText(const TField* f) {
  if (!f) return std::string();
  // Text that cannot be read counts as empty, so one bad value does not stop the run.
  try {
    return f->AsString();
  } catch (...) {
    return std::string();
  }
}

// A cached look-up of one field of a master table by its primary key.
class TPrelimLookup {
 public:
  // Keeps a reference to the table and a field pointer from it, so the table must outlive the
  // look-up. Missing is the answer for an empty code, an unknown code, an absent column, a blank
  // value or a failed read.
  TPrelimLookup(TTarvelTable& Table, const std::string& Field, std::string Missing)
      : FTable(Table), FField(Table.FindField(Field)), FMissing(std::move(Missing)) {}
  std::string operator()(const std::string& Code) {
    auto it = FCache.find(Code);
    // Misses are cached as well as hits, so each distinct code costs at most one key search per
    // look-up object.
    if (it != FCache.end()) return it->second;
    std::string value = FMissing;
    try {
      // FindKey moves the table's cursor and FField then reads the record it landed on. Two
      // look-ups may share one table, as the client type and the client zone do, because each
      // positions the cursor again right before reading.
      if (FField && !Code.empty() && FTable.FindKey({TVariant(Code)})) {
        value = FField->AsString();
        // A record that exists but holds a blank gives the default too: a client with an empty
        // FC_CLASIFICACION yields "0", the same as a client not found.
        if (value.empty()) value = FMissing;
      }
    } catch (...) {
      value = FMissing;
    }
    // Also reached after an exception, so a code whose search failed is not tried again during the
    // run.
    FCache.emplace(Code, value);
    return value;
  }

 private:
  TTarvelTable& FTable;
  TField* FField;
  std::string FMissing;
  std::unordered_map<std::string, std::string> FCache;
};

// Takes the system options from the first record of SSistema. If the table is empty those members
// keep the defaults of TPreliminarySettings, while the currency and decimals come from the shell
// settings in either case.
TPreliminarySettings PrelimSettings() {
  TPreliminarySettings s;
  TPrelimTable sys("SSistema", false);
  sys.Table->First();
  if (!sys.Table->Eof()) {
    s.DosImpuestos = PrelimText(sys.Field("MODO_IVA")) == "1";
    s.FleteVentas = PrelimBool(sys.Field("SUMARFLETEIMP1VENTAS"));
    s.FleteCompras = PrelimBool(sys.Field("SUMARFLETEIMP1COMPRAS"));
    s.ClasificacionRetencion = PrelimText(sys.Field("CLASIFICACION_RETENCION"));
    s.ClasificacionRetencionCliente = PrelimText(sys.Field("CLASIFICACION_RETENCION_CLIENT"));
  }
  s.MonedaDefecto = shell::SessionSettings().MonedaDefecto;
  s.Decimales = shell::CommonSettings().DefaultAmountDecimals;
  return s;
}

// The overloads let the type of the destination member choose the conversion; TPrelimFields relies
// on this when it visits a column's member pointer.
void PrelimRead(const TField* f, int& Value) { Value = PrelimInt(f); }
void PrelimRead(const TField* f, double& Value) { Value = PrelimReal(f); }
void PrelimRead(const TField* f, bool& Value) { Value = PrelimBool(f); }
void PrelimRead(const TField* f, std::string& Value) { Value = PrelimText(f); }

// A field of a table and the member of a record it fills.
template <class TRecord>
struct TPrelimColumn {
  const char* Field;
  // A member of another type needs both a new alternative here and a matching PrelimRead overload,
  // otherwise the table or the visit does not compile.
  std::variant<int TRecord::*, double TRecord::*, bool TRecord::*, std::string TRecord::*> Member;
};

// The fields of a table's columns, found once; a field the table lacks
// gives its member the zero of its kind.
template <class TRecord>
class TPrelimFields {
 public:
  TPrelimFields(const TPrelimTable& Table, std::span<const TPrelimColumn<TRecord>> Columns) {
    // Absent columns are kept with a null field rather than skipped. The same record object is
    // refilled again and again, so skipping one would leave the value of an earlier record in its
    // member.
    for (const TPrelimColumn<TRecord>& c : Columns) FFields.push_back({Table.Field(c.Field), c.Member});
  }
  // Reads from wherever the table's cursor stands. Members of TRecord that have no column in the
  // list are left untouched.
  void Read(TRecord& Record) const {
    for (const auto& [field, member] : FFields)
      std::visit([&Record, f = field](auto m) { PrelimRead(f, Record.*m); }, member);
  }

 private:
  struct TBound {
    const TField* Field;
    decltype(TPrelimColumn<TRecord>::Member) Member;
  };
  std::vector<TBound> FFields;
};

// Pairs each header column with its member; the member's declared type decides how the column is
// read. A new figure needs only a member and an entry here.
const TPrelimColumn<TPreliminaryOperation> kPrelimOperationColumns[] = {
    {"FTI_AUTOINCREMENT", &TPreliminaryOperation::Autoincrement},
    {"FTI_TIPO", &TPreliminaryOperation::Tipo},
    {"FTI_STATUS", &TPreliminaryOperation::Status},
    {"FTI_VISIBLE", &TPreliminaryOperation::Visible},
    {"FTI_FECHAEMISION", &TPreliminaryOperation::Fecha},
    {"FTI_TOTALCOSTO", &TPreliminaryOperation::TotalCosto},
    {"FTI_FACTORCAMBIO", &TPreliminaryOperation::Factor},
    {"FTI_TOTALBRUTO", &TPreliminaryOperation::TotalBruto},
    {"FTI_SALDOOPERACION", &TPreliminaryOperation::Saldo},
    {"FTI_MONEDA", &TPreliminaryOperation::Moneda},
    {"FTI_MONEDAPAGO", &TPreliminaryOperation::MonedaPago},
    {"FTI_DESCUENTO1MONTO", &TPreliminaryOperation::Descuento1},
    {"FTI_DESCUENTO2MONTO", &TPreliminaryOperation::Descuento2},
    {"FTI_DESCUENTOPARCIAL", &TPreliminaryOperation::DescuentoParcial},
    {"FTI_DESCUENTOCUADRE", &TPreliminaryOperation::DescuentoCuadre},
    {"FTI_BASEIMPONIBLE", &TPreliminaryOperation::Base1},
    {"FTI_BASEIMPONIBLE2", &TPreliminaryOperation::Base2},
    {"FTI_IMPUESTO1MONTO", &TPreliminaryOperation::Impuesto1},
    {"FTI_IMPUESTO2MONTO", &TPreliminaryOperation::Impuesto2},
    {"FTI_FLETEMONEDA", &TPreliminaryOperation::Flete},
    {"FTI_VUELTO", &TPreliminaryOperation::Vuelto},
    {"FTI_COSTODEVENTA", &TPreliminaryOperation::CostoVenta},
    {"FTI_COMISIONVENTA", &TPreliminaryOperation::Comision},
    {"FTI_FINTERESES", &TPreliminaryOperation::FinIntereses},
    {"FTI_FMANEJO", &TPreliminaryOperation::FinManejo},
    {"FTI_FINTEXTRAORDINARIA", &TPreliminaryOperation::FinExtra},
    {"FTI_FCOBRANZA", &TPreliminaryOperation::FinCobranza},
    {"FTI_CLASIFICACION", &TPreliminaryOperation::Clasificacion},
    {"FTI_RESPONSABLE", &TPreliminaryOperation::Responsable},
    {"FTI_SERIE", &TPreliminaryOperation::Serie},
    {"FTI_ZONAVENTA", &TPreliminaryOperation::Zona},
    {"FTI_AUTORIZADOS", &TPreliminaryOperation::Autorizados},
};

const TPrelimColumn<TPreliminaryRow> kPrelimRowColumns[] = {
    {"FDI_TIPOOPERACION", &TPreliminaryRow::TipoOperacion},
    {"FDI_CODIGO", &TPreliminaryRow::Codigo},
    {"FDI_DEPOSITOSOURCE", &TPreliminaryRow::Deposito},
    {"FDI_CTOCOSTOSTR", &TPreliminaryRow::CentroCosto},
    {"FDI_VENDEDORASIGNADO", &TPreliminaryRow::Vendedor},
    {"FDI_CANTIDAD", &TPreliminaryRow::Cantidad},
    {"FDI_COSTOOPERACION", &TPreliminaryRow::CostoOperacion},
    {"FDI_MONTOIMPUESTO1", &TPreliminaryRow::Impuesto1},
    {"FDI_MONTOIMPUESTO2", &TPreliminaryRow::Impuesto2},
    {"FDI_DESCUENTOPARCIAL", &TPreliminaryRow::DescuentoParcial},
    {"FDI_PRECIOSINDESCUENTO", &TPreliminaryRow::PrecioSinDescuento},
    {"FDI_PRECIOCONDESCUENTO", &TPreliminaryRow::PrecioConDescuento},
    {"FDI_COSTODEVENTAS", &TPreliminaryRow::CostoVentas},
    {"FDI_MONTOCOMISION", &TPreliminaryRow::Comision},
};

// The current operation's payments and rows, read on first use.
class TPrelimOperationSource : public IPreliminaryOperationSource {
 public:
  // Holds references to both tables, the cancel hook and the run's cancelled flag, so all of them
  // must outlive this object. The Items table must already be on an index that starts with the
  // operation number, because Rows sets a range by that number alone.
  TPrelimOperationSource(TTarvelTable& Headers, TPrelimTable& Items, const TPreliminaryCancel& Cancel,
                         bool& Cancelled)
      : FHeaders(Headers), FItems(Items), FRowFields(Items, kPrelimRowColumns), FCancel(Cancel), FCancelled(Cancelled) {}
  // Must be called for each new header before the calculator runs; otherwise Payments and Rows
  // would return the data of the previous operation. Only the flags are cleared, and the old
  // contents are replaced at the next read.
  void Reset(std::int32_t Autoincrement) {
    FAuto = Autoincrement;
    FHavePayments = FHaveRows = false;
  }
  const TPreliminaryPayments& Payments() override {
    if (!FHavePayments) {
      // The blob is read from the header table's current record, so this is valid only while the
      // walk still stands on the operation given to Reset. The returned reference shows other data
      // once a later operation is read.
      FPayments = DecodePreliminaryPayments(shell::ReadBlob(FHeaders, "FTI_FORMADEPAGO"));
      FHavePayments = true;
    }
    return FPayments;
  }
  const std::vector<TPreliminaryRow>& Rows() override {
    if (!FHaveRows) {
      FRows.clear();
      TTarvelTable& t = *FItems.Table;
      // Equal bounds limit the walk to the rows of this one operation.
      t.SetRange({TVariant(FAuto)}, {TVariant(FAuto)});
      for (t.First(); !t.Eof(); t.Next()) {
        // An operation may have many rows, so the hook is asked here too, before each row. Setting
        // the shared flag also stops the header walk before its next record.
        if (FCancel && !FCancelled && FCancel()) FCancelled = true;
        if (FCancelled) break;
        // Builds the row in place at the end of the vector and fills it from the current record.
        FRowFields.Read(FRows.emplace_back());
      }
      // Set after a cancelled read as well, so the partial list is returned without reading again.
      // The operation in progress may then be computed from incomplete rows, which is why the
      // result carries Cancelled.
      FHaveRows = true;
    }
    return FRows;
  }

 private:
  TTarvelTable& FHeaders;
  TPrelimTable& FItems;
  TPrelimFields<TPreliminaryRow> FRowFields;
  const TPreliminaryCancel& FCancel;
  bool& FCancelled;
  std::int32_t FAuto = 0;
  bool FHavePayments = false, FHaveRows = false;
  TPreliminaryPayments FPayments;
  std::vector<TPreliminaryRow> FRows;
};

// The bindings of a document table, whose column names differ only by a prefix known at run time:
// "FCP_" gives FCP_VIENEDE and "FCC_" gives FCC_VIENEDE. BlobName stays empty when the table has
// no FORMAPAGO column, which tells the caller not to read a payment blob.
struct TPrelimDocumentFields {
  TField *VieneDe, *Fecha, *Tipo, *Converted, *Devuelto, *Retencion, *MonedaExt, *Sustraendo, *Factor, *Monto,
      *Base1, *Base2, *Imp1, *Imp2, *Comision, *UltAbono, *Moneda, *TipoOp, *Codigo, *Vendedor, *Autorizado;
  std::string BlobName;
  TPrelimDocumentFields(const TPrelimTable& t, const std::string& P)
      : VieneDe(t.Field(P + "VIENEDE")), Fecha(t.Field(P + "FECHAEMISION")), Tipo(t.Field(P + "TIPOTRANSACCION")),
        Converted(t.Field(P + "CONVERTED")), Devuelto(t.Field(P + "ESCHEQUEDEVUELTO")),
        Retencion(t.Field(P + "MONTORETENCION")), MonedaExt(t.Field(P + "MONTOMONEDAEXT")),
        Sustraendo(t.Field(P + "SUSTRAENDO")), Factor(t.Field(P + "FACTORCAMBIO")), Monto(t.Field(P + "MONTODOCUMENTO")),
        Base1(t.Field(P + "BASEIMPONIBLE")), Base2(t.Field(P + "BASEIMPONIBLE2")), Imp1(t.Field(P + "MTOIMPUESTO1")),
        Imp2(t.Field(P + "MTOIMPUESTO2")), Comision(t.Field(P + "MTOCOMISION")), UltAbono(t.Field(P + "ULTABONODCTO")),
        Moneda(t.Field(P + "MONEDA")), TipoOp(t.Field(P + "TIPOOPERACION")), Codigo(t.Field(P + "CODIGO")),
        Vendedor(t.Field(P + "NROVENDEDOR")), Autorizado(t.Field(P + "CODAUTORIZADO")),
        BlobName(t.Field(P + "FORMAPAGO") ? P + "FORMAPAGO" : std::string()) {}
  // Assigns every bound member on each call, with zero or empty text for absent columns, so one
  // document object can serve the whole walk.
  void Read(TPreliminaryDocument& d) const {
    d.VieneDe = PrelimInt(VieneDe);
    d.Fecha = PrelimReal(Fecha);
    d.TipoTransaccion = PrelimInt(Tipo);
    d.Converted = PrelimBool(Converted);
    d.ChequeDevuelto = PrelimBool(Devuelto);
    d.MontoRetencion = PrelimReal(Retencion);
    d.MontoMonedaExt = PrelimReal(MonedaExt);
    d.Sustraendo = PrelimReal(Sustraendo);
    d.Factor = PrelimReal(Factor);
    d.MontoDocumento = PrelimReal(Monto);
    d.Base1 = PrelimReal(Base1);
    d.Base2 = PrelimReal(Base2);
    d.Impuesto1 = PrelimReal(Imp1);
    d.Impuesto2 = PrelimReal(Imp2);
    d.Comision = PrelimReal(Comision);
    d.UltAbono = PrelimText(UltAbono);
    d.Moneda = PrelimText(Moneda);
    d.TipoOperacion = PrelimText(TipoOp);
    d.Codigo = PrelimText(Codigo);
    d.Vendedor = PrelimText(Vendedor);
    d.Autorizado = PrelimText(Autorizado);
  }
};

void PrelimProgress(const TPreliminaryHooks& Hooks, int Bar, std::int64_t Position, std::int64_t Count) {
  if (Hooks.Progress) Hooks.Progress(Bar, Position, Count);
}

// Once the flag is set it stays set and the hook is not asked again, even if the hook would later
// answer false.
bool PrelimCancelled(const TPreliminaryHooks& Hooks, bool& Cancelled) {
  if (!Cancelled && Hooks.Cancel && Hooks.Cancel()) Cancelled = true;
  return Cancelled;
}

// Runs Each on every record of Table's range, in order, showing the
// progress on bar Bar. With a Cancelled flag the walk stops before a record
// once the run is cancelled (asked before each record, or set by Each).
template <class TEach>
void PrelimWalk(TTarvelTable& Table, const TPreliminaryHooks& Hooks, int Bar, bool* Cancelled, TEach&& Each) {
  // The count is taken after the caller has set any range. Each must leave Table's cursor where it
  // is, since Next continues from there.
  const std::int64_t count = Table.RecordCount();
  std::int64_t position = 0;
  for (Table.First(); !Table.Eof(); Table.Next()) {
    if (Cancelled && PrelimCancelled(Hooks, *Cancelled)) break;
    // The position is raised before reporting, so a table of 3 records reports 1, 2 and 3 of 3,
    // each before its record is processed.
    PrelimProgress(Hooks, Bar, ++position, count);
    Each();
  }
}

// The cash-closing slots: closings of type 1 whose period lies within
// Desde..Hasta.
TPreliminarySlots PrelimClosings(TPrelimTable& Closings, double Desde, double Hasta, const TPreliminaryHooks& Hooks) {
  TPreliminarySlots slots{};
  TTarvelTable& t = *Closings.Table;
  TField *tipo = Closings.Field("FP_TIPOCIERRE"), *inicio = Closings.Field("FP_FECHAINICIO"),
         *final_ = Closings.Field("FP_FECHAFINAL");
  // Runs parallel to the into array below: entry i names the column that fills member i. For
  // example, entry 9 is FP_MONTOTDEBITO and into[9] is c.TDebito, so an insertion or reordering
  // has to be made in both lists.
  const char* names[] = {"FP_MONTOBRUTO",    "FP_MONTOFLETE",     "FP_MONTODESCUENTO", "FP_MONTOGRAVABLE1",
                         "FP_MONTOEXENTO1",  "FP_MONTOIMPUESTO1", "FP_MONTOIMPUESTO2", "FP_MONTOEFECTIVO",
                         "FP_MONTOCHEQUE",   "FP_MONTOTDEBITO",   "FP_MONTOTCREDITO",  "FP_MONTOCESTA1",
                         "FP_MONTOCESTA2",   "FP_MONTOCESTA3",    "FP_MONTOCESTA4",    "FP_MONTOAPARTADOS"};
  TField* f[16];
  for (int i = 0; i < 16; ++i) f[i] = Closings.Field(names[i]);
  // The null flag means this walk does not stop for a cancellation, so the slots are complete
  // whenever they are returned. It reports on bar 1 because it runs inside the header walk, which
  // uses bar 0.
  PrelimWalk(t, Hooks, 1, nullptr, [&] {
    // The whole closing must fit, with both ends included. With Desde 100 and Hasta 130, a closing
    // from 100 to 130 counts, while one from 98 to 105 is left out.
    if (PrelimInt(tipo) != 1 || PrelimReal(inicio) < Desde || PrelimReal(final_) > Hasta) return;
    TPreliminaryClosing c;
    double* into[16] = {&c.Bruto,  &c.Flete,   &c.Descuento, &c.Gravable1, &c.Exento1, &c.Impuesto1,
                        &c.Impuesto2, &c.Efectivo, &c.Cheque, &c.TDebito,   &c.TCredito, &c.Cesta1,
                        &c.Cesta2, &c.Cesta3,  &c.Cesta4,    &c.Apartados};
    for (int i = 0; i < 16; ++i) *into[i] = PrelimReal(f[i]);
    AddClosing(slots, c);
  });
  return slots;
}

}  // namespace

TPreliminaryResult CalculatePreliminary(const TPlantillaComprobante& Plantilla, double Desde, double Hasta,
                                        const TPreliminaryHooks& Hooks) {
  const int kind = Plantilla.Cabecera.TipoComprobante;
  // For other kinds no table is opened; the result still has one zero per template line and
  // detail, so callers can index it by template position.
  if (kind < kComprobanteInventario || kind > kComprobanteCxP) {
    TPreliminaryResult empty;
    empty.Lines.assign(Plantilla.Lineas.size(), 0.0);
    empty.Details.assign(Plantilla.Detalles.size(), 0.0);
    return empty;
  }
  const TPreliminarySettings settings = PrelimSettings();
  TPrelimTable items("Sinventario", false, true), suppliers("Sproveedor", false), clients("Sclientes", false);
  // The defaults differ: an unknown supplier or client gets classification "0", while an unknown
  // item category or client zone is empty text.
  TPrelimLookup categoria(*items.Table, "FI_CATEGORIA", ""), tipoProveedor(*suppliers.Table, "FP_CLASIFICACION", "0"),
      tipoCliente(*clients.Table, "FC_CLASIFICACION", "0"), zona(*clients.Table, "FC_ZONA", "");
  TPreliminaryLookups lookups;
  // These callbacks capture locals by reference, so the tables and look-ups are declared before
  // the calculator and outlive it.
  lookups.Categoria = [&](const std::string& c) { return categoria(c); };
  lookups.TipoProveedor = [&](const std::string& c) { return tipoProveedor(c); };
  lookups.TipoCliente = [&](const std::string& c) { return tipoCliente(c); };
  lookups.ZonaCliente = [&](const std::string& c) { return zona(c); };
  TPreliminaryCalculator calc(Plantilla, Desde, Hasta, settings, lookups);
  bool cancelled = false;

  if (kind <= kComprobanteVentas) {
    // Indexed by the voucher kind, so the order of these arrays must follow the enumerators. Index
    // 1, for instance, selects operation types 6 to 7 and rows from SDetalleCompra.
    static const int kFirst[] = {1, 6, 11}, kLast[] = {4, 7, 14};
    static const char* kItems[] = {"SDetalleInv", "SDetalleCompra", "SDetalleVenta"};
    TPrelimTable ops("SOperacionInv", true), lines(kItems[kind], true);
    std::optional<TPrelimTable> closings;
    // The closings table is opened only when the template needs it. Otherwise closingSlots below
    // stays an empty function, and calling one of those throws std::bad_function_call.
    if (calc.NeedsClosings()) closings.emplace("SCierresCaja", false);
    // The index must be chosen before the range, because the range bounds apply to the key fields
    // of the active index. The range selects by operation type only; the period is given to the
    // calculator instead.
    ops.Table->SetIndexName("FTI_KEYREPORT");
    ops.Table->SetRange({TVariant(kFirst[kind])}, {TVariant(kLast[kind])});
    lines.Table->SetIndexName("FDI_KEYINFO");
    const TPrelimFields<TPreliminaryOperation> fields(ops, kPrelimOperationColumns);
    TPrelimOperationSource source(*ops.Table, lines, Hooks.Cancel, cancelled);
    std::optional<TPreliminarySlots> slots;
    std::function<const TPreliminarySlots&()> closingSlots;
    if (closings)
      closingSlots = [&]() -> const TPreliminarySlots& {
        // Computed at the first request and kept for the rest of the run, since the slots depend
        // only on the period and not on the operation.
        if (!slots) slots = PrelimClosings(*closings, Desde, Hasta, Hooks);
        return *slots;
      };
    TPreliminaryOperation op;
    PrelimWalk(*ops.Table, Hooks, 0, &cancelled, [&] {
      fields.Read(op);
      // Reset comes after the header is read, since it needs the new number, and before Operation,
      // which may ask the source for payments or rows.
      source.Reset(op.Autoincrement);
      calc.Operation(op, source, closingSlots);
    });
  } else {
    const bool payables = kind == kComprobanteCxP;
    const std::string prefix = payables ? "FCP_" : "FCC_";
    const char* passes[] = {payables ? "Scuentasxpagar" : "Scuentasxcobrar",
                            payables ? "SRetencionProveedor" : "SRetencioncliente"};
    // Accounts go first and retentions second, both with the same column prefix; the phase number
    // tells the calculator which table a document came from. A cancellation in the first pass
    // keeps the second table from being opened.
    for (int phase = 0; phase < 2 && !cancelled; ++phase) {
      TPrelimTable docs(passes[phase], true);
      const TPrelimDocumentFields fields(docs, prefix);
      TPreliminaryDocument doc;
      const TPreliminaryPayments none{};
      // Each pass reports on bar 0 with its own count, so the bar starts over for the second
      // table.
      PrelimWalk(*docs.Table, Hooks, 0, &cancelled, [&] {
        fields.Read(doc);
        const TPreliminaryPayments pagos = fields.BlobName.empty()
                                               ? none
                                               : DecodePreliminaryPayments(shell::ReadBlob(*docs.Table, fields.BlobName));
        calc.Document(doc, pagos, phase);
      });
    }
  }
  // Moves the totals out of the calculator, which is not used afterwards. After a cancellation
  // they cover only what was processed up to then, and the flag set below lets the caller tell.
  TPreliminaryResult result = std::move(calc.Result());
  result.Cancelled = cancelled;
  return result;
}

}  // namespace tarvel::maintenance
