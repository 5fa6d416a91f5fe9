// The taxpayer lookup against a fake registry on 127.0.0.1: opened with
// Ctrl+R from a window built on the base form, as every window opens it.

#include "app/config/ui/Tk7GetXMLRIFSeniat.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "app/config/core/TaxpayerLookup.h"
#include "app/config/ui/FakeRegistry_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::config {
namespace {

using testing::TFakeRegistry;
using testing::TFakeRequest;
using testing::TFakeResponse;
using ui::testing::AnswerNextModal;

// A window of the program: one edit box, the lookup's result kept.
class TCaller : public shell::TEForm {
 public:
  explicit TCaller(QWidget* owner) : TEForm(owner) {
    resize(300, 80);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit1"));
    (new QVBoxLayout(this))->addWidget(Edit);
  }
  // Counts the calls besides keeping the text, because an empty Result alone cannot tell a call
  // with an empty text from no call. The summary test depends on that: it expects Result "" and
  // Results 1.
  void TaxpayerLookupResult(const std::string& text) override {
    Result = text;
    ++Results;
  }
  QLineEdit* Edit;
  std::string Result;
  int Results = 0;
};

// The two flags differ in case: "SI" makes lbAgente show, while the lower-case "si" leaves
// lbContrib hidden, so the comparison is case-sensitive.
const char* kServiceReply =
    "<?xml version=\"1.0\"?><rif:Rif><rif:Nombre>COMERCIAL TARVEL, C.A.</rif:Nombre>"
    "<rif:AgenteRetencionIVA>SI</rif:AgenteRetencionIVA><rif:ContribuyenteIVA>si</rif:ContribuyenteIVA>"
    "<rif:Tasa>75</rif:Tasa></rif:Rif>";

// The relative Captcha.jpg has to resolve to /BuscaRif/Captcha.jpg, the path Registry answers with
// the image. A request for the logo would get the 404 branch. The field names p_rif and codigo are
// the ones the submission test looks for in the POST.
const char* kLookupPage =
    "<html><body><img src=\"/img/logo.png\" id=\"logo\"><form method=\"post\" action=\"BuscaRif.jsp\">"
    "<input name=\"p_rif\" value=\"\"><input name=\"codigo\"><img src=\"Captcha.jpg\" width=\"120\" height=\"36\">"
    "<input type=\"submit\" name=\"busca\" value=\"Buscar\"></form></body></html>";

// The name goes in unescaped, straight after the number and a non-breaking space, so it must
// already be valid HTML text. The break inside CONTRIBUYENTE<br>ORDINARIO and the words after
// "75%" matter too: the tests expect exactly what the window makes of them.
std::string AnswerPage(const std::string& name) {
  return "<html><body><table><tr><td><font><b>V123456789&nbsp;" + name +
         "</b></font><br>Actividad Económica: COMERCIO AL POR MENOR <br><br>"
         "Condición: CONTRIBUYENTE<br>ORDINARIO<br>"
         "La condición de este contribuyente requiere la retención del 75% del impuesto causado</td></tr></table>"
         "</body></html>";
}

// The image has the width and height the page's img tag gives, and one flat colour. PNG is
// lossless, so a single sampled pixel is enough to show that this picture reached the window.
std::string CaptchaPng() {
  QImage image(120, 36, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

class TaxpayerLookupTest : public ::testing::Test {
 protected:
  // The settings saved here are shared by the whole process, so they are copied before anything
  // changes them. The dialogs are copied ahead of InstallTaxpayerLookup, which lets TearDown put
  // back the state from before the installation. EnsureApplication comes first because Qt allows
  // no widget without an application object.
  void SetUp() override {
    ui::testing::EnsureApplication();
    ui::testing::ClearShownMessages();
    FSavedSettings = RegistrySettings();
    FSavedLabel = shell::SessionSettings().IdentidadFiscal2;
    FSavedDialogs = shell::ShellDialogs();
    shell::SessionSettings().IdentidadFiscal2 = "R.I.F.";
    InstallTaxpayerLookup();
  }
  // Drops answers a failed test left queued, so that they cannot answer a window of the next test.
  // Pending events run before the settings are restored, and so still see the test's own host and
  // label.
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    RegistrySettings() = FSavedSettings;
    shell::SessionSettings().IdentidadFiscal2 = FSavedLabel;
    shell::ShellDialogs() = FSavedDialogs;
  }
  // A registry answering the service with Service, the look-up page and
  // its image (with a session cookie), and submissions with Answer.
  std::unique_ptr<TFakeRegistry> Registry(std::function<TFakeResponse(const TFakeRequest&)> Service,
                                          std::string Answer = AnswerPage("JUAN PEREZ")) {
    // Service and Answer are captured by value because the handler outlives this call: it runs as
    // long as the returned registry does. References to the parameters would dangle on the first
    // request.
    auto registry = std::make_unique<TFakeRegistry>([Service, Answer](const TFakeRequest& r) {
      TFakeResponse a;
      if (r.Path == kRifServicePath) return Service(r);
      if (r.Path == kRifPagePath && r.Method == "GET") {
        a.Body = kLookupPage;
        a.ExtraHeaders.push_back("Set-Cookie: JSESSIONID=abc123; Path=/");
      } else if (r.Path == "/BuscaRif/Captcha.jpg") {
        a.ContentType = "image/png";
        a.Body = CaptchaPng();
      } else if (r.Path == kRifPagePath) {
        // The GET branch above has already taken page loads, so what reaches this one is a
        // submission to the same path.
        a.Body = Answer;
      } else {
        a.Status = 404;
        a.Reason = "Not Found";
      }
      return a;
    });
    // Sends the lookup to this registry. The caller has to hold the returned pointer until the
    // window has closed, and a later call to Registry replaces the host.
    RegistrySettings().Host = registry->Host();
    return registry;
  }
  static TFakeResponse Xml(const std::string& body) {
    TFakeResponse a;
    a.ContentType = "text/xml";
    a.Body = body;
    return a;
  }
  // Ctrl+R on a caller whose edit holds Text; Session runs on the shown
  // lookup after its page loaded (the service's timer not yet run).
  void CtrlR(const std::string& Text, bool LoadEnabled, const std::function<void(Tk7GetXMLRIFSeniat&)>& Session) {
    ui::TFormPtr<TCaller> caller(ui::TForm::Create<TCaller>(nullptr));
    caller->FLookupLoadEnabled = LoadEnabled;
    caller->Show();
    caller->Edit->setText(QString::fromStdString(Text));
    caller->Edit->setFocus();
    ui::testing::ProcessEvents();
    // The answer is queued before the key press because the key opens the lookup modally, and
    // keyClick returns after the window has closed. Returning mrNone leaves the closing to
    // Session, which clicks one of the window's buttons as its last step.
    AnswerNextModal([&](QWidget& window) {
      auto* lookup = dynamic_cast<Tk7GetXMLRIFSeniat*>(&window);
      EXPECT_NE(lookup, nullptr);
      ui::testing::ProcessEvents();  // the look-up page loads
      if (lookup) Session(*lookup);
      return ui::mrNone;
    });
    QTest::keyClick(caller->Edit, Qt::Key_R, Qt::ControlModifier);
    // Zero shows that the lookup really opened and that answers Session queued for message boxes
    // were used as well. Without this check, a shortcut that did nothing would skip the checks in
    // Session unnoticed.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    // Copied out because the caller window is destroyed when this function returns, while the
    // tests read the result afterwards.
    Result = caller->Result;
    Results = caller->Results;
  }
  std::string Result;
  int Results = 0;
  // Time moves when a test calls Advance. Advancing by 250 fires the lookup's service timer, so a
  // test that does not advance runs without a service request.
  ui::testing::TTestClock clock;

 private:
  TRegistrySettings FSavedSettings;
  std::string FSavedLabel;
  shell::TShellDialogs FSavedDialogs;
};

TEST_F(TaxpayerLookupTest, CtrlRLooksTheNormalizedNumberUpAndShowsTheSummary) {
  struct TCase {
    const char* Text;
    const char* Sent;
  } cases[] = {{"V-4711-2", "V47112"}, {"4711", "J4711"}, {"v-4711-2", "J47112"}};
  // An upper-case V is kept and the hyphens go: "V-4711-2" becomes "V47112". A number without a
  // letter gets a J. The lower-case v is not accepted as a letter, so it is dropped and "v-4711-2"
  // becomes "J47112".
  for (const TCase& c : cases) {
    auto registry = Registry([](const TFakeRequest&) { return Xml(kServiceReply); });
    CtrlR(c.Text, false, [&](Tk7GetXMLRIFSeniat& w) {
      EXPECT_EQ(w.Caption(), QStringLiteral("Consulta de R.I.F."));
      // The normalized number is in the box before the timer fires; the request goes out during
      // the Advance below, after which page 0 holds the summary.
      EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCedula")->text().toStdString(), c.Sent);
      clock.Advance(250);
      EXPECT_EQ(ui::testing::Find<QStackedWidget>(w, "MainPages")->currentIndex(), 0) << c.Text;
      EXPECT_EQ(ui::testing::Find<QLabel>(w, "lbRIF")->text().toStdString(), c.Sent);
      EXPECT_EQ(ui::testing::Find<QLabel>(w, "lbNOMBRE")->text(), QStringLiteral("COMERCIAL TARVEL, C.A."));
      EXPECT_FALSE(ui::testing::Find<QLabel>(w, "lbAgente")->isHidden());
      EXPECT_TRUE(ui::testing::Find<QLabel>(w, "lbContrib")->isHidden()) << "\"si\" is not yes";
      EXPECT_EQ(ui::testing::Find<QLabel>(w, "lbPorcent")->text(), QStringLiteral("75%"));
      if (std::string(c.Text) == "V-4711-2") ui::testing::SaveWindowPicture(w, QStringLiteral("Tk7GetXMLRIFSeniat-resumen"));
      ui::testing::Find<QPushButton>(w, "btAceptar001")->click();
    });
    const auto sent = registry->RequestsTo(kRifServicePath);
    ASSERT_EQ(sent.size(), 1u) << c.Text;
    EXPECT_EQ(sent[0].Values.find("rif")->second, c.Sent);
    EXPECT_EQ(sent[0].Headers.at("accept"), "text/html, */*");
    EXPECT_EQ(sent[0].Headers.at("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(Result, "") << "the summary hands nothing back";
    // The caller is new for each case, so the count starts at zero and one call per lookup is
    // expected, even though the text is empty.
    EXPECT_EQ(Results, 1);
  }
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
}

TEST_F(TaxpayerLookupTest, AnEmptyEditSendsNothingToTheService) {
  auto registry = Registry([](const TFakeRequest&) { return Xml(kServiceReply); });
  CtrlR("", false, [&](Tk7GetXMLRIFSeniat& w) {
    clock.Advance(250);
    // An empty edit normalizes to the bare letter "J", which does not count as a number. FSinRif
    // records that, and the timer then passes without a request.
    EXPECT_TRUE(w.FSinRif);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCedula")->text(), QStringLiteral("J"));
    ui::testing::Find<QPushButton>(w, "B_Cancelar002")->click();
  });
  EXPECT_TRUE(registry->RequestsTo(kRifServicePath).empty());
}

TEST_F(TaxpayerLookupTest, ReplyWithoutRateShowsPercentAlone) {
  // The reply is a bare fragment with neither a rate nor an agent flag. The label is the rate
  // followed by "%", so an empty rate leaves "%", and a missing flag counts as not "SI".
  auto registry = Registry([](const TFakeRequest&) { return Xml("<rif:Nombre>X</rif:Nombre>"); });
  CtrlR("V1", false, [&](Tk7GetXMLRIFSeniat& w) {
    clock.Advance(250);
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lbPorcent")->text(), QStringLiteral("%"));
    EXPECT_TRUE(ui::testing::Find<QLabel>(w, "lbAgente")->isHidden());
    ui::testing::Find<QPushButton>(w, "btAceptar001")->click();
  });
}

TEST_F(TaxpayerLookupTest, FourRefusedTriesShowTheMessageOnceAfterTheFourth) {
  struct TCase {
    int Status;
    const char* Message;
  } cases[] = {{450, "R.I.F. desconocido. Intente de nuevo."},
               {500, "No se puede conectar al servidor.HTTP/1.1 500 Falla"}};
  // Status 450 has a fixed message that ignores the reason phrase "Blocked". Other failures, such
  // as 500 here, append the status line, which gives "HTTP/1.1 500 Falla" directly after the full
  // stop.
  for (const TCase& c : cases) {
    ui::testing::ClearShownMessages();
    auto registry = Registry([&](const TFakeRequest&) {
      TFakeResponse a;
      a.Status = c.Status;
      a.Reason = c.Status == 450 ? "Blocked" : "Falla";
      return a;
    });
    CtrlR("V1", false, [&](Tk7GetXMLRIFSeniat& w) {
      // The message box opens inside Advance, while the lookup is still running, so its answer has
      // to be queued before the clock moves.
      AnswerNextModal(ui::mrOk);
      clock.Advance(250);
      EXPECT_EQ(ui::testing::Find<QStackedWidget>(w, "MainPages")->currentIndex(), 2) << "stays on the look-up page";
      ui::testing::Find<QPushButton>(w, "B_Cancelar002")->click();
    });
    // The four tries all take place within the one Advance(250). One message for four requests
    // means that the first three failures stay silent.
    EXPECT_EQ(registry->RequestsTo(kRifServicePath).size(), 4u);
    const auto& shown = ui::testing::ShownMessages();
    ASSERT_EQ(shown.size(), 1u) << c.Status;
    EXPECT_EQ(shown[0].Text.toStdString(), c.Message);
  }
}

TEST_F(TaxpayerLookupTest, ASlowReplyIsAFailedTryAndTheNextTryGoesOn) {
  // Declared before the registry, so it is destroyed after it; the handler holds a reference to
  // this counter.
  int calls = 0;
  auto registry = Registry([&](const TFakeRequest&) {
    TFakeResponse a = Xml(kServiceReply);
    // The first reply comes 400 ms after the timeout, so that try fails; the second is immediate
    // and fills the summary. Two requests and no message show that a failure before the fourth try
    // is not reported.
    if (++calls == 1) a.DelayMs = kRegistryTimeoutMs + 400;
    return a;
  });
  CtrlR("V1", false, [&](Tk7GetXMLRIFSeniat& w) {
    clock.Advance(250);
    EXPECT_EQ(ui::testing::Find<QStackedWidget>(w, "MainPages")->currentIndex(), 0);
    ui::testing::Find<QPushButton>(w, "btAceptar001")->click();
  });
  EXPECT_EQ(registry->RequestsTo(kRifServicePath).size(), 2u);
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
}

TEST_F(TaxpayerLookupTest, ALongReplyIsAFailedTry) {
  // The XML is the one the other tests accept, so its length alone can make it fail: 1000 blanks
  // plus the reply itself is over the 1000-byte limit set below.
  auto registry = Registry([&](const TFakeRequest&) { return Xml(std::string(kServiceReply) + std::string(1000, ' ')); });
  CtrlR("V1", false, [&](Tk7GetXMLRIFSeniat& w) {
    // Lowered once the look-up page has loaded and before the timer starts the tries. TearDown
    // restores the old limit with the other registry settings.
    RegistrySettings().MaxReplyBytes = 1000;
    AnswerNextModal(ui::mrOk);
    clock.Advance(250);
    EXPECT_EQ(ui::testing::Find<QStackedWidget>(w, "MainPages")->currentIndex(), 2);
    ui::testing::Find<QPushButton>(w, "B_Cancelar002")->click();
  });
  EXPECT_EQ(registry->RequestsTo(kRifServicePath).size(), 4u);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  // The first 33 characters are the fixed sentence, full stop included. The detail appended after
  // it is left out of the comparison.
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text.left(33), QStringLiteral("No se puede conectar al servidor."));
}

TEST_F(TaxpayerLookupTest, TheEntryPageSendsAPastedNumberAsTypedAsOneValue) {
  auto registry = Registry([](const TFakeRequest&) { return Xml(kServiceReply); });
  // Starting from an empty edit keeps the timer from sending anything, so the single request
  // counted at the end comes from B_Ok001.
  CtrlR("", false, [&](Tk7GetXMLRIFSeniat& w) {
    clock.Advance(250);
    ui::testing::Find<QStackedWidget>(w, "MainPages")->setCurrentIndex(1);
    ui::testing::SaveWindowPicture(w, QStringLiteral("Tk7GetXMLRIFSeniat-entrada"));
    // setText bypasses the key filter, as pasting can, so "&", "=", "#" and "/" reach the request.
    // The text is put in upper case but otherwise kept.
    ui::testing::Find<QLineEdit>(w, "EditCedula")->setText(QStringLiteral("J1&rif=V2#x/y"));  // pasted
    ui::testing::Find<QPushButton>(w, "B_Ok001")->click();
    EXPECT_EQ(ui::testing::Find<QStackedWidget>(w, "MainPages")->currentIndex(), 0);
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lbRIF")->text(), QStringLiteral("J1&RIF=V2#X/Y"));
    ui::testing::Find<QPushButton>(w, "btAceptar001")->click();
  });
  const auto sent = registry->RequestsTo(kRifServicePath);
  ASSERT_EQ(sent.size(), 1u);
  // One value shows that the number was percent-encoded. Sent raw, "&" would start a second
  // parameter, and "#" would cut off the rest as a fragment.
  EXPECT_EQ(sent[0].Values.size(), 1u);
  EXPECT_EQ(sent[0].Values.find("rif")->second, "J1&RIF=V2#X/Y");
}

TEST_F(TaxpayerLookupTest, TheEntryBoxesFilterKeysAsTyped) {
  auto registry = Registry([](const TFakeRequest&) { return Xml(kServiceReply); });
  CtrlR("", false, [&](Tk7GetXMLRIFSeniat& w) {
    // Emptied first, so that the text compared below comes from the typed keys alone.
    ui::testing::Find<QLineEdit>(w, "EditCedula2")->clear();
    ui::testing::Find<QLineEdit>(w, "EditCedula2")->setFocus();
    // Real key presses are needed, since setText would not pass through the filter. Of "vV-1a2E3"
    // the lower-case letters, the hyphen and the E after the digits are dropped, leaving "V123".
    // Backspace has to get through as well, or typing could not be corrected.
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "EditCedula2"), "vV-1a2E3");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCedula2")->text(), QStringLiteral("V123"));
    QTest::keyClick(ui::testing::Find<QLineEdit>(w, "EditCedula2"), Qt::Key_Backspace);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditCedula2")->text(), QStringLiteral("V12"));
    ui::testing::Find<QPushButton>(w, "B_Cancelar002")->click();
  });
}

// The look-up page: its captcha, the submission and the answer.
TEST_F(TaxpayerLookupTest, TheLookUpPageIsFilledSubmittedAndPassesFiveTabs) {
  auto registry = Registry([](const TFakeRequest&) { return Xml(kServiceReply); });
  CtrlR("", true, [&](Tk7GetXMLRIFSeniat& w) {
    // The edit was empty, so the timer passes without a request and the window stays on page 2,
    // the look-up page.
    clock.Advance(250);
    EXPECT_EQ(ui::testing::Find<QStackedWidget>(w, "MainPages")->currentIndex(), 2);
    EXPECT_TRUE(ui::testing::Find<QWidget>(w, "TabConsulta2")->isEnabled());
    EXPECT_TRUE(ui::testing::Find<QLabel>(w, "pnlCarga")->isHidden());
    ASSERT_FALSE(ui::testing::Find<QLabel>(w, "ImgCaptcha")->pixmap().isNull()) << "the captcha is shown";
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "ImgCaptcha")->size(), QSize(120, 36));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "ImgCaptcha")->pixmap().toImage().pixelColor(5, 5), QColor(200, 40, 40));
    ui::testing::SaveWindowPicture(w, QStringLiteral("Tk7GetXMLRIFSeniat-pagina"));
    ui::testing::Find<QLineEdit>(w, "EditCedula2")->setText(QStringLiteral("V123456789"));
    // Blanks do not count as a code, so the submit button stays disabled until real characters are
    // entered.
    ui::testing::Find<QLineEdit>(w, "EditCaptcha")->setText(QStringLiteral("  "));
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_Submit001")->isEnabled());
    ui::testing::Find<QLineEdit>(w, "EditCaptcha")->setText(QStringLiteral("AB12"));
    EXPECT_TRUE(ui::testing::Find<QPushButton>(w, "B_Submit001")->isEnabled());
    ui::testing::Find<QPushButton>(w, "B_Submit001")->click();
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lblNombre2")->text(), QStringLiteral("JUAN PEREZ"));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lblActEco2")->text(), QStringLiteral("COMERCIO AL POR MENOR"));
    // The line break is removed without a space in its place, which joins the two words. The rate
    // keeps the blank that follows it in "75% del", and both forms go unchanged into Result.
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lblCondicion2")->text(), QStringLiteral("CONTRIBUYENTEORDINARIO"));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lblPorcent2")->text(), QStringLiteral("75% "));
    // A QLabel guesses the format by default and would render markup found in a name. Plain text
    // shows the page's text literally.
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lblNombre2")->textFormat(), Qt::PlainText);
    // The code is cleared after a submission, which disables submitting again until a new one is
    // typed, while B_Cargar011 becomes available.
    EXPECT_TRUE(ui::testing::Find<QLineEdit>(w, "EditCaptcha")->text().isEmpty());
    EXPECT_TRUE(ui::testing::Find<QPushButton>(w, "B_Cargar011")->isEnabled());
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_Submit001")->isEnabled());
    ui::testing::SaveWindowPicture(w, QStringLiteral("Tk7GetXMLRIFSeniat-resultado"));
    ui::testing::Find<QPushButton>(w, "B_Cargar011")->click();
  });
  // Number, name, rate, activity and condition, each followed by a tab, so the text ends in a tab
  // and holds five of them.
  EXPECT_EQ(Result, "V123456789\tJUAN PEREZ\t75% \tCOMERCIO AL POR MENOR\tCONTRIBUYENTEORDINARIO\t");
  const auto image = registry->RequestsTo("/BuscaRif/Captcha.jpg");
  ASSERT_EQ(image.size(), 1u);
  EXPECT_EQ(image[0].Headers.at("cookie"), "JSESSIONID=abc123") << "the page's cookies go along";
  std::vector<TFakeRequest> posts;
  // The page's GET and the submission share one path, so the method has to separate them.
  for (const TFakeRequest& r : registry->RequestsTo(kRifPagePath))
    if (r.Method == "POST") posts.push_back(r);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Values.find("p_rif")->second, "V123456789");
  EXPECT_EQ(posts[0].Values.find("codigo")->second, "AB12");
  // The submit button's own name and value are not sent with the form fields.
  EXPECT_EQ(posts[0].Values.count("busca"), 0u);
  EXPECT_EQ(posts[0].Headers.at("cookie"), "JSESSIONID=abc123");
  EXPECT_TRUE(registry->RequestsTo(kRifServicePath).empty());
}

TEST_F(TaxpayerLookupTest, PasarGivesFiveTabsWithEmptyFieldsAndAPlantedTab) {
  // Only the number and the name are present, and the name contains a tab. That tab has to become
  // a space, or a caller splitting on tabs would find one field too many.
  const std::string bare = "<html><body><font><b>V123456789&nbsp;JUAN\tPEREZ</b></font></body></html>";
  auto registry = Registry([](const TFakeRequest&) { return Xml(kServiceReply); }, bare);
  CtrlR("", true, [&](Tk7GetXMLRIFSeniat& w) {
    ui::testing::Find<QLineEdit>(w, "EditCedula2")->setText(QStringLiteral("V123456789"));
    ui::testing::Find<QLineEdit>(w, "EditCaptcha")->setText(QStringLiteral("AB12"));
    ui::testing::Find<QPushButton>(w, "B_Submit001")->click();
    // The label shows "..." for a missing activity, but this placeholder is not handed over: the
    // matching field in Result is empty.
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lblActEco2")->text(), QStringLiteral("..."));
    ui::testing::Find<QPushButton>(w, "B_Cargar011")->click();
  });
  EXPECT_EQ(Result, "V123456789\tJUAN PEREZ\t\t\t\t");
  EXPECT_EQ(std::count(Result.begin(), Result.end(), '\t'), 5);
}

TEST_F(TaxpayerLookupTest, PasarStaysDisabledWhenTheCallerDoesNotLoad) {
  auto registry = Registry([](const TFakeRequest&) { return Xml(kServiceReply); });
  // The same submission as in the passing tests, with loading switched off on the caller. The
  // answer is still displayed, B_Cargar011 stays disabled, and cancelling hands over no text.
  CtrlR("", false, [&](Tk7GetXMLRIFSeniat& w) {
    ui::testing::Find<QLineEdit>(w, "EditCedula2")->setText(QStringLiteral("V123456789"));
    ui::testing::Find<QLineEdit>(w, "EditCaptcha")->setText(QStringLiteral("AB12"));
    ui::testing::Find<QPushButton>(w, "B_Submit001")->click();
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "lblNombre2")->text(), QStringLiteral("JUAN PEREZ"));
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_Cargar011")->isEnabled());
    ui::testing::Find<QPushButton>(w, "B_Cancelar002")->click();
  });
  EXPECT_EQ(Result, "");
}

TEST_F(TaxpayerLookupTest, UnknownTaxpayersAndWrongCodesAreReported) {
  struct TCase {
    const char* Name;
    std::string Page;
    const char* Message;
  } cases[] = {
      {"unknown", "<body>V123456789: No existe el contribuyente solicitado</body>", "No existe el contribuyente solicitado."},
      {"wrong code", "<body>El código no coincide con la imagen</body>", "No existe el contribuyente solicitado."},
      {"no answer", "<body>Espere</body>", "No se puede conectar al servidor, intente de nuevo."},
  };
  // A wrong code gets the same message as an unknown taxpayer. A page that holds neither an answer
  // nor a known refusal is reported as a connection failure.
  for (const TCase& c : cases) {
    ui::testing::ClearShownMessages();
    auto registry = Registry([](const TFakeRequest&) { return Xml(kServiceReply); }, c.Page);
    CtrlR("", true, [&](Tk7GetXMLRIFSeniat& w) {
      ui::testing::Find<QLineEdit>(w, "EditCedula2")->setText(QStringLiteral("V123456789"));
      ui::testing::Find<QLineEdit>(w, "EditCaptcha")->setText(QStringLiteral("AB12"));
      // The message appears while the click below is being handled, so its answer must already be
      // queued.
      AnswerNextModal(ui::mrOk);
      ui::testing::Find<QPushButton>(w, "B_Submit001")->click();
      // Loading is enabled on this caller, so it is the failed answer that keeps the button
      // disabled.
      EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_Cargar011")->isEnabled()) << c.Name;
      EXPECT_TRUE(ui::testing::Find<QLabel>(w, "pnlCarga")->isHidden()) << c.Name;
      ui::testing::Find<QPushButton>(w, "B_Cancelar002")->click();
    });
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u) << c.Name;
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text.toStdString(), c.Message) << c.Name;
    EXPECT_EQ(Result, "") << c.Name;
  }
}

TEST_F(TaxpayerLookupTest, APageThatDoesNotLoadSaysSo) {
  // No fake registry is started here and port 1 is expected to refuse connections, so the page
  // load fails. TearDown restores the host.
  RegistrySettings().Host = "127.0.0.1:1";
  ui::TFormPtr<TCaller> caller(ui::TForm::Create<TCaller>(nullptr));
  caller->Show();
  caller->Edit->setFocus();
  // CtrlR is not used because two answers must be queued before the key press: this one takes the
  // lookup, and the next takes the message that appears while ProcessEvents loads the page.
  AnswerNextModal([&](QWidget& window) {
    auto& w = dynamic_cast<Tk7GetXMLRIFSeniat&>(window);
    ui::testing::ProcessEvents();
    // After the message the page has to be usable again, with the panel gone and the tab enabled,
    // so that the user can retry.
    EXPECT_TRUE(ui::testing::Find<QLabel>(w, "pnlCarga")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QWidget>(w, "TabConsulta2")->isEnabled());
    return ui::mrCancel;
  });
  AnswerNextModal(ui::mrOk);  // the message, while the window runs
  QTest::keyClick(caller->Edit, Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text,
            QStringLiteral("Se ha presentado un error de conexión, refresque la conexión"));
}

}  // namespace
}  // namespace tarvel::config
