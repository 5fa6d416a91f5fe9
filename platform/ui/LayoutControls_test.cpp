/*
 * Tests the layout controls through their own methods and through SetPublishedProperty, the
 * by-name route that layout lines take. One table-driven test creates nine control classes and
 * puts the same property names through each; the others check the choice list, the look-up combo,
 * the tab pages and the scroll box by behaviour. The look-up tests share a fixture with a
 * three-record dataset in memory and check both the combo's value and the position the dataset is
 * left at. Widgets are created only after SetUp has called EnsureApplication, since a Qt widget
 * needs the application object to exist first.
 */
#include "platform/ui/LayoutControls.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/data/MemDataSet_testutil.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

using data::TVariant;

class LayoutControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }
};

TEST_F(LayoutControlsTest, EveryControlAnswersThePlatformNamesAndIgnoresOthers) {
  struct Case {
    const char* Class;
    // Returns a widget with no parent, so the caller owns it; the loop hands it to a unique_ptr
    // that frees it at the end of the round.
    std::function<QWidget*()> Make;
  };
  const Case cases[] = {
      {"TwwDBComboBox", [] { return new TwwDBComboBox; }},
      {"TwwDBLookupCombo", [] { return new TwwDBLookupCombo; }},
      {"TfcImager", [] { return new TfcImager; }},
      {"TOvcRotatedLabel", [] { return new TOvcRotatedLabel; }},
      {"TScrollBox", [] { return new TScrollBox; }},
      {"TPageControl", [] { return new TPageControl; }},
      {"TTabSheet", [] { return new TTabSheet; }},
      {"TCheckBox", [] { return new TCheckBox; }},
      {"TMemo", [] { return new TMemo; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Class);
    std::unique_ptr<QWidget> w(c.Make());
    EXPECT_TRUE(SetPublishedProperty(w.get(), "Left", 12));
    EXPECT_TRUE(SetPublishedProperty(w.get(), "Top", 7));
    EXPECT_TRUE(SetPublishedProperty(w.get(), "Width", 140));
    EXPECT_TRUE(SetPublishedProperty(w.get(), "Height", 30));
    EXPECT_TRUE(SetPublishedProperty(w.get(), "Name", QString("Campo1")));
    EXPECT_TRUE(SetPublishedProperty(w.get(), "Caption", QString("Código")));
    EXPECT_TRUE(SetPublishedProperty(w.get(), "HelpContext", 1250));
    EXPECT_TRUE(SetPublishedProperty(w.get(), "TabOrder", 3));
    // Red sits in the lowest byte, so 0x0000FF must reach the palette as QColor(255, 0, 0), while
    // 0xFF0000 for FontColor must come out blue, QColor(0, 0, 255).
    EXPECT_TRUE(SetPublishedProperty(w.get(), "Color", 0x0000FF));  // red in TColor order
    EXPECT_TRUE(SetPublishedProperty(w.get(), "FontColor", 0xFF0000));
    EXPECT_EQ(w->geometry(), QRect(12, 7, 140, 30));
    EXPECT_EQ(w->objectName(), "Campo1");
    EXPECT_EQ(w->property("Caption").toString(), "Código");
    EXPECT_EQ(w->property("HelpContext").toInt(), 1250);
    EXPECT_EQ(w->property("TabOrder").toInt(), 3);
    EXPECT_EQ(w->property("Color").toInt(), 0x0000FF);
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QFont f("Arial", 11);
    f.setItalic(true);
    EXPECT_TRUE(SetPublishedProperty(w.get(), "Font", f));
    EXPECT_TRUE(w->font().italic());
    // A name the class lacks changes nothing and leaves no dynamic property.
    EXPECT_FALSE(SetPublishedProperty(w.get(), "NoExiste", 5));
    EXPECT_FALSE(w->property("NoExiste").isValid());
  }
  // The entry controls keep their own MaxLength; the plain controls have it
  // where the platform's have it.
  TwwDBComboBox combo;
  EXPECT_TRUE(SetPublishedProperty(&combo, "MaxLength", 8));
  EXPECT_EQ(combo.lineEdit()->maxLength(), 8);
  TQuenzEdit edit;
  EXPECT_TRUE(SetPublishedProperty(&edit, "MaxLength", 8));
  TOvcRotatedLabel label;
  EXPECT_FALSE(SetPublishedProperty(&label, "MaxLength", 8));
}

TEST_F(LayoutControlsTest, ComboBoxStylesItemsAndDropDown) {
  TwwDBComboBox combo;
  combo.SetItems({"Contado", "Crédito", "Mixto"});
  // A plain QComboBox makes its first item current when an empty list is filled, so SetItems has
  // to leave the index at -1 for "none chosen".
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.SetItemIndex(1);
  EXPECT_EQ(combo.Text(), "Crédito");
  // Going from a style that takes typing to one that does not must keep the chosen row, here index
  // 1.
  combo.SetStyle(csOwnerDrawFixed);
  EXPECT_FALSE(combo.isEditable());
  EXPECT_EQ(combo.ItemIndex(), 1);
  int drops = 0, closes = 0;
  QObject::connect(&combo, &TwwDBComboBox::OnDropDown, [&] { ++drops; });
  QObject::connect(&combo, &TwwDBComboBox::OnCloseUp, [&] { ++closes; });
  combo.show();
  combo.DropDown();
  EXPECT_TRUE(combo.DroppedDown());
  combo.CloseUp();
  EXPECT_FALSE(combo.DroppedDown());
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(closes, 1);
}

class LookupComboTest : public LayoutControlsTest {
 protected:
  void SetUp() override {
    LayoutControlsTest::SetUp();
    zones.FieldDefs().Add("FZ_CODIGO", data::ftString, 5);
    zones.FieldDefs().Add("FZ_DESCRIPCION", data::ftString, 30);
    zones.Open();
    zones.AppendRecord({TVariant("01"), TVariant("Centro")});
    zones.AppendRecord({TVariant("02"), TVariant("Oriente")});
    zones.AppendRecord({TVariant("07"), TVariant("Occidente")});
    zones.First();
    zones.Next();  // the combo must leave the table where it stood
    // The combo is held by pointer and made here because fixture members are constructed before
    // SetUp runs, which would be too early for a widget.
    combo = std::make_unique<TwwDBLookupCombo>();
    combo->SetLookupTable(&zones);
    combo->SetLookupField("FZ_CODIGO");
    // The description comes first, so it is the text shown, while the stored value comes from
    // FZ_CODIGO: record "07" shows as "Occidente".
    combo->SetSelected({"FZ_DESCRIPCION\t30\t\tF", "FZ_CODIGO\t5\t\tF"});
    combo->show();
  }
  // Declared before combo so that it is destroyed after it; the combo keeps a plain pointer to
  // this table.
  data::test::TMemDataSet zones;
  std::unique_ptr<TwwDBLookupCombo> combo;
};

TEST_F(LookupComboTest, DropDownListsTheRecordsInTheSelectedColumnsAndKeepsThePosition) {
  combo->DropDown();
  ASSERT_EQ(combo->Model().rowCount(), 3);
  ASSERT_EQ(combo->Model().columnCount(), 2);
  EXPECT_EQ(combo->Model().Text(2, 0), "Occidente");
  EXPECT_EQ(combo->Model().Text(2, 1), "07");
  EXPECT_EQ(combo->Model().Key(1), "02");
  // SetUp left the table on its second record, so after all three rows are read it must be back on
  // "02".
  EXPECT_EQ(zones.FieldByName("FZ_CODIGO")->AsString(), "02");
  // Close-up with a row highlighted takes its key; without accepting keeps the value.
  std::vector<bool> modified;
  QObject::connect(combo.get(), &TwwDBLookupCombo::OnCloseUp, [&](bool m) { modified.push_back(m); });
  // Row 2 has key "07" and the value was empty, so accepting reports a change (true). The second
  // round highlights row 0 but does not accept, so "07" stays and false is reported.
  combo->view()->setCurrentIndex(combo->Model().index(2, 0));
  combo->CloseUp(true);
  EXPECT_EQ(combo->Value(), "07");
  EXPECT_EQ(combo->Text(), "Occidente");
  combo->DropDown();
  combo->view()->setCurrentIndex(combo->Model().index(0, 0));
  combo->CloseUp(false);
  EXPECT_EQ(combo->Value(), "07");
  EXPECT_EQ(modified, (std::vector<bool>{true, false}));
}

TEST_F(LookupComboTest, ValueShowsItsDescriptionAndATypedTextNotInTheListAsksTheHandler) {
  combo->SetValue("01");
  EXPECT_EQ(combo->Text(), "Centro");
  combo->SetValue("99");
  EXPECT_EQ(combo->Text(), "99");
  struct Case {
    const char* Typed;
    bool Accept;
    const char* Value;
    bool Asked;
  };
  // The order matters, because each case starts from the value the one before it left: "oriente"
  // turns "99" into "02", the refused "Sur" must keep that "02", and the accepted "Sur" then
  // replaces it.
  const Case cases[] = {
      {"oriente", false, "02", false},  // a description of the list, any case
      {"Sur", false, "02", true},       // refused: value kept
      {"Sur", true, "Sur", true},       // accepted: the text is the value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    bool asked = false;
    combo->OnNotInList = [&](const QString& text, bool& accept) {
      asked = true;
      EXPECT_EQ(text, c.Typed);
      accept = c.Accept;
    };
    // Setting the text does not finish the entry. The Return key is sent to the combo itself, so
    // that its keyPressEvent settles the typed text.
    combo->lineEdit()->setText(c.Typed);
    QTest::keyClick(combo.get(), Qt::Key_Return);
    EXPECT_EQ(combo->Value(), c.Value);
    EXPECT_EQ(asked, c.Asked);
  }
}

TEST_F(LayoutControlsTest, PagesJoinTheirPageControlWithTheirCaptions) {
  // The page control is declared before the sheets so that it is destroyed last. A sheet that goes
  // first leaves its parent, whereas a parent going first would delete sheets that live on the
  // stack.
  TPageControl pages;
  TTabSheet first, second;
  first.SetCaptionText("General");
  first.SetPageControl(&pages);
  second.SetPageControl(&pages);
  // This sheet has already joined, so the new caption must also reach the existing tab; the first
  // sheet got its caption before joining.
  second.setProperty("Caption", QString("Otros"));
  EXPECT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(pages.tabText(1), "Otros");
  EXPECT_EQ(second.PageIndex(), 1);
  second.SetTabVisible(false);
  EXPECT_FALSE(second.TabVisible());
  pages.SetActivePageIndex(0);
  EXPECT_EQ(pages.ActivePage(), &first);
  // A null control takes the page out again, so the count falls from 2 to 1.
  second.SetPageControl(nullptr);
  EXPECT_EQ(pages.PageCount(), 1);
}

TEST_F(LayoutControlsTest, ScrollBoxRangesSizeItsContent) {
  TScrollBox box;
  box.resize(200, 100);
  // The range is wider than the 200-pixel box, so the content must take the range's 800 and not
  // the viewport's width.
  box.SetHorzRange(800);
  EXPECT_EQ(box.Content()->width(), 800);
  EXPECT_TRUE(SetPublishedProperty(&box, "VertRange", 500));
  EXPECT_EQ(box.Content()->height(), 500);
}

}  // namespace
}  // namespace tarvel::ui
