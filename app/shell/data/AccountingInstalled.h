#pragma once
// Where the logged-in company meets the accounting package: the package's
// company data folder, and whether the package is installed there.
//
// Threads: any (reads the folder settings only).

#include <string>

namespace tarvel::shell {

// DirectorioContable + EmpresaContable + "DATA\" (path text; relative to
// the current folder while the log-in's accounting settings are empty).
std::string AccountingDataFolder();

// Whether the package is installed: its chart of accounts ("k7CCuentas"
// with the table extension) exists in AccountingDataFolder().
bool AccountingInstalled();

}  // namespace tarvel::shell
