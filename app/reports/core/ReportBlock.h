#pragma once
// The common part of a report library's parameter block (RegDllData.h),
// written from the session's values.
//
// One writer serves every filler; each selects its variant:
// - the designer launcher (FillDllData) writes the designer column: the
//   third address line, no history prefix and no export name;
// - a report window writes the windows column, and the "some windows"
//   groups its own report asks for (TCommonPartOptions::Extra).
// Bytes no variant writes keep the library's values.
//
// TSessionBlockValues is a snapshot of the program-wide values the block
// carries; CurrentSessionValues() takes it from the shell's settings, so
// the writer itself reads no global and tests can hand it any values.

#include <array>
#include <cstdint>
#include <string>

#include "platform/suite/RegDllData.h"

namespace tarvel::reports {

struct TSessionBlockValues {
  // Folders (path texts, each ending in "\").
  std::string PrefijoEmpresa, DirectorioBase, DirectorioDatosDefecto, DirectorioDatos, DirectorioTablasHistoria,
      PrefijoHistoria, DirectorioFormas, DirectorioSistema, DirectorioPrograma, DirectorioLocal, DirectorioReportes,
      DirectorioFormatos, DirectorioIconos, DirectorioContable, EmpresaContable, CodigoEmpresaContable, SufijoTabla;
  // The user.
  bool ForcePreview = false, HidePrinter = false, PrinterSetup = false, BoldEncabezados = false;
  bool FlagMonedas = false, Activar3D = false;
  std::string CodigoUsuario, NombreUsuario;
  // The company.
  std::string MonedaDefecto;  // empty when not in the currency table
  std::string NombreEmpresa, Direccion1, Direccion2, Direccion3, Telefonos, Representante, Rif, Nit;
  std::string IdentidadFiscal1, IdentidadFiscal2;
  int DecimalesCantidad = 2, DecimalesDefecto = 2;
  bool AjusteDetallado = false, ActivarImpuesto1 = false, Impuesto1Porcentaje = false;
  bool SumarFleteImp1Compras = false, SumarFleteImp1Ventas = false;
  std::string Impuesto1, Impuesto2;
  bool ActivarImpuesto2 = false, Impuesto2Porcentaje = false;
  bool SumarFleteImp2Compras = false, SumarFleteImp2Ventas = false;
  bool ContribuyenteEspecial = false, SerialesXDeposito = false;
  std::array<std::string, 6> NombresPrecio;
  std::string FechaTrabajo, FechaInicioPeriodo, FechaFinalPeriodo;
  bool FechaMesPrimero = false;
  std::string FormatoFecha = "dd/mm/yyyy";
  int TipoCosto = 0;
};

// The session's values now (shell settings, company header, label
// captions).
TSessionBlockValues CurrentSessionValues();

// The "some windows" groups of the common part.
enum TExtraFields : unsigned {
  kExtraAccounting = 1u << 0,     // 3328, 3584, 3840
  kExtraFiscalLabels = 1u << 1,   // 6151, 6407
  kExtraTaxDetails = 1u << 2,     // 9236-9238, 9496-9498, 9755
  kExtraPriceNames = 1u << 3,     // 9756 + 256 k
  kExtraFiscalPeriod = 1u << 4,   // 11548, 11804
  kExtraSerials = 1u << 5,        // 12063
  kExtraCostKind = 1u << 6,       // 12321
};

struct TCommonPartOptions {
  bool Designer = false;         // the designer column instead of the windows column
  unsigned Extra = 0;            // TExtraFields of this report
  bool EmptyUserFirst = false;   // the designer and the category window
  bool WriteFlagMonedas = true;  // every window but the category window
};

// Writes the common part. Throws ERegDllDataText when a text has no
// Windows-1252 form (the block is then partly written; the caller does not
// run the report).
void WriteCommonPart(suite::TRegDllData& Block, const TSessionBlockValues& Values, const TCommonPartOptions& Options);

}  // namespace tarvel::reports
