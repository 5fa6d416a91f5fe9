/*
 * Checks the movement history from criteria to configuration file by comparing whole results, such
 * as complete SQL clauses, cell texts and file bytes, with fixed expectations. The tests are
 * independent of each other, and most run a small table of cases through one loop that names the
 * failing case. In the tests of amounts and of the file, a guard object replaces the shared format
 * settings for the length of the test, so it has to be declared before the first text is made.
 * Amounts are first filled into a node from a line, then the node is turned into cells, so an
 * error in the first step also shows in the second.
 */
#include "app/reports/core/MovementHistory.h"

#include <gtest/gtest.h>

#include "app/shell/core/Exceptions.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::reports {
namespace {

// Day-first dates and a decimal point for the cells' texts.
class HistoryFormats {
 public:
  // The copy is taken in the initializer list, before the body changes anything. The body then
  // writes through a reference to the shared settings, so the new separators apply at once to all
  // code that reads them.
  HistoryFormats() : FSaved(GetFormatSettings()) {
    TFormatSettings& f = GetFormatSettings();
    f.DateSeparator = '/';
    f.ShortDateFormat = "dd/mm/yyyy";
    f.DecimalSeparator = '.';
    f.ThousandSeparator = ',';
  }
  // Puts back the whole record, also when an ASSERT leaves the test early, so that later tests in
  // the same process don't inherit these separators.
  ~HistoryFormats() { GetFormatSettings() = FSaved; }

 private:
  TFormatSettings FSaved;
};

// The smallest useful criteria: kind 0, one operation type and one status. The purchase and
// inventory lists keep their default, the bare 255, and still appear in the clause as "((255))".
THistoryCriteria InvoicesOf(const std::string& Item) {
  THistoryCriteria c;
  c.CodigoBase = Item;
  c.ListaVentas = MakeCodeList({11});
  c.ListaEstados = MakeCodeList({1});
  return c;
}

TEST(MovementHistoryTest, CodeLists) {
  // The closing 255 is listed like a code, so a group with no checked box still gives a non-empty
  // "in" list and the SQL stays valid.
  EXPECT_EQ(ListText(MakeCodeList({})), "(255)");
  EXPECT_EQ(ListText(MakeCodeList({1})), "(1),(255)");
  // The codes keep the order in which they were passed; 14, 13, 12 at the end would show up any
  // sorting.
  EXPECT_EQ(ListText(MakeCodeList({9, 10, 11, 14, 13, 12})), "(9),(10),(11),(14),(13),(12),(255)");
  EXPECT_EQ(MakeCodeList({11}), (TCodeList{11, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(GrupoActivo(MakeCodeList({})));
  // A list of zeros has not even the closing 255 and counts as inactive too.
  EXPECT_FALSE(GrupoActivo(TCodeList{}));
  EXPECT_TRUE(GrupoActivo(MakeCodeList({23})));
  EXPECT_EQ(DefaultBoxStates(), "0010110000000000010");
  struct {
    int Tipo;
    const char* Label;
    bool Venta, Compra;
  } kinds[] = {{1, "TRA", false, false}, {4, "AJU", false, false},     {5, "O/C", false, true},
               {8, "NE/COMPRA", false, true}, {9, "PRE", true, false}, {13, "NE/VENTA", true, false},
               {14, "APA", true, false},  {15, "", true, false},        {23, "O/S", false, true},
               {40, "", false, false},    {0, "", false, false}};
  // Type 15 is a sale without a label and 40 belongs to no group, so an empty label says nothing
  // about the group. Types 4 and 5 stand on either side of the lower purchase limit.
  for (const auto& k : kinds) {
    EXPECT_EQ(TipoOperacionLabel(k.Tipo), k.Label) << k.Tipo;
    EXPECT_EQ(InTiposVenta(k.Tipo), k.Venta) << k.Tipo;
    EXPECT_EQ(InTiposCompra(k.Tipo), k.Compra) << k.Tipo;
  }
}

TEST(MovementHistoryTest, WhereClauses) {
  // The ending that both full clauses below share in date mode 0, including its last blank, which
  // separates the clause from the text that follows it.
  const std::string tail = " AND (FDI_VISIBLE=TRUE) AND (FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin ) ";
  EXPECT_EQ(ArmarWhere(InvoicesOf("A1"), 0),
            "where (FDI_CODIGO='A1')  AND (FDI_STATUS in ((1),(255))) AND (((FDI_TIPOOPERACION in ((255)))) OR "
            "((FDI_TIPOOPERACION in ((255)))) OR ((FDI_TIPOOPERACION in ((11),(255))))) AND (FDI_VISIBLE=TRUE) AND "
            "(FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin ) ");

  // With no base code the clause starts directly at the status condition, without a leading AND.
  // The three type groups stay in place even when nothing is checked.
  THistoryCriteria none;  // no code, no status box
  EXPECT_EQ(ArmarWhere(none, 2),
            "where (FDI_STATUS in ((255))) AND (((FDI_TIPOOPERACION in ((255)))) OR ((FDI_TIPOOPERACION in ((255)))) "
            "OR ((FDI_TIPOOPERACION in ((255))))) AND (FDI_VISIBLE=TRUE)");
  // Mode 2 adds no date condition, so its text is the beginning of the mode 1 text. Cutting off
  // that length leaves just what mode 1 adds: either date inside the bounds is enough.
  EXPECT_EQ(ArmarWhere(none, 1).substr(ArmarWhere(none, 2).size()),
            " AND ((FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin ) or (FDI_FECHALIBRO BETWEEN :FechaInic AND "
            ":FechaFin)) ");

  // Every condition, for an item (kind 0) and a client (kind 2); typed
  // quotes are doubled.
  THistoryCriteria all = InvoicesOf("D'A1");
  all.CodigoCliente = "O'NEIL";
  all.CodigoProveedor = "P'1";
  all.CodigoVendedor = "V'01";
  all.CodigoUsuarioConsulta = "12";
  all.CodigoCentro = "C'C";
  all.ListaCompras = MakeCodeList({6});
  EXPECT_EQ(ArmarWhere(all, 0),
            "where (FDI_CODIGO='D''A1')  AND (FDI_USER= 12 )  AND (FDI_CTOCOSTOSTR='C''C')  AND (FDI_STATUS in "
            "((1),(255))) AND (((FDI_TIPOOPERACION in ((255)))) OR ((FDI_TIPOOPERACION in ((6),(255))) AND "
            "(FDI_CLIENTEPROVEEDOR='P''1')) OR ((FDI_TIPOOPERACION in ((11),(255))) AND "
            "(FDI_CLIENTEPROVEEDOR='O''NEIL') AND (FDI_VENDEDORASIGNADO='V''01')))" + tail);
  // For a client, the base code moves to FDI_CLIENTEPROVEEDOR, and CodigoProveedor is compared
  // with FDI_CODIGO, in the purchase group and in the sales group. The client code is cleared
  // because the base code now takes that role.
  all.TipoHistorico = 2;
  all.CodigoBase = "CL'1";
  all.CodigoCliente.clear();
  EXPECT_EQ(ArmarWhere(all, 0),
            "where (FDI_CLIENTEPROVEEDOR='CL''1')  AND (FDI_USER= 12 )  AND (FDI_CTOCOSTOSTR='C''C')  AND (FDI_STATUS "
            "in ((1),(255))) AND (((FDI_TIPOOPERACION in ((255)))) OR ((FDI_TIPOOPERACION in ((6),(255))) AND "
            "(FDI_CODIGO='P''1')) OR ((FDI_TIPOOPERACION in ((11),(255))) AND (FDI_VENDEDORASIGNADO='V''01') AND "
            "(FDI_CODIGO='P''1')))" + tail);
  // A user code that is not a number builds no condition.
  THistoryCriteria user = InvoicesOf("A1");
  user.CodigoUsuarioConsulta = "1) OR (1=1";
  // Comparing with the clause of the same criteria without a user shows that the text is dropped
  // completely and leaves no empty condition or extra AND.
  EXPECT_EQ(ArmarWhere(user, 0), ArmarWhere(InvoicesOf("A1"), 0));

  // The prefix is joined to the table name with nothing between, and the newest operation comes
  // first. The text is compared whole, so a changed column order fails here.
  EXPECT_EQ(HistoryStatement("HIST_", "SDetalleVenta", "where x"),
            "Select FDI_CODIGO,FDI_DOCUMENTO,FDI_STATUS,FDI_AUTOINCREMENT,FDI_TIPOOPERACION,FDI_OPERACION_AUTOINCREMENT,"
            "FDI_CANTIDAD,FDI_CANTIDADPENDIENTE,FDI_FECHAOPERACION,FDI_FECHALIBRO,FDI_DEPOSITOSOURCE,"
            "FDI_VENDEDORASIGNADO,FDI_LOTE,FDI_DESCUENTOPARCIAL,FDI_UNDDESCARGA,FDI_FACTORCAMBIO,FDI_USER,"
            "FDI_CTOCOSTOSTR,FDI_CLIENTEPROVEEDOR, FDI_COSTOOPERACION,FDI_PRECIOCONDESCUENTO,FDI_MONTOIMPUESTO1,"
            "FDI_MONTOIMPUESTO2,FDI_DESCUENTOPARCIAL,FDI_COSTODEVENTAS,FDI_PORCENTDESCUENTO1,FDI_PORCENTDESCUENTO2,"
            "FDI_CTOCOSTOSTR from HIST_SDetalleVenta where x ORDER BY FDI_FECHAOPERACION DESC");
}

TEST(MovementHistoryTest, DateBoundsAreCutToThePeriod) {
  THistoryCriteria c;
  c.ConsultaDesde = 40179;  // 01/01/2010
  c.ConsultaHasta = 40268;  // 31/03/2010
  // The later start and the earlier end win: 40210 against 40179, and 40268 against 40543. In the
  // next case the period encloses the range, which comes back unchanged.
  EXPECT_EQ(HistoryDateBounds(c, 40210, 40543), (TDateBounds{40210, 40268}));  // 01/02/2010 .. 31/12/2010
  EXPECT_EQ(HistoryDateBounds(c, 40000, 50000), (TDateBounds{40179, 40268}));
  // A range before the period: the start falls after the end.
  const TDateBounds before = HistoryDateBounds(c, 46023, 46387);
  // Here the start is 46023 and the end 40268. Such bounds need no special handling, since a
  // BETWEEN with a start above its end matches no row.
  EXPECT_GT(before.FechaInic, before.FechaFin);
}

TEST(MovementHistoryTest, AmountsAndCells) {
  HistoryFormats formats;
  const THistoryFormats f = MakeHistoryFormats(2, 2);
  // Adjustment: 12 pending at capacity 12 count as 1, with 2 units that makes 3, and 100 / 3 is
  // 33.33. Sale: 50 less 10% and again 10% is 40.5, less the cost of 30 leaves 10.5. The transfer
  // keeps 80 for a quantity of 3, so amounts are not multiplied by the quantity. A purchase in
  // transit (status 4) shows its pending 2, not its 5.
  struct {
    const char* Name;
    THistoryLine Line;
    double Capacidad;
    double Sin, Con, CostoVenta, Utilidad, Cantidad;
  } cases[] = {
      {"adjustment", {.Tipo = 4, .Cantidad = 2, .CantidadPendiente = 12, .CostoOperacion = 100}, 12, 100.0 / 3,
       100.0 / 3, 0, 0, 2},
      {"adjustment without capacity", {.Tipo = 4, .Cantidad = 0, .CantidadPendiente = 12, .CostoOperacion = 100}, 0,
       0, 0, 0, 0, 0},
      {"sale",
       {.Tipo = 11, .Cantidad = 1, .PrecioConDescuento = 50, .MontoImpuesto1 = 6, .FactorCambio = 1, .CostoDeVentas = 30,
        .PorcentDescuento1 = 10, .PorcentDescuento2 = 10},
       0, 50, 56, 30, 10.5, 1},
      {"transfer", {.Tipo = 1, .Cantidad = 3, .CostoOperacion = 80, .FactorCambio = 1, .CostoDeVentas = 5}, 0, 80, 80,
       0, 0, 3},
      {"purchase", {.Tipo = 6, .Cantidad = 2, .CostoOperacion = 10, .MontoImpuesto2 = 1, .FactorCambio = 2}, 0, 20, 22,
       0, 0, 2},
      {"in transit", {.Status = 4, .Tipo = 6, .Cantidad = 5, .CantidadPendiente = 2, .FactorCambio = 1}, 0, 0, 0, 0, 0,
       2},
      {"other kind", {.Tipo = 40, .Cantidad = 1, .CostoOperacion = 10, .FactorCambio = 1}, 0, 0, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    // A fresh node for each case, so that amounts a case leaves at zero can't come from the case
    // before.
    TNodoOperaciones n;
    LlenarMontos(c.Line, c.Capacidad, n);
    EXPECT_DOUBLE_EQ(n.MontoSinImpuesto, c.Sin) << c.Name;
    EXPECT_DOUBLE_EQ(n.MontoConImpuesto, c.Con) << c.Name;
    EXPECT_DOUBLE_EQ(n.CostoVenta, c.CostoVenta) << c.Name;
    EXPECT_DOUBLE_EQ(n.Utilidad, c.Utilidad) << c.Name;
    EXPECT_DOUBLE_EQ(n.Cantidad, c.Cantidad) << c.Name;
  }

  TNodoOperaciones adjustment;
  // The cells reuse rows 0 and 2 of the table above by index; inserting or moving a case there
  // changes what is checked here.
  LlenarMontos(cases[0].Line, 12, adjustment);
  EXPECT_EQ(TextoCelda(6, adjustment, f, false), (TCelda{"33.33", true}));
  TNodoOperaciones sale;
  LlenarMontos(cases[2].Line, 0, sale);
  EXPECT_EQ(TextoCelda(10, sale, f, false), (TCelda{"10.50", true}));
  // The percentage relates the profit to the amount without tax: 10.5 / 50 is 21%.
  EXPECT_EQ(TextoCelda(11, sale, f, false), (TCelda{"21.00%", true}));
  EXPECT_EQ(TextoCelda(0, sale, f, false), (TCelda{"FAC", false}));
  // An empty node has an amount of 0, and the cell must give 0.00% instead of dividing by it.
  EXPECT_EQ(TextoCelda(11, TNodoOperaciones{}, f, false), (TCelda{"0.00%", true}));

  TNodoOperaciones q;
  struct {
    double Cantidad;
    const char* Text;
  } quantities[] = {{3, "3"}, {2.5, "2.50"}, {1234, "1,234"}, {0, "0"}};
  // Whole quantities lose their decimals and others show two, while the thousands separator stays.
  // Columns 12 and 14 follow the same rule.
  for (const auto& c : quantities) {
    q.Cantidad = q.CantidadDescarga = c.Cantidad;
    EXPECT_EQ(TextoCelda(12, q, f, false).Texto, c.Text);
    EXPECT_EQ(TextoCelda(14, q, f, false).Texto, c.Text);
  }

  // The book date shows for purchases and purchase returns only.
  TNodoOperaciones d;
  // The two dates lie one day apart, so the text tells which was taken.
  d.FechaOperacion = 40179;  // 01/01/2010
  d.FechaLibro = 40180;
  struct {
    int Tipo;
    bool Libro;
    const char* Text;
  } dates[] = {{6, false, "01/01/2010"}, {6, true, "02/01/2010"}, {7, true, "02/01/2010"}, {11, true, "01/01/2010"}};
  for (const auto& c : dates) {
    d.Tipo = c.Tipo;
    EXPECT_EQ(TextoCelda(2, d, f, c.Libro).Texto, c.Text) << c.Tipo;
  }
}

TEST(MovementHistoryTest, CatalogueAndDefaults) {
  THistoryCaptions captions;
  const auto item = HistoryCatalogue(0, captions);
  const auto client = HistoryCatalogue(2, captions);
  ASSERT_EQ(item.size(), 20u);
  // Row 3 is the one whose title is checked for both kinds: an item's history names the other
  // party, a client's names the item.
  EXPECT_EQ(item[3], "03250Clientes /Proveedores /Responsable");
  EXPECT_EQ(client[3], "03250Descripción del Item");
  EXPECT_EQ(item[4], "04100Depositos ");
  EXPECT_EQ(item[6], "06120Monto Sin Impuesto");
  EXPECT_EQ(DefaultHistoryColumns(client),
            (std::vector<std::string>{"03250Descripción del Item", "00060Tipo Documento", "01060Documento",
                                      "02070Fecha", "04100Depositos ", "12050Cantidad", "06120Monto Sin Impuesto",
                                      "15120Total sin Impuesto"}));
  // "19150" passes with no title at all. "20100Otro" fails on its id alone, and "6120Monto"
  // because the missing zero shifts the digits to id 61.
  struct {
    const char* Row;
    bool Ok;
  } rows[] = {{"06120Monto Sin Impuesto", true}, {"19150", true}, {"20100Otro", false},
              {"6120Monto", false},              {"", false},     {"ab120Monto", false}};
  for (const auto& r : rows) EXPECT_EQ(IsCatalogueRow(r.Row), r.Ok) << r.Row;
  EXPECT_EQ(ColumnId("12050Cantidad"), 12);
  EXPECT_EQ(ColumnWidth("12050Cantidad"), 50);
  EXPECT_EQ(ColumnTitle("12050Cantidad"), "Cantidad");
  EXPECT_EQ(HistoryConfigName(1), "Historico1.k7");
}

TEST(MovementHistoryTest, ConfigurationFile) {
  HistoryFormats formats;
  os::testing::TTestFolder folder;
  const auto catalogue = HistoryCatalogue(2, THistoryCaptions{});
  const auto defaults = DefaultHistoryColumns(catalogue);

  // Nothing has been written to the folder yet, so this reads a missing file.
  const THistoryConfig none = ReadHistoryConfig(folder / "Historico2.k7", catalogue);
  EXPECT_EQ(none.FontSize, 8);
  EXPECT_EQ(none.FontName, "MS Serif");
  EXPECT_EQ(none.Orientation, 1);
  EXPECT_EQ(none.Columns, defaults);

  // The cases mix CR LF and bare LF endings. In the last one "basura", "99999" (id 99) and the
  // empty line are dropped, and the valid column before them stays.
  struct {
    const char* Name;
    std::string Text;
    std::vector<std::string> Columns;
  } files[] = {
      {"four lines", "10\r\nArial\r\n0\r\n1111110000000000000\r\n", defaults},
      {"columns", "10\nArial\n0\n1\n12050Cantidad\n00060Tipo Documento\n", {"12050Cantidad", "00060Tipo Documento"}},
      {"a line that is no catalogue row", "9\r\nArial\r\n1\r\n1\r\n12050Cantidad\r\nbasura\r\n99999\r\n\r\n",
       {"12050Cantidad"}},
  };
  for (const auto& c : files) {
    folder.WriteFile("Historico2.k7", c.Text);
    const THistoryConfig read = ReadHistoryConfig(folder / "Historico2.k7", catalogue);
    EXPECT_EQ(read.Columns, c.Columns) << c.Name;
    EXPECT_EQ(read.FontName, "Arial") << c.Name;
  }
  folder.WriteFile("Historico2.k7", "grande\r\nArial\r\n0\r\n1\r\n");
  // The font size is the first line, so "grande" fails the conversion rather than falling back to
  // 8.
  EXPECT_THROW(ReadHistoryConfig(folder / "Historico2.k7", catalogue), shell::EConvertError);

  THistoryConfig written;
  written.FontSize = 9;
  written.FontName = "Arial";
  written.Orientation = 0;
  written.Boxes = DefaultBoxStates();
  written.Columns = {"02070Fecha", "03250Descripción del Item"};
  WriteHistoryConfig(folder / "Historico2.k7", written);
  // The accented letter is one byte in the file, F3, though the program's strings hold it as
  // UTF-8. The escape ends before the "n", which is no hexadecimal digit.
  EXPECT_EQ(folder.ReadFile("Historico2.k7"),
            "9\r\nArial\r\n0\r\n0010110000000000010\r\n02070Fecha\r\n03250Descripci\xF3n del Item\r\n");
  // Size 9 and orientation 0 differ from the defaults 8 and 1, so they can only come from the
  // file. The accented title must also survive the way there and back.
  const THistoryConfig back = ReadHistoryConfig(folder / "Historico2.k7", catalogue);
  EXPECT_EQ(back.Columns, written.Columns);
  EXPECT_EQ(back.Boxes, written.Boxes);
  EXPECT_EQ(back.Orientation, 0);
  EXPECT_EQ(back.FontSize, 9);
}

}  // namespace
}  // namespace tarvel::reports
