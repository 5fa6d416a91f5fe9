#pragma once
// A copy of the demo company as the installation folder of one test: the
// test runs with the copy as its current folder (as the program does), a
// central data module of its own, the Qt application on the offscreen
// platform, and no dialogs or header texts left behind.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell::testing {

// Starts the server host Program on 127.0.0.1 with its settings,
// configuration and log files in Folder (ports chosen by the system when
// MainPort and AdminPort are 0 on entry, else those again, as after a
// restart), the given administrator password and the company's remote
// transport key. Sets Server and the two ports; false when it did not start
// within 20 s.
bool StartCompanyServer(const std::string& Program, const std::filesystem::path& Folder,
                        const std::string& AdminPassword, pid_t& Server, std::int32_t& MainPort,
                        std::int32_t& AdminPort);
// The lines of that server's log file holding Text.
int CountServerLogLines(const std::filesystem::path& Folder, const std::string& Text);
// Adds the four databases the program binds in client/server mode to the
// server on 127.0.0.1:AdminPort (its administrator "Admin" with
// AdminPassword), over the company copy at Base: data, annulments and cash
// history on its data folder, configuration on its system folder.
void AddCompanyServerDatabases(const std::string& Base, std::int32_t AdminPort, const std::string& AdminPassword);
// Switches the company record of the copy at Base to the server on
// 127.0.0.1:MainPort, as the company file window leaves it: the server's
// administrator and Password (stored scrambled), a 60 s time-out.
void SetCompanyThroughServer(const std::string& Base, std::int32_t MainPort, const std::string& Password);

// Another copy of the program on the same server (127.0.0.1:Port, its
// administrator "Admin" with Password): a session "OtraCopia" of its own
// with the company's data database "OtraCopiaDatos". Throws when the
// server refuses the session.
class TOtherCopy {
 public:
  TOtherCopy(std::int32_t Port, const std::string& Password);
  ~TOtherCopy();
  TOtherCopy(const TOtherCopy&) = delete;
  TOtherCopy& operator=(const TOtherCopy&) = delete;
  // Opens the data database's file TableName as Table in this copy.
  void Open(TTarvelTable& Table, const std::string& TableName);
  // Closes the database and ends the session (also on destruction).
  void Close();

 private:
  TTarvelSession session;
  TTarvelDatabase database;
};

class CompanyFixture : public DemoCompanyFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the copy's company file alone, runs Change on its first row in
  // edit state and posts it.
  void EditCompanyRow(const std::function<void(TTarvelTable&)>& Change);
  // Runs Read on the first row of the copy's company file.
  void ReadCompanyRow(const std::function<void(TTarvelTable&)>& Read);

  // Saves a picture of Window in the test build folder's "screens".
  void SavePicture(QWidget& Window, const QString& Name);

  std::unique_ptr<TSistemaFiles> files;

 private:
  std::string FSavedFolder;
  TCompanyHeader FSavedHeader;
  TSessionUser FSavedUser;
  TSessionSettings FSavedSession;
};

}  // namespace tarvel::shell::testing
