#pragma once
// The inventory layer's serial, matrix, unique-code and import-worksheet
// windows as the items, categories and purchases windows open them, made
// through MakeWindowAs (RecordServices.h) under the class names below. The
// opener sets what the interface takes, shows the form modally and frees it.
//
// The serials window is also the window of a document line's serials
// (ILineSerialsWindow, OperationWindows.h): ISerialsWindow extends that
// contract with the items window's inquiry and the report's picker.
//
// Threads: main thread only.

#include <cstdint>
#include <string>

#include "app/shell/ui/OperationWindows.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

// ---- serial numbers ----------------------------------------------------------------------------

// kSerialsWindowClass ("TQuenzSerialesForm") is declared in OperationWindows.h.

// The items window's inquiry of an item's available serials.
struct TItemSerials {
  std::string ItemCode;        // FI_CODIGO
  std::string Caption;         // "Seriales " + FI_DESCRIPCION
  // Serials are handled per warehouse (setting SERIALESXDEPOSITO) and the
  // item has FI_DEPOSITOS: the warehouse panel shows, its combo over
  // Sdepositos ("FDP_KEYDESCRIPCION", FDP_DESCRIPCION) with the first
  // warehouse chosen, and the warehouse filter when the combo is enabled.
  bool ByWarehouse = false;
  std::string WarehouseLabel;  // the warehouses menu caption as a title
};

class ISerialsWindow : public ILineSerialsWindow {
 public:
  // Sets the inquiry and loads the item's serials of kind 2 from Sseriales.
  virtual void SetItemSerials(const TItemSerials& Item) = 0;
  // Pick mode for one item's serials (the report selection's picker): tool
  // bar hidden, no stock limit shown, the list loaded on every activation,
  // the size fixed. The caller has already checked that Sseriales holds a
  // kind-2 row of the item (standard message 9 otherwise).
  virtual void SetPickItem(const std::string& ItemCode) = 0;
  // After the modal run of a picker: the chosen serial, empty when none.
  virtual std::string PickedSerial() const = 0;
};

// ---- category matrix ---------------------------------------------------------------------------

inline constexpr const char* kMatrixWindowClass = "TSelectMatriz";

// The categories window: caption "Matriz " + FD_DESCRIPCION (ui::TForm's
// SetCaption), SetReadOnly(true), LoadMatriz on its own table positioned on
// the category.
class IMatrixWindow {
 public:
  virtual ~IMatrixWindow() = default;
  virtual void SetReadOnly(bool ReadOnly) = 0;
  // Titles and values of both axes from the category's current row.
  virtual void LoadMatriz(TTarvelTable& Categories) = 0;
};

// ---- unique codes of an item -------------------------------------------------------------------

inline constexpr const char* kUniqueCodesClass = "TQuenzCodigoUnicoForm";

// What the items window sets before showing the unique codes.
struct TUniqueCodesItem {
  std::string Codigo;                  // FI_CODIGO
  std::string Referencia;              // FI_REFERENCIA
  std::string Categoria;               // FI_CATEGORIA (matrix items)
  std::int32_t Kind = 0;               // FI_MANEJOINVENTARIO: 0 plain, 1 lots, 2 matrix
  bool ReadOnly = true;
  bool LotsFromLotWindow = false;
  TTarvelTable* CodeTable = nullptr;   // SCodeBar
  TTarvelTable* SourceTable = nullptr; // Sinvlote (kind 1), Scategoria (kind 2), else none
};

class IUniqueCodesWindow {
 public:
  virtual ~IUniqueCodesWindow() = default;
  // The rows load 500 ms after the window first shows.
  virtual void SetUniqueCodesItem(const TUniqueCodesItem& Item) = 0;
};

// ---- a purchase's general import worksheet -----------------------------------------------------

inline constexpr const char* kPurchaseWorksheetClass = "TQuenzPlanillaImportacionForm";

class IPurchaseWorksheetWindow {
 public:
  virtual ~IPurchaseWorksheetWindow() = default;
  // Takes the 544 bytes of FTI_PLANILLAIMPORTACION as stored (shorter is
  // completed with zeros): the worksheet number, the factor and the cost
  // grid, every edit disabled. False when no grid value 1 to 20 is above
  // zero: the opener then shows nothing.
  virtual bool SetPurchaseWorksheet(const std::string& Record) = 0;
};

}  // namespace tarvel::shell
