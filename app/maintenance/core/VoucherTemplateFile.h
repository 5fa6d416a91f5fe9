#pragma once
// The voucher template file: one "<description>.CON" per template in the
// company data folder (DirectorioBase + DirectorioDatos), telling the
// accounting package how the operations of one area become one voucher.
//
// The file is a run of fixed 2,400-byte records (RegPlantillaComprobante),
// no file header, no trailer. Byte 0 of each record is its type: 0 header,
// 1 line, 2 detail. Record 1 is the header; then each line followed by the
// details whose line identifier is the line's. Every byte no field covers
// is 0. Integers are int32 little-endian; a flag is one byte 0/1; a date is
// an IEEE double day count (day 0 = 30/12/1899, 0 = no date); string[n] is
// a length byte and n bytes of Windows-1252 text (zeros after the text).
// Read, a length byte larger than n gives n characters: nothing is read
// beyond the field.
//
// Header (type 0)
//   offset width field
//   1      1     TipoComprobante (kind 0..5, see kTemplateKindNames)
//   2      1     Activo (flag)
//   3      247   Descripcion, string[246]
//   250    4     OpcionCaja: kind 5 only, 0 all registers, 1 the main one,
//                2+ a register of SCajaMaestro (list position)
//   254    4     CodigoCaja: FMC_CODE of that register when OpcionCaja >= 2
//   258    1     FiltroPago: 0 all; kinds 1, 2: 1 cash, 2 credit;
//                kind 4: 1 "Egreso", 2 "Gasto"
//   259    505   Detalle: 5 x string[100], slot i at 259 + 101 i
//   764    1616  reserved
//   2380   11    Prefijo, string[10]
//   2391   1     DetallarMovimientos (flag; always 1 for kind 5)
//   2392   8     FechaActualizacion (date): posted to accounting up to
//
// Line (type 1): bytes 1..1407 are the 1,407 data bytes of TNodoCuenta
//   1    4   IndiceOperacion          781  256 CuentaGeneral, string[255]
//   5    256 TextoOperacion           1037 256 DescripcionCuenta
//   261  4   IndiceAcumulado (0 General) 1293 4 IdRenglon
//   265  256 TextoAcumulado           1297 1   Lado: 0 debit, 1 credit
//   521  4   IndiceOrigen             1298 8   MontoCalculado (double)
//   525  256 TextoOrigen              1306 37  reserved
//   1343 1   MontoCero (flag)         1344 4   CodigoFormaPago (PG_CODE)
//   1348 1052 reserved
//
// Detail (type 2)
//   1    4   IdRenglon of its line
//   5    256 Codigo of the element, string[255]
//   261  256 Cuenta of the element, string[255]
//   517  1883 reserved
//
// Embedded in the files the accounting package reads: do not change.
//
// Errors: a read that fails, or a file whose length is no multiple of
// 2,400 (its last record is short), throws TTemplateReadError; a save that
// fails throws TTemplateWriteError ("El comprobante no puede ser
// guardado"). Texts in memory are UTF-8.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/shell/core/Exceptions.h"

namespace tarvel::maintenance {

inline constexpr std::size_t kTemplateRecordSize = 2400;
inline constexpr std::size_t kNodoCuentaSize = 1407;
inline constexpr const char* kTemplateExtension = ".CON";
inline constexpr const char* kTemplateMask = "*.CON";
inline constexpr const char* kTemplateNotSaved = "El comprobante no puede ser guardado";

enum TTipoRegistroPlantilla : std::uint8_t { kRegistroCabecera = 0, kRegistroLinea = 1, kRegistroDetalle = 2 };

// The kinds, in kind order (TipoComprobante 0..5).
enum TTipoComprobante : int {
  kComprobanteInventario = 0,
  kComprobanteCompras = 1,
  kComprobanteVentas = 2,
  kComprobanteCxC = 3,
  kComprobanteCxP = 4,
  kComprobanteCajaChica = 5,
};
inline constexpr int kTemplateKinds = 6;
inline constexpr std::array<const char*, kTemplateKinds> kTemplateKindNames = {
    "Inventario", "Compras", "Ventas", "Cuentas x Cobrar", "Cuentas x Pagar", "Caja Chica"};
// The kind's name; empty outside 0..5.
std::string TemplateKindName(int Kind);

inline constexpr int kDetailTextLines = 5;

struct RegCabeceraComprobante {
  int TipoComprobante = 0;
  bool Activo = false;
  std::string Descripcion;  // at most 246 characters stored
  std::int32_t OpcionCaja = 0;
  std::int32_t CodigoCaja = 0;
  std::uint8_t FiltroPago = 0;
  std::array<std::string, kDetailTextLines> Detalle;  // at most 100 each
  std::string Prefijo;  // at most 10 stored
  bool DetallarMovimientos = false;
  double FechaActualizacion = 0;
  bool operator==(const RegCabeceraComprobante&) const = default;
};

// One line of a template: the editor's TNodoCuenta.
struct TNodoCuenta {
  std::int32_t IndiceOperacion = 0;
  std::string TextoOperacion;  // texts: at most 255 characters stored
  std::int32_t IndiceAcumulado = 0;
  std::string TextoAcumulado;
  std::int32_t IndiceOrigen = 0;
  std::string TextoOrigen;
  std::string CuentaGeneral;  // without the chart's separators; may be empty
  std::string DescripcionCuenta;
  std::int32_t IdRenglon = 0;
  std::uint8_t Lado = 0;  // 0 "Débito", 1 "Crédito"
  double MontoCalculado = 0;
  bool MontoCero = false;
  std::int32_t CodigoFormaPago = 0;
  bool operator==(const TNodoCuenta&) const = default;
};

// One account of an element of a line's accumulation.
struct TNodoParticular {
  std::int32_t IdRenglon = 0;
  std::string Codigo;
  std::string Cuenta;
  bool operator==(const TNodoParticular&) const = default;
};

// A listed template file, from its header.
struct TNodoFiles {
  std::string Descripcion;
  int Tipo = 0;
  double FechaActualizacion = 0;
  std::string Archivo;  // the file name as found (UTF-8), without folder
  bool Activo = false;
};

// A whole template as the editor holds it: the header, the lines in the
// editor's order, and the details of every line in one list.
struct TPlantillaComprobante {
  RegCabeceraComprobante Cabecera;
  std::vector<TNodoCuenta> Lineas;
  std::vector<TNodoParticular> Detalles;
};

class TTemplateReadError : public shell::ErrorHandles {
  using shell::ErrorHandles::ErrorHandles;
};
class TTemplateWriteError : public shell::ErrorHandles {
 public:
  TTemplateWriteError() : shell::ErrorHandles(kTemplateNotSaved) {}
};

using TTemplateRecord = std::array<std::uint8_t, kTemplateRecordSize>;

// One record each (REQUIRES for Decode: Record holds 2,400 bytes; the type
// byte is not checked).
TTemplateRecord EncodeCabecera(const RegCabeceraComprobante& Cabecera);
RegCabeceraComprobante DecodeCabecera(std::span<const std::uint8_t, kTemplateRecordSize> Record);
// The 1,407 data bytes of a line, as the line record holds them at 1.
std::array<std::uint8_t, kNodoCuentaSize> EncodeNodoCuenta(const TNodoCuenta& Linea);
TNodoCuenta DecodeNodoCuenta(std::span<const std::uint8_t, kNodoCuentaSize> Data);
TTemplateRecord EncodeLinea(const TNodoCuenta& Linea);
TNodoCuenta DecodeLinea(std::span<const std::uint8_t, kTemplateRecordSize> Record);
TTemplateRecord EncodeDetalle(const TNodoParticular& Detalle);
TNodoParticular DecodeDetalle(std::span<const std::uint8_t, kTemplateRecordSize> Record);

// The whole file: the header, then each line and the details whose
// IdRenglon is the line's, in the order of Detalles.
std::string EncodePlantilla(const TPlantillaComprobante& Plantilla);
// Applies a file's records to Into: a header replaces Into.Cabecera (not
// when Import: importing another template's lines keeps the header being
// edited), a line is appended to Lineas, a detail to Detalles; other types
// are skipped. Throws TTemplateReadError when Bytes' length is no multiple
// of 2,400 (after applying the whole records before the short one).
void DecodePlantilla(std::span<const std::uint8_t> Bytes, TPlantillaComprobante& Into, bool Import = false);

// Path texts (UTF-8, "\"-delimited): Folder ends with a delimiter.
// The template's file: Folder + Descripcion + ".CON".
std::string TemplateFileName(const std::string& Folder, const std::string& Descripcion);
// The list name of a file name: the name up to its first ".".
std::string TemplateListName(const std::string& FileName);

// Reads the file whole into Into (see DecodePlantilla). Throws
// TTemplateReadError when it cannot be opened or read.
void LoadTemplate(const std::string& FileName, TPlantillaComprobante& Into, bool Import = false);
// Writes the template to FileName: the records go to a new file beside it
// which then replaces the old one in one step, so a failed or interrupted
// save leaves the old template whole. Throws TTemplateWriteError.
void SaveTemplate(const std::string& FileName, const TPlantillaComprobante& Plantilla);
// Deletes a template's file; false when it could not be deleted.
bool DeleteTemplate(const std::string& FileName);

// The templates of Folder: every ordinary file matching "*.CON" (letter
// case aside), read by its first record only, in name order. Kind >= 0
// keeps only the files whose header has that kind. Throws
// TTemplateReadError when the folder cannot be listed or a header cannot
// be read (a file shorter than one record).
std::vector<TNodoFiles> ListTemplates(const std::string& Folder, int Kind = -1);

// Up to which dates purchases and sales have been carried to accounting:
// for kinds 1 ("Compras") and 2 ("Ventas"), the latest FechaActualizacion
// above 0 among the headers of Folder's "*.CON" files (0: none). Neither
// the record type nor the active flag is looked at. Throws as
// ListTemplates.
struct TFechasContabilizadas {
  double Compras = 0;
  double Ventas = 0;
};
TFechasContabilizadas ReadFechasContabilizadas(const std::string& Folder);
// Whether a purchase (Kind 1) or a sales invoice (Kind 2) dated Fecha has
// been carried to accounting: dated on or before its kind's date. Any
// other kind: false (returns are not tested; the caller does not ask).
bool YaContabilizado(const TFechasContabilizadas& Fechas, int Kind, double Fecha);

}  // namespace tarvel::maintenance
