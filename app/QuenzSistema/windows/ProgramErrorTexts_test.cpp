// What the program shows of a failure after a real log-in: a conversion
// failure reaches the user in Spanish, through the program-wide handler the
// main window installs; a table found missing is reported and the session
// goes on.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/records/core/DemoOperations.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

class ProgramErrorTextsTest : public testing::ProgramSessionFixture {};

// A company without fiscal period dates: voiding the demo invoice stops at
// the period check, which cannot read the empty start date; the message
// names the value in Spanish.
TEST_F(ProgramErrorTextsTest, TheVoidingsPeriodCheckFailsInSpanish) {
  StartAndLogIn();
  shell::testing::RunDemoWriters(records::OperationDemoWriters());
  shell::SessionSettings().LongitudDocumento = 5;  // the demo's sales numbers
  shell::SessionSettings().FechaInicioPeriodo.clear();
  ui::testing::ClearShownMessages();
  RunWindowAs("Menu_Anular", [&](QWidget& w) {
    if (auto* series = w.findChild<QComboBox*>(QStringLiteral("EditSerie")); series && !series->isHidden())
      series->setCurrentIndex(series->findText(QStringLiteral("A")));
    auto* number = ui::testing::Find<QLineEdit>(w, QStringLiteral("EditDocumento"));
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("12"));
    emit number->editingFinished();
    ui::testing::Find<QPlainTextEdit>(w, QStringLiteral("MemoDetalle"))->setPlainText(QStringLiteral("Cliente anuló"));
    ui::testing::AnswerNextModal([](QWidget& box) {
      auto* input = qobject_cast<QInputDialog*>(&box);
      if (input == nullptr) return static_cast<int>(QDialog::Rejected);
      input->setTextValue(QStringLiteral("SI"));
      return static_cast<int>(QDialog::Accepted);
    });
    ui::testing::AnswerNextModal(ui::mrOk);  // the error
    ui::testing::Find<QPushButton>(w, QStringLiteral("B_Aceptar001"))->click();
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    if (auto* form = qobject_cast<ui::TForm*>(&w)) form->Close();
  });
  bool spanish = false;
  for (const auto& m : ui::testing::ShownMessages()) {
    EXPECT_FALSE(m.Text.contains(QStringLiteral("is not a valid"))) << m.Text.toStdString();
    spanish = spanish || m.Text.endsWith(QStringLiteral("Error : '' no es una fecha válida"));
  }
  EXPECT_TRUE(spanish);
}

TEST_F(ProgramErrorTextsTest, AMissingTableAfterTheLogInIsReportedAndTheProgramGoesOn) {
  StartAndLogIn();
  ASSERT_TRUE(os::DeleteFile(os::NativePath(Base() + shell::FolderSettings().DirectorioDatos + "SInstitucion.DAT")));
  ui::testing::ClearShownMessages();
  for (int i = 0; i < 4; ++i) ui::testing::AnswerNextModal(ui::mrCancel);  // whatever comes up is closed
  ClickItem("Sistema_MenuInstitucion");
  ui::testing::ClearModalAnswers();
  ui::testing::ProcessEvents();
  bool reported = false;
  for (const auto& m : ui::testing::ShownMessages())
    reported = reported || m.Text.startsWith(QStringLiteral("El sistema no se encuentra instalado. El archivo  "));
  EXPECT_TRUE(reported);
  EXPECT_FALSE(ui::Application()->Terminated());
}

}  // namespace
}  // namespace tarvel::program
