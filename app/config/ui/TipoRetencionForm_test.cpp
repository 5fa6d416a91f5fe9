// The retention types window in the program, on the demo company (its
// person file has four person types), driven by clicks and keys.

#include "app/config/ui/TipoRetencionForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QListWidget>
#include <QTest>
#include <fstream>

#include "app/config/ui/ConfigProgram_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config {
namespace {

using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

// Drives the retention types window through real clicks and keys, then checks both what it shows
// and what it leaves in the two retention tables. Each test prepares the company copy (log-in,
// chart of accounts, print formats or person file) and opens the window through Run, whose
// callback plays the user. Rows and Details read the tables back once the window has closed. What
// a test prepares must be in place before the Run that relies on it, and folder settings are
// changed after the log-in, which sets them itself. A modal answer is queued before the click or
// key that opens the dialog, because that call returns only when the dialog has closed.
class TipoRetencionFormTest : public testing::ConfigProgramFixture {
 protected:
  // Logs in only when the test has not done so, so a test can log in first, adjust settings and
  // then open the window. A second Run in the same test reuses the running program. The window is
  // closed here only if the session left it open.
  void Run(const std::function<void(Tk7TipoRetencionForm&)>& Session) {
    if (!program) StartAndLogIn();
    RunWindow<Tk7TipoRetencionForm>("Sistema_MenuRetenciones", [&](Tk7TipoRetencionForm& w) {
      clock->Advance(200);
      Session(w);
      if (w.isVisible()) w.Close();
    });
  }
  // Texts in the tests use a point; the edit expects the separator of the format settings. With a
  // comma set there, "2.9" is typed as "2,9".
  static QString Number(const char* text) {
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLatin1Char(GetFormatSettings().DecimalSeparator));
  }
  // Selecting everything first makes the typed text replace the old value instead of being added
  // to it. The closing Tab moves the focus on, so the edit is left as a user would leave it before
  // the next step reads or saves it.
  static void Type(ui::TQuenzNumberEdit* e, const char* text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, Number(text));
    QTest::keyClick(e, Qt::Key_Tab);
  }
  // Clicks 8 pixels from the left edge at half height, not at the centre.
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }
  // Rows count from 0 in the order shown. The click goes to the viewport because that is the
  // widget that receives an item view's mouse events, and visualItemRect uses its coordinates. A
  // missing row ends only this helper: the calling session goes on.
  static void Select(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  }
  // The accounting package's chart in the copy, with its folders set as a
  // log-in sets them.
  void MakeChart() {
    // mkdir makes one level at a time, so the three folders are listed parent first. Its result is
    // ignored, which lets a folder that already exists pass.
    const std::string data = Base() + "Conta\\EMP01\\DATA\\";
    for (const char* sub : {"Conta", "Conta\\EMP01", "Conta\\EMP01\\DATA"}) ::mkdir(Native(sub).c_str(), 0777);
    {
      // The block ends this database object before the chart is opened below through a table of
      // its own, which names the folder itself as its database.
      TTarvelDatabase database(nullptr);
      database.SetDatabaseName("ChartMaker");
      database.SetDirectory(data);
      database.Open();
      shell::TTableLayout l;
      l.BaseName = "k7CCuentas";
      l.Fields = {{"CODIGO", data::ftString, 25, true}, {"DESCRIPCION", data::ftString, 60},
                  {"MOVIMIENTO", data::ftBoolean, 0}};
      l.Indexes = {{"", "CODIGO", data::ixPrimary | data::ixUnique}};
      shell::CreateLayoutTable(*database.Handle(), "k7CCuentas.DAT", l);
    }
    TTarvelTable chart(nullptr);
    chart.SetDatabaseName(data);
    chart.SetTableName("k7CCuentas.DAT");
    chart.Open();
    // The two accounts differ in MOVIMIENTO, the flag the window checks: "1101" is a heading and
    // gets refused, "110101" takes movements and is accepted.
    chart.AppendRecord({data::TVariant("1101"), data::TVariant("Caja y bancos"), data::TVariant(false)});
    chart.AppendRecord({data::TVariant("110101"), data::TVariant("Retenciones por cobrar"), data::TVariant(true)});
    chart.Close();
    // Joined, the two settings give Base() + "Conta\EMP01\", the parent of the DATA folder made
    // above. Both need their closing backslash for that. They are set last, and the tests call
    // this after the log-in so that the log-in does not replace them.
    shell::FolderSettings().DirectorioContable = Base() + "Conta\\";
    shell::FolderSettings().EmpresaContable = "EMP01\\";
  }
  // Print formats of the retention vouchers (receivables 19, payables 20,
  // sub-kind 6): an active format of one record each.
  void MakeRetentionFormats(int Kind, const std::vector<std::string>& Files) {
    // Grows the path one character at a time and makes a folder at each backslash, so "A\B\" makes
    // "A" and then "A\B". A last part without a closing backslash would not be made, and the files
    // could not be written into it.
    std::string folder;
    for (const std::string& part : {shell::FolderSettings().DirectorioFormatos, shell::PrintFormatFolder(Kind, 6)}) {
      for (char c : part) {
        folder += c;
        if (c == '\\') ::mkdir(Native(folder).c_str(), 0777);
      }
    }
    // Each file is nothing but a header: zero bytes throughout except for the two set below.
    std::string header(shell::kPrintFormatHeaderSize, '\0');
    header[256] = 1;  // one record
    header[260] = 1;  // active
    for (const std::string& f : Files) std::ofstream(Native(folder + f), std::ios::binary) << header;
  }
  // One text per person row, as "type|person|percentage": "1|2|0" is type 1, person 2, 0 percent.
  std::vector<std::string> Details() {
    return Rows("STipoRetencionDetalle.DAT", {"FRETD_CODIGO", "FRETD_PERSONA", "FRETD_PORCENTAJE"});
  }
};

// Enters one type for persons 0 and 2 of the four. Persons 1 and 3 are never visited, so they must
// get no row, and the account fields must stay empty.
TEST_F(TipoRetencionFormTest, IncludeWritesVisitedPersonsScaleTruncatedAndNoAccountsWithoutChart) {
  // A log-in that names no accounting package (the demo user's names one).
  StartAndLogIn();
  // Set after the log-in, which would otherwise put its own company folder back, and before Run,
  // so that the window already finds no accounting data when it opens.
  shell::FolderSettings().EmpresaContable = "SINCONTABILIDAD\\";
  Run([&](Tk7TipoRetencionForm& w) {
    EXPECT_FALSE(w.AccountingInstalled());
    ASSERT_EQ(ui::testing::Find<QTabBar>(w, "TabPersonas")->count(), 4);
    // One column for the description and one for each of the four persons. Person n is therefore
    // in column n + 1.
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones")->columnCount(), 5);
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelCount")->text(), QStringLiteral("No. Retenciones : 0"));
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_Modificar")->isEnabled());
    Click(ui::testing::Find<QPushButton>(w, "B_Incluir009"));
    // With no chart to check an account against, both the account edits and their picker buttons
    // are off.
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas")->isEnabled());
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "BCtaCompras006")->isEnabled());
    EXPECT_TRUE(ui::testing::Find<QPushButton>(w, "B_Grabar")->isVisible());
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_Incluir009")->isVisible());
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "EditDescripcion"), QStringLiteral("ISLR Honorarios"));
    Type(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditPorcentaje"), "3");
    ui::testing::Find<QTabBar>(w, "TabPersonas")->setCurrentIndex(2);
    // The person can be chosen by tab or by combo box, and the two must move together.
    EXPECT_EQ(ui::testing::Find<QComboBox>(w, "ComboOrigen")->currentIndex(), 2);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditPorcentaje")->InitText(), 0) << "a person not visited starts empty";
    // Even a zero typed here belongs to person 2 alone. The percentage stays empty, which is why
    // the stored row ends in 0.
    Type(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditSustraendo"), "0");
    Click(ui::testing::Find<QPushButton>(w, "BTabla"));
    EXPECT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabEscalar"));
    // The scale keeps whole numbers and cuts the fraction instead of rounding: 2.9 is stored as 2,
    // so the row read back below is 2, 5, 10.
    Type(w.EditD[0], "2.9");
    Type(w.EditH[0], "5");
    Type(w.EditP[0], "10");
    // On an inner page this button goes back one page and leaves the window open: from the scale
    // to the entry page here, and from the detail view to the entry page further down.
    Click(ui::testing::Find<QPushButton>(w, "B_Salir"));
    EXPECT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabIncluir"));
    Click(ui::testing::Find<QPushButton>(w, "B_Visualizar"));
    // Two rows for the two visited persons. Row 1 is therefore person 2, not person 1, and its
    // zero deduction is shown as words.
    ASSERT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaVisualizar")->topLevelItemCount(), 2);
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaVisualizar")->topLevelItem(1)->text(0), QStringLiteral("Persona Juridica Domiciliada"));
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaVisualizar")->topLevelItem(1)->text(5), QStringLiteral("Sin Sustraendo."));
    SavePicture(w, QStringLiteral("Tk7TipoRetencionForm_detalle"));
    Click(ui::testing::Find<QPushButton>(w, "B_Salir"));
    Click(ui::testing::Find<QPushButton>(w, "B_Grabar"));
    EXPECT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabRetenciones"));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelCount")->text(), QStringLiteral("No. Retenciones : 1"));
    SavePicture(w, QStringLiteral("Tk7TipoRetencionForm"));
  });
  EXPECT_EQ(Rows("STipoRetencion.DAT", {"FRET_CODIGO", "FRET_DESCRIPCION", "FRET_CTAVTAS", "FRET_CTACOMPRAS"}),
            (std::vector<std::string>{"1|ISLR Honorarios||"}));
  // Person 0 has the 3 typed first, person 2 has 0 because only its deduction and scale were
  // filled in. A row for person 1 or 3 would make the lists differ.
  EXPECT_EQ(Details(), (std::vector<std::string>{"1|0|3", "1|2|0"}));
  WithTable("STipoRetencionDetalle.DAT", [](TTarvelTable& t) {
    // The key is type, then person. A failed ASSERT leaves only this callback, which keeps the
    // field reads below from running on the wrong record.
    ASSERT_TRUE(t.FindKey({data::TVariant(1), data::TVariant(2)}));
    const std::string blob = shell::ReadBlob(t, "FRETD_TABLARETENCION");
    ASSERT_EQ(blob.size(), 96u);
    // The braces zero the whole scale before the first row is set. Comparing all of it also shows
    // that the rows nobody typed were stored as zeros.
    TRetentionScale expected{};
    expected[0] = {2, 5, 10};
    EXPECT_EQ(DecodeRetentionScale(blob), expected);
    // No base was typed in the session, so 100 is the value the window supplies itself.
    EXPECT_EQ(t.FieldByName("FRETD_BASE")->AsFloat(), 100);
  });
}

// The first session stores a type with 75 for person 0 and 100 for person 1. The second opens it
// again with write hooks in place, so the test sees which records are written and in what order,
// not just the final contents.
TEST_F(TipoRetencionFormTest, ReopeningUnchangedRewritesNothingAndDeleteRemovesPersonRowsFirst) {
  StartAndLogIn();
  Run([&](Tk7TipoRetencionForm& w) {
    Click(ui::testing::Find<QPushButton>(w, "B_Incluir009"));
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "EditDescripcion"), QStringLiteral("IVA 75"));
    Type(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditPorcentaje"), "75");
    ui::testing::Find<QTabBar>(w, "TabPersonas")->setCurrentIndex(1);
    Type(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditPorcentaje"), "100");
    Click(ui::testing::Find<QPushButton>(w, "B_Grabar"));
    // The same description again is refused.
    Click(ui::testing::Find<QPushButton>(w, "B_Incluir009"));
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "EditDescripcion"), QStringLiteral("IVA 75"));
    // Clearing first makes the count of one below stand for this refusal alone.
    ui::testing::ClearShownMessages();
    AnswerNextModal(ui::mrOk);
    Click(ui::testing::Find<QPushButton>(w, "B_Grabar"));
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("Ya existe un registro con esta descripción."));
    // Leaves the entry page without saving, so the refused copy is dropped and the list still
    // holds one type.
    Click(ui::testing::Find<QPushButton>(w, "B_Salir"));
  });
  // The hooks sit on the program's shared table objects, the ones the window writes through. They
  // are set between the two sessions so that the writes that prepare the data are not recorded.
  shell::TProveedoresFiles* files = shell::ProveedoresFiles();
  std::vector<std::string> writes;
  files->FP_RETENCIONESTIPO->AfterPost = [&](data::TDataSet*) { writes.push_back("tipo"); };
  files->FP_RETENCIONESDETALLE->AfterPost = [&](data::TDataSet*) { writes.push_back("persona"); };
  files->FP_RETENCIONESTIPO->AfterDelete = [&](data::TDataSet*) { writes.push_back("borrar tipo"); };
  files->FP_RETENCIONESDETALLE->AfterDelete = [&](data::TDataSet*) { writes.push_back("borrar persona"); };
  Run([&](Tk7TipoRetencionForm& w) {
    ASSERT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones")->topLevelItemCount(), 1);
    // Column 2 belongs to person 1, whose percentage is 100. ListAmountText builds the expected
    // text so that it follows the list's own number format.
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones")->topLevelItem(0)->text(2).toStdString(), ListAmountText(100, 2));
    Select(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones"), 0);
    Click(ui::testing::Find<QPushButton>(w, "B_Modificar"));
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(w, "EditDescripcion")->isEnabled());
    // InitText holds the number times 10000, so 75 reads as 750000.
    EXPECT_EQ(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditPorcentaje")->InitText(), 75 * 10000);
    // Visiting another person and coming back loads and stores the entry fields without a change.
    // That alone must not count as an edit.
    ui::testing::Find<QTabBar>(w, "TabPersonas")->setCurrentIndex(1);
    ui::testing::Find<QTabBar>(w, "TabPersonas")->setCurrentIndex(0);
    Click(ui::testing::Find<QPushButton>(w, "B_Grabar"));
    EXPECT_EQ(writes, std::vector<std::string>{}) << "nothing changed, nothing written";
    // A change on person 1 seen on an earlier visit is still written.
    Select(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones"), 0);
    Click(ui::testing::Find<QPushButton>(w, "B_Modificar"));
    ui::testing::Find<QTabBar>(w, "TabPersonas")->setCurrentIndex(1);
    Type(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditPorcentaje"), "50");
    ui::testing::Find<QTabBar>(w, "TabPersonas")->setCurrentIndex(0);
    // After the 50 is typed, person 1 is left, visited again without typing and left again. The
    // second visit must not wipe the mark that this person changed, even though person 0 is on
    // show when the type is saved.
    ui::testing::Find<QTabBar>(w, "TabPersonas")->setCurrentIndex(1);
    ui::testing::Find<QTabBar>(w, "TabPersonas")->setCurrentIndex(0);
    Click(ui::testing::Find<QPushButton>(w, "B_Grabar"));
    // Exactly one write: the type record and person 0 are unchanged and stay untouched.
    EXPECT_EQ(writes, std::vector<std::string>{"persona"});
    writes.clear();
    Select(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones"), 0);
    AnswerNextModal(ui::mrYes);
    Click(ui::testing::Find<QPushButton>(w, "B_Borrar"));
    // Both person rows go before their type, so a deletion that stops halfway leaves no person row
    // without a type.
    EXPECT_EQ(writes, (std::vector<std::string>{"borrar persona", "borrar persona", "borrar tipo"}));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelCount")->text(), QStringLiteral("No. Retenciones : 0"));
  });
  // The hooks hold a reference to the local writes vector while the tables outlive this function,
  // so they must be taken off before it returns. A failed ASSERT in the session leaves only the
  // callback, so this line is still reached.
  for (auto* t : {files->FP_RETENCIONESTIPO, files->FP_RETENCIONESDETALLE}) t->AfterPost = t->AfterDelete = nullptr;
  EXPECT_TRUE(Details().empty());
  EXPECT_TRUE(Rows("STipoRetencion.DAT", {"FRET_CODIGO"}).empty());
}

// Tries three accounts in turn: a heading (refused with a message), an unknown one (cleared
// without a message) and one that takes movements (accepted and described).
TEST_F(TipoRetencionFormTest, AccountsAreCheckedAgainstTheChart) {
  StartAndLogIn();
  MakeChart();
  Run([&](Tk7TipoRetencionForm& w) {
    EXPECT_TRUE(w.AccountingInstalled());
    Click(ui::testing::Find<QPushButton>(w, "B_Incluir009"));
    ASSERT_TRUE(ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas")->isEnabled());
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "EditDescripcion"), QStringLiteral("ISLR"));
    ui::testing::ClearShownMessages();
    // Only one answer is queued, for the heading account. The two later accounts must not open a
    // message.
    AnswerNextModal(ui::mrOk);
    // An edit gets the keyboard focus only in an active window, and the check of the account runs
    // when the edit is left. Without this step, repeated after the message box and between edits,
    // the Tab below might not count as leaving.
    w.activateWindow();
    ui::testing::ProcessEvents();
    ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas")->setFocus();
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas"), QStringLiteral("1101"));
    QTest::keyClick(ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas"), Qt::Key_Tab);
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("La Cuenta no es de movimiento."));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas")->text(), QString());
    w.activateWindow();
    ui::testing::ProcessEvents();
    ui::testing::Find<QLineEdit>(w, "Edit_CtaCompras")->setFocus();
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "Edit_CtaCompras"), QStringLiteral("999"));
    QTest::keyClick(ui::testing::Find<QLineEdit>(w, "Edit_CtaCompras"), Qt::Key_Tab);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "Edit_CtaCompras")->text(), QString()) << "an unknown account is cleared silently";
    w.activateWindow();
    ui::testing::ProcessEvents();
    ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas")->setFocus();
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas"), QStringLiteral("110101"));
    QTest::keyClick(ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas"), Qt::Key_Tab);
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelCtaVentas")->text(), QStringLiteral("Retenciones por cobrar"));
    // Still the one message from the heading account: neither the unknown nor the valid account
    // added another.
    EXPECT_EQ(ShownMessages().size(), 1u);
    SavePicture(w, QStringLiteral("Tk7TipoRetencionForm_incluir"));
    Click(ui::testing::Find<QPushButton>(w, "B_Grabar"));
  });
  // Only the accepted sales account is stored. The purchase account was cleared on leaving its
  // edit, so its field stays empty.
  EXPECT_EQ(Rows("STipoRetencion.DAT", {"FRET_DESCRIPCION", "FRET_CTAVTAS", "FRET_CTACOMPRAS"}),
            (std::vector<std::string>{"ISLR|110101|"}));
}

// Saves a type with a picked account and one print format, then opens it again and swaps the
// formats. This covers storing a choice, finding it again and removing it.
TEST_F(TipoRetencionFormTest, TheAccountPickerAndThePrintFormatsFillTheTypeAndAreStored) {
  // Two formats for one kind and one for the other make the two combo boxes differ in length, so a
  // list filled from the wrong folder is noticed.
  MakeRetentionFormats(19, {"RCXC1.PFG", "RCXC2.PFG"});
  MakeRetentionFormats(20, {"RCXP1.PFG"});
  const std::string cxc = shell::PrintFormatFolder(19, 6), cxp = shell::PrintFormatFolder(20, 6);
  StartAndLogIn();
  MakeChart();
  Run([&](Tk7TipoRetencionForm& w) {
    Click(ui::testing::Find<QPushButton>(w, "B_Incluir009"));
    // after "<Sin Formato Asignado>", each format by its name
    ASSERT_EQ(ui::testing::Find<QComboBox>(w, "ComboFormatoCxC")->count(), 3);
    EXPECT_EQ(ui::testing::Find<QComboBox>(w, "ComboFormatoCxC")->itemText(0), QStringLiteral("<Sin Formato Asignado>"));
    // The item is the folder and name with the extension SPR, although the file on disk ends in
    // PFG. The same text is what the type stores.
    EXPECT_EQ(ui::testing::Find<QComboBox>(w, "ComboFormatoCxC")->itemText(2).toStdString(), cxc + "RCXC2.SPR");
    ASSERT_EQ(ui::testing::Find<QComboBox>(w, "ComboFormatoCxP")->count(), 2);
    EXPECT_EQ(ui::testing::Find<QComboBox>(w, "ComboFormatoCxP")->itemText(1).toStdString(), cxp + "RCXP1.SPR");
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "EditDescripcion"), QStringLiteral("ISLR"));
    ui::testing::Find<QComboBox>(w, "ComboFormatoCxC")->setCurrentIndex(2);
    // the sales account picked from the chart, in an information window
    std::string title;
    // This callback plays the user inside the picker and must return a modal result on every path,
    // or the window would stay open. It uses EXPECT with an explicit return because ASSERT cannot
    // be used in a function that returns a value.
    AnswerNextModal([&](QWidget& window) {
      auto* picker = dynamic_cast<records::TQuenzInfoForm*>(&window);
      EXPECT_NE(picker, nullptr);
      if (!picker) return ui::mrCancel;
      title = window.windowTitle().toStdString();
      // RowKeys runs parallel to the rows of ListItems, so the position of the account's key is
      // also the row to select.
      const auto row = std::find(picker->RowKeys.begin(), picker->RowKeys.end(), "110101");
      EXPECT_NE(row, picker->RowKeys.end());
      if (row == picker->RowKeys.end()) return ui::mrCancel;
      picker->ListItems->setCurrentRow(static_cast<int>(row - picker->RowKeys.begin()));
      SavePicture(window, QStringLiteral("Tk7TipoRetencionForm_cuentas"));
      ui::testing::DoubleClick(picker->ListItems->viewport(),
                               picker->ListItems->visualItemRect(picker->ListItems->currentItem()).center());
      return ui::mrOk;
    });
    // Returns only once the picker has closed, so title and the account edit are already filled
    // when they are checked.
    Click(ui::testing::Find<QPushButton>(w, "BCtaVentas"));
    EXPECT_EQ(title, "INFORMACION DE CUENTAS");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "Edit_CtaVentas")->text(), QStringLiteral("110101"));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelCtaVentas")->text(), QStringLiteral("Retenciones por cobrar"));
    Click(ui::testing::Find<QPushButton>(w, "B_Grabar"));
  });
  // The payables format was left on its first item, so its field is empty.
  EXPECT_EQ(Rows("STipoRetencion.DAT", {"FRET_CTAVTAS", "FRET_FORMATOIMPRESION", "FRET_FORMATOIMPRESIONCXP"}),
            (std::vector<std::string>{"110101|" + cxc + "RCXC2.SPR|"}));
  // reopened, the stored formats are chosen again; the first item stores
  // nothing
  Run([&](Tk7TipoRetencionForm& w) {
    Select(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones"), 0);
    Click(ui::testing::Find<QPushButton>(w, "B_Modificar"));
    EXPECT_EQ(ui::testing::Find<QComboBox>(w, "ComboFormatoCxC")->currentIndex(), 2);
    EXPECT_EQ(ui::testing::Find<QComboBox>(w, "ComboFormatoCxP")->currentIndex(), 0);
    // The first item must clear a format stored earlier, not just leave it alone. The account is
    // not touched here and must survive the save.
    ui::testing::Find<QComboBox>(w, "ComboFormatoCxC")->setCurrentIndex(0);
    ui::testing::Find<QComboBox>(w, "ComboFormatoCxP")->setCurrentIndex(1);
    Click(ui::testing::Find<QPushButton>(w, "B_Grabar"));
  });
  EXPECT_EQ(Rows("STipoRetencion.DAT", {"FRET_CTAVTAS", "FRET_FORMATOIMPRESION", "FRET_FORMATOIMPRESIONCXP"}),
            (std::vector<std::string>{"110101||" + cxp + "RCXP1.SPR"}));
}

TEST_F(TipoRetencionFormTest, APersonFileOfTwoLinesGivesTwoTabsAndColumnsAndNoFileNone) {
  // Written before the log-in, which the first Run does. The byte ED is the Latin-1 accented i,
  // and the literal is split after it because the following "d" would otherwise be read as part of
  // the hex escape. The temporary stream closes at the end of the statement, so the file is
  // complete before the window reads it.
  std::ofstream(Native("Empre001\\Data\\FISCAL\\SPersRetencion.TXT"), std::ios::binary)
      << "PN#Natural#\r\nPJ#Jur\xED" "dica#\r\n";
  Run([&](Tk7TipoRetencionForm& w) {
    EXPECT_EQ(ui::testing::Find<QTabBar>(w, "TabPersonas")->count(), 2);
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones")->columnCount(), 3);
    EXPECT_EQ(ui::testing::Find<QComboBox>(w, "ComboOrigen")->itemText(1), QStringLiteral("Jurídica"));
  });
  ::remove(Native("Empre001\\Data\\FISCAL\\SPersRetencion.TXT").c_str());
  // The program is still the one from the first Run, so the file must be read each time the window
  // opens. With no file there is no person, which leaves no tab and only the description column.
  Run([&](Tk7TipoRetencionForm& w) {
    EXPECT_EQ(ui::testing::Find<QTabBar>(w, "TabPersonas")->count(), 0);
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaRetenciones")->columnCount(), 1);
  });
}

}  // namespace
}  // namespace tarvel::config
