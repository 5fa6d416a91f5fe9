#pragma once
// The demo company's serials, lots, matrix and unique codes: two
// warehouses (31 and 32); a serial item (SERIE001) with serials in both warehouses,
// one no longer available, and the serials of a document line (link 7 of
// operation 900, one unavailable); a lot item (LOTE001) with lots of kind 3
// (one invisible) and one of another kind; a category of 3 sizes by 4
// colours (CAT04) and its item (MATRIZ001); unique codes of the serial
// item (its own code and reference among them, an offer's code), of a lot
// and of two matrix cells. MakeDemoCompany (DemoCompany.h) runs these
// writers on empty tables (Scategoria and Sinventario after the other
// layers' rows).

#include <vector>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

struct TDemoWriter;

inline constexpr const char* kDemoSerialItem = "SERIE001";
inline constexpr const char* kDemoSerialReference = "REF-TV32";
inline constexpr const char* kSerialDemoLotItem = "LOTE001";
inline constexpr const char* kSerialDemoMatrixItem = "MATRIZ001";
inline constexpr const char* kSerialDemoMatrixCategory = "CAT04";
inline constexpr int kDemoSerialLine = 7;
inline constexpr int kDemoSerialOperation = 900;

std::vector<TDemoWriter> SerialDemoWriters();
// The serials' warehouses 31 and 32 (not in the demo: tests add them where
// they need them, other windows' tests count the demo's warehouses).
void WriteDemoWarehouses(TTarvelTable& Table);

}  // namespace tarvel::shell
