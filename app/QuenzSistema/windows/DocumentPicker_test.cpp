// The sales document picker as the program's openers make it: through the
// program's registry, by its interface, on the demo company.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/records/ui/QuenzInfoOperacionesForm.h"
#include "platform/ui/Controls.h"
#include "platform/ui/InfoHeader.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/EForm.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

// Makes the sales document picker by class name, sets which document kinds it allows, and runs it
// with prepared answers. Settings go in before RunPicker, which returns only after the window
// closes; the choice is then read back through PickedDocument. One test picks the first invoice by
// double click, the other opens an invoice's lines from the picker and looks for the authorised
// person column.
class DocumentPickerTest : public testing::ProgramWindowsFixture {};

TEST_F(DocumentPickerTest, AnOpenerPicksAnInvoiceThroughTheRegistry) {
  auto made = shell::MakeWindowAs<shell::IDocumentPicker>(shell::kSalesInquiryClass, nullptr);
  ASSERT_TRUE(made);
  shell::TDocumentPickerSettings settings;
  settings.AllowedKinds = {11, 12};
  settings.HiddenKindItems = {"Title_Transferencia", "Title_Ajuste", "Title_Pedidos"};
  made.Window->SetPickerSettings(settings);
  ui::testing::AnswerNextModal([](QWidget& window) {
    EXPECT_EQ(window.windowTitle().toStdString(), "Información de Facturas  Procesadas");
    auto* list = ui::testing::Find<QListWidget>(window, QStringLiteral("ListItems"));
    EXPECT_GE(list->count(), 2);
    list->setCurrentRow(0);
    ui::testing::SaveWindowPicture(window, "DocumentPicker");
    // Emitting the signal stands in for the user's double click. The row is made current first, as
    // a real click would do.
    emit list->itemDoubleClicked(list->item(0));
    return ui::mrOk;
  });
  made.Window->RunPicker();
  const auto picked = made.Window->PickedDocument();
  // The result can be empty, so it is checked before it is dereferenced below.
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->Document, "00012");
  EXPECT_EQ(picked->Series, "A");
  EXPECT_EQ(picked->Kind, 11);
  EXPECT_GT(picked->InternalNumber, 0);
}

// The lines of a sales document, where the company keeps automatic charges
// and authorised persons, name the authorised person of each line in a
// column titled with the program's authorised-person label.
TEST_F(DocumentPickerTest, TheLinesOfAnInvoiceShowTheAuthorisedPersonColumn) {
  auto made = shell::MakeWindowAs<shell::IDocumentPicker>(shell::kSalesInquiryClass, nullptr);
  ASSERT_TRUE(made);
  shell::TDocumentPickerSettings settings;
  settings.AllowedKinds = {11, 12};
  // 11 is the kind the test above reads back for document 00012, the invoice whose lines are
  // opened here.
  settings.CheckedKinds = {11};
  made.Window->SetPickerSettings(settings);
  // Set only when the lines window has opened and is of the expected type, so the final check
  // catches an entry that opens nothing or another window.
  bool shown = false;
  ui::testing::AnswerNextModal([&](QWidget& window) {
    auto* list = dynamic_cast<records::TQuenzInfoOperacionesForm*>(&window);
    if (!list) return ui::mrCancel;
    // Goes through the rows by index, passing over those with an empty key, and makes the row of
    // invoice 00012 current. The lines entry chosen below works on the current row.
    for (int i = 0; i < list->ListItems->count() && i < static_cast<int>(list->OperationRows.size()); ++i)
      if (!list->RowKeys[i].empty() && list->OperationRows[i].Document == "00012") list->ListItems->setCurrentRow(i);
    ui::testing::AnswerNextModal([&](QWidget& linesWindow) {
      auto* items = dynamic_cast<records::TQuenzInfoForm*>(&linesWindow);
      if (!items) return ui::mrCancel;
      shown = true;
      QStringList titles;
      // Titles are trimmed because the comparison is for the exact text "Autorizados", which
      // padding would spoil.
      for (int c = 0; c < items->Titulos->Count(); ++c) titles << items->Titulos->Text(c).trimmed();
      EXPECT_TRUE(titles.contains(QStringLiteral("Autorizados"))) << titles.join('|').toStdString();
      return ui::mrCancel;
    });
    // Chosen while the picker is still open, after the answer for the lines window has been
    // queued.
    EXPECT_TRUE(testing::ChooseDetail(*list, 50)) << "no lines entry";
    return ui::mrCancel;
  });
  made.Window->RunPicker();
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tarvel::program
