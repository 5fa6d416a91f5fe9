/*
 * Runs the slot editing routines on arrays filled by the option loader and checks the results
 * through TPolicySlot or directly in the bytes. The group copy and restore tests compare whole
 * slots with an untouched array, so a stray write shows up. The search and printout tests need no
 * array and work on captions and settings alone. The last test changes the shared session settings
 * and must put them back.
 */
#include "app/config/core/PolicySlots.h"

#include <gtest/gtest.h>

#include "app/config/core/PolicyCatalogue.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/UserModuleOptions.h"

namespace tarvel::config {
namespace {

namespace O = PolicyOffset;

// Copies the captions into strings, the form TPolicySearch::Next takes.
std::vector<std::string> CaptionsOf(const TPolicyList& List) {
  std::vector<std::string> out;
  for (const TPolicyItem& i : List.Items) out.push_back(i.Caption);
  return out;
}

TEST(PolicySlots, MasksKeepOnlyTheListsBits) {
  // Charges' advanced list has 9 items; its initial mask sets bits 15 and 22 past them.
  const TPolicyList* list = FindPolicyList(1, O::Advanced);
  ASSERT_NE(list, nullptr);
  std::vector<std::uint8_t> policies = InitialPolicies();
  TPolicySlot slot(policies, 1);
  const std::uint32_t initial = slot.U32(O::Advanced);
  // Makes sure there is a bit past the list's end; without one the check below could not show that
  // such bits are dropped.
  EXPECT_NE(initial & ((1u << 15) | (1u << 22)), 0u);
  // Nine checks carry only bits 0 to 8, so bits 15 and 22 are lost on the way back to a mask.
  const auto checks = ChecksOfMask(initial, static_cast<int>(list->Items.size()));
  EXPECT_EQ(MaskOfChecks(checks), initial & 0x1FFu);
}

TEST(PolicySlots, GroupCopyOnDischargesTouchesOnlyTheBasicMasksOfItsGroup) {
  std::vector<std::uint8_t> policies = InitialPolicies();
  // Slot 2 is the last of its group, so the copy has to reach slots before it. The four bytes of
  // the marker all differ, which would expose a partial or reversed copy.
  TPolicySlot(policies, 2).SetU32(O::Basic, 0x12345678u);
  // Taken after the marker is set, so the copy itself is the only difference between the two
  // arrays.
  const std::vector<std::uint8_t> before = policies;
  CopyBasicPoliciesToGroup(policies, 2);
  for (int s = 0; s < shell::kPolicySlotCount; ++s) {
    SCOPED_TRACE(s);
    // TPolicySlot wants writable bytes, hence the cast. The snapshot is a const object, so this
    // slot may only be read.
    TPolicySlot after(policies, s), was(const_cast<std::vector<std::uint8_t>&>(before), s);
    EXPECT_EQ(after.U32(O::Basic), s <= 2 ? 0x12345678u : was.U32(O::Basic));
    // Everything but the basic mask is as it was.
    for (int off = 0; off < shell::kPolicySlotSize; ++off) {
      // Leaves out bytes 4 to 7 of each slot, the basic mask checked above. The ASSERT stops at
      // the first differing byte instead of reporting hundreds.
      if (off < O::Basic || off >= O::Basic + 4) {
        ASSERT_EQ(policies[s * shell::kPolicySlotSize + off], before[s * shell::kPolicySlotSize + off]) << off;
      }
    }
  }
}

TEST(PolicySlots, RestoringInvoicesResetsThatSlotWhole) {
  const std::vector<std::uint8_t> initial = InitialPolicies();
  std::vector<std::uint8_t> policies = initial;
  // Slot 6 gets the same edits as slot 5 and is not restored, which shows that the neighbour keeps
  // its changes.
  for (int s : {5, 6}) {
    TPolicySlot slot(policies, s);
    slot.SetU32(O::Basic, 1);
    slot.SetU32(O::Advanced, 2);
    // 255 characters plus the length byte fill offsets 332 to 587, right up to Display at 588.
    slot.SetText(O::PrintFormat, 255, "FACTURAS\\F1.SPR");
    slot.SetText(O::Series, 10, "B");
    slot.SetU32(O::DueDays, 99);
  }
  RestoreSlotDefaults(policies, 5);
  const auto bytes = [](const std::vector<std::uint8_t>& v, int s) {
    return std::vector<std::uint8_t>(v.begin() + s * shell::kPolicySlotSize, v.begin() + (s + 1) * shell::kPolicySlotSize);
  };
  // Comparing all 638 bytes also covers the fields this test never edits.
  EXPECT_EQ(bytes(policies, 5), bytes(initial, 5));
  TPolicySlot other(policies, 6);
  EXPECT_EQ(other.U32(O::Basic), 1u);
  EXPECT_EQ(other.Text(O::Series), "B");
  EXPECT_EQ(other.U32(O::DueDays), 99u);
}

TEST(PolicySlots, SalesSettingsRoundTripAndDrawerForms) {
  std::vector<std::uint8_t> policies = InitialPolicies();
  struct Case {
    int Stored;
    int Port;
    bool CtrlA;
  } cases[] = {{3, 3, false}, {11, 1, true}, {10, 0, true}, {2, 2, false}};
  // Each stored value must come back unchanged after a read and a write. 10 matters most: it is
  // port 0 with Ctrl-A, at the very edge of the split.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored);
    TPolicySlot slot(policies, 9);
    slot.SetByte(O::Drawer, static_cast<std::uint8_t>(c.Stored));
    TSalesSettings s;
    ReadSalesSettings(slot, s);
    EXPECT_EQ(s.DrawerPort, c.Port);
    EXPECT_EQ(s.DrawerCtrlA, c.CtrlA);
    WriteSalesSettings(slot, s);
    EXPECT_EQ(slot.Byte(O::Drawer), c.Stored);
  }
  // Slot 9 is used because it is the one slot that stores the lay-away minimum; in another, the
  // comparison below would fail on that field.
  TPolicySlot slot(policies, 9);
  TSalesSettings s;
  s.DueDays = 30;
  s.PartialDiscount = 125000;  // 12.5
  s.GlobalDiscount = 50000;
  s.Warehouse = std::string(90, 'D');  // cut to 80
  s.Seller = "V01";
  // The accented letters take two bytes each in UTF-8 and one in the slot, so this text exercises
  // both conversions.
  s.Client = "Ñandú";
  s.PaymentForms = {true, false, true, false, false, false};
  s.Display = 2;
  s.LayAwayMinimum = 1000000;
  s.ChangeHandling = true;
  WriteSalesSettings(slot, s);
  EXPECT_EQ(slot.Text(O::PaymentForms), "101000");
  EXPECT_EQ(slot.Cur(O::LayAwayMinimum), 1000000);
  TSalesSettings back;
  ReadSalesSettings(slot, back);
  // The slot kept 80 of the 90 characters, so the expected value is cut the same way before all
  // fields are compared.
  s.Warehouse.resize(80);
  EXPECT_EQ(back, s);
  // An empty payment-form text leaves the boxes as they are.
  slot.SetText(O::PaymentForms, 10, "");
  TSalesSettings kept;
  // Differs from both the default boxes and the "101000" stored earlier, so a value taken from
  // either would be noticed.
  kept.PaymentForms = {false, true, false, true, false, true};
  ReadSalesSettings(slot, kept);
  EXPECT_EQ(kept.PaymentForms, (std::array<bool, 6>{false, true, false, true, false, true}));
}

TEST(PolicySlots, SearchFindsCostTwiceInPurchasesThenStartsOver) {
  const TPolicyList* list = FindPolicyList(11, O::Advanced);
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> items = CaptionsOf(*list);
  TPolicySearch search;
  search.ForList(list);
  int index = -1;
  EXPECT_EQ(search.Caption(), "&Buscar Política");
  // The lower-case word also shows that case does not matter in a search.
  ASSERT_EQ(search.Next(items, "costo", index), TPolicySearch::srFound);
  EXPECT_EQ(items[index], "2.- Modificar costo del producto");
  EXPECT_EQ(search.Caption(), "Siguiente");
  ASSERT_EQ(search.Next(items, "costo", index), TPolicySearch::srFound);
  EXPECT_EQ(items[index], "3.- Modificar por un costo menor del actual");
  // Past the last match: not found, then from the top again.
  TPolicySearch::TResult r;
  // Runs through whatever matches are left. It ends because the position grows with each match.
  // The result is srNotFound only if the last caption lacks the word; a match there would make the
  // next call return srRestart.
  do r = search.Next(items, "costo", index);
  while (r == TPolicySearch::srFound);
  EXPECT_EQ(r, TPolicySearch::srNotFound);
  EXPECT_EQ(search.Caption(), "&Buscar Política");
  EXPECT_EQ(search.Next(items, "", index), TPolicySearch::srRestart);
  // Another list starts over.
  search.Next(items, "costo", index);
  // The search just before left a position above 0, so the caption checked next can only come from
  // the change of list.
  search.ForList(FindPolicyList(1, O::Advanced));
  EXPECT_EQ(search.Caption(), "&Buscar Política");
  EXPECT_EQ(UpperText("depósito ñ"), "DEPÓSITO Ñ");
}

// One caption has a single digit and a blank, the other two digits and no blank.
TEST(PolicySlots, PrintedRowsDropTheNumberingPrefix) {
  const std::vector<std::string> rows =
      PolicyRows({"1.- Incluir Depositos Inactivos en la Transacción.",
                  "12.-No mostrar los lotes vencidos en la selección de los productos."},
                 {true, false});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "1Incluir Depositos Inactivos en la Transacción.");
  EXPECT_EQ(rows[1], "0No mostrar los lotes vencidos en la selección de los productos.");
}

TEST(PolicySlots, SalesSettingsRows) {
  TSalesSettings s;
  s.PartialDiscount = 125000;
  s.DueDays = 15;
  s.MinimumStock = 7;
  s.PaymentForms = {false, false, false, false, false, false};
  s.DrawerPort = 1;
  s.Display = 0;
  std::vector<std::string> rows = SalesSettingsRows(s);
  // An ASSERT, because the rows are indexed below.
  ASSERT_EQ(rows.size(), 17u);
  for (const std::string& r : rows) EXPECT_EQ(r[0], '2') << r;
  // The label's own blank and the number's padding to ten characters make six blanks before 12.50.
  EXPECT_EQ(rows[0], "2Descuento  Parcial:      12.50");
  EXPECT_EQ(rows[2], "2Días de Vencimiento :      15.00");
  EXPECT_EQ(rows[6], "2Aviso existencia Mínima          7");
  EXPECT_EQ(rows[7], "2Permitir cambio de Depósitos: Si");
  // With no form chosen the row is still printed, label only.
  EXPECT_EQ(rows[14], "2Formas de Pago disponibles :  ");
  EXPECT_EQ(rows[15], "2Gaveta de Dinero :  Puerto Serie B");
  EXPECT_EQ(rows[16], "2Visor de Ventas  :  No Disponible");
  // The sixth form is switched on here, yet the expected row does not name it.
  s.PaymentForms = {true, false, true, true, true, true};
  s.Display = 2;
  rows = SalesSettingsRows(s);
  EXPECT_EQ(rows[14], "2Formas de Pago disponibles :  Efectivo\\Tarjetas débito\\Tarjetas Crédito\\Retenciones");
  EXPECT_EQ(rows[16], "2Visor de Ventas  :  Puerto Serie B");
}

TEST(PolicySlots, ReceivablesAndPayablesTakeTheDocumentNames) {
  // SessionSettings gives access to one shared object, so it is copied whole and put back at the
  // end for later tests. The checks between are EXPECTs: a failed ASSERT would leave the test
  // before the restore.
  shell::TSessionSettings saved = shell::SessionSettings();
  shell::SessionSettings().NameNCCliente = "Abonos";
  shell::SessionSettings().NameNDProveedor = "Cargos";
  EXPECT_EQ(ReceivablesCaption(15, 1, "x"), "2.- Autorización para generar Abonos");
  EXPECT_EQ(ReceivablesCaption(16, 1, "x"), "2.- Autorización para generar Cargos");
  EXPECT_EQ(ReceivablesCaption(15, 2, "x"), "x");
  shell::SessionSettings() = saved;
}

}  // namespace
}  // namespace tarvel::config
