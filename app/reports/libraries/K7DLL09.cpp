// The bank reports library. Block: app/reports/core/BankReportBlock.h (the
// same offsets).
//
// Report 1, bank transactions: the Stransbanco rows of the accounts in the
// range (FB_NOCUENTA, or FB_DESCRIPCION in description order; status by
// FB_STATUS; the currency by FB_MONEDA), or, grouped by beneficiaries
// (18978 "1"), of the beneficiaries in the range (FBB_CODIGO or
// FBB_DESCRIPCION, rows by FTB_CODEBENEFICIARIO); one group per account or
// beneficiary with date, kind, document, beneficiary, concept, debits,
// credits and the running balance of the listed rows.
// Report 5, the bank book: per account, the opening balance of its
// "INICIO" row, then its other rows by date with the running balance.
// Report 3, by concept: the concepts in the range (FBC_CODIGO or
// FBC_DESCRIPCION, type FBC_TIPOCONCEPTO at 10268, category FBC_CATEGORIA
// at 10524), or in accounting mode (concepts not kept apart, 18210 digit 0,
// and the package's "k7CCuentas" present) the package's accounts (CODIGO,
// DESCRIPCION); a row's concept is its FTB_CODECONCEPTO. "Detallar
// Transacciones" (10012 digit 0) lists the rows of each concept, else one
// line per concept; "Agrupar por Categoria" (10012 digit 1) groups the
// concepts by category.
//
// Every report keeps the rows that pass the filter: kind (FTB_TIPO among
// the six digits at 20014), dates (FTB_FECHA within 16162-16930 as the
// block's date format reads them), reconciliation status (20270, below),
// concept and beneficiary (the picked code against FTB_CODECONCEPTO and
// FTB_CODEBENEFICIARIO, or without a code the typed text within
// FTB_CONCEPTO and FTB_BENEFICIARIO, letter case ignored), document
// (FTB_DOCUMENTO), amount (FTB_MONTO against 9756 by the comparison at
// 21806; an amount of 0 does not filter), user (FTB_USUARIO), supplier
// (FTB_CODEPROVEEDOR), classification (FTB_CLASIFICACION against
// FCL_CODIGO) and cost centre (FTB_CENTROCOSTO). Rows marked "X" in
// FTB_STATUS do not count, except the opening row of the bank book.
//
// Reconciliation status of a row: reconciled when FTB_NUMEROCONCILIACION
// is above 0; otherwise deferred while FTB_STATUSLIBERACION is set (not yet
// released), in transit when released later than made (FTB_FECHALIBERACION
// after FTB_FECHA), pre-reconciled when released by the day it was made.
// "No Conciliadas" are all rows not reconciled; "Todas" every row.
//
// Kinds (FTB_TIPO): 0 cheque, 1 debit note, 2 deposit, 3 credit note,
// 4 bank debit, 5 transfer; 0 and 1 take money out (debits), the others
// put it in (credits).
// Report group 8 (banks) for the margins files.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/reports/libraries/LibrarySupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FileOps.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/os/PathText.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace {

using namespace tarvel;
using reports::libraries::DateText;

alignas(8) std::uint8_t GBlock[suite::kRegDllDataSize];

namespace O {
constexpr std::size_t DirectorioContable = 3328, EmpresaContable = 3584, Desde = 8465, Hasta = 8721, Activos = 8977,
                      Orden = 9233, Monto = 9756, Opciones = 10012, TipoIndice = 10268, Categoria = 10524,
                      TituloCodigo = 12322, TituloNombre = 12578, Usuario = 13090, Concepto = 13602,
                      Beneficiario = 14626, UsuarioCodigo = 15394, FechaDesde = 16162, ConceptoCodigo = 16418,
                      Moneda = 16674, FechaHasta = 16930, BeneficiarioCodigo = 17442, Separados = 18210,
                      Agrupado = 18978, MonedaCodigo = 19242, Tipos = 20014, Status = 20270, Documento = 20782,
                      Clasificacion = 21038, TipoMonto = 21806, Proveedor = 22066, Centro = 22578,
                      FechaMesPrimero = 12064;
}
constexpr int kGroupBanks = 8;

const char* KindLabel(int Kind) {
  static const char* const kLabels[] = {"CH", "ND", "DP", "NC", "DB", "TR"};
  return Kind >= 0 && Kind <= 5 ? kLabels[Kind] : "";
}


struct TBankRow {
  std::string Banco;
  int Autoinc = 0;
  int Tipo = 0;
  double Fecha = 0, Liberacion = 0;
  std::string Documento, Beneficiario, CodeBeneficiario, Concepto, CodeConcepto, Status;
  suite::Currency Monto = 0;
  int Conciliacion = 0;
  bool Diferida = false;
  // Signed: debits (types 0 and 1) negative.
  suite::Currency Signed() const { return Tipo == 0 || Tipo == 1 ? -Monto : Monto; }
};

struct TBankChoices {
  std::string Desde, Hasta, Activos, Tipos, Documento, Usuario, Proveedor, Centro, Clasificacion, Categoria;
  std::string ConceptoCodigo, ConceptoTexto, BeneficiarioCodigo, BeneficiarioTexto, Opciones;
  int Orden = 0, Status = 5, TipoMonto = 0, Agrupado = 0, TipoIndice = -1;
  bool ConMonto = false, ConMoneda = false;
  suite::Currency Monto = 0;
  std::int32_t Moneda = 0;
  double FechaDesde = 0, FechaHasta = 0;
  bool Contable = false;
};

// A slot the window leaves alone keeps the bytes GetDllData put there
// (ResetLibraryBlock): such a slot reads as not given.
std::string Optional(const suite::TRegDllData& block, std::size_t At) {
  for (std::size_t i = At; i < At + suite::kTextSlot; ++i)
    if (GBlock[i] != suite::LibraryOwnByte(i)) return block.ReadText(At);
  return {};
}

TBankChoices ReadBankChoices(const suite::TRegDllData& block) {
  TBankChoices c;
  c.Desde = reports::libraries::Lower(block.ReadText(O::Desde));
  c.Hasta = reports::libraries::Lower(block.ReadText(O::Hasta));
  c.Activos = block.ReadText(O::Activos);
  c.Orden = block.ReadByte(O::Orden);
  c.Tipos = block.ReadText(O::Tipos);
  const bool monthFirst = block.ReadByte(O::FechaMesPrimero) == 1;
  c.FechaDesde = reports::libraries::DateOf(block.ReadText(O::FechaDesde), monthFirst);
  c.FechaHasta = reports::libraries::DateOf(block.ReadText(O::FechaHasta), monthFirst);
  c.Status = std::atoi(block.ReadText(O::Status).c_str());
  c.Documento = block.ReadText(O::Documento);
  double amount = 0;
  if (TryStrToFloat(block.ReadText(O::Monto), amount, GetFormatSettings().DecimalSeparator) && amount != 0) {
    c.ConMonto = true;
    c.Monto = static_cast<suite::Currency>(std::llround(amount * 10000.0));
  }
  c.TipoMonto = block.ReadInt32(O::TipoMonto);
  // The user, concept and beneficiary pairs count only where the window
  // wrote their text.
  if (!Optional(block, O::Usuario).empty()) c.Usuario = Optional(block, O::UsuarioCodigo);
  c.ConceptoTexto = reports::libraries::Lower(Optional(block, O::Concepto));
  if (!c.ConceptoTexto.empty()) c.ConceptoCodigo = Optional(block, O::ConceptoCodigo);
  c.BeneficiarioTexto = reports::libraries::Lower(Optional(block, O::Beneficiario));
  if (!c.BeneficiarioTexto.empty()) c.BeneficiarioCodigo = Optional(block, O::BeneficiarioCodigo);
  c.Proveedor = block.ReadText(O::Proveedor);
  c.Centro = block.ReadText(O::Centro);
  c.Clasificacion = Optional(block, O::Clasificacion);
  c.Agrupado = std::atoi(block.ReadText(O::Agrupado).c_str());
  c.Opciones = block.ReadText(O::Opciones);
  const std::string type = block.ReadText(O::TipoIndice);
  if (!type.empty()) c.TipoIndice = std::atoi(type.c_str());
  c.Categoria = block.ReadText(O::Categoria);
  c.ConMoneda = !block.ReadText(O::Moneda).empty();
  c.Moneda = block.ReadInt32(O::MonedaCodigo);
  return c;
}

bool StatusPasses(const TBankRow& r, int Status) {
  const bool reconciled = r.Conciliacion > 0;
  switch (Status) {
    case 0: return !reconciled && !r.Diferida && r.Liberacion <= r.Fecha;
    case 1: return reconciled;
    case 2: return !reconciled;
    case 3: return !reconciled && r.Diferida;
    case 4: return !reconciled && !r.Diferida && r.Liberacion > r.Fecha;
    default: return true;
  }
}

bool AmountPasses(suite::Currency Value, const TBankChoices& c) {
  if (!c.ConMonto) return true;
  switch (c.TipoMonto) {
    case 1: return Value >= c.Monto;
    case 2: return Value <= c.Monto;
    case 3: return Value != c.Monto;
    default: return Value == c.Monto;
  }
}

// Whether the row passes the filter (the opening row of the bank book is
// not asked).
bool RowPasses(TTarvelTable& t, const TBankRow& r, const TBankChoices& c) {
  if (r.Status == "X") return false;
  if (!reports::libraries::Digit(c.Tipos, static_cast<std::size_t>(r.Tipo))) return false;
  if (c.FechaDesde != 0 && r.Fecha < c.FechaDesde) return false;
  if (c.FechaHasta != 0 && r.Fecha > c.FechaHasta) return false;
  if (!StatusPasses(r, c.Status)) return false;
  if (!c.ConceptoCodigo.empty()) {
    if (r.CodeConcepto != c.ConceptoCodigo) return false;
  } else if (!c.ConceptoTexto.empty() && reports::libraries::Lower(r.Concepto).find(c.ConceptoTexto) == std::string::npos) {
    return false;
  }
  if (!c.BeneficiarioCodigo.empty()) {
    if (r.CodeBeneficiario != c.BeneficiarioCodigo) return false;
  } else if (!c.BeneficiarioTexto.empty() &&
             reports::libraries::Lower(r.Beneficiario).find(c.BeneficiarioTexto) == std::string::npos) {
    return false;
  }
  if (!c.Documento.empty() && r.Documento != c.Documento) return false;
  if (!AmountPasses(r.Monto, c)) return false;
  if (!c.Usuario.empty() && reports::libraries::FieldText(t, "FTB_USUARIO") != c.Usuario) return false;
  if (!c.Proveedor.empty() && reports::libraries::FieldText(t, "FTB_CODEPROVEEDOR") != c.Proveedor) return false;
  if (!c.Centro.empty() && reports::libraries::FieldText(t, "FTB_CENTROCOSTO") != c.Centro) return false;
  if (!c.Clasificacion.empty() && reports::libraries::FieldText(t, "FTB_CLASIFICACION") != c.Clasificacion) return false;
  return true;
}

TBankRow ReadRow(TTarvelTable& t) {
  TBankRow r;
  r.Banco = t.FieldByName("FTB_BANCO")->AsString();
  r.Autoinc = t.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  r.Tipo = t.FieldByName("FTB_TIPO")->AsInteger();
  r.Fecha = t.FieldByName("FTB_FECHA")->AsDateTime();
  r.Liberacion = t.FieldByName("FTB_FECHALIBERACION")->AsDateTime();
  r.Documento = t.FieldByName("FTB_DOCUMENTO")->AsString();
  r.Beneficiario = t.FieldByName("FTB_BENEFICIARIO")->AsString();
  r.CodeBeneficiario = reports::libraries::FieldText(t, "FTB_CODEBENEFICIARIO");
  r.Concepto = t.FieldByName("FTB_CONCEPTO")->AsString();
  r.CodeConcepto = reports::libraries::FieldText(t, "FTB_CODECONCEPTO");
  r.Status = t.FieldByName("FTB_STATUS")->AsString();
  r.Monto = t.FieldByName("FTB_MONTO")->AsCurrency();
  if (data::TField* f = t.FindField("FTB_NUMEROCONCILIACION")) r.Conciliacion = f->AsInteger();
  r.Diferida = t.FieldByName("FTB_STATUSLIBERACION")->AsBoolean();
  return r;
}

struct TBankData {
  std::vector<TBankRow> Rows;     // the rows that pass the filter, in table order
  std::map<std::string, TBankRow> Openings;  // the "INICIO" row of each account
};

TBankData ReadTransactions(shell::TSistemaFiles& files, const suite::TReportBlock& b, const TBankChoices& c) {
  TBankData d;
  TTarvelTable t(nullptr);
  files.OpenTable(&t, "Stransbanco.DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
  for (t.First(); !t.Eof(); t.Next()) {
    const TBankRow r = ReadRow(t);
    if (r.Documento == "INICIO" && !d.Openings.count(r.Banco)) d.Openings[r.Banco] = r;
    if (RowPasses(t, r, c)) d.Rows.push_back(r);
  }
  t.Close();
  return d;
}

bool InRange(const std::string& Key, const TBankChoices& c) {
  const std::string k = reports::libraries::Lower(Key);
  return (c.Desde.empty() || k >= c.Desde) && (c.Hasta.empty() || k <= c.Hasta);
}

struct TEntity {
  std::string Code, Name, Category;
  int Tipo = 0;
};

// The accounts or beneficiaries of the range, in the order's index order.
std::vector<TEntity> Entities(shell::TSistemaFiles& files, const suite::TReportBlock& b, const TBankChoices& c,
                              bool Beneficiaries) {
  std::vector<TEntity> out;
  TTarvelTable t(nullptr);
  const char* code = Beneficiaries ? "FBB_CODIGO" : "FB_NOCUENTA";
  const char* name = Beneficiaries ? "FBB_DESCRIPCION" : "FB_DESCRIPCION";
  files.OpenTable(&t, Beneficiaries ? "Sbeneficiario.DAT" : "Sbancos.DAT", b.DirectorioBase + b.DirectorioDatos,
                  nullptr, true);
  if (c.Orden == 1) t.SetIndexName(Beneficiaries ? "FBB_KEYDESCRIPCION" : "FB_KEYNOMBRE");
  for (t.First(); !t.Eof(); t.Next()) {
    TEntity e{t.FieldByName(code)->AsString(), t.FieldByName(name)->AsString(), "", 0};
    if (!InRange(c.Orden == 1 ? e.Name : e.Code, c)) continue;
    if (!Beneficiaries) {
      if (!reports::libraries::Digit(c.Activos, 2)) {
        const bool active = t.FieldByName("FB_STATUS")->AsBoolean();
        if (!(active ? reports::libraries::Digit(c.Activos, 0) : reports::libraries::Digit(c.Activos, 1))) continue;
      }
      if (c.ConMoneda && reports::libraries::FieldText(t, "FB_MONEDA") != std::to_string(c.Moneda)) continue;
    }
    out.push_back(e);
  }
  t.Close();
  return out;
}

suite::TReportListing BaseListing(shell::TSistemaFiles& files, const suite::TReportBlock& b,
                                  const suite::TRegDllData& block) {
  suite::TReportListing l;
  l.Title = b.Title;
  l.Company = suite::CompanyLines(b);
  l.BoldTitles = b.BoldEncabezados;
  l.Logo = reports::libraries::CompanyLogo();
  l.Criteria.push_back("Desde el " + block.ReadText(O::FechaDesde) + " hasta el " + block.ReadText(O::FechaHasta));
  const TBankChoices c = ReadBankChoices(block);
  if (!c.Desde.empty()) l.Criteria.push_back("Desde : " + block.ReadText(O::Desde));
  if (!c.Hasta.empty()) l.Criteria.push_back("Hasta : " + block.ReadText(O::Hasta));
  return l;
}

suite::TListingRow TransactionRow(const std::string& Group, const TBankRow& r, suite::Currency Balance) {
  suite::TListingRow row;
  row.Group = Group;
  row.Text = {DateText(r.Fecha), KindLabel(r.Tipo), r.Documento, r.Beneficiario, r.Concepto, "", "", ""};
  const suite::Currency s = r.Signed();
  row.Amount = {0, 0, 0, 0, 0, s < 0 ? -s : 0, s > 0 ? s : 0, Balance};
  return row;
}

std::vector<suite::TListingColumn> TransactionColumns(int Decimals) {
  return {{"Fecha", 10},
          {"Tipo", 4},
          {"Documento", 12},
          {"Beneficiario", 20},
          {"Concepto", 20},
          {"Débitos", 12, true, Decimals, true},
          {"Créditos", 12, true, Decimals, true},
          {"Saldo", 13, true, Decimals, false}};
}

suite::TReportListing TransactionsListing(const suite::TReportBlock& b, const suite::TRegDllData& block, bool Book) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  const TBankChoices c = ReadBankChoices(block);
  suite::TReportListing l = BaseListing(files, b, block);
  l.Columns = TransactionColumns(b.DecimalesDefecto);
  const bool beneficiaries = !Book && c.Agrupado == 1;
  l.GroupCaption = beneficiaries ? "Beneficiario : " : "Cuenta : ";
  const TBankData d = ReadTransactions(files, b, c);
  for (const TEntity& e : Entities(files, b, c, beneficiaries)) {
    const std::string group = e.Code + " " + e.Name;
    std::vector<TBankRow> rows;
    for (const TBankRow& r : d.Rows)
      if ((beneficiaries ? r.CodeBeneficiario : r.Banco) == e.Code && !(Book && r.Documento == "INICIO"))
        rows.push_back(r);
    suite::Currency balance = 0;
    if (Book) {
      const auto opening = d.Openings.find(e.Code);
      if (opening != d.Openings.end()) balance = opening->second.Tipo > 1 ? opening->second.Monto : -opening->second.Monto;
      std::stable_sort(rows.begin(), rows.end(), [](const TBankRow& x, const TBankRow& y) { return x.Fecha < y.Fecha; });
      suite::TListingRow first;
      first.Group = group;
      first.Text = {"", "", "INICIO", "Saldo inicial", "", "", "", ""};
      first.Amount = {0, 0, 0, 0, 0, 0, 0, balance};
      l.Rows.push_back(first);
    } else if (rows.empty()) {
      continue;
    }
    for (const TBankRow& r : rows) {
      balance += r.Signed();
      l.Rows.push_back(TransactionRow(group, r, balance));
    }
  }
  return l;
}

suite::TReportListing ConceptsListing(const suite::TReportBlock& b, const suite::TRegDllData& block) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  TBankChoices c = ReadBankChoices(block);
  suite::TReportListing l = BaseListing(files, b, block);
  const std::string accounting =
      block.ReadText(O::DirectorioContable) + block.ReadText(O::EmpresaContable) + "DATA\\";
  c.Contable = block.ReadText(O::Separados).substr(0, 1) != "1" &&
               os::FileExists(os::NativePathFromUtf8(accounting + "k7CCuentas.DAT"));
  const bool detail = reports::libraries::Digit(c.Opciones, 0), byCategory = !c.Contable && reports::libraries::Digit(c.Opciones, 1);
  // The concepts (or accounts) of the range.
  std::vector<TEntity> concepts;
  {
    TTarvelTable t(nullptr);
    if (c.Contable) {
      files.OpenTable(&t, "k7CCuentas.DAT", accounting, nullptr, true);
    } else {
      files.OpenTable(&t, "Sconceptos.DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
      if (c.Orden == 1) t.SetIndexName("FBC_KEYDESCRIPCION");
    }
    for (t.First(); !t.Eof(); t.Next()) {
      TEntity e;
      e.Code = t.FieldByName(c.Contable ? "CODIGO" : "FBC_CODIGO")->AsString();
      e.Name = t.FieldByName(c.Contable ? "DESCRIPCION" : "FBC_DESCRIPCION")->AsString();
      if (!InRange(c.Orden == 1 ? e.Name : e.Code, c)) continue;
      if (!c.Contable) {
        e.Category = t.FieldByName("FBC_CATEGORIA")->AsString();
        e.Tipo = t.FieldByName("FBC_TIPOCONCEPTO")->AsInteger();
        if (c.TipoIndice >= 0 && e.Tipo != c.TipoIndice) continue;
        if (!c.Categoria.empty() && reports::libraries::Lower(e.Category) != reports::libraries::Lower(c.Categoria)) continue;
      }
      concepts.push_back(e);
    }
    t.Close();
  }
  if (c.Contable && c.Orden == 1)
    std::stable_sort(concepts.begin(), concepts.end(), [](const TEntity& x, const TEntity& y) { return x.Name < y.Name; });
  if (byCategory)
    std::stable_sort(concepts.begin(), concepts.end(),
                     [](const TEntity& x, const TEntity& y) { return x.Category < y.Category; });
  const TBankData d = ReadTransactions(files, b, c);
  const int decimals = b.DecimalesDefecto;
  if (detail) {
    l.Columns = TransactionColumns(decimals);
    l.GroupCaption = c.Contable ? "Cuenta : " : "Concepto : ";
  } else {
    l.Columns = {{"Código", 14}, {"Descripción", 30}, {"Operaciones", 6, true, 0, true},
                 {"Débitos", 12, true, decimals, true}, {"Créditos", 12, true, decimals, true},
                 {"Saldo", 13, true, decimals, true}};
    if (byCategory) l.GroupCaption = "Categoría : ";
  }
  for (const TEntity& e : concepts) {
    std::vector<TBankRow> rows;
    for (const TBankRow& r : d.Rows)
      if (r.CodeConcepto == e.Code) rows.push_back(r);
    if (rows.empty()) continue;
    if (detail) {
      const std::string group = (byCategory ? e.Category + " / " : std::string()) + e.Code + " " + e.Name;
      suite::Currency balance = 0;
      for (const TBankRow& r : rows) {
        balance += r.Signed();
        l.Rows.push_back(TransactionRow(group, r, balance));
      }
    } else {
      suite::Currency debits = 0, credits = 0;
      for (const TBankRow& r : rows) (r.Signed() < 0 ? debits : credits) += r.Monto;
      suite::TListingRow row;
      row.Group = byCategory ? e.Category : "";
      row.Text = {e.Code, e.Name, "", "", "", ""};
      row.Amount = {0, 0, static_cast<suite::Currency>(rows.size()) * 10000, debits, credits, credits - debits};
      l.Rows.push_back(row);
    }
  }
  return l;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  suite::ResetLibraryBlock(GBlock);
  *Block = GBlock;
}

extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t Report,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  reports::libraries::RunLibraryReport("K7DLL09", GBlock, MainWindow, Report, Mode, Flag, kGroupBanks,
                                       [Report](const suite::TReportBlock& b, const suite::TRegDllData& block,
                                                std::int32_t) {
                                         if (Report == 3) return ConceptsListing(b, block);
                                         return TransactionsListing(b, block, Report == 5);
                                       });
}
