/*
 * Checks the policy catalogue against the option loader that fills a user's policy array. Two
 * tests run the loader over a zeroed buffer, read 32-bit masks back from its bytes and compare
 * them with what the catalogue computes. The others pin list sizes, captions and some default
 * masks as literals. The helpers decode the bytes themselves instead of going through TPolicySlot,
 * so a decoding error there cannot hide a mismatch here.
 */
#include "app/config/core/PolicyCatalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "app/shell/core/UserModuleOptions.h"

namespace tarvel::config {
namespace {

// Puts the mask together low byte first, so the result does not depend on the host's byte order or
// on alignment. Slot 1 at offset 8 starts at byte 638 + 8 = 646. Nothing is range-checked: the
// four bytes must lie inside the buffer.
std::uint32_t MaskAt(const std::vector<std::uint8_t>& slots, int slot, int offset) {
  const std::uint8_t* p = slots.data() + slot * shell::kPolicySlotSize + offset;
  // Each byte is widened before its shift, because a plain byte promotes to int and a value of 128
  // or more shifted by 24 would run into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::vector<std::uint8_t> NewUserSlots() {
  std::vector<std::uint8_t> slots(shell::kPolicyBufferSize, 0);
  // The -1 stands for all slots, where a slot number would initialise just that one.
  shell::LoadUserModuleOptions(slots, true, -1);
  return slots;
}

// A 32-bit value must not be shifted by 32, hence the separate case for full lists. Nine items
// give 0x1FF.
std::uint32_t Bits(std::size_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; }

// Each list's items start checked exactly where the option loader's
// initial masks have their bits, slot by slot.
TEST(PolicyCatalogueTest, EveryListsDefaultsEqualTheInitialMasksSlotBySlot) {
  const std::vector<std::uint8_t> slots = NewUserSlots();
  int checked = 0;
  for (const TPolicyList& list : PolicyLists()) {
    for (int slot : list.Slots) {
      SCOPED_TRACE(list.Name + " slot " + std::to_string(slot));
      // The loader may set bits beyond the list's last item, so its mask is cut to the item count
      // before comparing.
      EXPECT_EQ(DefaultListMask(list, slot), MaskAt(slots, slot, list.Offset) & Bits(list.Items.size()));
      ++checked;
    }
  }
  // Without this count the test would also pass on an empty catalogue, since the loops would
  // compare nothing. The sum is 34 pairs of list and slot.
  EXPECT_EQ(checked, 14 + 14 + 2 + 2 + 2);
}

// The catalogue's own tables of initial masks, bits past the lists
// included, are the loader's.
TEST(PolicyCatalogueTest, InitialMasksOfEverySlotAreTheLoaders) {
  const std::vector<std::uint8_t> slots = NewUserSlots();
  for (int slot = 0; slot < shell::kPolicySlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(InitialBasicBits(slot), MaskAt(slots, slot, 4));
    EXPECT_EQ(InitialAdvancedBits(slot), MaskAt(slots, slot, 8));
  }
}

// One expected lookup. Offset chooses between a slot's basic mask (4) and its advanced mask (8),
// so a slot such as 0 or 17 can appear twice with different lists.
struct TSizeCase {
  int Slot;
  int Offset;
  const char* Name;
  std::size_t Items;
};

TEST(PolicyCatalogueTest, ListsBySlotAndMask) {
  const TSizeCase cases[] = {
      {0, 4, "ListBoxItems", 32},       {14, 4, "ListBoxItems", 32},      {0, 8, "FrameTraslados", 6},
      {1, 8, "FrameCargos", 9},         {2, 8, "FrameDescargos", 6},      {4, 8, "FramePresupuesto", 30},
      {5, 8, "FrameFacturas", 32},      {6, 8, "FrameDevoluciones", 30},  {7, 8, "FrameNotasEntrega", 29},
      {8, 8, "FramePedidos", 29},       {9, 8, "FrameApartados", 29},     {10, 8, "FrameOrdenes", 17},
      {11, 8, "FrameCompras", 31},      {12, 8, "FrameDevCompras", 28},   {13, 8, "FrameNotasEntregaProveedor", 21},
      {14, 8, "FrameOrdenServicio", 16}, {15, 4, "CheckListCuentas", 31}, {16, 4, "CheckListCuentas", 31},
      {15, 8, "ListEspecialCxC", 4},    {16, 8, "ListEspecialCxP", 9},    {17, 4, "CheckListBancos", 32},
      {17, 8, "ListEspecialBanco", 8},
  };
  for (const TSizeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPolicyList* l = FindPolicyList(c.Slot, c.Offset);
    // Has to be an ASSERT: the lines below dereference the pointer.
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Name, c.Name);
    EXPECT_EQ(l->Items.size(), c.Items);
    // Every caption carries its own number first.
    for (std::size_t i = 0; i < l->Items.size(); ++i)
      EXPECT_EQ(std::string(l->Items[i].Caption).rfind(std::to_string(i + 1) + ".-", 0), 0u) << l->Items[i].Caption;
  }
  // A slot without a basic list yields a null pointer, not an empty list.
  for (int slot : {3, 18, 29, 30}) EXPECT_EQ(FindPolicyList(slot, 4), nullptr);
}

// Bit counts from 0 while the captions count from 1, so bit 2 goes with the caption that starts
// "3.-".
struct TCaptionCase {
  const char* List;
  int Bit;
  const char* Caption;
};

// Captions whose spelling is easy to "correct" by mistake: ditto marks,
// double blanks, the grave accent, the differing quotes item.
TEST(PolicyCatalogueTest, CaptionsCharacterForCharacter) {
  const TCaptionCase cases[] = {
      {"CheckListCuentas", 2, "3.-      \"         \"  incluir facturas."},
      {"CheckListCuentas", 6, "7.-      \"         para aplicar devoluciones pendientes"},
      {"CheckListBancos", 8, "9.-     \"     la     \"   de Dépositos."},
      {"CheckListBancos", 4, "5.-   \"     nuevos beneficiarios."},
      {"FrameCompras", 30, "31.-Activar Gestiòn de Cambio"},
      {"FrameDevCompras", 27, "28.-Activar Gestiòn de Cambio"},
      {"ListBoxItems", 5, "6.- Mostrar  la existencia del producto en la selección."},
      {"FrameOrdenes", 3, "4.- Permitir la inclusión de  nuevos productos"},
      {"FramePresupuesto", 1,
       "2.- Permitir seleccionar un  precio diferente al predeterminado en el archivo de clientes (en cada Item)"},
      {"FramePedidos", 1,
       "2.- Permitir seleccionar un  precio diferente al predeterminado en el archivo de clientes (en cada item)"},
      {"FramePresupuesto", 20,
       "21.-Calcular el Impuesto del producto sobre la base imponible y no por cada producto. (16 "
       "Desactivada-Recomendado)"},
      {"FramePedidos", 20,
       "21.-Calcular el Impuesto del producto sobre la base imponible y no por cada producto.(16 "
       "Desactivada-Recomendado)"},
      {"ListEspecialCxC", 2, "3.-Activar Forma de Pago x Moneda  (*NUEVO*)"},
      {"FrameCargos", 8, "9.-Actualizar los precios de los compuestos "},
  };
  for (const TCaptionCase& c : cases) {
    // The lookup goes by name, as the caption cases carry no slot. The loop runs on after a match,
    // so the last list of that name would be taken.
    const TPolicyList* list = nullptr;
    for (const TPolicyList& l : PolicyLists())
      if (l.Name == c.List) list = &l;
    ASSERT_NE(list, nullptr) << c.List;
    // Items is indexed without a range check, so Bit must be below the list's item count.
    EXPECT_STREQ(list->Items[c.Bit].Caption, c.Caption) << c.List << " " << c.Bit;
  }
}

// The banks list's defaults: items 2-22 and 24-27 and nothing else.
TEST(PolicyCatalogueTest, BanksStartWithItems2To22And24To27) {
  std::uint32_t expected = 0;
  // The two runs leave bits 0, 1 and 23 clear and add up to 0x0F7FFFFC.
  for (int b = 2; b <= 22; ++b) expected |= 1u << b;
  for (int b = 24; b <= 27; ++b) expected |= 1u << b;
  EXPECT_EQ(DefaultListMask(*FindPolicyList(17, 4), 17), expected);
  EXPECT_EQ(DefaultListMask(*FindPolicyList(1, 8), 1), 0x3Eu);  // charges: items 1-5
}

}  // namespace
}  // namespace tarvel::config
