// The cost record read and written by field through the fixed-data table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"

namespace tarvel::shell {
namespace {

using namespace RegNivelPrecio;

class CostRecordTableTest : public testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    files = std::make_unique<TSistemaFiles>(nullptr);
    files->Connect(true);
    files->SistemaOpenFiles();
    SessionSettings().FactorMonedaReferencia = 0;
  }
  void TearDown() override {
    files.reset();
    DemoCompanyFixture::TearDown();
  }
  TTarvelTable& Fixed() { return *files->FX_FIXED; }
  // The stored bytes of item Code's record.
  std::string Stored(const std::string& Code) {
    EXPECT_TRUE(Fixed().FindKey({data::TVariant("B"), data::TVariant(Code)}));
    return ReadBlob(Fixed(), "FX_COSTOS");
  }
  void Store(const std::string& Code, const std::string& Bytes) {
    if (Fixed().FindKey({data::TVariant("B"), data::TVariant(Code)})) {
      Fixed().Edit();
    } else {
      Fixed().Append();
      Fixed().FieldByName("FX_TIPO")->SetAsString("B");
      Fixed().FieldByName("FX_CODIGO")->SetAsString(Code);
    }
    WriteBlob(Fixed(), "FX_COSTOS", Bytes);
    Fixed().Post();
  }
  std::unique_ptr<TSistemaFiles> files;
};

enum class TKind { Amount, Real, Flag, Byte };
struct TFieldCase {
  const char* Name;
  std::size_t Offset;
  TKind Kind;
};

// Every field of the head and of each level, by name.
std::vector<TFieldCase> NamedFields() {
  using namespace RegCostos;
  std::vector<TFieldCase> f = {
      {"Impuesto1Activo", Impuesto1Activo, TKind::Flag},       {"Impuesto2Activo", Impuesto2Activo, TKind::Flag},
      {"CostoAnterior", CostoAnterior, TKind::Amount},          {"CostoImportadoAnterior", CostoImportadoAnterior, TKind::Amount},
      {"CostoActual", CostoActual, TKind::Amount},              {"CostoFobImportado", CostoFobImportado, TKind::Amount},
      {"CostoPromedio", CostoPromedio, TKind::Amount},          {"CostoPromedioImportado", CostoPromedioImportado, TKind::Amount},
      {"MontoImpuesto1", MontoImpuesto1, TKind::Amount},        {"MontoImpuesto2", MontoImpuesto2, TKind::Amount},
      {"Percibido", Percibido, TKind::Flag},                    {"Impuesto1Porcentaje", Impuesto1Porcentaje, TKind::Flag},
      {"Exento1", Exento1, TKind::Flag},                        {"Impuesto2Porcentaje", Impuesto2Porcentaje, TKind::Flag},
      {"Exento2", Exento2, TKind::Flag},                        {"Vencimiento", Vencimiento, TKind::Real},
      {"CostoAjustado", CostoAjustado, TKind::Real},
  };
  const TFieldCase level[] = {
      {"UtilidadPorcentaje", UtilidadPorcentaje, TKind::Flag}, {"UtilidadIPorcentaje", UtilidadIPorcentaje, TKind::Flag},
      {"Utilidad", Utilidad, TKind::Amount},                   {"UtilidadI", UtilidadI, TKind::Amount},
      {"SinImpuesto", SinImpuesto, TKind::Amount},             {"Impuesto1", Impuesto1, TKind::Amount},
      {"Impuesto2", Impuesto2, TKind::Amount},                 {"Total", Total, TKind::Amount},
      {"Importado", Importado, TKind::Amount},                 {"TipoRedondeo", TipoRedondeo, TKind::Byte},
  };
  for (int n = 1; n <= 6; ++n)
    for (const TFieldCase& c : level) f.push_back({c.Name, Level(n) + c.Offset, c.Kind});
  return f;
}

void SetField(std::uint8_t* r, const TFieldCase& f, int Seed) {
  switch (f.Kind) {
    case TKind::Amount: SetCurrency(r, f.Offset, 1234567 + 1001 * Seed); break;
    case TKind::Real: SetDouble(r, f.Offset, 45000.25 + Seed); break;
    case TKind::Flag: SetFlag(r, f.Offset, Seed % 2 == 0); break;
    case TKind::Byte: r[f.Offset] = static_cast<std::uint8_t>(Seed % 9); break;
  }
}

void ExpectField(const std::uint8_t* r, const TFieldCase& f, int Seed) {
  switch (f.Kind) {
    case TKind::Amount: EXPECT_EQ(GetCurrency(r, f.Offset), 1234567 + 1001 * Seed) << f.Name << " at " << f.Offset; break;
    case TKind::Real: EXPECT_EQ(GetDouble(r, f.Offset), 45000.25 + Seed) << f.Name << " at " << f.Offset; break;
    case TKind::Flag: EXPECT_EQ(GetFlag(r, f.Offset), Seed % 2 == 0) << f.Name << " at " << f.Offset; break;
    case TKind::Byte: EXPECT_EQ(r[f.Offset], Seed % 9) << f.Name << " at " << f.Offset; break;
  }
}

TEST_F(CostRecordTableTest, EveryFieldSetByNameIsWrittenHiddenAndReadBackWhateverTheSelector) {
  const std::vector<TFieldCase> fields = NamedFields();
  std::vector<int> slots;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    TRegCostosBuffer r{};
    SetCodigo(r.data(), "PRUEBA-" + std::to_string(round));
    SetLote(r.data(), "LOTE-Ñ" + std::to_string(round));
    for (std::size_t i = 0; i < fields.size(); ++i) SetField(r.data(), fields[i], static_cast<int>(i) + round);
    const TRegCostosBuffer written = r;
    WriteItemCosts(Fixed(), "T1", r.data());
    // On disk the level prices and totals hold other (random) amounts; the
    // average cost stays in place beside its slot.
    const std::string disk = Stored("T1");
    ASSERT_EQ(disk.size(), kRegCostosSize);
    const auto* d = reinterpret_cast<const std::uint8_t*>(disk.data());
    EXPECT_EQ(GetCurrency(d, RegCostos::CostoPromedio), GetCurrency(written.data(), RegCostos::CostoPromedio));
    slots.push_back(static_cast<int>(std::trunc(GetDouble(d, RegCostos::Selector) - kSelectorOffset)));
    TRegCostosBuffer back{};
    ASSERT_TRUE(ReadItemCosts(Fixed(), "T1", back.data()));
    EXPECT_EQ(GetCodigo(back.data()), "PRUEBA-" + std::to_string(round));
    EXPECT_EQ(GetLote(back.data()), "LOTE-Ñ" + std::to_string(round));
    for (std::size_t i = 0; i < fields.size(); ++i) ExpectField(back.data(), fields[i], static_cast<int>(i) + round);
    for (int n = 1; n <= 6; ++n) {
      const std::size_t l = RegCostos::Level(n);
      EXPECT_NE(GetCurrency(d, l + SinImpuesto), GetCurrency(back.data(), l + SinImpuesto)) << n;
      EXPECT_NE(GetCurrency(d, l + Total), GetCurrency(back.data(), l + Total)) << n;
    }
  }
  for (int s : slots) {
    EXPECT_GE(s, 1);
    EXPECT_LE(s, 4);
  }
}

TEST_F(CostRecordTableTest, ShortMissingAndTextFieldsReadAsTheirRoomAllows) {
  // A 100-byte BLOB reads zero-completed; a missing row all zero.
  std::string hundred(100, '\0');
  for (int i = 0; i < 100; ++i) hundred[i] = static_cast<char>(i + 1);
  Store("CORTO", hundred);
  TRegCostosBuffer r;
  r.fill(0xEE);
  ASSERT_TRUE(ReadItemCosts(Fixed(), "CORTO", r.data()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 100), hundred);
  for (std::size_t i = 100; i < kRegCostosSize; ++i) ASSERT_EQ(r[i], 0) << i;
  r.fill(0xEE);
  EXPECT_FALSE(ReadItemCosts(Fixed(), "NOHAY", r.data()));
  for (std::uint8_t b : r) ASSERT_EQ(b, 0);

  // Length bytes beyond the field read the field's room only.
  struct Case {
    std::size_t Offset;
    int Room;
    std::uint8_t LengthByte;
    std::size_t Expected;
  };
  const Case cases[] = {{RegCostos::Lote, RegCostos::LoteLength, 200, 42},
                        {RegCostos::Lote, RegCostos::LoteLength, 7, 7},
                        {RegCostos::Codigo, RegCostos::CodigoLength, 255, 50},
                        {RegCostos::Codigo, RegCostos::CodigoLength, 0, 0}};
  for (const Case& c : cases) {
    TRegCostosBuffer t{};
    std::memset(t.data() + c.Offset + 1, 'x', static_cast<std::size_t>(c.Room));
    t[c.Offset] = c.LengthByte;
    EXPECT_EQ(GetText(t.data(), c.Offset, c.Room), std::string(c.Expected, 'x')) << c.Offset << " " << +c.LengthByte;
  }
  // Writing cuts to the room, keeps Windows-1252 characters as one byte
  // and refuses what has no Windows-1252 form.
  TRegCostosBuffer t{};
  SetLote(t.data(), std::string(60, 'L'));
  EXPECT_EQ(t[RegCostos::Lote], 42);
  EXPECT_EQ(GetLote(t.data()), std::string(42, 'L'));
  SetCodigo(t.data(), "AÑO");
  EXPECT_EQ(t[RegCostos::Codigo], 3);
  EXPECT_EQ(t[RegCostos::Codigo + 2], 0xD1);
  EXPECT_THROW(SetCodigo(t.data(), "文字"), std::invalid_argument);
}

TEST_F(CostRecordTableTest, CostoAjustadoIsAPlainDouble) {
  TRegCostosBuffer r{};
  SetDouble(r.data(), RegCostos::CostoAjustado, 12.5);
  WriteItemCosts(Fixed(), "AJ", r.data());
  const std::string disk = Stored("AJ");
  double stored = 0;
  std::memcpy(&stored, disk.data() + RegCostos::CostoAjustado, 8);
  EXPECT_EQ(stored, 12.5);
  TRegCostosBuffer back{};
  ASSERT_TRUE(ReadItemCosts(Fixed(), "AJ", back.data()));
  EXPECT_EQ(GetDouble(back.data(), RegCostos::CostoAjustado), 12.5);
}

// Restoring after a read: the selector and the factor-linked levels.
TEST_F(CostRecordTableTest, RestoringFollowsTheSelectorAndTheReferenceFactor) {
  CommonSettings().DefaultAmountDecimals = 2;
  CommonSettings().Tax1Active = false;
  DataSettings().ActivarImpuesto2 = false;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* Name;
    double Factor;
    double Selector;         // stored selector (0: as written)
    Currency Importado1, Importado2;
    bool Recomputed;
  };
  const Case cases[] = {
      {"all zero", 4.5, 0, 0, 0, false},
      {"all zero, no factor", 0, 0, 0, 0, false},
      {"factor 4.5, level 1 at 10", 4.5, 0, 100000, 0, true},
      {"level 1 at 0, level 2 at 10", 4.5, 0, 0, 100000, false},
      {"NaN selector", 0, nan, 0, 0, false},
      {"infinite selector", 0, inf, 0, 0, false},
      {"minus infinite selector", 0, -inf, 0, 0, false},
      {"huge selector", 0, 1e300, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SessionSettings().FactorMonedaReferencia = c.Factor;
    TRegCostosBuffer r{};
    SetCurrency(r.data(), RegCostos::Level(1) + Importado, c.Importado1);
    SetCurrency(r.data(), RegCostos::Level(2) + Importado, c.Importado2);
    if (c.Selector != 0) {
      // Slot 2 holds other amounts than the nominal places.
      SetCurrency(r.data(), 223, 777);
      SetDouble(r.data(), RegCostos::Selector, c.Selector);
      r[RegCostos::Level(1) + TipoRedondeo] = 5;
    }
    if (c.Recomputed) r[RegCostos::Level(1) + TipoRedondeo] = 5;
    const TRegCostosBuffer before = r;
    ApplyPriceSelector(r.data());
    if (!c.Recomputed) {
      EXPECT_EQ(r, before);
      continue;
    }
    EXPECT_EQ(GetCurrency(r.data(), RegCostos::Level(1) + SinImpuesto), 450000);
    EXPECT_EQ(GetCurrency(r.data(), RegCostos::Level(1) + Total), 450000);
    EXPECT_EQ(r[RegCostos::Level(1) + TipoRedondeo], 0);
    EXPECT_EQ(GetCurrency(r.data(), RegCostos::Level(2) + SinImpuesto), 0);
  }
}

}  // namespace
}  // namespace tarvel::shell
