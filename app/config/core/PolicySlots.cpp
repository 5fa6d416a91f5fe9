/*
 * Translates between the raw bytes of a user's policy array and the values a settings panel works
 * with. TPolicySlot is a view of one slot, and the sales settings and group copy routines use it
 * to change the caller's buffer in place. New arrays and restored slots both get their values from
 * the option loader, so they agree. The other routines work on masks, captions and settings
 * without touching an array; of these, the caption search keeps its position between calls.
 */
#include "app/config/core/PolicySlots.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "platform/os/CodePage.h"

namespace tarvel::config {

namespace O = PolicyOffset;

// The checks come first because subspan does not test its range. The slot only refers to the
// bytes: the buffer must outlive it, and a vector must not be resized meanwhile. Slot 9 covers
// bytes 5742 to 6379. The accessors do not check the offsets they are given.
TPolicySlot::TPolicySlot(std::span<std::uint8_t> Buffer, int Slot) : FSlot(Slot) {
  if (Buffer.size() != static_cast<std::size_t>(shell::kPolicyBufferSize) || Slot < 0 ||
      Slot >= shell::kPolicySlotCount)
    throw std::invalid_argument("policy slot out of the array");
  FBytes = Buffer.subspan(static_cast<std::size_t>(Slot) * shell::kPolicySlotSize, shell::kPolicySlotSize);
}

// Numbers are stored low byte first, so the loop starts at the highest byte and shifts it up. The
// bytes 0F 00 00 00 read as 15.
std::uint32_t TPolicySlot::U32(int Offset) const {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | FBytes[Offset + i];
  return v;
}

// The reverse of U32: 0x12345678 is stored as 78 56 34 12.
void TPolicySlot::SetU32(int Offset, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) FBytes[Offset + i] = static_cast<std::uint8_t>(Value >> (8 * i));
}

// The eight bytes hold the scaled integer itself, so 12.5 is kept as 125000. It is gathered in an
// unsigned value to keep the shifts clear of the sign, and the cast brings negative amounts back.
Currency TPolicySlot::Cur(int Offset) const {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | FBytes[Offset + i];
  return static_cast<Currency>(v);
}

void TPolicySlot::SetCur(int Offset, Currency Value) {
  const auto v = static_cast<std::uint64_t>(Value);
  for (int i = 0; i < 8; ++i) FBytes[Offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A text is a length byte followed by that many Windows-1252 characters, with no terminator. A
// length of 0 gives an empty string.
std::string TPolicySlot::Text(int Offset) const {
  const int n = FBytes[Offset];
  return os::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(&FBytes[Offset + 1]), n));
}

// The conversion runs before the slot is touched, so a text that cannot be represented leaves the
// field as it was. The cut comes after it, when one byte is one character; cutting UTF-8 could
// split a letter. A field takes MaxChars + 1 bytes: the warehouse at 64 with 80 characters ends at
// 144, just before the seller at 145. MaxChars must not exceed 255, the most a length byte can
// hold.
void TPolicySlot::SetText(int Offset, int MaxChars, const std::string& Utf8) {
  std::string bytes;
  if (!os::Utf8ToCp1252(Utf8, bytes))
    throw shell::ErrorMessages("El texto no puede ser representado en el juego de caracteres de la política.");
  if (bytes.size() > static_cast<std::size_t>(MaxChars)) bytes.resize(MaxChars);
  // Clears the whole field first, so no tail of a longer earlier text stays behind the new one.
  std::memset(&FBytes[Offset], 0, MaxChars + 1);
  FBytes[Offset] = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(&FBytes[Offset + 1], bytes.data(), bytes.size());
}

// Checks of true, false, true give 5. Items after the 32nd have no bit and are dropped.
std::uint32_t MaskOfChecks(const std::vector<bool>& Checked) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < Checked.size() && i < 32; ++i)
    if (Checked[i]) mask |= 1u << i;
  return mask;
}

// The result has Count entries whatever the mask holds, and entries after the 32nd stay false
// because a wider shift would be undefined. Count must not be negative, since it sizes the vector.
std::vector<bool> ChecksOfMask(std::uint32_t Mask, int Count) {
  std::vector<bool> out(Count);
  for (int i = 0; i < Count && i < 32; ++i) out[i] = (Mask >> i) & 1u;
  return out;
}

namespace {

// The yes/no settings of a sales slot and where each is kept.
struct TSalesFlag {
  int Offset;
  bool TSalesSettings::*Member;
};
// Reading and writing both walk this table, so one entry covers a flag in both directions. A flag
// without an entry would be neither loaded nor saved.
constexpr TSalesFlag kSalesFlags[] = {
    {O::ChangeWarehouse, &TSalesSettings::ChangeWarehouse}, {O::ChangeSeller, &TSalesSettings::ChangeSeller},
    {O::ChangeClient, &TSalesSettings::ChangeClient},       {O::Credit, &TSalesSettings::Credit},
    {O::AdjustPrices, &TSalesSettings::AdjustPrices},       {O::Financing, &TSalesSettings::Financing},
    {O::Templates, &TSalesSettings::Templates},             {O::CreditNote, &TSalesSettings::CreditNote},
    {O::Summary, &TSalesSettings::Summary},                 {O::AutoCharges, &TSalesSettings::AutoCharges},
    {O::ClientCurrency, &TSalesSettings::ClientCurrency},   {O::NewPaymentWindow, &TSalesSettings::NewPaymentWindow},
    {O::ChangeHandling, &TSalesSettings::ChangeHandling},
};

}  // namespace

// Undoes the "port + 10" form: 11 becomes port 1 with Ctrl-A, 3 stays port 3 without it.
std::pair<int, bool> DrawerOf(int Stored) {
  if (Stored >= 10) return {Stored - 10, true};
  return {Stored, false};
}

void ReadSalesSettings(const TPolicySlot& s, TSalesSettings& r) {
  r.DueDays = static_cast<int>(s.U32(O::DueDays));
  r.PartialDiscount = s.Cur(O::PartialDiscount);
  r.GlobalDiscount = s.Cur(O::GlobalDiscount);
  r.Warehouse = s.Text(O::Warehouse);
  r.Seller = s.Text(O::Seller);
  r.Client = s.Text(O::Client);
  r.MinimumStock = static_cast<int>(s.U32(O::MinimumStock));
  r.MaxItems = static_cast<int>(s.U32(O::MaxItems));
  // Any byte other than 0 counts as true here, although WriteSalesSettings stores only 0 or 1.
  for (const TSalesFlag& f : kSalesFlags) r.*f.Member = s.Flag(f.Offset);
  const std::string forms = s.Text(O::PaymentForms);
  // A text shorter than six characters leaves the remaining forms off: "101" reads as on, off, on,
  // off, off, off.
  if (!forms.empty())
    for (std::size_t i = 0; i < 6; ++i) r.PaymentForms[i] = i < forms.size() && forms[i] == '1';
  const auto [port, ctrlA] = DrawerOf(s.Byte(O::Drawer));
  r.DrawerPort = port;
  r.DrawerCtrlA = ctrlA;
  r.Display = s.Byte(O::Display);
  // For the other sales slots the caller's LayAwayMinimum stays as it was.
  if (s.Slot() == kLayAwaySlot) r.LayAwayMinimum = s.Cur(O::LayAwayMinimum);
}

// Fields are written in this order straight into the slot. A name with no Windows-1252 form throws
// from SetText, and by then the fields before it are already stored.
void WriteSalesSettings(TPolicySlot& s, const TSalesSettings& r) {
  s.SetU32(O::DueDays, static_cast<std::uint32_t>(r.DueDays));
  s.SetCur(O::PartialDiscount, r.PartialDiscount);
  s.SetCur(O::GlobalDiscount, r.GlobalDiscount);
  s.SetText(O::Warehouse, 80, r.Warehouse);
  s.SetText(O::Seller, 80, r.Seller);
  s.SetText(O::Client, 80, r.Client);
  s.SetU32(O::MinimumStock, static_cast<std::uint32_t>(r.MinimumStock));
  s.SetU32(O::MaxItems, static_cast<std::uint32_t>(r.MaxItems));
  for (const TSalesFlag& f : kSalesFlags) s.SetFlag(f.Offset, r.*f.Member);
  std::string forms;
  // This always makes six characters, so even with all boxes off the text is "000000" and not
  // empty, and ReadSalesSettings takes it instead of keeping its caller's boxes.
  for (bool f : r.PaymentForms) forms += f ? '1' : '0';
  s.SetText(O::PaymentForms, 10, forms);
  // The port must stay below 10, or DrawerOf could not tell it from the Ctrl-A mark.
  s.SetByte(O::Drawer, static_cast<std::uint8_t>(r.DrawerPort + (r.DrawerCtrlA ? 10 : 0)));
  s.SetByte(O::Display, static_cast<std::uint8_t>(r.Display));
  if (s.Slot() == kLayAwaySlot) s.SetCur(O::LayAwayMinimum, r.LayAwayMinimum);
}

// Both ends of a pair belong to the group. Slot 3 and everything from 15 up stand alone.
std::optional<std::pair<int, int>> PolicyGroup(int Slot) {
  if (Slot >= 0 && Slot <= 2) return std::pair{0, 2};
  if (Slot >= 4 && Slot <= 9) return std::pair{4, 9};
  if (Slot >= 10 && Slot <= 14) return std::pair{10, 14};
  return std::nullopt;
}

// A slot outside the groups returns before the buffer is looked at. For slot 2 the mask goes to
// slots 0 and 1.
void CopyBasicPoliciesToGroup(std::span<std::uint8_t> Buffer, int Slot) {
  const auto group = PolicyGroup(Slot);
  if (!group) return;
  const std::uint32_t mask = TPolicySlot(Buffer, Slot).U32(O::Basic);
  for (int s = group->first; s <= group->second; ++s)
    if (s != Slot) TPolicySlot(Buffer, s).SetU32(O::Basic, mask);
}

// The zero fill removes old contents from fields the loader may leave alone. It runs before any
// check, so Slot must be 0 to 30 and Buffer a full array.
void RestoreSlotDefaults(std::span<std::uint8_t> Buffer, int Slot) {
  std::memset(Buffer.data() + static_cast<std::size_t>(Slot) * shell::kPolicySlotSize, 0, shell::kPolicySlotSize);
  shell::LoadUserModuleOptions(Buffer, true, Slot);
}

std::vector<std::uint8_t> InitialPolicies() {
  std::vector<std::uint8_t> out(shell::kPolicyBufferSize, 0);
  shell::LoadUserModuleOptions(out, true, -1);
  return out;
}

// Works on Windows-1252 bytes, where a lower-case letter lies 32 above its capital, accented ones
// included: ñ is 0xF1 and Ñ is 0xD1. 0xF7 is the division sign and is passed over; ÿ (0xFF) is
// left as it is, because its capital does not lie 32 below. A text that cannot be converted comes
// back unchanged.
std::string UpperText(const std::string& Utf8) {
  std::string bytes;
  if (!os::Utf8ToCp1252(Utf8, bytes)) return Utf8;
  for (char& c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 32);
  }
  return os::Cp1252ToUtf8(bytes);
}

// Lists are told apart by address alone, so a list must stay at the same address between searches
// to keep its position.
void TPolicySearch::ForList(const void* List) {
  if (List != FList) FPosition = 0;
  FList = List;
}

// Both sides are upper-cased and the word may stand anywhere in a caption. With matches at items 1
// and 2, the first call gives 1 and remembers 2, the second gives 2 and remembers 3, and a third
// finds nothing and goes back to 0. Index is written only on a match.
TPolicySearch::TResult TPolicySearch::Next(const std::vector<std::string>& Items, const std::string& Word,
                                           int& Index) {
  FWord = Word;
  const std::string word = UpperText(Word);
  // The position equals the item count after a match on the last item. That call only rewinds; the
  // next one searches from the top. An empty list ends here too.
  if (word.empty() || FPosition >= static_cast<int>(Items.size())) {
    FPosition = 0;
    return srRestart;
  }
  for (int i = FPosition; i < static_cast<int>(Items.size()); ++i)
    if (UpperText(Items[i]).find(word) != std::string::npos) {
      Index = i;
      FPosition = i + 1;
      return srFound;
    }
  FPosition = 0;
  return srNotFound;
}

// Four bytes are dropped because "1.- " and "12.-" are equally long. A caption of four bytes or
// fewer leaves just the status character, and an item without an entry in Checked counts as off.
std::vector<std::string> PolicyRows(const std::vector<std::string>& Captions, const std::vector<bool>& Checked) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < Captions.size(); ++i) {
    const bool on = i < Checked.size() && Checked[i];
    rows.push_back(std::string(1, on ? '1' : '0') + (Captions[i].size() > 4 ? Captions[i].substr(4) : ""));
  }
  return rows;
}

namespace {

// Pads on the left to ten characters, so 12.5 with two decimals becomes five blanks and "12.50".
// Longer numbers are not cut to ten.
std::string Fixed(double Value, int Decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%10.*f", Decimals, Value);
  return buffer;
}

std::string YesNo(bool Value) { return Value ? "Si" : "No"; }

// Port 2 has a name only where the caller allows a parallel port; values outside the cases,
// negative ones included, read as not available.
const char* PortName(int Port, bool Parallel) {
  switch (Port) {
    case 0: return "Puerto Serie A";
    case 1: return "Puerto Serie B";
    case 2: return Parallel ? "Puerto Paralelo" : "No Disponible";
    default: return "No Disponible";
  }
}

}  // namespace

std::vector<std::string> SalesSettingsRows(const TSalesSettings& s) {
  std::vector<std::string> rows;
  auto add = [&](const std::string& text) { rows.push_back("2" + text); };
  add("Descuento  Parcial: " + Fixed(static_cast<double>(s.PartialDiscount) / kCurrencyScale, 2));
  add("Descuento  Global: " + Fixed(static_cast<double>(s.GlobalDiscount) / kCurrencyScale, 2));
  add("Días de Vencimiento : " + Fixed(s.DueDays, 2));
  add("Depósito Defecto : " + s.Warehouse);
  add("Vendedor Defecto : " + s.Seller);
  add("Cliente Defecto : " + s.Client);
  add("Aviso existencia Mínima " + Fixed(s.MinimumStock, 0));
  add("Permitir cambio de Depósitos: " + YesNo(s.ChangeWarehouse));
  add("Activar Financiamiento: " + YesNo(s.Financing));
  add("Permitir cambio de Vendedor: " + YesNo(s.ChangeSeller));
  add("Permitir cambio de Cliente: " + YesNo(s.ChangeClient));
  add("Permitir Transacciones a Crédito: " + YesNo(s.Credit));
  add("Permitir Ajustar precios de las transacciones: " + YesNo(s.AdjustPrices));
  add("Activar plantillas de Ventas en la transacción: " + YesNo(s.Templates));
  static const char* const kForms[] = {"Efectivo", "Cheque", "Tarjetas débito", "Tarjetas Crédito", "Retenciones"};
  std::string forms;
  // Only the first five forms have a printed name; the sixth box does not show in the row.
  for (int i = 0; i < 5; ++i)
    if (s.PaymentForms[i]) forms += (forms.empty() ? "" : "\\") + std::string(kForms[i]);
  add("Formas de Pago disponibles :  " + forms);
  add(std::string("Gaveta de Dinero :  ") + PortName(s.DrawerPort, true));
  // Display counts serial ports from 1 and PortName from 0. Display 2 becomes port 1, "Puerto
  // Serie B", and 0 becomes -1, which falls to the default.
  add(std::string("Visor de Ventas  :  ") + PortName(s.Display - 1, false));
  return rows;
}

// Item counts from 0, so item 1 is the caption numbered 2. The two slots use the names in opposite
// order: item 1 takes an NC name for receivables and an ND name for payables, and item 4 the
// reverse. Any other slot or item returns Stored.
std::string ReceivablesCaption(int Slot, int Item, const std::string& Stored) {
  const shell::TSessionSettings& n = shell::SessionSettings();
  if (Slot == kReceivablesSlot) {
    if (Item == 1) return "2.- Autorización para generar " + n.NameNCCliente;
    if (Item == 4) return "5.- Autorización para generar " + n.NameNDCliente;
  } else if (Slot == kPayablesSlot) {
    if (Item == 1) return "2.- Autorización para generar " + n.NameNDProveedor;
    if (Item == 4) return "5.- Autorización para generar " + n.NameNCProveedor;
  }
  return Stored;
}

}  // namespace tarvel::config
