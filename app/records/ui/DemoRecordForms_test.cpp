// The demo company's record forms ("FMASTER" + 00 to 11 + ".SYS") built
// by the record editor over their masters: the window fits the screen,
// every field comes wholly into view when it takes the focus (a form
// taller than the screen scrolls) and can be typed into once "Incluir" is
// clicked.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/DemoRecords.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/ui/TimeOutForm.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

class DemoRecordFormsTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    ui::testing::EnsureApplication();
  }
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    DemoCompanyFixture::TearDown();
  }
};

// Whether W's rectangle lies inside each of its ancestors up to Window;
// with Scrolled, a scroll area's view may show any part of its content.
bool WhollyInside(QWidget* w, QWidget* window, std::string& where, bool Scrolled = false) {
  const QRect own(QPoint(0, 0), w->size());
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (Scrolled && qobject_cast<QAbstractScrollArea*>(p->parentWidget()) &&
        static_cast<QAbstractScrollArea*>(p->parentWidget())->viewport() == p)
      continue;
    const QRect mapped(w->mapTo(p, QPoint(0, 0)), w->size());
    if (!QRect(QPoint(0, 0), p->size()).contains(mapped)) {
      where = p->objectName().toStdString();
      return false;
    }
    if (p == window) return true;
  }
  return !own.isEmpty();
}

TEST_F(DemoRecordFormsTest, EveryFieldOfEachDemoFormIsInsideItsWindowAndEditableOnIncluir) {
  const shell::TFolderSettings& f = shell::FolderSettings();
  for (const auto& [number, master] : shell::DemoLayoutForms()) {
    SCOPED_TRACE(master);
    const shell::TTableLayout* layout = shell::FindTableLayout(master);
    ASSERT_NE(layout, nullptr);
    TTarvelTable config(nullptr);
    config.SetDatabaseName(Base() + f.DirectorioSistema);
    config.SetTableName(master + "config.DAT");
    config.Open();

    ui::TFormPtr<TQuenzMainFormFiles> form(ui::TForm::Create<TQuenzMainFormFiles>(nullptr));
    form->MainTable = std::make_unique<TTarvelTable>(nullptr);
    form->MainTable->SetDatabaseName(Base() + f.DirectorioDatos);
    form->MainTable->SetTableName(shell::TableFileName(*layout));
    form->MainTable->Open();
    form->ConfigTable = &config;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", number);
    form->LayoutFileName = Base() + f.DirectorioFormas + "FMASTER" + digits + ".SYS";
    form->CodeField = layout->Fields.front().Name;
    // One picture per tool-bar line and one for "Salir".
    const int buttons = number == 4 ? 11 : number == 11 ? 12 : 9;
    for (int i = 0; i <= buttons; ++i) {
      QPixmap pixmap(20, 20);
      pixmap.fill(QColor::fromHsv(i * 25, 160, 220));
      form->NormalImages.push_back(QIcon(pixmap));
    }
    form->BuildForm();
    form->Show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form->frameGeometry()))
        << form->width() << "x" << form->height() << " at " << form->x() << "," << form->y() << " on "
        << screen.width() << "x" << screen.height();

    TToolButton* incluir = form->ToolButtonByTag(5);
    ASSERT_NE(incluir, nullptr);
    ASSERT_TRUE(incluir->isEnabled());
    incluir->click();
    ASSERT_EQ(form->EditState, 1);
    int fields = 0;
    for (TNewControl* rec : form->ControlList) {
      if (rec->FieldName.empty() || rec->FieldName == "None" || !rec->Control) continue;
      ++fields;
      QWidget* w = rec->Control;
      std::string where;
      EXPECT_TRUE(w->isVisible()) << rec->FieldName;
      EXPECT_TRUE(w->isEnabled()) << rec->FieldName << " cannot be typed into";
      if (w->focusPolicy() == Qt::NoFocus) {
        // Not reached by the keyboard: within the content the window scrolls.
        EXPECT_TRUE(WhollyInside(w, form.get(), where, true)) << rec->FieldName << " sticks out of " << where;
        continue;
      }
      w->setFocus(Qt::OtherFocusReason);
      EXPECT_TRUE(w->hasFocus()) << rec->FieldName;
      EXPECT_TRUE(WhollyInside(w, form.get(), where)) << rec->FieldName << " out of view in " << where;
    }
    int shown = 0;
    for (const shell::TFieldLayout& field : layout->Fields) shown += field.Type != data::ftBlob ? 1 : 0;
    EXPECT_EQ(fields, shown) << "a control for every field but the plain BLOBs";
    ui::testing::SaveWindowPicture(*form, QString::fromStdString("DemoForm_" + std::string(digits) + "_" + master));
    form->setProperty("tag", shell::kCloseWithoutQuestions);
    form.reset();
    config.Close();
  }
}

}  // namespace
}  // namespace tarvel::records
