#pragma once
// Per-user, per-module options: the 31 option slots of a user's
// FlagTransaccion blob and the program-wide records they are loaded into.
//
// Slot layout (TransactionPolicyRecord, 638 bytes, slot n at n x 638;
// little-endian; a text is a length byte and its characters in
// Windows-1252; Currency is a signed 64-bit count of ten-thousandths).
// Persisted by every program of the suite: do not change.
//
//   off  width  content
//     0    4    reserved
//     4    4    basic policy mask (bit i = policy i)
//     8    4    advanced policy mask
//    12   4x4   four values per transaction kind (carried, not interpreted)
//    28    4    value 10          32   4   value 2
//    36    4    main entry field: 0 FI_CODIGO, 1 FI_REFERENCIA
//    40    4    default quantity  44   4   due days
//    48    8    Currency: partial discount
//    56    8    Currency: global discount (slot 17: maximum cheque amount)
//    64   81    text <= 80: default warehouse
//   145   81    text <= 80: default seller
//   226   81    text <= 80: default client
//   307  4x1    may change warehouse, seller, client; credit allowed
//   311   11    text <= 10: payment forms ("111110")
//   322    1    cash drawer (port, + 10 with Ctrl-A)
//   323    8    Currency: lay-away minimum
//   331    1    flag read by the loader
//   332  256    text <= 255: default print format name
//   588    1    customer display port
//   589   11    text <= 10: document series
//   600  2x1    adjust prices, financing
//   602    4    minimum-stock value    606  4  maximum items (0 none)
//   610  7x1    templates, credit note, summary, automatic charges, balance
//               in client's currency, new payment window, change handling
//   617   21    reserved
//
// Slots 0-14 belong to the operation types 1, 2, 3, 4, 9, 11, 12, 13, 10,
// 14, 5, 6, 7, 8, 23 in that order (slot 3, adjustments, is never loaded);
// 15 receivables, 16 payables, 17 banks; 29 one more policy array.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace tarvel::shell {

inline constexpr int kPolicySlotSize = 638;
inline constexpr int kPolicySlotCount = 31;
inline constexpr int kPolicyBufferSize = kPolicySlotSize * kPolicySlotCount;  // 19,778

using TPolicyFlags = std::array<bool, 32>;

// The options of one module.
struct RegUsersOtros {
  int LimiteItems = 0;            // 0 none; else the maximum items + 1
  std::string CampoEntrada;       // "FI_CODIGO" or "FI_REFERENCIA"
  int Valor28 = 0;
  int Valor32 = 0;
  int DiasVencimiento = 0;
  std::int64_t DescuentoParcial = 0;  // Currency
  std::int64_t DescuentoGlobal = 0;   // Currency
  std::string DepositoDefecto, VendedorDefecto, ClienteDefecto;
  bool CambiaDeposito = false, CambiaVendedor = false, CambiaCliente = false, PermiteCredito = false;
  std::string FormasPago;
  int Gaveta = 0;
  int PuertoVisor = 0;
  std::int64_t MinimoApartado = 0;  // Currency
  std::string FormatoDefecto;
  std::string Serie;
  bool AjustarPrecios = false, Financiamiento = false;
  bool Plantillas = false, AplicarNotaCredito = false, ResumenVenta = false, CargosAutomaticos = false,
       SaldoMonedaCliente = false, NuevaFormaPago = false, GestionCambio = false;
  int ExistenciaMinima = 0;
  int CantidadDefecto = 0;
  bool Flag331 = false;
  // Two flags the start-up sets and no slot loads.
  std::array<bool, 2> FlagsAdicionales{};
  // Set at start-up only: clear for transfers, set for every other module.
  bool FlagInicial = false;
};

// What a module's slot is loaded into.
struct TModuleOptions {
  RegUsersOtros Opciones;
  TPolicyFlags Basicas{};
  TPolicyFlags Avanzadas{};
  std::array<std::uint32_t, 4> Valores{};  // offsets 12, 16, 20, 24
};

struct TUserModuleGlobals {
  // By operation type: the 14 modules with a slot, and 4, 15 and 16, whose
  // options are not kept in the slots.
  std::map<int, TModuleOptions> Modulos;
  TPolicyFlags CxCBasicas{}, CxCAvanzadas{};
  TPolicyFlags CxPBasicas{}, CxPAvanzadas{};
  TPolicyFlags BancosBasicas{}, BancosAvanzadas{};
  std::int64_t MaximoCheques = 0;  // Currency
  TPolicyFlags PoliticasSlot29{};
  std::string SerieFacturacion;    // the invoices' series
};
// The program-wide records, with their start-up values.
TUserModuleGlobals& UserModuleGlobals();
// Puts the start-up values back (transfers' defaults; every other module a
// copy of the discharges' record).
void ResetUserModuleGlobals();

// The operation type of slots 0-14 (0 for slot 3).
int SlotOperationType(int slot);

// Slot < 0: slots 0 to 30, else only Slot. With Init the slots receive
// their initial contents (other bytes untouched); without, they are loaded
// into UserModuleGlobals(). REQUIRES: Slots holds kPolicyBufferSize bytes
// (std::invalid_argument otherwise).
void LoadUserModuleOptions(std::span<std::uint8_t> slots, bool init, int slot);

}  // namespace tarvel::shell
