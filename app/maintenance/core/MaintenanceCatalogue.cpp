/*
 * Builds the list of the program's data tables, each with a display title, a position and a group,
 * and turns its entries into file names on disk. Titles come from the captions of the running menu
 * where it has them, so the list follows the menu's wording. The group number stored by
 * CrearCatalogo is an index into the texts of GroupListItems, which ties the two functions
 * together. File names also depend on the suffix and extension in the folder settings, read at
 * each call.
 */
#include "app/maintenance/core/MaintenanceCatalogue.h"

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/os/FileOps.h"

namespace tarvel::maintenance {

// The fallback stands when there is no menu module or it has no such item; an item that is found
// replaces it, even with an empty caption. Both kinds of text go through the same conversion, so
// fallbacks are written as menu captions, with their "&". Fallback must not be null, as a
// std::string is built from it.
std::string MenuTitleOf(const char* ItemName, const char* Fallback) {
  std::string caption = Fallback;
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(ItemName)) caption = item->Caption();
  return shell::MenuCaptionToTitle(caption, false, U'&');
}

namespace {

// The initializers run whenever an object is created, so every CrearCatalogo call looks the
// captions up again, and a title used in several entries is fetched once per call. Inventario and
// MainInventario read two different menu items that merely share a fallback, so their titles can
// differ.
struct TCatalogueTitles {
  std::string Clientes = MenuTitleOf("Menu_Clientes", "C&lientes");
  std::string CuentasxCobrar = MenuTitleOf("Menu_CuentasxCobrar", "&Cuentas x Cobrar");
  std::string Zonas = MenuTitleOf("Menu_Zonas", "&Zonas");
  std::string Vendedores = MenuTitleOf("Menu_Vendedores", "&Vendedores");
  std::string Proveedores = MenuTitleOf("Menu_Proveedores", "&Proveedores");
  std::string CuentasxPagar = MenuTitleOf("Menu_CuentasxPagar", "&Cuentas x Pagar");
  std::string Inventario = MenuTitleOf("Menu_Inventario", "&Inventario");
  std::string MainInventario = MenuTitleOf("MainMenu_Inventario", "&Inventario");
  std::string Categorias = MenuTitleOf("Menu_Categorias", "De&partamentos");
  std::string Depositos = MenuTitleOf("Menu_Depositos", "&Depositos");
  std::string Ventas = MenuTitleOf("MainMenu_Ventas", "&Ventas");
  std::string Compras = MenuTitleOf("MainMenu_Compras", "&Compras");
  std::string Bancos = MenuTitleOf("Menu_Bancos", "&Bancos");
  std::string Conceptos = MenuTitleOf("Menu_Conceptos", "C&onceptos");
  std::string Beneficiarios = MenuTitleOf("Menu_Beneficiarios", "B&eneficiarios");
  std::string Monedas = MenuTitleOf("Menu_Monedas", "&Monedas");
  std::string Tarjetas = MenuTitleOf("Menu_Tarjetas", "&Tarjetas de crédito");
  std::string Transacciones = MenuTitleOf("Menu_TransaccionesBancos", "&Transacciones");
};

}  // namespace

// The order of the calls below matters: an entry's position is its place in the list, 0 to 72 for
// the 73 entries. A line inserted in the middle shifts the position of every later entry, while
// one added at the end leaves the others as they are.
std::vector<RegFileToClose> CrearCatalogo() {
  const TCatalogueTitles m;
  // This one title comes from the session settings instead of the menu, and two entries share it,
  // so a title does not identify a table.
  const std::string autorizados = shell::SessionSettings().NameAutorizados;
  std::vector<RegFileToClose> list;
  auto AgregarArchivo = [&list](const std::string& Name, const std::string& Title, std::uint8_t Group,
                                bool Suffixed = false) {
    // The size is read before the entry is added, so the first gets 0. The position is kept in
    // eight bits and would wrap to 0 at the 257th entry. The braces fill the record by position,
    // so their order must match its fields.
    list.push_back({Name, static_cast<std::uint8_t>(list.size()), Title, Group, Suffixed});
  };
  AgregarArchivo("Sclientes", m.Clientes, 0);
  AgregarArchivo("Scuentasxcobrar", m.CuentasxCobrar, 0);
  AgregarArchivo("SClientesDetalle", "Detalle de " + m.Clientes, 0);
  AgregarArchivo("SRetencioncliente", "Retenciones de " + m.Clientes, 0);
  AgregarArchivo("Sautorizados", autorizados, 0);
  AgregarArchivo("SAuto", autorizados, 0);
  AgregarArchivo("Scargosfijos", "Cargos automaticos", 0);
  AgregarArchivo("Sconvenios", "Convenios de precios y Descuentos", 0);
  AgregarArchivo("Szonas", m.Zonas, 0);
  AgregarArchivo("Svendedores", m.Vendedores, 0);
  AgregarArchivo("SHistoricoCliente", "Histórico de Precios", 0);
  AgregarArchivo("SclientesEventuales", "Clientes Eventuales", 0);
  AgregarArchivo("SPlanillaCobro", "Planilla de Cobranzas", 0);
  AgregarArchivo("SPlanillaCobroDetalle", "Detalle de Planilla de Cobranza", 0);
  AgregarArchivo("SGuiaDespacho", "Guias de Despcho", 0);
  AgregarArchivo("SGuiaDespachoDetalle", "Detalle de Guias de Despacho", 0);
  AgregarArchivo("SGuiaDespachoProductos", "Productos de las Guias de Despacho", 0);
  // Group 1 starts here at position 17, after the seventeen entries of group 0.
  AgregarArchivo("Sproveedor", m.Proveedores, 1);
  AgregarArchivo("Scuentasxpagar", m.CuentasxPagar, 1);
  AgregarArchivo("SRetencionProveedor", "Retenciones de " + m.Proveedores, 1);
  AgregarArchivo("SOrdenesPago", "Ordenes de Pago", 1);
  AgregarArchivo("SOrdenPagoDetalle", "Detalles de Ordenes de Pago", 1);
  AgregarArchivo("SOrdenPagoCuentas", "Cuentas en Ordenes de Pago", 1);
  AgregarArchivo("SOrdenPagoRetencion", "Retenciones en Ordenes de Pago", 1);
  AgregarArchivo("STipoRetencion", "Tipos de Retenciones", 1);
  AgregarArchivo("STipoRetencionDetalle", "Detalles de Retenciones", 1);
  AgregarArchivo("SOtrasRetenciones", "Otras Retenciones", 1);
  AgregarArchivo("SAdmCuentas", "Detalle Cuentas de Facturas", 1);
  // The final true marks a table whose file name carries the configured suffix; CatalogueFileName
  // adds it, and the name stored here stays bare.
  AgregarArchivo("Sinventario", m.Inventario, 2, true);
  AgregarArchivo("SCodeBar", "Código Unico Asociado", 2);
  AgregarArchivo("Scompuesto", "Productos Compuestos", 2);
  AgregarArchivo("SInvOferta", "Ofertas y Presentaciones", 2);
  AgregarArchivo("Scategoria", m.Categorias, 2, true);
  AgregarArchivo("Sdepositos", m.Depositos, 2);
  AgregarArchivo("SinvDep", "Existencias en " + m.Depositos, 2, true);
  AgregarArchivo("Sinvlote", "Lotes de " + m.Inventario, 2, true);
  AgregarArchivo("Sprovinvent", m.Proveedores + " de " + m.Inventario, 2);
  AgregarArchivo("Sseriales", "Seriales", 2, true);
  // Joins the same two captions that GroupListItems uses for the heading of this group, number 3.
  AgregarArchivo("SOperacionInv", "Operaciones de " + m.Ventas + " " + m.Compras, 3);
  AgregarArchivo("SDetalleInv", "Items de " + m.MainInventario, 3);
  AgregarArchivo("SDetalleVenta", "Items de " + m.Ventas, 3);
  AgregarArchivo("SDetalleCompra", "Items de " + m.Compras, 3);
  AgregarArchivo("SDetalleInvPto", "Operaciones del punto de venta", 3);
  AgregarArchivo("SAjustesTmp", "Ajustes", 3);
  AgregarArchivo("SCierresCaja", "Cierre de Caja", 3);
  AgregarArchivo("SFactLote", "Facturación en Lote", 3);
  AgregarArchivo("SDetalleLote", "Detalle de Facturación en Lote", 3);
  AgregarArchivo("k7ContabDiario", "Comprobantes Contables", 3);
  AgregarArchivo("k7ContabDiarioMov", "Movimientos de comprobantes contables", 3);
  AgregarArchivo("SMensajeria", "Mensajeria de Texto", 3);
  AgregarArchivo("SMensajeriaDet", "Mensajeria de Texto - Detalle", 3);
  AgregarArchivo("SMensajeriaMov", "Mensajeria de Texto - Movimiento", 3);
  // The leading "*" stays in the stored name and is dropped only by CatalogueFileName, so code
  // that compares TableName directly has to allow for it.
  AgregarArchivo("*SCajaMayor", "Manejo de Caja Chica", 3);
  AgregarArchivo("*SCajaDetalle", "Detalle de Manejo de caja", 3);
  AgregarArchivo("SCajaMaestro", "Maestro de Caja Chico", 3);
  AgregarArchivo("SEnsambles", "Ensamble de Productos", 3);
  AgregarArchivo("SEnsamblesOrden", "Ordenes de Ensamblaje", 3);
  AgregarArchivo("SEnsamblesDetalle", "Detalle de Ordenes de Ensamblaje", 3);
  AgregarArchivo("SEnsambleSeriales", "Seriales de Operaciones de Ensamblaje", 3);
  AgregarArchivo("Sbancos", m.Bancos, 4);
  AgregarArchivo("Sconceptos", m.Conceptos, 4);
  AgregarArchivo("Sbeneficiario", m.Beneficiarios, 4);
  AgregarArchivo("Smoneda", m.Monedas, 4);
  AgregarArchivo("Starjetas", m.Tarjetas, 4);
  AgregarArchivo("SInstitucion", "Instituciones", 4);
  AgregarArchivo("Stransbanco", m.Transacciones, 4);
  AgregarArchivo("Susuarios", "Usuarios del sistema", 5);
  AgregarArchivo("SFormasPago", "Formas de Pago Adicionales", 5);
  AgregarArchivo("SFormasPagoFlag", "Flag de Formas de Pago", 5);
  AgregarArchivo("SUsersFlag", "Flag de Usuarios", 5);
  AgregarArchivo("SFixed", "Vari", 6, true);
  AgregarArchivo("Sclasificacion", "Clasificaciones", 6);
  AgregarArchivo("SDetallePartes", "Partes de Compuestos", 6);
  return list;
}

// The order is fixed by the group numbers 0 to 6 in CrearCatalogo: an entry of group 4 belongs
// under the fifth text, the banks. A new group needs its text at the matching index here.
std::vector<std::string> GroupListItems() {
  return {MenuTitleOf("Menu_Clientes", "C&lientes"),
          MenuTitleOf("Menu_Proveedores", "&Proveedores"),
          MenuTitleOf("Menu_Inventario", "&Inventario"),
          MenuTitleOf("MainMenu_Ventas", "&Ventas") + " " + MenuTitleOf("MainMenu_Compras", "&Compras"),
          MenuTitleOf("Menu_Bancos", "&Bancos"),
          "Usuarios",
          "Chequeo de Sistema"};
}

// The parts are joined as name, suffix, extension. With a suffix "01" and an extension ".dat",
// "Sinventario" would give "Sinventario01.dat", and "*SCajaMayor", which is not suffixed,
// "SCajaMayor.dat".
std::string CatalogueFileName(const RegFileToClose& Entry) {
  std::string name = Entry.TableName;
  if (!name.empty() && name[0] == '*') name.erase(0, 1);
  if (Entry.Suffixed) name += shell::FolderSettings().SufijoTabla;
  return name + shell::FolderSettings().ExtensionTabla;
}

// Folder is joined to the pattern as it is, so it must end in a path separator. The wildcard takes
// any continuation of the name: the family "SClientes" also brings in the files of
// "SClientesDetalle". A search that fails gives an empty list, the same as one with no matches.
std::vector<std::string> FamilyFiles(const std::string& Folder, const std::string& Family) {
  std::vector<os::TFoundFile> found;
  std::vector<std::string> names;
  if (!os::FindFiles(Folder + Family + "*" + shell::FolderSettings().ExtensionTabla, found)) return names;
  // A folder can match the pattern as well, so folders are left out; the names keep the order in
  // which the search delivered them.
  for (const os::TFoundFile& f : found)
    if (!f.Attributes.IsFolder) names.push_back(f.Name);
  return names;
}

}  // namespace tarvel::maintenance
