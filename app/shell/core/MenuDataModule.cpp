/*
 * Builds the five menus of the menu module from nested declarations, cuts branch groups out of
 * them and carries captions and rights between a menu and a flat permission list. The constructor
 * reserves the declared names in one TNamer, then Build goes through each declaration depth first,
 * adding items and asking the namer for their names. MenuPermissionEntries writes its list in that
 * same depth-first order and ApplyMenuLines reads it back with a running counter. Entries carry no
 * item name, so a list fits only a menu with the same items in the same order.
 */
#include "app/shell/core/MenuDataModule.h"

#include <map>
#include <stdexcept>

#include "platform/os/CodePage.h"

namespace tarvel::shell {

// The caller gets a reference to one static byte and can assign through it. PruneBranchMenus
// without an argument reads it, so the role has to be set before that call.
std::uint8_t& BranchRole() {
  static std::uint8_t role = 0;
  return role;
}

// A reference to the pointer itself, so the module is registered by assignment. Nothing here
// deletes the object or clears the pointer.
TMenuDataModule*& MenuDataModule() {
  static TMenuDataModule* module = nullptr;
  return module;
}

namespace {

// One item of a menu declaration: its component name (empty: named after
// its caption), caption, Tag, help context and sub-items.
struct TItemDecl {
  // Must be "" and not null when there is no name, because Reserve and Build turn it into a
  // std::string.
  const char* Name;
  const char* Caption;
  std::vector<TItemDecl> Items = {};
  int Tag = 0;
  int HelpContext = 0;
};

TItemDecl Line() { return {"", "-"}; }
TItemDecl It(const char* caption) { return {"", caption}; }
TItemDecl It(const char* name, const char* caption, std::vector<TItemDecl> items = {}) {
  return {name, caption, std::move(items)};
}
TItemDecl Grp(const char* caption, std::vector<TItemDecl> items) { return {"", caption, std::move(items)}; }
TItemDecl Tagged(const char* name, const char* caption, int tag) { return {name, caption, {}, tag}; }

// The administrative module's menu, depth first in the order of the
// permission lines. Persisted through users' permission lists: the order
// and the number of items (220) must not change.
std::vector<TItemDecl> AdminMenuDecl() {
  // Items declared without a name take one from their caption, numbered in this order. "&Reporte
  // General" occurs three times and becomes ReporteGeneral1, 2 and 3; "&Reimpresiones" and
  // "R&eimpresiones" share one base because the ampersand is dropped. Changing such a caption, or
  // moving the item, can therefore change the name FindComponent needs. A separator is an item too
  // and takes up one permission entry.
  return {
      It("MainMenu_Mantenimiento", "&Mantenimiento",
         {It("Menu_Categorias", "De&partamentos"), It("Menu_Depositos", "&Depositos"),
          It("Menu_Inventario", "&Inventario"), Line(), It("Menu_Zonas", "&Zonas"), It("Menu_Clientes", "C&lientes"),
          It("Menu_Vendedores", "&Vendedores"), It("Menu_Tarjetas", "&Tarjetas de crédito"), Line(),
          It("Menu_Monedas", "&Monedas"), It("Menu_Proveedores", "&Proveedores"), Line(), It("Menu_Bancos", "&Bancos"),
          It("Menu_Conceptos", "C&onceptos"), It("Menu_Beneficiarios", "B&eneficiarios"), Line(),
          It("Menu_Salir", "&Salir")}),
      It("MainMenu_Transacciones", "&Transacciones",
         {It("MainMenu_Inventario", "&Inventario",
             {It("CargosOption", "&Cargos"), It("DescargosOption", "&Descargos"),
              It("TransferenciasOption", "&Transferencias"),
              It("AjustesOption", "&Ajustes",
                 {It("&Ajustes de Existencias"), It("Aj&uste de Seriales y Existencias"), It("&Ajuste de Precios"),
                  It("&Máximos y Mínimos"), It("Aj&uste de Impuesto")}),
              Line(),
              It("Menu_Requisiciones", "Re&quisiciones",
                 {It("Requisicion_Emitir", "&Requisiciones"), It("&Procesar Requisición"),
                  It("&Despachar Requisición")}),
              It("Menu_SolicitudesCotizacion", "&Solicitudes de Cotización",
                 {It("Menu_SolicitarCotizacion", "&Solicitud de Cotización"), It("&Procesar Solicitud")}),
              Line(), It("Menu_Ofertas", "&Ofertas y Presentaciones")}),
          It("MainMenu_TransClientes", "&Clientes",
             {It("Menu_CuentasxCobrar", "&Cuentas x Cobrar"), It("&Intereses de Mora"), Line(),
              It("&Guias de Despacho"), It("&Planificación de Cobranzas"), It("Entrega de Mercancia Facturada"), Line(),
              It("Manejo de Comisiones")}),
          It("MainMenu_TransProveedores", "&Proveedores",
             {It("Menu_CuentasxPagar", "&Cuentas x Pagar"), It("&Retenciones de I.V.A."),
              It("Control de Pago de Retenciones"), It("Impuesto a las transacciones Financieras")}),
          Line(), It("Menu_Seriales", "&Manejo de Seriales"), Line(), It("C&omprobantes Contables"),
          It("M&anejo de Caja chica"), It("Menu_MensajeriaTexto", "<No Disponible>")}),
      It("MainMenu_Ventas", "&Ventas",
         {It("Menu_Facturas", "&Facturas"), It("Menu_Apartados", "&Apartados"),
          It("Menu_FacturaLote", "F&acturas en lote"), It("Menu_Devoluciones", "&Devoluciones"), Line(),
          It("Menu_Presupuestos", "&Presupuestos"), It("Menu_NotasdeEntrega", "&Notas de Entrega"), Line(),
          It("Menu_Pedidos", "&Pedidos"), Line(), It("P&lantilla de Ventas"), It("&Reimpresiones")}),
      It("MainMenu_Compras", "&Compras",
         {It("Menu_Compras", "&Compra de Mercancia"), It("Menu_Devolucion_Compras", "&Devolución en compras"), Line(),
          It("Menu_OrdenesCompra", "&Ordenes de compra"), It("Menu_OrdenServicio", "O&rdenes de Servicio"), Line(),
          It("Menu_NotasProveedor", "&Notas de entrega Proveedores"), Line(), It("R&eimpresiones")}),
      It("MainMenu_Ensamblaje", "&Ensamblaje",
         {It("&Plantillas de Ensamblaje"), It("&Emitir Orden"), It("Consultar Orden"), It("&Cerrar Orden")}),
      It("MainMenu_Bancos", "&Bancos",
         {It("Menu_TransaccionesBancos", "&Transacciones"), It("&Reimpresiones")}),
      It("MainMenu_Informes", "&Informes",
         {Grp("&Departamentos de Inventario", {It("&Reporte General")}),
          Grp("&Inventario",
              {It("&Reporte General"), It("&Movimiento de Unidades"), It("&Inventario fisico"),
               It("R&eposición de Inventario"), It("&Lista de Precios"), It("&Ofertas y Presentaciones"),
               It("MenuR_Operaciones", "O&peraciones de Inventario"), It("&Rentabilidad de Productos"),
               It("Productos sin movimiento"), It("&Consulta de Seriales")}),
          Grp("&Operaciones de Inventario", {It("&Operaciones"), It("&Operaciones con productos")}),
          Grp("C&lientes",
              {It("MenuR_ClientesGeneral", "&General de Clientes"), Line(),
               It("MenuR_ClientesEstadoCuenta", "&Estado de cuenta"),
               It("MenuR_ClientesPorCobrar", "&Cuentas por cobrar"),
               It("MenuR_ClientesVencimientos", "&Análisis de Vencimientos"),
               It("MenuR_ClientesCobros", "&Relación de cobros"), Line(),
               It("MenuR_ClientesImpuestos", "Re&tención de Impuestos")}),
          Grp("&Proveedores",
              {It("MenuR_ProveedorGeneral", "&General de Proveedores"), Line(),
               It("MenuR_ProveedorEstadoCuenta", "&Estado de Cuentas"),
               It("MenuR_ProveedorPorPagar", "&Cuentas por pagar"),
               It("MenuR_ProveedorVencimientos", "&Análisis de Vencimientos"),
               It("MenuR_ProveedorPagos", "&Relación de Pagos "),
               It("MenuR_ProveedorEgresos", "Re&lación de Facturas"), It("&Ordenes de Pago"), Line(),
               It("MenuR_ProveedorImpuestos", "Re&tenciones en la fuente")}),
          Grp("&Ventas",
              {It("MenuR_VentasGeneral", "&General de Ventas"), It("Ve&ntas x Divisas"), It("V&entas x Cliente"),
               It("MenuR_CierreDiario", "&Ventas diarias"), It("MenuR_VentasProducto", "&Productos vendidos"), Line(),
               It("MenuR_VentasTransacciones", "&Transacciones de Ventas"), Line(),
               It("MenuR_LibroVentas", "&Libro de Ventas I.V.A."), It("&Planilla de I.V.A. (Forma 30)")}),
          Grp("C&ompras",
              {It("MenuR_ComprasGeneral", "&General de Compras"), It("Co&mpras x Divisas"),
               It("MenuR_ComprasXProveedor", "Compras x Proveedor"),
               It("MenuR_CierreDiarioCompras", "&Compras diarias"),
               It("MenuR_ComprasProducto", "&Productos Comprados"), Line(),
               It("MenuR_ComprasTransacciones", "&Transacciones de Compras"), Line(),
               It("MenuR_LibroCompras", "&Libro de Compras I.V.A.")}),
          Grp("V&endedores",
              {It("&Reporte General"), Line(), It("&Ventas Generales"), It("&Comisiones del período"), Line(),
               It("&Operaciones"), It("O&peraciones con productos")}),
          Grp("&Bancos",
              {It("&General de Bancos"), It("MenuR_BancosTransacciones", "&Transacciones"),
               It("&Resumen de Movimientos"), It("&Conciliaciones"), Line(),
               It("MenuR_BancosConceptos", "Transacciones por Conceptos")}),
          Grp("&Impresión de Etiquetas",
              {It("Etiquetas de &Inventario"), It("MenuEtiquetas_Clientes", "Etiquetas de &Clientes")}),
          Grp("&Resumenes",
              {It("MenuResumen_Impuesto", "&Resumen de Impuesto"), It("Resumen de Divisas"), Line(),
               It("&Estadísticas"), It("Resumen de Ventas (Punto de Venta)"), It("&Comparativo período actual"),
               It("&Comparativo períodos anteriores"), Line(), It("R&esumen de Operaciones")}),
          Grp("&Ensamblaje",
              {It("&Plantillas de Ensamblaje"), It("&Ordenes de Ensamblaje"), It("&Consumos del Periodo")}),
          It("&Generador de Informes Personalizados"), Line(), It("Consulta Períodos Anteriores")}),
      It("MainMenu_Sistema", "&Sistema",
         {It("A&cerca de ..."), It("&Ayuda"), Line(), It("Menu_Configuracion", "&Titulos y correlativos"), Line(),
          It("&Respaldo de datos"), It("R&ecuperación de datos"), Line(), It("&Cambio de Fecha"), Line(),
          It("C&ierre de Estadísticas"), It("&Cierre de período"), It("&Mantenimiento de Archivos"),
          It("Reconversión Monetaria"), Line(), It("Asi&gnar controles"), It("A&nular documentos"),
          It("Con&sultar anulaciones de Venta"), It("Con&sultar anulaciones de Compras")}),
      It("Menu_CasaMatriz", "S&ucursales",
         {It("&Configuración"), It("&Generar Sucursal"), It("&Envio de Precios y Productos"),
          It("E&nvio de Transacciones"), It("&Recibir Transacciones"), It("C&onsulta de Existencias"), Line(),
          Grp("Reportes", {It("Existencias"), It("Reposición"), It("Ventas"), It("Productos Vendidos")})}),
      It("Menu_SucursalLocal", "Sucu&rsales",
         {It("&Registrar Sucursal"), It("&Enviar Transacciones"), It("Re&cibir Transacciones")}),
  };
}

// The system menu; the Tags are the dispatcher's.
std::vector<TItemDecl> SistemaMenuDecl() {
  // The group names have the form of generated ones, so they must be reserved before AdminMenu is
  // built: its unnamed "&Ayuda" finds Ayuda1 reserved and becomes Ayuda2. Tag 0 does not single
  // out Sistema_Configuracion, because groups and separators keep the default 0 as well.
  return {
      It("Archivos1", "&Archivos",
         {Tagged("Sistema_Configuracion", "&Datos Empresa", 0), Line(),
          Tagged("Sistema_MenuTitulos", "&Titulos y Correlativos", 5),
          Tagged("Sistema_MenuInstitucion", "&Instituciones Bancarias", 7),
          Tagged("Sistema_MenuClasificacion", "&Clasificaciones", 11),
          Tagged("Sistema_MenuRetenciones", "Ti&pos de Retención", 12),
          Tagged("Sistema_MenuUbicaciones", "&Ubicación Geográfica", 13), Line(),
          Tagged("Sistema_MenuFormatos", "&Formatos de Impresión", 8), Line(),
          Tagged("Sistema_MenuSalida", "&Salir", 10)}),
      It("Usuarios1", "&Usuarios",
         {Tagged("Sistema_MenuUsuarios", "&Administración de Usuarios", 100),
          Tagged("Menu_PagosAdicionales", "Formas de Pago adicionales", 101),
          Tagged("Menu_Restricciones", "Restricción de Usuarios", 102)}),
      It("UtilidadesdelSistema1", "U&tilidades del Sistema",
         {Tagged("Sistema_MenuRespaldo", "&Respaldo de Datos", 50),
          Tagged("Sistema_MenuRecupera", "R&ecuperación de Datos", 51), Line(),
          Tagged("Sistema_MenuReindex", "&Mantenimiento de Archivos", 110), Line(),
          Tagged("Historiza_Bancos", "Cre&ar histórico de Banco", 125),
          Tagged("Historiza_Seriales", "Crear &histórico de seriales ", 126), Line(),
          Tagged("Menu_ConfigComprobantes", "&Configurar Comprobantes Contables", 127),
          Tagged("Menu_Crearterceros", "Crear &terceros", 128), Line(),
          Tagged("Menu_Controles", "Asi&gnar controles", 132), Tagged("Menu_Anular", "A&nular documentos", 129),
          Tagged("Consultar_AnulacionesVta", "Con&sultar anulaciones de Venta", 130),
          Tagged("Consultar_AnulacionesCom", "Con&sultar anulaciones de Compras", 131)}),
      It("Sucursales1", "&Sucursales", {Tagged("Menu_Importar", "&Enviar -  Recibir Precios", 140)}),
      It("Ayuda1", "A&yuda",
         {Tagged("Sistema_MenuAbout", "Acerca de ..", 150), Line(), Tagged("Sistema_MenuAyuda", "&Ayuda", 200)}),
  };
}

// The four captions already occur in AdminMenu and its two copies, so with this menu built last
// their names end in 4, as in Asignarcontroles4.
std::vector<TItemDecl> EmptyMenuDecl() {
  return {Line(), It("Asi&gnar controles"), It("A&nular documentos"), It("Con&sultar anulaciones de Venta"),
          It("Con&sultar anulaciones de Compras")};
}

// Names items the way the form designer does: the caption's letters and
// digits (accents dropped) followed by the first free number; separators
// are "N" + number.
class TNamer {
 public:
  // Keeps declared names from being given to items named after captions.
  void Reserve(const std::string& name) {
    if (!name.empty()) FUsed.emplace(name, 0);
  }
  std::string Take(const std::string& wanted, const std::string& caption) {
    if (!wanted.empty()) {
      // The count is 0 both for a reserved name and for one not seen before, so the first Take
      // succeeds. A second one throws, and the module's constructor fails on a name declared
      // twice.
      int& uses = FUsed[wanted];
      if (++uses > 1) throw std::logic_error("duplicate menu component name " + wanted);
      return wanted;
    }
    std::string base = caption == "-" ? "N" : Letters(caption);
    // An identifier cannot start with a digit, so "MenuItem" goes in front: a caption "12 meses"
    // would give MenuItem12meses1, and one without a usable letter MenuItem1.
    if (base.empty() || (base[0] >= '0' && base[0] <= '9')) base = "MenuItem" + base;
    // Names are only ever added, so every number below a base's last
    // answer stays taken: the search goes on from there instead of from 1
    // (hundreds of separators share the base "N").
    for (int& n = FNext.try_emplace(base, 1).first->second;; ++n) {
      std::string name = base + std::to_string(n);
      // emplace refuses a reserved name as well as one in use, and the loop moves on. With
      // Sucursales1 reserved, "S&ucursales" in CopyMenuActual becomes Sucursales2 and
      // "Sucu&rsales" after it Sucursales3. n is a reference into FNext and stays at the number
      // just given out, so the next call fails on that one once and continues.
      if (FUsed.emplace(name, 1).second) return name;
    }
  }

 private:
  // Reads the caption as UTF-8. "&Planilla de I.V.A. (Forma 30)" gives PlanilladeIVAForma30, and
  // Take then adds its number: PlanilladeIVAForma301.
  static std::string Letters(const std::string& caption) {
    static const std::map<std::string, char> accents = {
        {"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'}, {"ñ", 'n'},
        {"Á", 'A'}, {"É", 'E'}, {"Í", 'I'}, {"Ó", 'O'}, {"Ú", 'U'}, {"Ñ", 'N'}};
    std::string out;
    for (size_t i = 0; i < caption.size();) {
      unsigned char c = static_cast<unsigned char>(caption[i]);
      if (c < 0x80) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
        ++i;
        continue;
      }
      // The lead byte gives the character's length, so the whole sequence is looked up and skipped
      // at once; "é" is two bytes. A character missing from the table, such as "ü", adds nothing
      // to the name.
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      auto it = accents.find(caption.substr(i, len));
      if (it != accents.end()) out += it->second;
      i += len;
    }
    return out;
  }
  // Uses per name: 0 reserved, 1 taken. Declared and generated names share this one map, so
  // neither kind can repeat a name of the other.
  std::map<std::string, int> FUsed;
  // Per base, the first number not yet known to be taken.
  std::map<std::string, int> FNext;
};

void Reserve(TNamer& namer, const std::vector<TItemDecl>& items) {
  for (const auto& decl : items) {
    namer.Reserve(decl.Name);
    Reserve(namer, decl.Items);
  }
}

// Adds each item with its whole subtree before the next sibling, so generated numbers run depth
// first. With keepNames false the declared names are dropped, but an entry in renames still
// supplies one. Unnamed declarations look up "" there, so "" must not be a key of renames.
void Build(TMenuItem& parent, const std::vector<TItemDecl>& items, TNamer& namer,
           const std::map<std::string, std::string>& renames, bool keepNames) {
  for (const auto& decl : items) {
    std::string wanted = keepNames ? decl.Name : "";
    if (auto it = renames.find(decl.Name); it != renames.end()) wanted = it->second;
    TMenuItem& item = parent.Add(namer.Take(wanted, decl.Caption), decl.Caption);
    item.SetTag(decl.Tag);
    item.SetHelpContext(decl.HelpContext);
    Build(item, decl.Items, namer, renames, keepNames);
  }
}

}  // namespace

// One namer serves all five menus, which makes the names unique across the module. Both
// declarations are reserved first; otherwise a caption in AdminMenu could take a name that
// SistemaMenu declares, and building that menu would throw. The order of the Build calls fixes the
// generated numbers, so swapping two of them renames items.
TMenuDataModule::TMenuDataModule() {
  TNamer namer;
  const auto admin = AdminMenuDecl();
  const auto sistema = SistemaMenuDecl();
  Reserve(namer, admin);
  Reserve(namer, sistema);
  // These two names come into use only with TemplateMenu; reserving them keeps a generated
  // "MenuItem" name from taking them first.
  namer.Reserve("MenuItem204");
  namer.Reserve("MenuItem434");
  Build(AdminMenu.Items(), admin, namer, {}, true);
  Build(SistemaMenu.Items(), sistema, namer, {}, true);
  Build(CopyMenuActual.Items(), admin, namer, {}, false);
  // The two branch groups get fixed names here so that PruneBranchMenus can find them. The same
  // groups in CopyMenuActual have generated names and stay.
  Build(TemplateMenu.Items(), admin, namer, {{"Menu_CasaMatriz", "MenuItem204"}, {"Menu_SucursalLocal", "MenuItem434"}},
        false);
  Build(EmptyMenu.Items(), EmptyMenuDecl(), namer, {}, false);
}

// A group goes with its sub-items: 13 items for Menu_CasaMatriz and 4 for Menu_SucursalLocal, so
// role 0 leaves 203 of AdminMenu's 220. Nothing here puts a group back, so a later call with
// another role can only remove more.
void TMenuDataModule::PruneBranchMenus(int role) {
  std::vector<const char*> names;
  switch (role) {
    case 0: names = {"Menu_CasaMatriz", "Menu_SucursalLocal", "MenuItem204", "MenuItem434"}; break;
    case 1: names = {"Menu_SucursalLocal", "MenuItem434"}; break;
    case 2: names = {"Menu_CasaMatriz", "MenuItem204"}; break;
    default: return;
  }
  for (const char* name : names)
    if (TMenuItem* item = FindComponent(name)) item->Free();
}

TMenuItem* TMenuDataModule::FindComponent(const std::string& name) {
  for (TMenu* menu : Menus())
    if (TMenuItem* item = menu->FindItem(name)) return item;
  return nullptr;
}

// For names the caller relies on. A group that PruneBranchMenus has freed counts as absent, so
// branch groups call for FindComponent and a null test.
TMenuItem& TMenuDataModule::Item(const std::string& name) {
  if (TMenuItem* item = FindComponent(name)) return *item;
  throw std::out_of_range("TMenuDataModule: no menu item named " + name);
}

// Gives each item, separators included, the next entry. Entries after the last item stay empty and
// count as unused; items beyond the array's size are left out. Walk also visits sub-items with
// help context 1580, which ApplyMenuLines passes over, so a menu holding one would read the list
// back out of step. No declaration above sets a help context.
TMenuPermissionArray MenuPermissionEntries(TMenu& menu) {
  TMenuPermissionArray entries{};
  std::size_t i = 0;
  menu.Walk([&](TMenuItem& item) {
    // The 1 is the enabled flag, given even to an item that is hidden at the moment.
    if (i < entries.size()) entries[i++] = {CutCharacters(item.Caption(), kMenuCaptionMax), 1};
  });
  return entries;
}

namespace {

// The counter moves on for a missing or empty entry too, so an empty line uses up its place and
// the items after it keep theirs.
void ApplyEntry(TMenuItem& item, const TMenuPermissionArray& entries, std::size_t& counter) {
  // The size test comes first so that entries[counter] is not read past the end. An entry with no
  // caption but Enabled 1 is not unused: it shows the item and blanks its caption.
  const bool unused = counter >= entries.size() || (entries[counter].Caption.empty() && entries[counter].Enabled == 0);
  if (unused) {
    item.SetVisible(false);  // no line, or an empty one: hidden, caption kept
  } else {
    item.SetVisible(entries[counter].Enabled == 1);
    item.SetCaption(entries[counter].Caption);
  }
  ++counter;
}

// The counter is shared by reference through the recursion, so after a subtree it stands at the
// next sibling's entry. Sub-items of a hidden item are still walked and use up their entries.
void ApplySubItems(TMenuItem& parent, const TMenuPermissionArray& entries, std::size_t& counter) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem& item = parent.Items(i);
    // Leaves before the counter moves, so this item and everything below it keep their caption and
    // visibility.
    if (item.HelpContext() == 1580) continue;
    ApplyEntry(item, entries, counter);
    ApplySubItems(item, entries, counter);
  }
}

}  // namespace

// The root itself takes no entry. Top-level items are handled here and not through ApplySubItems
// because the help-context test must not apply to them. In a menu A [A1 [A1a], A3], B the entries
// 0 to 4 go to A, A1, A1a, A3 and B.
void ApplyMenuLines(TMenu& menu, const TMenuPermissionArray& entries) {
  std::size_t counter = 0;
  TMenuItem& root = menu.Items();
  for (int i = 0; i < root.Count(); ++i) {
    TMenuItem& top = root.Items(i);
    ApplyEntry(top, entries, counter);
    ApplySubItems(top, entries, counter);
  }
}

}  // namespace tarvel::shell
