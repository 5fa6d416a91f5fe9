// Voucher template files of any content: the reader takes every whole
// 2,400-byte record, fails only with its read error and only when the last
// record is short, reads no text past its field, and what it gives, written
// again and read back, gives the same header and lines.
//
// Input: the file's bytes.
#include <cstring>
#include <string>

#include "app/maintenance/core/VoucherTemplateFile.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::maintenance;

namespace {

// A text read from string[n] has at most n characters: 3 UTF-8 bytes each.
void CheckTemplateText(const std::string& Text, std::size_t Max) {
  if (Text.size() > 3 * Max) fuzz::Finding("a text read past its field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  TPlantillaComprobante read;
  bool failed = false;
  try {
    DecodePlantilla(std::span<const std::uint8_t>(Bytes, Size), read);
  } catch (const TTemplateReadError&) {
    failed = true;
  }
  if (failed != (Size % kTemplateRecordSize != 0)) fuzz::Finding("read error without a short record, or none with one");
  if (read.Lineas.size() + read.Detalles.size() > Size / kTemplateRecordSize) fuzz::Finding("more records than bytes");
  CheckTemplateText(read.Cabecera.Descripcion, 246);
  CheckTemplateText(read.Cabecera.Prefijo, 10);
  for (const std::string& line : read.Cabecera.Detalle) CheckTemplateText(line, 100);
  for (const TNodoCuenta& n : read.Lineas)
    for (const std::string* text : {&n.TextoOperacion, &n.TextoAcumulado, &n.TextoOrigen, &n.CuentaGeneral,
                                    &n.DescripcionCuenta})
      CheckTemplateText(*text, 255);
  for (const TNodoParticular& d : read.Detalles) {
    CheckTemplateText(d.Codigo, 255);
    CheckTemplateText(d.Cuenta, 255);
  }

  const std::string again = EncodePlantilla(read);
  TPlantillaComprobante back;
  DecodePlantilla(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()),
                  back);
  // Doubles compare by bits: a NaN amount must come back as the same NaN.
  const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  RegCabeceraComprobante h1 = read.Cabecera, h2 = back.Cabecera;
  if (!sameBits(h1.FechaActualizacion, h2.FechaActualizacion)) fuzz::Finding("the date changed");
  h1.FechaActualizacion = h2.FechaActualizacion = 0;
  if (!(h1 == h2)) fuzz::Finding("the header changed when written again");
  if (back.Lineas.size() != read.Lineas.size()) fuzz::Finding("lines lost when written again");
  for (std::size_t i = 0; i < read.Lineas.size(); ++i) {
    TNodoCuenta a = read.Lineas[i], b = back.Lineas[i];
    if (!sameBits(a.MontoCalculado, b.MontoCalculado)) fuzz::Finding("an amount changed");
    a.MontoCalculado = b.MontoCalculado = 0;
    if (!(a == b)) fuzz::Finding("a line changed when written again");
  }
  return 0;
}
