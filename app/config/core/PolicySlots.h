#pragma once
// Editing a user's policy array (FlagTransaccion, 31 slots of 638 bytes;
// layout in app/shell/core/UserModuleOptions.h) as the policies tab of the
// users window does: one slot at a time between the array and the
// controls, group copies, restoring a slot, the search through a list and
// the rows the policies printout prints.
//
// The fields a slot keeps but the window never edits (offsets 0, 12-32,
// 331, 617-637) are left alone by every routine here.
//
// Threads: none of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/os/ValueTypes.h"

namespace tarvel::config {

namespace PolicyOffset {
inline constexpr int Basic = 4, Advanced = 8, EntryField = 36, DefaultQuantity = 40, DueDays = 44,
                     PartialDiscount = 48, GlobalDiscount = 56, Warehouse = 64, Seller = 145, Client = 226,
                     ChangeWarehouse = 307, ChangeSeller = 308, ChangeClient = 309, Credit = 310,
                     PaymentForms = 311, Drawer = 322, LayAwayMinimum = 323, PrintFormat = 332, Display = 588,
                     Series = 589, AdjustPrices = 600, Financing = 601, MinimumStock = 602, MaxItems = 606,
                     Templates = 610, CreditNote = 611, Summary = 612, AutoCharges = 613, ClientCurrency = 614,
                     NewPaymentWindow = 615, ChangeHandling = 616;
}

inline constexpr int kReceivablesSlot = 15, kPayablesSlot = 16, kBanksSlot = 17;
inline bool IsSalesSlot(int Slot) { return Slot >= 4 && Slot <= 9; }
inline constexpr int kLayAwaySlot = 9;
inline constexpr int kInvoiceSlot = 5;

// One slot of a policy array. Texts are UTF-8 here, Windows-1252 in the
// slot; a text that has no Windows-1252 form raises shell::ErrorMessages.
class TPolicySlot {
 public:
  // REQUIRES: Buffer holds shell::kPolicyBufferSize bytes, 0 <= Slot < 31.
  TPolicySlot(std::span<std::uint8_t> Buffer, int Slot);
  int Slot() const { return FSlot; }
  std::uint32_t U32(int Offset) const;
  void SetU32(int Offset, std::uint32_t Value);
  Currency Cur(int Offset) const;
  void SetCur(int Offset, Currency Value);
  std::uint8_t Byte(int Offset) const { return FBytes[Offset]; }
  void SetByte(int Offset, std::uint8_t Value) { FBytes[Offset] = Value; }
  bool Flag(int Offset) const { return FBytes[Offset] != 0; }
  void SetFlag(int Offset, bool Value) { FBytes[Offset] = Value ? 1 : 0; }
  std::string Text(int Offset) const;
  // Cut to MaxChars characters.
  void SetText(int Offset, int MaxChars, const std::string& Utf8);

 private:
  std::span<std::uint8_t> FBytes;
  int FSlot;
};

// The mask of a list's checks: bit i for checked item i; bits past the
// list's end are 0.
std::uint32_t MaskOfChecks(const std::vector<bool>& Checked);
std::vector<bool> ChecksOfMask(std::uint32_t Mask, int Count);

// The settings panel of a sales slot (4-9).
struct TSalesSettings {
  int DueDays = 15;
  Currency PartialDiscount = 0, GlobalDiscount = 0;
  std::string Warehouse, Seller, Client;
  int MinimumStock = 0, MaxItems = 0;
  bool ChangeWarehouse = true, ChangeSeller = true, ChangeClient = true, Credit = true;
  bool AdjustPrices = false, Financing = false, Templates = true, CreditNote = true, Summary = false,
       AutoCharges = false, ClientCurrency = false, NewPaymentWindow = false, ChangeHandling = false;
  // Cash, cheque, debit card, credit card, tax retention, bank drafts.
  std::array<bool, 6> PaymentForms{true, true, true, true, true, false};
  int DrawerPort = 3;  // 0 serial A, 1 serial B, 2 parallel, 3 none
  bool DrawerCtrlA = false;
  int Display = 0;  // 0 none, 1 serial A, 2 serial B
  Currency LayAwayMinimum = 0;
  bool operator==(const TSalesSettings&) const = default;
};

// Reads a sales slot into Settings. The payment forms are taken only when
// the stored text is not empty (else Settings keeps its boxes).
void ReadSalesSettings(const TPolicySlot& Slot, TSalesSettings& Settings);
// Writes the panel: numbers as they are, discounts as Currency, texts cut
// to 80 characters, payment forms as six '1'/'0', drawer = port + 10 with
// Ctrl-A; the lay-away minimum only for slot 9.
void WriteSalesSettings(TPolicySlot& Slot, const TSalesSettings& Settings);
// A stored drawer value as (port, Ctrl-A).
std::pair<int, bool> DrawerOf(int Stored);

// The group of transactions a slot belongs to: {0,2}, {4,9} or {10,14};
// nullopt for the other slots.
std::optional<std::pair<int, int>> PolicyGroup(int Slot);
// Copies Slot's basic mask (offset 4 only) to every other slot of its
// group.
void CopyBasicPoliciesToGroup(std::span<std::uint8_t> Buffer, int Slot);
// The slot as initialised afresh, every field of it (the others untouched).
void RestoreSlotDefaults(std::span<std::uint8_t> Buffer, int Slot);
// A new array: zero-filled, every slot initialised.
std::vector<std::uint8_t> InitialPolicies();

// The search through a list's captions ("Buscar Política" / "Siguiente").
class TPolicySearch {
 public:
  enum TResult { srFound, srNotFound, srRestart };
  // The list searched last and the position; a search over another list
  // starts over.
  void ForList(const void* List);
  // Searches Items from the remembered position for Word (upper-cased).
  // srFound: Index is the match and the position moves past it.
  // srNotFound: the end was reached ("La palabra " + word + " no se
  // encuentra."), the position starts over. srRestart: empty word or the
  // position already at the end; starts over silently.
  TResult Next(const std::vector<std::string>& Items, const std::string& Word, int& Index);
  // The command's caption: "&Buscar Política" or "Siguiente".
  std::string Caption() const { return FPosition > 0 ? "Siguiente" : "&Buscar Política"; }
  const std::string& LastWord() const { return FWord; }
  void Restart() { FPosition = 0; }

 private:
  const void* FList = nullptr;
  std::string FWord;
  int FPosition = 0;
};
// Upper case of UTF-8 text (Spanish letters included).
std::string UpperText(const std::string& Utf8);

// ---- rows of the policies printout (status '0', '1' or '2' + text)
// One row per item: '1'/'0' by its check, the caption from its fifth
// character on.
std::vector<std::string> PolicyRows(const std::vector<std::string>& Captions, const std::vector<bool>& Checked);
// The sales settings as rows of status '2'.
std::vector<std::string> SalesSettingsRows(const TSalesSettings& Settings);

// The receivables and payables basic lists: items 1 and 4 take the
// configured document names.
std::string ReceivablesCaption(int Slot, int Item, const std::string& Stored);

}  // namespace tarvel::config
