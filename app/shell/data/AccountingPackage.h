#pragma once
// A small accounting package for tests and the demo company.
//
// The accounting package is a separate product that keeps its data in its
// own folders; this program only reads its company file, its chart of
// accounts, cost centres and document types, and adds third parties. The
// maker writes, under a root folder (what a log-in record's
// "Directorio_Contabilidad" names):
//
//   DataSistema\k7CEmpresas.DAT        one row: the company code, the
//                                      account mask and its separator
//   <company folder>\DATA\k7CCuentas.DAT    group and movement accounts
//   <company folder>\DATA\k7CCostos.DAT     cost centres
//   <company folder>\DATA\k7CDocumentos.DAT document types
//   <company folder>\DATA\k7CAuxiliares.DAT third parties (no rows)
//
// with the fields of their TableLayouts entries (folder Accounting). A
// log-in record whose "Code_Empresa" is the company code + "-" + the
// company folder ("EMP1-CONTAB") points at it.
//
// Run again on the same root it creates only the missing tables and writes
// rows only into tables that hold none. Activates the engine when it is
// not; uses a session of its own. Raises ETarvelEngineError or the
// dataset's errors.

#include <string>
#include <utility>
#include <vector>

namespace tarvel::shell {

struct TAccountingRow {
  TAccountingRow(std::string C, std::string D, bool M = false, std::string G = {})
      : Codigo(std::move(C)), Descripcion(std::move(D)), Movimiento(M), Grupo(std::move(G)) {}
  std::string Codigo;  // stored without the mask's separators
  std::string Descripcion;
  bool Movimiento = false;  // cost centres and accounts; documents: unused
  std::string Grupo;        // cost centres: CGRUPO
};

struct TAccountingPackage {
  std::string CompanyCode = "EMP1";
  std::string CompanyFolder = "CONTAB";  // without delimiter
  std::string FormatoCuenta = "9.99.999";
  std::string Separador = "2";  // '2': '-'
  std::vector<TAccountingRow> Cuentas;
  std::vector<TAccountingRow> Costos;
  std::vector<TAccountingRow> Documentos;
};

// The demo package (the rows listed in AccountingPackage.cpp): accounts
// "1" .. "501001" of a six-digit chart with mask "9.99.999", the movement
// accounts among them at the third level.
const TAccountingPackage& DemoAccountingPackage();

// The folder of the demo package in the installation folder (path text,
// relative) and the demo user's "Code_Empresa".
inline constexpr const char* kDemoAccountingFolder = "Contabilidad\\";
inline constexpr const char* kDemoAccountingCompany = "EMP1-CONTAB";

// Makes the package under the native folder Root (created when missing).
void MakeAccountingPackage(const std::string& Root, const TAccountingPackage& Package = DemoAccountingPackage());

// Sets the accounting settings as a log-in with the package does:
// DirectorioContable := RootPathText (ending in "\"), CodigoEmpresaContable,
// EmpresaContable := company folder + "\", and empties the cached account
// mask.
void UseAccountingPackage(const std::string& RootPathText,
                          const TAccountingPackage& Package = DemoAccountingPackage());

}  // namespace tarvel::shell
