// The institutions and classifications windows in the program, edited
// through their grid and navigator.

#include "app/config/ui/ReferenceGridForms.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/config/ui/ConfigProgram_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/DataSet.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config {
namespace {

// The Add helpers put rows into the data files before the program starts; Type and Nav then drive
// the open window by keyboard and mouse.
class ReferenceGridFormsTest : public testing::ConfigProgramFixture {
 protected:
  // Account is what an institution's FIF_BANCOEQUIVALENTE must hold for the grid to show Name.
  void AddBank(const std::string& Account, const std::string& Name) {
    WithTable("Sbancos.DAT", [&](TTarvelTable& t) {
      t.Append();
      t.FieldByName("FB_NOCUENTA")->SetAsString(Account);
      t.FieldByName("FB_DESCRIPCION")->SetAsString(Name);
      t.Post();
    });
  }
  // Bank is stored as given, without a check that such an account exists, which lets a test create
  // a dangling reference.
  void AddInstitution(const std::string& Name, const std::string& Bank, double Commission) {
    WithTable("SInstitucion.DAT", [&](TTarvelTable& t) {
      t.Append();
      t.FieldByName("FIF_DESCRIPCION")->SetAsString(Name);
      t.FieldByName("FIF_BANCOEQUIVALENTE")->SetAsString(Bank);
      t.FieldByName("FIF_COMISION")->SetAsFloat(Commission);
      t.Post();
    });
  }
  // Types Text into the cell (Row, Column) of the grid and leaves it.
  static void Type(ui::TDBGrid* grid, int Row, int Column, const QString& Text) {
    const QModelIndex cell = grid->model()->index(Row, Column);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    // Qt makes a cell's editor a child of the view's viewport, so it is searched for there once
    // edit() has opened it.
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    // A failed ASSERT leaves this helper alone; the calling test goes on, with the failure
    // recorded.
    ASSERT_NE(editor, nullptr);
    // Selecting the old content makes the typed keys replace it instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, Text);
    // Return commits the editor's text to the cell; the events are then processed so that the grid
    // has settled before the next step.
    QTest::keyClick(editor, Qt::Key_Return);
    ui::testing::ProcessEvents();
  }
  static void Nav(ui::TDBNavigator* nav, ui::TDBNavigator::TButton b) {
    // Clicking a disabled button would do nothing without a word, so the state is checked first.
    // This also proves that the steps before it brought the record into the expected state.
    ASSERT_TRUE(nav->Button(b)->isEnabled()) << b;
    QTest::mouseClick(nav->Button(b), Qt::LeftButton);
    ui::testing::ProcessEvents();
  }
};

// Follows one institution table through display, edit, insert and delete. The grid is sorted by
// description, which makes BANESCO row 0 and MERCANTIL row 1.
TEST_F(ReferenceGridFormsTest, InstitutionsCommissionRulesBlankDescriptionLookUpAndSilentDelete) {
  AddBank("0102-1", "Banco de Venezuela");
  AddInstitution("BANESCO", "0102-1", 1.5);
  AddInstitution("MERCANTIL", "9999", 0);
  StartAndLogIn();
  // Fixes the separators before the window opens, so that the stored 1.5 must show as "1,5"
  // whatever the machine's locale is.
  GetFormatSettings().DecimalSeparator = ',';
  GetFormatSettings().ThousandSeparator = '.';
  RunWindow<TQuenzMainFileInstitucionesForm>("Sistema_MenuInstitucion", [&](TQuenzMainFileInstitucionesForm& w) {
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "Label_Descripcion")->text(), QStringLiteral("Instituciones Bancarias "));
    EXPECT_EQ(w.windowTitle(), ui::testing::Find<QLabel>(w, "Label_Descripcion")->text());
    // Panels count from 0, so index 1 is the second one.
    EXPECT_EQ(ui::testing::Find<ui::TStatusBar>(w, "StatusBar1")->PanelText(1), QStringLiteral(" Registros : 2"));
    EXPECT_EQ(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1")->Button(ui::TDBNavigator::nbPost)->toolTip(), QStringLiteral("Grabar registro"));
    ui::TDBGrid* g = ui::testing::Find<ui::TDBGrid>(w, "DBGrid1");
    ASSERT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->CellText(0, 0), QStringLiteral("BANESCO"));
    EXPECT_EQ(g->CellText(0, 1), QStringLiteral("1,5"));
    EXPECT_EQ(g->CellText(0, 2), QStringLiteral("Banco de Venezuela"));
    EXPECT_EQ(g->CellText(1, 2), QString()) << "an unknown bank shows empty";
    // Two and a half typed the locale's way; then 100 and 0 keep it.
    Type(g, 0, 1, QStringLiteral("2,5"));
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbPost);
    // Both limits are excluded from the accepted range: 100 and 0 are refused in turn, and the 2,5
    // posted before must survive them.
    Type(g, 0, 1, QStringLiteral("100"));
    Type(g, 0, 1, QStringLiteral("0"));
    // Blanks alone are dropped by the description's OnSetText, so the post that follows keeps
    // BANESCO.
    Type(g, 0, 0, QStringLiteral("   "));
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbPost);
    EXPECT_EQ(g->CellText(0, 1), QStringLiteral("2,5"));
    // A new row posted with a blank description.
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbInsert);
    // Fills the phone and leaves the description untouched, so the default name can come from
    // nowhere but BeforePost.
    Type(g, g->currentIndex().row(), 3, QStringLiteral("0212-5551234"));
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbPost);
    EXPECT_EQ(ui::testing::Find<ui::TStatusBar>(w, "StatusBar1")->PanelText(1), QStringLiteral(" Registros : 3"));
    SavePicture(w, QStringLiteral("TQuenzMainFileInstitucionesForm"));
    // The navigator deletes without asking.
    g->setCurrentIndex(g->model()->index(0, 0));
    // Messages shown earlier are cleared, so that the list checked after the delete can hold just
    // what the delete itself raised.
    ui::testing::ClearShownMessages();
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbDelete);
    EXPECT_TRUE(ui::testing::ShownMessages().empty());
    EXPECT_EQ(ui::testing::Find<ui::TStatusBar>(w, "StatusBar1")->PanelText(1), QStringLiteral(" Registros : 2"));
    w.Close();
  });
  // BANESCO is gone. MERCANTIL reads "0" because a zero was stored, while the new row's commission
  // was never set and reads empty. The rows come in the order they were added, not in the grid's
  // order by name.
  EXPECT_EQ(Rows("SInstitucion.DAT", {"FIF_DESCRIPCION", "FIF_COMISION", "FIF_TELEFONOSCONFORMACION"}),
            (std::vector<std::string>{"MERCANTIL|0|", "Institución Financiera||0212-5551234"}));
}

// Starts from an empty table and posts two rows, one with a name of blanks and one with a real
// name.
TEST_F(ReferenceGridFormsTest, ClassificationsTakeTheSessionLabelAndABlankNameBecomesTheDefault) {
  StartAndLogIn();
  RunWindow<TQuenzMainFileClasificacionesForm>("Sistema_MenuClasificacion",
                                               [&](TQuenzMainFileClasificacionesForm& w) {
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Clasificación"));
    EXPECT_EQ(ui::testing::Find<ui::TStatusBar>(w, "StatusBar1")->PanelText(1), QStringLiteral(" Registros : 0"));
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbInsert);
    // The row is taken from the grid's current index, because the place where the navigator
    // inserts is not fixed by the test.
    Type(ui::testing::Find<ui::TDBGrid>(w, "DBGrid1"), ui::testing::Find<ui::TDBGrid>(w, "DBGrid1")->currentIndex().row(), 0, QStringLiteral("   "));
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbPost);
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbInsert);
    Type(ui::testing::Find<ui::TDBGrid>(w, "DBGrid1"), ui::testing::Find<ui::TDBGrid>(w, "DBGrid1")->currentIndex().row(), 0, QStringLiteral("Compras de bienes"));
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbPost);
    EXPECT_EQ(ui::testing::Find<ui::TStatusBar>(w, "StatusBar1")->PanelText(1), QStringLiteral(" Registros : 2"));
    EXPECT_EQ(ui::testing::Find<ui::TDBGrid>(w, "DBGrid1")->CellText(0, 0), QStringLiteral("Clasificación")) << "the grid's order is by name";
    SavePicture(w, QStringLiteral("TQuenzMainFileClasificacionesForm"));
    w.Close();
  });
  // The codes 1 and 2 were typed nowhere; the table gave them out in the order of the posts.
  EXPECT_EQ(Rows("Sclasificacion.DAT", {"FCL_CODIGO", "FCL_NOMBRE"}),
            (std::vector<std::string>{"1|Clasificación", "2|Compras de bienes"}));
}

// Typing into a cell and saving with the navigator's tick without leaving
// the cell saves what was typed; "Insertar" puts the focus on the new row,
// also the second time; a new row nothing was typed into is not saved.
TEST_F(ReferenceGridFormsTest, TheTickSavesTheCellBeingTypedAndNoEmptyNewRow) {
  // The empty bank means that no Sbancos row is needed.
  AddInstitution("BANESCO", "", 1.5);
  StartAndLogIn();
  RunWindow<TQuenzMainFileInstitucionesForm>("Sistema_MenuInstitucion", [&](TQuenzMainFileInstitucionesForm& w) {
    ui::TDBGrid* g = ui::testing::Find<ui::TDBGrid>(w, "DBGrid1");
    // Types Text into the current cell, opening its editor, and stays there.
    auto typeHere = [&](int Column, const QString& Text) {
      // Uses the row the grid stands on, so the helper also checks indirectly that "Insertar"
      // moved the grid to the new row.
      const QModelIndex cell = g->model()->index(g->currentIndex().row(), Column);
      g->setCurrentIndex(cell);
      g->edit(cell);
      auto* editor = g->viewport()->findChild<QLineEdit*>();
      ASSERT_NE(editor, nullptr);
      editor->selectAll();
      // No Return is sent: the text is still in the open editor, and the navigator's post has to
      // collect it.
      QTest::keyClicks(editor, Text);
    };
    // Two rounds, because the second insert starts from the state that a post leaves behind, which
    // the first one does not cover.
    for (const char* name : {"BANCARIBE", "MERCANTIL"}) {
      SCOPED_TRACE(name);
      Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbInsert);
      EXPECT_EQ(w.focusWidget(), g) << "the new row takes the keys";
      // Checks that the record is really in insert state and that the grid does not merely show a
      // blank line.
      EXPECT_EQ(ui::testing::Find<ui::TDBGrid>(w, "DBGrid1")->DataSet()->State(), data::TDataSetState::dsInsert);
      typeHere(0, QString::fromLatin1(name));
      Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbPost);
    }
    // a new row left empty: the tick saves nothing
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbInsert);
    EXPECT_EQ(w.focusWidget(), g);
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbPost);
    // One stored row plus the two named ones make 3; a fourth would mean that the untouched row
    // had been saved.
    EXPECT_EQ(ui::testing::Find<ui::TStatusBar>(w, "StatusBar1")->PanelText(1), QStringLiteral(" Registros : 3"));
    // a phone typed over a stored row, saved without leaving the cell
    g->setCurrentIndex(g->model()->index(0, 3));
    // Row 0 is BANCARIBE, which sorts before BANESCO ('C' before 'E'), so the phone must end up in
    // that record.
    typeHere(3, QStringLiteral("0212-5550000"));
    EXPECT_TRUE(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1")->Button(ui::TDBNavigator::nbPost)->isEnabled()) << "typing edits the record";
    Nav(ui::testing::Find<ui::TDBNavigator>(w, "DBNavigator1"), ui::TDBNavigator::nbPost);
    w.Close();
  });
  // Again in the order of adding: BANESCO comes first here although it is the grid's second row,
  // and no default-named institution appears.
  EXPECT_EQ(Rows("SInstitucion.DAT", {"FIF_DESCRIPCION", "FIF_TELEFONOSCONFORMACION"}),
            (std::vector<std::string>{"BANESCO|", "BANCARIBE|0212-5550000", "MERCANTIL|"}));
}

}  // namespace
}  // namespace tarvel::config
