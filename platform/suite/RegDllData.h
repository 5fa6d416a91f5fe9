#pragma once
// RegDllData: the parameter block a report library hands to the program.
//
// The block belongs to the library (GetDllData stores its address in the
// caller's pointer variable); the program writes the session data and the
// report options into it, then calls RunReport. It is one flat block of
// kRegDllDataSize bytes; numbers are little-endian.
//
// Text slots (kTextSlot bytes wide): a length byte and up to 255
// characters in Windows-1252 (the suite's ANSI code page). A text from a
// longer string is cut to 255 characters; text with no Windows-1252 form is
// refused (ERegDllDataText), never replaced. Every access checks its
// offset: a slot or number that would reach past the block throws
// std::out_of_range before anything is written.
//
// The common part's offsets are listed in RegDllDataLayout below: they are
// what the suite's libraries read, embedded in the block's layout: do not
// change them.
//
// Threads: none of its own; a block is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ui/PrintErrors.h"

namespace tarvel::suite {

inline constexpr std::size_t kRegDllDataSize = 32 * 1024;
inline constexpr std::size_t kTextSlot = 256;
inline constexpr std::size_t kTextSlotMaxChars = 255;

// Text that has no Windows-1252 form (or is not valid UTF-8).
class ERegDllDataText : public ui::EPrintError {
 public:
  explicit ERegDllDataText(const std::string& UserText) : ui::EPrintError(UserText) {}
};

// The common part of the block (offsets in bytes). Persisted layout: do
// not change.
namespace RegDllDataLayout {
inline constexpr std::size_t PrefijoEmpresa = 0;
inline constexpr std::size_t DirectorioBase = 256;
inline constexpr std::size_t DirectorioDatosDefecto = 512;
inline constexpr std::size_t DirectorioDatos = 768;
inline constexpr std::size_t DirectorioTablasHistoria = 1024;
inline constexpr std::size_t PrefijoHistoria = 1280;
inline constexpr std::size_t DirectorioFormas = 1536;
inline constexpr std::size_t DirectorioSistema = 1792;
inline constexpr std::size_t DirectorioPrograma = 2048;
inline constexpr std::size_t DirectorioLocal = 2304;
inline constexpr std::size_t DirectorioReportes = 2560;
inline constexpr std::size_t DirectorioFormatos = 2816;
inline constexpr std::size_t DirectorioIconos = 3072;
inline constexpr std::size_t DirectorioContabilidad = 3328;
inline constexpr std::size_t EmpresaContable = 3584;
inline constexpr std::size_t CodigoEmpresaContable = 3840;
inline constexpr std::size_t SufijoTabla = 4096;
inline constexpr std::size_t ForcePreview = 4356;
inline constexpr std::size_t HidePrinter = 4357;   // 1: the user may print and export
inline constexpr std::size_t PrinterSetup = 4358;  // 1: the user may choose the printer
inline constexpr std::size_t MonedaDefecto = 4359;
inline constexpr std::size_t NombreEmpresa = 4615;
inline constexpr std::size_t Direccion1 = 4871;
inline constexpr std::size_t Direccion2 = 5127;
inline constexpr std::size_t Direccion3 = 5383;
inline constexpr std::size_t Telefonos = 5639;
inline constexpr std::size_t Representante = 5895;
inline constexpr std::size_t EtiquetaIdentidad1 = 6151;
inline constexpr std::size_t EtiquetaIdentidad2 = 6407;
inline constexpr std::size_t Rif = 6663;
inline constexpr std::size_t Nit = 6919;
inline constexpr std::size_t ExportFileName = 7175;
inline constexpr std::size_t BoldEncabezados = 7431;
inline constexpr std::size_t AlwaysZero = 7432;
inline constexpr std::size_t DecimalesCantidad = 7433;  // 32-bit
inline constexpr std::size_t DecimalesDefecto = 7437;   // 32-bit
inline constexpr std::size_t CodigoUsuario = 7441;
inline constexpr std::size_t NombreUsuario = 7697;
inline constexpr std::size_t TituloReporte = 7953;
inline constexpr std::size_t AjusteDetallado = 9234;
inline constexpr std::size_t ActivarImpuesto1 = 9235;
inline constexpr std::size_t Impuesto1Porcentaje = 9236;
inline constexpr std::size_t SumarFleteImp1Compras = 9237;
inline constexpr std::size_t SumarFleteImp1Ventas = 9238;
inline constexpr std::size_t Impuesto1 = 9239;
inline constexpr std::size_t ActivarImpuesto2 = 9495;
inline constexpr std::size_t Impuesto2Porcentaje = 9496;
inline constexpr std::size_t SumarFleteImp2Compras = 9497;
inline constexpr std::size_t SumarFleteImp2Ventas = 9498;
inline constexpr std::size_t Impuesto2 = 9499;
inline constexpr std::size_t ContribuyenteEspecial = 9755;
inline constexpr std::size_t NombrePrecio1 = 9756;  // + 256 * k, k = 0..5
inline constexpr std::size_t FechaTrabajo = 11292;
inline constexpr std::size_t FechaInicioPeriodo = 11548;
inline constexpr std::size_t FechaFinalPeriodo = 11804;
inline constexpr std::size_t FlagMonedas = 12060;
inline constexpr std::size_t Sin3D = 12061;     // complement of Activar3D
inline constexpr std::size_t Activar3D = 12062;
inline constexpr std::size_t SerialesXDeposito = 12063;
inline constexpr std::size_t FechaMesPrimero = 12064;
inline constexpr std::size_t FormatoFecha = 12065;
inline constexpr std::size_t TipoCosto = 12321;
inline constexpr std::size_t ReportSpecific = 12322;
// The designer's part: current captions of five menu items.
inline constexpr std::size_t MenuClientes = 12322;
inline constexpr std::size_t MenuProveedores = 12578;
inline constexpr std::size_t MenuProveedores2 = 13346;
inline constexpr std::size_t MenuBancos = 13602;
inline constexpr std::size_t MenuConceptos = 14370;
inline constexpr std::size_t MenuBeneficiarios = 14626;
// The screen-layout designer's part (the users window fills it): the
// tax bytes 9236-9238 and 9496-9498 hold two 16-bit values per tax there.
inline constexpr std::size_t LayoutImpuesto1ValorA = 9236;  // 16-bit
inline constexpr std::size_t LayoutImpuesto1ValorB = 9238;  // 16-bit
inline constexpr std::size_t LayoutImpuesto2ValorA = 9496;  // 16-bit
inline constexpr std::size_t LayoutImpuesto2ValorB = 9498;  // 16-bit
inline constexpr std::size_t LayoutMenuDepositos = 15138;
inline constexpr std::size_t LayoutCodigoUsuario = 21806;   // 32-bit
}  // namespace RegDllDataLayout

// A view on a block the caller does not own (the library's).
class TRegDllData {
 public:
  // REQUIRES: Block holds at least kRegDllDataSize bytes and outlives this.
  explicit TRegDllData(std::uint8_t* Block) : FBlock(Block) {}

  std::uint8_t* Data() const { return FBlock; }
  std::span<const std::uint8_t> Bytes() const { return {FBlock, kRegDllDataSize}; }

  // Writes UTF-8 text as a Windows-1252 slot, cut at 255 characters.
  // Throws ERegDllDataText when the text has no such form (the slot is left
  // as it was).
  void WriteText(std::size_t Offset, std::string_view Utf8);
  // Writes text that is already Windows-1252 bytes, cut at 255.
  void WriteRawText(std::size_t Offset, std::string_view Cp1252);
  void WriteByte(std::size_t Offset, std::uint8_t Value);
  void WriteBool(std::size_t Offset, bool Value) { WriteByte(Offset, Value ? 1 : 0); }
  void WriteInt16(std::size_t Offset, std::int16_t Value);
  void WriteInt32(std::size_t Offset, std::int32_t Value);

  // The slot's text as UTF-8 (the length byte bounds it).
  std::string ReadText(std::size_t Offset) const;
  std::string ReadRawText(std::size_t Offset) const;
  std::uint8_t ReadByte(std::size_t Offset) const;
  bool ReadBool(std::size_t Offset) const { return ReadByte(Offset) != 0; }
  std::int16_t ReadInt16(std::size_t Offset) const;
  std::int32_t ReadInt32(std::size_t Offset) const;

 private:
  static void Check(std::size_t Offset, std::size_t Width);
  std::uint8_t* FBlock;
};

}  // namespace tarvel::suite
