#pragma once
// The demo company's items for the costs, lots and stock windows: a lot
// item with three lots (one invisible, one whose stored total disagrees
// with its price and taxes, one priced by its import price), an item kept
// in three warehouses (one without stock or location, one the demo user
// may not see), a size/colour item with a 2 x 3 matrix and their stock
// figures in SFixed, and the stock of ITEM002, not kept by warehouse. MakeDemoCompany (DemoCompany.h) runs these writers.

#include <string>
#include <vector>

namespace tarvel::shell {

struct TDemoWriter;

inline constexpr const char* kStockDemoLotItem = "LOTE01";
inline constexpr const char* kDemoWarehouseItem = "DEPO01";
inline constexpr const char* kStockDemoMatrixItem = "TALLA01";
// Warehouses 71 (stock 10, "Pasillo 3"), 72 (nothing), 73 (hidden from
// the demo user, code "1").
inline constexpr const char* kStockDemoWarehouses[] = {"71", "72", "73"};
// The matrix item's axes: 2 sizes by 3 colours.
inline const std::vector<std::string>& DemoSizes() {
  static const std::vector<std::string> v{"S", "M"};
  return v;
}
inline const std::vector<std::string>& DemoColours() {
  static const std::vector<std::string> v{"Rojo", "Verde", "Azul"};
  return v;
}

std::vector<TDemoWriter> StockDemoWriters();

}  // namespace tarvel::shell
