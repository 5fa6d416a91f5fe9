// The sales document picker as the program's openers make it: through the
// program's registry, by its interface, on the demo company.

#include <gtest/gtest.h>

#include <QListWidget>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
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
    emit list->itemDoubleClicked(list->item(0));
    return ui::mrOk;
  });
  made.Window->RunPicker();
  const auto picked = made.Window->PickedDocument();
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->Document, "00012");
  EXPECT_EQ(picked->Series, "A");
  EXPECT_EQ(picked->Kind, 11);
  EXPECT_GT(picked->InternalNumber, 0);
}

}  // namespace
}  // namespace tarvel::program
