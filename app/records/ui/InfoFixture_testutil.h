#pragma once
// The information window's test company: a copy of the demo company whose
// clients table is replaced by one with a field of every kind the window
// formats (text, whole number, real, date, boolean, a look-up code, a coded
// choice) and Count clients, a zones table for the look-up, the clients'
// field configuration row of the look-up and a general clients layout
// "FMASTER04.SYS". The program's formats (InstallUserFormats) are in place
// for the test's length. The company is made once for every test program of
// the build and copied for each test, as the demo company is.
//
// Client n (1-based) has code "C" + n in four digits, name Names[n % 20] +
// " " + Surnames[(n / 20) % 10] + " " + n, number n, balance n x 1.5, date
// 1 January 2020 + n days, zone "01", "02" or, every 7th, "99" (missing
// from the zones table), type n % 2 and active when n is even.

#include <string>
#include <vector>

#include "app/records/ui/LoadModule.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records::testing {

class InfoFixture : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  static std::string Code(int n);
  static std::string Name(int n);
  static double DateOf(int n);
  static const std::vector<std::string>& Names();
  static const std::vector<std::string>& Surnames();

  // Path text of the company data folder and of the user configuration
  // folder (both end in "\").
  std::string DataFolder() const;
  std::string FormsFolder() const;
  // Writes a text file (UTF-8 given, Windows-1252 written, CR LF lines).
  void WriteText(const std::string& PathText, const std::vector<std::string>& Lines);
  // Appends clients First..Last to the clients table.
  void AddClients(int First, int Last);
  // Loads the clients layout into Module (configuration table, window).
  void LoadLayout(TLoadModule& Module, QWidget* Window);

  TTarvelTable clients{nullptr};
  TTarvelTable config{nullptr};
  static constexpr int Count = 1000;

 private:
  // Makes the company in the folder of path text BaseText (a copy of the
  // demo company), with the folder settings pointing at it.
  static void MakeCompany(const std::string& BaseText);
  static void AppendClients(TTarvelTable& Table, int First, int Last);

  TFormatSettings FSavedFormats;
};

}  // namespace tarvel::records::testing
