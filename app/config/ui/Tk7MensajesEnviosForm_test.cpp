// The text-message outbox over a copy of the demo company.

#include "app/config/ui/Tk7MensajesEnviosForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config {
namespace {

using ui::testing::AnswerNextModal;

// Rows fills this by position, so the member order has to match the order of the values in its
// push_back.
struct TOutboxRow {
  int Origin, Status, Code;
  std::string Text, Recipient, Phone, User, Machine;
  TDateTime Date, Time;
};

class SmsOutboxWindowTest : public shell::testing::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // Set after the base SetUp, so that nothing done there can replace the user and date the tests
    // compare with.
    shell::SessionSettings().NombreUsuario = "ANA";
    ASSERT_TRUE(TryEncodeDate(2026, 12, 10, date));
    // Written in the same short date format that the window uses to read it, so the date in each
    // row must equal this one exactly.
    shell::SessionSettings().FechaTrabajo = FormatDateTime(GetFormatSettings().ShortDateFormat, date);
  }
  TDateTime date = 0;
  static std::string Phones(int Count) {
    std::string list;
    // An entry is the title, ":@", the number and a closing tab: the first is "Teléfono
    // 1:@0414-555001". The title becomes the box's text and the number its tool tip.
    for (int i = 1; i <= Count; ++i) list += "Teléfono " + std::to_string(i) + ":@0414-55500" + std::to_string(i) + "\t";
    return list;
  }
  // Shows the outbox with the phone list; Session runs on the shown window.
  void Show(const std::string& List, const std::function<void(Tk7MensajesEnviosForm&)>& Session) {
    ui::TFormPtr<Tk7MensajesEnviosForm> form(ui::TForm::Create<Tk7MensajesEnviosForm>(nullptr));
    // The three values go in before ShowModal because the window reads the phone list as it is
    // shown.
    form->SetPhoneList(List);
    form->SetRecipientCode("C-0001");
    form->SetMessageOrigin(2);
    AnswerNextModal([&](QWidget&) {
      Session(*form);
      // Closes the outbox after Session, which also closes its table before Rows opens the same
      // one.
      return ui::mrCancel;
    });
    form->ShowModal();
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }
  std::vector<TOutboxRow> Rows() {
    TTarvelTable t(nullptr);
    // Opens the table through a separate object, so the rows come from what was posted and not
    // from the window's own state.
    files->OpenTable(&t, "SMensajeriaMov.DAT", Base() + "Empre001\\Data\\", files->k7DataBaseI, true);
    std::vector<TOutboxRow> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      auto s = [&](const char* f) { return t.FieldByName(f)->AsString(); };
      auto i = [&](const char* f) { return t.FieldByName(f)->AsInteger(); };
      rows.push_back({i("FSMS_ORIGENMENSAJE"), i("FSMS_STATUSMENSAJE"), i("FSMS_CODEMENSAJE"), s("FSMS_TEXTOMENSAJE"),
                      s("FSMS_CODEBENEFICIARIO"), s("FSMS_TELEFONODESTINO"), s("FSMS_USUARIOMSG"), s("FSMS_EQUIPO"),
                      t.FieldByName("FSMS_FECHAMENSAJE")->AsDateTime(), t.FieldByName("FSMS_HORAMENSAJE")->AsDateTime()});
    }
    return rows;
  }
};

TEST_F(SmsOutboxWindowTest, AtMostFiveBoxesAndUnusedOnesHidden) {
  struct TCase {
    int Entries, Visible;
  } cases[] = {{7, 5}, {2, 2}};
  // Seven entries show the limit of five, two show the hiding. Both cases have a second phone, so
  // index 1 can be checked in either.
  for (const TCase& c : cases) {
    Show(Phones(c.Entries), [&](Tk7MensajesEnviosForm& w) {
      for (int i = 0; i < 5; ++i) EXPECT_EQ(!w.CheckPhone[i]->isHidden(), i < c.Visible) << c.Entries << " " << i;
      EXPECT_EQ(w.CheckPhone[1]->text(), QStringLiteral("Teléfono 2"));
      EXPECT_EQ(w.CheckPhone[1]->toolTip(), QStringLiteral("0414-555002"));
      EXPECT_TRUE(w.CheckPhone[1]->isChecked());
      EXPECT_TRUE(ui::testing::Find<ui::TMemoQuenz>(w, "MemoDetalle")->hasFocus());
      SavePicture(w, QStringLiteral("Tk7MensajesEnviosForm-%1").arg(c.Entries));
    });
  }
}

TEST_F(SmsOutboxWindowTest, EachCheckedPhoneGetsARowOfThePlainText) {
  ui::testing::ClearShownMessages();
  Show(Phones(3), [&](Tk7MensajesEnviosForm& w) {
    // Leaving out the middle phone shows that rows follow the checked boxes and not simply their
    // number: phones 1 and 3 are expected.
    w.CheckPhone[1]->setChecked(false);
    ui::testing::Find<ui::TMemoQuenz>(w, "MemoDetalle")->setPlainText(QStringLiteral("Su pedido está\nlisto ~ retírelo"));
    // Queued before the click because the success message opens while the click is still being
    // handled.
    AnswerNextModal(ui::mrOk);
    ui::testing::Find<QPushButton>(w, "B_Iniciar015")->click();
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_Iniciar015")->isEnabled()) << "sent: disabled until the text changes";
    EXPECT_TRUE(w.isEnabled());
    // One typed character counts as a change of text and makes sending possible again.
    QTest::keyClick(ui::testing::Find<ui::TMemoQuenz>(w, "MemoDetalle"), Qt::Key_Period);
    EXPECT_TRUE(ui::testing::Find<QPushButton>(w, "B_Iniciar015")->isEnabled());
  });
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Phone, "0414-555001");
  EXPECT_EQ(rows[1].Phone, "0414-555003");
  for (const TOutboxRow& r : rows) {
    // The accented letters and the line break are dropped, not replaced, so "está\nlisto" becomes
    // "estlisto". The tilde is kept.
    EXPECT_EQ(r.Text, "Su pedido estlisto ~ retrelo");
    EXPECT_EQ(r.Origin, 2);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Recipient, "C-0001");
    EXPECT_EQ(r.User, "ANA");
    EXPECT_LE(r.Machine.size(), 16u);
    EXPECT_EQ(r.Date, date);
    // Below 1.0 means that the field holds a time of day without a date part.
    EXPECT_LT(r.Time, 1.0);
  }
  // Times are fractions of a day, so 2.0 / 86400 allows two seconds between the rows, each of
  // which takes its own time.
  EXPECT_NEAR(rows[0].Time, rows[1].Time, 2.0 / 86400);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, QStringLiteral("Mensaje enviado a la bandeja de salida con éxito."));
}

TEST_F(SmsOutboxWindowTest, NoRecipientOrNoTextWritesNothing) {
  struct TCase {
    bool Uncheck;
    const char* Text;
    const char* Message;
  } cases[] = {{true, "Hola", "Debe indicar un destinatario para el mensaje."},
               {false, " \n ", "Debe indicar un texto para el mensaje."}};
  // The first case has a text but no checked phone, the second a checked phone but only white
  // space as text, so each reaches a different one of the two checks in Send.
  for (const TCase& c : cases) {
    ui::testing::ClearShownMessages();
    Show(Phones(1), [&](Tk7MensajesEnviosForm& w) {
      if (c.Uncheck) w.CheckPhone[0]->setChecked(false);
      ui::testing::Find<ui::TMemoQuenz>(w, "MemoDetalle")->setPlainText(QString::fromUtf8(c.Text));
      AnswerNextModal(ui::mrOk);
      ui::testing::Find<QPushButton>(w, "B_Iniciar015")->click();
    });
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text.toStdString(), c.Message);
  }
  // Read after both cases, so neither of them may have left a row behind.
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace tarvel::config
