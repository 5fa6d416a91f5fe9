/*
 * Checks the two BLOB records against bytes placed by hand at literal offsets, because a round
 * trip alone would not notice an offset that encoder and decoder both had wrong. Further cases cut
 * or lengthen the input, and check that encoding over an existing record keeps the bytes between
 * its fields.
 */
#include "app/shell/data/RangeTableRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarvel::shell {
namespace {

template <class T>
void PutAt(std::string& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

TEST(RangeTableRecord, FieldsSitAtTheirOffsets) {
  std::string b(kComisionesVolumenSize, '\0');
  b[0] = 1;
  b[1] = 1;
  PutAt<std::int64_t>(b, 8, 10000);            // Rangos1[0].Desde
  PutAt<std::int64_t>(b, 16, 250000);          // Rangos1[0].Hasta
  PutAt<std::int64_t>(b, 24, 12345);           // Rangos1[0].Resultado
  PutAt<std::int64_t>(b, 32, 777);             // reserved: not read
  // 8 + 14 * 32 + 16 = 472: reaching the last row proves the 32-byte step between rows as well as
  // the start of the table.
  PutAt<std::int64_t>(b, 8 + 14 * 32 + 16, 5); // Rangos1[14].Resultado
  PutAt<std::int64_t>(b, 488 + 8, 99);         // Rangos2[0].Hasta
  const RegComisionesVolumen r = DecodeComisionesVolumen(b);
  EXPECT_EQ(r.Porcentaje, 1);
  EXPECT_EQ(r.Utilidad, 1);
  EXPECT_EQ(r.Rangos1[0], (TRangeRow{10000, 250000, 12345}));
  EXPECT_EQ(r.Rangos1[14].Resultado, 5);
  EXPECT_EQ(r.Rangos2[0], (TRangeRow{0, 99, 0}));
  std::string again = EncodeComisionesVolumen(r);
  // The encoder leaves reserved bytes zero, so the 777 is put back before the buffers are
  // compared. The comparison then covers all 968 bytes.
  PutAt<std::int64_t>(again, 32, 777);
  EXPECT_EQ(again, b);
}

TEST(RangeTableRecord, ShortAndLongBlobsReadZeroCompletedOrCut) {
  const std::string full = [] {
    RegComisionesVolumen r;
    r.Porcentaje = 1;
    r.Rangos1[0] = {1, 2, 3};
    r.Rangos2[14] = {4, 5, 6};
    return EncodeComisionesVolumen(r);
  }();
  // First is row 0 of Rangos1 and Last2 is row 14 of Rangos2. The loop compares only Hasta and
  // Resultado of First; Desde has its own check after the loop.
  struct TCase {
    std::size_t Length;
    std::uint8_t Porcentaje;
    TRangeRow First, Last2;
  };
  // Length 24 ends just after Hasta (bytes 16 to 23), so Resultado reads as zero. Length 967 loses
  // only a reserved byte of the last row, which starts at 488 + 14 * 32 = 936 and has its
  // Resultado in bytes 952 to 959.
  const TCase cases[] = {
      {0, 0, {}, {}},
      {10, 1, {0, 0, 0}, {}},  // Desde of row 0 cut after two bytes: 1 fits in them
      {24, 1, {1, 2, 0}, {}},
      {967, 1, {1, 2, 3}, {4, 5, 6}},
      {968, 1, {1, 2, 3}, {4, 5, 6}},
  };
  for (const TCase& c : cases) {
    const RegComisionesVolumen r = DecodeComisionesVolumen(std::string_view(full).substr(0, c.Length));
    EXPECT_EQ(r.Porcentaje, c.Porcentaje) << c.Length;
    EXPECT_EQ(r.Rangos1[0].Hasta, c.First.Hasta) << c.Length;
    EXPECT_EQ(r.Rangos1[0].Resultado, c.First.Resultado) << c.Length;
    EXPECT_EQ(r.Rangos2[14], c.Last2) << c.Length;
  }
  // The two bytes 8 and 9 of a 10-byte record carry the low bytes of Desde.
  EXPECT_EQ(DecodeComisionesVolumen(full.substr(0, 10)).Rangos1[0].Desde, 1);
  // The added tail is not zero, so it would show if it reached a field.
  EXPECT_EQ(DecodeComisionesVolumen(full + std::string(40, '\x7f')), DecodeComisionesVolumen(full));
}

TEST(LastReconciliation, FieldsSitAtTheirOffsetsAndOtherBytesStay) {
  // A filler other than zero reveals both a byte overwritten by mistake and one wrongly cleared.
  std::string base(kLastOperationSize, '\x55');
  TLastReconciliation r;
  // The half day is exact in binary, so the date can be compared for equality below.
  r.Fecha = 46000.5;
  r.SaldoAnterior = 1;
  r.SaldoFinal = 2;
  r.Cheques = 3;
  r.NotasDebito = 4;
  r.Depositos = 5;
  r.NotasCredito = 6;
  r.MontoCheques = 7;
  r.MontoNotasDebito = 8;
  r.MontoDepositos = 9;
  r.MontoNotasCredito = 10;
  const std::string b = EncodeLastReconciliation(r, base);
  ASSERT_EQ(b.size(), kLastOperationSize);
  struct TAt {
    std::size_t Offset;
    std::int64_t Value;
    int Width;
  };
  // Each field holds a different value, so two swapped offsets cannot pass.
  for (const TAt& at : {TAt{40, 1, 8}, TAt{48, 2, 8}, TAt{60, 3, 4}, TAt{64, 4, 4}, TAt{68, 5, 4}, TAt{72, 6, 4},
                        TAt{80, 7, 8}, TAt{88, 8, 8}, TAt{96, 9, 8}, TAt{104, 10, 8}}) {
    // Zeroed first because a 4-byte copy fills only the low half on a little-endian host.
    std::int64_t v = 0;
    std::memcpy(&v, b.data() + at.Offset, static_cast<std::size_t>(at.Width));
    if (at.Width == 4) v = static_cast<std::int32_t>(v);
    EXPECT_EQ(v, at.Value) << at.Offset;
  }
  double date = 0;
  std::memcpy(&date, b.data() + 32, 8);
  EXPECT_EQ(date, 46000.5);
  EXPECT_EQ(b.substr(0, 32), base.substr(0, 32));
  EXPECT_EQ(b.substr(56, 4), base.substr(56, 4));
  // The last field ends at 104 + 8 = 112; everything from there on must still be filler.
  EXPECT_EQ(b.substr(112), base.substr(112));
  EXPECT_EQ(DecodeLastReconciliation(b), r);
  EXPECT_EQ(DecodeLastReconciliation(b.substr(0, 50)).SaldoAnterior, 1);
  EXPECT_EQ(DecodeLastReconciliation(b.substr(0, 50)).SaldoFinal, 2);  // its two low bytes kept, the rest zeros
  EXPECT_EQ(DecodeLastReconciliation(b.substr(0, 50)).Cheques, 0);
  EXPECT_EQ(DecodeLastReconciliation(""), TLastReconciliation{});
}

}  // namespace
}  // namespace tarvel::shell
