/*
 * Converts two fixed-layout BLOB records between raw bytes and structs by copying each value to or
 * from a fixed offset. The decoders first bring their input to the record's full size, so the
 * offset reads that follow stay inside the buffer whatever length came in. Encoders and decoders
 * carry the same offsets separately, so a layout change has to be made in both.
 */
#include "app/shell/data/RangeTableRecord.h"

#include <cstring>

#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::shell {
namespace {

// The tables are contiguous: 8 + 15 * 32 = 488, and 488 + 480 = 968, the size of the whole record.
constexpr std::size_t kRangos1 = 8;
constexpr std::size_t kRangos2 = 488;
constexpr std::size_t kRowSize = 32;

// Bytes cut or completed with zeros to Size.
std::string Completed(std::string_view Bytes, std::size_t Size) {
  std::string b(Bytes.substr(0, Size));
  b.resize(Size, '\0');
  return b;
}

template <class T>
T Get(const std::string& b, std::size_t at) {
  T v{};
  // Copied rather than read through a cast pointer, since the text's buffer need not be aligned
  // for T. There is no bounds check: at + sizeof(T) must lie within b.
  std::memcpy(&v, b.data() + at, sizeof v);  // the hosts are little-endian
  return v;
}

// T is deduced from the argument, so the member's declared type sets how many bytes are written.
// Widening a member would overwrite its neighbour.
template <class T>
void Put(std::string& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

void DecodeRows(const std::string& b, std::size_t at, std::array<TRangeRow, kRangeRows>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // For example, row 14 of Rangos1 starts at 8 + 14 * 32 = 456.
    const std::size_t r = at + i * kRowSize;
    rows[i] = {Get<RangeCurrency>(b, r), Get<RangeCurrency>(b, r + 8), Get<RangeCurrency>(b, r + 16)};
  }
}

void EncodeRows(std::string& b, std::size_t at, const std::array<TRangeRow, kRangeRows>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t r = at + i * kRowSize;
    Put(b, r, rows[i].Desde);
    Put(b, r + 8, rows[i].Hasta);
    Put(b, r + 16, rows[i].Resultado);
  }
}

}  // namespace

RegComisionesVolumen DecodeComisionesVolumen(std::string_view Bytes) {
  const std::string b = Completed(Bytes, kComisionesVolumenSize);
  RegComisionesVolumen r;
  r.Porcentaje = static_cast<std::uint8_t>(b[0]);
  r.Utilidad = static_cast<std::uint8_t>(b[1]);
  DecodeRows(b, kRangos1, r.Rangos1);
  DecodeRows(b, kRangos2, r.Rangos2);
  return r;
}

std::string EncodeComisionesVolumen(const RegComisionesVolumen& Record) {
  std::string b(kComisionesVolumenSize, '\0');
  b[0] = static_cast<char>(Record.Porcentaje);
  b[1] = static_cast<char>(Record.Utilidad);
  EncodeRows(b, kRangos1, Record.Rangos1);
  EncodeRows(b, kRangos2, Record.Rangos2);
  return b;
}

RegComisionesVolumen ReadComisionesVolumen(TTarvelTable* Table, const std::string& FieldName) {
  // A field that is not a BLOB gives null here and so a record of zeros, not an error.
  auto* blob = dynamic_cast<data::TBlobField*>(Table->FieldByName(FieldName));
  return DecodeComisionesVolumen(blob != nullptr ? blob->AsBytes() : std::string());
}

TLastReconciliation DecodeLastReconciliation(std::string_view Bytes) {
  const std::string b = Completed(Bytes, kLastOperationSize);
  TLastReconciliation r;
  r.Fecha = Get<double>(b, 32);
  r.SaldoAnterior = Get<RangeCurrency>(b, 40);
  r.SaldoFinal = Get<RangeCurrency>(b, 48);
  r.Cheques = Get<std::int32_t>(b, 60);
  r.NotasDebito = Get<std::int32_t>(b, 64);
  r.Depositos = Get<std::int32_t>(b, 68);
  r.NotasCredito = Get<std::int32_t>(b, 72);
  r.MontoCheques = Get<RangeCurrency>(b, 80);
  r.MontoNotasDebito = Get<RangeCurrency>(b, 88);
  r.MontoDepositos = Get<RangeCurrency>(b, 96);
  r.MontoNotasCredito = Get<RangeCurrency>(b, 104);
  return r;
}

std::string EncodeLastReconciliation(const TLastReconciliation& Record, std::string Base) {
  // Starting from Base carries over the bytes that no Put below touches. A caller updating a
  // stored record must pass its present bytes, or they become zero.
  std::string b = Completed(Base, kLastOperationSize);
  Put(b, 32, Record.Fecha);
  Put(b, 40, Record.SaldoAnterior);
  Put(b, 48, Record.SaldoFinal);
  Put(b, 60, Record.Cheques);
  Put(b, 64, Record.NotasDebito);
  Put(b, 68, Record.Depositos);
  Put(b, 72, Record.NotasCredito);
  Put(b, 80, Record.MontoCheques);
  Put(b, 88, Record.MontoNotasDebito);
  Put(b, 96, Record.MontoDepositos);
  Put(b, 104, Record.MontoNotasCredito);
  return b;
}

}  // namespace tarvel::shell
