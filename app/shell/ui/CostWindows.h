#pragma once
// What the items window hands the inventory layer's costs, lot-costs and
// stock windows (Tags 9 and 10 of its actions), as typed interfaces made
// through MakeWindowAs (RecordServices.h):
// - the costs and prices window of an item kept plainly or by size/colour
//   (kCostsWindowClass, which also fulfils ILineCostsWindow of
//   OperationWindows.h for the operation lines);
// - the costs and prices by lot of a lot item;
// - the stock window, which reads the two windows above when the opener
//   prepared them (made and loaded, not shown) for the current item.
// The inline routines give the openers' values that follow from the item.
//
// Threads: main thread only.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/OperationWindows.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

class IItemListWindow;

inline constexpr const char* kLotCostsWindowClass = "TQuenzCostosLoteForm";
inline constexpr const char* kStockWindowClass = "TQuenzExistenciasForm";

// ---- costs and prices of an item ---------------------------------------------------------------

// What the items window sets after LoadCostos (zero, empty or false by
// default: the window's own).
struct TItemCostsSettings {
  std::string Caption;                  // "Costos y Precios " + FI_DESCRIPCION
  int Clasificacion = 0;                // FI_CLASIFICACION (2 composite: "&Partes")
  bool OcultarUtilidad = false;         // the user may not see costs
  std::string CodigoTitulo = "Código";  // layout titles of FI_CODIGO, FI_DESCRIPCION
  std::string DescripcionTitulo = "Descripción";
  bool MonedaExtranjera = false;        // priced in a currency other than MONEDA_DEFECTO
  Currency FactorMoneda = 10000;        // FM_FACTOR of the item's currency (1 when not found)
  std::string DescripcionMoneda;        // FM_DESCRIPCION ("" when not found)
  bool SoloConsulta = true;
  int ManejoInventario = 0;             // FI_MANEJOINVENTARIO
  TTarvelTable* TablaItems = nullptr;   // the items window's table
  // A composite's parts list the opener prepared (made with help context
  // kItemPartsHelpContext, PreparedPartsSettings, LoadParts), which
  // "&Partes" shows; owned by the opener, outliving the costs window's run.
  IItemListWindow* Parts = nullptr;
};

class IItemCostsWindow {
 public:
  virtual ~IItemCostsWindow() = default;
  // Record: the item's 2,307-byte cost record as ReadItemCosts gives it
  // (copied). Items: the items window's table.
  virtual void LoadCostos(TTarvelTable* Items, const std::uint8_t* Record) = 0;
  virtual void SetItemCosts(const TItemCostsSettings& Settings) = 0;
  // The average cost as its edit holds it (the stock window's unit cost);
  // readable while the window is prepared and not shown.
  virtual Currency CostoPromedioValue() const = 0;
};

// ---- costs and prices by lot -------------------------------------------------------------------

struct TLotCostsSettings {
  std::string Caption;            // "Costos y Precios " + FI_DESCRIPCION
  bool ReadOnly = true;
  bool HideCosts = false;         // the user may not see costs
  bool UsesExpiry = false;        // FI_VENCIMIENTOS
  bool ForeignCurrency = false;   // as MonedaExtranjera above
  Currency ExchangeFactor = 10000;
  std::string CurrencyName;
};

// A listed lot as the stock window reads it.
struct TListedLot {
  std::string Lote;
  std::int32_t Clave = 0;  // FL_RANDOM
};

class ILotCostsWindow {
 public:
  virtual ~ILotCostsWindow() = default;
  // Fills the lot list of ItemCode from Lots (the open Sinvlote, left on
  // its index without range or filter). Record: the item's cost record
  // (copied); AdjustedCost: the opener's exchange value.
  virtual void LoadLotes(const std::uint8_t* Record, TTarvelTable* Items, double AdjustedCost,
                         const std::string& ItemCode, TTarvelTable& Lots) = 0;
  virtual void SetLotCosts(const TLotCostsSettings& Settings) = 0;
  // The listed lots in list order; empty when the list is disabled.
  virtual std::vector<TListedLot> ListedLots() const = 0;
  // Price (first level without tax) and cost of the lot (Lote, Clave);
  // both 0 when none matches or no lot is listed.
  virtual void GetLotCostAndPrice(const std::string& Lote, std::int32_t Clave, Currency& Price,
                                  Currency& Cost) const = 0;
};

// ---- stock by warehouse, lot or size/colour cell -----------------------------------------------

// The size/colour axes of a matrix item (the opener's LoadMatrixAxes).
struct TMatrixAxes {
  int CountX = 0, CountY = 0;
  std::vector<std::string> LinesX, LinesY;  // FD_DETALLE_EJEX / _EJEY lines
  std::vector<std::string> CellNames;
  std::string AxisTitle;
};

// The axes from the category's counts, titles and lines: cells "X/Y" for
// every X (outer) and Y (inner) when both counts are at least 1, else the
// lines of the one axis; title "X/Y" when both titles are set.
inline TMatrixAxes MatrixAxes(int CountX, int CountY, const std::string& TitleX, const std::string& TitleY,
                              std::vector<std::string> LinesX, std::vector<std::string> LinesY) {
  TMatrixAxes axes;
  axes.CountX = CountX;
  axes.CountY = CountY;
  if (CountX >= 1) axes.LinesX = std::move(LinesX);
  if (CountY >= 1) axes.LinesY = std::move(LinesY);
  auto line = [](const std::vector<std::string>& lines, int i) {
    return i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : std::string();
  };
  if (CountX >= 1 && CountY >= 1) {
    for (int x = 0; x < CountX; ++x)
      for (int y = 0; y < CountY; ++y) axes.CellNames.push_back(line(axes.LinesX, x) + "/" + line(axes.LinesY, y));
  } else if (CountX >= 1) {
    for (int x = 0; x < CountX; ++x) axes.CellNames.push_back(line(axes.LinesX, x));
  } else {
    for (int y = 0; y < CountY; ++y) axes.CellNames.push_back(line(axes.LinesY, y));
  }
  axes.AxisTitle = !TitleX.empty() && !TitleY.empty() ? TitleX + "/" + TitleY : TitleX + TitleY;
  return axes;
}

// What the items window sets before it shows the stock window.
struct TStockSettings {
  std::string Caption;
  int Height = 375;
  std::string ItemCode, ItemDescription;
  bool ItemActive = true;          // FI_STATUS (item not kept by warehouse)
  bool ByWarehouse = false;        // FI_DEPOSITOS
  int StockMode = 0;               // FI_MANEJOINVENTARIO: 0 plain, 1 lots, 2 matrix
  double Capacity = 0;             // FI_CAPACIDAD
  bool DetailedStock = false;      // FI_CAPACIDAD above 1
  bool WholeUnits = false;         // not FI_EXISTDECIMAL
  bool ShowCost = true;            // not the costs-hidden setting
  bool Inquiry = true;
  // The item's SFixed figures (zero when it has no row).
  Currency Pedido = 0, Comprometido = 0, Apartado = 0, Minima = 0, Maxima = 0, DiasEntrega = 0,
           NoCompras = 0;
  TMatrixAxes Axes;                // matrix items
};

// The caption, upper-cased, from the stock name (its trailing colon
// removed): by warehouse, name + " POR " + the warehouses menu title + " "
// + description; otherwise name + " " + description.
inline std::string StockCaption(std::string StockName, bool ByWarehouse, const std::string& WarehousesTitle,
                                const std::string& Description) {
  if (!StockName.empty() && StockName.back() == ':') StockName.pop_back();
  const std::string caption =
      ByWarehouse ? StockName + " POR " + WarehousesTitle + " " + Description : StockName + " " + Description;
  return QString::fromStdString(caption).toUpper().toStdString();
}

// Height 403 when kept by warehouse or by lot/matrix, else 375.
inline int StockWindowHeight(bool ByWarehouse, int StockMode) { return ByWarehouse || StockMode > 0 ? 403 : 375; }

class IStockWindow {
 public:
  virtual ~IStockWindow() = default;
  virtual void SetStock(const TStockSettings& Settings) = 0;
  // The windows the opener prepared for the item (either may be null);
  // read while the stock window runs.
  virtual void SetPreparedWindows(const IItemCostsWindow* Costs, const ILotCostsWindow* Lots) = 0;
};

}  // namespace tarvel::shell
