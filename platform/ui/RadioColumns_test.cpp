/*
 * Lays out radio groups of several sizes and works out each item's column from the positions the
 * buttons really get.
 */
#include "platform/ui/RadioColumns.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QRadioButton>
#include <algorithm>
#include <vector>

#include "platform/ui/EntryControls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

// The radio items fill the columns top to bottom, each column holding
// the count divided by the columns rounded up.
TEST(RadioColumnsTest, ItemsFillTheColumnsOneAfterTheOther) {
  testing::EnsureApplication();
  struct TCase {
    int Items, Columns;
    std::vector<int> ColumnOf;  // of each item, counted from the left
  } cases[] = {{4, 1, {0, 0, 0, 0}}, {4, 2, {0, 0, 1, 1}}, {3, 2, {0, 0, 1}}, {5, 3, {0, 0, 1, 1, 2}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Items << " items in " << c.Columns << " columns");
    TQuenzRadioGroup group;
    group.resize(320, 120);
    QStringList items;
    for (int i = 0; i < c.Items; ++i) items << QString("Item %1").arg(i);
    group.setProperty("Items", items);
    SetRadioColumns(&group, c.Columns);
    group.show();
    // Applies the layout at once, so that the positions read below are final without running an
    // event loop.
    group.layout()->activate();
    const QList<QRadioButton*> buttons = group.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), c.Items);
    std::vector<int> lefts;
    for (QRadioButton* b : buttons) lefts.push_back(b->x());
    // The sorted distinct left edges stand for the columns: lefts of 10, 10, 110, 110 and 210
    // reduce to 10, 110 and 210, so a button at 110 is in column 1.
    std::vector<int> distinct = lefts;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<int> columnOf;
    // Buttons are found by their text, so the check does not rest on the order findChildren gives.
    for (int i = 0; i < c.Items; ++i) {
      QRadioButton* b = nullptr;
      for (QRadioButton* each : buttons)
        if (each->text() == items[i]) b = each;
      ASSERT_NE(b, nullptr);
      const int column = static_cast<int>(std::find(distinct.begin(), distinct.end(), b->x()) - distinct.begin());
      // The column numbers alone would not reveal two items swapped within a column, so the
      // vertical order is checked too.
      if (i > 0 && column == columnOf.back()) {
        QRadioButton* above = nullptr;
        for (QRadioButton* each : buttons)
          if (each->text() == items[i - 1]) above = each;
        EXPECT_GT(b->y(), above->y()) << "item " << i << " lies below the one before it";
      }
      columnOf.push_back(column);
    }
    EXPECT_EQ(columnOf, c.ColumnOf);
  }
}

}  // namespace
}  // namespace tarvel::ui
