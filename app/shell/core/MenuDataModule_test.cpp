/*
 * Builds whole menu modules and a seven-item menu and checks item counts, names and captions, what
 * pruning leaves, how permission lines land on items, and the notices and clicks of the menu
 * classes. Menus are read back as plain lists or text through Captions and State, which makes the
 * order of items part of the comparison. Stored turns readable lines into the stored byte form and
 * parses them, so tests that use it pass through ParseMenuList as well as ApplyMenuLines.
 */
#include "app/shell/core/MenuDataModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/os/CodePage.h"

namespace tarvel::shell {
namespace {

// Captions in depth-first order make two menus comparable although their component names differ.
std::vector<std::string> Captions(TMenu& menu) {
  std::vector<std::string> out;
  menu.Walk([&](TMenuItem& item) { out.push_back(item.Caption()); });
  return out;
}

// Permission lists are applied by position, so a failure at 220 means that lists already stored no
// longer line up with the menu.
TEST(MenuDataModuleTest, MenusHaveTheirItemCounts) {
  TMenuDataModule module;
  EXPECT_EQ(module.AdminMenu.ItemCount(), 220);
  EXPECT_EQ(module.CopyMenuActual.ItemCount(), 220);
  EXPECT_EQ(module.TemplateMenu.ItemCount(), 220);
  EXPECT_EQ(module.SistemaMenu.ItemCount(), 38);
  EXPECT_EQ(module.EmptyMenu.ItemCount(), 5);
  EXPECT_EQ(Captions(module.TemplateMenu), Captions(module.AdminMenu));
  EXPECT_EQ(Captions(module.CopyMenuActual), Captions(module.AdminMenu));
  EXPECT_EQ(module.AdminMenu.Items().Count(), 10);
}

TEST(MenuDataModuleTest, ComponentNamesAreUniqueAcrossTheModule) {
  TMenuDataModule module;
  std::set<std::string> names;
  int count = 0;
  for (TMenu* menu : module.Menus())
    menu->Walk([&](TMenuItem& item) {
      ++count;
      EXPECT_TRUE(names.insert(item.Name()).second) << item.Name();
    });
  // Shows that the walks reached all 703 items; without it, menus with nothing in them would pass
  // the uniqueness check.
  EXPECT_EQ(count, 220 * 3 + 38 + 5);
}

// Separators take "N" and the first free number, as the form designer
// names them: over the whole module they are N1, N2, ... without a gap.
TEST(MenuDataModuleTest, SeparatorsAreNumberedWithoutGaps) {
  // The names go into a set while lines counts each separator, so a repeated name leaves the set
  // too small and a gap leaves an expected number unmatched.
  TMenuDataModule module;
  std::set<std::string> names;
  int lines = 0;
  for (TMenu* menu : module.Menus())
    menu->Walk([&](TMenuItem& item) {
      if (!item.IsLine()) return;
      ++lines;
      names.insert(item.Name());
    });
  std::set<std::string> expected;
  for (int n = 1; n <= lines; ++n) expected.insert("N" + std::to_string(n));
  // With no separators found, both sets would be empty and equal, so the number of lines is
  // checked too.
  EXPECT_GT(lines, 100);
  EXPECT_EQ(names, expected);
}

// Items other windows read by name, with the captions they rely on.
TEST(MenuDataModuleTest, ItemsReadByNameCarryTheirCaptions) {
  TMenuDataModule module;
  // Captions must match exactly, ampersands and trailing blanks included, as in "&Relación de
  // Pagos ". MenuItem204 and MenuItem434 are TemplateMenu's branch groups, with the same captions
  // as Menu_CasaMatriz and Menu_SucursalLocal in AdminMenu.
  const std::pair<const char*, const char*> cases[] = {
      {"Menu_Clientes", "C&lientes"},
      {"Menu_CuentasxCobrar", "&Cuentas x Cobrar"},
      {"Menu_Zonas", "&Zonas"},
      {"Menu_Vendedores", "&Vendedores"},
      {"Menu_Proveedores", "&Proveedores"},
      {"Menu_CuentasxPagar", "&Cuentas x Pagar"},
      {"Menu_Inventario", "&Inventario"},
      {"MainMenu_Inventario", "&Inventario"},
      {"Menu_Categorias", "De&partamentos"},
      {"Menu_Depositos", "&Depositos"},
      {"MainMenu_Ventas", "&Ventas"},
      {"MainMenu_Compras", "&Compras"},
      {"Menu_Bancos", "&Bancos"},
      {"Menu_Conceptos", "C&onceptos"},
      {"Menu_Beneficiarios", "B&eneficiarios"},
      {"Menu_Monedas", "&Monedas"},
      {"Menu_Tarjetas", "&Tarjetas de crédito"},
      {"Menu_TransaccionesBancos", "&Transacciones"},
      {"Menu_Presupuestos", "&Presupuestos"},
      {"Menu_Facturas", "&Facturas"},
      {"Menu_FacturaLote", "F&acturas en lote"},
      {"Menu_Apartados", "&Apartados"},
      {"Menu_NotasdeEntrega", "&Notas de Entrega"},
      {"Menu_Pedidos", "&Pedidos"},
      {"Menu_Devoluciones", "&Devoluciones"},
      {"TransferenciasOption", "&Transferencias"},
      {"CargosOption", "&Cargos"},
      {"DescargosOption", "&Descargos"},
      {"AjustesOption", "&Ajustes"},
      {"Requisicion_Emitir", "&Requisiciones"},
      {"Menu_SolicitarCotizacion", "&Solicitud de Cotización"},
      {"Menu_OrdenesCompra", "&Ordenes de compra"},
      {"Menu_OrdenServicio", "O&rdenes de Servicio"},
      {"Menu_Compras", "&Compra de Mercancia"},
      {"Menu_Devolucion_Compras", "&Devolución en compras"},
      {"Menu_NotasProveedor", "&Notas de entrega Proveedores"},
      {"Menu_Configuracion", "&Titulos y correlativos"},
      {"Menu_CasaMatriz", "S&ucursales"},
      {"Menu_SucursalLocal", "Sucu&rsales"},
      {"MenuItem204", "S&ucursales"},
      {"MenuItem434", "Sucu&rsales"},
      {"MenuR_VentasGeneral", "&General de Ventas"},
      {"MenuR_VentasProducto", "&Productos vendidos"},
      {"MenuR_CierreDiario", "&Ventas diarias"},
      {"MenuR_VentasTransacciones", "&Transacciones de Ventas"},
      {"MenuR_LibroVentas", "&Libro de Ventas I.V.A."},
      {"MenuResumen_Impuesto", "&Resumen de Impuesto"},
      {"MenuR_ClientesGeneral", "&General de Clientes"},
      {"MenuR_ClientesEstadoCuenta", "&Estado de cuenta"},
      {"MenuR_ClientesPorCobrar", "&Cuentas por cobrar"},
      {"MenuR_ClientesVencimientos", "&Análisis de Vencimientos"},
      {"MenuR_ClientesCobros", "&Relación de cobros"},
      {"MenuR_ClientesImpuestos", "Re&tención de Impuestos"},
      {"MenuEtiquetas_Clientes", "Etiquetas de &Clientes"},
      {"MenuR_ProveedorGeneral", "&General de Proveedores"},
      {"MenuR_ProveedorEstadoCuenta", "&Estado de Cuentas"},
      {"MenuR_ProveedorPorPagar", "&Cuentas por pagar"},
      {"MenuR_ProveedorVencimientos", "&Análisis de Vencimientos"},
      {"MenuR_ProveedorPagos", "&Relación de Pagos "},
      {"MenuR_ProveedorImpuestos", "Re&tenciones en la fuente"},
      {"MenuR_ProveedorEgresos", "Re&lación de Facturas"},
      {"MenuR_ComprasGeneral", "&General de Compras"},
      {"MenuR_ComprasProducto", "&Productos Comprados"},
      {"MenuR_CierreDiarioCompras", "&Compras diarias"},
      {"MenuR_ComprasTransacciones", "&Transacciones de Compras"},
      {"MenuR_LibroCompras", "&Libro de Compras I.V.A."},
      {"MenuR_ComprasXProveedor", "Compras x Proveedor"},
      {"MenuR_BancosTransacciones", "&Transacciones"},
      {"MenuR_BancosConceptos", "Transacciones por Conceptos"},
      {"MenuR_Operaciones", "O&peraciones de Inventario"},
      {"Menu_MensajeriaTexto", "<No Disponible>"},
  };
  for (const auto& [name, caption] : cases) {
    TMenuItem* item = module.FindComponent(name);
    // ASSERT and not EXPECT, because the next lines use the pointer; the test ends at the first
    // missing name.
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->Caption(), caption) << name;
    EXPECT_TRUE(item->Visible()) << name;
  }
  // The administrative items belong to AdminMenu, not to its copies.
  EXPECT_EQ(module.Item("Menu_Facturas").Menu(), &module.AdminMenu);
  EXPECT_EQ(module.Item("MenuItem204").Menu(), &module.TemplateMenu);
}

TEST(MenuDataModuleTest, SystemMenuItemsCarryTheDispatcherTags) {
  TMenuDataModule module;
  const std::tuple<const char*, const char*, int> cases[] = {
      {"Sistema_Configuracion", "&Datos Empresa", 0},
      {"Sistema_MenuTitulos", "&Titulos y Correlativos", 5},
      {"Sistema_MenuInstitucion", "&Instituciones Bancarias", 7},
      {"Sistema_MenuClasificacion", "&Clasificaciones", 11},
      {"Sistema_MenuRetenciones", "Ti&pos de Retención", 12},
      {"Sistema_MenuUbicaciones", "&Ubicación Geográfica", 13},
      {"Sistema_MenuFormatos", "&Formatos de Impresión", 8},
      {"Sistema_MenuSalida", "&Salir", 10},
      {"Sistema_MenuRespaldo", "&Respaldo de Datos", 50},
      {"Sistema_MenuRecupera", "R&ecuperación de Datos", 51},
      {"Sistema_MenuUsuarios", "&Administración de Usuarios", 100},
      {"Menu_PagosAdicionales", "Formas de Pago adicionales", 101},
      {"Menu_Restricciones", "Restricción de Usuarios", 102},
      {"Sistema_MenuReindex", "&Mantenimiento de Archivos", 110},
      {"Historiza_Bancos", "Cre&ar histórico de Banco", 125},
      {"Historiza_Seriales", "Crear &histórico de seriales ", 126},
      {"Menu_ConfigComprobantes", "&Configurar Comprobantes Contables", 127},
      {"Menu_Crearterceros", "Crear &terceros", 128},
      {"Menu_Anular", "A&nular documentos", 129},
      {"Consultar_AnulacionesVta", "Con&sultar anulaciones de Venta", 130},
      {"Consultar_AnulacionesCom", "Con&sultar anulaciones de Compras", 131},
      {"Menu_Controles", "Asi&gnar controles", 132},
      {"Menu_Importar", "&Enviar -  Recibir Precios", 140},
      {"Sistema_MenuAbout", "Acerca de ..", 150},
      {"Sistema_MenuAyuda", "&Ayuda", 200},
  };
  for (const auto& [name, caption, tag] : cases) {
    TMenuItem* item = module.SistemaMenu.FindItem(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->Caption(), caption) << name;
    EXPECT_EQ(item->Tag(), tag) << name;
  }
  // The lookups by name above say nothing about order, so the top-level groups are compared as a
  // list.
  std::vector<std::string> groups;
  for (int i = 0; i < module.SistemaMenu.Items().Count(); ++i) groups.push_back(module.SistemaMenu.Items().Items(i).Caption());
  EXPECT_EQ(groups, (std::vector<std::string>{"&Archivos", "&Usuarios", "U&tilidades del Sistema", "&Sucursales", "A&yuda"}));
  EXPECT_EQ(module.SistemaMenu.FindItem("Usuarios1")->Caption(), "&Usuarios");
  EXPECT_EQ(module.SistemaMenu.FindItem("Sucursales1")->Caption(), "&Sucursales");
}

// The expected counts follow from the group sizes, 13 items for Menu_CasaMatriz and 4 for
// Menu_SucursalLocal: role 0 leaves 220 - 17 = 203, role 1 leaves 220 - 4 = 216 and role 2 leaves
// 220 - 13 = 207. Role 3 stands for a value outside 0 to 2, which frees nothing.
TEST(MenuDataModuleTest, PruneBranchMenusByRole) {
  struct Case {
    int Role;
    int Admin;
    int Template;
    std::vector<const char*> Gone;
    std::vector<const char*> Kept;
  };
  const Case cases[] = {
      {0, 203, 203, {"Menu_CasaMatriz", "Menu_SucursalLocal", "MenuItem204", "MenuItem434"}, {}},
      {1, 216, 216, {"Menu_SucursalLocal", "MenuItem434"}, {"Menu_CasaMatriz", "MenuItem204"}},
      {2, 207, 207, {"Menu_CasaMatriz", "MenuItem204"}, {"Menu_SucursalLocal", "MenuItem434"}},
      {3, 220, 220, {}, {"Menu_CasaMatriz", "Menu_SucursalLocal", "MenuItem204", "MenuItem434"}},
  };
  for (const auto& c : cases) {
    TMenuDataModule module;
    module.PruneBranchMenus(c.Role);
    EXPECT_EQ(module.AdminMenu.ItemCount(), c.Admin) << c.Role;
    EXPECT_EQ(module.TemplateMenu.ItemCount(), c.Template) << c.Role;
    // The branch groups of CopyMenuActual carry generated names, so no role touches them.
    EXPECT_EQ(module.CopyMenuActual.ItemCount(), 220) << c.Role;
    for (const char* name : c.Gone) EXPECT_EQ(module.FindComponent(name), nullptr) << c.Role << name;
    for (const char* name : c.Kept) EXPECT_NE(module.FindComponent(name), nullptr) << c.Role << name;
    module.PruneBranchMenus(c.Role);  // a second call finds nothing more to free
    EXPECT_EQ(module.AdminMenu.ItemCount(), c.Admin) << c.Role;
  }
}

TEST(MenuDataModuleTest, PruneUsesTheBranchRoleSetting) {
  // The role is a static shared by the whole test program. The ASSERT stops the test if it has
  // been changed, as 203 is the result for role 0 only.
  ASSERT_EQ(BranchRole(), 0);
  TMenuDataModule module;
  module.PruneBranchMenus();
  EXPECT_EQ(module.AdminMenu.ItemCount(), 203);
}

// A small menu: A [A1 [A1a], A2 (help context 1580) [A2a], A3], B.
struct SmallMenu {
  // A walk visits seven items, A A1 A1a A2 A2a A3 B, but a permission list reaches five of them:
  // entries 0 to 4 go to A, A1, A1a, A3 and B.
  TMainMenu Menu{"Small"};
  SmallMenu() {
    TMenuItem& a = Menu.Items().Add("A", "&A");
    a.Add("A1", "A1").Add("A1a", "A1a");
    TMenuItem& a2 = a.Add("A2", "A2");
    a2.SetHelpContext(1580);
    a2.Add("A2a", "A2a");
    a.Add("A3", "A3");
    Menu.Items().Add("B", "&B");
  }
  // Each item gives its caption, a "+" or "-" for visible or hidden, and a blank. A visible
  // separator therefore reads "-+", and a visible item with an empty caption just "+".
  std::string State() {
    std::string out;
    Menu.Walk([&](TMenuItem& item) { out += item.Caption() + (item.Visible() ? "+" : "-") + " "; });
    return out;
  }
};

// A permission list as stored (Windows-1252, CR LF), read back through the
// permission-list codec.
TMenuPermissionArray Stored(const std::vector<std::string>& Lines) {
  std::string bytes;
  for (const std::string& line : Lines) {
    std::string cp;
    EXPECT_TRUE(os::Utf8ToCp1252(line, cp)) << line;
    // The last line gets its CR LF too, and an empty string becomes an empty line that still takes
    // up an entry.
    bytes += cp + "\r\n";
  }
  TMenuPermissionArray entries{};
  ParseMenuList(bytes, entries);
  return entries;
}

TEST(ApplyMenuLinesTest, LinesGiveCaptionsAndVisibility) {
  struct Case {
    const char* What;
    std::vector<std::string> Lines;
    std::string Expected;
  };
  // The last character of a line is the flag and the rest is the caption. In the short list A
  // takes "Uno1" and A1 "Dos1", so A1a, A3 and B find no entry and are hidden under their old
  // captions. A2 and A2a stay "+" in each row because they take no entry. In "Uñoé" the "é" stands
  // in the flag's place: it is cut off and, not being a 1, hides the item.
  const Case cases[] = {
      {"every line", {"Uno1", "Dos0", "Tres1", "Cuatro1", "Cinco0"}, "Uno+ Dos- Tres+ A2+ A2a+ Cuatro+ Cinco- "},
      {"short list hides the rest", {"Uno1", "Dos1"}, "Uno+ Dos+ A1a- A2+ A2a+ A3- &B- "},
      {"no lines hide every walked item", {}, "&A- A1- A1a- A2+ A2a+ A3- &B- "},
      {"extra lines are ignored", {"a1", "b1", "c1", "d1", "e1", "f1", "g1"}, "a+ b+ c+ A2+ A2a+ d+ e+ "},
      {"an empty line hides and keeps the caption", {"Uno1", "", "Tres1"}, "Uno+ A1- Tres+ A2+ A2a+ A3- &B- "},
      {"a lone 1 empties the caption, a lone 0 is an empty line", {"1", "0"}, "+ A1- A1a- A2+ A2a+ A3- &B- "},
      {"any other last character hides", {"Uno2", "Dos ", "TresX"}, "Uno- Dos- Tres- A2+ A2a+ A3- &B- "},
      {"a last multibyte character is cut whole", {"Uñoé", "Dos1"}, "Uño- Dos+ A1a- A2+ A2a+ A3- &B- "},
      {"separators are items", {"-1", "-0", "x1"}, "-+ -- x+ A2+ A2a+ A3- &B- "},
  };
  for (const auto& c : cases) {
    SmallMenu m;
    ApplyMenuLines(m.Menu, Stored(c.Lines));
    EXPECT_EQ(m.State(), c.Expected) << c.What;
  }
}

// B takes the fifth entry, "e0", in spite of its help context. If top-level items were skipped
// too, B would still read "&B+".
TEST(ApplyMenuLinesTest, HelpContext1580IsSkippedOnlyBelowTheTopLevel) {
  SmallMenu m;
  m.Menu.Items().Items(1).SetHelpContext(1580);  // B, a top-level item
  ApplyMenuLines(m.Menu, Stored({"a1", "b1", "c1", "d1", "e0"}));
  EXPECT_EQ(m.State(), "a+ b+ c+ A2+ A2a+ d+ e- ");
}

TEST(ApplyMenuLinesTest, FacturasLinesOnTheAdministrativeMenu) {
  for (const auto& [digit, visible] : {std::pair{"0", false}, std::pair{"1", true}}) {
    TMenuDataModule module;
    TMenuPermissionArray lines = MenuPermissionEntries(module.AdminMenu);
    // "&Facturas" is the first item of the sales group.
    size_t index = 0;
    // The position is counted with the same Walk that MenuPermissionEntries uses, so index is the
    // entry of Menu_Facturas whatever stands before it. The counter n lives inside the lambda,
    // which is why the lambda is mutable.
    module.AdminMenu.Walk([&, n = size_t{0}](TMenuItem& item) mutable {
      if (item.Name() == "Menu_Facturas") index = n;
      ++n;
    });
    // One entry is replaced and the others stay as read from the menu, so the checks on
    // Menu_Apartados show that the item right after it keeps its own line.
    lines[index] = {"Facturas", static_cast<std::uint8_t>(digit[0] - '0')};
    ApplyMenuLines(module.AdminMenu, lines);
    EXPECT_EQ(module.Item("Menu_Facturas").Caption(), "Facturas");
    EXPECT_EQ(module.Item("Menu_Facturas").Visible(), visible);
    EXPECT_TRUE(module.Item("Menu_Apartados").Visible());
    EXPECT_EQ(module.Item("Menu_Apartados").Caption(), "&Apartados");
  }
}

// Pruning comes first, so the list is made from the 203 items left. Entries from 150 on are then
// emptied, and the first 150 items in walk order stay visible. MainMenu_Sistema and its 19
// sub-items are the last 20 of the 203, so the group stands at index 183 and is hidden.
TEST(ApplyMenuLinesTest, FullListOnPrunedMenuShowsEverything) {
  TMenuDataModule module;
  module.PruneBranchMenus(0);
  TMenuPermissionArray lines = MenuPermissionEntries(module.AdminMenu);
  ASSERT_EQ(UsedMenuEntries(lines), 203);
  std::fill(lines.begin() + 150, lines.end(), MenuPermissionEntry{});
  ApplyMenuLines(module.AdminMenu, lines);
  int shown = 0;
  module.AdminMenu.Walk([&](TMenuItem& item) { shown += item.Visible(); });
  EXPECT_EQ(shown, 150);
  EXPECT_FALSE(module.Item("MainMenu_Sistema").Visible());
}

// The cut counts 60 letters down to 50, and "Depósitos" is written with "ó" as the single byte F3.
// The 1 after each caption is the enabled flag, and the unused entries of the array add no lines.
TEST(MenuListTextTest, AMenusListCutsCaptionsToFiftyCharacters) {
  TMainMenu menu("M");
  menu.Items().Add("A", std::string(60, 'a'));
  menu.Items().Add("B", "Depósitos");
  EXPECT_EQ(BuildMenuList(MenuPermissionEntries(menu)), std::string(50, 'a') + "1\r\nDep\xF3sitos1\r\n");
}

// A new caption, hiding and disabling give three item notices for B, while setting the same
// caption again gives none. Freeing A2 is reported once, as a structure change that names its
// parent A, and takes A2a along, so 7 - 2 = 5 items remain. The Tag is set after Unsubscribe and
// must leave no trace in seen.
TEST(MenusTest, ListenersFollowChanges) {
  SmallMenu m;
  std::vector<std::string> seen;
  int token = m.Menu.Subscribe([&](TMenu&, TMenuItem* item, TMenuChange change) {
    seen.push_back((change == TMenuChange::Structure ? "S:" : "I:") + (item ? item->Name() : std::string("?")));
  });
  TMenuItem& b = *m.Menu.FindItem("B");
  b.SetCaption("&Bee");
  b.SetCaption("&Bee");  // no change, no notice
  b.SetVisible(false);
  b.SetEnabled(false);
  m.Menu.FindItem("A2")->Free();
  m.Menu.Unsubscribe(token);
  b.SetTag(4);
  EXPECT_EQ(seen, (std::vector<std::string>{"I:B", "I:B", "I:B", "S:A"}));
  EXPECT_EQ(m.Menu.ItemCount(), 5);
}

TEST(MenusTest, ClickRunsOnlyWhenEnabled) {
  // The item belongs to no menu, so Click has to work without one. The handler adds to the count
  // only when the sender is this very item.
  TMenuItem item("X", "x");
  int clicks = 0;
  item.OnClick = [&](TMenuItem& sender) { clicks += &sender == &item; };
  item.Click();
  item.SetEnabled(false);
  item.Click();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tarvel::shell
