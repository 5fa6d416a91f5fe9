/*
 * Produces the titles, widths and cell texts of an item list's computed columns, steered by a
 * layout text with one character per position. Positions 1 to 12 are six pairs of price and
 * margin; the later ones turn on stock and cost columns or change how other columns are worked
 * out. The amounts come from an item's binary cost record, into which ApplyLotValues can first
 * write the values of a lot. The layout text is read from and written to files and converted to
 * and from the editor's state, so both conversions must keep the same order. Helpers for user
 * lists, a purchases filter and item statistics complete it.
 */
#include "app/records/core/ItemColumns.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "app/records/core/TextRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/data/CostRecord.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/Format.h"
#include "platform/os/PathText.h"

namespace tarvel::records {

namespace {

// These positions are switches that hold no column of their own: 13 adds taxes to the prices,
// while 15 and 16 take reserved and ordered units off the stock.
bool NotAColumn(int Position) {
  return Position == 13 || Position == 15 || Position == 16 || Position == 17 || Position == 21;
}

Currency Level(const std::uint8_t* Record, int L, std::size_t Field) {
  return shell::GetCurrency(Record + shell::RegCostos::Level(L), Field);
}

}  // namespace

// Positions count from 1. One outside the text reads as '0', so a layout that is too short has its
// last options off.
char LayoutChar(const std::string& Layout, int Position) {
  return Position >= 1 && Position <= static_cast<int>(Layout.size()) ? Layout[static_cast<std::size_t>(Position - 1)]
                                                                       : '0';
}

// An empty text is blank too.
bool LayoutBlank(const std::string& Layout) {
  return std::all_of(Layout.begin(), Layout.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::vector<int> ComputedPositions(const std::string& Layout) {
  std::vector<int> positions;
  if (LayoutBlank(Layout)) return positions;
  // A character above '0' turns the column on, so a margin set to '2' counts as well as a '1'.
  // "1200" gives positions 1 and 2.
  for (int p = 1; p <= static_cast<int>(Layout.size()); ++p)
    if (!NotAColumn(p) && LayoutChar(Layout, p) > '0') positions.push_back(p);
  return positions;
}

std::string ComputedTitle(int Position, const std::string& Layout, const std::array<std::string, 6>& PriceLabels,
                          const std::string& Tax1Name, const std::string& StockName) {
  if (Position >= 1 && Position <= 12) {
    if (Position % 2 == 0) return "%Utilidad";
    // Odd positions are prices: position 5 gives (5 + 1) / 2 - 1 = 2, the third label.
    std::string title = PriceLabels[static_cast<std::size_t>((Position + 1) / 2 - 1)];
    if (LayoutOn(Layout, 13)) title += " con " + Tax1Name;
    return title;
  }
  switch (Position) {
    case 14: return StockName;
    case 18: return "Costo Anterior";
    case 19: return "Costo Actual";
    case 20: return "Costo Promedio";
    default: return {};
  }
}

int ComputedWidth(int Position) { return Position >= 1 && Position <= 12 && Position % 2 == 0 ? 60 : 90; }

std::string AmountCell(Currency Value, int Decimals) {
  return os::Format("%20." + std::to_string(Decimals) + "N", {shell::CurrToReal(Value)});
}

// Taxes are added as the amounts stored with the level, each only when it is active in the
// settings and the item is not exempt from it.
Currency PriceCell(const std::uint8_t* Record, int L, bool WithTaxes, const TItemCellSettings& Settings) {
  using namespace shell;
  Currency price = Level(Record, L, RegNivelPrecio::SinImpuesto);
  if (WithTaxes) {
    if (Settings.Tax1Active && !GetFlag(Record, RegCostos::Exento1)) price += Level(Record, L, RegNivelPrecio::Impuesto1);
    if (Settings.Tax2Active && !GetFlag(Record, RegCostos::Exento2)) price += Level(Record, L, RegNivelPrecio::Impuesto2);
  }
  return price;
}

std::string MarginCell(Currency Price, Currency Cost, int Decimals) {
  // Both values have the same Currency scale, so it cancels out. A price of 200 with a cost of 150
  // gives 0.75 and a margin of 25. A price of 0 would divide by zero; its ratio is taken as 0,
  // which shows 100.
  const double ratio = Price == 0 ? 0 : static_cast<double>(Cost) / static_cast<double>(Price);
  return os::Format("%20." + std::to_string(Decimals) + "N", {100 - ratio * 100}) + "%";
}

std::string RecordCell(int Position, const std::string& Layout, const std::uint8_t* Record,
                       const TItemCellSettings& Settings) {
  using namespace shell;
  if (Position >= 1 && Position <= 12) {
    const int level = (Position + 1) / 2;
    if (Position % 2 == 1) return AmountCell(PriceCell(Record, level, LayoutOn(Layout, 13), Settings), Settings.AmountDecimals);
    // The margin is worked out on the price without taxes, even when position 13 makes the price
    // column beside it include them.
    const Currency price = Level(Record, level, RegNivelPrecio::SinImpuesto);
    // '1' takes the average cost and '2' the current cost. Another character leaves the cost at 0
    // and so a margin of 100.
    const char kind = LayoutChar(Layout, Position);
    const Currency cost = kind == '1'   ? GetCurrency(Record, RegCostos::CostoPromedio)
                          : kind == '2' ? GetCurrency(Record, RegCostos::CostoActual)
                                        : 0;
    return MarginCell(price, cost, Settings.AmountDecimals);
  }
  switch (Position) {
    case 18: return AmountCell(GetCurrency(Record, RegCostos::CostoAnterior), Settings.AmountDecimals);
    case 19: return AmountCell(GetCurrency(Record, RegCostos::CostoActual), Settings.AmountDecimals);
    case 20: return AmountCell(GetCurrency(Record, RegCostos::CostoPromedio), Settings.AmountDecimals);
    // Position 14 ends up here as well: stock is not part of the cost record and comes from
    // StockSum and StockCell.
    default: return {};
  }
}

// Overwrites the record in place, so RecordCell shows the lot's figures afterwards. The caller has
// to pass a copy if the item's own values are still needed.
void ApplyLotValues(std::uint8_t* Record, const TLotValues& Lot, double Factor, const TItemCellSettings& Settings) {
  using namespace shell;
  for (std::size_t f : {RegCostos::CostoAnterior, RegCostos::CostoActual, RegCostos::CostoPromedio})
    SetCurrency(Record, f, Lot.Costo);
  for (std::size_t f : {RegCostos::CostoImportadoAnterior, RegCostos::CostoFobImportado, RegCostos::CostoPromedioImportado})
    SetCurrency(Record, f, Lot.CostoImportado);
  // Gives the tax on a recalculated price: 0 when the tax is inactive or the item exempt, the
  // stored amount when it is fixed, otherwise that amount taken as a percentage. A price of 80 at
  // 16 percent gives 12.8 before rounding to the amount decimals.
  auto tax = [&](Currency Price, bool Active, std::size_t Exento, std::size_t Amount, std::size_t Percent) -> Currency {
    if (!Active || GetFlag(Record, Exento)) return 0;
    const Currency amount = GetCurrency(Record, Amount);
    if (!GetFlag(Record, Percent)) return amount;
    return RoundCurrency(1, Settings.AmountDecimals, true,
                         CostRecordAmount(CurrToReal(Price) * CurrToReal(amount) / 100));
  };
  for (int l = 1; l <= 6; ++l) {
    std::uint8_t* level = Record + RegCostos::Level(l);
    Currency price = Lot.PrecioSinImpuesto, tax1 = Lot.MontoImpuesto1, tax2 = Lot.MontoImpuesto2;
    // Only with a positive factor and a positive imported price is the price derived from them,
    // and then its taxes must be worked out again. Otherwise the lot's own price and tax amounts
    // stand. The six levels get the same values either way.
    if (Factor > 0 && Lot.PrecioImportado > 0) {
      price = FactorLinkedPrice(Lot.PrecioImportado, Factor);
      tax1 = tax(price, Settings.Tax1Active, RegCostos::Exento1, RegCostos::MontoImpuesto1, RegCostos::Impuesto1Porcentaje);
      tax2 = tax(price, Settings.Tax2Active, RegCostos::Exento2, RegCostos::MontoImpuesto2, RegCostos::Impuesto2Porcentaje);
    }
    SetCurrency(level, RegNivelPrecio::SinImpuesto, price);
    SetCurrency(level, RegNivelPrecio::Impuesto1, tax1);
    SetCurrency(level, RegNivelPrecio::Impuesto2, tax2);
    SetCurrency(level, RegNivelPrecio::Importado, Lot.PrecioImportado);
  }
}

double StockSum(const std::vector<TStockRow>& Rows, const std::string& Layout,
                const std::function<bool(const std::string&)>& Allowed) {
  double sum = 0;
  for (const TStockRow& r : Rows) {
    // Hidden rows are dropped before Allowed is asked. Allowed must hold a function, since calling
    // an empty one throws.
    if (!r.Visible || !Allowed(r.Warehouse)) continue;
    sum += r.Existencia;
    // With 10 in stock, 3 reserved and 2 ordered, position 15 alone gives 7 and both switches give
    // 5. The sum is not held at zero.
    if (LayoutOn(Layout, 15)) sum -= r.Apartada;
    if (LayoutOn(Layout, 16)) sum -= r.Pedido;
  }
  return sum;
}

std::string StockCell(double Stock, bool Decimals, const TItemCellSettings& Settings) {
  return os::Format("%20." + std::to_string(Decimals ? Settings.QuantityDecimals : 0) + "N", {Stock});
}

std::string InfoVentaFileName(const std::string& UserCode) {
  std::size_t first = UserCode.find_first_not_of('0');
  // Leading zeros are dropped, so "007" gives INFOVENTA7.k7. A code of zeros alone keeps one, and
  // an empty code adds nothing to the name.
  std::string code = first == std::string::npos ? (UserCode.empty() ? "" : "0") : UserCode.substr(first);
  return "INFOVENTA" + code + ".k7";
}

std::string ReadInfoVentaLayout(const std::string& MetricsFolder, const std::string& UserCode) {
  // The user's own file comes before the general one. The first that opens decides, so an empty
  // user file gives a blank layout and the general file is not tried.
  for (const std::string& name : {InfoVentaFileName(UserCode), std::string(kInfoVentaGeneralFile)}) {
    std::ifstream in(os::NativePathFromUtf8(MetricsFolder + name), std::ios::binary);
    if (!in) continue;
    std::string line;
    if (!std::getline(in, line)) return " ";
    // The file is read in binary, so the carriage return of the line end is still there and would
    // count as a layout character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = os::Cp1252ToUtf8(line);
    // A line with just "$" stands for an empty text, which callers can tell from the single space
    // returned when there is no file or no line.
    return line == "$" ? std::string() : line;
  }
  return " ";
}

void WriteInfoVentaFile(const std::string& PathText, const std::string& Text) {
  std::string bytes;
  // Converted before the file is opened, because opening empties it. A text that can't be
  // converted thus leaves the old file as it was.
  if (!os::Utf8ToCp1252(Text, bytes)) throw std::runtime_error("Texto sin forma Windows-1252: " + Text);
  std::ofstream out(os::NativePathFromUtf8(PathText), std::ios::binary | std::ios::trunc);
  out << bytes << "\r\n";
  // Flushed before the check, as a write error may not show until the buffer goes out.
  out.flush();
  if (!out) throw std::runtime_error("No se pudo escribir " + PathText);
}

void DeleteInfoVentaFiles(const std::string& MetricsFolder) {
  std::vector<os::TFoundFile> found;
  std::string folder;
  if (!os::Utf8ToCp1252(MetricsFolder, folder)) return;
  // The names are collected first and deleted afterwards. The folder must end with a separator
  // because the pattern is appended directly. When nothing can be searched, the function returns
  // without an error.
  if (!os::FindFiles(folder + "INFOVENTA*.k7", found)) return;
  for (const os::TFoundFile& f : found)
    if (!f.Attributes.IsFolder) os::DeleteFile(os::NativePath(folder + f.Name));
}

// Gives 21 characters: six pairs of price switch and margin kind, then nine switches for positions
// 13 to 21. Each Utilidad must be a single digit, or the positions after it would shift.
std::string BuildLayoutText(const TLayoutEditorState& State) {
  std::string text;
  for (int l = 0; l < 6; ++l) {
    text += State.Precio[static_cast<std::size_t>(l)] ? '1' : '0';
    text += std::to_string(State.Utilidad[static_cast<std::size_t>(l)]);
  }
  for (bool b : {State.Impuesto, State.Existencias, State.Apartados, State.Pedidos, State.Moneda, State.CostoAnterior,
                 State.CostoActual, State.CostoPromedio, State.Usuarios})
    text += b ? '1' : '0';
  return text;
}

TLayoutEditorState LayoutEditorState(const std::string& Layout, TLayoutEditorState S) {
  // A blank layout returns the state that was passed in, so the caller's defaults remain.
  if (LayoutBlank(Layout)) return S;
  for (int l = 0; l < 6; ++l) {
    S.Precio[static_cast<std::size_t>(l)] = LayoutOn(Layout, 2 * l + 1);
    const char c = LayoutChar(Layout, 2 * l + 2);
    // Characters other than '0' to '2' become 0, which keeps the value within what the margin
    // columns know.
    S.Utilidad[static_cast<std::size_t>(l)] = c >= '0' && c <= '2' ? c - '0' : 0;
  }
  // The order must match the list in BuildLayoutText: index 0 is position 13 and index 8 is
  // position 21.
  bool* flags[] = {&S.Impuesto, &S.Existencias, &S.Apartados, &S.Pedidos, &S.Moneda, &S.CostoAnterior,
                   &S.CostoActual, &S.CostoPromedio, &S.Usuarios};
  for (int i = 0; i < 9; ++i) *flags[i] = LayoutOn(Layout, 13 + i);
  return S;
}

std::string UserListLine(std::int32_t Code, const std::string& Name, const std::string& Description,
                         const std::string& Group) {
  // The widths are fixed so that the line can be taken apart again: 5 digits for the code, 100
  // characters for name and description, cut or padded, and the group from offset 105. Code 42
  // starts the line with "00042".
  return os::Format("%5.5d", {Code}) + os::Format("%-100.100s", {Name + "-" + Description}) + UpperText(Group);
}

std::int32_t UserListCode(const std::string& Line) {
  // An empty line or one that doesn't start with a number makes stoi throw, and gives code 0.
  try {
    return std::stoi(Line.substr(0, 5));
  } catch (...) {
    return 0;
  }
}

std::string UserListGroup(const std::string& Line) { return Line.size() > 105 ? Line.substr(105) : std::string(); }

std::string PurchasesFilterText(const std::string& ItemCode) {
  std::string quoted;
  for (char c : ItemCode) {
    quoted += c;
    // A quote inside the code is doubled so that it doesn't end the filter's text: A'1 becomes
    // 'A''1'.
    if (c == '\'') quoted += '\'';
  }
  return "FTP_CODEPRODUCTO = '" + quoted + "'";
}

std::string ItemStatisticsTitle(int Entry) {
  static const char* const kTitles[] = {"Inventario Inicial $", "Compras Unidades #", "Compras $",
                                        "Ventas Unidades #",    "Ventas $",           "Costo Ventas $",
                                        "Descuentos $ ",        "Utilidad $",         "Total Comisiones $",
                                        "Cargos Unidades #",    "Cargos $",           "Descargo Unidades #",
                                        "Descargos $"};
  // The bounds must follow the 13 titles above; other entries get the general title.
  return Entry >= 0 && Entry <= 12 ? kTitles[Entry] : "Estadistica";
}

void AddItemStatistics(std::vector<double>& Sum, const std::vector<double>& Block) {
  // When either block is too short, nothing is added and Sum stays as it was.
  if (Sum.size() < kStatisticsBlockValues || Block.size() < kStatisticsBlockValues) return;
  for (int y = 0; y < 3; ++y)
    for (int r = 0; r < 17; ++r)
      for (int e = 0; e < kCategorySummedEntries; ++e) {
        // A block is laid out as 3 groups of 17 rows with 21 entries each, so y = 1, r = 2, e = 3
        // gives (17 + 2) * 21 + 3 = 402. Entries from kCategorySummedEntries on are not summed and
        // keep their value in Sum.
        const std::size_t i = static_cast<std::size_t>((y * 17 + r) * 21 + e);
        Sum[i] += Block[i];
      }
}

}  // namespace tarvel::records
