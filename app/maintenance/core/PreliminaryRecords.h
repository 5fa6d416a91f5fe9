#pragma once
// The record functions of the preliminary voucher (PreliminaryVoucher.h),
// apart from the tables: the values of one record as the run read them,
// and a calculator that takes records one by one and keeps each line's
// amount and each detail entry's share.
//
// Per record and line: A, the record's amount for the line, and E, the
// part of it that element accounts took. A line accumulated by "General"
// (0) posts A. Otherwise each key of the record (one per record, or one
// per item row) gives its value to the first detail entry of the line
// whose element code equals the key (exact text), and E grows by it; then
// the line's general account keeps A - E, or 0 when |A| - |E| <= 0.01, and
// a line without a general account keeps 0.
//
// Payment entries (the ten 168-byte entries of FTI_FORMADEPAGO and of the
// receivables' and payables' FORMAPAGO) give P(c) for operations and Q(k)
// for documents; see the functions below.
//
// Threads: none of its own; one calculator per run.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/maintenance/core/PreliminaryVoucher.h"

namespace tarvel::maintenance {

// One payment entry as the calculation reads it.
struct TPreliminaryPayment {
  std::int32_t Tipo = 0;        // at 0: the kind, or an additional form's code
  std::string Codigo;           // at 4: a retention's code
  std::uint8_t Clase = 0;       // at 121: 0 ordinary, 1 additional form
  bool Clasificada = false;     // at 136: retention classified by the system
  double Monto = 0;             // at 152 (national amount)
};
using TPreliminaryPayments = std::array<TPreliminaryPayment, 10>;
// The entries of a BLOB's bytes (shorter reads as zeros).
TPreliminaryPayments DecodePreliminaryPayments(const std::string& Bytes);

// P(c) of an operation: c 0 every entry; else the class-0 entries above 0
// whose kind matches c (0:1, 1:2, 2:3, 3:4, 4:5, 5:50, 6:6, 7:7, 8:8,
// 80..83 themselves).
double OperationPayments(const TPreliminaryPayments& Pagos, int Codigo);
// The additional forms' payments for a line's form code: the class-1
// entries whose kind is the code (every class-1 entry for code 0).
double AdditionalPayments(const TPreliminaryPayments& Pagos, std::int32_t Codigo);
// Q(k) of a document, before the transaction-type test: the class-0
// entries above 0; kind 0 counts for k 0 and 1, kinds 1 to 3 for 0 and
// kind + 1, kinds 5, 6 and 8 for 0 and the kind, any other kind for 0 only.
double DocumentPayments(const TPreliminaryPayments& Pagos, int Codigo);

// Half up (away from zero) at Decimals (the amount decimals).
double RoundHalfUp(double Value, int Decimals);

// The settings the run reads once from "SSistema".
struct TPreliminarySettings {
  bool DosImpuestos = false;      // MODO_IVA "1"
  bool FleteVentas = false;       // SUMARFLETEIMP1VENTAS
  bool FleteCompras = false;      // SUMARFLETEIMP1COMPRAS
  std::string ClasificacionRetencion;         // CLASIFICACION_RETENCION
  std::string ClasificacionRetencionCliente;  // CLASIFICACION_RETENCION_CLIENT
  std::string MonedaDefecto;      // MONEDA_DEFECTO ("" none)
  int Decimales = 2;              // the amount decimals
};

// Look-ups of other tables by code (the run caches them).
struct TPreliminaryLookups {
  std::function<std::string(const std::string& Item)> Categoria;       // FI_CATEGORIA, "" not found
  std::function<std::string(const std::string& Supplier)> TipoProveedor;  // FP_CLASIFICACION, "0" none
  std::function<std::string(const std::string& Client)> TipoCliente;    // FC_CLASIFICACION, "0" none
  std::function<std::string(const std::string& Client)> ZonaCliente;    // FC_ZONA, "" not found
};

// An operation header of "SOperacionInv" (amounts as reals).
struct TPreliminaryOperation {
  std::int32_t Autoincrement = 0;
  int Tipo = 0, Status = 0;
  bool Visible = true;
  double Fecha = 0;
  double TotalCosto = 0, Factor = 1, TotalBruto = 0, Saldo = 0;
  std::string Moneda, MonedaPago;
  double Descuento1 = 0, Descuento2 = 0, DescuentoParcial = 0, DescuentoCuadre = 0;
  double Base1 = 0, Base2 = 0, Impuesto1 = 0, Impuesto2 = 0, Flete = 0;
  double Vuelto = 0, CostoVenta = 0, Comision = 0;
  double FinIntereses = 0, FinManejo = 0, FinExtra = 0, FinCobranza = 0;
  std::string Clasificacion, Responsable, Serie, Zona, Autorizados;
};

// An item row of the operation's items table.
struct TPreliminaryRow {
  int TipoOperacion = 0;
  std::string Codigo, Deposito, CentroCosto, Vendedor;
  double Cantidad = 0, CostoOperacion = 0, Impuesto1 = 0, Impuesto2 = 0, DescuentoParcial = 0;
  double PrecioSinDescuento = 0, PrecioConDescuento = 0, CostoVentas = 0, Comision = 0;
};

// A document of the receivables or payables, or a retention record (the
// same prefixed fields).
struct TPreliminaryDocument {
  int VieneDe = 0;
  double Fecha = 0;
  int TipoTransaccion = 0;
  bool Converted = false, ChequeDevuelto = false;
  double MontoRetencion = 0, MontoMonedaExt = 0, Sustraendo = 0, Factor = 1, MontoDocumento = 0;
  double Base1 = 0, Base2 = 0, Impuesto1 = 0, Impuesto2 = 0, Comision = 0;
  std::string UltAbono, Moneda, TipoOperacion, Codigo, Vendedor, Autorizado;
};

// What an operation gives the calculator on demand: its payments and its
// item rows are read only when a line needs them, once per record.
class IPreliminaryOperationSource {
 public:
  virtual ~IPreliminaryOperationSource() = default;
  virtual const TPreliminaryPayments& Payments() = 0;
  virtual const std::vector<TPreliminaryRow>& Rows() = 0;
};

// The cash-closing slots (20), from "SCierresCaja".
struct TPreliminaryClosing {
  double Bruto = 0, Flete = 0, Descuento = 0, Gravable1 = 0, Exento1 = 0, Impuesto1 = 0, Impuesto2 = 0;
  double Efectivo = 0, Cheque = 0, TDebito = 0, TCredito = 0, Cesta1 = 0, Cesta2 = 0, Cesta3 = 0, Cesta4 = 0;
  double Apartados = 0;
};
using TPreliminarySlots = std::array<double, 20>;
// Adds one closing to the slots, recomputing 14, 16 and 18.
void AddClosing(TPreliminarySlots& Slots, const TPreliminaryClosing& Closing);
// The slot of a sales amount source (-1: none, A = 0).
int ClosingSlot(int Source);

// REQUIRES: Plantilla outlives the calculator.
class TPreliminaryCalculator {
 public:
  TPreliminaryCalculator(const TPlantillaComprobante& Plantilla, double Desde, double Hasta,
                         TPreliminarySettings Settings, TPreliminaryLookups Lookups);

  // Kinds 0 to 2: one operation record. Closings: the slots, called the
  // first time a "Corte Z" line meets a record (nullptr: no such lines).
  void Operation(const TPreliminaryOperation& Op, IPreliminaryOperationSource& Source,
                 const std::function<const TPreliminarySlots&()>& Closings = nullptr);
  // Kinds 3 and 4: a document (Phase 0) or a retention record (Phase 1);
  // its payments.
  void Document(const TPreliminaryDocument& Doc, const TPreliminaryPayments& Pagos, int Phase);
  // Whether some line needs the cash closings (kind 2, accumulation 12).
  bool NeedsClosings() const;

  TPreliminaryResult& Result() { return FResult; }

 private:
  struct TLineInfo {
    std::unordered_map<std::string, std::size_t> Entries;  // element code -> first detail entry
  };
  void Distribute(std::size_t Line, double& A, double E);
  bool Give(std::size_t Line, const std::string& Key, double Value, double& E);
  bool InDates(double Fecha) const { return Fecha >= FDesde && Fecha <= FHasta; }
  double LineAmount(std::size_t Line, const TPreliminaryOperation& Op, IPreliminaryOperationSource& Source,
                    const std::function<const TPreliminarySlots&()>& Closings);
  double Inventory(std::size_t Line, const TPreliminaryOperation& Op, IPreliminaryOperationSource& Source);
  double Trade(std::size_t Line, const TPreliminaryOperation& Op, IPreliminaryOperationSource& Source);
  double TradeHeader(int Source, const TNodoCuenta& L, const TPreliminaryOperation& Op,
                     IPreliminaryOperationSource& Src) const;
  double Taxed(const TPreliminaryOperation& Op, bool Exempt) const;
  std::string TradeHeaderKey(int Acc, const TPreliminaryOperation& Op, IPreliminaryOperationSource& Src) const;
  double DocumentAmount(std::size_t Line, const TPreliminaryDocument& Doc, const TPreliminaryPayments& Pagos,
                        int Phase) const;
  std::string DocumentKey(std::size_t Line, const TPreliminaryDocument& Doc, bool R) const;

  const TPlantillaComprobante& FPlantilla;
  double FDesde, FHasta;
  TPreliminarySettings FSettings;
  TPreliminaryLookups FLookups;
  std::vector<TLineInfo> FLines;
  TPreliminaryResult FResult;
};

}  // namespace tarvel::maintenance
