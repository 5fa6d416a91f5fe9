#include "app/maintenance/core/SystemCheck.h"

#include <cctype>
#include <cmath>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::maintenance {

namespace {

// A Currency (value x 10,000) from a real, rounded half to even.
Currency SystemCheckCurrency(double Value) { return static_cast<Currency>(std::nearbyint(Value * 10000.0)); }

std::string SystemCheckFolder() {
  return shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioDatos;
}

std::string SystemCheckFile(const std::string& Base, bool Suffixed) {
  return Base + (Suffixed ? shell::FolderSettings().SufijoTabla : std::string()) +
         shell::FolderSettings().ExtensionTabla;
}

}  // namespace

const std::vector<TMasterTable>& MasterTables() {
  static const std::vector<TMasterTable> list = {
      {"1", "Scategoria", true, "FD_CODIGO", TRecomputation::None},
      {"2", "Szonas", false, "FZ_CODIGO", TRecomputation::None},
      {"3", "Sdepositos", false, "FDP_CODIGO", TRecomputation::None},
      {"4", "Smoneda", false, "FM_CODE", TRecomputation::None},
      {"5", "Svendedores", false, "FV_CODIGO", TRecomputation::None},
      {"6", "Sbancos", false, "FB_NOCUENTA", TRecomputation::None},
      {"7", "Sbeneficiario", false, "FBB_CODIGO", TRecomputation::None},
      {"8", "Sconceptos", false, "FBC_CODIGO", TRecomputation::None},
      {"9", "Sclientes", false, "FC_CODIGO", TRecomputation::Receivables},
      {"A", "Sproveedor", false, "FP_CODIGO", TRecomputation::Payables},
      {"B", "Sinventario", true, "FI_CODIGO", TRecomputation::Stock},
      {"C", "Starjetas", false, "FTJ_CODIGO", TRecomputation::None},
  };
  return list;
}

TSystemCheck::TSystemCheck(shell::TSistemaFiles& Files)
    : FFiles(Files),
      DbFixed(std::make_unique<TTarvelTable>(nullptr)),
      DbTemp(std::make_unique<TTarvelTable>(nullptr)),
      DbDpto(std::make_unique<TTarvelTable>(nullptr)),
      DbAux(std::make_unique<TTarvelTable>(nullptr)),
      DbStock(std::make_unique<TTarvelTable>(nullptr)) {}

TSystemCheck::~TSystemCheck() = default;

void TSystemCheck::OpenShared(TTarvelTable& Table, const std::string& FileName) {
  FFiles.OpenTable(&Table, FileName, SystemCheckFolder(), FFiles.k7DataBaseI, true);
}

void TSystemCheck::ChequearSistema() {
  FCreated = FRefreshed = 0;
  for (const TMasterTable& master : MasterTables()) ChequearArchivo(master);
}

// The master table is read in its key order, which is the order of the
// fixed rows (kind, code) and of the stock rows (4, item): the fixed and
// stock tables are walked in step with it, each on its own cursor, and a
// seek is made only where the walk is not on the record's rows already (a
// missing row, rows of codes the master lacks, a code written in another
// letter case). The rows found are those a key look-up and a key range
// find.
void TSystemCheck::ChequearArchivo(const TMasterTable& Master) {
  struct TCloseAll {
    TSystemCheck& C;
    ~TCloseAll() {
      C.DbFixed->Close();
      C.DbTemp->Close();
      C.DbDpto->Close();
      C.DbAux->Close();
      C.DbStock->Close();
      C.FAuxFile.clear();
    }
  } close{*this};
  OpenShared(*DbFixed, SystemCheckFile("SFixed", true));
  OpenShared(*DbTemp, SystemCheckFile(Master.BaseName, Master.Suffixed));
  OpenShared(*DbDpto, SystemCheckFile("Scategoria", false));
  if (Master.Recomputation == TRecomputation::Stock) OpenShared(*DbStock, SystemCheckFile("SinvDep", true));
  if (Hooks.OnTable) Hooks.OnTable(DbTemp->TableName(), DbTemp->RecordCount());
  TTarvelTable& fixed = *DbFixed;
  TTarvelTable& master = *DbTemp;
  data::TField* fixedKind = fixed.FieldByName("FX_TIPO");
  data::TField* fixedCode = fixed.FieldByName("FX_CODIGO");
  data::TField* pedido = fixed.FieldByName("FX_EXISTENCIAPEDIDO");
  data::TField* apartada = fixed.FieldByName("FX_EXISTENCIAAPARTADA");
  data::TField* orden = fixed.FieldByName("FX_EXISTENCIAORDENCOMPRA");
  data::TField* masterCode = master.FieldByName(Master.KeyField);
  // The walk over the fixed rows starts at the first of the kind.
  fixed.FindNearest({data::TVariant(Master.Kind)});
  master.First();
  while (!master.Eof()) {
    const std::string code = masterCode->AsString();
    const bool onRow = !fixed.Eof() && fixedKind->AsString() == Master.Kind && fixedCode->AsString() == code;
    if (!onRow && !fixed.FindKey({data::TVariant(Master.Kind), data::TVariant(code)})) {
      fixed.Insert();
      fixedKind->SetAsString(Master.Kind);
      fixedCode->SetAsString(code);
      fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
      switch (Master.Recomputation) {
        case TRecomputation::Receivables:
        case TRecomputation::Payables:
          if (Master.Recomputation == TRecomputation::Receivables)
            SumarCuentasxCobrar(code);
          else
            SumarCuentasxPagar(code);
          fixed.FieldByName("FX_SALDO")->SetAsFloat(Acumulado[0]);
          fixed.FieldByName("FX_SALDOMONEDAEXT")->SetAsFloat(Acumulado[1]);
          fixed.FieldByName("FX_SALDOADELANTO")->SetAsFloat(Acumulado[2]);
          fixed.FieldByName("FX_SALDOADELANTOEXT")->SetAsFloat(Acumulado[3]);
          break;
        case TRecomputation::Stock: {
          SumStockInStep(code);
          shell::TRegCostosBuffer record{};
          CrearCostos(master.FieldByName("FI_CATEGORIA")->AsString(), record.data());
          shell::WriteBlob(fixed, "FX_COSTOS", std::string(reinterpret_cast<const char*>(record.data()), record.size()));
          fixed.FieldByName("FX_EXISTENCIA")->SetAsFloat(Acumulado[0]);
          fixed.FieldByName("FX_EXISTENCIADETALLADA")->SetAsFloat(Acumulado[1]);
          pedido->SetAsFloat(Acumulado[2]);
          apartada->SetAsFloat(Acumulado[3]);
          orden->SetAsFloat(Acumulado[4]);
          break;
        }
        case TRecomputation::None: break;
      }
      fixed.Post();
      ++FCreated;
    } else if (Master.Recomputation == TRecomputation::Stock) {
      SumStockInStep(code);
      if (!(pedido->AsFloat() == Acumulado[2] && apartada->AsFloat() == Acumulado[3] &&
            orden->AsFloat() == Acumulado[4])) {
        fixed.Edit();
        pedido->SetAsFloat(Acumulado[2]);
        apartada->SetAsFloat(Acumulado[3]);
        orden->SetAsFloat(Acumulado[4]);
        fixed.Post();
        ++FRefreshed;
      }
    }
    // The fixed cursor is on the record's row (found or made): the next
    // record's row follows it.
    fixed.Next();
    if (Hooks.OnStep) Hooks.OnStep();
    master.Next();
  }
}

namespace {

// Whether a key value of a case-insensitive index may equal Code although
// its bytes differ: same length and every byte equal, equal but for ASCII
// letter case, or outside ASCII (left to the index's own compare).
bool SystemCheckKeyMayMatch(const std::string& Value, const std::string& Code) {
  if (Value.size() != Code.size() || Value == Code) return false;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    const auto a = static_cast<unsigned char>(Value[i]);
    const auto b = static_cast<unsigned char>(Code[i]);
    if (a == b || a >= 0x80 || b >= 0x80) continue;
    if (std::toupper(a) != std::toupper(b)) return false;
  }
  return true;
}

}  // namespace

// The stock rows of Item summed from the walk over SinvDep (4, item); where
// the item's key range may hold rows written with other bytes than Item
// (another letter case), the range itself is summed.
void TSystemCheck::SumStockInStep(const std::string& Item) {
  TTarvelTable& stock = *DbStock;
  data::TField* tipo = stock.FieldByName("FT_TIPO");
  data::TField* producto = stock.FieldByName("FT_CODIGOPRODUCTO");
  const auto onItem = [&] { return !stock.Eof() && tipo->AsInteger() == 4 && producto->AsString() == Item; };
  const auto mayBeItem = [&] {
    return !stock.Eof() && tipo->AsInteger() == 4 && SystemCheckKeyMayMatch(producto->AsString(), Item);
  };
  if (!onItem()) stock.FindNearest({data::TVariant(4), data::TVariant(Item)});
  if (mayBeItem()) {
    SumarExistencias(Item);
    return;
  }
  Acumulado.fill(0);
  data::TField* existencia = stock.FieldByName("FT_EXISTENCIA");
  data::TField* detallada = stock.FieldByName("FT_EXISTENCIADETALLADA");
  data::TField* pedido = stock.FieldByName("FT_EXISTENCIAPEDIDO");
  data::TField* apartada = stock.FieldByName("FT_EXISTENCIAAPARTADA");
  data::TField* orden = stock.FieldByName("FT_EXISTENCIAORDENCOMPRA");
  for (; onItem(); stock.Next()) {
    Acumulado[0] += existencia->AsFloat();
    Acumulado[1] += detallada->AsFloat();
    Acumulado[2] += pedido->AsFloat();
    Acumulado[3] += apartada->AsFloat();
    Acumulado[4] += orden->AsFloat();
  }
  if (mayBeItem()) SumarExistencias(Item);
}

// The detail table stays open from one master record to the next of the
// same run (one open per master table, not one per record); the rows
// summed are those of the record's key range, as with a fresh open.
void TSystemCheck::SumAccounts(TTarvelTable& Table, const std::string& Prefix, const std::string& Code) {
  Acumulado.fill(0);
  Table.SetRange({data::TVariant(Code)}, {data::TVariant(Code)});
  for (Table.First(); !Table.Eof(); Table.Next()) {
    const int type = Table.FieldByName(Prefix + "TIPOTRANSACCION")->AsInteger();
    const double saldo = Table.FieldByName(Prefix + "SALDODOCUMENTO")->AsFloat();
    const double ext = Table.FieldByName(Prefix + "SALDOMONEDAEXT")->AsFloat();
    if (type >= 1 && type <= 3) {
      Acumulado[0] += saldo;
      Acumulado[1] += ext;
    } else if (type == 6) {
      Acumulado[2] += saldo;
      Acumulado[3] += ext;
    }
  }
}

TTarvelTable& TSystemCheck::UseAux(const std::string& FileName, const std::string& IndexName) {
  if (FAuxFile != FileName) {
    DbAux->Close();
    OpenShared(*DbAux, FileName);
    if (!IndexName.empty()) DbAux->SetIndexName(IndexName);
    FAuxFile = FileName;
  }
  return *DbAux;
}

void TSystemCheck::SumarCuentasxCobrar(const std::string& Client) {
  SumAccounts(UseAux(SystemCheckFile("Scuentasxcobrar", false), {}), "FCC_", Client);
}

// The payables' primary index is the row number: the supplier's rows are
// reached through the index that starts with the supplier.
void TSystemCheck::SumarCuentasxPagar(const std::string& Supplier) {
  SumAccounts(UseAux(SystemCheckFile("Scuentasxpagar", false), "FCP_KEYTIPO"), "FCP_", Supplier);
}

void TSystemCheck::SumarExistencias(const std::string& Item) {
  TTarvelTable& stock = UseAux(SystemCheckFile("SinvDep", true), {});
  Acumulado.fill(0);
  stock.SetRange({data::TVariant(4), data::TVariant(Item)}, {data::TVariant(4), data::TVariant(Item)});
  data::TField* existencia = stock.FieldByName("FT_EXISTENCIA");
  data::TField* detallada = stock.FieldByName("FT_EXISTENCIADETALLADA");
  data::TField* pedido = stock.FieldByName("FT_EXISTENCIAPEDIDO");
  data::TField* apartada = stock.FieldByName("FT_EXISTENCIAAPARTADA");
  data::TField* orden = stock.FieldByName("FT_EXISTENCIAORDENCOMPRA");
  for (stock.First(); !stock.Eof(); stock.Next()) {
    Acumulado[0] += existencia->AsFloat();
    Acumulado[1] += detallada->AsFloat();
    Acumulado[2] += pedido->AsFloat();
    Acumulado[3] += apartada->AsFloat();
    Acumulado[4] += orden->AsFloat();
  }
}

void TSystemCheck::CrearCostos(const std::string& Category, std::uint8_t* Record) {
  std::fill(Record, Record + shell::kRegCostosSize, std::uint8_t{0});
  std::array<double, 6> profits{};
  if (DbDpto->Active() && DbDpto->FindKey({data::TVariant(Category)}))
    for (int n = 1; n <= 6; ++n)
      profits[n - 1] = DbDpto->FieldByName("FD_PORCENTAJEUTILIDAD" + std::to_string(n))->AsFloat();
  const shell::TCommonSettings& common = shell::CommonSettings();
  Record[shell::RegCostos::Impuesto1Activo] = common.Tax1Active ? 1 : 0;
  shell::SetCurrency(Record, shell::RegCostos::MontoImpuesto1,
                     SystemCheckCurrency((common.Tax1Active ? 1.0 : 0.0) * common.Tax1Value));
  Record[shell::RegCostos::Impuesto1Porcentaje] = common.Tax1IsPercentage ? 1 : 0;
  for (int n = 1; n <= 6; ++n) {
    Record[shell::RegCostos::Level(n) + shell::RegNivelPrecio::UtilidadPorcentaje] = 1;
    shell::SetCurrency(Record, shell::RegCostos::Level(n) + shell::RegNivelPrecio::Utilidad,
                       SystemCheckCurrency(profits[n - 1]));
  }
  FFiles.FillRandomPriceRecord(Record);
}

}  // namespace tarvel::maintenance
