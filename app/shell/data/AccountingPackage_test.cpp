/*
 * Checks the package maker by writing packages under the fixture's folder and reading the tables
 * back as plain text rows. The first test covers the contents, the settings and repeated runs on
 * one root; the second changes the settings alone to see when the chart of accounts is found. Both
 * change the shared FolderSettings.
 */
#include "app/shell/data/AccountingPackage.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

class AccountingPackageTest : public testing::DemoCompanyFixture {
 protected:
  // The rows of a table of the package (path text folder under the copy).
  std::vector<std::string> PackageRows(const std::string& Folder, const std::string& File) {
    TTarvelTable t(nullptr);
    // The folder path itself serves as the database name, and no session name is set, so the rows
    // are read apart from the maker's session.
    t.SetDatabaseName(Base() + Folder);
    t.SetTableName(File);
    t.Open();
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row = t.FieldByName("CODIGO")->AsString() + " " + t.FieldByName("DESCRIPCION")->AsString();
      // Not every table has MOVIMIENTO, hence FindField and its null test. An account reads "401
      // Ventas G"; a document type is just code and description.
      if (const auto* f = t.FindField("MOVIMIENTO")) row += f->AsBoolean() ? " M" : " G";
      rows.push_back(row);
    }
    t.Close();
    return rows;
  }
};

TEST_F(AccountingPackageTest, MakesTheCompanyFileAndTheCompanysTables) {
  MakeAccountingPackage(Native("Conta"));
  UseAccountingPackage(Base() + "Conta\\");
  EXPECT_EQ(FolderSettings().CodigoEmpresaContable, "EMP1");
  EXPECT_EQ(FolderSettings().EmpresaContable, "CONTAB\\");
  TSistemaFiles files(nullptr);
  // The mask "9.99.999" comes back with its points replaced by "-", the separator that the stored
  // "2" stands for.
  EXPECT_EQ(files.GetAccountFormat(), "9-99-999");

  const std::vector<std::string> accounts = PackageRows("Conta\\CONTAB\\DATA\\", "k7CCuentas.DAT");
  ASSERT_EQ(accounts.size(), DemoAccountingPackage().Cuentas.size());
  EXPECT_EQ(accounts.front(), "1 ACTIVO G");
  EXPECT_NE(std::find(accounts.begin(), accounts.end(), "101001 Caja Principal M"), accounts.end());
  EXPECT_NE(std::find(accounts.begin(), accounts.end(), "401 Ventas G"), accounts.end());
  EXPECT_EQ(PackageRows("Conta\\CONTAB\\DATA\\", "k7CCostos.DAT").size(), DemoAccountingPackage().Costos.size());
  // The demo list starts with CD, but rows come back in the table's order, where CC is first.
  EXPECT_EQ(PackageRows("Conta\\CONTAB\\DATA\\", "k7CDocumentos.DAT").front(), "CC Comprobante de Compras");
  EXPECT_TRUE(PackageRows("Conta\\CONTAB\\DATA\\", "k7CAuxiliares.DAT").empty());

  // A second run adds nothing; a package of other rows only fills what is
  // missing.
  TAccountingPackage other = DemoAccountingPackage();
  // Same root and company code but another folder: the data tables are new, while the company file
  // already exists.
  other.CompanyFolder = "OTRA";
  other.Cuentas = {{"9", "Única", true}};
  MakeAccountingPackage(Native("Conta"));
  MakeAccountingPackage(Native("Conta"), other);
  EXPECT_EQ(PackageRows("Conta\\CONTAB\\DATA\\", "k7CCuentas.DAT").size(), accounts.size());
  EXPECT_EQ(PackageRows("Conta\\OTRA\\DATA\\", "k7CCuentas.DAT"), (std::vector<std::string>{"9 Única M"}));
  // Still the row of the first run, since the maker fills only empty tables.
  EXPECT_EQ(PackageRows("Conta\\DataSistema\\", "k7CEmpresas.DAT").size(), 1u);
}

// The installed test looks for the chart in the company folder the log-in's
// accounting settings name.
TEST_F(AccountingPackageTest, InstalledWhereTheLogInsSettingsFindTheChart) {
  MakeAccountingPackage(Native("Conta"));
  // The first case matches the package made above; the second changes only the company folder, the
  // third only the root.
  struct TCase {
    std::string Root, Company;
    bool Installed;
  } cases[] = {{Base() + "Conta\\", "CONTAB\\", true},
               {Base() + "Conta\\", "OTRA\\", false},
               {Base() + "Ninguna\\", "CONTAB\\", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Root + c.Company);
    // Set directly instead of through UseAccountingPackage, so that root and company can vary
    // independently.
    FolderSettings().DirectorioContable = c.Root;
    FolderSettings().EmpresaContable = c.Company;
    EXPECT_EQ(AccountingDataFolder(), c.Root + c.Company + "DATA\\");
    EXPECT_EQ(AccountingInstalled(), c.Installed);
  }
}

}  // namespace
}  // namespace tarvel::shell
