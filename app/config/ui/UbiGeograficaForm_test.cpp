// The locations window in the program: opened from its menu item on the
// demo company, driven by clicks and keys, its tables read after each step.

#include "app/config/ui/UbiGeograficaForm.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/config/core/ReferenceTables.h"
#include "app/config/ui/ConfigProgram_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config {
namespace {

using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

// Seeds and reads the tables directly through WithTable and drives the window through Run, so the
// tests can compare what is shown with what is stored.
class UbiGeograficaFormTest : public testing::ConfigProgramFixture {
 protected:
  // Adds a row to level Level (1..3) of the copy; answers its ID.
  int AddLocation(int Level, const std::string& Name, int Parent = 0, const std::string& Code = "") {
    int id = 0;
    WithTable("k7UbicacionGeo0" + std::to_string(Level) + ".DAT", [&](TTarvelTable& t) {
      t.Append();
      t.FieldByName("UBICACION")->SetAsString(Name);
      // Parent 0 means a top-level row, whose PADRE is left unset.
      if (Parent) t.FieldByName("PADRE")->SetAsInteger(Parent);
      if (!Code.empty()) t.FieldByName("CODIGO")->SetAsString(Code);
      t.Post();
      // Read after Post, as the ID is given by the table and not by the caller.
      id = t.FieldByName("ID")->AsInteger();
    });
    return id;
  }
  // Writes the state and city values as given, so leaving out the city blanks it; the municipality
  // value is not touched.
  void SetChosen(const std::string& Estado, const std::string& Ciudad = "") {
    WithTable("SSistema.DAT", [&](TTarvelTable& t) {
      t.First();
      t.Edit();
      t.FieldByName("ESTADO_VALUE")->SetAsString(Estado);
      t.FieldByName("CIUDAD_VALUE")->SetAsString(Ciudad);
      t.Post();
    });
  }
  // Joins the three stored values with bars: a state with ID 1 and nothing below it reads
  // "00001||".
  std::string Chosen() {
    std::string out;
    WithTable("SSistema.DAT", [&](TTarvelTable& t) {
      t.First();
      out = t.FieldByName("ESTADO_VALUE")->AsString() + "|" + t.FieldByName("CIUDAD_VALUE")->AsString() + "|" +
            t.FieldByName("MUNICIPIO_VALUE")->AsString();
    });
    return out;
  }
  // Opens the window and runs Session once the lists are filled.
  void Run(const std::function<void(Tk7UbiGeograficaForm&)>& Session) {
    // The program starts on the first Run, so rows added before it are there at login; a second
    // Run in the same test goes on with the same program.
    if (!program) StartAndLogIn();
    RunWindow<Tk7UbiGeograficaForm>("Sistema_MenuUbicaciones", [&](Tk7UbiGeograficaForm& w) {
      // Matches the 100 ms of TimerLoad. Without it the lists would still hold just the
      // placeholder.
      clock->Advance(100);
      Session(w);
      // Closes without the button, so StoreLocations does not run. A session that wants the choice
      // written has to click btCerrar016 itself, after which the window is no longer visible.
      if (w.isVisible()) w.Close();
    });
  }
  static QListWidgetItem* RowNamed(QListWidget* list, const QString& name) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().startsWith(name + " ")) return list->item(i);
    return nullptr;
  }
  static void Click(QListWidget* list, QListWidgetItem* row, bool twice = false) {
    ASSERT_NE(row, nullptr);
    const QPoint at = list->visualItemRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // Follows the single click as in real use, so the level below is refilled before the double
    // click chooses the row.
    if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  // Needs an earlier click on a list to make its level current, and a selected parent for the
  // lower levels; otherwise the panel stays hidden and the assertion fails.
  static void Add(Tk7UbiGeograficaForm& w, const QString& typed) {
    ui::testing::ClickControl(w, "btAgregar");
    ASSERT_TRUE(ui::testing::Find<QFrame>(w, "pnlAgregar")->isVisible());
    // Typed key by key because the upper-casing hangs on textEdited, which setText does not emit.
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "txAgregar"), typed);
    ui::testing::ClickControl(w, "btAceptar");
  }
};

TEST_F(UbiGeograficaFormTest, AddedNamesAreUpperCasedTrimmedAndNotRepeatedUnderOneParent) {
  const int zulia = AddLocation(1, "ZULIA");
  Run([&](Tk7UbiGeograficaForm& w) {
    EXPECT_EQ(w.lbPosicion[0]->text(), QStringLiteral("Estado"));
    // The list has one row, the placeholder, while its label counts 0 locations.
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, "ListaCiudad")->count(), 1);
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, "ListaCiudad")->item(0)->text(), QStringLiteral("<VACIO>"));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelCiudad")->text(), QStringLiteral("0"));
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "ZULIA"));
    // Clicking the placeholder makes the city level current, with ZULIA still selected above as
    // the parent for the new row.
    Click(ui::testing::Find<QListWidget>(w, "ListaCiudad"), ui::testing::Find<QListWidget>(w, "ListaCiudad")->item(0));
    Add(w, QStringLiteral("maracaibo "));
    EXPECT_FALSE(ui::testing::Find<QFrame>(w, "pnlAgregar")->isVisible());
    ASSERT_EQ(ui::testing::Find<QListWidget>(w, "ListaCiudad")->count(), 1);
    // The typed "maracaibo " has lost its blank and gained capitals, and the new row has replaced
    // the placeholder. ID 1 is the first that the empty city table gives.
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, "ListaCiudad")->item(0)->text().toStdString(), LocationText("MARACAIBO", 1));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelCiudad")->text(), QStringLiteral("1"));
    // The same name in another case, under the same parent: nothing.
    Add(w, QStringLiteral("Maracaibo"));
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, "ListaCiudad")->count(), 1);
    // Blank: nothing either, and nothing shown.
    Add(w, QStringLiteral("   "));
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, "ListaCiudad")->count(), 1);
    SavePicture(w, QStringLiteral("Tk7UbiGeograficaForm"));
  });
  // One row despite three attempts, with ZULIA's ID as PADRE and an empty CODIGO after the last
  // bar.
  EXPECT_EQ(Rows("k7UbicacionGeo02.DAT", {"ID", "PADRE", "UBICACION", "CODIGO"}),
            (std::vector<std::string>{"1|" + std::to_string(zulia) + "|MARACAIBO|"}));
  EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(UbiGeograficaFormTest, RefusedDeletionsAndChosenLocationsStoredOnlyByCerrar) {
  const int zulia = AddLocation(1, "ZULIA");
  const int lara = AddLocation(1, "LARA");
  AddLocation(2, "MARACAIBO", zulia);
  const int falcon = AddLocation(1, "FALCON");
  // The empty name is there just to build a text from which LocationIdText takes the five digits:
  // ID 2 gives "00002".
  SetChosen(LocationIdText(LocationText("", lara)));
  Run([&](Tk7UbiGeograficaForm& w) {
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditEstado")->text().toStdString(), LocationText("LARA", lara));
    // A parent with children, and the company's own: message 4.
    for (const char* name : {"ZULIA", "LARA"}) {
      Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), name));
      ui::testing::ClearShownMessages();
      // Two answers are queued because two dialogs follow: Yes to the question, then OK to the
      // refusal. ZULIA is refused for its city, LARA because its text is in the state box.
      AnswerNextModal(ui::mrYes);
      AnswerNextModal(ui::mrOk);
      ui::testing::ClickControl(w, "btBorrar");
      ASSERT_EQ(ShownMessages().size(), 2u) << name;
      EXPECT_EQ(ShownMessages()[0].Text.toStdString(), "Eliminar <" + std::string(name) + ">. Confirme su selección.");
      EXPECT_EQ(ShownMessages()[1].Text, QStringLiteral("El registro no puede ser eliminado.")) << name;
    }
    // A free one goes.
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "FALCON"));
    // A single answer is enough here, as a successful deletion shows no second dialog.
    AnswerNextModal(ui::mrYes);
    ui::testing::ClickControl(w, "btBorrar");
    EXPECT_EQ(RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "FALCON"), nullptr);
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelEstado")->text(), QStringLiteral("2"));
    // Choosing ZULIA and its city, then LARA: the city box empties.
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "ZULIA"), true);
    // Choosing the city also writes the selected state, so both boxes now hold a location.
    Click(ui::testing::Find<QListWidget>(w, "ListaCiudad"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaCiudad"), "MARACAIBO"), true);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCiudad")->text().left(9), QStringLiteral("MARACAIBO"));
    // The click lists LARA's cities, of which there are none, so MARACAIBO is not found and its
    // box is cleared.
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "LARA"), true);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditEstado")->text().toStdString(), LocationText("LARA", lara));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCiudad")->text(), QString());
    // Another double click on ZULIA: its city is listed again, but the box
    // was emptied already.
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "ZULIA"), true);
    EXPECT_EQ(Chosen(), LocationIdText(LocationText("", lara)) + "||") << "nothing stored before \"&Cerrar\"";
    ui::testing::ClickControl(w, "btCerrar016");
  });
  // The last double click chose ZULIA, and the emptied city box is stored as an empty value.
  EXPECT_EQ(Chosen(), LocationIdText(LocationText("", zulia)) + "||");
  EXPECT_EQ(Rows("k7UbicacionGeo01.DAT", {"UBICACION"}), (std::vector<std::string>{"ZULIA", "LARA"}));
  (void)falcon;
}

TEST_F(UbiGeograficaFormTest, AChosenCityKeptWhenItsStateIsChosenAgainAndAMissingIdOpensEmpty) {
  const int zulia = AddLocation(1, "ZULIA");
  const int maracaibo = AddLocation(2, "MARACAIBO", zulia);
  const int falcon = AddLocation(1, "FALCON");
  SetChosen(LocationIdText(LocationText("", zulia)), LocationIdText(LocationText("", maracaibo)));
  Run([&](Tk7UbiGeograficaForm& w) {
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCiudad")->text().toStdString(), LocationText("MARACAIBO", maracaibo));
    // Shows that the load went down a level: ZULIA was selected first, which listed its cities,
    // and then MARACAIBO was found among them.
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, "ListaCiudad")->currentItem()->text(), ui::testing::Find<QLineEdit>(w, "EditCiudad")->text()) << "the chosen rows are selected at load";
    // The boxes show the names, not the ends of their padded texts.
    for (QLineEdit* box : {ui::testing::Find<QLineEdit>(w, "EditEstado"), ui::testing::Find<QLineEdit>(w, "EditCiudad")}) EXPECT_EQ(box->cursorPosition(), 0) << box->objectName().toStdString();
    // Choosing the same state lists the same cities again, so the city's text is still found and
    // its box is kept.
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "ZULIA"), true);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCiudad")->text().toStdString(), LocationText("MARACAIBO", maracaibo));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditEstado")->cursorPosition(), 0);
    EXPECT_FALSE(w.LocationChanged() && ui::testing::Find<QLineEdit>(w, "EditEstado")->text().isEmpty());
    // Another state: its list holds no MARACAIBO, so the city box empties.
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "FALCON"), true);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditEstado")->text().toStdString(), LocationText("FALCON", falcon));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCiudad")->text(), QString());
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditMunicipio")->text(), QString());
  });
  // No state has ID 77, so the lookup fails and the box opens empty.
  SetChosen("00077");
  Run([&](Tk7UbiGeograficaForm& w) {
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditEstado")->text(), QString());
    ui::testing::ClickControl(w, "btCerrar016");
  });
  // An empty box that the user did not touch leaves FChanged false, so closing by the button keeps
  // the old value instead of blanking it.
  EXPECT_EQ(Chosen(), "00077||") << "an unchanged choice is not written";
}

TEST_F(UbiGeograficaFormTest, LongNamesAreCutModifyKeepsTheCodeAndIdsAboveFiveDigitsAreNeverKept) {
  const int zulia = AddLocation(1, std::string(120, 'Z'), 0, "123");
  Run([&](Tk7UbiGeograficaForm& w) {
    const QString text = ui::testing::Find<QListWidget>(w, "ListaEstado")->item(0)->text();
    // The row text keeps 100 of the 120 letters. The four zeros fit because the first ID has a
    // single digit.
    EXPECT_EQ(text.toStdString(), std::string(100, 'Z') + "\t0000" + std::to_string(zulia));
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), ui::testing::Find<QListWidget>(w, "ListaEstado")->item(0));
    ui::testing::ClickControl(w, "btModificar");
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lbAgregar")->text(), QStringLiteral("Modificar Estado"));
    // The panel opens with the old name in the box, so it is cleared before typing.
    ui::testing::Find<QLineEdit>(w, "txAgregar")->clear();
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "txAgregar"), QStringLiteral("zulia"));
    ui::testing::ClickControl(w, "btAceptar");
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, "ListaEstado")->item(0)->text().toStdString(), LocationText("ZULIA", zulia));
  });
  // The name is replaced while CODIGO still reads 123, as Modify writes UBICACION alone.
  EXPECT_EQ(Rows("k7UbicacionGeo01.DAT", {"UBICACION", "CODIGO"}), (std::vector<std::string>{"ZULIA|123"}));

  // The table hands out IDs above 99999 from here on.
  WithTable("k7UbicacionGeo01.DAT", [](TTarvelTable& t) {
    t.Append();
    // With 99999 taken, the next ID is 100000, which is above the limit that Include accepts.
    t.FieldByName("ID")->SetAsInteger(99999);
    t.FieldByName("UBICACION")->SetAsString("ULTIMO");
    t.Post();
  });
  Run([&](Tk7UbiGeograficaForm& w) {
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), ui::testing::Find<QListWidget>(w, "ListaEstado")->item(0));
    Add(w, QStringLiteral("NUEVO"));
    EXPECT_EQ(RowNamed(ui::testing::Find<QListWidget>(w, "ListaEstado"), "NUEVO"), nullptr);
    // ZULIA and ULTIMO remain; NUEVO was posted, found to have too high an ID and deleted before a
    // row was added.
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelEstado")->text(), QStringLiteral("2"));
  });
  EXPECT_EQ(Rows("k7UbicacionGeo01.DAT", {"UBICACION"}), (std::vector<std::string>{"ZULIA", "ULTIMO"}));
}

TEST_F(UbiGeograficaFormTest, TheNameBoxTakesNoMoreThanTheTableKeepsSoNoNameIsStoredCut) {
  int size = 0;
  WithTable("k7UbicacionGeo01.DAT", [&](TTarvelTable& t) { size = t.FieldByName("UBICACION")->Size(); });
  ASSERT_GT(size, 0);
  QString typed;
  Run([&](Tk7UbiGeograficaForm& w) {
    Click(ui::testing::Find<QListWidget>(w, "ListaEstado"), ui::testing::Find<QListWidget>(w, "ListaEstado")->item(0));
    ui::testing::ClickControl(w, "btAgregar");
    // Types 50 letters more than the field holds; the length limit set by OpenPanel drops the
    // surplus.
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "txAgregar"), QString(size + 50, QLatin1Char('a')));
    typed = ui::testing::Find<QLineEdit>(w, "txAgregar")->text();
    ui::testing::ClickControl(w, "btAceptar");
    ASSERT_EQ(ui::testing::Find<QListWidget>(w, "ListaEstado")->count(), 1);
    // The list text holds at most 100 characters of a name, so a wider field shows less here than
    // the table stores.
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, "ListaEstado")->item(0)->text().section(QLatin1Char('\t'), 0, 0).trimmed(),
              QString(std::min(size, 100), QLatin1Char('A')));
  });
  // What the box showed is what is stored.
  EXPECT_EQ(typed.size(), size);
  // The table has the whole name as the box showed it, not the part cut for the list.
  EXPECT_EQ(Rows("k7UbicacionGeo01.DAT", {"UBICACION"}), (std::vector<std::string>{typed.toStdString()}));
}

}  // namespace
}  // namespace tarvel::config
