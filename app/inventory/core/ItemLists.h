#pragma once
// The rows of the item-list windows (substitutes, parts of a composite,
// offers and presentations) and the routines that read them, without Qt.
//
// A row is a text and a RegPartes object. Item rows: "%6.6d" (position or
// line number), the code padded or cut to 30 characters, the description
// padded or cut to 60; characters 7 to 36 are the code and 37 to 96 the
// description when drawn. Offer rows: "%6.6d" (the line) and the
// description. Sorting rows by text sorts them by their number.
//
// The loaders leave the shared tables as they found them, also when a step
// fails: no range, no filter, the index they had.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CostRecord.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::inventory {

using shell::Currency;

// One listed row. Fields in this order; each window gives them its own
// meaning (see the loaders).
struct RegPartes {
  std::string Codigo;
  Currency Cantidad = 0;
  shell::TRegCostosBuffer Costos{};
  std::uint8_t Estado = 0;
  std::int32_t Entero1 = 0;
  std::int32_t Entero2 = 0;
  std::string Texto1;
  std::uint8_t Tipo = 0;
  std::uint8_t Indicador1 = 0;
  std::uint8_t Indicador2 = 0;
  double DiaInicial = 0;
  double DiaFinal = 0;
  std::int32_t Entero3 = 0;
  std::int32_t Entero4 = 0;
  std::int32_t Entero5 = 0;
  std::uint8_t Grabado = 0;
  std::uint8_t Indicador3 = 0;
  std::int32_t Entero6 = 0;
  std::uint8_t Indicador4 = 0;
  std::uint8_t Indicador5 = 0;
  std::uint8_t Indicador6 = 0;
  std::uint8_t SinDecimales = 0;
  Currency Monto = 0;
  std::uint8_t Indicador7 = 0;
  std::uint8_t UsaSeriales = 0;
  std::uint8_t UsaLotes = 0;
  std::uint8_t UsaTallas = 0;
  std::int32_t Clasificacion = 0;
  double Valor1 = 0;
  double Valor2 = 0;
  double Valor3 = 0;
  std::string Texto2;
  std::string Texto3;
  std::string Texto4;

  // CostoPromedio of the Costos copy (a part's stored cost).
  Currency CostoPromedio() const { return shell::GetCurrency(Costos.data(), shell::RegCostos::CostoPromedio); }
  void SetCostoPromedio(Currency Value) { shell::SetCurrency(Costos.data(), shell::RegCostos::CostoPromedio, Value); }
  // SinImpuesto of price level Level (1..6) of the Costos copy.
  Currency LevelPrice(int Level) const;
  void SetLevelPrice(int Level, Currency Value);
};

// A row to add: its text and its object.
using TRowSink = std::function<void(const std::string& Text, std::unique_ptr<RegPartes> Row)>;

// ---- row texts

std::string ItemRowText(int Number, const std::string& Code, const std::string& Description);
std::string OfferRowText(int Line, const std::string& Description);
// Characters 7 to 36 and 37 to 96 of an item row (shorter rows give what
// they have).
std::string RowCodeText(const std::string& Row);
std::string RowDescriptionText(const std::string& Row);

// The cost total and cost cells: "%20." + amount decimals + "N".
std::string AmountText(double Value);
// The quantity cell: "%08." + q + "N", q the quantity decimals, 0 for a
// whole-unit row.
std::string QuantityText(Currency Quantity, bool WholeUnit);
// The total of a parts or charges list: the sum over Rows of stored cost x
// quantity in real arithmetic; 0 for a disabled list.
double PartsCostTotal(const std::vector<const RegPartes*>& Rows, bool ListEnabled);

// ---- filters (a code's quotes doubled)

// Text as a quoted constant of a filter, its quotes doubled.
std::string Quoted(const std::string& Text);

// Runs Work; then, also when it fails, Restore.
template <class Work, class Restore>
void Guarded(Work&& W, Restore&& R) {
  try {
    W();
  } catch (...) {
    R();
    throw;
  }
  R();
}

// Text between single quotes, its quotes doubled (the same as Quoted).
std::string QuotedText(const std::string& Text);

std::string PartsFilterText(const std::string& Composite);
std::string OffersFilterText(const std::string& Item);

// ---- looking items up

inline constexpr const char* kDescripcionNoDisponible = "Descripción no disponible.";

// Mode 0: the text of field FieldName of the item Code ("Descripción no
// disponible." when Items has no such item) and WholeUnit = not
// FI_EXISTDECIMAL (unchanged when the item is missing or the table lacks
// the field). Mode 1: the item's average cost as a general real text,
// read from its cost record in Fixed into Work ("0" for a missing item or
// cost record). Items keeps its index and current record.
std::string GetItemInfo(int Mode, const std::string& Code, const std::string& FieldName, TTarvelTable& Items,
                        bool& WholeUnit, TTarvelTable& Fixed, shell::TRegCostosBuffer& Work);

// ---- loaders

// The substitutes of Current's current record: FI_SUSTITUTO1 up to
// FI_SUSTITUTO<MaximoFilas>, empty codes skipped, the first failure (a
// field the table lacks) ending the loop quietly. Describe gives a code's
// description and whole-unit flag. Returns the rows added.
using TDescribe = std::function<std::string(const std::string& Code, bool& WholeUnit)>;
int LoadSubstituteRows(TTarvelTable& Current, int MaximoFilas, const TDescribe& Describe, const TRowSink& Add);

// The parts of composite Composite read from Compuesto (rows of kind 1,
// visible, by FI_KEYPARTE) and the two running sums, each rounded to
// Currency after each addition. CurrentCost gives a part's current
// average cost (GetItemInfo mode 1, as a real). SetSorted switches the
// list's sorting by text on before the rows and off after them.
struct TPartsSums {
  Currency Current = 0;  // current average cost x quantity
  Currency Stored = 0;   // stored cost x quantity
};
TPartsSums LoadPartRows(TTarvelTable& Compuesto, const std::string& Composite, std::string& IndiceGuardado,
                        const TDescribe& Describe, const std::function<double(const std::string&)>& CurrentCost,
                        const TRowSink& Add, const std::function<void(bool)>& SetSorted);

// The offers and presentations of item Item in Ofertas (kind 8, visible,
// by FO_KEYLOAD).
void LoadOfferRows(TTarvelTable& Ofertas, const std::string& Item, std::string& IndiceGuardado, const TRowSink& Add,
                   const std::function<void(bool)>& SetSorted);

// ---- offers window

// "hh" + Separator + "mm" of a time text: every character neither a digit
// nor Separator becomes "0"; a separator before the third character gets
// a "0" in front; the first five characters.
std::string HourText(const std::string& Time, char Separator);

// The weekday list of a row: "Inactiva", "Todos los días" and, when bit 1
// of Mask is clear, "Lunes" to "Domingo"; item i checked when bit i is set.
struct TWeekdayItem {
  std::string Text;
  bool Checked;
};
std::vector<TWeekdayItem> WeekdayItems(std::int32_t Mask);

// The tops of the left column's edits (price, tax 1, tax 2, total,
// commission, unique code): each shown one takes the next of 62, 92, 122,
// 152, 186, 216; -1 for a hidden one.
struct TOfferColumnSettings {
  bool Tax1Active = false;
  bool Tax2Active = false;
  bool UniqueCodes = false;
};
inline constexpr int kOfferEditCount = 6;
std::array<int, kOfferEditCount> PlaceEditTops(const TOfferColumnSettings& Settings);

// The five column texts of an offer row: kind ("Presentación", "Precio"
// or "Descuento"), description, start and final dates (short date format,
// empty when 0), and the discount (with "%" when a percentage) of a
// discount offer or else the total.
std::array<std::string, 5> OfferColumnTexts(const RegPartes& Row);

}  // namespace tarvel::inventory
