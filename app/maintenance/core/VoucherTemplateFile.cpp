/*
 * Stores voucher templates as files of fixed-size records and reads them back. The first byte of a
 * record tells a header, a line or a detail, and the Encode and Decode pairs share one set of
 * offsets, so both sides must change together. EncodePlantilla and DecodePlantilla handle a whole
 * template in memory, while LoadTemplate and SaveTemplate add the file access and the errors.
 * ListTemplates and ReadFechasContabilizadas read just the first record of each file in a folder,
 * and YaContabilizado compares a document's date with the dates found that way.
 */
#include "app/maintenance/core/VoucherTemplateFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/maintenance/core/RecordBytes.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

namespace rb = recordbytes;

// Header offsets.
constexpr std::size_t kCabTipo = 1, kCabActivo = 2, kCabDescripcion = 3, kCabOpcionCaja = 250, kCabCodigoCaja = 254,
                      kCabFiltroPago = 258, kCabDetalle = 259, kCabDetalleSlot = 101, kCabPrefijo = 2380,
                      kCabDetallar = 2391, kCabFecha = 2392;
// Offsets inside the 1,407 data bytes of a line (record offset - 1).
constexpr std::size_t kNodOperacion = 0, kNodTextoOperacion = 4, kNodAcumulado = 260, kNodTextoAcumulado = 264,
                      kNodOrigen = 520, kNodTextoOrigen = 524, kNodCuenta = 780, kNodDescripcion = 1036,
                      kNodIdRenglon = 1292, kNodLado = 1296, kNodMonto = 1297, kNodMontoCero = 1342,
                      kNodFormaPago = 1343;
// Detail offsets.
constexpr std::size_t kDetIdRenglon = 1, kDetCodigo = 5, kDetCuenta = 261;

std::string TemplateNativePath(const std::string& FileName) { return os::NativePathFromUtf8(FileName); }

// DecodePlantilla does not know the file and passes an empty name; LoadTemplate then replaces that
// message with one naming the file.
std::string TemplateReadMessage(const std::string& FileName) {
  return FileName.empty() ? "No se pudo leer el comprobante" : "No se pudo leer el comprobante " + FileName;
}

// The first record of a file (its header), or a read error.
TTemplateRecord ReadFirstRecord(const std::string& NativeFile, const std::string& Shown) {
  os::TOSFile file;
  TTemplateRecord record{};
  // The read is tried only after a successful open, and fewer bytes than a full record count as a
  // failure, so a file too short for a header is reported and not decoded.
  if (!file.Open(NativeFile, true, false, false) ||
      file.Read(record.data(), static_cast<std::int64_t>(record.size()), 0) !=
          static_cast<std::int64_t>(record.size()))
    throw TTemplateReadError(TemplateReadMessage(Shown));
  return record;
}

// The plain files of Folder matching "*.CON", as (native path, UTF-8 name).
std::vector<std::pair<std::string, std::string>> TemplateFilesOf(const std::string& Folder) {
  std::string maskText;
  // The search mask is passed on in code page 1252, so a folder name that cannot be written in it
  // ends as a read error.
  if (!os::Utf8ToCp1252(Folder + kTemplateMask, maskText))
    throw TTemplateReadError(TemplateReadMessage(Folder));
  std::vector<os::TFoundFile> found;
  if (!os::FindFiles(maskText, found)) {
    // ENOENT is taken as nothing found and gives an empty list; other failures are reported. errno
    // has to be tested right after FindFiles, before another call can change it.
    if (errno == ENOENT) return {};
    throw TTemplateReadError(TemplateReadMessage(Folder));
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (const os::TFoundFile& f : found) {
    // A folder whose own name ends in .CON matches the mask too, but is not a template.
    if (f.Attributes.IsFolder) continue;
    // Found names come back in code page 1252 and are converted to UTF-8 before they are joined to
    // the folder or shown.
    const std::string name = os::Cp1252ToUtf8(f.Name);
    files.emplace_back(TemplateNativePath(Folder + name), name);
  }
  return files;
}

}  // namespace

// A kind outside the table gives an empty name instead of reading past its end.
std::string TemplateKindName(int Kind) {
  return Kind >= 0 && Kind < kTemplateKinds ? kTemplateKindNames[static_cast<std::size_t>(Kind)] : "";
}

// The record starts as zeros, so bytes that no field covers are the same in every save.
// TipoComprobante is stored in one byte and comes back intact only between 0 and 255.
TTemplateRecord EncodeCabecera(const RegCabeceraComprobante& Cabecera) {
  TTemplateRecord r{};
  r[0] = kRegistroCabecera;
  r[kCabTipo] = static_cast<std::uint8_t>(Cabecera.TipoComprobante);
  r[kCabActivo] = Cabecera.Activo ? 1 : 0;
  rb::PutShortString(r.data() + kCabDescripcion, 246, Cabecera.Descripcion);
  rb::PutInt32(r.data() + kCabOpcionCaja, Cabecera.OpcionCaja);
  rb::PutInt32(r.data() + kCabCodigoCaja, Cabecera.CodigoCaja);
  r[kCabFiltroPago] = Cabecera.FiltroPago;
  for (std::size_t i = 0; i < kDetailTextLines; ++i)
    rb::PutShortString(r.data() + kCabDetalle + kCabDetalleSlot * i, 100, Cabecera.Detalle[i]);
  rb::PutShortString(r.data() + kCabPrefijo, 10, Cabecera.Prefijo);
  r[kCabDetallar] = Cabecera.DetallarMovimientos ? 1 : 0;
  rb::PutDouble(r.data() + kCabFecha, Cabecera.FechaActualizacion);
  return r;
}

// The record type byte is not tested here. DecodePlantilla tests it before calling, while the
// folder scans rely on the header being the first record, where EncodePlantilla puts it.
RegCabeceraComprobante DecodeCabecera(std::span<const std::uint8_t, kTemplateRecordSize> Record) {
  RegCabeceraComprobante c;
  c.TipoComprobante = Record[kCabTipo];
  c.Activo = Record[kCabActivo] != 0;
  c.Descripcion = rb::GetShortString(Record.data() + kCabDescripcion, 246);
  c.OpcionCaja = rb::GetInt32(Record.data() + kCabOpcionCaja);
  c.CodigoCaja = rb::GetInt32(Record.data() + kCabCodigoCaja);
  c.FiltroPago = Record[kCabFiltroPago];
  for (std::size_t i = 0; i < kDetailTextLines; ++i)
    c.Detalle[i] = rb::GetShortString(Record.data() + kCabDetalle + kCabDetalleSlot * i, 100);
  c.Prefijo = rb::GetShortString(Record.data() + kCabPrefijo, 10);
  c.DetallarMovimientos = Record[kCabDetallar] != 0;
  c.FechaActualizacion = rb::GetDouble(Record.data() + kCabFecha);
  return c;
}

// Gives the data of a line without the record type byte, so the offsets are one less than in the
// file: the side at 1296 here is byte 1297 of the record.
std::array<std::uint8_t, kNodoCuentaSize> EncodeNodoCuenta(const TNodoCuenta& Linea) {
  std::array<std::uint8_t, kNodoCuentaSize> d{};
  rb::PutInt32(d.data() + kNodOperacion, Linea.IndiceOperacion);
  rb::PutShortString(d.data() + kNodTextoOperacion, 255, Linea.TextoOperacion);
  rb::PutInt32(d.data() + kNodAcumulado, Linea.IndiceAcumulado);
  rb::PutShortString(d.data() + kNodTextoAcumulado, 255, Linea.TextoAcumulado);
  rb::PutInt32(d.data() + kNodOrigen, Linea.IndiceOrigen);
  rb::PutShortString(d.data() + kNodTextoOrigen, 255, Linea.TextoOrigen);
  rb::PutShortString(d.data() + kNodCuenta, 255, Linea.CuentaGeneral);
  rb::PutShortString(d.data() + kNodDescripcion, 255, Linea.DescripcionCuenta);
  rb::PutInt32(d.data() + kNodIdRenglon, Linea.IdRenglon);
  d[kNodLado] = Linea.Lado;
  rb::PutDouble(d.data() + kNodMonto, Linea.MontoCalculado);
  d[kNodMontoCero] = Linea.MontoCero ? 1 : 0;
  rb::PutInt32(d.data() + kNodFormaPago, Linea.CodigoFormaPago);
  return d;
}

// Must read the same offsets and text lengths that EncodeNodoCuenta writes. A flag byte counts as
// true for any value but 0.
TNodoCuenta DecodeNodoCuenta(std::span<const std::uint8_t, kNodoCuentaSize> Data) {
  TNodoCuenta n;
  n.IndiceOperacion = rb::GetInt32(Data.data() + kNodOperacion);
  n.TextoOperacion = rb::GetShortString(Data.data() + kNodTextoOperacion, 255);
  n.IndiceAcumulado = rb::GetInt32(Data.data() + kNodAcumulado);
  n.TextoAcumulado = rb::GetShortString(Data.data() + kNodTextoAcumulado, 255);
  n.IndiceOrigen = rb::GetInt32(Data.data() + kNodOrigen);
  n.TextoOrigen = rb::GetShortString(Data.data() + kNodTextoOrigen, 255);
  n.CuentaGeneral = rb::GetShortString(Data.data() + kNodCuenta, 255);
  n.DescripcionCuenta = rb::GetShortString(Data.data() + kNodDescripcion, 255);
  n.IdRenglon = rb::GetInt32(Data.data() + kNodIdRenglon);
  n.Lado = Data[kNodLado];
  n.MontoCalculado = rb::GetDouble(Data.data() + kNodMonto);
  n.MontoCero = Data[kNodMontoCero] != 0;
  n.CodigoFormaPago = rb::GetInt32(Data.data() + kNodFormaPago);
  return n;
}

// Puts the type byte in front of the line's data; the rest of the record stays zero.
TTemplateRecord EncodeLinea(const TNodoCuenta& Linea) {
  TTemplateRecord r{};
  r[0] = kRegistroLinea;
  const auto data = EncodeNodoCuenta(Linea);
  std::memcpy(r.data() + 1, data.data(), data.size());
  return r;
}

// Steps over the type byte, so that the offsets of EncodeNodoCuenta apply again.
TNodoCuenta DecodeLinea(std::span<const std::uint8_t, kTemplateRecordSize> Record) {
  return DecodeNodoCuenta(Record.subspan<1, kNodoCuentaSize>());
}

// IdRenglon is what ties a detail to its line. The texts take 256 bytes with their length byte,
// which puts Codigo at 5 and Cuenta at 5 + 256 = 261.
TTemplateRecord EncodeDetalle(const TNodoParticular& Detalle) {
  TTemplateRecord r{};
  r[0] = kRegistroDetalle;
  rb::PutInt32(r.data() + kDetIdRenglon, Detalle.IdRenglon);
  rb::PutShortString(r.data() + kDetCodigo, 255, Detalle.Codigo);
  rb::PutShortString(r.data() + kDetCuenta, 255, Detalle.Cuenta);
  return r;
}

TNodoParticular DecodeDetalle(std::span<const std::uint8_t, kTemplateRecordSize> Record) {
  TNodoParticular d;
  d.IdRenglon = rb::GetInt32(Record.data() + kDetIdRenglon);
  d.Codigo = rb::GetShortString(Record.data() + kDetCodigo, 255);
  d.Cuenta = rb::GetShortString(Record.data() + kDetCuenta, 255);
  return d;
}

std::string EncodePlantilla(const TPlantillaComprobante& Plantilla) {
  std::string bytes;
  const auto append = [&bytes](const TTemplateRecord& r) { bytes.append(r.begin(), r.end()); };
  append(EncodeCabecera(Plantilla.Cabecera));
  for (const TNodoCuenta& linea : Plantilla.Lineas) {
    append(EncodeLinea(linea));
    for (const TNodoParticular& detalle : Plantilla.Detalles)
      if (detalle.IdRenglon == linea.IdRenglon) append(EncodeDetalle(detalle));
  }
  return bytes;
}

// Adds to Into without clearing it. An import uses this to append lines and details to an open
// template whose header stays as it was; for a plain load the caller has to pass an empty
// template.
void DecodePlantilla(std::span<const std::uint8_t> Bytes, TPlantillaComprobante& Into, bool Import) {
  std::size_t at = 0;
  // Only whole records are taken; a shorter rest is left for the check after the loop.
  for (; at + kTemplateRecordSize <= Bytes.size(); at += kTemplateRecordSize) {
    const auto record = Bytes.subspan(at).first<kTemplateRecordSize>();
    switch (record[0]) {
      case kRegistroCabecera:
        if (!Import) Into.Cabecera = DecodeCabecera(record);
        break;
      case kRegistroLinea: Into.Lineas.push_back(DecodeLinea(record)); break;
      case kRegistroDetalle: Into.Detalles.push_back(DecodeDetalle(record)); break;
      // Records of an unknown type are skipped without an error.
      default: break;
    }
  }
  // Left-over bytes mean the file was cut or is not a template. The whole records before them are
  // already in Into by now, so the caller must not use it after this error. An empty input passes
  // and leaves Into unchanged.
  if (at != Bytes.size()) throw TTemplateReadError(TemplateReadMessage(""));
}

// The parts are joined as they are, so Folder must already end in a separator.
std::string TemplateFileName(const std::string& Folder, const std::string& Descripcion) {
  return Folder + Descripcion + kTemplateExtension;
}

// Cuts at the first dot, not the last: "Ventas.2.CON" gives "Ventas". A name without a dot is
// returned whole.
std::string TemplateListName(const std::string& FileName) { return FileName.substr(0, FileName.find('.')); }

// Reads the whole file before decoding, so an open or read error leaves Into untouched, while a
// decoding error may leave it partly filled.
void LoadTemplate(const std::string& FileName, TPlantillaComprobante& Into, bool Import) {
  os::TOSFile file;
  if (!file.Open(TemplateNativePath(FileName), true, false, true))
    throw TTemplateReadError(TemplateReadMessage(FileName));
  const std::int64_t size = file.Size();
  if (size < 0) throw TTemplateReadError(TemplateReadMessage(FileName));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file skips the read and decodes to nothing; otherwise a short read is an error.
  if (size > 0 && file.Read(bytes.data(), size, 0) != size) throw TTemplateReadError(TemplateReadMessage(FileName));
  try {
    DecodePlantilla(bytes, Into, Import);
  } catch (const TTemplateReadError&) {
    throw TTemplateReadError(TemplateReadMessage(FileName));
  }
}

// Writes the new content beside the target and swaps it in only when complete, so a failure while
// writing leaves the previous template in place.
void SaveTemplate(const std::string& FileName, const TPlantillaComprobante& Plantilla) {
  const std::string target = TemplateNativePath(FileName);
  const std::string temporary = target + ".nuevo";
  const std::string bytes = EncodePlantilla(Plantilla);
  os::DeleteFile(temporary);  // one left by a save that was cut short
  os::TOSFile file;
  const auto size = static_cast<std::int64_t>(bytes.size());
  // The chain stops at the first step that fails. Sync comes before the replacement so that the
  // new content is on disk when it takes over the name.
  const bool written = file.Create(temporary, true, true) && file.Write(bytes.data(), size, 0) == size && file.Sync();
  // Closed on both paths, before the file is renamed or deleted; some systems refuse either on an
  // open file.
  file.Close();
  if (!written || !os::ReplaceFile(temporary, target)) {
    // Removes the partial copy, so that a failed save leaves no stray file behind where it can be
    // deleted.
    os::DeleteFile(temporary);
    throw TTemplateWriteError();
  }
}

bool DeleteTemplate(const std::string& FileName) { return os::DeleteFile(TemplateNativePath(FileName)); }

// A negative Kind lists the templates of all kinds. One file whose header cannot be read ends the
// whole listing with an error naming that file.
std::vector<TNodoFiles> ListTemplates(const std::string& Folder, int Kind) {
  std::vector<TNodoFiles> list;
  for (const auto& [native, name] : TemplateFilesOf(Folder)) {
    const RegCabeceraComprobante header = DecodeCabecera(ReadFirstRecord(native, Folder + name));
    if (Kind >= 0 && header.TipoComprobante != Kind) continue;
    TNodoFiles node;
    node.Descripcion = header.Descripcion;
    node.Tipo = header.TipoComprobante;
    node.FechaActualizacion = header.FechaActualizacion;
    // The name is kept without its folder, so the caller has to add the folder again to open the
    // file.
    node.Archivo = name;
    node.Activo = header.Activo;
    list.push_back(std::move(node));
  }
  return list;
}

// Keeps the latest date among the purchase templates and among the sales templates; other kinds
// are passed over. Like ListTemplates, it fails as a whole on one unreadable header.
TFechasContabilizadas ReadFechasContabilizadas(const std::string& Folder) {
  TFechasContabilizadas fechas;
  for (const auto& [native, name] : TemplateFilesOf(Folder)) {
    const RegCabeceraComprobante header = DecodeCabecera(ReadFirstRecord(native, Folder + name));
    // Written as a negated test so that a NaN date is skipped together with zero and negative
    // ones, and cannot reach std::max.
    if (!(header.FechaActualizacion > 0)) continue;
    if (header.TipoComprobante == kComprobanteCompras)
      fechas.Compras = std::max(fechas.Compras, header.FechaActualizacion);
    else if (header.TipoComprobante == kComprobanteVentas)
      fechas.Ventas = std::max(fechas.Ventas, header.FechaActualizacion);
  }
  return fechas;
}

// Both dates are cut to whole days, so the time of day does not count: with a posted date of
// 40250.25, a document at 40250.9 is posted and one at 40251 is not. A side without a posted date,
// or a kind other than purchases and sales, gives false.
bool YaContabilizado(const TFechasContabilizadas& Fechas, int Kind, double Fecha) {
  const double hasta = Kind == kComprobanteCompras ? Fechas.Compras : Kind == kComprobanteVentas ? Fechas.Ventas : 0;
  return hasta > 0 && std::floor(Fecha) <= std::floor(hasta);
}

}  // namespace tarvel::maintenance
