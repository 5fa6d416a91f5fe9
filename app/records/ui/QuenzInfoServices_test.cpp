/*
 * Exercises the information window's record services on a small phone table built for each test,
 * with fake windows registered in place of the real statistics, period, and message windows. The
 * fixture creates the table and a layout file, loads the layout, and ties both to a derived window
 * whose hooks are counted. Tests move the table cursor, queue an answer for the next modal window,
 * and call the service. They then compare what the fakes received through HandedOver, the messages
 * shown, and the global folder settings. The answer must be queued before the call, because a
 * modal window blocks until it is closed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <filesystem>

#include "app/records/core/RecordServiceRules.h"
#include "app/records/ui/LoadModule.h"
#include "app/records/ui/ListWindow_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/PathText.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

namespace fs = std::filesystem;
using data::TVariant;
using testing::HandedOver;

// An information window as a descendant fills it: recipient, titles and
// the history hooks counted.
class TTestInfoForm : public TQuenzInfoForm {
 public:
  using TQuenzInfoForm::TQuenzInfoForm;
  // Calls of the two history hooks, so a test can tell a switch to a period, a switch back, and no
  // change apart.
  int Activated = 0, Deactivated = 0;
  std::uint8_t SmsRecipient(std::string& Code) override {
    // Reads the table's current record, so the code handed over follows GoTo, not the row selected
    // in the list.
    Code = Table->FieldByName("FC_CODIGO")->AsString();
    return 2;
  }
  std::string StatisticsColumnTitle(int Column) override { return "Col" + std::to_string(Column) + " $"; }
  void HistoryActivated() override { ++Activated; }
  void HistoryDeactivated() override { ++Deactivated; }
};

// Year y, row r, column c of the stored statistics.
double Mark(int y, int r, int c) { return y * 10000 + r * 100 + c + 0.5; }

// Holds the table, the loaded layout and the window under test, joined in SetUp and taken apart in
// the opposite order of their dependence.
class InfoServicesTest : public testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    // Records with five phone fields, and their layout with titles.
    shell::TTableLayout l;
    l.BaseName = "Sfonos";
    l.Fields = {{"FC_CODIGO", data::ftString, 10, true}, {"FC_DESCRIPCION", data::ftString, 40}};
    // The names come from the same PhoneFieldName the window uses, so fixture and code cannot
    // drift apart.
    for (int i = 1; i <= 5; ++i) l.Fields.push_back({PhoneFieldName("C", i), data::ftString, 20});
    l.Indexes = {{"", "FC_CODIGO", data::ixPrimary | data::ixUnique}};
    {
      // The inner block ends this database object before the table is opened through the shared
      // one below.
      TTarvelDatabase database(nullptr);
      database.SetDatabaseName("FonosMaker");
      database.SetDirectory(DataFolder());
      database.Open();
      shell::CreateLayoutTable(*database.Handle(), "Sfonos.DAT", l);
    }
    // C1 has phones only in the second and fourth fields, which shows that gaps are skipped; C2
    // has none at all.
    AddRow("Sfonos", {{"FC_CODIGO", "C1"}, {"FC_DESCRIPCION", "Juan"}, {"FC_MSGTEXTO2", "0414-1111111"},
                      {"FC_MSGTEXTO4", "0212-4444444"}});
    AddRow("Sfonos", {{"FC_CODIGO", "C2"}, {"FC_DESCRIPCION", "Ana"}});
    // A minimal layout text: two edits for code and description, with the phone edits appended
    // below. The labels matter, since the phone list takes its titles from them.
    std::vector<std::string> layout = {"[Form]", "Object Form1:TForm,0,0,600,400,0,0,,Form1,None,", "[Window]", "1Width=600", "[Controls]",
                                       "Object E1:TQuenzEdit,10,10,100,21,0,0,,EditCodigo,FC_CODIGO,",
                                       "1MaxLength=10", "QTitle=Código", "9Label=Código:",
                                       "Object E2:TQuenzEdit,10,40,300,21,0,0,,EditNombre,FC_DESCRIPCION,",
                                       "1MaxLength=40", "QTitle=Nombre"};
    const char* titles[5] = {"Celular:", "Oficina:", "Casa:", "Móvil de la empresa:", "Otro:"};
    for (int i = 1; i <= 5; ++i) {
      // The edits are placed 30 apart: i = 1 gives 90 and i = 5 gives 210.
      layout.push_back("Object T" + std::to_string(i) + ":TQuenzEdit,10," + std::to_string(60 + 30 * i) +
                       ",120,21,0,0,,EditFono" + std::to_string(i) + "," + PhoneFieldName("C", i) + ",");
      layout.push_back("1MaxLength=20");
      layout.push_back(std::string("9Label=") + titles[i - 1]);
    }
    WriteText(FormsFolder() + "FTEST.SYS", layout);
    table.SetName("Table");
    sistema->OpenTable(&table, "Sfonos.DAT", DataFolder(), sistema->k7DataBaseI, true);
    form.reset(ui::TForm::Create<TTestInfoForm>(nullptr));
    form->WindowTitle = "TELEFONOS";
    // The window is given its table before the layout is loaded into it.
    form->Table = &table;
    form->MasterTable = &table;
    module.Reset();
    module.Window = form.get();
    module.FileName = FormsFolder() + "FTEST.SYS";
    module.Load();
    ASSERT_TRUE(module.Loaded());
    // Comes after the check that loading succeeded, because the window keeps a pointer to the
    // module's controls.
    form->LayoutControls = &module.Controls();
    // Type and code field make up the key LoadStatistics searches with; type "1" is why a record
    // stored under "2" is not found.
    form->StatisticsType = "1";
    form->StatisticsCodeField = "FC_CODIGO";
  }
  void TearDown() override {
    // The window goes first, as it still points to the table and to the module's controls.
    form.reset();
    module.Unload();
    table.Close();
    ServicesFixture::TearDown();
  }
  void GoTo(const std::string& Code) { ASSERT_TRUE(table.FindKey({TVariant(Code)})); }
  // Adds one record to the shared statistics table; the bytes are expected in the form
  // WriteStatisticsBlob produces.
  void StoreStatistics(const std::string& Type, const std::string& Code, const std::string& Bytes) {
    TTarvelTable* fixed = sistema->FX_FIXED;
    fixed->Append();
    fixed->FieldByName("FX_TIPO")->SetAsString(Type);
    fixed->FieldByName("FX_CODIGO")->SetAsString(Code);
    dynamic_cast<data::TBlobField*>(fixed->FieldByName("FX_ESTADISTICA"))->SetAsBytes(Bytes);
    fixed->Post();
  }
  // Only the texts, in the order shown, so a single comparison covers both wording and number of
  // messages.
  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const auto& m : ui::testing::ShownMessages()) texts.push_back(m.Text.toStdString());
    return texts;
  }

  // Declared before the window, so the members are destroyed after it should TearDown not have
  // released it.
  TTarvelTable table{nullptr};
  TLoadModule module;
  ui::TFormPtr<TTestInfoForm> form;
};

TEST_F(InfoServicesTest, StatisticsHandOverTheFirstColumnsOfEachStoredRow) {
  std::vector<double> stored(kStatValues);
  for (int y = 0; y < 3; ++y)
    for (int r = 0; r < 17; ++r)
      for (int c = 0; c < 21; ++c) stored[(y * 17 + r) * 21 + c] = Mark(y, r, c);
  StoreStatistics("1", "C1", WriteStatisticsBlob(stored));
  StoreStatistics("2", "C2", WriteStatisticsBlob(stored));  // another type: not C2's statistics here
  // the list's cursor on C1's row: the title is that row's key texts
  ASSERT_TRUE(form->InitForm(form.get()));
  form->Show();
  testing::PressSearchEnter(*form);
  int rowC1 = -1;
  // The row is looked up by key instead of assuming the order in which the list shows the records.
  for (int i = 0; i < static_cast<int>(form->RowKeys.size()); ++i)
    if (form->RowKeys[i] == "C1") rowC1 = i;
  ASSERT_GE(rowC1, 0);
  // Both positions are needed: the title comes from the selected list row, the statistics from the
  // table's current record.
  form->ListItems->setCurrentRow(rowC1);
  GoTo("C1");
  ui::testing::AnswerNextModal(ui::mrOk);
  form->ShowStatistics({.LastColumn = 3, .Mode = 0});
  ASSERT_EQ(HandedOver().Statistics.size(), 1u);
  const shell::TStatisticsSettings& s = HandedOver().Statistics[0];
  EXPECT_EQ(s.LastColumn, 3);
  EXPECT_EQ(s.Mode, 0);
  EXPECT_EQ(s.Title, "C1 ");
  EXPECT_EQ(s.CurrencyCaption, "Bolívares.");
  EXPECT_FALSE(s.Editable);
  EXPECT_EQ(s.ColumnTitles, (std::vector<std::string>{"Col0 $", "Col1 $", "Col2 $", "Col3 $"}));
  // Three years of 17 rows with the four columns 0 to 3, which is 204 values, against 1071 stored.
  ASSERT_EQ(s.Values.size(), 3u * 17 * 4);
  for (int y = 0; y < 3; ++y)
    for (int r = 0; r < 17; ++r)
      for (int c = 0; c <= 3; ++c)
        ASSERT_EQ(s.Values[shell::StatisticsIndex(3, y, r, c)], Mark(y, r, c)) << y << " " << r << " " << c;
  // The window's own buffer keeps all 21 columns; only the copy handed over is reduced.
  EXPECT_EQ(form->StatisticsBuffer, stored);

  // A record without statistics of its type shows zeros; more than 20
  // columns are never asked.
  GoTo("C2");
  ui::testing::AnswerNextModal(ui::mrOk);
  form->ShowStatistics({.LastColumn = 40, .Mode = 0});
  ASSERT_EQ(HandedOver().Statistics.size(), 2u);
  // The 40 asked for is clamped to 20, which gives full rows of 21 columns.
  EXPECT_EQ(HandedOver().Statistics[1].LastColumn, 20);
  EXPECT_EQ(HandedOver().Statistics[1].Values, std::vector<double>(3 * 17 * 21, 0.0));

  // Nobody registered the statistics window: the registry's message.
  testing::ServicesFixture::UnregisterFakes();
  // The answer now closes the message box, since no statistics window is made.
  ui::testing::AnswerNextModal(ui::mrOk);
  form->ShowStatistics({.LastColumn = 3, .Mode = 0});
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{shell::kWindowNotAvailable});
}

TEST_F(InfoServicesTest, PhoneListsAndTheOutbox) {
  // The service off.
  shell::SessionSettings().MensajesDeTexto = false;
  GoTo("C1");
  // Answers the notice that the service is off; the list comes back empty before any phone is
  // read.
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_EQ(form->SmsPhoneList("C"), "");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Operación no disponible."});

  // Phones only in the second and fourth fields: two entries, in order.
  shell::SessionSettings().MensajesDeTexto = true;
  // Drops the notice of the first part, so the check for no messages below sees only this call.
  ui::testing::ClearShownMessages();
  const std::string list = form->SmsPhoneList("C");
  // Each entry is the label without its colon, then "@", the phone and a tab, the last entry
  // included. The empty first, third and fifth fields leave no trace.
  EXPECT_EQ(list, "Oficina@0414-1111111\tMóvil de la empresa@0212-4444444\t");
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
  ui::testing::AnswerNextModal(ui::mrOk);
  form->OpenSmsOutbox(list);
  // The list arrives unchanged, while code and origin come from the window's SmsRecipient.
  EXPECT_EQ(HandedOver().PhoneList, list);
  EXPECT_EQ(HandedOver().RecipientCode, "C1");
  EXPECT_EQ(HandedOver().MessageOrigin, 2);

  // No phone: the information message and no outbox.
  GoTo("C2");
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_EQ(form->SmsPhoneList("C"), "");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No existen teléfonos asignados para el servicio."});
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtInformation);
  // The count of windows made, compared before and after, proves that an empty list opens no
  // outbox.
  const int made = HandedOver().Made;
  form->OpenSmsOutbox("");
  EXPECT_EQ(HandedOver().Made, made);
}

TEST_F(InfoServicesTest, AnArchivedPeriodReopensTheOperationTablesFromItsFolderAndBack) {
  // The period's folder holds "HIST_" copies of the operation tables.
  const std::string period = "Empre001\\Historia\\P2024\\";
  const fs::path native = os::NativePathFromUtf8(Base() + period);
  // The folder has to exist before files can be copied into it.
  fs::create_directories(native);
  const fs::path data = os::NativePathFromUtf8(DataFolder());
  for (const auto& e : fs::directory_iterator(data)) {
    std::string stem = e.path().stem().string();
    // Compared in lower case because the case of the file names is not relied on; the copy keeps
    // the original spelling behind "HIST_".
    for (auto& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* base : {"soperacioninv", "sdetalleinv", "sdetallecompra", "sdetalleventa", "sdetallepartes"})
      if (stem == base) fs::copy_file(e.path(), native / ("HIST_" + e.path().filename().string()));
  }
  // The operation tables are opened on current data first, so that there is a state to leave and
  // to come back to.
  trans->TransOpenFiles(nullptr, false);
  ASSERT_TRUE(form->InitForm(form.get()));

  form->RefreshList();
  // Remembered to prove at the end that the very same file and folder are in use again.
  const std::string currentFile = trans->FTI_OPERACIONINV->TableName();
  const std::string currentFolder = trans->FTI_OPERACIONINV->DatabaseName();

  // No period chosen while current data is shown: nothing changes.
  HandedOver().ChosenFolder.clear();
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_NO_THROW(form->SelectHistoryPeriod(nullptr)) << __LINE__;
  // No answer left over means that the chooser really was shown and closed.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << __LINE__;
  EXPECT_EQ(HandedOver().ChooserFlag, 1);
  // The sum covers both hooks: neither may run when nothing changes.
  EXPECT_EQ(form->Activated + form->Deactivated, 0);
  EXPECT_EQ(shell::FolderSettings().PrefijoHistoria, "");

  // A period chosen.
  Find<QComboBox>(*form, "TextSearch")->setEditText("C2");
  HandedOver().ChosenFolder = period;
  HandedOver().ChosenDescription = "Enero 2024";
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_NO_THROW(form->SelectHistoryPeriod(nullptr)) << __LINE__;
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << __LINE__;
  EXPECT_EQ(form->HistoryPeriodText, "Enero 2024");
  EXPECT_EQ(shell::FolderSettings().PrefijoHistoria, "HIST_");
  EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria, period);
  EXPECT_EQ(form->Activated, 1);
  // Every operation table has to follow the period, not just the main one.
  for (TTarvelTable* t : {trans->FTI_OPERACIONINV, trans->FTI_ITEMINV, trans->FTI_ITEMSCOMP, trans->FTI_ITEMSVTA,
                          trans->FTI_PARTES}) {
    EXPECT_TRUE(t->Active()) << t->Name();
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(t->TableName().rfind("HIST_", 0), 0u) << t->TableName();
    EXPECT_NE(t->DatabaseName().find("P2024"), std::string::npos) << t->DatabaseName();
  }
  EXPECT_EQ(Find<QComboBox>(*form, "TextSearch")->currentText(), "");

  // None chosen while the period is active: back to current data.
  HandedOver().ChosenFolder.clear();
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_NO_THROW(form->SelectHistoryPeriod(nullptr)) << __LINE__;
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << __LINE__;
  EXPECT_EQ(form->Deactivated, 1);
  EXPECT_EQ(form->HistoryPeriodText, "");
  EXPECT_EQ(shell::FolderSettings().PrefijoHistoria, "");
  // The history folder is not emptied but set to the data folder.
  EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria, shell::FolderSettings().DirectorioDatos);
  EXPECT_TRUE(trans->FTI_OPERACIONINV->Active());
  EXPECT_EQ(trans->FTI_OPERACIONINV->TableName(), currentFile);
  EXPECT_EQ(trans->FTI_OPERACIONINV->DatabaseName(), currentFolder);

  // No archived period at all: standard message 9.
  ui::testing::ClearShownMessages();
  // With no periods to load, the chooser is never shown; the queued answer closes the message
  // instead.
  HandedOver().HasPeriods = false;
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_NO_THROW(form->SelectHistoryPeriod(nullptr)) << __LINE__;
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << __LINE__;
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Archivo sin información."});

  // Simulation mode: refused before any chooser is made.
  ui::testing::ClearShownMessages();
  shell::CommonSettings().SimulationMode = true;
  // Taken before the call, since refusal must come before a chooser is even created.
  const int made = HandedOver().Made;
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_NO_THROW(form->SelectHistoryPeriod(nullptr)) << __LINE__;
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << __LINE__;
  EXPECT_EQ(HandedOver().Made, made);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Proceso de simulación activado, operación no disponible."});
  // Closes the tables opened for this test before the fixture is taken apart.
  trans->TransCloseFiles();
}

TEST_F(InfoServicesTest, TheRecordFormItem) {
  // Checked first, so that the item found afterwards can only come from the call in between.
  EXPECT_FALSE(form->HasToolItem(1500));
  TQuenzInfoForm::AddShowRecordItem(form.get());
  EXPECT_TRUE(form->HasToolItem(1500));
  EXPECT_EQ(form->ToolMenu->actions().back()->text(), "Visualizar Forma");
}

}  // namespace
}  // namespace tarvel::records
