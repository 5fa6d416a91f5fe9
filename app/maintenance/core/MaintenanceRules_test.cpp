// The rules of the maintenance windows that need no company: the
// catalogue, the folder numbers and list items of the history moves, which
// serials stay, the opening balance, the control numbers and their query.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/maintenance/core/ControlNumbers.h"
#include "app/maintenance/core/HistoryRules.h"
#include "app/maintenance/core/MaintenanceCatalogue.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance {
namespace {

std::string FolderText(const os::testing::TTestFolder& Folder) {
  std::string text;
  os::PathTextFromNative(Folder.Path(), text);
  return text + "\\";
}

TEST(MaintenanceCatalogue, EntriesTitlesAndGroups) {
  // The setting is process-wide, so it is put back right after the list is built: a failing ASSERT
  // below returns early and would otherwise leave it changed for later tests.
  const std::string saved = shell::SessionSettings().NameAutorizados;
  shell::SessionSettings().NameAutorizados = "Firmantes";
  const std::vector<RegFileToClose> list = CrearCatalogo();
  shell::SessionSettings().NameAutorizados = saved;
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kCatalogueSize));
  int perGroup[7] = {};
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Index equals the position in the list, which is what lets the cases below reach an entry as
    // list[c.Index].
    EXPECT_EQ(list[i].Index, i);
    ++perGroup[list[i].Group];
  }
  // The seven counts add up to kCatalogueSize: 17 + 11 + 10 + 21 + 7 + 4 + 3 = 73. An entry added
  // or moved to another group must be followed here.
  EXPECT_EQ((std::vector<int>(perGroup, perGroup + 7)), (std::vector<int>{17, 11, 10, 21, 7, 4, 3}));
  struct Case {
    int Index;
    const char* Table;
    const char* Title;
    int Group;
  };
  // Entries 4 and 5 both show the NameAutorizados set above. The blank at the end of many titles
  // comes from the caption conversion and is part of the expected text; fixed titles such as entry
  // 70 have none.
  const Case cases[] = {
      {0, "Sclientes", "Clientes ", 0},
      {2, "SClientesDetalle", "Detalle de Clientes ", 0},
      {4, "Sautorizados", "Firmantes", 0},
      {5, "SAuto", "Firmantes", 0},
      {14, "SGuiaDespacho", "Guias de Despcho", 0},
      {28, "Sinventario", "Inventario ", 2},
      {32, "Scategoria", "Departamentos ", 2},
      {34, "SinvDep", "Existencias en Depositos ", 2},
      {36, "Sprovinvent", "Proveedores  de Inventario ", 2},
      {38, "SOperacionInv", "Operaciones de Ventas  Compras ", 3},
      {39, "SDetalleInv", "Items de Inventario ", 3},
      {52, "*SCajaMayor", "Manejo de Caja Chica", 3},
      {63, "Starjetas", "Tarjetas de crédito ", 4},
      {65, "Stransbanco", "Transacciones ", 4},
      {70, "SFixed", "Vari", 6},
      {72, "SDetallePartes", "Partes de Compuestos", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list[c.Index].TableName, c.Table) << c.Index;
    EXPECT_EQ(list[c.Index].Title, c.Title) << c.Index;
    EXPECT_EQ(list[c.Index].Group, c.Group) << c.Index;
  }
  // Suffixed entries take SufijoTabla; families lose their mark.
  const std::string suffix = shell::FolderSettings().SufijoTabla;
  shell::FolderSettings().SufijoTabla = "01";
  EXPECT_EQ(CatalogueFileName(list[28]), "Sinventario01.DAT");
  EXPECT_EQ(CatalogueFileName(list[0]), "Sclientes.DAT");
  EXPECT_EQ(CatalogueFileName(list[52]), "SCajaMayor.DAT");
  shell::FolderSettings().SufijoTabla = suffix;
}

TEST(MaintenanceCatalogue, TitlesFollowTheMenuCaptionsOfTheMoment) {
  shell::TMenuDataModule menus;
  shell::TMenuDataModule* saved = shell::MenuDataModule();
  // MenuDataModule() hands out the pointer itself by reference, so the test can swap in its own
  // module. It must be put back before menus goes out of scope, or the global would point at a
  // destroyed object.
  shell::MenuDataModule() = &menus;
  menus.Item("Menu_Clientes").SetCaption("&Socios");
  const std::vector<RegFileToClose> list = CrearCatalogo();
  const std::vector<std::string> groups = GroupListItems();
  shell::MenuDataModule() = saved;
  EXPECT_EQ(list[0].Title, "Socios ");
  // Entry 3 builds its title around the same menu caption as entry 0, so one changed caption shows
  // in both.
  EXPECT_EQ(list[3].Title, "Retenciones de Socios ");
  ASSERT_EQ(groups.size(), 7u);
  EXPECT_EQ(groups[0], "Socios ");
  EXPECT_EQ(groups[5], "Usuarios");
  EXPECT_EQ(groups[6], "Chequeo de Sistema");
}

TEST(MaintenanceCatalogue, FamiliesMatchWithoutRegardToCase) {
  os::testing::TTestFolder folder;
  // Two names fit in different letter case; the third fails on its extension and the fourth on the
  // start of its name.
  for (const char* name : {"SCajaMayor01.DAT", "scajamayor02.dat", "SCajaMayor03.IDX", "SCajaDetalle01.DAT"})
    folder.WriteFile(name, "x");
  EXPECT_EQ(FamilyFiles(FolderText(folder), "SCajaMayor"),
            (std::vector<std::string>{"SCajaMayor01.DAT", "scajamayor02.dat"}));
  EXPECT_TRUE(FamilyFiles(FolderText(folder), "SCajaOtra").empty());
}

TEST(HistoryRules, BankKeyAndFolderNumbers) {
  // Letters and digits stay, in capitals; the dash, the slash, the blank and the accented letter
  // drop out.
  EXPECT_EQ(BankKey("0102-abc/9ñ Z"), "0102ABC9Z");
  os::testing::TTestFolder folder;
  const std::string root = FolderText(folder);
  EXPECT_EQ(NextFolderNumber(root, "CONCILIACION_"), 1);
  // The next number is the highest one found plus one, not a count of folders: SERIALES_7 alone
  // gives 8. The ending "X" is no number and is passed over, and each prefix is counted apart.
  for (const char* name : {"CONCILIACION_1", "CONCILIACION_2", "CONCILIACION_X", "SERIALES_7"})
    os::CreateFolder(folder / name);
  EXPECT_EQ(NextFolderNumber(root, "CONCILIACION_"), 3);
  EXPECT_EQ(NextFolderNumber(root, "SERIALES_"), 8);
}

TEST(HistoryRules, PeriodItemsAndTheirChoice) {
  const std::string item = PeriodItemText("10/09/2026", "Conciliación 1", 42);
  // An item is the date, a blank and the name, then 120 characters of padding and the number in 14
  // digits. PeriodNumberOf reads the number back from that tail, so both must agree on its width.
  EXPECT_EQ(item.size(), std::string("10/09/2026 Conciliación 1").size() + 120 + 14);
  EXPECT_EQ(item.substr(item.size() - 14), "00000000000042");
  EXPECT_EQ(PeriodNumberOf(item), 42);
  EXPECT_EQ(PeriodNumberOf("   "), 0);
  struct Case {
    std::vector<bool> Checked;
    bool Valid;
  };
  // A choice is valid when the checked items form an unbroken run from the first one: a gap (first
  // and third) or a start at the second item is refused.
  const Case cases[] = {
      {{true, true, false}, true}, {{true, false, true}, false}, {{true, false, false}, true},
      {{true, true, true}, true},  {{false, true}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsecutiveChoice(c.Checked), c.Valid);
}

TEST(HistoryRules, WhichSerialsStayLive) {
  TDateTime cut = 0, before = 0, after = 0, years = 0;
  TryEncodeDate(2026, 7, 1, cut);
  TryEncodeDate(2026, 3, 1, before);
  TryEncodeDate(2026, 8, 1, after);
  TryEncodeDate(2019, 1, 1, years);
  struct Case {
    const char* What;
    int Tipo;
    double Compra, Venta;
    bool Kept;
  };
  // Kind 2 stays whatever its dates. For the others the sale date decides when it is positive,
  // else the purchase date, and the cut-off day itself still counts as live. Zero and negative
  // dates both mean no date, and with neither date the serial goes.
  const Case cases[] = {
      {"available, sold years before", 2, years, years, true},
      {"bought after, sold before: the sale decides", 1, after, before, false},
      {"sold after", 1, before, after, true},
      {"sold on the cut-off day", 1, before, cut, true},
      {"bought before, not sold", 0, before, 0, false},
      {"bought after, not sold", 0, after, 0, true},
      {"no dates", 1, 0, 0, false},
      {"negative dates count as none", 1, -5, -5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ConservarSerial(c.Tipo, c.Compra, c.Venta, cut), c.Kept) << c.What;
}

TEST(HistoryRules, OpeningBalance) {
  struct Case {
    double Total;
    Currency Monto;
    int Tipo;
  };
  // Monto is a Currency, a whole number of ten-thousandths: 1500.25 becomes 15002500. It carries
  // no sign; Tipo does, with 3 for a positive balance and 1 for a negative or zero one. 0.00004 is
  // 0.4 of a unit, rounds to 0 and so is treated as zero.
  const Case cases[] = {
      {0, 0, 1}, {1500.25, 15002500, 3}, {-20.5, 205000, 1}, {0.00004, 0, 1}, {-0.00004, 0, 1},
  };
  for (const Case& c : cases) {
    const TOpeningBalance o = OpeningBalanceOf(c.Total);
    EXPECT_EQ(o.Monto, c.Monto) << c.Total;
    EXPECT_EQ(o.Tipo, c.Tipo) << c.Total;
  }
  EXPECT_EQ(TransactionSign(0), -1);
  EXPECT_EQ(TransactionSign(1), -1);
  EXPECT_EQ(TransactionSign(2), 1);
  EXPECT_EQ(TransactionSign(7), 1);
}

TEST(ControlNumbers, ControlTextsFromPages) {
  std::vector<TNodoControles> rows(4);
  // A row takes as many numbers as it has pages, and the next row goes on after them: three pages
  // from 101 use 101 to 103, so the next row gets 104.
  const int pages[] = {1, 3, 1, 0};
  for (int i = 0; i < 4; ++i) rows[i].FTI_TOTALPAGINAS = pages[i];
  AssignControls(rows, 0, 100);
  EXPECT_EQ(rows[0].NuevoControl, "100");
  EXPECT_EQ(rows[1].NuevoControl, "101-103");
  EXPECT_EQ(rows[2].NuevoControl, "104");
  EXPECT_EQ(rows[3].NuevoControl, "105");  // no pages: one number
  EXPECT_EQ(PagesShown(0), 1);
  EXPECT_EQ(PagesShown(3), 3);
  // Row 2 edited to 500 and renumbered from there; row 1 keeps its number.
  rows[1].NuevoControl = "500";
  // Rows are counted from 0 here, so 1 is the second row. Its three pages take 500 to 502 and the
  // rows after it follow with 503 and 504.
  ASSERT_TRUE(RenumberFrom(rows, 1));
  EXPECT_EQ(rows[0].NuevoControl, "100");
  EXPECT_EQ(rows[1].NuevoControl, "500-502");
  EXPECT_EQ(rows[2].NuevoControl, "503");
  EXPECT_EQ(rows[3].NuevoControl, "504");
  // A page range, an empty text or a row past the end cannot start it.
  EXPECT_FALSE(RenumberFrom(rows, 1));
  rows[2].NuevoControl = "";
  EXPECT_FALSE(RenumberFrom(rows, 2));
  EXPECT_FALSE(RenumberFrom(rows, 9));
  // The refused calls above left the rows as they were.
  EXPECT_EQ(rows[3].NuevoControl, "504");
  // Only the prefix depends on the document type; the number is taken as it stands, leading zeros
  // included.
  EXPECT_EQ(DocumentText(11, "00000015"), "FAC00000015");
  EXPECT_EQ(DocumentText(12, "7"), "DEV7");
  EXPECT_EQ(DocumentText(13, "7"), "N/E7");
}

TEST(ControlNumbers, QueryText) {
  TControlQuery q;
  // A document type that is switched off keeps its place in the IN list as (0), so the list has
  // three members whatever is chosen. By default the third, the delivery notes, is off.
  EXPECT_EQ(ControlQueryText(q),
            "SELECT FTI_AUTOINCREMENT,FTI_TIPO,FTI_DOCUMENTO,FTI_FECHAEMISION,FTI_PERSONACONTACTO,"
            "FTI_NUMEROCONTROL,FTI_TOTALPAGINAS FROM SOperacionInv WHERE (FTI_VISIBLE=TRUE) AND (FTI_TIPO IN "
            "((11),(12),(0)))  AND ((FTI_STATUS=1) or (FTI_STATUS=4))  AND  (FTI_FECHAEMISION BETWEEN "
            ":FechaInic AND :FechaFin) ORDER BY FTI_AUTOINCREMENT");
  struct Case {
    TControlQuery Query;
    const char* Contains;
  };
  TControlQuery notes;
  notes.Ventas = notes.Devoluciones = false;
  notes.NotasEntrega = true;
  TControlQuery range;
  range.DocInicio = 15;
  range.DocFinal = 20;
  // A bound of 0 means no bound: from and to keep one side of the range each, and the query then
  // holds a single comparison instead of the pair.
  TControlQuery from = range;
  from.DocFinal = 0;
  TControlQuery to = range;
  to.DocInicio = 0;
  TControlQuery none;
  none.SeriesShown = true;
  // kSinSerie asks for documents with an empty series, which is a filter of its own and not the
  // absence of one.
  none.Serie = kSinSerie;
  TControlQuery quoted;
  quoted.SeriesShown = true;
  quoted.Serie = "O'NEIL";
  // The texts are matched to the character, blanks included: the last filter runs straight into
  // ORDER BY. Document numbers are compared as text, hence the padding to eight digits, and the
  // quote in O'NEIL is doubled so that it does not end the SQL literal.
  const Case cases[] = {
      {notes, "(FTI_TIPO IN ((0),(0),(13))) "},
      {range, ":FechaFin)  AND ((FTI_DOCUMENTO>='00000015') AND (FTI_DOCUMENTO<='00000020'))ORDER BY"},
      {from, " AND (FTI_DOCUMENTO>='00000015')ORDER BY"},
      {to, " AND (FTI_DOCUMENTO<='00000020')ORDER BY"},
      {none, ":FechaFin)  AND FTI_SERIE=''ORDER BY"},
      {quoted, " AND FTI_SERIE='O''NEIL'ORDER BY"},
  };
  for (const Case& c : cases)
    EXPECT_NE(ControlQueryText(c.Query).find(c.Contains), std::string::npos) << ControlQueryText(c.Query);
}

}  // namespace
}  // namespace tarvel::maintenance
