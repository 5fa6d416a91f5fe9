// Windows of the program after a real log-in on the company `make run`
// makes (the demo maker's whole company), where its rows reach values the
// smaller demo of the other tests never holds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>

#include "app/QuenzSistema/windows/WalkCompany_testutil.h"
#include "app/config/ui/ConfigFile.h"
#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

class WholeCompanyWindowsTest : public testing::ProgramWalkCompanyFixture {
 protected:
  static bool Shown(const std::string& Text) {
    for (const auto& m : ui::testing::ShownMessages())
      if (m.Text.toStdString() == Text) return true;
    return false;
  }
};

// The titles and parameters window saved once (its kind of legal person
// is stored as the choice's text), then put in edit again and left with
// nothing typed, closes without asking about changes.
TEST_F(WholeCompanyWindowsTest, TheTitlesWindowSavedAndLeftUntouchedAsksNothing) {
  StartAndLogIn();
  auto click = [](config::TConfigFile& form, int Tag) {
    records::TToolButton* b = form.ToolButtonByTag(Tag);
    ASSERT_NE(b, nullptr) << Tag;
    ASSERT_TRUE(b->isEnabled()) << Tag;
    b->click();
    ui::testing::ProcessEvents();
  };
  RunWindow<config::TConfigFile>("Sistema_MenuTitulos", [&](config::TConfigFile& form) {
    click(form, 6);  // Modificar
    click(form, 8);  // Grabar
    EXPECT_EQ(form.EditState, 0);
    form.Close();
  });
  RunWindow<config::TConfigFile>("Sistema_MenuTitulos", [&](config::TConfigFile& form) {
    click(form, 6);
    ASSERT_EQ(form.EditState, 2);
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrYes);  // when asked all the same: leave
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == &form ? focused : static_cast<QWidget*>(&form), Qt::Key_Escape);
    EXPECT_FALSE(Shown("Salir sin guardar los cambios ? "));
    if (ui::testing::PendingModalAnswers() > 0) ui::testing::ClearModalAnswers();
    if (form.ModalResult() == ui::mrNone) form.Close();
  });
}

}  // namespace
}  // namespace tarvel::program
