// The client's commercial terms windows on the demo company, local and
// remote: the agreements with their exclusions window, and the automatic
// charges, made through the registry as the clients window makes them.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "app/inventory/ui/InventoryWindows.h"
#include "app/inventory/ui/ItemListFixture_testutil.h"
#include "app/inventory/ui/QuenzCargoAutomatico.h"
#include "app/inventory/ui/QuenzConvenioPrecios.h"
#include "app/inventory/ui/k7FormasPagoClienteForm.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DemoClientTerms.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::inventory {
namespace {

using ui::testing::Find;

constexpr Currency kUnit = 10000;

// Gives the tests the demo company with its client files open, extra payment forms and exclusions,
// and the windows registered. Tests change session settings and level captions freely, because
// both are saved before a test and put back after it. The helpers make a window in the state the
// clients window would leave it in, and check afterwards that the tables and their files were left
// alone.
class ClientTermsFormTest : public testing::ItemListFixture {
 protected:
  // The names are added in the constructor so that the list is complete before the base SetUp
  // runs.
  ClientTermsFormTest() {
    for (const char* base : {"Sconvenios", "Scargosfijos", "Sautorizados", "Scategoria", "SFormasPago", "SUsersFlag"})
      TableBases.push_back(base);
  }
  void SetUp() override {
    ItemListFixture::SetUp();
    // SessionSettings and LabelCaptions return shared objects that outlive the test, so copies are
    // kept for TearDown.
    savedSession = shell::SessionSettings();
    savedCaptions = shell::LabelCaptions();
    shell::CommonSettings().DefaultAmountDecimals = 2;
    shell::CommonSettings().DefaultQuantityDecimals = 2;
    shell::SessionSettings().FlagMonedas = true;
    clientes = std::make_unique<shell::TClientesFiles>(nullptr);
    clientes->ClientesOpenFiles(false);
    SeedPaymentForms();
    RegisterInventoryWindows();
    // Taken after the seeding, so the rows added there count as the starting state and not as a
    // change made by a window.
    filesAtStart = TableFiles();
  }
  void TearDown() override {
    // The client files go first, while what the base fixture set up still exists.
    clientes.reset();
    shell::SessionSettings() = savedSession;
    shell::LabelCaptions() = savedCaptions;
    ItemListFixture::TearDown();
  }
  // Additional payment forms on both sides of the listing rule, and the
  // exclusions of CL0001 ("Cheque" and the form "Zelle"), of another kind
  // and of another client.
  void SeedPaymentForms() {
    TTarvelTable& forms = *files->F_FormasPago;
    // Bono has only zeros in both strings and is the one left out of the list. Vale has an empty
    // accounts string and Zelle a 1 in its sales string, and both are listed.
    for (const auto& [name, ventas, cuentas] : {std::tuple{"Vale", "000", ""}, std::tuple{"Bono", "000", "0"},
                                                std::tuple{"Zelle", "010", "0"}}) {
      forms.Append();
      forms.FieldByName("PG_DESCRIPCION")->SetAsString(name);
      forms.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(false);
      forms.FieldByName("PG_STRINGVENTAS")->SetAsString(ventas);
      forms.FieldByName("PG_STRINGCUENTAS")->SetAsString(cuentas);
      forms.Post();
    }
    TTarvelTable& flags = *files->FUsersFlag;
    // The user is "CLT" plus the client code, and only type "3" rows are payment form exclusions.
    // "0-1" and "1-3" show up as the ticks on Cheque and Zelle; the type "2" row and the row of
    // CL0002 must leave no tick for CL0001.
    for (const auto& [user, type, code] : {std::tuple{"CLTCL0001", "3", "0-1"}, std::tuple{"CLTCL0001", "3", "1-3"},
                                           std::tuple{"CLTCL0001", "2", "0-0"}, std::tuple{"CLTCL0002", "3", "0-2"}}) {
      flags.Append();
      flags.FieldByName("FU_CODEUSER")->SetAsString(user);
      flags.FieldByName("FU_TIPO")->SetAsString(type);
      flags.FieldByName("FU_CODE")->SetAsString(code);
      flags.Post();
    }
  }
  // Clears the six captions first, so only the given levels have a name. Level n goes to slot n -
  // 1: Names({1, 2, 5}) fills slots 0, 1 and 4. Levels must lie between 1 and 6.
  static void Names(std::initializer_list<int> Levels) {
    shell::LabelCaptions() = {};
    for (int level : Levels)
      shell::LabelCaptions()[static_cast<std::size_t>(level - 1)] = "Nivel " + std::to_string(level) + ":";
  }
  // Puts the current decimal separator into an expected number, so the tests hold under either a
  // point or a comma. Text must be Latin-1.
  static QString Num(const char* Text) {
    QString t = QString::fromLatin1(Text);
    t.replace(QLatin1Char('.'), QChar(GetFormatSettings().DecimalSeparator));
    return t;
  }
  // The suffix keeps the remote run from overwriting the picture of the local one.
  void Picture(QWidget& Window, const QString& Name) { SavePicture(Window, Name + (Remote() ? "Remoto" : "")); }
  // Moneda is the position in the currency combo, where 1 is "Extranjera". It has an effect only
  // together with ConMoneda.
  static shell::TClientTermsView View(bool ConMoneda, int Moneda) {
    shell::TClientTermsView v;
    v.TituloCodigo = "Código";
    v.TituloDescripcion = "Descripción";
    v.ConMoneda = ConMoneda;
    v.MonedaIndex = Moneda;
    return v;
  }
  // The agreements window as the clients window opens it, not yet shown.
  shell::TMadeWindow<shell::IPriceAgreements> Agreements(const std::string& Client, bool ConMoneda, int Moneda,
                                                         int Precio) {
    auto made = shell::MakeWindowAs<shell::IPriceAgreements>(shell::kPriceAgreementsClass, nullptr);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(made);
    // Creates the exclusions window for the client along with the agreements window, so tests can
    // reach it before the button is pressed.
    made.Window->FormasPagoCommand(1, 3, Client);
    made.Window->SetView(View(ConMoneda, Moneda));
    made.Window->SetPrecioIndex(Precio);
    made.Window->LoadConvenios(Client);
    return made;
  }
  // Does not load the charges, unlike Agreements: the tests call LoadCargos themselves to check
  // its result or its failure. Persons decides whether the advanced panel shows the authorised
  // person.
  shell::TMadeWindow<shell::IFixedCharges> Charges(bool ConMoneda, int Moneda, bool Persons = true) {
    auto made = shell::MakeWindowAs<shell::IFixedCharges>(shell::kFixedChargesClass, nullptr);
    EXPECT_TRUE(made);
    made.Window->SetView(View(ConMoneda, Moneda));
    made.Window->SetVerAutorizados(Persons);
    return made;
  }
  // The client files' tables are shared, so a range, filter or index left behind by a window would
  // change what the next user of the table sees. An empty index name means the primary index.
  void ExpectTablesAsFound() {
    for (TTarvelTable* t : {clientes->FCV_CONVENIO, clientes->FCF_CARGOSFIJO, clientes->FCA_AUTORIZADO}) {
      EXPECT_FALSE(t->Ranged()) << t->Name();
      EXPECT_FALSE(t->Filtered()) << t->Name();
      EXPECT_EQ(t->Filter(), "") << t->Name();
      EXPECT_EQ(t->IndexName(), "") << t->Name();
    }
  }
  // Compares with the last snapshot; a test that writes to a table on purpose must take a new one
  // first. EXPECT_TRUE on the comparison keeps the file contents out of the failure message.
  void ExpectFilesUnchanged() { EXPECT_TRUE(TableFiles() == filesAtStart) << "a table file changed"; }
  // The first 36 characters of a list row hold its number and code, and the description follows
  // from there. Row 0 of the agreements gives "000001CAT01".
  static std::vector<std::string> Texts(const ui::TOwnerDrawList& List) {
    std::vector<std::string> texts;
    for (int i = 0; i < List.Count(); ++i) texts.push_back(List.Text(i).left(36).trimmed().toStdString());
    return texts;
  }

  // Held by pointer so that TearDown can destroy it before the base fixture is taken down.
  std::unique_ptr<shell::TClientesFiles> clientes;
  shell::TSessionSettings savedSession;
  std::array<std::string, 6> savedCaptions;
};

// Runs the tests below once for a local and once for a remote session.
INSTANTIATE_TEST_SUITE_P(Kinds, ClientTermsFormTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

// ---- agreements ---------------------------------------------------------------------------------

TEST_P(ClientTermsFormTest, AgreementsShowTheLiveRowsAndTheExclusionsOfTheClient) {
  // With these names the combo has three entries, and index 2 is "Nivel 5", not level 3: the index
  // counts named levels only.
  Names({1, 2, 5});
  auto made = Agreements(shell::kDemoTermsClient, true, 1, 2);
  // The checks need members of the concrete form that the interface lacks. A form of another class
  // would make the cast throw and fail the test.
  auto& form = dynamic_cast<TQuenzConvenioPrecios&>(*made.Form);
  EXPECT_EQ(form.Tag(), 23);
  EXPECT_EQ(form.HelpContext(), 21750);
  // The body runs while the window is on screen; the isVisible checks would fail before it is
  // shown.
  RunModal(form, [&] {
    EXPECT_EQ(Texts(*Find<ui::TOwnerDrawList>(form, "ListSustitutos")),
              (std::vector<std::string>{"000001CAT01", "000002", "000003ITEM001", "000004NOEXISTE", "000005CAT98"}));
    EXPECT_EQ(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->Text(0).mid(36).trimmed(), "Alimentos");
    EXPECT_EQ(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->Text(1).mid(36), "Convenio General");
    // Rows whose code finds no item or category are kept and get a fallback text, so a deleted
    // item doesn't hide its agreement.
    EXPECT_EQ(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->Text(3).mid(36).trimmed(),
              "Descripción no disponible.");
    EXPECT_EQ(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->Text(4).mid(36).trimmed(),
              "Descripción no disponible.");
    EXPECT_TRUE(form.Foreign());
    // Only the first two cells are compared whole. The third holds a date, so it is checked just
    // for its year.
    EXPECT_EQ(form.CellTexts(0).mid(0, 2), (QStringList{"Descuento", Num("10.00%")}));
    EXPECT_TRUE(form.CellTexts(0)[2].contains("2026")) << form.CellTexts(0)[2].toStdString();
    // The same kind as row 0 but without the percent sign: a discount can be a percentage or an
    // amount.
    EXPECT_EQ(form.CellTexts(1).mid(0, 2), (QStringList{"Descuento", Num("5.00")}));
    EXPECT_EQ(form.CellTexts(2).mid(0, 2), (QStringList{"Precio", Num("12.50")}));
    EXPECT_EQ(Find<ui::TInfoHeader>(form, "HeaderControl1")->Text(0), "Código");
    EXPECT_EQ(Find<ui::TInfoHeader>(form, "HeaderControl1")->Text(3), "Precio/Descuento");
    ASSERT_EQ(Find<QComboBox>(form, "ComboPrecio")->count(), 3);
    EXPECT_EQ(Find<QComboBox>(form, "ComboPrecio")->itemText(2), "Nivel 5");
    EXPECT_EQ(Find<QComboBox>(form, "ComboPrecio")->currentIndex(), 2);
    EXPECT_FALSE(Find<QComboBox>(form, "ComboPrecio")->isEnabled());
    EXPECT_FALSE(Find<ui::TQuenzRadioGroup>(form, "RadioGroup1")->isEnabled());
    EXPECT_EQ(Find<ui::TQuenzRadioGroup>(form, "RadioGroup1")->ItemIndex(), 1);
    EXPECT_EQ(Find<ui::TQuenzRadioGroup>(form, "RadioGroup1")->Items()[1], "Inventario ");
    EXPECT_TRUE(Find<QComboBox>(form, "ComboMonedas")->isVisible());
    EXPECT_EQ(Find<QComboBox>(form, "ComboMonedas")->currentText(), "Extranjera");
    EXPECT_EQ(Find<QLabel>(form, "Label_MonedaCargos")->text(), "Monedas  :");
    // The expected place is worked out from the combo's real position and height, which can vary
    // with font and style: 10 pixels below it.
    EXPECT_EQ(
        Find<QPushButton>(form, "B_Formas021")->pos(),
        QPoint(16, Find<QComboBox>(form, "ComboMonedas")->y() + Find<QComboBox>(form, "ComboMonedas")->height() + 10));
    EXPECT_EQ(Find<QPushButton>(form, "B_Salir016")->pos(),
              QPoint(Find<QPushButton>(form, "B_Formas021")->x() + Find<QPushButton>(form, "B_Formas021")->width() + 5,
                     Find<QPushButton>(form, "B_Formas021")->y()));
    EXPECT_TRUE(Find<QPushButton>(form, "B_Salir016")->isVisible());
    // The window is for viewing only, so the button for adding rows must be hidden.
    EXPECT_TRUE(Find<QPushButton>(form, "B_Incluir009")->isHidden());
    ASSERT_TRUE(form.TablaItems && form.TablaItems->Active());
    Find<ui::TOwnerDrawList>(form, "ListSustitutos")->SetItemIndex(2);
    Picture(form, "ConvenioPrecios");

    // A QPointer turns null when its window is destroyed, which lets the end of the test check who
    // owns it.
    QPointer<Tk7FormasPagoClienteForm> exclusions = form.FormasPagoCliente();
    ASSERT_NE(exclusions, nullptr);
    bool shown = false;
    // The answer must be set up before the click, because the click opens a modal window and
    // returns only once that is closed.
    ui::testing::AnswerNextModal([&](QWidget& w) {
      // Compares addresses: the button must show the window that already exists and not a second
      // one.
      shown = &w == exclusions;
      std::vector<std::string> marked;
      for (int i = 0; i < Find<ui::TCheckListBox>(*exclusions, "ListaPagos")->Count(); ++i)
        if (Find<ui::TCheckListBox>(*exclusions, "ListaPagos")->Checked(i))
          marked.push_back(Find<ui::TCheckListBox>(*exclusions, "ListaPagos")->Text(i).toStdString());
      EXPECT_EQ(marked, (std::vector<std::string>{"Cheque", "Zelle"}));
      EXPECT_EQ(Find<ui::TCheckListBox>(*exclusions, "ListaPagos")->Count(), 7) << "five fixed forms, Vale and Zelle";
      // The ticks can be seen but not changed here.
      EXPECT_FALSE(Find<ui::TCheckListBox>(*exclusions, "ListaPagos")->isEnabled());
      EXPECT_EQ(exclusions->Caption(), "Excluir Formas de Pago");
      Picture(w, "FormasPagoCliente");
      return ui::mrOk;
    });
    QTest::mouseClick(Find<QPushButton>(form, "B_Formas021"), Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_EQ(form.FormasPagoCliente(), exclusions);
    // Still one fill after showing, so opening the window doesn't build its list again.
    EXPECT_EQ(exclusions->FillCount(), 1);
    QTest::mouseClick(Find<QPushButton>(form, "B_Salir016"), Qt::LeftButton);
  });
  // The form outlives its modal run because made still holds it, so its table can be checked after
  // closing.
  EXPECT_FALSE(form.TablaItems->Active()) << "closed with the window";
  const QPointer<Tk7FormasPagoClienteForm> exclusions = form.FormasPagoCliente();
  // Destroying the agreements form must take the exclusions window with it. The form pointer and
  // reference are not used after this.
  made.Form.reset();
  EXPECT_TRUE(exclusions.isNull()) << "freed with its owner";
  ExpectTablesAsFound();
  ExpectFilesUnchanged();
}

TEST_P(ClientTermsFormTest, AgreementValuesFollowTheCurrencyTheWindowShows) {
  struct Case {
    bool Option, ConMoneda;
    int Moneda;
    bool Foreign, ComboShown;
  };
  // Foreign values need three things at once: the session option, a view with currencies and
  // currency 1. The combo needs only the first two, so the second case shows it with local values.
  const Case cases[] = {
      {true, true, 1, true, true},    {true, true, 0, false, true},  {true, false, 1, false, false},
      {false, true, 1, false, false},  // the values, not 0, for a user without currencies
  };
  for (const Case& c : cases) {
    // Set before the window is made, so the window works with the option of this case from the
    // start.
    shell::SessionSettings().FlagMonedas = c.Option;
    auto made = Agreements(shell::kDemoTermsClient, c.ConMoneda, c.Moneda, 0);
    auto& form = dynamic_cast<TQuenzConvenioPrecios&>(*made.Form);
    RunModal(form, [&] {
      EXPECT_EQ(form.Foreign(), c.Foreign);
      EXPECT_EQ(Find<QComboBox>(form, "ComboMonedas")->isVisible(), c.ComboShown);
      // The amount stays 12.50 in the four cases: the currency shown must neither convert it nor
      // blank it.
      EXPECT_EQ(form.CellTexts(2)[1], Num("12.50"));
    });
  }
  ExpectTablesAsFound();
}

TEST_P(ClientTermsFormTest, AClientWithoutAgreementsShowsThePlaceholderAndItsExclusions) {
  // CL0003 has no agreements and CL0002 has one. "C'1" has one too, and its quote mark would break
  // a filter that put the code between quotes without doubling it.
  for (const char* client : {"CL0003", "CL0002", "C'1"}) {
    auto made = Agreements(client, false, 0, 0);
    auto& form = dynamic_cast<TQuenzConvenioPrecios&>(*made.Form);
    RunModal(form, [&] {
      if (std::string(client) == "CL0003") {
        // A placeholder also makes the count 1, so the count alone can't tell it from a real row.
        // The empty text, the disabled list and the missing cells do.
        ASSERT_EQ(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->Count(), 1);
        EXPECT_EQ(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->Text(0), "");
        EXPECT_FALSE(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->isEnabled());
        EXPECT_TRUE(form.CellTexts(0).isEmpty());
        Picture(form, "ConvenioPreciosVacio");
      } else {
        EXPECT_EQ(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->Count(), 1) << client << ": its own row only";
        EXPECT_TRUE(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->isEnabled());
      }
      // Filled while the modal window is open and compared after the click returns. It stays empty
      // if the window never appears, which then fails the comparison.
      std::vector<bool> marks;
      ui::testing::AnswerNextModal([&](QWidget&) {
        for (int i = 0; i < Find<ui::TCheckListBox>(*form.FormasPagoCliente(), "ListaPagos")->Count(); ++i)
          marks.push_back(Find<ui::TCheckListBox>(*form.FormasPagoCliente(), "ListaPagos")->Checked(i));
        return ui::mrOk;
      });
      QTest::mouseClick(Find<QPushButton>(form, "B_Formas021"), Qt::LeftButton);
      // One entry for each of the seven listed forms. CL0002 has the seeded "0-2", which ticks
      // position 2; the other two clients must not inherit ticks from anyone.
      std::vector<bool> expected(7, false);
      if (std::string(client) == "CL0002") expected[2] = true;  // "Tarjeta Débito"
      EXPECT_EQ(marks, expected) << client;
    });
  }
  ExpectTablesAsFound();
  ExpectFilesUnchanged();
}

// The first argument of FormasPagoCommand says whether a missing window may be created, the second
// is the command and the third the client. Command 3 loads a client's exclusions and command 1
// destroys the window.
TEST_P(ClientTermsFormTest, TheExclusionsWindowIsOneInstanceBuiltOnce) {
  auto made = Agreements("CL0002", false, 0, 0);
  auto& form = dynamic_cast<TQuenzConvenioPrecios&>(*made.Form);
  QPointer<Tk7FormasPagoClienteForm> first = form.FormasPagoCliente();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->FillCount(), 1);
  form.FormasPagoCommand(1, 3, shell::kDemoTermsClient);
  EXPECT_EQ(form.FormasPagoCliente(), first) << "command 3 again keeps the instance";
  EXPECT_EQ(first->FillCount(), 1) << "and does not rebuild the list";
  // The ticks now belong to the demo client: position 1 is on, and position 2, set for CL0002
  // before, is off again. A window that is reused must clear the old ticks.
  EXPECT_TRUE(Find<ui::TCheckListBox>(*first, "ListaPagos")->Checked(1));
  EXPECT_FALSE(Find<ui::TCheckListBox>(*first, "ListaPagos")->Checked(2));
  form.FormasPagoCommand(0, 1, "");
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(form.FormasPagoCliente(), nullptr);
  form.FormasPagoCommand(0, 4, "");  // no instance and no create: nothing happens
  EXPECT_EQ(form.FormasPagoCliente(), nullptr);
  // Even the loading command makes no window when the first argument is 0.
  form.FormasPagoCommand(0, 3, shell::kDemoTermsClient);
  EXPECT_EQ(form.FormasPagoCliente(), nullptr);
}

TEST_P(ClientTermsFormTest, AFailureWhileLoadingLeavesTheTermsTablesAsTheyWere) {
  {
    // The inner block destroys this window before the charges part begins.
    auto made = shell::MakeWindowAs<shell::IPriceAgreements>(shell::kPriceAgreementsClass, nullptr);
    // With the item table closed the load must throw, and the exception must not leave a range,
    // filter or index on the terms tables.
    inventario->FI_INVENTARIOS->Close();
    EXPECT_ANY_THROW(made.Window->LoadConvenios(shell::kDemoTermsClient));
    ExpectTablesAsFound();
  }
  auto made = Charges(false, 0);
  auto& form = dynamic_cast<TQuenzCargoAutomatico&>(*made.Form);
  // The same check for the charges, this time by closing the table that the form itself uses.
  form.TablaInventario->Close();
  EXPECT_ANY_THROW(form.LoadCargos(shell::kDemoTermsClient));
  ExpectTablesAsFound();
}

// ---- automatic charges --------------------------------------------------------------------------

TEST_P(ClientTermsFormTest, ChargesShowTheirLevelPricesTotalAndAdvancedPanel) {
  // With the six levels named, position p in a charge means level p + 1. The shorter lists in the
  // next test break that match.
  Names({1, 2, 3, 4, 5, 6});
  auto made = Charges(false, 0);
  auto& form = dynamic_cast<TQuenzCargoAutomatico&>(*made.Form);
  EXPECT_EQ(form.HelpContext(), 21250);
  ASSERT_TRUE(made.Window->LoadCargos(shell::kDemoTermsClient));
  // Loading alone doesn't enable the button; the list must receive the focus first.
  EXPECT_FALSE(Find<QPushButton>(form, "B_Avanzado025")->isEnabled());
  made.Window->SetUltimoCorte(46356);  // 30 Nov 2026
  made.Window->SetFrecuenciaCorte(2);
  RunModal(form, [&] {
    // The numbers are not counted anew for the list: the fourth row still reads 000006.
    EXPECT_EQ(Texts(*Find<ui::TOwnerDrawList>(form, "ListSustitutos")),
              (std::vector<std::string>{"000001ITEM003", "000002ITEM001", "000003NOEXISTE", "000006ITEM004"}));
    EXPECT_EQ(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->Text(2).mid(36).trimmed(), "Descripción");
    // The last two cells are quantity and price. An inactive charge still counts in the total
    // below: 1 x 0.90 + 2 x 24.00 = 48.90, with the two unpriced rows adding nothing.
    EXPECT_EQ(form.CellTexts(0), (QStringList{"Inactivo", "6", "6", "1", Num("0.90")}));
    EXPECT_EQ(form.CellTexts(1), (QStringList{"Activo", "12", "3", Num("2.00"), Num("24.00")}));
    EXPECT_EQ(form.CellTexts(2)[4], Num("0.00"));
    EXPECT_EQ(form.CellTexts(3)[4], Num("0.00")) << "position 9 names no level";
    EXPECT_EQ(Find<QLabel>(form, "LabelCostoMonto")->text().trimmed(), Num("48.90"));
    EXPECT_EQ(Find<QLabel>(form, "LabelCosto")->text(), "Total cargos ");
    EXPECT_EQ(Find<QLabel>(form, "LabelItems")->text(), Num("4.000000000000000000"));
    // The amount is aligned to the right, so its right edge must stay 5 pixels from the panel's
    // border whatever its width.
    EXPECT_EQ(Find<QLabel>(form, "LabelCostoMonto")->x() + Find<QLabel>(form, "LabelCostoMonto")->width(),
              Find<QFrame>(form, "Panel1")->width() - 5);
    EXPECT_EQ(Find<QLabel>(form, "LabelItems")->x(), Find<QLabel>(form, "LabelCostoMonto")->x());
    EXPECT_EQ(Find<QComboBox>(form, "FrecuenciaCorte")->currentText(), "Mensual");
    EXPECT_FALSE(Find<ui::TQuenzDateEdit>(form, "UltimoCorte")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>(form, "ComboMonedas")->isVisible());
    // The advanced and exit buttons take the places of the add and delete buttons.
    EXPECT_EQ(Find<QPushButton>(form, "B_Avanzado025")->x(), Find<QPushButton>(form, "B_Incluir009")->x());
    EXPECT_EQ(Find<QPushButton>(form, "B_Salir016")->x(), Find<QPushButton>(form, "B_Borrar010")->x());
    Picture(form, "CargoAutomatico");

    struct Row {
      int Index;
      QString Discount, Person;
    };
    // Row 1 comes first because it has an authorised person and row 0 has none: a name left in the
    // field from the visit before would show. The rows also cover both discounts, "5%" as a
    // percentage and "5" as an amount.
    for (const Row& r : {Row{1, "5%", "Zulay Zambrano"}, Row{0, "5", ""}}) {
      Find<ui::TOwnerDrawList>(form, "ListSustitutos")->setFocus();
      EXPECT_TRUE(Find<QPushButton>(form, "B_Avanzado025")->isEnabled()) << "entering the list enables it";
      Find<ui::TOwnerDrawList>(form, "ListSustitutos")->SetItemIndex(r.Index);
      // A copy and not a reference, since it must keep the old values for the comparison after the
      // panel is closed.
      const RegPartes before = *form.Rows()[static_cast<std::size_t>(r.Index)];
      QTest::mouseClick(Find<QPushButton>(form, "B_Avanzado025"), Qt::LeftButton);
      ASSERT_TRUE(Find<QFrame>(form, "PanelAvanzadoAuto")->isVisible());
      EXPECT_EQ(Find<QLineEdit>(form, "Edit_Descuento")->text(), r.Discount);
      EXPECT_EQ(Find<QLineEdit>(form, "EditAutorizado")->text(), r.Person);
      EXPECT_TRUE(Find<QLineEdit>(form, "EditAutorizado")->isVisible());
      EXPECT_EQ(Find<QLabel>(form, "Label_Autorizado")->text(), "Autorizados");
      EXPECT_FALSE(Find<QLineEdit>(form, "EditCliente")->isVisible());
      EXPECT_EQ(Find<QLineEdit>(form, "EditAutorizado")->y(), Find<QLineEdit>(form, "EditCliente")->y())
          << "in the hidden client row's place";
      EXPECT_EQ(Find<QFrame>(form, "PanelAvanzadoAuto")->y(),
                (form.height() - Find<QFrame>(form, "PanelAvanzadoAuto")->height()) / 2);
      // While the panel is open, the list and the lower panel are locked, so the selected row
      // can't change under it.
      EXPECT_FALSE(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->isEnabled());
      EXPECT_FALSE(Find<QFrame>(form, "Panel1")->isEnabled());
      if (r.Index == 1) Picture(form, "CargoAutomaticoAvanzado");
      // Asks the form to close with the panel still open; the form must refuse and go on running.
      form.Close();
      EXPECT_TRUE(form.isVisible()) << "no closing while the panel shows";
      // Row 1 leaves the panel by cancelling and row 0 by accepting. As nothing was edited,
      // neither way may change the row.
      QTest::mouseClick(
          r.Index == 1 ? Find<QPushButton>(form, "B_CancelarAuto002") : Find<QPushButton>(form, "B_AceptarAuto001"),
          Qt::LeftButton);
      EXPECT_TRUE(Find<QFrame>(form, "PanelAvanzadoAuto")->isHidden());
      EXPECT_TRUE(Find<ui::TOwnerDrawList>(form, "ListSustitutos")->isEnabled());
      EXPECT_TRUE(Find<QFrame>(form, "Panel1")->isEnabled());
      EXPECT_FALSE(Find<QPushButton>(form, "B_AceptarAuto001")->isEnabled());
      const RegPartes& after = *form.Rows()[static_cast<std::size_t>(r.Index)];
      EXPECT_EQ(after.Monto, before.Monto);
      EXPECT_EQ(after.Texto1, before.Texto1);
    }
  });
  ExpectTablesAsFound();
  ExpectFilesUnchanged();
}

TEST_P(ClientTermsFormTest, ChargePricesFollowTheNamedLevelsAndTheCurrencyShown) {
  // Foreign prices for ITEM001: ten times its level prices.
  shell::TRegCostosBuffer costs{};
  // Must stop the test on failure: the whole buffer is written back below, and a failed read would
  // replace the item's costs with zeros.
  ASSERT_TRUE(shell::ReadItemCosts(*files->FX_FIXED, "ITEM001", costs.data()));
  for (int level = 1; level <= 6; ++level) {
    std::uint8_t* l = costs.data() + shell::RegCostos::Level(level);
    // Only ITEM001 gets these, so its 24.00 becomes 240.00, while ITEM003 keeps a foreign price of
    // 0.00.
    shell::SetCurrency(l, shell::RegNivelPrecio::Importado, 10 * shell::GetCurrency(l, shell::RegNivelPrecio::SinImpuesto));
  }
  shell::WriteItemCosts(*files->FX_FIXED, "ITEM001", costs.data());
  // The costs were changed on purpose, so the snapshot is taken again; otherwise the last check
  // would report this write.
  filesAtStart = TableFiles();
  struct Case {
    std::initializer_list<int> Levels;
    bool Option, ConMoneda;
    int Moneda;
    QString Screw, Rice, Total;
  };
  // The totals are Screw x 1 + Rice x 2: 0.84 + 48.00 = 48.84, and 2 x 240.00 = 480.00. In the
  // third case the session option is off, so local prices appear although the view asks for
  // currency 1. With only level 2 named, position 0 is that level, which gives 22.50 and 2 x 22.50
  // = 45.00.
  const Case cases[] = {
      // Position 1 of levels 1, 3 and 4 is level 3: 0.60 + 40%.
      {{1, 3, 4}, true, false, 0, "0.84", "24.00", "48.84"},
      {{1, 3, 4}, true, true, 1, "0.00", "240.00", "480.00"},
      {{1, 3, 4}, false, true, 1, "0.84", "24.00", "48.84"},
      {{2}, true, true, 0, "0.00", "22.50", "45.00"},  // position 1 past the one name
  };
  for (const Case& c : cases) {
    // The names are set before the charges are loaded, because they decide which level a charge's
    // position stands for.
    Names(c.Levels);
    shell::SessionSettings().FlagMonedas = c.Option;
    auto made = Charges(c.ConMoneda, c.Moneda, false);
    auto& form = dynamic_cast<TQuenzCargoAutomatico&>(*made.Form);
    ASSERT_TRUE(made.Window->LoadCargos(shell::kDemoTermsClient));
    RunModal(form, [&] {
      // The byte array made by toLatin1 lives until the end of the whole statement, so the pointer
      // passed to Num stays valid.
      EXPECT_EQ(form.CellTexts(0)[4], Num(c.Screw.toLatin1()));
      EXPECT_EQ(form.CellTexts(1)[4], Num(c.Rice.toLatin1()));
      EXPECT_EQ(Find<QLabel>(form, "LabelCostoMonto")->text().trimmed(), Num(c.Total.toLatin1()));
      // Gives the list the focus, without which the advanced button stays disabled and the click
      // would do nothing.
      Find<ui::TOwnerDrawList>(form, "ListSustitutos")->setFocus();
      Find<ui::TOwnerDrawList>(form, "ListSustitutos")->SetItemIndex(1);
      QTest::mouseClick(Find<QPushButton>(form, "B_Avanzado025"), Qt::LeftButton);
      EXPECT_TRUE(Find<QLineEdit>(form, "EditAutorizado")->isHidden()) << "without the persons' item";
      QTest::mouseClick(Find<QPushButton>(form, "B_AceptarAuto001"), Qt::LeftButton);
    });
  }
  ExpectTablesAsFound();
  ExpectFilesUnchanged();
}

// LoadCargos returns false when the client has no charges, so the caller knows there is nothing to
// show. The tables must be restored on this early way out too, also for the code with a quote
// mark.
TEST_P(ClientTermsFormTest, AClientWithoutChargesLoadsNothing) {
  for (const char* client : {"CL0002", "C'1"}) {
    auto made = Charges(false, 0);
    EXPECT_FALSE(made.Window->LoadCargos(client)) << client;
  }
  ExpectTablesAsFound();
}

}  // namespace
}  // namespace tarvel::inventory
