// The system parameters window on the demo company, opened as the main
// window's dispatcher opens it, edited and saved by clicks and keys; its
// companion windows (discount scale, document series, fiscal ranges,
// period descriptions) through the parameters window's buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <filesystem>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/config/ui/ConfigFile.h"
#include "app/config/ui/ConfigWindows.h"
#include "app/config/ui/QuenzAjusteSeriesForm.h"
#include "app/config/ui/QuenzDescuentosClientes.h"
#include "app/config/ui/k7HondurasForm.h"
#include "app/records/ui/EditorFixture_testutil.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/reports/ui/QuenzModEst.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/TimeOutForm.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/ui/ArrayEditor.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config {
namespace {

using data::TVariant;
using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

// The fixture copies process-wide settings before a test and puts them back afterwards, because
// saving the parameters rewrites the session settings and the price captions. The window under
// test is held by a guarded pointer, since a window that closes frees itself.
class ParametersTest : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    FFormats = GetFormatSettings();
    // Set before a window is made, because the tests type dates day first, such as 31/12/2026, and
    // decimals with a comma, and both must be understood when the form is read back.
    GetFormatSettings() = SpanishFormatSettings();
    FCaptions = shell::LabelCaptions();
    FMessages = shell::StandardMessages();
    RegisterConfigWindows();
  }
  void TearDown() override {
    // The pointer is already null when the window closed during the test. Otherwise the tag is set
    // before the delete, which matters for tests that end while still editing.
    if (form) {
      form->setProperty("tag", shell::kCloseWithoutQuestions);
      delete form.data();
    }
    // Events left over from the window are handled while the test's formats, captions and messages
    // still stand; these are put back afterwards, and the base fixture goes last, the reverse of
    // SetUp.
    ui::testing::ProcessEvents();
    shell::LabelCaptions() = FCaptions;
    shell::StandardMessages() = FMessages;
    GetFormatSettings() = FFormats;
    ServicesFixture::TearDown();
  }

  // Made and prepared as the dispatcher does.
  void Open() {
    // The window is made from its class name and asked for the interface the dispatcher uses. The
    // result carries two views of one object: Form, which owns it, and Window, which only calls
    // into it.
    auto made = shell::MakeWindowAs<shell::IPreparedWindow>(shell::kSystemParametersClass, nullptr);
    ASSERT_TRUE(made);
    // Ownership is released because the window frees itself on closing; a holder that kept it
    // would free it a second time. Window stays usable on the next line because the object itself
    // lives on.
    form = static_cast<TConfigFile*>(made.Form.release());
    made.Window->Prepare();
    form->Show();
    ui::testing::ProcessEvents();
  }
  void Click(int Tag) {
    // Buttons are found by Tag, not by caption: 6 begins an edit, 8 saves, and 9 to 11 open the
    // companion windows. A failed ASSERT leaves only this helper, so the test that called it goes
    // on with its next line.
    records::TToolButton* b = form->ToolButtonByTag(Tag);
    ASSERT_NE(b, nullptr) << Tag;
    ASSERT_TRUE(b->isEnabled()) << Tag;
    b->click();
    ui::testing::ProcessEvents();
  }
  QLineEdit* Edit(const char* Field) {
    records::TNewControl* rec = form->FindNewControl(Field);
    // Null comes back both when the layout has no such field and when its control is not a line
    // edit, for instance a combo box. Use it directly only for fields known to be plain entries.
    return rec ? qobject_cast<QLineEdit*>(rec->Control.data()) : nullptr;
  }
  void Type(const char* Field, const QString& Text) {
    QLineEdit* e = Edit(Field);
    ASSERT_NE(e, nullptr) << Field;
    // The whole text is replaced at once without key events, so filters that act on keys are not
    // exercised here; tests of those send real keys instead.
    e->setText(Text);
  }
  // The main row as stored, read by a table of its own.
  std::string Stored(const char* Field) {
    // A separate table reads what was really posted, without moving the form's own cursor or
    // seeing its unsaved edit. First reaches the main row because its key is empty and so sorts
    // ahead of named series such as "B".
    TTarvelTable t(nullptr);
    sistema->OpenTable(&t, "SSistema.DAT", DataFolder(), sistema->k7DataBaseI, true);
    t.First();
    return t.FieldByName(Field)->AsString();
  }
  std::string StoredBlob(const char* Field) {
    TTarvelTable t(nullptr);
    sistema->OpenTable(&t, "SSistema.DAT", DataFolder(), sistema->k7DataBaseI, true);
    t.First();
    // The cast gives null for a field that is not a blob, and the call would then crash, so pass
    // blob fields only.
    return dynamic_cast<data::TBlobField*>(t.FieldByName(Field))->AsBytes();
  }
  bool Shown(const std::string& Text) {
    // The whole text must match, spaces and accents included. Messages stay in the list until
    // cleared, so a test that expects the same text twice has to clear the list in between.
    for (const auto& m : ShownMessages())
      if (m.Text.toStdString() == Text) return true;
    return false;
  }
  // Edits, sets a valid period and the price names, saves.
  void EditAndSave(const std::array<QString, 6>& Prices) {
    Click(6);
    // A save is refused without a valid period, so the dates are filled in even where a test is
    // about something else.
    Type("FECHA_INICIOPERIODO", "01/01/2026");
    Type("FECHA_FINALPERIODO", "31/12/2026");
    // Blank names are typed too, so that values left by an earlier save are overwritten. The
    // temporary name string lives until the Type call returns, which keeps its c_str() valid.
    for (int i = 0; i < 6; ++i) Type(("NOMBRE_PRECIO" + std::to_string(i + 1)).c_str(), Prices[static_cast<std::size_t>(i)]);
    Click(8);
  }

  QPointer<TConfigFile> form;

 private:
  TFormatSettings FFormats;
  std::array<std::string, 6> FCaptions;
  std::array<std::string, shell::kStandardMessageCount> FMessages;
};

TEST_F(ParametersTest, OpensFilledFromTheDispatcherAndIsOffTheListOfWindowsNotBuilt) {
  EXPECT_EQ(shell::FindPendingWindow(shell::kSystemParametersClass), nullptr);
  EXPECT_EQ(shell::FindPendingWindow(shell::kDatabaseConfigClass), nullptr);
  Open();
  EXPECT_EQ(form->Tag(), 10);
  EXPECT_EQ(form->HelpContext(), 90075);
  EXPECT_EQ(form->Caption(), "Titulos y Correlativos");
  // No layout of the user's own has been written in this test, so the form falls back to the
  // common one.
  EXPECT_NE(form->LayoutFileName.find("FMASTER80.SYS"), std::string::npos);
  // Every field the layout shows has a configuration row.
  for (records::TNewControl* rec : form->ControlList) {
    // Controls with an empty name or "None" are not bound to a field, so no configuration row can
    // be asked of them.
    if (rec->FieldName.empty() || rec->FieldName == "None") continue;
    EXPECT_TRUE(sistema->F_CONFIGINITCON->FindKey({TVariant(rec->FieldName)})) << rec->FieldName;
  }
  EXPECT_EQ(Edit("IMPUESTO1")->text(), "I.V.A.");
  EXPECT_EQ(form->FindNewControl("MONEDA_DEFECTO")->Kind, records::ckLookup);
  EXPECT_FALSE(Edit("IMPUESTO1")->isEnabled());
  ui::testing::SaveWindowPicture(*form, "ConfigFile_browse");
}

// One save is followed through three places: the stored row, the session settings and the price
// captions. The last two change without a restart because saving ends by reloading the settings.
TEST_F(ParametersTest, SavedValuesAndPriceCaptionsTakeEffectAtOnce) {
  Open();
  Click(6);
  EXPECT_TRUE(Edit("IMPUESTO1")->isEnabled());
  ui::testing::SaveWindowPicture(*form, "ConfigFile_edit");
  Type("IMPUESTO1", "I.S.V.");
  Type("IDENTIDADFISCAL2", "R.T.N.");
  Type("FECHA_INICIOPERIODO", "01/01/2026");
  Type("FECHA_FINALPERIODO", "01/01/2026");  // an end equal to the start
  Type("NOMBRE_PRECIO1", "Detal");
  Click(8);
  EXPECT_FALSE(Shown("La fechas de inicio y final para el período actual no son válidas."));
  EXPECT_EQ(Stored("IMPUESTO1"), "I.S.V.");
  EXPECT_EQ(Stored("IDENTIDADFISCAL2"), "R.T.N.");
  EXPECT_EQ(shell::SessionSettings().IdentidadFiscal2, "R.T.N.");
  EXPECT_EQ(shell::SessionSettings().NombreImpuesto1, "I.S.V.");
  EXPECT_EQ(shell::LabelCaptions()[0], "Detal");
  EXPECT_EQ(shell::SessionSettings().FechaInicioPeriodo, "01/01/2026");
  // EditState is 0 while browsing and 2 while editing, so 0 here shows that the save was accepted
  // and the edit ended.
  EXPECT_EQ(form->EditState, 0);
}

// Filled names move up over the gaps and keep their order: "A", "", "C" is stored as "A", "C" and
// four blanks. With all six blank the first becomes "Precio 1", so there is at least one name.
TEST_F(ParametersTest, PriceNamesCloseUpWhenSaved) {
  struct Case {
    std::array<QString, 6> Typed;
    std::array<std::string, 6> Stored;
  } cases[] = {
      {{"A", "", "C", "", "", ""}, {"A", "C", "", "", "", ""}},
      {{"", "", "", "", "", ""}, {"Precio 1", "", "", "", "", ""}},
  };
  Open();
  for (const Case& c : cases) {
    // Both cases use the same window, so the second edit starts from the row the first one saved.
    EditAndSave(c.Typed);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Stored(("NOMBRE_PRECIO" + std::to_string(i + 1)).c_str()), c.Stored[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(shell::LabelCaptions()[0], c.Stored[0]);
  }
}

TEST_F(ParametersTest, PeriodDatesAreChecked) {
  Open();
  Click(6);
  Type("IMPUESTO1", "X");
  // The start is one day after the end typed on the next line, the smallest difference that must
  // be refused.
  Type("FECHA_INICIOPERIODO", "02/01/2026");
  Type("FECHA_FINALPERIODO", "01/01/2026");
  // The answer is queued before the click because the message runs modally inside it; the click
  // does not return until the message has been answered.
  AnswerNextModal(ui::mrOk);
  Click(8);
  EXPECT_TRUE(Shown("La fechas de inicio y final para el período actual no son válidas."));
  EXPECT_EQ(form->EditState, 2);  // still editing
  EXPECT_EQ(Stored("IMPUESTO1"), "I.V.A.");
  // An empty end is not a date, so it is refused with the same message as an end that lies too
  // early.
  Type("FECHA_FINALPERIODO", "");
  // Without this the message from the first refusal would still be listed, and the check below
  // would pass whatever the second save did.
  ui::testing::ClearShownMessages();
  AnswerNextModal(ui::mrOk);
  Click(8);
  EXPECT_TRUE(Shown("La fechas de inicio y final para el período actual no son válidas."));
}

// A period date that has no control counts as missing, so saving is refused just as for a blank
// one. A user layout therefore needs both dates. The file name is built from "SCUSER80", the user
// code 1 and ".SYS".
TEST_F(ParametersTest, ALayoutWithoutThePeriodDatesCannotSave) {
  // The user's own layout: one field, no dates.
  records::testing::WriteCp1252Lines(
      FormsFolder() + "SCUSER801.SYS",
      {"[FORMA]", "Object Form1:TForm,0,0,500,300,0,0,,Form1,None,", "[VENTANA]", "[CONTROLES]",
       records::testing::LayoutControl("TQuenzEdit", 20, "EditImpuesto", "IMPUESTO1"), "PTag=1", "[PANEL]",
       "[PALETA]", "0=1 0Anterior", "1=1 0Siguiente", "2=1 0Cancelar", "3=1 0Imprimir", "4=0 0Búsqueda",
       "5=0 0Incluir", "6=1 0Modificar", "7=0 0Eliminar", "8=1 1Grabar", "9=1 1Descuentos", "10=1 1Series",
       "11=1 1Períodos"});
  Open();
  EXPECT_NE(form->LayoutFileName.find("SCUSER801.SYS"), std::string::npos);
  Click(6);
  Type("IMPUESTO1", "X");
  AnswerNextModal(ui::mrOk);
  Click(8);
  EXPECT_TRUE(Shown("La fechas de inicio y final para el período actual no son válidas."));
  EXPECT_EQ(Stored("IMPUESTO1"), "I.V.A.");
}

// The stored row is compared as a whole with the snapshot taken when editing began. The other user
// changes IMPUESTO2 while this window changes IMPUESTO1, so even edits to different fields count
// as a conflict.
TEST_F(ParametersTest, AnotherSavingFirstIsRefusedWithMessage44) {
  Open();
  Click(6);
  Type("IMPUESTO1", "Mio");
  // The period is made valid so that the changed row is the one remaining reason for refusing the
  // save.
  Type("FECHA_INICIOPERIODO", "01/01/2026");
  Type("FECHA_FINALPERIODO", "31/12/2026");
  {
    // A session with its own name stands for a second user; the table joins it by using the same
    // name, so its post does not go through the form's own session.
    TTarvelSession session(nullptr);
    session.SetSessionName("OtroUsuario");
    TTarvelTable other(nullptr);
    other.SetSessionName("OtroUsuario");
    other.SetDatabaseName(DataFolder());
    other.SetTableName("SSistema.DAT");
    other.Open();
    other.First();
    other.Edit();
    other.FieldByName("IMPUESTO2")->SetAsString("Otro");
    other.Post();
    other.Close();
  }
  AnswerNextModal(ui::mrOk);
  Click(8);
  EXPECT_TRUE(Shown("El registro fue modificado por otro usuario, la actualización no puede ser ejecutada."));
  EXPECT_EQ(Stored("IMPUESTO1"), "I.V.A.");
  EXPECT_EQ(Stored("IMPUESTO2"), "Otro");
  // Unlike a refusal for bad dates, which keeps the edit open in state 2, this one ends it: the
  // typed "Mio" is dropped and the other user's row stands.
  EXPECT_EQ(form->EditState, 0);
}

TEST_F(ParametersTest, DefaultCurrencyLockedOnceAClientExistsUnlessEmpty) {
  // The demo company's own masters go first: none yet.
  for (const auto& [base, suffixed] : {std::pair{"Sproveedor", false}, std::pair{"Sclientes", false},
                                       std::pair{"Sinventario", true}, std::pair{"Sbancos", false}}) {
    TTarvelTable t(nullptr);
    // The flag is true for the items table alone, so the four names cannot all be opened in the
    // same way.
    shell::OpenDataTable(&t, base, suffixed);
    // The loop goes back to the first row after each delete, so it does not depend on where the
    // cursor lands after one, and it ends when the table is empty.
    for (t.First(); !t.IsEmpty(); t.First()) t.Delete();
    t.Close();
  }
  Open();
  Click(6);
  QWidget* currency = form->FindNewControl("MONEDA_DEFECTO")->Control;
  EXPECT_TRUE(currency->isEnabled());  // no masters yet
  // Whether the currency may be edited is decided when an edit begins, so the test leaves the edit
  // and enters it again after each change to the data.
  form->CancelEdit(250);
  AddRow("Sclientes", {{"FC_CODIGO", "C1"}, {"FC_DESCRIPCION", "Uno"}});
  Click(6);
  EXPECT_FALSE(currency->isEnabled());
  form->CancelEdit(250);
  {
    // Client C1 still exists here, so the emptied currency is what must unlock the field. The row
    // is changed between two edits, and the next Click(6) has to work from the new stored value.
    TTarvelTable t(nullptr);
    sistema->OpenTable(&t, "SSistema.DAT", DataFolder(), sistema->k7DataBaseI, true);
    t.First();
    t.Edit();
    t.FieldByName("MONEDA_DEFECTO")->Clear();
    t.Post();
  }
  Click(6);
  EXPECT_TRUE(currency->isEnabled());
}

TEST_F(ParametersTest, RetentionPersonsComeFromTheFiscalFile) {
  // The folder has to exist before the file can be written, and both come before Open because the
  // list is filled while the form is being built.
  std::filesystem::create_directories(os::NativePathFromUtf8(DataFolder()) + "/FISCAL");
  WriteText(DataFolder() + "FISCAL\\SPersRetencion.TXT", {"1#Persona Natural Residente#x", "2#Persona Jurídica Domiciliada#y"});
  Open();
  auto* combo = qobject_cast<ui::TwwDBComboBox*>(form->FindNewControl("TIPO_PERSONAJURIDICA")->Control.data());
  ASSERT_NE(combo, nullptr);
  // The line "1#Persona Natural Residente#x" splits at '#' into three parts, and the middle one
  // becomes the item. File order is kept.
  EXPECT_EQ(combo->Items(), (QStringList{"Persona Natural Residente", "Persona Jurídica Domiciliada"}));
  Click(6);
  combo->SetItemIndex(1);
  Type("FECHA_INICIOPERIODO", "01/01/2026");
  Type("FECHA_FINALPERIODO", "31/12/2026");
  Click(8);
  // The field holds the item's text, not its index 1, so reordering the file does not change the
  // meaning of rows already saved.
  EXPECT_EQ(Stored("TIPO_PERSONAJURIDICA"), "Persona Jurídica Domiciliada");
}

// Each companion window is opened from the same edit and closed with OK. What was entered there
// reaches the table with the final Click(8), together with the main row.
TEST_F(ParametersTest, ScaleSeriesAndPeriodButtonsAndTheirStoredValues) {
  Open();
  Click(6);
  // Tag 9: the discount scale, 30 typed as row 0's last day.
  AnswerNextModal([](QWidget& w) {
    auto& d = static_cast<TQuenzDescuentosClientes&>(w);
    EXPECT_EQ(d.Caption(), "Descuento pronto pago clientes ");
    EXPECT_EQ(d.HelpContext(), 21000);
    d.activateWindow();
    // Keys and focus changes reach the column only in an active window, so the test waits for that
    // before sending Tab.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    auto* hasta = ui::testing::Find<ui::TOvcArrayEditor>(d, "ArrayHasta");
    hasta->setFocus(Qt::OtherFocusReason);
    hasta->SetCurrentRow(0);
    hasta->SetValue(0, 30);
    QTest::keyClick(hasta, Qt::Key_Tab);  // leaving the column completes the next row
    ui::testing::SaveWindowPicture(d, "QuenzDescuentosClientes");
    return ui::mrOk;
  });
  Click(9);
  // Tag 10: the series, kind "Vendedores".
  AnswerNextModal([](QWidget& w) {
    auto& s = static_cast<TQuenzAjusteSeriesForm&>(w);
    // Item index 2 is what ends up in TIPOSERIE as the text "2".
    ui::testing::Find<ui::TQuenzRadioGroup>(s, "TipoSerie")->SetItemIndex(2);
    ui::testing::SaveWindowPicture(s, "QuenzAjusteSeriesForm");
    return ui::mrOk;
  });
  Click(10);
  // Tag 11: the period descriptions, the newest year's January renamed.
  Type("ESTADANO2000", "Año 2026");
  AnswerNextModal([](QWidget& w) {
    auto& m = static_cast<reports::TQuenzModEst&>(w);
    EXPECT_EQ(m.Caption(), "Descripción de Períodos");
    // The tab's caption comes from the entry as typed a moment ago, not from the stored row, which
    // has not been saved yet.
    EXPECT_EQ(ui::testing::Find<QTabWidget>(m, "MainPages")->tabText(0), "Año 2026");
    m.LabelEdits[0]->setText("Ene-26");
    ui::testing::SaveWindowPicture(m, "QuenzModEst_labels");
    return ui::mrOk;
  });
  Click(11);
  Type("FECHA_INICIOPERIODO", "01/01/2026");
  Type("FECHA_FINALPERIODO", "31/12/2026");
  Click(8);
  const TDiscountScale scale = DecodeScale(StoredBlob("DESCUENTOPRONTOPAGO"));
  EXPECT_EQ(scale.Rows[0].Hasta, 30);
  // Row 1 was never typed. It starts where row 0 ends, at 30, and repeats that row's width of 30
  // days, which gives 60.
  EXPECT_EQ(scale.Rows[1].Desde, 30);
  EXPECT_EQ(scale.Rows[1].Hasta, 60);
  EXPECT_EQ(Stored("TIPOSERIE"), "2");
  const std::string periods = StoredBlob("DESCRIPCIONPERIODOS");
  // An assertion rather than an expectation, because substr throws when its start lies beyond the
  // end of the string.
  ASSERT_GE(periods.size(), shell::kPeriodLabelTableSize);
  // January of the newest year is on the first tab but is label 24 in the stored table. A label
  // begins with a length byte, here 6, followed by its text, so 7 bytes are compared. The literal
  // is split because the E would otherwise be read as part of the hex escape.
  EXPECT_EQ(periods.substr(24 * shell::kPeriodLabelSize, 7), std::string("\x06" "Ene-26"));
}

TEST_F(ParametersTest, AScaleNeverShownLeavesTheStoredBlob) {
  {
    TTarvelTable t(nullptr);
    sistema->OpenTable(&t, "SSistema.DAT", DataFolder(), sistema->k7DataBaseI, true);
    t.First();
    t.Edit();
    // These three bytes are not a whole scale record, so decoding and writing them again would
    // change them. Finding "abc" after the save proves that the field was left alone.
    dynamic_cast<data::TBlobField*>(t.FieldByName("DESCUENTOPRONTOPAGO"))->SetAsBytes("abc");
    t.Post();
  }
  Open();
  EditAndSave({"A", "", "", "", "", ""});
  EXPECT_EQ(StoredBlob("DESCUENTOPRONTOPAGO"), "abc");
}

// Leaving by Escape, run modally as the dispatcher runs it: the question
// only while editing with a field changed; "Sí" closes and discards, "No"
// keeps the edit; the stored row is never touched.
TEST_F(ParametersTest, LeavingByEscapeAsksOnlyForUnsavedChangesAndNeverSaves) {
  struct Case {
    const char* Name;
    bool Edit;
    bool Change;
    int Answer;  // to "Salir sin guardar los cambios ? " (mrNone: not asked)
    bool Closed;
  } cases[] = {
      {"browsing", false, false, ui::mrNone, true},
      {"editing, unchanged", true, false, ui::mrNone, true},
      {"editing, changed, Sí", true, true, ui::mrYes, true},
      {"editing, changed, No", true, true, ui::mrNo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A window is made for each case because the previous one has freed itself by the end of its
    // own.
    auto made = shell::MakeWindowAs<shell::IPreparedWindow>(shell::kSystemParametersClass, nullptr);
    ASSERT_TRUE(made);
    form = static_cast<TConfigFile*>(made.Form.release());
    made.Window->Prepare();
    bool asked = false;
    bool closed = false;
    int stateLeft = -1;
    QString typed;
    // This runs inside ShowModal once the window is up, so clicks, keys and checks act on a window
    // that is really modal. Its return value then ends the modal run if the window is still open.
    AnswerNextModal([&](QWidget&) {
      if (c.Edit) Click(6);
      if (c.Change) {
        Type("IMPUESTO1", "Cambiado");
        typed = Edit("IMPUESTO1")->text();
      }
      // The answer to the question is queued from inside the running handler, since the question
      // opens on top of this window when Escape is sent.
      if (c.Answer != ui::mrNone) AnswerNextModal(c.Answer);
      ui::testing::ClearShownMessages();
      QWidget* focused = QApplication::focusWidget();
      // Escape goes to the focused entry, as it would from a keyboard; the form receives it only
      // when focus is missing or lies in another window.
      QTest::keyClick(focused && focused->window() == form ? focused : static_cast<QWidget*>(form), Qt::Key_Escape);
      asked = Shown("Salir sin guardar los cambios ? ");
      // The null test comes first because the window may already be gone. A result other than
      // mrNone means closing was accepted, although the object can still exist at this point.
      closed = !form || form->ModalResult() != ui::mrNone;
      if (form) {
        stateLeft = form->EditState;
        if (!closed) {
          EXPECT_EQ(Edit("IMPUESTO1")->text(), typed);  // the edit goes on
          // Returning mrCancel below tries to close the still changed edit, which brings the
          // question up again; this answer lets the window go.
          AnswerNextModal(ui::mrYes);  // and is then left
        }
      }
      return ui::mrCancel;
    });
    form->ShowModal();
    ui::testing::ProcessEvents();
    // An answer left over would mean that an expected question never came, and it would also be
    // taken by the next case.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    EXPECT_EQ(asked, c.Answer != ui::mrNone);
    EXPECT_EQ(closed, c.Closed);
    // stateLeft starts at -1, so this also fails if the window was freed already during the key
    // press. Freeing has to wait until the modal run is over.
    EXPECT_EQ(stateLeft, c.Closed ? 0 : 2);
    EXPECT_EQ(Stored("IMPUESTO1"), "I.V.A.");
    EXPECT_TRUE(form.isNull());  // freed once closed
  }
}

// ---- the discount scale editor alone ----------------------------------------------------------

class ScaleTest : public ParametersTest {
 protected:
  void SetUp() override {
    ParametersTest::SetUp();
    scale.reset(ui::TForm::Create<TQuenzDescuentosClientes>(nullptr));
    table = std::make_unique<TTarvelTable>(nullptr);
    // The scale editor is tested without the parameters window: this table stays open on the main
    // row and is handed straight to the load and save methods.
    sistema->OpenTable(table.get(), "SSistema.DAT", DataFolder(), sistema->k7DataBaseI, true);
    table->First();
  }
  void TearDown() override {
    // The window and then the table go before the base teardown, which closes what they were
    // opened on.
    scale.reset();
    table.reset();
    ParametersTest::TearDown();
  }
  // Row's cell of Column typed into as a person types, then Enter.
  void Type(ui::TOvcArrayEditor* Column, int Row, const QString& Text) {
    ui::testing::ProcessEvents();  // the last cell's editor gone
    Column->SetCurrentRow(Row);
    Column->setFocus();
    // Opening the cell creates a line edit that takes the focus, which is how the next line finds
    // it. That works only while the window is active, so callers wait for activation first.
    Column->edit(Column->model()->index(Row, 0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, Text);
    QTest::keyClick(editor, Qt::Key_Return);
  }
  ui::TFormPtr<TQuenzDescuentosClientes> scale;
  std::unique_ptr<TTarvelTable> table;
};

TEST_F(ScaleTest, AnEmptyBlobReadsFifteenZeroRows) {
  scale->CargarEscala(table.get(), "DESCUENTOPRONTOPAGO");
  EXPECT_EQ(scale->Scale(), TDiscountScale());
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*scale, "CheckPorcentaje")->isChecked());
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta")->rowCount(), 15);
}

TEST_F(ScaleTest, TypedDaysCompleteAndStayConsistent) {
  scale->CargarEscala(table.get(), "DESCUENTOPRONTOPAGO");
  scale->Show();
  scale->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(scale.get()));
  Type(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta"), 0, "30");
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta")->Value(0), 30);
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta")->CurrentRow(), 1);
  // Enter in rows 1 and 2 completes each from the row before: the same
  // width on.
  QTest::keyClick(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta"), Qt::Key_Return);
  QTest::keyClick(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta"), Qt::Key_Return);
  // Row 1 runs from 30 to 60 and row 2 ends at 90: each Enter adds the 30 days of the row before.
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayDesde")->Value(1), 30);
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta")->Value(1), 60);
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta")->Value(2), 90);
  // A last day below the previous row's clears the days from that row on;
  // the completion from row 0 then fills row 1 again.
  Type(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta"), 1, "20");
  // The typed 20 is below row 0's 30, so rows 1 onward are cleared. Row 1 is then completed again
  // to 60, while row 2 stays at zero and row 0 keeps its 30.
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta")->Value(1), 60);
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayDesde")->Value(2), 0);
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta")->Value(2), 0);
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayHasta")->Value(0), 30);
  // '-' is ignored; discounts take the amount decimals.
  Type(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayResult"), 0, "-2,5");
  EXPECT_EQ(ui::testing::Find<ui::TOvcArrayEditor>(*scale, "ArrayResult")->Value(0), 2.5);
  scale->Hide();
}

TEST_F(ScaleTest, ReadOnlyModeDisablesTheEditableColumns) {
  auto made = shell::MakeWindowAs<shell::IDiscountScaleWindow>(shell::kDiscountScaleClass, nullptr);
  ASSERT_TRUE(made);
  made.Window->SetReadOnly(true);
  auto& d = static_cast<TQuenzDescuentosClientes&>(*made.Form);
  EXPECT_FALSE(ui::testing::Find<ui::TOvcArrayEditor>(d, "ArrayHasta")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<ui::TOvcArrayEditor>(d, "ArrayResult2")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(d, "CheckPorcentaje")->isEnabled());
}

TEST_F(ScaleTest, WrittenAndReadBackEqualToFourDecimals) {
  TDiscountScale s;
  s.Percentage = true;
  s.Rows[0] = {0, 30, 2.5, 1.25};
  s.Rows[1] = {30, 60, 1.5, 0.75};
  scale->ShowScale(s);
  // Showing the window first matters, because a scale that was never shown is not written back and
  // the blob would keep its old contents.
  scale->Show();
  ui::testing::ProcessEvents();
  scale->Hide();
  // GrabarEscala only fills the field of the current row, so the table must be in edit state
  // before it and be posted after it.
  table->Edit();
  scale->GrabarEscala(table.get(), "DESCUENTOPRONTOPAGO");
  table->Post();
  // A second window is used so that the values compared come from the blob and not from what the
  // first window still holds.
  ui::TFormPtr<TQuenzDescuentosClientes> again(ui::TForm::Create<TQuenzDescuentosClientes>(nullptr));
  again->CargarEscala(table.get(), "DESCUENTOPRONTOPAGO");
  EXPECT_EQ(again->Scale(), s);
  // The record has a fixed size, whether two rows are filled or all fifteen.
  EXPECT_EQ(StoredBlob("DESCUENTOPRONTOPAGO").size(), kScaleRecordSize);
}

// ---- document series -------------------------------------------------------------------------

class SeriesTest : public ParametersTest {
 protected:
  void SetUp() override {
    ParametersTest::SetUp();
    series.reset(ui::TForm::Create<TQuenzAjusteSeriesForm>(nullptr));
    series->Show();
    series->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(series.get()));
  }
  void TearDown() override {
    series.reset();
    ParametersTest::TearDown();
  }
  void Add(const QString& Name) {
    ui::testing::Find<ui::TQuenzEdit>(*series, "EditSeries")->setText(Name);
    // A disabled button means that the name is not acceptable. Add then does nothing and reports
    // nothing, so tests must look at Names() to see the result.
    if (ui::testing::Find<QPushButton>(*series, "B_Incluir009")->isEnabled()) ui::testing::Find<QPushButton>(*series, "B_Incluir009")->click();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int r = 0; r < ui::testing::Find<QTableWidget>(*series, "GridSeries")->rowCount(); ++r) names.push_back(series->SeriesOfRow(r));
    return names;
  }
  ui::TFormPtr<TQuenzAjusteSeriesForm> series;
};

TEST_F(SeriesTest, AddingAndDeletingSeries) {
  // The main series has an empty name, so the expected list holds one empty string and is not an
  // empty list.
  EXPECT_EQ(Names(), std::vector<std::string>{""});
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*series, "B_Detalle020")->isVisible());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*series, "B_Salir005")->isVisible());
  AnswerNextModal(ui::mrOk);
  ui::testing::Find<QPushButton>(*series, "B_Borrar010")->click();  // the only series
  EXPECT_TRUE(Shown("La serie no puede ser eliminada."));
  Add("B");
  // "TODAS" is not accepted as a series name, and the second "B" is a duplicate, so of three
  // attempts one row is added.
  Add("TODAS");
  Add("B");
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "B"}));
  EXPECT_EQ(ui::testing::Find<QLabel>(*series, "LabelRegistros")->text(), "Registros : 2");
  EXPECT_EQ(ui::testing::Find<QTableWidget>(*series, "GridSeries")->item(1, 2)->text(), "1");
  ui::testing::ClearShownMessages();
  // With "B" present the main series is no longer the only one, yet deleting it is still refused:
  // the rule protects the row itself, not just the last row.
  ui::testing::Find<QTableWidget>(*series, "GridSeries")->setCurrentCell(0, 2);
  AnswerNextModal(ui::mrOk);
  ui::testing::Find<QPushButton>(*series, "B_Borrar010")->click();  // the main series
  EXPECT_TRUE(Shown("La serie no puede ser eliminada."));
  ui::testing::Find<QTableWidget>(*series, "GridSeries")->setCurrentCell(1, 2);
  ui::testing::Find<QPushButton>(*series, "B_Borrar010")->click();
  EXPECT_EQ(Names(), std::vector<std::string>{""});
  ui::testing::SaveWindowPicture(*series, "QuenzAjusteSeriesForm_alone");
}

TEST_F(SeriesTest, NumberCellsKeepTheDecimalsRuleAndPostOnRowChange) {
  Add("B");
  // Both settings are fixed before typing because the cells check each key against them: two
  // decimals, and a comma as the separator.
  shell::CommonSettings().DefaultAmountDecimals = 2;
  GetFormatSettings().DecimalSeparator = ',';
  QTableWidget* grid = ui::testing::Find<QTableWidget>(*series, "GridSeries");
  grid->setFocus();
  grid->setCurrentCell(1, 2);
  QTest::keyClick(grid, '5');  // opens the cell's editor
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, ",25");
  EXPECT_EQ(editor->text(), "5,25");
  // "5,257" would have three decimals where two are allowed, so the text is emptied and not cut
  // back to "5,25".
  QTest::keyClicks(editor, "7");  // a third decimal empties the cell
  EXPECT_EQ(editor->text(), "");
  QTest::keyClicks(editor, "x12");
  EXPECT_EQ(editor->text(), "12");
  QTest::keyClick(editor, Qt::Key_Return);  // on to the return number
  EXPECT_EQ(grid->currentColumn(), 3);
  // Enter merely moved along the same row. Moving to another row is what posts it, so the 12 can
  // be read by the separate table below.
  grid->setCurrentCell(0, 2);  // another row: posted
  ui::testing::ProcessEvents();
  TTarvelTable t(nullptr);
  sistema->OpenTable(&t, "SSistema.DAT", DataFolder(), sistema->k7DataBaseI, true);
  ASSERT_TRUE(t.FindKey({TVariant("B")}));
  EXPECT_EQ(t.FieldByName("NO_FACTURA")->AsInteger(), 12);
}

TEST_F(SeriesTest, FiscalRangesAreValidatedInOrderAndSaved) {
  Add("B");
  ui::TFormPtr<Tk7HondurasForm> fiscal(ui::TForm::Create<Tk7HondurasForm>(nullptr));
  // The spaces around the name are ignored, so " B " finds the series stored as "B".
  fiscal->LoadSerie(" B ");
  ASSERT_TRUE(fiscal->Found);
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*fiscal, "CheckTraslados")->isVisibleTo(fiscal.get()));  // main series only
  auto set = [&](const std::string& Field, const QString& Text) {
    auto* e = fiscal->findChild<QLineEdit*>(QString::fromStdString("Edit_" + Field));
    ASSERT_NE(e, nullptr) << Field;
    e->setText(Text);
  };
  auto number = [&](const std::string& Field, long long V) {
    auto* e = fiscal->findChild<ui::TQuenzNumberEdit*>(QString::fromStdString("Edit_" + Field));
    ASSERT_NE(e, nullptr) << Field;
    // The entry takes its value in ten-thousandths: 100 is passed as 1000000.
    e->SetInitText(V * 10000);
  };
  set("NO_ESTABLECIMIENTO", "123-456");
  // The three lists run in parallel, one index per kind of document, so each kind starts as a
  // valid range from 1 to 100 with 1 as the next number.
  for (std::size_t i = 0; i < 5; ++i) {
    number(Tk7HondurasForm::FirstFields()[i], 1);
    number(Tk7HondurasForm::LastFields()[i], 100);
    number(Tk7HondurasForm::NextFields()[i], 1);
  }
  number("NO_FACTURA", 100);  // next equal to last: accepted
  // A range from 1 to 1 is refused, whereas the next number may equal the last, as 100 does above.
  // This is the one fault at this point, so the message must name credit notes.
  number("NO_RANGONCREDITOFIN", 1);  // first equal to last: refused
  AnswerNextModal(ui::mrOk);
  ui::testing::Find<QPushButton>(*fiscal, "B_Aceptar001")->click();
  EXPECT_TRUE(Shown("Valor asignado a Rango de Notas de Crédito no es válido."));
  EXPECT_FALSE(fiscal->Saved);
  number("NO_RANGONCREDITOFIN", 100);
  set("NO_ESTABLECIMIENTO", "12-3456");
  AnswerNextModal(ui::mrOk);
  ui::testing::Find<QPushButton>(*fiscal, "B_Aceptar001")->click();
  // "12-3456" has the right length and the right number of digits; only the hyphen is misplaced,
  // so the check is on the pattern and not just on the length.
  EXPECT_TRUE(Shown("Valor asignado a No. Establecimiento (XXX-XXX) no es válido."));
  set("NO_ESTABLECIMIENTO", "123-456");
  ui::testing::Find<QPushButton>(*fiscal, "B_Aceptar001")->click();
  EXPECT_TRUE(fiscal->Saved);
  TTarvelTable t(nullptr);
  sistema->OpenTable(&t, "SSistema.DAT", DataFolder(), sistema->k7DataBaseI, true);
  ASSERT_TRUE(t.FindKey({TVariant("B")}));
  EXPECT_EQ(t.FieldByName("NO_ESTABLECIMIENTO")->AsString(), "123-456");
  EXPECT_EQ(t.FieldByName("NO_TIPONCREDITO")->AsString(), "06");
  EXPECT_EQ(t.FieldByName("NO_FACTURA")->AsInteger(), 100);
  EXPECT_EQ(t.FieldByName("NO_RANGOFACTURAFIN")->AsInteger(), 100);
}

// The key filter must stay within the fiscal window's own entries, so a line edit in another
// window is open at the same time and must keep everything typed into it.
TEST_F(SeriesTest, TheFiscalWindowFiltersTheKeysOfItsPointAndTypeEntriesOnly) {
  Add("B");
  ui::TFormPtr<Tk7HondurasForm> fiscal(ui::TForm::Create<Tk7HondurasForm>(nullptr));
  fiscal->LoadSerie("B");
  fiscal->show();
  QLineEdit elsewhere;  // an entry of another window, open at the same time
  elsewhere.show();
  ui::testing::ProcessEvents();
  auto own = [&](const char* Field) {
    return fiscal->findChild<QLineEdit*>(QString::fromStdString(std::string("Edit_") + Field));
  };
  // Digits and hyphens pass and other keys are dropped: "12a-3 4.5" becomes "12-345", and "x0y1"
  // becomes "01". The filter does not judge the pattern, so "-9" is left to the check made on
  // accepting.
  const struct {
    QLineEdit* Edit;
    QString Typed, Shown;
  } cases[] = {
      {own("NO_ESTABLECIMIENTO"), "12a-3 4.5", "12-345"},
      {own("NO_TIPOFACTURA"), "x0y1", "01"},
      {own("NO_TIPORETENCION"), "-9z", "-9"},
      {&elsewhere, "ab1-x.2 ", "ab1-x.2 "},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.Edit, nullptr);
    c.Edit->clear();
    c.Edit->setFocus();
    // Real key events are needed here, since setText would go past the filter. The entry is
    // cleared first because loading the series may have filled it.
    QTest::keyClicks(c.Edit, c.Typed);
    EXPECT_EQ(c.Edit->text(), c.Shown) << c.Edit->objectName().toStdString() << " typed " << c.Typed.toStdString();
  }
}

}  // namespace
}  // namespace tarvel::config
