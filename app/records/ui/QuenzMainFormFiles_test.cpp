#include "app/records/ui/QuenzMainFormFiles.h"

#include <gtest/gtest.h>

#include <QToolBar>

#include "app/shell/core/Menus.h"
#include "app/shell/ui/MenuBar.h"
#include "platform/ui/Timer.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

TEST(MainFormFilesSmokeTest, EmptyWindowOpensWithItsResource) {
  ui::testing::EnsureApplication();
  std::unique_ptr<TQuenzMainFormFiles> form(ui::TForm::Create<TQuenzMainFormFiles>(nullptr));
  EXPECT_EQ(form->Caption(), "Archivo de ...");
  EXPECT_EQ(form->width(), 632);
  EXPECT_EQ(form->TimerLoad->Interval(), TQuenzMainFormFiles::kInactivityInterval);
  EXPECT_FALSE(form->TimerLoad->Enabled());
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(form->ImageMap[i], i);
  EXPECT_EQ(form->ImageMap[9], 0);
  ASSERT_NE(form->KeyHistory, nullptr);
  EXPECT_FALSE(form->MenuDetalles->Enabled());
  EXPECT_EQ(form->MenuArchivos->Caption(), "&Archivo");
  form->Show();
  ui::testing::ProcessEvents();
  EXPECT_EQ(form->fcStatusBar1->PanelWidth(0), form->width() - 180);
  EXPECT_EQ(form->fcStatusBar1->PanelWidth(2), 100);
  ui::testing::SaveWindowPicture(*form, "QuenzMainFormFiles_empty");
  form->Hide();
}

}  // namespace
}  // namespace tarvel::records
