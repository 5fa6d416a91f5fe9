/*
 * Checks the address rules, the recipient text and the request file, down to its bytes. The first
 * three tests work on plain values. The rest share a fixture that points the program-wide folder
 * settings and session user at a test folder, and pass lambdas in place of the mail library. Those
 * lambdas choose the code returned and record whether, and with which path, they were called.
 */
#include "app/shell/core/EmailDispatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::shell {
namespace {

TEST(EmailValidoTest, LengthAndPlaceOfTheAtSign) {
  struct TCase {
    const char* Text;
    bool Valid;
  } cases[] = {
      {"", false},           {"ab@cd.ef", false},       {"ab@cd.efg", true},        {"  ab@cd.efg  ", true},
      {"@abcdefgh", false},  {"abcdefgh@", false},      {"abcdefghij", false},      {"a@b@cdefgh", true},
      {" @abcdefgh ", false}, {"ñandú@x.ve", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(EmailValido(c.Text), c.Valid) << '"' << c.Text << '"';
}

// An added address is trimmed in the list while the typed text keeps its blanks. A listed address
// is treated like an invalid one: the text is cleared only on request. LUIS@ and luis@ count as
// different addresses.
TEST(AgregarEmailComboTest, AddsNewValidAddressesTrimmedAndClearsTheRestOnRequest) {
  struct TCase {
    const char* Name;
    bool Clear;
    const char* Text;
    std::vector<std::string> After;
    const char* TextAfter;
  } cases[] = {
      {"new address", true, " ana@correo.ve ", {kTodasLasDirecciones, "luis@correo.ve", "ana@correo.ve"}, " ana@correo.ve "},
      {"listed address, clearing", true, "luis@correo.ve", {kTodasLasDirecciones, "luis@correo.ve"}, ""},
      {"listed address, keeping", false, "luis@correo.ve", {kTodasLasDirecciones, "luis@correo.ve"}, "luis@correo.ve"},
      {"case counts", true, "LUIS@correo.ve", {kTodasLasDirecciones, "luis@correo.ve", "LUIS@correo.ve"}, "LUIS@correo.ve"},
      {"invalid, clearing", true, "a@b.c", {kTodasLasDirecciones, "luis@correo.ve"}, ""},
      {"invalid, keeping", false, "a@b.c", {kTodasLasDirecciones, "luis@correo.ve"}, "a@b.c"},
  };
  for (const TCase& c : cases) {
    // Built anew for each case, because an accepted address changes the list.
    std::vector<std::string> items{kTodasLasDirecciones, "luis@correo.ve"};
    std::string text = c.Text;
    AgregarEmailCombo(c.Clear, items, text);
    EXPECT_EQ(items, c.After) << c.Name;
    EXPECT_EQ(text, c.TextAfter) << c.Name;
  }
}

TEST(ListaDestinatariosEmailTest, AllAddressesBelowIndexOneElseTheChosenOne) {
  const std::vector<std::string> items{kTodasLasDirecciones, "a@correo.ve", "b@correo.ve"};
  EXPECT_EQ(ListaDestinatariosEmail(-1, items), "a@correo.ve;b@correo.ve");
  EXPECT_EQ(ListaDestinatariosEmail(0, items), "a@correo.ve;b@correo.ve");
  EXPECT_EQ(ListaDestinatariosEmail(2, items), "b@correo.ve");
  // With only the "all addresses" entry there is nobody to send to, and its caption must not turn
  // up as a recipient.
  EXPECT_EQ(ListaDestinatariosEmail(-1, {kTodasLasDirecciones}), "");
}

// Both FolderSettings() and SessionUser() are shared by the whole program, so they are saved and
// put back around each test. The folders are created here because writing the request file does
// not create them.
class EmailRequestFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FolderSettings();
    savedUser_ = SessionUser();
    FolderSettings().DirectorioBase = folder_.Path() + "/";
    // Written with backslashes on purpose, while the folders made below use "/": the tests pass
    // only if the path is converted to its native form.
    FolderSettings().DirectorioReportes = "Empre001\\Reports\\";
    ::mkdir((folder_ / "Empre001").c_str(), 0700);
    ::mkdir((folder_ / "Empre001/Reports").c_str(), 0700);
    SessionUser().UserCode = "3";
  }
  void TearDown() override {
    FolderSettings() = saved_;
    SessionUser() = savedUser_;
  }
  std::string Request(const std::string& user = "3") const {
    return folder_.ReadFile("Empre001/Reports/CONFIGEMAIL" + user + ".CFG");
  }
  os::testing::TTestFolder folder_;
  TFolderSettings saved_;
  TSessionUser savedUser_;
};

TEST_F(EmailRequestFileTest, RequestFilesByteForByte) {
  struct TCase {
    const char* Name;
    const char* Recipients;
    const char* Caption;
    // In the Windows-1252 case the literals are cut after \xF3 and \xED because the next letters,
    // 'd' and 'c', are hexadecimal digits and would be read as part of the escape.
    std::string Expected;
  } cases[] = {
      {"empty entry and trailing ';'", "a@correo.ve;;b@correo.ve;", "Ventas",
       "C:\\Rep\\ventas.pdf\r\nVentas\r\nVentas\r\na@correo.ve\r\nb@correo.ve\r\n"},
      {"no recipients: three lines", "", "Ventas", "C:\\Rep\\ventas.pdf\r\nVentas\r\nVentas\r\n"},
      {"empty caption", "a@correo.ve", "", "C:\\Rep\\ventas.pdf\r\n\r\n\r\na@correo.ve\r\n"},
      {"Windows-1252", "a@correo.ve", "Código de Artículos", "C:\\Rep\\ventas.pdf\r\nC\xF3" "digo de Art\xED" "culos\r\nC\xF3"
       "digo de Art\xED" "culos\r\na@correo.ve\r\n"},
  };
  for (const TCase& c : cases) {
    std::string seen;
    const bool sent = EnviarCorreo(c.Recipients, "C:\\Rep\\", "ventas.pdf", c.Caption, [&](const std::string& path) {
      seen = path;
      return 0;
    });
    EXPECT_TRUE(sent) << c.Name;
    EXPECT_EQ(seen, folder_ / "Empre001/Reports/CONFIGEMAIL3.CFG") << c.Name;
    // All cases write the same user's file, so the shorter second text also shows that nothing of
    // the first is left behind.
    EXPECT_EQ(Request(), c.Expected) << c.Name;
  }
}

TEST_F(EmailRequestFileTest, OneFilePerUserOverwrittenByTheNextDispatch) {
  const auto ok = [](const std::string&) { return 0; };
  EnviarCorreo("a@correo.ve;b@correo.ve", "/r/", "uno.txt", "Uno", ok);
  EnviarCorreo("c@correo.ve", "/r/", "dos.txt", "Dos", ok);
  EXPECT_EQ(Request(), "/r/dos.txt\r\nDos\r\nDos\r\nc@correo.ve\r\n");
  // A new user code changes the file name, so user 3's request must still be there, unchanged,
  // after this dispatch.
  SessionUser().UserCode = "12";
  EnviarCorreo("d@correo.ve", "/r/", "tres.txt", "Tres", ok);
  EXPECT_EQ(Request("12"), "/r/tres.txt\r\nTres\r\nTres\r\nd@correo.ve\r\n");
  EXPECT_EQ(Request("3"), "/r/dos.txt\r\nDos\r\nDos\r\nc@correo.ve\r\n");
}

// Only code 0 counts as sent. Another code, an exception and a missing library all give false, and
// none of them reaches the caller as an error.
TEST_F(EmailRequestFileTest, TheLibrarysCodeAndExceptionsDecideTheResult) {
  EXPECT_TRUE(EnviarCorreo("a@correo.ve", "/r/", "f.txt", "C", [](const std::string&) { return 0; }));
  EXPECT_FALSE(EnviarCorreo("a@correo.ve", "/r/", "f.txt", "C", [](const std::string&) { return 3; }));
  EXPECT_FALSE(EnviarCorreo("a@correo.ve", "/r/", "f.txt", "C",
                            [](const std::string&) -> int { throw std::runtime_error("falla"); }));
  EXPECT_FALSE(EnviarCorreo("a@correo.ve", "/r/", "f.txt", "C", nullptr));
}

TEST_F(EmailRequestFileTest, AFileThatCannotBeWrittenRaisesToTheCaller) {
  // SetUp does not create this folder, so opening the request file fails.
  FolderSettings().DirectorioReportes = "NoExiste\\";
  bool called = false;
  EXPECT_THROW(EnviarCorreo("a@correo.ve", "/r/", "f.txt", "C",
                            [&](const std::string&) {
                              called = true;
                              return 0;
                            }),
               ErrorHandles);
  // The library must not be called when there is no new request for it to read.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tarvel::shell
