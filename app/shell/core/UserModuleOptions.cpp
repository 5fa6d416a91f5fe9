/*
 * Translates between the fixed byte layout of the option slots and the program-wide option
 * records. LoadUserModuleOptions checks the buffer size, works out which slots are meant and, for
 * each, either writes the initial contents into the buffer or loads the buffer into the records;
 * one call never does both. Module slots find their record through the operation type table, while
 * the receivables, payables, banks and slot 29 masks go to fields of their own. The records start
 * from built-in defaults, and some loaded values replace them only when they are meaningful.
 */
#include "app/shell/core/UserModuleOptions.h"

#include <cstring>
#include <stdexcept>

#include "platform/os/CodePage.h"

namespace tarvel::shell {
namespace {

// Indexed by slot: slot 5 gives type 11. The 0 at slot 3 means that no record belongs to it.
constexpr int kSlotOperationType[15] = {1, 2, 3, 0, 9, 11, 12, 13, 10, 14, 5, 6, 7, 8, 23};

// Built byte by byte, so the result depends neither on the machine's byte order nor on the
// alignment of p: 30 F4 5E 3D gives 0x3D5EF430.
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Shifting is done unsigned, and the cast at the end brings negative amounts back.
std::int64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<std::int64_t>(v);
}
void Put64(std::uint8_t* p, std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// A length-prefixed text of a field of Width bytes, cut to MaxChars.
std::string GetText(const std::uint8_t* p, int width, std::size_t maxChars) {
  // A damaged length cannot lead the read out of the field: 90 in an 81-byte field is cut to 80.
  std::size_t n = p[0];
  if (n > static_cast<std::size_t>(width - 1)) n = static_cast<std::size_t>(width - 1);
  if (n > maxChars) n = maxChars;
  return os::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}
// Does not check the field's width, so the caller must pass a text that fits. Bytes after the text
// keep their old contents.
void PutText(std::uint8_t* p, const char* text) {
  const std::size_t n = std::strlen(text);
  p[0] = static_cast<std::uint8_t>(n);
  std::memcpy(p + 1, text, n);
}
// Bit i becomes element i: 0x80000001 sets elements 0 and 31 only.
TPolicyFlags Flags(std::uint32_t mask) {
  TPolicyFlags f{};
  for (int i = 0; i < 32; ++i) f[static_cast<std::size_t>(i)] = (mask >> i & 1u) != 0;
  return f;
}

// The two Has flags tell "write zero" from "leave the bytes alone"; slot 29, for example, must
// keep its advanced mask untouched.
struct TInitRow {
  int Slot;
  std::uint32_t Basic;
  bool HasAdvanced;
  std::uint32_t Advanced;
  bool HasValues;
  std::uint32_t Values[4];
};

// The initial masks and values of each slot that receives any.
constexpr TInitRow kInit[] = {
    {0, 0x3D5EF430, true, 0, true, {0, 0, 0, 0}},
    {1, 0x3D5EE5EC, true, 0x0040803E, true, {0, 0, 0, 0}},
    {2, 0x3D5EF530, true, 0, true, {0, 0, 0, 0}},
    {4, 0x3D5EF0FC, true, 0x0040B322, true, {0x81F177B5, 0x03000310, 0x81F177B5, 0x03000310}},
    {5, 0x3D5EF130, true, 0x004CB322, true, {0x81FFF7BD, 0x05000310, 0x81FFF7BD, 0x05000310}},
    {6, 0x3D5EF50C, true, 0x000CB322, true, {0x81FFF7BD, 0x05000310, 0x81FFF7BD, 0x05000310}},
    {7, 0x3D5EF1B0, true, 0x0040B322, true, {0x91517635, 0x03800310, 0x91517635, 0x91517635}},
    {8, 0x3D5EF0FC, true, 0x0040B322, true, {0x91F17715, 0x03000310, 0x91F17715, 0x03000310}},
    {9, 0x3D5EF030, true, 0x0000B322, true, {0x81F7F73D, 0x07000310, 0x81F7F73D, 0x07000310}},
    {10, 0x3D5EE4EC, true, 0x0040801A, true, {0x00010F89, 0x00000001, 0x00010F89, 0x00000001}},
    {11, 0x3D5EE5EC, true, 0x0046791A, true, {0x00877DFF, 0x000000C4, 0x00877DFF, 0x000000C4}},
    {12, 0x3D5EE1E8, true, 0x00413C1A, true, {0x0085FDFF, 0x00000084, 0x0085FDFF, 0x00000084}},
    {13, 0x3D5EE5EC, true, 0x0040801A, true, {0x00042E26, 0x00000004, 0x00042E26, 0x00000004}},
    {14, 0x3D5EE4EC, true, 0x0040801A, true, {0x00010F89, 0x00000001, 0x00010F89, 0x00000001}},
    {15, 0x076ED8FF, true, 0, false, {}},
    {16, 0x076ED8FF, true, 0, false, {}},
    {17, 0x0F7FFFFC, true, 0, false, {}},
    {29, 0x7FFFFFFF, false, 0, false, {}},
};

void InitSlot(std::uint8_t* s, int slot) {
  const TInitRow* row = nullptr;
  for (const TInitRow& r : kInit)
    if (r.Slot == slot) row = &r;
  if (row == nullptr) return;  // slots 3, 18-28 and 30 are not written
  Put32(s + 4, row->Basic);
  if (row->HasAdvanced) Put32(s + 8, row->Advanced);
  if (row->HasValues)
    for (int i = 0; i < 4; ++i) Put32(s + 12 + 4 * i, row->Values[i]);
  // Slots 15, 16, 17 and 29 receive masks only; the defaults below belong to module slots.
  if (slot > 14) return;
  Put32(s + 28, 10);
  Put32(s + 32, 2);
  Put32(s + 36, 0);
  Put32(s + 40, 1);
  Put32(s + 44, 15);
  std::memset(s + 48, 0, 17);  // both discounts and an empty default warehouse
  // Clearing the length byte is enough to empty a text; its characters stay in the buffer.
  s[145] = 0;
  s[226] = 0;
  std::memset(s + 307, 1, 4);
  PutText(s + 311, "111110");
  s[322] = 3;
  Put64(s + 323, 0);
  s[331] = 0;
  s[332] = 0;
  s[588] = 0;
  Put32(s + 602, 0);
}

// REQUIRES a slot from 0 to 14 other than 3: slot 3 would give type 0 and add a stray record to
// the map.
void LoadModuleSlot(const std::uint8_t* s, int slot, TUserModuleGlobals& g) {
  const int type = kSlotOperationType[slot];
  TModuleOptions& m = g.Modulos[type];
  RegUsersOtros& r = m.Opciones;
  r.Valor28 = static_cast<int>(Get32(s + 28));
  r.Valor32 = static_cast<int>(Get32(s + 32));
  r.DiasVencimiento = static_cast<int>(Get32(s + 44));
  r.DescuentoParcial = Get64(s + 48);
  r.DescuentoGlobal = Get64(s + 56);
  r.DepositoDefecto = GetText(s + 64, 81, 80);
  r.VendedorDefecto = GetText(s + 145, 81, 80);
  r.ClienteDefecto = GetText(s + 226, 81, 80);
  r.CambiaDeposito = s[307] != 0;
  r.CambiaVendedor = s[308] != 0;
  r.CambiaCliente = s[309] != 0;
  r.PermiteCredito = s[310] != 0;
  r.FormasPago = GetText(s + 311, 11, 10);
  r.Gaveta = s[322];
  r.PuertoVisor = s[588];
  r.MinimoApartado = Get64(s + 323);
  r.FormatoDefecto = GetText(s + 332, 256, 255);
  r.Serie = GetText(s + 589, 11, 10);
  r.AjustarPrecios = s[600] != 0;
  r.Financiamiento = s[601] != 0;
  r.Plantillas = s[610] != 0;
  r.AplicarNotaCredito = s[611] != 0;
  r.ResumenVenta = s[612] != 0;
  r.CargosAutomaticos = s[613] != 0;
  r.SaldoMonedaCliente = s[614] != 0;
  r.NuevaFormaPago = s[615] != 0;
  r.GestionCambio = s[616] != 0;
  r.ExistenciaMinima = static_cast<int>(Get32(s + 602));
  const std::uint32_t entry = Get32(s + 36);
  // Any other number leaves the entry field the record already had.
  if (entry == 0) r.CampoEntrada = "FI_CODIGO";
  else if (entry == 1) r.CampoEntrada = "FI_REFERENCIA";
  r.CantidadDefecto = static_cast<int>(Get32(s + 40));
  r.Flag331 = s[331] != 0;
  const auto maxItems = static_cast<std::int32_t>(Get32(s + 606));
  // Read as signed, so zero and negative counts keep the earlier limit; 50 is stored as 51.
  if (maxItems > 0) r.LimiteItems = maxItems + 1;
  if (type == 11) g.SerieFacturacion = r.Serie;
  m.Basicas = Flags(Get32(s + 4));
  m.Avanzadas = Flags(Get32(s + 8));
  for (int i = 0; i < 4; ++i) m.Valores[static_cast<std::size_t>(i)] = Get32(s + 12 + 4 * i);
}

// Slots 3, 18 to 28 and 30 fall through without changing a record.
void LoadSlot(const std::uint8_t* s, int slot, TUserModuleGlobals& g) {
  if (slot >= 0 && slot <= 14) {
    if (slot != 3) LoadModuleSlot(s, slot, g);
  } else if (slot == 15) {
    g.CxCBasicas = Flags(Get32(s + 4));
    g.CxCAvanzadas = Flags(Get32(s + 8));
  } else if (slot == 16) {
    g.CxPBasicas = Flags(Get32(s + 4));
    g.CxPAvanzadas = Flags(Get32(s + 8));
  } else if (slot == 17) {
    g.BancosBasicas = Flags(Get32(s + 4));
    g.BancosAvanzadas = Flags(Get32(s + 8));
    g.MaximoCheques = Get64(s + 56);
  } else if (slot == 29) {
    g.PoliticasSlot29 = Flags(Get32(s + 4));
  }
}

// Creates the records of all types up front, including 4, 15 and 16, which no slot fills and which
// therefore keep these defaults. The discharges' copy is taken before its FlagInicial is set, so
// type 1 stays clear.
TUserModuleGlobals StartUpGlobals() {
  TUserModuleGlobals g;
  RegUsersOtros transfers;
  transfers.LimiteItems = 32760;
  transfers.CampoEntrada = "FI_CODIGO";
  transfers.DiasVencimiento = 15;
  transfers.CantidadDefecto = 1;
  transfers.Valor28 = 10;
  transfers.Valor32 = 2;
  transfers.Gaveta = 3;
  transfers.FormasPago = "111110";
  transfers.CambiaDeposito = transfers.CambiaVendedor = transfers.CambiaCliente = transfers.PermiteCredito = true;
  transfers.FlagsAdicionales = {true, true};
  RegUsersOtros discharges = transfers;
  discharges.FlagInicial = true;
  for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 23})
    g.Modulos[type].Opciones = type == 1 ? transfers : discharges;
  return g;
}

}  // namespace

// The records are built on the first call, and later calls return the same object.
TUserModuleGlobals& UserModuleGlobals() {
  static TUserModuleGlobals globals = StartUpGlobals();
  return globals;
}

// The object stays the same but its map entries are replaced, so references to single modules must
// be fetched again afterwards.
void ResetUserModuleGlobals() { UserModuleGlobals() = StartUpGlobals(); }

int SlotOperationType(int slot) { return slot >= 0 && slot <= 14 ? kSlotOperationType[slot] : 0; }

void LoadUserModuleOptions(std::span<std::uint8_t> slots, bool init, int slot) {
  // Comes before any slot address is computed, and applies even when a single slot is asked for.
  if (slots.size() != static_cast<std::size_t>(kPolicyBufferSize))
    throw std::invalid_argument("LoadUserModuleOptions: the option slots need 19778 bytes");
  const int first = slot < 0 ? 0 : slot;
  const int last = slot < 0 ? kPolicySlotCount - 1 : slot;
  // A slot number of 31 or more is ignored without an error.
  if (first >= kPolicySlotCount) return;
  for (int n = first; n <= last; ++n) {
    std::uint8_t* s = slots.data() + static_cast<std::size_t>(n) * kPolicySlotSize;
    if (init) InitSlot(s, n);
    else LoadSlot(s, n, UserModuleGlobals());
  }
}

}  // namespace tarvel::shell
