// The voucher template window and its account detail window, offscreen on
// a copy of the demo company with the accounting package beside it; the
// account picker answers from a script.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/maintenance/core/VoucherTemplateFile.h"
#include "app/maintenance/ui/QuenzConsolidaDetallesForm.h"
#include "app/maintenance/ui/QuenzConsolidarForm.h"
#include "app/shell/data/AccountingPackage.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/shell/ui/WindowRegistry.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::maintenance {
namespace {

using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

// The account that the test's picker reports next. It is one static shared by all tests and
// nothing resets it, so a test must set it before each pick.
std::string& TemplatePickerKey() {
  static std::string key;
  return key;
}

// Account picker that shows nothing and ignores its settings. Two things script a pick:
// TemplatePickerKey() gives the account and AnswerNextModal gives the button that closes the
// window.
class TTemplatePicker : public ui::TForm, public shell::IInfoPicker {
 public:
  explicit TTemplatePicker(QWidget* owner) : ui::TForm(owner) {}
  void SetMinColumnWidth(int) override {}
  void SetTitle(const std::string&) override {}
  void SetTables(TTarvelTable*, TTarvelTable*) override {}
  void SetSearchMode(int) override {}
  void SetInitialSearchText(const std::string&) override {}
  void SetMultiplePick(bool) override {}
  void SetReturnColumn(int) override {}
  void SetHideDetails(bool) override {}
  void InitForm() override {}
  void ReloadFromFirst() override {}
  std::string SelectedKey() const override { return TemplatePickerKey(); }
  int ReturnedColumn() const override { return 0; }
  // No text is returned, so an account description that appears in the template window was looked
  // up from the key and did not come from here.
  std::string SelectedText() const override { return {}; }
};

// Each test starts with the template window shown in list mode, the accounting package selected
// and the scripted picker registered. The helpers drive the window through its buttons, as a user
// would, so a test also covers the enabling and the order of the panels.
class VoucherTemplateWindows : public shell::testing::CompanyFixture {
 protected:
  void SetUp() override {
    // One prepared company serves every test of the fixture. SetUpPrepared receives the steps as
    // separate functions: the base set-up, the making of the accounting package, and Finish, which
    // opens the files and windows.
    static shell::testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared, [this] { CompanyFixture::SetUp(); },
        [this] { shell::MakeAccountingPackage(Native("Contabilidad")); }, [this] { Finish(); });
  }
  void Finish() {
    banks = std::make_unique<shell::TBancosFiles>(nullptr);
    // The package and the picker are set before the windows are created. The details window comes
    // before the template window and is published through the shell's global pointer, which is how
    // it is reached without being passed along.
    shell::UseAccountingPackage(Base() + "Contabilidad\\");
    shell::RegisterWindowOf<TTemplatePicker, shell::IInfoPicker>(shell::kInfoPickerClass);
    ui::testing::ClearShownMessages();
    details.reset(ui::TForm::Create<TQuenzConsolidaDetallesForm>(nullptr));
    shell::QuenzConsolidaDetallesForm() = details.get();
    w.reset(ui::TForm::Create<TQuenzConsolidarForm>(nullptr));
    w->Show();
  }
  void TearDown() override {
    // Taken down in the reverse order of Finish. The global pointer is cleared before the details
    // window is destroyed, so that it never points to a dead window.
    w.reset();
    shell::QuenzConsolidaDetallesForm() = nullptr;
    details.reset();
    shell::RegisterWindow(shell::kInfoPickerClass, nullptr);
    banks.reset();
    // An answer left in the queue means that a message or window the test expected never opened.
    // The check has to come before ClearModalAnswers, which would hide it.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    ui::testing::ClearModalAnswers();
    CompanyFixture::TearDown();
  }
  void Click(const char* Name) { ui::testing::ClickControl(*w, Name); }
  std::string LastMessage() const { return ShownMessages().empty() ? "" : ShownMessages().back().Text.toStdString(); }
  std::string Data() const { return Native("Empre001\\Data\\"); }
  // A new template of Kind through the header panel.
  void NewTemplate(int Kind, const QString& Description) {
    Click("B_Incluir");
    ASSERT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelCabecera")->isVisible());
    // The kind is used directly as the combo's index, so the items of ComboTipo must keep the
    // order of the kComprobante values.
    ui::testing::Find<QComboBox>(*w, "ComboTipo")->setCurrentIndex(Kind);
    ui::testing::Find<QLineEdit>(*w, "EditDescripcion")->setText(Description);
    Click("B_AceptarCabecera");
    // A failed ASSERT leaves only this helper; the calling test goes on and may fail again further
    // down.
    ASSERT_TRUE(w->EditMode());
  }
  // A line through the line panel: the general account picked (empty: none).
  void AddLine(int Operation, int Accumulation, int Source, const std::string& Account, int Side) {
    Click("B_Incluir");
    ASSERT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelLinea")->isVisible());
    ui::testing::Find<QComboBox>(*w, "ComboOperacion")->setCurrentIndex(Operation);
    ui::testing::Find<QComboBox>(*w, "ComboAcumulado")->setCurrentIndex(Accumulation);
    ui::testing::Find<QComboBox>(*w, "ComboOrigen")->setCurrentIndex(Source);
    ui::testing::Find<QComboBox>(*w, "ComboLado")->setCurrentIndex(Side);
    if (!Account.empty()) {
      // The key and the answer are set before the click, because the click does not return until
      // the modal picker has closed.
      TemplatePickerKey() = Account;
      AnswerNextModal(ui::mrOk);
      Click("B_CuentaGeneral");
    }
    Click("B_AceptarLinea");
  }
  // Saving takes two steps: B_Grabar only brings the header panel back, and accepting the panel
  // writes the file.
  void Save() {
    Click("B_Grabar");
    ASSERT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelCabecera")->isVisible());
    Click("B_AceptarCabecera");
  }

  std::unique_ptr<shell::TBancosFiles> banks;
  ui::TFormPtr<TQuenzConsolidaDetallesForm> details;
  ui::TFormPtr<TQuenzConsolidarForm> w;
};

TEST_F(VoucherTemplateWindows, ListModeAndTheHeaderPanel) {
  EXPECT_FALSE(w->EditMode());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_Incluir")->isEnabled());
  // B_Modificar and B_Eliminar are disabled here because no template is saved yet. After a save
  // they belong to list mode too, as the next test checks for B_Modificar.
  for (QPushButton* b :
       {ui::testing::Find<QPushButton>(*w, "B_Modificar"), ui::testing::Find<QPushButton>(*w, "B_Eliminar"),
        ui::testing::Find<QPushButton>(*w, "B_Imprimir"), ui::testing::Find<QPushButton>(*w, "B_Grabar"),
        ui::testing::Find<QPushButton>(*w, "B_Cancelar"), ui::testing::Find<QPushButton>(*w, "B_Calcular")})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_EQ(w->CobranzaLabel(), "Gastos de Cobranza :");
  Click("B_Incluir");
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelCabecera")->isVisible());
  EXPECT_FALSE(w->MainMenu->isVisible());
  EXPECT_FALSE(ui::testing::Find<QFrame>(*w, "PanelBotones")->isEnabled());
  // Accepting needs a description; the button becomes enabled further down, once one is typed.
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*w, "B_AceptarCabecera")->isEnabled());
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*w, "CheckActivo")->isChecked());
  EXPECT_FALSE(ui::testing::Find<ui::TQuenzDateEdit>(*w, "EditFecha")->isVisible());
  // The guard: the bottom bar's Tags do nothing while a panel shows (the
  // bar is disabled then, so only a call reaches it).
  w->ButtonClick(13);
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*w, "PanelLista")->isVisible());
  // Typed and pasted punctuation never stays.
  ui::testing::Find<QLineEdit>(*w, "EditDescripcion")->setFocus();
  QTest::keyClicks(ui::testing::Find<QLineEdit>(*w, "EditDescripcion"), QStringLiteral("Ventas, Contado."));
  // The comma and the full stop are dropped and the space between the words stays. The description
  // also names the file, as Caja becomes Caja.CON in the last test, so characters of a path must
  // not get into it.
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*w, "EditDescripcion")->text(), QStringLiteral("Ventas Contado"));
  ui::testing::Find<QLineEdit>(*w, "EditDescripcion")->setText(QStringLiteral("..\\x"));
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*w, "EditDescripcion")->text(), QStringLiteral("x"));
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_AceptarCabecera")->isEnabled());
  ui::testing::Find<QLineEdit>(*w, "EditPrefijo")->setText(QStringLiteral("vc-1"));
  // The prefix loses its dash and is turned to upper case: "vc-1" becomes "VC1".
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*w, "EditPrefijo")->text(), QStringLiteral("VC1"));
  // The kind sets the payment filter, the petty-cash fields.
  struct Case {
    int Kind;
    bool Filter;
    const char* Second;
    bool Petty;
  };
  // The order of the cases matters: kind 4 renames the second payment item to "Egreso", and kind 5
  // after it shows that "Contado" comes back. Kind 5 is also the one that shows the petty-cash
  // combo and disables CheckDetallar.
  for (const Case& c : {Case{0, false, "Contado", false}, Case{1, true, "Contado", false},
                        Case{4, true, "Egreso", false}, Case{5, false, "Contado", true}}) {
    SCOPED_TRACE(c.Kind);
    ui::testing::Find<QComboBox>(*w, "ComboTipo")->setCurrentIndex(c.Kind);
    EXPECT_EQ(ui::testing::Find<QComboBox>(*w, "ComboTransaccion")->isEnabled(), c.Filter);
    EXPECT_EQ(ui::testing::Find<QComboBox>(*w, "ComboTransaccion")->itemText(1).toStdString(), c.Second);
    // isVisibleTo asks whether the combo would show within its panel, whatever the state of the
    // windows above it.
    EXPECT_EQ(
        ui::testing::Find<QComboBox>(*w, "ComboCaja")->isVisibleTo(ui::testing::Find<QGroupBox>(*w, "PanelCabecera")),
        c.Petty);
    EXPECT_EQ(ui::testing::Find<QCheckBox>(*w, "CheckDetallar")->isEnabled(), !c.Petty);
  }
  EXPECT_EQ(ui::testing::Find<QComboBox>(*w, "ComboCaja")->itemText(0), QStringLiteral("<Todas las cajas>"));
  EXPECT_EQ(ui::testing::Find<QComboBox>(*w, "ComboCaja")->itemText(1), QStringLiteral("Caja Principal"));
  // The last case left the box disabled, but disabling must not clear its check.
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*w, "CheckDetallar")->isChecked());
  ui::testing::Find<QComboBox>(*w, "ComboTipo")->setCurrentIndex(2);
  SavePicture(*w, QStringLiteral("TQuenzConsolidarForm_cabecera"));
  Click("B_CancelarCabecera");
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*w, "PanelCabecera")->isVisible());
  EXPECT_TRUE(w->MainMenu->isVisible());
  EXPECT_TRUE(ui::testing::Find<QFrame>(*w, "PanelBotones")->isEnabled());
}

TEST_F(VoucherTemplateWindows, LinesAreBuiltSavedAndReopenedFieldForField) {
  NewTemplate(kComprobanteVentas, QStringLiteral("Ventas Prueba"));
  // A sales template without lines can't be saved; a petty-cash one can, as the last test shows.
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*w, "B_Grabar")->isEnabled());
  EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelTipo")->text(), QStringLiteral("Tipo : Ventas"));
  EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelStatus")->text(), QStringLiteral("Status : Activo"));

  // "General" without an account cannot be accepted.
  Click("B_Incluir");
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*w, "B_AceptarLinea")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*w, "B_CuentaParticular")->isEnabled());
  // A group account is refused by the picker.
  TemplatePickerKey() = "401";
  // Two answers are queued, used in order: the first closes the picker with account 401, the
  // second closes the message that refuses it.
  AnswerNextModal(ui::mrOk);
  AnswerNextModal(ui::mrOk);
  Click("B_CuentaGeneral");
  EXPECT_EQ(LastMessage(), "La Cuenta no es de movimiento.");
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*w, "B_AceptarLinea")->isEnabled());
  // An accumulation that cannot take the source is refused.
  ui::testing::Find<QComboBox>(*w, "ComboAcumulado")->setCurrentIndex(3);
  // Accumulation 3 with source 4 is the refused pair. A valid account is picked first, since
  // otherwise B_AceptarLinea would stay disabled and the check made on accepting would not be
  // reached.
  ui::testing::Find<QComboBox>(*w, "ComboOrigen")->setCurrentIndex(4);
  TemplatePickerKey() = "401001";
  AnswerNextModal(ui::mrOk);
  Click("B_CuentaGeneral");
  EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelCuentaDescripcion")->text(), QStringLiteral("Ventas de Contado"));
  SavePicture(*w, QStringLiteral("TQuenzConsolidarForm_linea"));
  AnswerNextModal(ui::mrOk);
  Click("B_AceptarLinea");
  EXPECT_EQ(LastMessage(), "No es posible acumular las operaciones de Descuento 1 x Inventario .");
  // The refusal leaves the panel open with its values, so it has to be cancelled before the next
  // line can be added.
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelLinea")->isVisible());
  Click("B_CancelarLinea");

  // The arguments are operation, accumulation, source, account and side, where side 0 is Debe and
  // 1 is Haber.
  AddLine(0, 0, 13, "101001", 0);
  AddLine(0, 0, 1, "401001", 1);
  AddLine(3, 0, 8, "201002", 1);
  ASSERT_EQ(w->Plantilla().Lineas.size(), 3u);
  // The totals count lines, not amounts: one line on side 0 and two on side 1.
  EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelTotalDebe")->text(), QStringLiteral("Total Debe : 1"));
  EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelTotalHaber")->text(), QStringLiteral("Total Haber : 2"));
  // The account is stored as 101001 and shown in groups of one, two and three digits.
  EXPECT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaLineas")->topLevelItem(0)->text(0), QStringLiteral("1-01-001"));
  // The text joins operation 0, accumulation 0, source 1 and side 1 of the second line, in that
  // order. The space before the first comma is part of the expected text.
  EXPECT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaLineas")->topLevelItem(1)->text(2),
            QStringLiteral("Facturas , General, Ventas Gravables, Haber"));

  // A line by client type: each element its account, the one typed.
  Click("B_Incluir");
  ui::testing::Find<QComboBox>(*w, "ComboAcumulado")->setCurrentIndex(7);  // "Tipo de Cliente": built-in list 2
  ui::testing::Find<QComboBox>(*w, "ComboOrigen")->setCurrentIndex(0);
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_CuentaParticular")->isEnabled());
  // This function runs while the details window is open, inside the click on B_CuentaParticular
  // below. The cast relies on that window being the next modal one.
  AnswerNextModal([this](QWidget& window) {
    auto& d = static_cast<TQuenzConsolidaDetallesForm&>(window);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Detallando cuentas de Tipo de Cliente"));
    EXPECT_EQ(ui::testing::Find<QLabel>(d, "LabelRegistros")->text(), QStringLiteral("Registros : 4"));
    // The accounts alternate so that a value written to a neighbouring row would be noticed.
    const char* accounts[] = {"401001", "401002", "401001", "401002"};
    for (int row = 0; row < 4; ++row) {
      ui::testing::Find<QTreeWidget>(d, "ListaElementos")
          ->setCurrentItem(ui::testing::Find<QTreeWidget>(d, "ListaElementos")->topLevelItem(row));
      // The first Return opens the editor on the current row; the second, sent to the editor,
      // takes the account and closes it.
      QTest::keyClick(ui::testing::Find<QTreeWidget>(d, "ListaElementos"), Qt::Key_Return);
      EXPECT_TRUE(d.EditorOpen());
      QTest::keyClicks(d.Editor, QString::fromLatin1(accounts[row]));
      QTest::keyClick(d.Editor, Qt::Key_Return);
      EXPECT_FALSE(d.EditorOpen());
    }
    // A group account typed leaves the element as it was.
    ui::testing::Find<QTreeWidget>(d, "ListaElementos")
        ->setCurrentItem(ui::testing::Find<QTreeWidget>(d, "ListaElementos")->topLevelItem(0));
    d.OpenEditor();
    d.Editor->setText(QStringLiteral("401"));
    AnswerNextModal(ui::mrOk);
    QTest::keyClick(d.Editor, Qt::Key_Return);
    EXPECT_EQ(LastMessage(), "La Cuenta no es de movimiento.");
    // The refused account keeps the editor open for a correction. Escape then drops the typed 401,
    // and the Up key also closes an editor, here without a change, so the first element still
    // holds 401001.
    EXPECT_TRUE(d.EditorOpen());
    QTest::keyClick(d.Editor, Qt::Key_Escape);
    EXPECT_FALSE(d.EditorOpen());
    d.OpenEditor();
    QTest::keyClick(d.Editor, Qt::Key_Up);
    EXPECT_FALSE(d.EditorOpen());
    EXPECT_EQ(d.Elements()[0].Cuenta, "401001");
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(d, "ListaElementos")->topLevelItem(1)->text(1),
              QStringLiteral("4-01-002"));
    SavePicture(d, QStringLiteral("TQuenzConsolidaDetallesForm"));
    ui::testing::ClickControl(d, "B_Aceptar");
    // mrNone leaves the result of the window to the click on B_Aceptar just made.
    return ui::mrNone;
  });
  Click("B_CuentaParticular");
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_AceptarLinea")->isEnabled());
  Click("B_AceptarLinea");
  ASSERT_EQ(w->Plantilla().Lineas.size(), 4u);
  const TNodoCuenta& multiple = w->Plantilla().Lineas[3];
  // A line with one account for each element has no single account name, so it carries this fixed
  // description.
  EXPECT_EQ(multiple.DescripcionCuenta, "Cuenta Múltiple");
  // The details are tied to their line by IdRenglon. The built-in list uses the element's position
  // as its key, so the four rows become "0" to "3" with the accounts typed above.
  EXPECT_EQ(DetailsOfLine(w->Plantilla().Detalles, multiple.IdRenglon),
            (std::vector<TNodoParticular>{{multiple.IdRenglon, "0", "401001"},
                                          {multiple.IdRenglon, "1", "401002"},
                                          {multiple.IdRenglon, "2", "401001"},
                                          {multiple.IdRenglon, "3", "401002"}}));

  // Changing only the side keeps the details.
  ui::testing::Find<QTreeWidget>(*w, "ListaLineas")
      ->setCurrentItem(ui::testing::Find<QTreeWidget>(*w, "ListaLineas")->topLevelItem(3));
  Click("B_Modificar");
  ASSERT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelLinea")->isVisible());
  // The panel must be filled from the stored line; a combo left at another item would change the
  // accumulation on accepting.
  EXPECT_EQ(ui::testing::Find<QComboBox>(*w, "ComboAcumulado")->currentIndex(), 7);
  ui::testing::Find<QComboBox>(*w, "ComboLado")->setCurrentIndex(1);
  Click("B_AceptarLinea");
  EXPECT_EQ(w->Plantilla().Lineas[3].Lado, 1);
  // Still four: accepting the changed line neither drops its details nor adds them a second time,
  // which would give eight.
  EXPECT_EQ(w->Plantilla().Detalles.size(), 4u);

  // Six lines are typed on purpose: only the first five come back when the template is reopened.
  ui::testing::Find<QPlainTextEdit>(*w, "MemoDetalle")
      ->setPlainText(QStringLiteral("uno\ndos\ntres\ncuatro\ncinco\nseis"));
  // A copy taken before saving, because the window leaves edit mode on Save and the reopened
  // template is compared with it.
  const TPlantillaComprobante before = w->Plantilla();
  Save();
  EXPECT_FALSE(w->EditMode());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_Modificar")->isEnabled());

  // Reopened through the list.
  Click("B_Modificar");
  ASSERT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelLista")->isVisible());
  ASSERT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaComprobantes")->topLevelItemCount(), 1);
  EXPECT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaComprobantes")->topLevelItem(0)->text(0),
            QStringLiteral("Ventas Prueba"));
  EXPECT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaComprobantes")->topLevelItem(0)->text(1), QStringLiteral("Ok"));
  EXPECT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaComprobantes")->topLevelItem(0)->text(2),
            QStringLiteral("Ventas"));
  SavePicture(*w, QStringLiteral("TQuenzConsolidarForm_lista"));
  // The test selects no row; accepting takes the only template listed.
  Click("B_AceptarLista");
  ASSERT_TRUE(w->EditMode());
  EXPECT_TRUE(w->LoadedFromFile());
  // The description can't be edited in a template loaded from a file, since the file is named
  // after it.
  EXPECT_FALSE(ui::testing::Find<QLineEdit>(*w, "EditDescripcion")->isEnabled());
  EXPECT_EQ(w->Plantilla().Lineas, before.Lineas);
  // Only the fourth line has details, so its four are all that the file should give back.
  EXPECT_EQ(w->Plantilla().Detalles, DetailsOfLine(before.Detalles, before.Lineas[3].IdRenglon));
  EXPECT_EQ(ui::testing::Find<QPlainTextEdit>(*w, "MemoDetalle")->toPlainText(),
            QStringLiteral("uno\ndos\ntres\ncuatro\ncinco"));
  EXPECT_EQ(w->Plantilla().Cabecera.Descripcion, "Ventas Prueba");
  SavePicture(*w, QStringLiteral("TQuenzConsolidarForm"));

  // Deleting every line leaves "&Grabar" disabled.
  for (int left = 8; left > 0 && !w->Plantilla().Lineas.empty(); --left) Click("B_Eliminar");
  // Four lines need four rounds of the loop above; its limit of 8 keeps a delete that does nothing
  // from hanging the test.
  ASSERT_TRUE(w->Plantilla().Lineas.empty());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*w, "B_Grabar")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QTreeWidget>(*w, "ListaLineas")->isEnabled());
  // No answer is queued for this cancel, made with no lines left. The next test queues one where
  // lines have been imported.
  Click("B_Cancelar");
  EXPECT_FALSE(w->EditMode());
}

TEST_F(VoucherTemplateWindows, PettyCashDuplicatesImportAndDelete) {
  NewTemplate(kComprobanteCajaChica, QStringLiteral("Caja"));
  // Petty cash needs no lines, so a new template can be saved at once.
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_Grabar")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*w, "B_Importar")->isVisible());
  // The answer closes the message that B_Incluir shows here instead of the line panel.
  AnswerNextModal(ui::mrOk);
  Click("B_Incluir");
  EXPECT_EQ(LastMessage(),
            "Las plantillas de caja chica no tienen movimientos, se generan automáticamente con las cuentas que se "
            "incluyeron en cada asiento.");
  Save();
  // Without lines or details the file has exactly 2400 bytes. Its name is the description with the
  // extension CON, in the company's Data folder.
  EXPECT_EQ(folder.ReadFile("Empre001/Data/Caja.CON").size(), 2400u);

  // The same description again is refused before anything is written.
  NewTemplate(kComprobanteCajaChica, QStringLiteral("Caja"));
  Click("B_Grabar");
  // The duplicate is found when the panel is accepted, not on B_Grabar, so the answer is queued
  // only now.
  AnswerNextModal(ui::mrOk);
  Click("B_AceptarCabecera");
  EXPECT_EQ(LastMessage(), "Un comprobante con esta descripción ya existe.");
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelCabecera")->isVisible());
  // Two cancels are needed: the first closes the panel that the refusal left open, the second
  // leaves edit mode.
  Click("B_CancelarCabecera");
  Click("B_Cancelar");

  // Importing the lines of another sales template keeps the open header.
  TPlantillaComprobante other;
  other.Cabecera.TipoComprobante = kComprobanteVentas;
  other.Cabecera.Descripcion = "Otra";
  other.Lineas.resize(2);
  other.Lineas[0].IdRenglon = 1;
  other.Lineas[1].IdRenglon = 2;
  other.Detalles = {{2, "A", "401001"}};
  SaveTemplate(Base() + "Empre001\\Data\\Otra.CON", other);
  NewTemplate(kComprobanteVentas, QStringLiteral("Nueva"));
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_Importar")->isVisible());
  Click("B_Importar");
  ASSERT_TRUE(ui::testing::Find<QGroupBox>(*w, "PanelLista")->isVisible());
  // Caja and Otra are both on disk, but only Otra has the kind of the open template.
  ASSERT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaComprobantes")->topLevelItemCount(),
            1);  // only the sales templates
  Click("B_AceptarLista");
  // Both lines and the detail of Otra arrive, while the description stays the one typed for the
  // new template.
  EXPECT_EQ(w->Plantilla().Lineas.size(), 2u);
  EXPECT_EQ(w->Plantilla().Detalles.size(), 1u);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*w, "EditDescripcion")->text(), QStringLiteral("Nueva"));
  // With imported lines in the template, cancelling asks first; Yes discards them, and Nueva is
  // never written.
  AnswerNextModal(ui::mrYes);
  Click("B_Cancelar");
  EXPECT_EQ(LastMessage(), "Cancelar operación ");

  // The list shows every kind, sortable by a column's text; deleting asks.
  Click("B_Eliminar");
  // Caja and Otra: for deleting, the list is not limited to one kind.
  ASSERT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaComprobantes")->topLevelItemCount(), 2);
  // Column 2 holds the kind's name. "Caja Chica" sorts before "Ventas", which puts Caja in the
  // first row.
  w->SortListBy(2);
  EXPECT_EQ(ui::testing::Find<QTreeWidget>(*w, "ListaComprobantes")->topLevelItem(0)->text(2),
            QStringLiteral("Caja Chica"));
  AnswerNextModal(ui::mrYes);
  Click("B_AceptarLista");
  // The message names the template to be deleted, which shows that accepting took the row now at
  // the top.
  EXPECT_EQ(LastMessage(), "Eliminar comprobante Caja");
  // Only Otra is left on disk.
  EXPECT_EQ(ListTemplates(Base() + "Empre001\\Data\\").size(), 1u);
}

}  // namespace
}  // namespace tarvel::maintenance
