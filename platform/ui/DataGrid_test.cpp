#include "platform/ui/DataGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "platform/data/Fields.h"
#include "platform/data/MemDataSet_testutil.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

using data::TVariant;

// Banks with an account each; institutions naming an account.
class DataGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    banks.FieldDefs().Add("FB_NOCUENTA", data::ftString, 10);
    banks.FieldDefs().Add("FB_DESCRIPCION", data::ftString, 30);
    banks.Open();
    banks.AppendRecord({TVariant("A1"), TVariant("Banco Uno")});
    banks.AppendRecord({TVariant("B2"), TVariant("Banco Dos")});
    table.FieldDefs().Add("ID", data::ftInteger, 0);
    table.FieldDefs().Add("NOMBRE", data::ftString, 30);
    table.FieldDefs().Add("BANCO", data::ftString, 10);
    table.Open();
    table.AppendRecord({TVariant::FromInt(1), TVariant("Primera"), TVariant("A1")});
    table.AppendRecord({TVariant::FromInt(2), TVariant("Segunda"), TVariant("ZZ")});
    table.First();
    // Upper-cases what is typed; blank texts are ignored.
    table.FieldByName("NOMBRE")->OnSetText = [](data::TField* f, const std::string& t) {
      if (!t.empty()) f->SetAsString(QString::fromStdString(t).toUpper().toStdString());
    };
    source.SetDataSet(&table);
    grid.SetKeyField("ID");
    grid.SetColumns({{"NOMBRE", "Nombre", 120}, {"BANCO", "Banco", 120, &banks, "FB_NOCUENTA", "FB_DESCRIPCION"}});
    grid.SetDataSource(&source);
    nav.SetDataSource(&source);
    grid.resize(300, 200);
    grid.show();
    grid.activateWindow();
    testing::ProcessEvents();
  }
  void TearDown() override {
    testing::ClearModalAnswers();
    grid.SetDataSource(nullptr);
    nav.SetDataSource(nullptr);
  }
  // What the cell editor hands the grid when a text is typed into it.
  void Type(int row, const QString& text) {
    const QModelIndex cell = grid.model()->index(row, 0);
    grid.setCurrentIndex(cell);
    grid.model()->setData(cell, text, Qt::EditRole);
    testing::ProcessEvents();
  }
  void Press(TDBNavigator::TButton b) {
    QTest::mouseClick(nav.Button(b), Qt::LeftButton);
    testing::ProcessEvents();
  }

  // The application exists before the widgets below.
  struct TApplicationFirst {
    TApplicationFirst() { testing::EnsureApplication(); }
  } app;
  data::test::TMemDataSet banks, table;
  data::TDataSource source{nullptr};
  TDBGrid grid;
  TDBNavigator nav;
};

TEST_F(DataGridTest, RowsLookUpsEditsAndTheNavigatorFollowTheDataSet) {
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("Primera"));
  EXPECT_EQ(grid.CellText(0, 1), QStringLiteral("Banco Uno"));
  EXPECT_EQ(grid.CellText(1, 1), QString()) << "an account no bank has shows empty";
  // Browsing: post and cancel off, the others on.
  const bool browse[] = {true, true, true, true, true, false, false, true};
  for (int b = TDBNavigator::nbNext; b < TDBNavigator::kButtonCount; ++b)
    EXPECT_EQ(nav.Button(static_cast<TDBNavigator::TButton>(b))->isEnabled(), browse[b - 2]) << b;
  // Choosing a row moves the dataset; typing edits through OnSetText.
  Type(1, QStringLiteral("otra"));
  EXPECT_EQ(table.State(), data::TDataSetState::dsEdit);
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(grid.CellText(1, 0), QStringLiteral("OTRA")) << "the row being edited shows live values";
  EXPECT_TRUE(nav.Button(TDBNavigator::nbPost)->isEnabled());
  EXPECT_FALSE(nav.Button(TDBNavigator::nbInsert)->isEnabled());
  Press(TDBNavigator::nbPost);
  EXPECT_EQ(table.State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(grid.CellText(1, 0), QStringLiteral("OTRA"));
  // Insert shows a new row; posting reads the rows again.
  Press(TDBNavigator::nbInsert);
  EXPECT_EQ(grid.RowCount(), 3);
  table.FieldByName("ID")->SetAsInteger(3);
  Type(grid.currentIndex().row(), QStringLiteral("nueva"));
  Press(TDBNavigator::nbPost);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(table.RecordCount(), 3);
  // A confirmed delete asks; an unconfirmed one does not.
  testing::AnswerNextModal(mrCancel);
  Press(TDBNavigator::nbDelete);
  EXPECT_EQ(table.RecordCount(), 3);
  nav.ConfirmDelete = false;
  Press(TDBNavigator::nbDelete);
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(testing::PendingModalAnswers(), 0u);
}

// A text cell's editor takes as many characters as its field stores, so
// that no typed text is cut when it is posted; numbers have no limit.
TEST_F(DataGridTest, ATextCellTakesNoMoreCharactersThanItsField) {
  grid.SetColumns({{"NOMBRE", "Nombre", 120}, {"ID", "Id", 40}});
  testing::ProcessEvents();
  const QModelIndex name = grid.model()->index(0, 0);
  grid.setCurrentIndex(name);
  testing::ProcessEvents();
  grid.edit(name);
  auto* editor = grid.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QString(40, QChar('x')));
  EXPECT_EQ(editor->text().size(), 30);
  Press(TDBNavigator::nbPost);
  EXPECT_EQ(table.FieldByName("NOMBRE")->AsString(), std::string(30, 'X'));
  const QModelIndex id = grid.model()->index(0, 1);
  grid.setCurrentIndex(id);
  testing::ProcessEvents();
  grid.edit(id);
  if (auto* number = grid.viewport()->findChild<QLineEdit*>()) {
    EXPECT_EQ(number->maxLength(), QLineEdit().maxLength());
  }
}

// A record the dataset cannot put in edit (another user holds it): the keys
// typed into the cell meet the refusal's error box, and keys that arrive
// while the box is up (typed on before it showed) reach the grid again.
// The grid stays whole, browsing, its cell showing the stored text.
TEST_F(DataGridTest, KeysTypedWhileARefusedEditIsToldLeaveTheGridBrowsing) {
  table.BeforeEdit = [](data::TDataSet*) { throw std::runtime_error("Cannot lock record in the table 'T'"); };
  int boxes = 0;
  std::function<int(QWidget&)> answer = [&](QWidget&) {
    testing::AnswerNextModal(answer);
    if (++boxes == 1) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, Qt::Key_B);
      testing::ProcessEvents();
    }
    return static_cast<int>(mrOk);
  };
  testing::AnswerNextModal(answer);
  grid.setFocus();
  grid.setCurrentIndex(grid.model()->index(0, 0));
  testing::ProcessEvents();
  QTest::keyClick(&grid, Qt::Key_A);
  testing::ProcessEvents();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, Qt::Key_C);
  testing::ProcessEvents();
  testing::ClearModalAnswers();
  EXPECT_GE(boxes, 1);
  EXPECT_EQ(table.State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("Primera"));
  EXPECT_EQ(grid.indexWidget(grid.currentIndex()), nullptr) << "no cell editor is left open over a refused edit";
}

// A change of the dataset reloads the grid's rows once, whether they can be
// read or not (a server gone away refuses every read): the reload's own
// moves through the dataset do not schedule another one, which would go on
// reading for as long as the window is open.
TEST_F(DataGridTest, AChangeReloadsTheRowsOnceReadableOrNot) {
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "readable" : "unreadable");
    int reads = 0, errors = 0;
    auto saved = Application()->OnException;
    Application()->OnException = [&](std::exception_ptr) { ++errors; };
    table.AfterScroll = [&](data::TDataSet*) {
      ++reads;
      if (!readable) throw std::runtime_error("TARVEL Engine Error # 11280");
    };
    table.DataEvent(data::TDataEvent::deDataSetChange, 0);
    for (int i = 0; i < 10; ++i) testing::ProcessEvents();
    const int once = reads;
    for (int i = 0; i < 10; ++i) testing::ProcessEvents();
    table.AfterScroll = nullptr;
    Application()->OnException = saved;
    EXPECT_GE(once, 1) << "the change reloads the rows";
    EXPECT_EQ(reads, once) << "the grid went on reloading by itself";
    EXPECT_EQ(errors, readable ? 0 : 1);
  }
}

}  // namespace
}  // namespace tarvel::ui
