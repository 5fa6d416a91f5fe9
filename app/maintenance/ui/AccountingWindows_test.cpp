// The accounting package as the windows meet it (installed test, account
// picker, typed accounts) and the accounts and concepts window, offscreen
// on a copy of the demo company with the package beside it.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/maintenance/core/AccountingAccess.h"
#include "app/maintenance/ui/AccountingPicker.h"
#include "app/maintenance/ui/QuenzCuentasContablesForm.h"
#include "app/shell/data/AccountingPackage.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::maintenance {
namespace {

using ui::testing::ShownMessages;

// What the account picker was given, and the key it answers.
struct TPickerScript {
  // Key is set by the test before the picker opens. The other fields are filled in by the picker,
  // and Mode starts at -1 to tell "not called" from a real mode.
  std::string Key;
  std::string Title, SearchText;
  int Mode = -1;
  int Shown = 0;
};
// Shared by the test and the picker, because ElegirCuenta makes the picker itself and destroys it
// before returning, so the test never holds it.
TPickerScript& PickerScript() {
  static TPickerScript script;
  return script;
}

// Stands in for the real information window behind the same interface. It records the calls that
// the tests check and ignores the others; its modal run is ended by the answer the test has
// queued.
class TScriptedPicker : public ui::TForm, public shell::IInfoPicker {
 public:
  explicit TScriptedPicker(QWidget* owner) : ui::TForm(owner) {}
  void SetMinColumnWidth(int) override {}
  void SetTitle(const std::string& Title) override { PickerScript().Title = Title; }
  void SetTables(TTarvelTable*, TTarvelTable*) override {}
  void SetSearchMode(int Mode) override { PickerScript().Mode = Mode; }
  void SetInitialSearchText(const std::string& Text) override { PickerScript().SearchText = Text; }
  void SetMultiplePick(bool) override {}
  void SetReturnColumn(int) override {}
  void SetHideDetails(bool) override {}
  void InitForm() override {}
  // ElegirCuenta calls this last before ShowModal, so the count tells how many times the picker
  // was brought up.
  void ReloadFromFirst() override { ++PickerScript().Shown; }
  std::string SelectedKey() const override { return PickerScript().Key; }
  int ReturnedColumn() const override { return 0; }
  std::string SelectedText() const override { return {}; }
};

class AccountingWindows : public shell::testing::CompanyFixture {
 protected:
  void SetUp() override {
    static shell::testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared, [this] { CompanyFixture::SetUp(); },
        [this] { shell::MakeAccountingPackage(Native("Contabilidad")); }, [this] { Finish(); });
  }
  // Registers the scripted picker under the class name ElegirCuenta asks for. The script and the
  // recorded messages are reset for each test, since the script is a static that outlives the
  // fixture.
  void Finish() {
    banks = std::make_unique<shell::TBancosFiles>(nullptr);
    shell::UseAccountingPackage(Base() + "Contabilidad\\");
    shell::RegisterWindowOf<TScriptedPicker, shell::IInfoPicker>(shell::kInfoPickerClass);
    PickerScript() = {};
    ui::testing::ClearShownMessages();
  }
  void TearDown() override {
    // Takes the scripted picker out of the registry, which outlives this fixture.
    shell::RegisterWindow(shell::kInfoPickerClass, nullptr);
    banks.reset();
    CompanyFixture::TearDown();
  }
  std::unique_ptr<shell::TBancosFiles> banks;
  std::string LastMessage() const { return ShownMessages().empty() ? "" : ShownMessages().back().Text.toStdString(); }
  bool ChartOpen() const { return shell::BancosFiles()->DbCuentasContab->Active(); }
};

TEST_F(AccountingWindows, InstalledTest) {
  EXPECT_TRUE(ContabilidadInstalada(true));
  EXPECT_TRUE(ShownMessages().empty());
  // Names a company folder that has no accounts file, so the package counts as not installed while
  // the rest of the settings stay valid.
  shell::FolderSettings().EmpresaContable = "OTRA\\";
  EXPECT_FALSE(ContabilidadInstalada(false));
  EXPECT_TRUE(ShownMessages().empty());
  // Queued just for the call that shows the message; the silent call before it opens no dialog.
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_FALSE(ContabilidadInstalada(true));
  EXPECT_EQ(LastMessage(), "No existe una contabilidad instalada.");
  EXPECT_EQ(ShownMessages().back().Kind, ui::TMsgDlgType::mtInformation);
  // Without the log-in's accounting settings the test looks in DATA\ under
  // the current folder (the company copy).
  shell::FolderSettings().DirectorioContable.clear();
  shell::FolderSettings().EmpresaContable.clear();
  EXPECT_EQ(AccountingDataFolder(), "DATA\\");
  // The folder has no package yet, so the answer changes to true only through the files made next.
  EXPECT_FALSE(ContabilidadInstalada(false));
  shell::TAccountingPackage here = shell::DemoAccountingPackage();
  // With "." as company folder the files land in DATA directly under the current folder, where the
  // cleared settings make the test look.
  here.CompanyFolder = ".";
  shell::MakeAccountingPackage(Native("."), here);
  EXPECT_TRUE(ContabilidadInstalada(false));
}

TEST_F(AccountingWindows, TypedAccounts) {
  struct Case {
    const char* Code;
    bool Ok;
    const char* Description;
    const char* Message;
  };
  // 101 and 1 are group accounts and bring the message. 10100 is the beginning of 101001 and is
  // still unknown, so the lookup takes the whole code and no prefix. Unknown and empty codes fail
  // silently.
  const Case cases[] = {{"101001", true, "Caja Principal", ""},
                        {"401002", true, "Ventas a Crédito", ""},
                        {"101", false, "", "La Cuenta no es de movimiento."},
                        {"1", false, "", "La Cuenta no es de movimiento."},
                        {"999999", false, "", ""},
                        {"10100", false, "", ""},
                        {"", false, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    ui::testing::ClearShownMessages();
    // An answer is queued only where a message is due, or it would be left over for the next case.
    if (*c.Message) ui::testing::AnswerNextModal(ui::mrOk);
    std::string description;
    EXPECT_EQ(ValidarCuenta(c.Code, description), c.Ok);
    // For a refused code the description must still be empty: ValidarCuenta writes it only on
    // success.
    EXPECT_EQ(description, c.Description);
    EXPECT_EQ(LastMessage(), c.Message);
    EXPECT_FALSE(ChartOpen());
  }
}

TEST_F(AccountingWindows, AccountPicker) {
  struct Case {
    const char* Picked;
    bool Check;
    const char* Returned;
    const char* Description;
    const char* Message;
  };
  // The group account 101 is refused with Check and returned as it is without. In that case the
  // description stays empty too, because the function returns before the lookup. An empty key is a
  // cancelled choice and brings no message even with Check.
  const Case cases[] = {{"101001", true, "101001", "Caja Principal", ""},
                        {"101", true, "", "", "La Cuenta no es de movimiento."},
                        {"101", false, "101", "", ""},
                        {"", true, "", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Picked);
    ui::testing::ClearShownMessages();
    PickerScript().Key = c.Picked;
    ui::testing::AnswerNextModal(ui::mrOk);  // the picker
    // The second answer is for the message that follows the picker, so it must be queued after the
    // picker's own.
    if (*c.Message) ui::testing::AnswerNextModal(ui::mrOk);
    std::string description;
    EXPECT_EQ(ElegirCuenta(nullptr, c.Check, &description), c.Returned);
    EXPECT_EQ(description, c.Description);
    EXPECT_EQ(LastMessage(), c.Message);
    EXPECT_FALSE(ChartOpen());
  }
  EXPECT_EQ(PickerScript().Title, "INFORMACION DE CUENTAS");
  EXPECT_EQ(PickerScript().Mode, 100);
  // The search text is the account mask itself, one digit, two digits and three digits.
  EXPECT_EQ(PickerScript().SearchText, "9-99-999");

  // An empty chart: "Archivo sin información." and no picker.
  {
    TTarvelTable chart(nullptr);
    chart.SetDatabaseName(Base() + "Contabilidad\\CONTAB\\DATA\\");
    chart.SetTableName("k7CCuentas.DAT");
    chart.Open();
    while (chart.RecordCount() > 0) chart.Delete();
    chart.Close();
  }
  // Kept to show that the empty chart stops the call before the picker. The key is set to a valid
  // account, so a picker opened by mistake would also give a non-empty result.
  const int shown = PickerScript().Shown;
  ui::testing::ClearShownMessages();
  PickerScript().Key = "101001";
  // This answer is for the message alone; no picker uses one here.
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_EQ(ElegirCuenta(nullptr, true), "");
  EXPECT_EQ(LastMessage(), "Archivo sin información.");
  EXPECT_EQ(PickerScript().Shown, shown);
  EXPECT_FALSE(ChartOpen());
}

TEST_F(AccountingWindows, AccountsWindowOfABankAndOfABeneficiary) {
  int fullHeight = 0;
  {
    ui::TFormPtr<TQuenzCuentasContablesForm> w(ui::TForm::Create<TQuenzCuentasContablesForm>(nullptr));
    // Ten values by position: five accounts, then the five concepts 01 to 05, in the order of the
    // edits listed below.
    shell::TBankAccounting a{"101002", "101002", "501001", "201002", "101003", "01", "02", "03", "04", "05"};
    w->SetBankAccounting(a);
    w->Show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Conceptos y Cuentas Contables."));
    const std::pair<QLineEdit*, const char*> fields[] = {
        {ui::testing::Find<QLineEdit>(*w, "EditBancosCuenta"), "101002"},
        {ui::testing::Find<QLineEdit>(*w, "EditDebitoCuenta"), "101002"},
        {ui::testing::Find<QLineEdit>(*w, "EditComisionesCuenta"), "501001"},
        {ui::testing::Find<QLineEdit>(*w, "EditComisionesRetencion"), "201002"},
        {ui::testing::Find<QLineEdit>(*w, "EditCuentaCaja"), "101003"},
        {ui::testing::Find<QLineEdit>(*w, "EditBancosConceptos"), "01"},
        {ui::testing::Find<QLineEdit>(*w, "EditDebitoConceptos"), "02"},
        {ui::testing::Find<QLineEdit>(*w, "EditComisionesConceptos"), "03"},
        {ui::testing::Find<QLineEdit>(*w, "EditRetencionesConceptos"), "04"},
        {ui::testing::Find<QLineEdit>(*w, "EditCajaChicaConceptos"), "05"}};
    for (const auto& [edit, text] : fields) {
      EXPECT_EQ(edit->text().toStdString(), text) << edit->objectName().toStdString();
      EXPECT_TRUE(edit->isVisible());
      // A window filled from a bank only displays: the values are visible but cannot be edited.
      EXPECT_FALSE(edit->isEnabled());
    }
    EXPECT_TRUE(ui::testing::Find<QGroupBox>(*w, "GroupCuentas")->isVisible());
    // Height with both groups showing, the base for the shorter window at the end of the test.
    fullHeight = w->height();
    SavePicture(*w, QStringLiteral("TQuenzCuentasContablesForm"));
  }
  {
    ui::TFormPtr<TQuenzCuentasContablesForm> w(ui::TForm::Create<TQuenzCuentasContablesForm>(nullptr));
    // These flags choose the beneficiary's form: one account and one concept under general labels.
    // They are set before Show, and the edits for the debit account and the retention concept do
    // not appear.
    w->SetModeFlags(1, 1);
    w->SetBancosCuenta("201001");
    w->SetBancosConceptos("07");
    w->Show();
    EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelBancosCuenta")->text(), QStringLiteral("Cuenta :"));
    EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelBancosConceptos")->text(), QStringLiteral("Concepto : "));
    EXPECT_TRUE(ui::testing::Find<QLineEdit>(*w, "EditBancosCuenta")->isVisible());
    EXPECT_TRUE(ui::testing::Find<QLineEdit>(*w, "EditBancosConceptos")->isVisible());
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(*w, "EditDebitoCuenta")->isVisible());
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(*w, "EditRetencionesConceptos")->isVisible());
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*w, "EditBancosCuenta")->text(), QStringLiteral("201001"));
    EXPECT_FALSE(ui::testing::Find<QGroupBox>(*w, "GroupCuentas")->isEnabled());
    SavePicture(*w, QStringLiteral("TQuenzCuentasContablesForm_beneficiario"));
  }
  // Without the package only the concepts show, the window shorter by the
  // accounts group and 10 pixels; Backspace clears an editable field.
  shell::FolderSettings().EmpresaContable = "OTRA\\";
  ui::TFormPtr<TQuenzCuentasContablesForm> w(ui::TForm::Create<TQuenzCuentasContablesForm>(nullptr));
  w->SetBancosConceptos("09");
  w->Show();
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*w, "GroupCuentas")->isVisible());
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*w, "GroupConceptos")->isVisible());
  // The accounts group gives up its own height and the 10 pixels of its gap.
  EXPECT_EQ(w->height(), fullHeight - ui::testing::Find<QGroupBox>(*w, "GroupCuentas")->height() - 10);
  // The button keeps its distance of 80 pixels from the lower edge, so it moves up with the
  // shorter window.
  EXPECT_EQ(ui::testing::Find<QPushButton>(*w, "B_Aceptar001")->y(), w->height() - 80);
  ui::testing::Find<QLineEdit>(*w, "EditBancosConceptos")->setFocus();
  // One key press must empty the whole field; Backspace's usual effect would leave "0" of "09".
  QTest::keyClick(ui::testing::Find<QLineEdit>(*w, "EditBancosConceptos"), Qt::Key_Backspace);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*w, "EditBancosConceptos")->text(), QString());
  // An edit of another window (a picker opened from here) keeps Backspace's
  // own meaning while the window is open.
  QLineEdit other;
  other.setText(QStringLiteral("0102"));
  other.show();
  other.activateWindow();
  // Key events need the edit's window to be active for the focus to be real, so the test stops
  // here if that does not happen.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  other.setFocus(Qt::OtherFocusReason);
  // Puts the cursor at the end with nothing selected, so that Backspace removes just the last
  // character: "0102" becomes "010". A window that caught the key for itself would leave the text
  // empty or unchanged.
  other.end(false);
  QTest::keyClick(&other, Qt::Key_Backspace);
  EXPECT_EQ(other.text(), QStringLiteral("010"));
}

}  // namespace
}  // namespace tarvel::maintenance
