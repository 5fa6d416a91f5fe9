/*
 * Turns a fixed table of pages and controls into the text of a screen layout, with the sections
 * [FORMA], [VENTANA], [CONTROLES], [PANEL] and [PALETA] in that order. Pages() builds the table
 * once, and DemoParametersLayoutText() walks it twice: first for the tab sheets, then for the
 * controls that name a sheet as parent. A control's class letter decides its component, width,
 * label lines and number type. Positions follow from a control's place in its page, so a new entry
 * needs no coordinates. Nothing is written to disk here; the text goes back to the caller.
 */
#include "app/shell/data/DemoParametersLayout.h"

#include <vector>

namespace tarvel::shell {

namespace {

// The pointers refer to string literals, so nothing has to be freed. Field serves twice, as the
// data field and, after "Edit", as the control's name. No field occurs twice in the table, which
// keeps the control names apart.
struct TParameterControl {
  const char* Field;
  const char* Class;  // "E" text, "N" whole number, "R" real, "D" date, "C" check box, "L" choice list
  const char* Title;
};

// Name is both the tab sheet's object name and the parent written in the lines of its controls.
// The order of Controls sets their position and their tab order.
struct TParameterPage {
  const char* Name;
  const char* Caption;
  std::vector<TParameterControl> Controls;
};

// Built at the first call and kept for the life of the program, so the returned reference stays
// valid. Sixteen controls fill a page's two columns; a seventeenth would start a third at left 670
// in a window 700 wide. On "HojaCodigos" the first eight entries and the last eight list the same
// tables in the same order, so the two check boxes of a table share a row.
const std::vector<TParameterPage>& Pages() {
  static const std::vector<TParameterPage> pages = {
      {"HojaGeneral", "General",
       {{"NOMBRE_PRECIO1", "E", "Precio 1"},
        {"NOMBRE_PRECIO2", "E", "Precio 2"},
        {"NOMBRE_PRECIO3", "E", "Precio 3"},
        {"NOMBRE_PRECIO4", "E", "Precio 4"},
        {"NOMBRE_PRECIO5", "E", "Precio 5"},
        {"NOMBRE_PRECIO6", "E", "Precio 6"},
        {"MONEDA_DEFECTO", "E", "Moneda por defecto"},
        {"IDENTIDADFISCAL2", "E", "Identificación fiscal"},
        {"IDENTIDADFISCAL1", "E", "Identificación fiscal 2"},
        {"TIPO_PERSONAJURIDICA", "L", "Tipo de persona"},
        {"DECIMALESXDEFECTO", "N", "Decimales de montos"},
        {"DECIMALES_CANTIDAD", "N", "Decimales de cantidades"}}},
      {"HojaImpuestos", "Impuestos",
       {{"ACTIVAR_IMPUESTO1", "C", "Activar impuesto 1"},
        {"IMPUESTO1", "E", "Impuesto 1"},
        {"MTO_IMPUESTO1", "R", "Tasa impuesto 1"},
        {"SUMARFLETEIMP1VENTAS", "C", "Flete en base imponible (ventas)"},
        {"SUMARFLETEIMP1COMPRAS", "C", "Flete en base imponible (compras)"},
        {"ACTIVAR_IMPUESTO2", "C", "Activar impuesto 2"},
        {"IMPUESTO2", "E", "Impuesto 2"},
        {"MTO_IMPUESTO2", "R", "Tasa impuesto 2"},
        {"SUMARFLETEIMP2VENTAS", "C", "Flete en base impuesto 2 (ventas)"},
        {"SUMARFLETEIMP2COMPRAS", "C", "Flete en base impuesto 2 (compras)"},
        {"CONTRIBUYENTE_ESPECIAL", "C", "Contribuyente especial"},
        {"UNASOLARETENCION", "C", "Una sola retención"}}},
      {"HojaCodigos", "Códigos",
       {{"AUTOCODECATEGORIA", "C", "Código automático de departamentos"},
        {"AUTOCODEINVENTARIO", "C", "Código automático de inventario"},
        {"AUTOCODEZONA", "C", "Código automático de zonas"},
        {"AUTOCODECLIENTE", "C", "Código automático de clientes"},
        {"AUTOCODEVENDEDOR", "C", "Código automático de vendedores"},
        {"AUTOCODEPROVEEDOR", "C", "Código automático de proveedores"},
        {"AUTOCODECONCEPTO", "C", "Código automático de conceptos"},
        {"AUTOCODEBENEFICIARIO", "C", "Código automático de beneficiarios"},
        {"FILLCODECATEGORIA", "C", "Rellenar códigos de departamentos"},
        {"FILLCODEINVENTARIO", "C", "Rellenar códigos de inventario"},
        {"FILLCODEZONA", "C", "Rellenar códigos de zonas"},
        {"FILLCODECLIENTE", "C", "Rellenar códigos de clientes"},
        {"FILLCODEVENDEDOR", "C", "Rellenar códigos de vendedores"},
        {"FILLCODEPROVEEDOR", "C", "Rellenar códigos de proveedores"},
        {"FILLCODECONCEPTO", "C", "Rellenar códigos de conceptos"},
        {"FILLCODEBENEFICIARIO", "C", "Rellenar códigos de beneficiarios"}}},
      {"HojaOpciones", "Opciones",
       {{"UTILIDADENPORCENTAJE", "C", "Utilidad en porcentaje"},
        {"UTILIZARCTMOSVENTAS", "C", "Utilizar céntimos en ventas"},
        {"COMISIONVENTASAFTERCANCEL", "C", "Comisión al cobrar"},
        {"AJUSTEDETALLADO", "C", "Ajuste detallado"},
        {"SERIALESXDEPOSITO", "C", "Seriales por depósito"},
        {"ACTIVAR_CODIGOUNICO", "C", "Códigos únicos"},
        {"TIPOCOSTO", "N", "Tipo de costo"},
        {"MontoFleteDefecto", "R", "Flete por defecto"}}},
      {"HojaPeriodo", "Período",
       {{"NAMEPERIODO", "E", "Período actual"},
        {"FECHA_INICIOPERIODO", "D", "Inicio del período"},
        {"FECHA_FINALPERIODO", "D", "Final del período"},
        {"ESTADANO2000", "E", "Año estadístico 1"},
        {"ESTADANO1999", "E", "Año estadístico 2"},
        {"ESTADANO1998", "E", "Año estadístico 3"}}},
      {"HojaNombres", "Nombres",
       {{"NameGiros", "E", "Giros"},
        {"NameNDCliente", "E", "Notas de débito (clientes)"},
        {"AbreNDCliente", "E", "Abreviatura"},
        {"NameNCCliente", "E", "Notas de crédito (clientes)"},
        {"AbreNCCliente", "E", "Abreviatura"},
        {"NameNDProveedor", "E", "Notas de débito (proveedores)"},
        {"AbreNDProveedor", "E", "Abreviatura"},
        {"NameNCProveedor", "E", "Notas de crédito (proveedores)"},
        {"AbreNCProveedor", "E", "Abreviatura"},
        {"NameComision", "E", "Comisiones"},
        {"NameFleteVenta", "E", "Flete de ventas"},
        {"NameFleteCompra", "E", "Flete de compras"},
        {"NameExistencia", "E", "Existencia"},
        {"NameClasificacion", "E", "Clasificación"},
        {"NameAutorizados", "E", "Autorizados"},
        {"NameMatrices", "E", "Matrices"}}},
  };
  return pages;
}

}  // namespace

// Returns the whole text in one string. The controls rely on index, which restarts on each page,
// while the help context number runs on through all pages.
std::string DemoParametersLayoutText() {
  // Two columns of fields per page, each field right of its label.
  constexpr int kRowHeight = 26, kFirstTop = 12, kColumnWidth = 330, kFieldLeft = 190, kPerColumn = 8;
  std::string t;
  // Each layout line ends in CR LF, so callers pass the text without a line end.
  auto line = [&](const std::string& text) { t += text + "\r\n"; };
  auto n = [](int v) { return std::to_string(v); };
  line("[FORMA]");
  line("Object Form1:TForm,0,0,700,420,0,0,,Form1,None,");
  line("[VENTANA]");
  line("1Width=700");
  line("1Height=420");
  line("6Caption=Titulos y Correlativos");
  line("[CONTROLES]");
  line("Object Paginas:TPageControl");
  line("DName=Paginas");
  int order = 0;
  // All sheets are listed before the first control, so a parent name refers to an object already
  // declared.
  for (const TParameterPage& page : Pages()) {
    line(std::string("Object ") + page.Name + ":TTabSheet");
    line(std::string("DName=") + page.Name);
    line(std::string("DCaption=") + page.Caption);
  }
  for (const TParameterPage& page : Pages()) {
    int index = 0;
    for (const TParameterControl& c : page.Controls) {
      // Fills a column from top to bottom before starting the next. Index 10 gives column 1 and
      // row 2, so top is 12 + 26 * 2 = 64 and left is 10 + 330 = 340.
      const int column = index / kPerColumn;
      const int top = kFirstTop + kRowHeight * (index % kPerColumn);
      const int left = 10 + column * kColumnWidth;
      const std::string kind = c.Class;
      const std::string name = std::string("Edit") + c.Field;
      std::string cls = "TQuenzEdit";
      int width = 120, style = 0, elements = 0;
      // Classes "E" and "L" keep the plain edit set above; the tests that follow change just what
      // differs for the other letters.
      if (kind == "N" || kind == "R") cls = "TQuenzNumberEdit";
      if (kind == "D") {
        cls = "TQuenzDateEdit";
        width = 90;
      }
      if (kind == "C") {
        cls = "TCheckBox";
        width = 310;
      }
      // A choice list is an edit with style 1. The count of 2 must match the HItems lines written
      // further down, and those texts are fixed, so another "L" entry would offer the same two
      // persons.
      if (kind == "L") {
        style = 1;
        elements = 2;
      }
      // A check box carries its own caption and starts at the column's edge. Other fields leave
      // 180 pixels for the label: 190 in the first column, 520 in the second, where a width of 120
      // ends at 640.
      const int fieldLeft = kind == "C" ? left : left + kFieldLeft - 10;
      // The order of the parts is fixed: name and class, left, top, width, height, style, element
      // count, parent, name again, data field.
      line("Object " + name + ":" + cls + "," + n(fieldLeft) + "," + n(top) + "," + n(width) + ",21," + n(style) +
           "," + n(elements) + "," + page.Name + "," + name + "," + c.Field + ",");
      line("PTag=1");
      line("1HelpContext=" + n(++order));
      if (kind != "C") {
        // The negative offset takes the label back to the column's edge: a field at 190 with an
        // offset of -180 puts it at 10. It must follow the 180 used for fieldLeft.
        line("A=-" + n(kFieldLeft - 10));
        line("B=15");
        line("C=1");
        line(std::string("9Caption=") + c.Title + " :");
      } else {
        line(std::string("6Caption=") + c.Title);
      }
      line(std::string("QTitle=") + c.Title);
      line(std::string("DHint=") + c.Title);
      // Tells the number edit whether it holds whole numbers, 0, or reals, 1. Other classes get no
      // such line.
      if (kind == "N") line("E1TipoDato=0");
      if (kind == "R") line("E1TipoDato=1");
      // The item lines follow their count directly, and the single ")" closes the list.
      if (kind == "L") {
        line("HItems=2");
        line("Persona Natural");
        line("Persona Jurídica");
        line(")");
      }
      ++index;
    }
  }
  line("[PANEL]");
  line("[PALETA]");
  // Buttons 4, 5 and 7 have 0 after the equals sign, where DemoLayoutText writes 1 for the same
  // numbers.
  for (const char* b : {"0=1 0Anterior", "1=1 0Siguiente", "2=1 0Cancelar", "3=1 0Imprimir", "4=0 0Búsqueda",
                        "5=0 0Incluir", "6=1 0Modificar", "7=0 0Eliminar", "8=1 1Grabar", "9=1 1Descuentos",
                        "10=1 1Series", "11=1 1Períodos"})
    line(b);
  return t;
}

}  // namespace tarvel::shell
