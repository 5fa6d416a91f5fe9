/*
 * Copies the program's current settings into a plain snapshot and writes such a snapshot into the
 * common part of a report library's parameter block. Most slots are rows of two tables that pair
 * an offset with a snapshot member and a condition; one loop per table writes the rows whose
 * condition the caller's options meet. Slots that need a computed value, a clamp or a special rule
 * are written by hand after the loops. A slot whose condition is not met is skipped, not cleared,
 * so its earlier bytes stay.
 */
#include "app/reports/core/ReportBlock.h"

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DataSettings.h"

namespace tarvel::reports {

namespace L = suite::RegDllDataLayout;

// Collects the snapshot from several shell sources, field by field. A new field needs a line here
// as well as a row or a statement in the writer; without the line it would silently keep its
// default from the struct.
TSessionBlockValues CurrentSessionValues() {
  using namespace shell;
  // The references only shorten the reads. The values are copied into v, so a later change of the
  // settings does not reach a snapshot already taken.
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
  // The printing options do not share one source: this one and the 3-D look belong to the user,
  // the other two to the session.
  v.HidePrinter = u.HidePrinter;
  v.PrinterSetup = s.PrinterSetup;
  v.BoldEncabezados = s.BoldEncabezados;
  v.FlagMonedas = s.FlagMonedas;
  v.Activar3D = u.Activar3D;
  v.CodigoUsuario = u.UserCode;
  // The code comes from the session user and the name from the session settings, so both sources
  // must be up to date before the snapshot is taken.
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
  // Decimals and the cost kind are copied as they are; WriteCommonPart brings them into the byte
  // range.
  v.DecimalesCantidad = c.DefaultQuantityDecimals;
  v.DecimalesDefecto = c.DefaultAmountDecimals;
  v.AjusteDetallado = s.AjusteDetallado;
  v.ActivarImpuesto1 = c.Tax1Active;
  v.Impuesto1Porcentaje = c.Tax1IsPercentage;
  v.SumarFleteImp1Compras = s.SumarFleteImp1Compras;
  v.SumarFleteImp1Ventas = s.SumarFleteImp1Ventas;
  v.Impuesto1 = s.NombreImpuesto1;
  // The switch of the second tax has its own source, while that of the first comes from the common
  // settings.
  v.ActivarImpuesto2 = DataSettings().ActivarImpuesto2;
  v.Impuesto2Porcentaje = s.Impuesto2Porcentaje;
  v.SumarFleteImp2Compras = s.SumarFleteImp2Compras;
  v.SumarFleteImp2Ventas = s.SumarFleteImp2Ventas;
  v.Impuesto2 = s.NombreImpuesto2;
  v.ContribuyenteEspecial = s.ContribuyenteEspecial;
  v.SerialesXDeposito = s.SerialesXDeposito;
  // Takes the first six label captions, in order, as price names. The index is not checked against
  // the source, so LabelCaptions() must have at least six entries.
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

using V = TSessionBlockValues;

// Decimals are stored as bytes in the session (0..255).
std::int32_t ByteRange(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// When a slot is written: always, in one column only, or with a "some
// windows" group (a TExtraFields bit).
constexpr unsigned kAlways = 0;
// The two columns use high bits, clear of the group bits 0 to 6. They are conditions for a slot
// and not groups to ask for: setting them in Extra has no effect on the column.
constexpr unsigned kWindowsColumn = 1u << 30;
constexpr unsigned kDesignerColumn = 1u << 31;

// Decides whether a slot is written. The three special conditions are compared by equality before
// the mask is tried. kAlways has to come first, since 0 masked with anything is 0 and would read
// as "not wanted". The column tests come before the mask so that an Extra of ~0u does not open the
// designer column. For a group the bit decides: with Extra 36 (4 + 32) the serials slot (32) is
// written, with Extra 4 it is not.
bool Wanted(unsigned When, const TCommonPartOptions& o) {
  if (When == kAlways) return true;
  if (When == kWindowsColumn) return !o.Designer;
  if (When == kDesignerColumn) return o.Designer;
  return (o.Extra & When) != 0;
}

// One row of the text table. Value is a pointer to member, so the table is constant and is applied
// to whichever snapshot the writer receives.
struct TTextSlot {
  std::size_t Offset;
  std::string V::*Value;
  unsigned When;
};

// The same for Boolean members. The tables are separate because a pointer to member carries the
// member's type and each type has its own write call.
struct TFlagSlot {
  std::size_t Offset;
  bool V::*Value;
  unsigned When;
};

// The text slots taken as they are from the session's values.
constexpr TTextSlot kTextSlots[] = {
    // Folders.
    {L::PrefijoEmpresa, &V::PrefijoEmpresa, kAlways},
    {L::DirectorioBase, &V::DirectorioBase, kAlways},
    {L::DirectorioDatosDefecto, &V::DirectorioDatosDefecto, kAlways},
    {L::DirectorioDatos, &V::DirectorioDatos, kAlways},
    {L::DirectorioTablasHistoria, &V::DirectorioTablasHistoria, kAlways},
    {L::PrefijoHistoria, &V::PrefijoHistoria, kWindowsColumn},
    {L::DirectorioFormas, &V::DirectorioFormas, kAlways},
    {L::DirectorioSistema, &V::DirectorioSistema, kAlways},
    {L::DirectorioPrograma, &V::DirectorioPrograma, kAlways},
    {L::DirectorioLocal, &V::DirectorioLocal, kAlways},
    {L::DirectorioReportes, &V::DirectorioReportes, kAlways},
    {L::DirectorioFormatos, &V::DirectorioFormatos, kAlways},
    {L::DirectorioIconos, &V::DirectorioIconos, kAlways},
    {L::DirectorioContabilidad, &V::DirectorioContable, kExtraAccounting},
    {L::EmpresaContable, &V::EmpresaContable, kExtraAccounting},
    {L::CodigoEmpresaContable, &V::CodigoEmpresaContable, kExtraAccounting},
    {L::SufijoTabla, &V::SufijoTabla, kAlways},
    // Working date and date format.
    {L::FechaTrabajo, &V::FechaTrabajo, kAlways},
    {L::FormatoFecha, &V::FormatoFecha, kAlways},
    // The default currency and the company.
    {L::MonedaDefecto, &V::MonedaDefecto, kAlways},
    {L::NombreEmpresa, &V::NombreEmpresa, kAlways},
    {L::Direccion1, &V::Direccion1, kAlways},
    {L::Direccion2, &V::Direccion2, kAlways},
    {L::Direccion3, &V::Direccion3, kDesignerColumn},
    {L::Telefonos, &V::Telefonos, kAlways},
    {L::Representante, &V::Representante, kAlways},
    {L::EtiquetaIdentidad1, &V::IdentidadFiscal1, kExtraFiscalLabels},
    {L::EtiquetaIdentidad2, &V::IdentidadFiscal2, kExtraFiscalLabels},
    {L::Rif, &V::Rif, kAlways},
    {L::Nit, &V::Nit, kAlways},
    // Taxes.
    {L::Impuesto1, &V::Impuesto1, kAlways},
    {L::Impuesto2, &V::Impuesto2, kAlways},
    // The fiscal period.
    {L::FechaInicioPeriodo, &V::FechaInicioPeriodo, kExtraFiscalPeriod},
    {L::FechaFinalPeriodo, &V::FechaFinalPeriodo, kExtraFiscalPeriod},
};

// The Boolean slots taken as they are from the session's values.
constexpr TFlagSlot kFlagSlots[] = {
    // The three printing options.
    {L::ForcePreview, &V::ForcePreview, kAlways},
    {L::HidePrinter, &V::HidePrinter, kAlways},
    {L::PrinterSetup, &V::PrinterSetup, kAlways},
    {L::FechaMesPrimero, &V::FechaMesPrimero, kAlways},
    // Taxes.
    {L::ActivarImpuesto1, &V::ActivarImpuesto1, kAlways},
    {L::ActivarImpuesto2, &V::ActivarImpuesto2, kAlways},
    {L::Impuesto1Porcentaje, &V::Impuesto1Porcentaje, kExtraTaxDetails},
    {L::SumarFleteImp1Compras, &V::SumarFleteImp1Compras, kExtraTaxDetails},
    {L::SumarFleteImp1Ventas, &V::SumarFleteImp1Ventas, kExtraTaxDetails},
    {L::Impuesto2Porcentaje, &V::Impuesto2Porcentaje, kExtraTaxDetails},
    {L::SumarFleteImp2Compras, &V::SumarFleteImp2Compras, kExtraTaxDetails},
    {L::SumarFleteImp2Ventas, &V::SumarFleteImp2Ventas, kExtraTaxDetails},
    {L::ContribuyenteEspecial, &V::ContribuyenteEspecial, kExtraTaxDetails},
    // Look and totals.
    {L::BoldEncabezados, &V::BoldEncabezados, kAlways},
    {L::AjusteDetallado, &V::AjusteDetallado, kAlways},
    {L::SerialesXDeposito, &V::SerialesXDeposito, kExtraSerials},
};

}  // namespace

// Writes in place and undoes nothing, so a text that fails to convert leaves the earlier slots
// already changed. The statements after the loops do not depend on each other, except that the
// user code may be written twice.
void WriteCommonPart(suite::TRegDllData& b, const TSessionBlockValues& v, const TCommonPartOptions& o) {
  // The order of rows has no effect on the result, as each row has its own offset.
  for (const TTextSlot& slot : kTextSlots)
    if (Wanted(slot.When, o)) b.WriteText(slot.Offset, v.*slot.Value);
  for (const TFlagSlot& slot : kFlagSlots)
    if (Wanted(slot.When, o)) b.WriteBool(slot.Offset, v.*slot.Value);
  // The user: with EmptyUserFirst the code slot is emptied and both are
  // written only for a logged-in user.
  if (o.EmptyUserFirst) {
    // Without a user code only this slot is emptied; the name slot keeps what the block held
    // before.
    b.WriteText(L::CodigoUsuario, "");
    if (!v.CodigoUsuario.empty()) {
      b.WriteText(L::CodigoUsuario, v.CodigoUsuario);
      b.WriteText(L::NombreUsuario, v.NombreUsuario);
    }
  } else {
    // Here both are written unconditionally, so a name without a code still reaches the block.
    b.WriteText(L::CodigoUsuario, v.CodigoUsuario);
    b.WriteText(L::NombreUsuario, v.NombreUsuario);
  }
  // A constant, independent of the snapshot and of the options.
  b.WriteByte(L::AlwaysZero, 0);
  // The 3-D look and its complement.
  b.WriteBool(L::Sin3D, !v.Activar3D);
  // Both bytes must be written together from the same value, so that exactly one of them is 1.
  b.WriteBool(L::Activar3D, v.Activar3D);
  // The slot is 32 bits wide but the value is held to 0..255: -1 becomes 0 and 300 becomes 255.
  b.WriteInt32(L::DecimalesDefecto, ByteRange(v.DecimalesDefecto));
  b.WriteInt32(L::DecimalesCantidad, ByteRange(v.DecimalesCantidad));
  // The currency flag only with a default currency of the currency table.
  if (o.WriteFlagMonedas) b.WriteBool(L::FlagMonedas, v.FlagMonedas && !v.MonedaDefecto.empty());
  // Each name has a 256-byte slot: the third (k = 2) goes to 9756 + 512 = 10268.
  if (o.Extra & kExtraPriceNames)
    for (std::size_t k = 0; k < v.NombresPrecio.size(); ++k) b.WriteText(L::NombrePrecio1 + 256 * k, v.NombresPrecio[k]);
  // The clamp must come before the cast: 300 is stored as 255, where the cast alone would wrap it
  // to 44.
  if (o.Extra & kExtraCostKind) b.WriteByte(L::TipoCosto, static_cast<std::uint8_t>(ByteRange(v.TipoCosto)));
}

}  // namespace tarvel::reports
