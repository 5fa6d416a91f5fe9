#include "app/reports/core/ReportBlock.h"

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DataSettings.h"

namespace tarvel::reports {

namespace L = suite::RegDllDataLayout;

TSessionBlockValues CurrentSessionValues() {
  using namespace shell;
  const TFolderSettings& f = FolderSettings();
  const TSessionSettings& s = SessionSettings();
  const TSessionUser& u = SessionUser();
  const TCommonSettings& c = CommonSettings();
  const TCompanyHeader& h = CompanyHeader();
  TSessionBlockValues v;
  v.PrefijoEmpresa = f.PrefijoEmpresa;
  v.DirectorioBase = f.DirectorioBase;
  v.DirectorioDatosDefecto = f.DirectorioDatosDefecto;
  v.DirectorioDatos = f.DirectorioDatos;
  v.DirectorioTablasHistoria = f.DirectorioTablasHistoria;
  v.PrefijoHistoria = f.PrefijoHistoria;
  v.DirectorioFormas = f.DirectorioFormas;
  v.DirectorioSistema = f.DirectorioSistema;
  v.DirectorioPrograma = f.DirectorioPrograma;
  v.DirectorioLocal = f.DirectorioLocal;
  v.DirectorioReportes = f.DirectorioReportes;
  v.DirectorioFormatos = f.DirectorioFormatos;
  v.DirectorioIconos = f.DirectorioIconos;
  v.DirectorioContable = f.DirectorioContable;
  v.EmpresaContable = f.EmpresaContable;
  v.CodigoEmpresaContable = f.CodigoEmpresaContable;
  v.SufijoTabla = f.SufijoTabla;
  v.ForcePreview = s.ForcePreview;
  v.HidePrinter = u.HidePrinter;
  v.PrinterSetup = s.PrinterSetup;
  v.BoldEncabezados = s.BoldEncabezados;
  v.FlagMonedas = s.FlagMonedas;
  v.Activar3D = u.Activar3D;
  v.CodigoUsuario = u.UserCode;
  v.NombreUsuario = s.NombreUsuario;
  v.MonedaDefecto = s.MonedaDefecto;
  v.NombreEmpresa = h.NombreEmpresa;
  v.Direccion1 = h.EmpresaDireccion1;
  v.Direccion2 = h.EmpresaDireccion2;
  v.Direccion3 = h.EmpresaDireccion3;
  v.Telefonos = h.EmpresaTelefonos;
  v.Representante = h.EmpresaRepresentante;
  v.Rif = h.EmpresaRif;
  v.Nit = h.EmpresaNit;
  v.IdentidadFiscal1 = s.IdentidadFiscal1;
  v.IdentidadFiscal2 = s.IdentidadFiscal2;
  v.DecimalesCantidad = c.DefaultQuantityDecimals;
  v.DecimalesDefecto = c.DefaultAmountDecimals;
  v.AjusteDetallado = s.AjusteDetallado;
  v.ActivarImpuesto1 = c.Tax1Active;
  v.Impuesto1Porcentaje = c.Tax1IsPercentage;
  v.SumarFleteImp1Compras = s.SumarFleteImp1Compras;
  v.SumarFleteImp1Ventas = s.SumarFleteImp1Ventas;
  v.Impuesto1 = s.NombreImpuesto1;
  v.ActivarImpuesto2 = DataSettings().ActivarImpuesto2;
  v.Impuesto2Porcentaje = s.Impuesto2Porcentaje;
  v.SumarFleteImp2Compras = s.SumarFleteImp2Compras;
  v.SumarFleteImp2Ventas = s.SumarFleteImp2Ventas;
  v.Impuesto2 = s.NombreImpuesto2;
  v.ContribuyenteEspecial = s.ContribuyenteEspecial;
  v.SerialesXDeposito = s.SerialesXDeposito;
  for (std::size_t k = 0; k < v.NombresPrecio.size(); ++k) v.NombresPrecio[k] = LabelCaptions()[k];
  v.FechaTrabajo = s.FechaTrabajo;
  v.FechaInicioPeriodo = s.FechaInicioPeriodo;
  v.FechaFinalPeriodo = s.FechaFinPeriodo;
  v.FechaMesPrimero = s.FechaMesPrimero;
  v.FormatoFecha = s.FormatoFecha;
  v.TipoCosto = s.TipoCosto;
  return v;
}

namespace {

// Decimals are stored as bytes in the session (0..255).
std::int32_t ByteRange(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

}  // namespace

void WriteCommonPart(suite::TRegDllData& b, const TSessionBlockValues& v, const TCommonPartOptions& o) {
  // Folders.
  b.WriteText(L::PrefijoEmpresa, v.PrefijoEmpresa);
  b.WriteText(L::DirectorioBase, v.DirectorioBase);
  b.WriteText(L::DirectorioDatosDefecto, v.DirectorioDatosDefecto);
  b.WriteText(L::DirectorioDatos, v.DirectorioDatos);
  b.WriteText(L::DirectorioTablasHistoria, v.DirectorioTablasHistoria);
  if (!o.Designer) b.WriteText(L::PrefijoHistoria, v.PrefijoHistoria);
  b.WriteText(L::DirectorioFormas, v.DirectorioFormas);
  b.WriteText(L::DirectorioSistema, v.DirectorioSistema);
  b.WriteText(L::DirectorioPrograma, v.DirectorioPrograma);
  b.WriteText(L::DirectorioLocal, v.DirectorioLocal);
  b.WriteText(L::DirectorioReportes, v.DirectorioReportes);
  b.WriteText(L::DirectorioFormatos, v.DirectorioFormatos);
  b.WriteText(L::DirectorioIconos, v.DirectorioIconos);
  if (o.Extra & kExtraAccounting) {
    b.WriteText(L::DirectorioContabilidad, v.DirectorioContable);
    b.WriteText(L::EmpresaContable, v.EmpresaContable);
    b.WriteText(L::CodigoEmpresaContable, v.CodigoEmpresaContable);
  }
  b.WriteText(L::SufijoTabla, v.SufijoTabla);
  // The three printing options.
  b.WriteBool(L::ForcePreview, v.ForcePreview);
  b.WriteBool(L::HidePrinter, v.HidePrinter);
  b.WriteBool(L::PrinterSetup, v.PrinterSetup);
  // Working date, month-first flag and date format.
  b.WriteText(L::FechaTrabajo, v.FechaTrabajo);
  b.WriteBool(L::FechaMesPrimero, v.FechaMesPrimero);
  b.WriteText(L::FormatoFecha, v.FormatoFecha);
  // The user: with EmptyUserFirst the code slot is emptied and both are
  // written only for a logged-in user.
  if (o.EmptyUserFirst) {
    b.WriteText(L::CodigoUsuario, "");
    if (!v.CodigoUsuario.empty()) {
      b.WriteText(L::CodigoUsuario, v.CodigoUsuario);
      b.WriteText(L::NombreUsuario, v.NombreUsuario);
    }
  } else {
    b.WriteText(L::CodigoUsuario, v.CodigoUsuario);
    b.WriteText(L::NombreUsuario, v.NombreUsuario);
  }
  // The default currency.
  b.WriteText(L::MonedaDefecto, v.MonedaDefecto);
  // The company.
  b.WriteText(L::NombreEmpresa, v.NombreEmpresa);
  b.WriteText(L::Direccion1, v.Direccion1);
  b.WriteText(L::Direccion2, v.Direccion2);
  if (o.Designer) b.WriteText(L::Direccion3, v.Direccion3);
  b.WriteText(L::Telefonos, v.Telefonos);
  b.WriteText(L::Representante, v.Representante);
  if (o.Extra & kExtraFiscalLabels) {
    b.WriteText(L::EtiquetaIdentidad1, v.IdentidadFiscal1);
    b.WriteText(L::EtiquetaIdentidad2, v.IdentidadFiscal2);
  }
  b.WriteText(L::Rif, v.Rif);
  b.WriteText(L::Nit, v.Nit);
  // Taxes.
  b.WriteBool(L::ActivarImpuesto1, v.ActivarImpuesto1);
  b.WriteText(L::Impuesto1, v.Impuesto1);
  b.WriteBool(L::ActivarImpuesto2, v.ActivarImpuesto2);
  b.WriteText(L::Impuesto2, v.Impuesto2);
  if (o.Extra & kExtraTaxDetails) {
    b.WriteBool(L::Impuesto1Porcentaje, v.Impuesto1Porcentaje);
    b.WriteBool(L::SumarFleteImp1Compras, v.SumarFleteImp1Compras);
    b.WriteBool(L::SumarFleteImp1Ventas, v.SumarFleteImp1Ventas);
    b.WriteBool(L::Impuesto2Porcentaje, v.Impuesto2Porcentaje);
    b.WriteBool(L::SumarFleteImp2Compras, v.SumarFleteImp2Compras);
    b.WriteBool(L::SumarFleteImp2Ventas, v.SumarFleteImp2Ventas);
    b.WriteBool(L::ContribuyenteEspecial, v.ContribuyenteEspecial);
  }
  b.WriteByte(L::AlwaysZero, 0);
  // The 3-D look and its complement.
  b.WriteBool(L::Sin3D, !v.Activar3D);
  b.WriteBool(L::Activar3D, v.Activar3D);
  b.WriteBool(L::BoldEncabezados, v.BoldEncabezados);
  b.WriteInt32(L::DecimalesDefecto, ByteRange(v.DecimalesDefecto));
  b.WriteInt32(L::DecimalesCantidad, ByteRange(v.DecimalesCantidad));
  b.WriteBool(L::AjusteDetallado, v.AjusteDetallado);
  if (o.WriteFlagMonedas) b.WriteBool(L::FlagMonedas, v.FlagMonedas && !v.MonedaDefecto.empty());
  if (o.Extra & kExtraPriceNames)
    for (std::size_t k = 0; k < v.NombresPrecio.size(); ++k) b.WriteText(L::NombrePrecio1 + 256 * k, v.NombresPrecio[k]);
  if (o.Extra & kExtraFiscalPeriod) {
    b.WriteText(L::FechaInicioPeriodo, v.FechaInicioPeriodo);
    b.WriteText(L::FechaFinalPeriodo, v.FechaFinalPeriodo);
  }
  if (o.Extra & kExtraSerials) b.WriteBool(L::SerialesXDeposito, v.SerialesXDeposito);
  if (o.Extra & kExtraCostKind) b.WriteByte(L::TipoCosto, static_cast<std::uint8_t>(ByteRange(v.TipoCosto)));
}

}  // namespace tarvel::reports
