/*
 * Checks the option slots in both directions: initial contents written into a byte buffer, and a
 * hand-filled buffer loaded into the program-wide records. Small helpers read and write the buffer
 * at slot and offset on their own, so the layout is tested against literal offsets and not against
 * the loader's code. Since the records are shared by the whole process, the fixture resets them
 * after each test. The last test looks at the start-up values and the size check.
 */
#include "app/shell/core/UserModuleOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarvel::shell {
namespace {

using TBuffer = std::vector<std::uint8_t>;

// Slot and offset make the address: slot 5, offset 4 is byte 5 x 638 + 4 = 3,194.
std::uint32_t U32(const TBuffer& b, int slot, int off) {
  const std::uint8_t* p = b.data() + slot * kPolicySlotSize + off;
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void Set32(TBuffer& b, int slot, int off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[slot * kPolicySlotSize + off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Set64(TBuffer& b, int slot, int off, std::int64_t v) {
  for (int i = 0; i < 8; ++i)
    b[slot * kPolicySlotSize + off + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
}
// Neither the length nor the characters are cut to the field, which lets a test write a damaged
// text on purpose.
void SetText(TBuffer& b, int slot, int off, const std::string& bytes) {
  b[slot * kPolicySlotSize + off] = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(b.data() + slot * kPolicySlotSize + off + 1, bytes.data(), bytes.size());
}

// Without the reset, a loaded slot would change what the start-up test finds.
class UserModuleOptionsTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetUserModuleGlobals(); }
};

TEST_F(UserModuleOptionsTest, InitialSlotsOfANewUser) {
  // The buffer starts at zero, so the rows expecting 0 in slots 3, 18 and 30 show that nothing was
  // written there. Offset 28 of slot 15 and offset 44 of slot 17 show that the module defaults
  // stop at slot 14.
  TBuffer b(kPolicyBufferSize, 0);
  LoadUserModuleOptions(b, true, -1);
  struct TRow {
    int Slot, Offset;
    std::uint32_t Value;
  };
  const TRow rows[] = {
      {0, 4, 0x3D5EF430}, {1, 8, 0x0040803E}, {7, 12, 0x91517635}, {7, 16, 0x03800310}, {7, 24, 0x91517635},
      {11, 20, 0x00877DFF}, {14, 24, 0x00000001}, {15, 4, 0x076ED8FF}, {17, 4, 0x0F7FFFFC}, {29, 4, 0x7FFFFFFF},
      {4, 28, 10}, {4, 32, 2}, {4, 36, 0}, {4, 40, 1}, {4, 44, 15}, {3, 4, 0}, {18, 4, 0}, {30, 4, 0},
      {15, 28, 0}, {17, 44, 0}};
  for (const TRow& r : rows) EXPECT_EQ(U32(b, r.Slot, r.Offset), r.Value) << r.Slot << "@" << r.Offset;
  const std::uint8_t* s9 = b.data() + 9 * kPolicySlotSize;
  // The literal is split because a hex escape would otherwise take the following digits as its
  // own. Seven bytes are the length and six characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s9 + 311), 7), std::string("\x06" "111110"));
  EXPECT_EQ(s9[307] + s9[308] + s9[309] + s9[310], 4);
  EXPECT_EQ(s9[322], 3);
  // Slot 3 is left entirely zero.
  for (int i = 0; i < kPolicySlotSize; ++i) {
    ASSERT_EQ(b[3 * kPolicySlotSize + i], 0) << i;
  }
}

TEST_F(UserModuleOptionsTest, InitOfOneSlotLeavesTheOthersAndUnlistedBytes) {
  // A fill other than zero tells an untouched byte from one written as zero. Offsets 146, 227 and
  // 333, checked below, are the first characters of texts whose length byte alone is cleared.
  TBuffer b(kPolicyBufferSize, 0xAB);
  const TBuffer before = b;
  LoadUserModuleOptions(b, true, 5);
  for (int i = 0; i < kPolicyBufferSize; ++i) {
    // Dividing by the slot size gives the slot a byte belongs to.
    if (i / kPolicySlotSize != 5) {
      ASSERT_EQ(b[i], before[i]) << "byte " << i << " outside slot 5";
    }
  }
  EXPECT_EQ(U32(b, 5, 4), 0x3D5EF130u);
  EXPECT_EQ(U32(b, 5, 8), 0x004CB322u);
  // Bytes of the slot no initial value names stay as they were.
  for (int off : {0, 1, 146, 227, 333, 589, 600, 606, 616, 637})
    EXPECT_EQ(b[5 * kPolicySlotSize + off], 0xAB) << off;
  // Slot 29 gets its basic mask only.
  LoadUserModuleOptions(b, true, 29);
  EXPECT_EQ(U32(b, 29, 4), 0x7FFFFFFFu);
  // The fill is still there, so the advanced mask was not written, not even as zero.
  EXPECT_EQ(U32(b, 29, 8), 0xABABABABu);
}

TEST_F(UserModuleOptionsTest, LoadedSlotFillsRecordAndArrays) {
  TBuffer b(kPolicyBufferSize, 0);
  const int slot = 5;  // invoices
  Set32(b, slot, 4, 0x80000001);
  Set32(b, slot, 8, 0x00000102);
  for (int i = 0; i < 4; ++i) Set32(b, slot, 12 + 4 * i, 0x11111111u * (i + 1));
  Set32(b, slot, 28, 10);
  Set32(b, slot, 32, 2);
  Set32(b, slot, 36, 1);
  Set32(b, slot, 40, 3);
  Set32(b, slot, 44, 30);
  // Amounts count ten-thousandths, so 125000 is 12.5; the -5 below checks that the sign survives
  // all eight bytes.
  Set64(b, slot, 48, 125000);
  Set64(b, slot, 56, -5);
  SetText(b, slot, 64, "Dep\xF3sito");
  SetText(b, slot, 145, std::string(90, 'V'));  // damaged length: cut to 80
  // Must follow the seller's text: its 90 characters run from offset 146 to 235 and spill into
  // this field, whose length byte and first characters are set right here. The seller's own 80
  // characters end at 225 and are not harmed.
  SetText(b, slot, 226, "C1");
  b[slot * kPolicySlotSize + 308] = 1;
  SetText(b, slot, 311, "101010");
  b[slot * kPolicySlotSize + 322] = 11;
  Set64(b, slot, 323, 77);
  b[slot * kPolicySlotSize + 331] = 1;
  SetText(b, slot, 332, "FACTURAS\\F1.SPR");
  b[slot * kPolicySlotSize + 588] = 2;
  SetText(b, slot, 589, "B");
  b[slot * kPolicySlotSize + 601] = 1;
  Set32(b, slot, 602, 4);
  Set32(b, slot, 606, 50);
  b[slot * kPolicySlotSize + 616] = 1;
  Set32(b, 17, 56, 0);
  Set64(b, 17, 56, 990000);
  // 0x30 sets bits 4 and 5, checked at the end together with the clear bit 3.
  Set32(b, 17, 8, 0x30);
  LoadUserModuleOptions(b, false, -1);

  // Slot 5 belongs to type 11. Using at() makes a missing record fail instead of quietly adding an
  // empty one.
  const TModuleOptions& m = UserModuleGlobals().Modulos.at(11);
  const RegUsersOtros& r = m.Opciones;
  EXPECT_EQ(r.CampoEntrada, "FI_REFERENCIA");
  EXPECT_EQ(r.CantidadDefecto, 3);
  EXPECT_EQ(r.DiasVencimiento, 30);
  EXPECT_EQ(r.DescuentoParcial, 125000);
  EXPECT_EQ(r.DescuentoGlobal, -5);
  EXPECT_EQ(r.DepositoDefecto, "Depósito");
  EXPECT_EQ(r.VendedorDefecto, std::string(80, 'V'));
  EXPECT_EQ(r.ClienteDefecto, "C1");
  EXPECT_FALSE(r.CambiaDeposito);
  EXPECT_TRUE(r.CambiaVendedor);
  EXPECT_EQ(r.FormasPago, "101010");
  EXPECT_EQ(r.Gaveta, 11);
  EXPECT_EQ(r.MinimoApartado, 77);
  EXPECT_TRUE(r.Flag331);
  EXPECT_EQ(r.FormatoDefecto, "FACTURAS\\F1.SPR");
  EXPECT_EQ(r.PuertoVisor, 2);
  EXPECT_EQ(r.Serie, "B");
  EXPECT_FALSE(r.AjustarPrecios);
  EXPECT_TRUE(r.Financiamiento);
  EXPECT_TRUE(r.GestionCambio);
  EXPECT_EQ(r.ExistenciaMinima, 4);
  // The stored maximum of 50 becomes 51 in the record.
  EXPECT_EQ(r.LimiteItems, 51);
  // Only type 11 also copies its series to this field.
  EXPECT_EQ(UserModuleGlobals().SerieFacturacion, "B");
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(m.Basicas[i], i == 0 || i == 31) << i;
    EXPECT_EQ(m.Avanzadas[i], i == 1 || i == 8) << i;
  }
  EXPECT_EQ(m.Valores, (std::array<std::uint32_t, 4>{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}));
  EXPECT_EQ(UserModuleGlobals().MaximoCheques, 990000);
  EXPECT_TRUE(UserModuleGlobals().BancosAvanzadas[4]);
  EXPECT_TRUE(UserModuleGlobals().BancosAvanzadas[5]);
  EXPECT_FALSE(UserModuleGlobals().BancosAvanzadas[3]);
  // An all-zero slot keeps the entry field and item limit as they were.
  EXPECT_EQ(UserModuleGlobals().Modulos.at(9).Opciones.CampoEntrada, "FI_CODIGO");
  // Type 9 is slot 4, left all zero here: a maximum of 0 skips the assignment, so the start-up
  // limit remains.
  EXPECT_EQ(UserModuleGlobals().Modulos.at(9).Opciones.LimiteItems, 32760);
}

TEST_F(UserModuleOptionsTest, StartUpRecords) {
  const auto& mods = UserModuleGlobals().Modulos;
  EXPECT_FALSE(mods.at(1).Opciones.FlagInicial);
  // Types 4, 15 and 16 are in the list because they have records although no slot loads them.
  for (int type : {2, 3, 4, 5, 11, 15, 16, 23}) {
    EXPECT_TRUE(mods.at(type).Opciones.FlagInicial) << type;
    EXPECT_EQ(mods.at(type).Opciones.LimiteItems, 32760);
    EXPECT_EQ(mods.at(type).Opciones.FormasPago, "111110");
  }
  // Any size other than the full 19,778 bytes is refused, also when initial contents are to be
  // written.
  TBuffer tooShort(100);
  EXPECT_THROW(LoadUserModuleOptions(tooShort, true, -1), std::invalid_argument);
}

}  // namespace
}  // namespace tarvel::shell
