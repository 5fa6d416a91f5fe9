// The serials, matrix, unique-code and import-worksheet windows as the
// program's openers make them: through the program's registry and their
// typed interfaces, on the demo company with its operations.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/inventory/core/DemoWorksheets.h"
#include "app/records/core/DemoOperations.h"
#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/shell/data/DemoSerials.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/SerialWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::program {
namespace {

// Run shows a prepared window modally and lets the test examine it; ListRows counts a list found
// by its object name.
class SerialWindowsProgramTest : public testing::ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    // The matrix and unique-code blocks hand these tables straight to their windows, so they have
    // to be open before any test body runs.
    inventario->InventarioOpenFiles();
  }
  // Runs Form modally; Check looks at it once shown.
  template <class Check>
  void Run(ui::TForm& Form, const QString& Picture, Check&& Look) {
    // Look runs before the picture and before the OK that closes the window. It is captured by
    // reference, which holds because ShowModal returns within this same call.
    ui::testing::AnswerNextModal([&](QWidget& w) {
      Look(w);
      ui::testing::SaveWindowPicture(w, Picture);
      return ui::mrOk;
    });
    Form.ShowModal();
  }
  // Gives -1 when there is no such list, which keeps a missing list apart from an empty one (0).
  static int ListRows(QWidget& W, const char* Name) {
    auto* list = W.findChild<QListWidget*>(QString::fromLatin1(Name));
    return list != nullptr ? list->count() : -1;
  }
};

// Each block makes one window, hands it its data through the opener's interface and only then
// shows it. The braces end each window's life before the next is made.
TEST_F(SerialWindowsProgramTest, EachWindowOpensThroughItsOpenersInterface) {
  {
    auto made = shell::MakeWindowAs<shell::ILineSerialsWindow>(shell::kSerialsWindowClass, nullptr);
    ASSERT_TRUE(made);
    shell::TLineSerials line;
    line.KeyText = "3";
    // The window wants the operation's internal number, so it is looked up from the printed
    // document number.
    line.OperationNumber = records::DemoDocumentNumber("NE000001");
    line.Caption = "Seriales Nota de Entrega";
    made.Window->SetDocumentLine(line);
    Run(*made.Form, "ProgramaSerialesLinea", [](QWidget& w) {
      auto* list = w.findChild<QListWidget*>(QStringLiteral("List"));
      // A failing ASSERT returns only from this lambda; Run still takes the picture and closes the
      // window.
      ASSERT_NE(list, nullptr);
      // Checked before item(0), which is null in an empty list.
      ASSERT_EQ(list->count(), 2);
      EXPECT_EQ(list->item(0)->text(), "S-0001");
    });
  }
  {
    TTarvelTable& categories = *inventario->FD_CATEGORIAS;
    // LoadMatriz receives the table and no key, so the table must already stand on the wanted
    // category.
    ASSERT_TRUE(categories.FindKey({data::TVariant(std::string(shell::kSerialDemoMatrixCategory))}));
    auto made = shell::MakeWindowAs<shell::IMatrixWindow>(shell::kMatrixWindowClass, nullptr);
    ASSERT_TRUE(made);
    // Set before loading and expected unchanged once shown, so LoadMatriz must leave the caption
    // alone.
    made.Form->SetCaption(QStringLiteral("Matriz Ropa"));
    made.Window->SetReadOnly(true);
    made.Window->LoadMatriz(categories);
    Run(*made.Form, "ProgramaMatriz", [](QWidget& w) { EXPECT_EQ(w.windowTitle(), "Matriz Ropa"); });
  }
  {
    auto made = shell::MakeWindowAs<shell::IUniqueCodesWindow>(shell::kUniqueCodesClass, nullptr);
    ASSERT_TRUE(made);
    shell::TUniqueCodesItem item;
    item.Codigo = shell::kSerialDemoMatrixItem;
    item.Categoria = shell::kSerialDemoMatrixCategory;
    item.Kind = 2;
    // These are pointers to the shared tables, not copies, so the tables must stay open while the
    // window is shown.
    item.CodeTable = inventario->FDB_CODEBAR;
    item.SourceTable = inventario->FD_CATEGORIAS;
    made.Window->SetUniqueCodesItem(item);
    // Made before the window is shown so that the test controls time: the codes are counted only
    // after advancing the clock by 500, without real waiting.
    ui::testing::TTestClock clock;
    Run(*made.Form, "ProgramaCodigoUnico", [&](QWidget& w) {
      clock.Advance(500);
      EXPECT_EQ(ListRows(w, "ListCode"), 12);
    });
  }
  {
    auto made = shell::MakeWindowAs<shell::IPurchaseWorksheetWindow>(shell::kPurchaseWorksheetClass, nullptr);
    ASSERT_TRUE(made);
    // The setter reports whether it accepted the record; a refusal stops the test before the
    // window is shown.
    ASSERT_TRUE(made.Window->SetPurchaseWorksheet(inventory::WriteWorksheetRecord(inventory::DemoGeneralWorksheet())));
    Run(*made.Form, "ProgramaPlanillaGeneral", [](QWidget& w) {
      EXPECT_EQ(w.windowTitle(), "Costos y Gastos Generales de Importación");
    });
  }
  {
    auto made = shell::MakeWindowAs<shell::ILineWorksheetWindow>(shell::kItemWorksheetClass, nullptr);
    ASSERT_TRUE(made);
    // The worksheet travels in the same written record form as the general one, here with the
    // number 6 beside it.
    made.Window->SetDocumentLineWorksheet({6, inventory::WriteWorksheetRecord(inventory::DemoItemWorksheet())});
    Run(*made.Form, "ProgramaPlanillaItem", [](QWidget& w) {
      EXPECT_EQ(w.windowTitle(), "Planilla de Importación");
    });
  }
}

}  // namespace
}  // namespace tarvel::program
