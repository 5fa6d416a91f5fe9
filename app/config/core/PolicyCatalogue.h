#pragma once
// The policy catalogue: every list the policies tab of the users window
// offers, which bit of which mask of a user's option slot each caption
// stands for, and the state a freshly initialised slot gives it.
//
// Bit i of a mask belongs to item i of its list; a list of n items uses
// bits 0..n-1 and the window stores 0 in the others. Captions are the
// lists' items character for character, numbering prefix included; the
// double quotes inside some captions are ditto marks and belong to them.
// The suite's programs read the same bits (shell/core/UserModuleOptions.h
// writes the initial masks): the bit of a caption must not change.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::config {

struct TPolicyItem {
  const char* Caption;  // UTF-8
  bool Default;         // starts checked (lists whose defaults vary by slot: false)
};

struct TPolicyList {
  std::string Name;        // the list or frame component: "ListBoxItems", "FrameCargos", ...
  int Offset = 0;          // the slot's mask: 4 basic, 8 advanced
  std::vector<int> Slots;  // the option slots the list edits
  std::vector<TPolicyItem> Items;
  bool DefaultsBySlot = false;  // ListBoxItems: defaults from InitialBasicBits
};

// Every list: ListBoxItems (slots 0-2, 4-14), the advanced lists of the
// fifteen transaction frames (one list per slot; the six sales frames
// share bits 0-17), CheckListCuentas (15, 16), ListEspecialCxC (15),
// ListEspecialCxP (16), CheckListBancos (17), ListEspecialBanco (17).
const std::vector<TPolicyList>& PolicyLists();

// The list that edits Offset (4 or 8) of Slot; nullptr when none (slot 3,
// 18-30).
const TPolicyList* FindPolicyList(int Slot, int Offset);

// The bits a freshly initialised slot sets in its basic (offset 4) and
// advanced (offset 8) masks, bits past a list's end included.
std::uint32_t InitialBasicBits(int Slot);
std::uint32_t InitialAdvancedBits(int Slot);

// The states of List's items in Slot after initialisation, as a mask of
// the list's bits (bits past its end clear).
std::uint32_t DefaultListMask(const TPolicyList& List, int Slot);

}  // namespace tarvel::config
