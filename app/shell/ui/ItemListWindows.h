#pragma once
// What the items window and the operation-items window hand the item-list
// windows of the inventory layer: the list of substitutes, of the parts of
// a composite (prepared for the costs window, or as recorded in an
// operation) and the offers and presentations of an item. The openers
// make them through MakeWindowAs (RecordServices.h) under the class names
// below; the settings routines give each opener's values.
//
// Threads: main thread only.

#include <climits>
#include <string>
#include <vector>

#include "app/shell/core/ShellSettings.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

inline constexpr const char* kItemListClass = "TSustitutosForm";
inline constexpr const char* kOffersClass = "TQuenzOfertasPromocionesForm";

// What an opener sets before it fills and shows an item list. Zero sizes
// and an empty caption leave the window's own.
struct TItemListSettings {
  std::string Caption;
  int Modo = 0;  // 0 substitutes, 1 parts of a composite
  bool SoloConsulta = false;
  bool SinCostos = false;
  bool SoloCantidades = false;
  int MaximoFilas = 5;
  std::string CodigoPrincipal;
  std::string HeaderTitle1, HeaderTitle2;  // sections 1 and 2 (empty: unchanged)
  int HeaderWidth2 = 0;                    // section 2 fixed at this width (0: unchanged)
  int Width = 0, Height = 0, MaxWidth = 0;
  bool HideRecalcular = false;  // B_Recalcular022 hidden
};

// The items window's substitutes: caption "Sustitutos " + the item's
// description, no main code, five rows, the code and description titles,
// view only.
TItemListSettings SubstitutesSettings(const std::string& Description, const std::string& CodeTitle,
                                      const std::string& DescriptionTitle);
// The parts list the items window prepares for a composite's costs
// window (made with help context kItemPartsHelpContext, then LoadParts).
TItemListSettings PreparedPartsSettings(const std::string& Composite);
// The parts list the costs window's "&Partes" shows: 620 x 336, caption
// "Partes del compuesto", parts mode, no row limit, section 2 fixed at 250.
TItemListSettings CompositePartsSettings(const std::string& Composite, bool SinCostos, bool SoloConsulta,
                                         const std::string& CodeTitle, const std::string& DescriptionTitle);
// The parts recorded in an operation: 620 x 336, caption "Partes del
// compuesto.", headers "Item" and "Descripción" (392), quantities only.
TItemListSettings OperationPartsSettings();

// A part line of an operation's assembly detail.
struct TPartLine {
  std::string Code;
  Currency Quantity = 0;
};

inline constexpr int kItemPartsHelpContext = 14250;

class IItemListWindow {
 public:
  virtual ~IItemListWindow() = default;
  virtual void Configure(const TItemListSettings& Settings) = 0;
  // The substitutes of Items' current record (the items window's table).
  virtual void LoadSustitutos(TTarvelTable& Items) = 0;
  // The parts of CodigoPrincipal from the composite-parts table; shows
  // standard message 19 when their costs changed since they were stored.
  virtual void LoadParts() = 0;
  // Rows of an operation's parts, numbered from 0, described from the
  // items table.
  virtual void LoadPartLines(const std::vector<TPartLine>& Lines) = 0;
  // Rows with a filled text.
  virtual int FilledRowCount() const = 0;
  // Applies the window's function-key bindings (after a change).
  virtual void ApplyWindowKeyBindings() = 0;
};

// The item the offers window shows.
struct TOffersItem {
  bool ModoConsulta = true;
  std::string Caption;  // "Ofertas y Presentaciones " + the item's description
  Currency Capacidad = 0;
  int ManejoInventario = 0;
  bool UnidadEntera = false;
  bool EsCompuesto = false;
};

class IOffersWindow {
 public:
  virtual ~IOffersWindow() = default;
  virtual void SetItem(const TOffersItem& Item) = 0;
  virtual void LoadOfertas(const std::string& ItemCode) = 0;
};

}  // namespace tarvel::shell
