#pragma once
// Two BLOB records of fixed layout that several subsystems read and the
// demo company writes (little-endian; Currency = int64 value x 10,000):
//
// RegComisionesVolumen, 968 bytes: the range tables of sellers
// (FV_TABLACOMVOLUMEN, FV_TABLAUTILIDAD, FV_TOLERANCIA), categories
// (FD_TOLERANCIA) and cards (FTJ_TABLADEIMPUESTO).
//
//   offset width field
//   0      1     Porcentaje (1: results are percentages, 0: amounts)
//   1      1     Utilidad
//   2      6     reserved
//   8      480   Rangos1: 15 rows of 32 bytes
//   488    480   Rangos2: 15 rows of 32 bytes
//   row:   0 Desde, 8 Hasta, 16 Resultado (Currency), 24 reserved (8)
//
// The last reconciliation of a bank account, 1,680 bytes, in the BLOB
// FX_LASTOPERATION of the account's SFixed record ("6", account):
//
//   offset width field               offset width field
//   32     8     Fecha (double days)  80     8     MontoCheques
//   40     8     SaldoAnterior        88     8     MontoNotasDebito
//   48     8     SaldoFinal           96     8     MontoDepositos
//   60     4     Cheques (int32)      104    8     MontoNotasCredito
//   64     4     NotasDebito
//   68     4     Depositos
//   72     4     NotasCredito
//
// Every other byte is kept by the writers of those records and not read
// here. A shorter BLOB (an empty one included) reads as if its missing
// bytes were zero; bytes past the record's size are ignored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

using RangeCurrency = std::int64_t;  // value x 10,000

inline constexpr std::size_t kComisionesVolumenSize = 968;
inline constexpr int kRangeRows = 15;

struct TRangeRow {
  RangeCurrency Desde = 0, Hasta = 0, Resultado = 0;
  bool operator==(const TRangeRow&) const = default;
};

struct RegComisionesVolumen {
  std::uint8_t Porcentaje = 0;
  std::uint8_t Utilidad = 0;
  std::array<TRangeRow, kRangeRows> Rangos1{};
  std::array<TRangeRow, kRangeRows> Rangos2{};
  bool operator==(const RegComisionesVolumen&) const = default;
};

RegComisionesVolumen DecodeComisionesVolumen(std::string_view Bytes);
// 968 bytes, reserved bytes zero.
std::string EncodeComisionesVolumen(const RegComisionesVolumen& Record);
// The record in the BLOB field FieldName of Table's current row (the field
// must exist).
RegComisionesVolumen ReadComisionesVolumen(TTarvelTable* Table, const std::string& FieldName);

inline constexpr std::size_t kLastOperationSize = 1680;

struct TLastReconciliation {
  double Fecha = 0;  // day count, 0 = none
  RangeCurrency SaldoAnterior = 0, SaldoFinal = 0;
  std::int32_t Cheques = 0, NotasDebito = 0, Depositos = 0, NotasCredito = 0;
  RangeCurrency MontoCheques = 0, MontoNotasDebito = 0, MontoDepositos = 0, MontoNotasCredito = 0;
  bool operator==(const TLastReconciliation&) const = default;
};

TLastReconciliation DecodeLastReconciliation(std::string_view Bytes);
// Writes the fields into Base (completed with zeros to 1,680 bytes, longer
// bases cut), leaving its other bytes as they are.
std::string EncodeLastReconciliation(const TLastReconciliation& Record, std::string Base = {});

}  // namespace tarvel::shell
