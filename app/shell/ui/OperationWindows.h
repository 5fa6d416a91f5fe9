#pragma once
// The operation inquiries as other windows open them, and the windows the
// operation lines open, as typed interfaces made through MakeWindowAs
// (RecordServices.h):
// - the sales documents inquiry as a picker of one sales document (report
//   selection windows, the voiding window);
// - the serials of a document line, its costs and prices as recorded and
//   its import worksheet (the inventory layer builds these windows).
//
// Threads: main thread only.

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

// ---- the sales documents inquiry as a document picker ------------------------------------------

inline constexpr const char* kSalesInquiryClass = "TQuenzInfoOperacionesVentasForm";

// What a picker's caller sets before the run (the picker protocol). Kind
// codes: 9 quotes, 10 orders, 11 invoices, 12 returns, 13 delivery notes,
// 14 lay-aways.
struct TDocumentPickerSettings {
  std::string Title = "Información de Ventas";
  int InitialKind = 11;
  std::vector<int> AllowedKinds{11};
  std::vector<int> CheckedKinds{11};
  bool PendingEnabled = false, ProcessedEnabled = true, TransitEnabled = false;
  bool PendingChecked = false, ProcessedChecked = true, TransitChecked = false;
  // The user may see every user's documents (the list is then not limited
  // to his own).
  bool SharedDocuments = true;
  bool TransitVisible = false;
  bool HideKindButton = false;
  // Kind items the caller does not offer, by name ("Title_Transferencia",
  // "Title_Pedidos", "Title_Cargo", "Title_Descargo", "Title_Ajuste",
  // "Title_Apartados").
  std::vector<std::string> HiddenKindItems;
};

// The chosen document.
struct TPickedDocument {
  std::int32_t InternalNumber = 0;  // FTI_AUTOINCREMENT
  std::int32_t Kind = 0;            // FTI_TIPO
  std::int32_t Status = 0;          // FTI_STATUS
  std::string Document;             // FTI_DOCUMENTO
  std::string Series;               // FTI_SERIE
  std::string Client;               // FTI_RESPONSABLE
};

class IDocumentPicker {
 public:
  virtual ~IDocumentPicker() = default;
  virtual void SetPickerSettings(const TDocumentPickerSettings& Settings) = 0;
  // Runs the window modally (standard message 9 and no window when there
  // is no document); afterwards PickedDocument() is the chosen one.
  virtual void RunPicker() = 0;
  virtual std::optional<TPickedDocument> PickedDocument() const = 0;
};

// ---- windows of a document line ----------------------------------------------------------------

inline constexpr const char* kSerialsWindowClass = "TQuenzSerialesForm";
inline constexpr const char* kCostsWindowClass = "TQuenzCostosForm";
inline constexpr const char* kItemWorksheetClass = "TQuenzPlanillaImportacionItemsForm";

// The serials recorded with one document line, for inquiry: the window
// loads by line ("FS_KEYLOAD"), on every activation, with no stock limit.
struct TLineSerials {
  std::string KeyText;              // the line's serial link number, decimal
  std::int32_t OperationNumber = 0;
  bool Adjustment = false;          // the operation is an adjustment (kind 4)
  bool ShowUnavailable = true;      // rows with FS_VISIBLE false too
  std::int32_t Available = INT_MAX;
  std::string Caption;              // "Seriales " + the opener's caption
};
class ILineSerialsWindow {
 public:
  virtual ~ILineSerialsWindow() = default;
  virtual void SetDocumentLine(const TLineSerials& Line) = 0;
};

// The costs and prices recorded with a document line, view only.
struct TLineCosts {
  std::string Caption = "Costos y Precios en moneda nacional";
  bool ConLote = false;             // the line's FDI_LOTERANDOM > 0
  std::string NuevoCostoLabel = "Costo Operación : ";
  std::string CostRecord;           // the 2,307 bytes of FDI_DETALLECOSTOSIMPORTACION, raw
  TTarvelTable* Items = nullptr;    // the items table (FI_INVENTARIOS)
};
class ILineCostsWindow {
 public:
  virtual ~ILineCostsWindow() = default;
  // ShowNivelesPrecio(!ConLote), the label, view only, LoadCostos.
  virtual void SetDocumentLineCosts(const TLineCosts& Costs) = 0;
};

// The import worksheet recorded with a document line, view only.
struct TLineWorksheet {
  int PriceLevels = 6;              // 4 when the line has a lot
  std::string Record;               // the 544 bytes of FDI_DETALLEPLANILLAIMPORTACION, raw
};
class ILineWorksheetWindow {
 public:
  virtual ~ILineWorksheetWindow() = default;
  // Hides "&Planilla General", fills the worksheet from Record, loads its
  // prices and disables every entry.
  virtual void SetDocumentLineWorksheet(const TLineWorksheet& Worksheet) = 0;
};

}  // namespace tarvel::shell
