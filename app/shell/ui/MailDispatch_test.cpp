// The e-mail dispatch through the mail library built beside the program,
// delivering to a test SMTP server on 127.0.0.1.

#include "app/shell/ui/MailDispatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QComboBox>
#include <cstdlib>
#include <filesystem>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/SmtpServer_testutil.h"
#include "platform/os/TestFolder_testutil.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

// The value of a header of Message, unfolded, its encoded words decoded.
std::string Header(const std::string& message, const std::string& name) {
  const std::string head = message.substr(0, message.find("\r\n\r\n"));
  // The line break put in front lets the first header match as well, and it makes the position
  // found equal to the name's place in head. For "Subject: X" at the very start, at is 0 and the
  // value begins at 0 + 7 + 2 = 9.
  auto at = ("\r\n" + head).find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  std::string value;
  for (std::size_t i = at + name.size() + 2; i < head.size(); ++i) {
    if (head.compare(i, 2, "\r\n") == 0) {
      if (i + 2 < head.size() && head[i + 2] == ' ') {
        i += 1;  // unfolded: the line break goes, the blank stays
        continue;
      }
      break;
    }
    value += head[i];
  }
  std::string decoded;
  std::size_t pos = 0;
  while (pos < value.size()) {
    // The mark is 10 characters long, hence the + 10 below; text outside the encoded words is
    // copied as it stands.
    const auto word = value.find("=?UTF-8?B?", pos);
    if (word == std::string::npos) {
      decoded += value.substr(pos);
      break;
    }
    decoded += value.substr(pos, word - pos);
    const auto end = value.find("?=", word + 10);
    decoded += QByteArray::fromBase64(QByteArray::fromStdString(value.substr(word + 10, end - word - 10))).toStdString();
    pos = end + 2;
  }
  return decoded;
}

// The bytes of the attachment part of Message.
std::string Attachment(const std::string& message) {
  auto part = message.find("Content-Disposition: attachment");
  auto body = message.find("\r\n\r\n", part) + 4;
  // The part ends at the line break before the next boundary, which starts with "--". Line breaks
  // inside the Base64 text do no harm, as fromBase64 skips characters outside its alphabet.
  auto end = message.find("\r\n--", body);
  return QByteArray::fromBase64(QByteArray::fromStdString(message.substr(body, end - body))).toStdString();
}

class MailDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings and the session user outlive a test, so they are saved here and put back in
    // TearDown.
    saved_ = FolderSettings();
    savedUser_ = SessionUser();
    FolderSettings().DirectorioBase = folder_.Path() + "/";
    FolderSettings().DirectorioReportes = "Empre001\\Reports\\";
    std::filesystem::create_directories(folder_ / "Empre001/Reports");
    SessionUser().UserCode = "3";
    suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
    ::setenv("TARVEL_MAIL_OUTBOX", (folder_ / "salida").c_str(), 1);
    ::setenv("TARVEL_MAIL_SENDER", "sistema@empresa.ve", 1);
    // The bytes are chosen to suffer in a careless transfer: a zero byte, a bare LF, and lines
    // that begin with a dot, which SMTP treats specially.
    static const char kBytes[] = "%PDF-1.4\r\n\0\x01\xFF\n.\r\n..end";
    // The length comes from the array, less its closing zero; measured as a C string, the text
    // would end at the zero byte inside it.
    attachment_ = std::string(kBytes, sizeof kBytes - 1);
    folder_.WriteFile("Empre001/Reports/ventas.pdf", attachment_);
  }
  void TearDown() override {
    FolderSettings() = saved_;
    SessionUser() = savedUser_;
    suite::SetLibraryFolder("");
    ::unsetenv("TARVEL_MAIL_OUTBOX");
    ::unsetenv("TARVEL_MAIL_SENDER");
    ::unsetenv("TARVEL_SMTP_RELAY");
  }
  void RelayTo(int port) { ::setenv("TARVEL_SMTP_RELAY", ("127.0.0.1:" + std::to_string(port)).c_str(), 1); }
  bool Send(const std::string& to, const std::string& caption) {
    return EnviarCorreo(to, folder_.Path() + "/Empre001/Reports/", "ventas.pdf", caption);
  }
  // Counts the messages still in the outbox. The folder must exist, as directory_iterator throws
  // otherwise, so this is called after a Send.
  std::size_t Waiting() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_ / "salida")) n += e.path().extension() == ".eml";
    return n;
  }
  os::testing::TTestFolder folder_;
  TFolderSettings saved_;
  TSessionUser savedUser_;
  std::string attachment_;
};

TEST_F(MailDispatchTest, TheServerReceivesSubjectRecipientsAndTheAttachmentUnchanged) {
  testing::TSmtpServer server;
  RelayTo(server.Port());
  // The doubled and the closing semicolon leave empty entries, which must not become recipients:
  // two addresses are expected.
  ASSERT_TRUE(Send("ana@empresa.ve;;luis@empresa.ve;", "Reporte de Artículos"));
  const auto mails = server.Received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].From, "sistema@empresa.ve");
  EXPECT_EQ(mails[0].Recipients, (std::vector<std::string>{"ana@empresa.ve", "luis@empresa.ve"}));
  // The accented letter cannot travel in a plain header, so this comparison relies on Header
  // decoding it.
  EXPECT_EQ(Header(mails[0].Data, "Subject"), "Reporte de Artículos");
  EXPECT_EQ(Header(mails[0].Data, "To"), "ana@empresa.ve, luis@empresa.ve");
  EXPECT_EQ(Attachment(mails[0].Data), attachment_);
  EXPECT_EQ(Waiting(), 0u) << "a delivered message leaves the outbox";
}

// The first message finds no listener and stays in the outbox; the second call delivers both once
// a server is there.
TEST_F(MailDispatchTest, WithNoServerTheMessageWaitsAndGoesWithTheNextCall) {
  const int port = testing::UnusedPort();
  RelayTo(port);
  ASSERT_TRUE(Send("ana@empresa.ve", "Primero")) << "queued is accepted";
  EXPECT_EQ(Waiting(), 1u);
  testing::TSmtpServer server;
  RelayTo(server.Port());
  ASSERT_TRUE(Send("luis@empresa.ve", "Segundo"));
  const auto mails = server.Received();
  ASSERT_EQ(mails.size(), 2u);
  std::vector<std::string> subjects{Header(mails[0].Data, "Subject"), Header(mails[1].Data, "Subject")};
  // The order of delivery is not part of the promise, so the subjects are sorted before the
  // comparison.
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Primero", "Segundo"}));
  EXPECT_EQ(Waiting(), 0u);
}

TEST_F(MailDispatchTest, FalseWhenTheLibraryIsMissingOrRefusesTheRequest) {
  testing::TSmtpServer server;
  RelayTo(server.Port());
  struct TCase {
    const char* Name;
    const char* To;
    const char* Caption;
  } refused[] = {
      {"control character in a line", "ana@empresa.ve", "Ventas\x01"},
      {"no recipient", "", "Ventas"},
      {"not a plain address", "Ana <ana@empresa.ve>", "Ventas"},
  };
  // The server is listening meanwhile, so false comes from the request itself and not from a
  // failed connection.
  for (const TCase& c : refused) EXPECT_FALSE(Send(c.To, c.Caption)) << c.Name;
  EXPECT_FALSE(EnviarCorreo("ana@empresa.ve", folder_.Path() + "/", "no-existe.pdf", "Ventas")) << "no attachment";
  EXPECT_TRUE(server.Received().empty());

  os::testing::TTestFolder empty;
  // The earlier sends may have loaded the library already. The file is looked for again on each
  // call, so a folder without it makes the send fail all the same.
  suite::SetLibraryFolder(empty.Path());
  EXPECT_FALSE(Send("ana@empresa.ve", "Ventas")) << "no library";
  EXPECT_TRUE(server.Received().empty());
}

TEST(MailComboTest, TheDropDownGainsValidAddressesAndGivesTheRecipients) {
  ui::testing::EnsureApplication();
  QComboBox combo;
  combo.setEditable(true);
  combo.addItem(QString::fromUtf8(kTodasLasDirecciones));
  // The blanks around the address are dropped when it is added, as itemText(1) shows below.
  combo.setEditText(QStringLiteral(" ana@empresa.ve "));
  AgregarEmailCombo(true, combo);
  combo.setEditText(QStringLiteral("x@y"));
  AgregarEmailCombo(true, combo);
  EXPECT_EQ(combo.currentText(), QString()) << "a rejected text is cleared";
  combo.setEditText(QStringLiteral("luis@empresa.ve"));
  AgregarEmailCombo(false, combo);
  // The entry for all addresses and the two accepted ones make 3; "x@y" was not added.
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(1), QStringLiteral("ana@empresa.ve"));
  combo.setCurrentIndex(0);
  // With item 0 chosen the addresses are joined by semicolons, and item 0's own text is left out.
  EXPECT_EQ(ListaDestinatariosEmail(combo), "ana@empresa.ve;luis@empresa.ve");
  combo.setCurrentIndex(2);
  EXPECT_EQ(ListaDestinatariosEmail(combo), "luis@empresa.ve");
}

}  // namespace
}  // namespace tarvel::shell
