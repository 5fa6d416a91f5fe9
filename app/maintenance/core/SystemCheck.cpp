#include "app/maintenance/core/SystemCheck.h"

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
      DbAux(std::make_unique<TTarvelTable>(nullptr)) {}

TSystemCheck::~TSystemCheck() = default;

void TSystemCheck::OpenShared(TTarvelTable& Table, const std::string& FileName) {
  FFiles.OpenTable(&Table, FileName, SystemCheckFolder(), FFiles.k7DataBaseI, true);
}

void TSystemCheck::ChequearSistema() {
  FCreated = FRefreshed = 0;
  for (const TMasterTable& master : MasterTables()) ChequearArchivo(master);
}

void TSystemCheck::ChequearArchivo(const TMasterTable& Master) {
  struct TCloseAll {
    TSystemCheck& C;
    ~TCloseAll() {
      C.DbFixed->Close();
      C.DbTemp->Close();
      C.DbDpto->Close();
      C.DbAux->Close();
      C.FAuxFile.clear();
    }
  } close{*this};
  OpenShared(*DbFixed, SystemCheckFile("SFixed", true));
  OpenShared(*DbTemp, SystemCheckFile(Master.BaseName, Master.Suffixed));
  OpenShared(*DbDpto, SystemCheckFile("Scategoria", false));
  if (Hooks.OnTable) Hooks.OnTable(DbTemp->TableName(), DbTemp->RecordCount());
  TTarvelTable& fixed = *DbFixed;
  TTarvelTable& master = *DbTemp;
  master.First();
  while (!master.Eof()) {
    const std::string code = master.FieldByName(Master.KeyField)->AsString();
    if (!fixed.FindKey({data::TVariant(Master.Kind), data::TVariant(code)})) {
      fixed.Insert();
      fixed.FieldByName("FX_TIPO")->SetAsString(Master.Kind);
      fixed.FieldByName("FX_CODIGO")->SetAsString(code);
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
          SumarExistencias(code);
          shell::TRegCostosBuffer record{};
          CrearCostos(master.FieldByName("FI_CATEGORIA")->AsString(), record.data());
          shell::WriteBlob(fixed, "FX_COSTOS", std::string(reinterpret_cast<const char*>(record.data()), record.size()));
          fixed.FieldByName("FX_EXISTENCIA")->SetAsFloat(Acumulado[0]);
          fixed.FieldByName("FX_EXISTENCIADETALLADA")->SetAsFloat(Acumulado[1]);
          fixed.FieldByName("FX_EXISTENCIAPEDIDO")->SetAsFloat(Acumulado[2]);
          fixed.FieldByName("FX_EXISTENCIAAPARTADA")->SetAsFloat(Acumulado[3]);
          fixed.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsFloat(Acumulado[4]);
          break;
        }
        case TRecomputation::None: break;
      }
      fixed.Post();
      ++FCreated;
    } else if (Master.Recomputation == TRecomputation::Stock) {
      SumarExistencias(code);
      if (!(fixed.FieldByName("FX_EXISTENCIAPEDIDO")->AsFloat() == Acumulado[2] &&
            fixed.FieldByName("FX_EXISTENCIAAPARTADA")->AsFloat() == Acumulado[3] &&
            fixed.FieldByName("FX_EXISTENCIAORDENCOMPRA")->AsFloat() == Acumulado[4])) {
        fixed.Edit();
        fixed.FieldByName("FX_EXISTENCIAPEDIDO")->SetAsFloat(Acumulado[2]);
        fixed.FieldByName("FX_EXISTENCIAAPARTADA")->SetAsFloat(Acumulado[3]);
        fixed.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsFloat(Acumulado[4]);
        fixed.Post();
        ++FRefreshed;
      }
    }
    if (Hooks.OnStep) Hooks.OnStep();
    master.Next();
  }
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
