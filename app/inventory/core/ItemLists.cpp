/*
 * Fills the lists of an item's substitutes, component parts and offers, and formats and reads back
 * their row texts. Each loader turns table rows into a RegPartes plus a fixed-width text and
 * passes both to the caller's Add, which takes ownership of the row. The part and offer loaders
 * and GetItemInfo work on the caller's own table object: they save its index, move it inside
 * Guarded and put it back in the second block. The callbacks run in the middle of a scan, so they
 * must not move the table being read.
 */
#include "app/inventory/core/ItemLists.h"

#include <algorithm>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Utf8.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/Format.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"

namespace tarvel::inventory {

using data::TVariant;

// The price lives inside the row's Costos buffer at the offset of a cost record's level. Level
// counts from 1 to 6 and is not checked here.
Currency RegPartes::LevelPrice(int Level) const {
  return shell::GetCurrency(Costos.data(), shell::RegCostos::Level(Level) + shell::RegNivelPrecio::SinImpuesto);
}

void RegPartes::SetLevelPrice(int Level, Currency Value) {
  shell::SetCurrency(Costos.data(), shell::RegCostos::Level(Level) + shell::RegNivelPrecio::SinImpuesto, Value);
}

namespace {

// Pads with zeros to six digits, so 42 gives 000042. A number above 999999 would widen the text
// and shift the columns behind it.
std::string Number6(int n) { return os::Format("%6.6d", {n}); }

// Counts characters, not bytes, so an accented letter takes one column. A start past the end gives
// an empty text, where substr would throw, and a short text gives what is left.
std::string Chars(const std::string& Text, std::size_t First, std::size_t Count) {
  const std::u32string t = shell::Utf8::Decode(Text);
  if (First >= t.size()) return {};
  return shell::Utf8::Encode(t.substr(First, Count));
}

}  // namespace

std::string Quoted(const std::string& Text) {
  std::string out = "'";
  for (char c : Text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string QuotedText(const std::string& Text) { return Quoted(Text); }

// The widths 6, 30 and 60 fix the offsets 6 and 36 that RowCodeText and RowDescriptionText read
// from; change them together.
std::string ItemRowText(int Number, const std::string& Code, const std::string& Description) {
  return Number6(Number) + shell::PadBlanks(Code, 30) + shell::PadBlanks(Description, 60);
}

std::string OfferRowText(int Line, const std::string& Description) { return Number6(Line) + Description; }

std::string RowCodeText(const std::string& Row) { return Chars(Row, 6, 30); }
std::string RowDescriptionText(const std::string& Row) { return Chars(Row, 36, 60); }

std::string AmountText(double Value) {
  return os::Format("%20." + std::to_string(shell::CommonSettings().DefaultAmountDecimals) + "N", {Value});
}

std::string QuantityText(Currency Quantity, bool WholeUnit) {
  const int q = WholeUnit ? 0 : shell::CommonSettings().DefaultQuantityDecimals;
  return os::Format("%08." + std::to_string(q) + "N", {shell::CurrToReal(Quantity)});
}

// Null rows are skipped and the sum is not rounded: a cost of 2.50 and a quantity of 3 add 7.5.
double PartsCostTotal(const std::vector<const RegPartes*>& Rows, bool ListEnabled) {
  if (!ListEnabled) return 0;
  double total = 0;
  for (const RegPartes* r : Rows)
    if (r != nullptr) total += shell::CurrToReal(r->CostoPromedio()) * shell::CurrToReal(r->Cantidad);
  return total;
}

std::string PartsFilterText(const std::string& Composite) {
  return "FC_CODIGOC = " + Quoted(Composite) + " AND " + "FC_TIPO    = " + "1" + " AND " + "FC_VISIBLE = " +
         "True";
}

std::string OffersFilterText(const std::string& Item) {
  return "FO_PRODUCTO = " + Quoted(Item) + " AND " + "FO_VISIBLE = " + "True" + " AND " + "FO_TIPO = " + "8";
}

// Mode 0 returns the text of FieldName and sets WholeUnit; other modes return the average cost as
// text and overwrite Work. For an unknown code the default text comes back and WholeUnit and Work
// stay as they were.
std::string GetItemInfo(int Mode, const std::string& Code, const std::string& FieldName, TTarvelTable& Items,
                        bool& WholeUnit, TTarvelTable& Fixed, shell::TRegCostosBuffer& Work) {
  std::string text = Mode == 0 ? kDescripcionNoDisponible : "0";
  data::TBookmark mark = Items.IsEmpty() ? data::TBookmark() : Items.GetBookmark();
  const std::string index = Items.IndexName();
  Guarded(
      [&] {
        Items.SetIndexName("");
        Items.Refresh();
        // Leaves the lambda, not the function, so the index and position are still put back.
        if (!Items.FindKey({TVariant(Code)})) return;
        if (Mode == 0) {
          // The field says whether decimals exist, hence the negation. Where the table lacks it,
          // WholeUnit keeps the caller's value.
          if (data::TField* f = Items.FindField("FI_EXISTDECIMAL")) WholeUnit = !f->AsBoolean();
          text = Items.FieldByName(FieldName)->AsString();
        } else {
          shell::ReadItemCosts(Fixed, Items.FieldByName("FI_CODIGO")->AsString(), Work.data());
          text = FloatToStrGeneral(
              shell::CurrToReal(shell::GetCurrency(Work.data(), shell::RegCostos::CostoPromedio)),
              GetFormatSettings().DecimalSeparator);
        }
      },
      [&] {
        // The index goes back before the bookmark, which was taken under it.
        Items.SetIndexName(index);
        if (!mark.empty()) Items.GotoBookmark(mark);
        Items.FreeBookmark(mark);
      });
  return text;
}

// Reads the numbered substitute fields of the current row without moving the table. An empty field
// is skipped but the numbering is kept: codes in fields 1 and 3 give rows 000001 and 000003 and a
// result of 2.
int LoadSubstituteRows(TTarvelTable& Current, int MaximoFilas, const TDescribe& Describe, const TRowSink& Add) {
  int added = 0;
  for (int i = 1; i <= MaximoFilas; ++i) {
    std::string code;
    try {
      code = Current.FieldByName("FI_SUSTITUTO" + std::to_string(i))->AsString();
    } catch (const std::exception&) {
      // A field that cannot be read, such as a number the table does not have, ends the list; the
      // rows added so far stay.
      break;
    }
    if (code.empty()) continue;
    auto row = std::make_unique<RegPartes>();
    row->Codigo = code;
    row->Grabado = 1;
    bool whole = false;
    const std::string description = Describe(code, whole);
    row->SinDecimales = whole ? 1 : 0;
    Add(ItemRowText(i, code, description), std::move(row));
    ++added;
  }
  return added;
}

// Adds up two totals over the listed parts, one from the current costs and one from the costs
// stored with the composite. IndiceGuardado is handed back to the caller and also serves to
// restore the index.
TPartsSums LoadPartRows(TTarvelTable& Compuesto, const std::string& Composite, std::string& IndiceGuardado,
                        const TDescribe& Describe, const std::function<double(const std::string&)>& CurrentCost,
                        const TRowSink& Add, const std::function<void(bool)>& SetSorted) {
  TPartsSums sums;
  IndiceGuardado = Compuesto.IndexName();
  Guarded(
      [&] {
        Compuesto.SetFilterText(PartsFilterText(Composite));
        Compuesto.SetFiltered(true);
        // The index has to be set before the range, whose values are compared with the current
        // index's key.
        Compuesto.SetIndexName("FI_KEYPARTE");
        Compuesto.Refresh();
        Compuesto.SetRange({TVariant(Composite)}, {TVariant(Composite)});
        SetSorted(true);
        for (Compuesto.First(); !Compuesto.Eof(); Compuesto.Next()) {
          // The filter's conditions hold for every row taken, whatever the
          // session applies of it.
          if (!Compuesto.FieldByName("FC_VISIBLE")->AsBoolean() || Compuesto.FieldByName("FC_TIPO")->AsInteger() != 1)
            continue;
          auto row = std::make_unique<RegPartes>();
          row->Codigo = Compuesto.FieldByName("FC_CODIGOP")->AsString();
          row->SetCostoPromedio(Compuesto.FieldByName("FC_LASTCOSTO")->AsCurrency());
          row->Cantidad = Compuesto.FieldByName("FC_CANTIDAD")->AsCurrency();
          row->UsaSeriales = Compuesto.FieldByName("FC_USASERIALES")->AsBoolean();
          row->UsaTallas = Compuesto.FieldByName("FC_USATALLAS")->AsBoolean();
          row->UsaLotes = Compuesto.FieldByName("FC_USALOTES")->AsBoolean();
          row->Clasificacion = Compuesto.FieldByName("FC_CLASIFICACION")->AsInteger();
          const double current = CurrentCost(row->Codigo);
          // Level 1 of a part row holds the current cost, not a selling price.
          row->SetLevelPrice(1, shell::CurrFromReal(current));
          row->Grabado = 1;
          bool whole = false;
          const std::string description = Describe(row->Codigo, whole);
          row->SinDecimales = whole ? 1 : 0;
          const double quantity = shell::CurrToReal(row->Cantidad);
          // The sum returns to Currency, four decimals, after each row. A quantity of 3 at a
          // current cost of 2.50 adds 7.50.
          sums.Current = shell::CurrFromReal(shell::CurrToReal(sums.Current) +
                                             shell::CurrToReal(row->LevelPrice(1)) * quantity);
          sums.Stored = shell::CurrFromReal(shell::CurrToReal(sums.Stored) +
                                            shell::CurrToReal(row->CostoPromedio()) * quantity);
          // The line and code are copied out first, since row may already be moved from when the
          // other argument is evaluated.
          const int line = Compuesto.FieldByName("FC_NOL")->AsInteger();
          const std::string code = row->Codigo;
          Add(ItemRowText(line, code, description), std::move(row));
        }
      },
      [&] {
        Compuesto.CancelRange();
        Compuesto.SetFiltered(false);
        Compuesto.SetFilterText("");
        Compuesto.SetIndexName(IndiceGuardado);
        SetSorted(false);
      });
  return sums;
}

// The price levels of an offer row carry other figures: 1 the offer price, 2 and 3 the taxes, 4
// the total and 5 the FO_UNDDESCARGA amount.
void LoadOfferRows(TTarvelTable& Ofertas, const std::string& Item, std::string& IndiceGuardado, const TRowSink& Add,
                   const std::function<void(bool)>& SetSorted) {
  const char separator = GetFormatSettings().TimeSeparator;
  Ofertas.Refresh();
  IndiceGuardado = Ofertas.IndexName();
  Guarded(
      [&] {
        Ofertas.SetFilterText(OffersFilterText(Item));
        Ofertas.SetFiltered(true);
        SetSorted(true);
        Ofertas.SetIndexName("FO_KEYLOAD");
        Ofertas.SetRange({TVariant(Item)}, {TVariant(Item)});
        for (Ofertas.First(); !Ofertas.Eof(); Ofertas.Next()) {
          auto f = [&](const char* name) { return Ofertas.FieldByName(name); };
          if (!f("FO_VISIBLE")->AsBoolean() || f("FO_TIPO")->AsInteger() != 8) continue;
          auto row = std::make_unique<RegPartes>();
          // Decides how the row is to be read later: FO_TIPOOFERTA goes to Entero4 for a
          // presentation and to Tipo otherwise, where Entero4 holds FO_INICIOPM instead.
          const bool presentation = f("FO_TIPOPRECIO")->AsInteger() != 0;
          row->Codigo = f("FO_DESCRIPCION")->AsString();
          row->SetLevelPrice(1, f("FO_PRECIODESC")->AsCurrency());
          row->SetLevelPrice(2, f("FO_MTOIMPUESTO1")->AsCurrency());
          row->SetLevelPrice(3, f("FO_MTOIMPUESTO2")->AsCurrency());
          row->SetLevelPrice(4, f("FO_MTOTOTAL")->AsCurrency());
          row->SetLevelPrice(5, f("FO_UNDDESCARGA")->AsCurrency());
          row->Estado = f("FO_STATUS")->AsBoolean();
          row->Entero1 = f("FO_TIPOROUND")->AsInteger();
          row->Grabado = 1;
          row->Indicador3 = static_cast<std::uint8_t>(f("FO_TIPOPRECIO")->AsInteger());
          row->Entero6 = f("FO_CODE")->AsInteger();
          row->Indicador4 = f("FO_UNICOPUNTOVENTA")->AsBoolean();
          row->Indicador5 = f("FO_UNICAOFERTAPRESENTACION")->AsBoolean();
          row->Monto = f("FO_COMISION")->AsCurrency();
          row->Indicador7 = f("FO_COMISIONPORCENT")->AsBoolean();
          row->Valor1 = f("FO_CANTIDADLIMITADA")->AsFloat();
          row->Valor2 = f("FO_CANTIDADVENDIDA")->AsFloat();
          row->Valor3 = f("FO_FACTORPRECIO")->AsFloat();
          row->Texto3 = row->Texto4 = f("FO_CODIGOUNICO")->AsString();
          if (presentation) {
            row->Entero4 = f("FO_TIPOOFERTA")->AsInteger();
          } else {
            row->Tipo = static_cast<std::uint8_t>(f("FO_TIPOOFERTA")->AsInteger());
            // OfferColumnTexts shows level 6 for a discount, so it must be filled here.
            if (row->Tipo == 1) row->SetLevelPrice(6, f("FO_PRECIODESC")->AsCurrency());
            // A null date becomes 0, which OfferColumnTexts leaves blank.
            row->DiaInicial = f("FO_FECHAINICIO")->IsNull() ? 0 : f("FO_FECHAINICIO")->AsDateTime();
            row->DiaFinal = f("FO_FECHAFINAL")->IsNull() ? 0 : f("FO_FECHAFINAL")->AsDateTime();
            row->Texto1 = HourText(f("FO_HORAINICIO")->AsString(), separator) + "&" +
                          HourText(f("FO_HORAFINAL")->AsString(), separator);
            row->Entero3 = f("FO_DIASSEMANAOFERTA")->AsInteger();
            row->Entero4 = f("FO_INICIOPM")->AsInteger();
            row->Entero5 = f("FO_FINALPM")->AsInteger();
            row->Indicador6 = f("FO_PORCENTCHAR")->AsBoolean();
          }
          const std::string text = OfferRowText(f("FO_LINEA")->AsInteger(), row->Codigo);
          Add(text, std::move(row));
        }
      },
      [&] {
        SetSorted(false);
        Ofertas.CancelRange();
        Ofertas.SetFiltered(false);
        Ofertas.SetFilterText("");
        Ofertas.Refresh();
        Ofertas.SetIndexName(IndiceGuardado);
      });
}

// Turns other characters into 0 and returns at most five: with ":" as separator, "8:30:15" gives
// "08:30", and so does " 8:30", whose blank becomes the zero. An empty text stays empty.
std::string HourText(const std::string& Time, char Separator) {
  std::string t = Time;
  for (char& c : t)
    if (!(c >= '0' && c <= '9') && c != Separator) c = '0';
  const std::size_t at = t.find(Separator);
  if (at != std::string::npos && at < 2) t = "0" + t.substr(0, 4);
  return t.substr(0, 5);
}

// Bit i of Mask ticks item i, so the order of the texts must not change. Mask 20 has bits 2 and 4
// set and ticks Lunes and Miercoles. With bit 1 set the single days are left out.
std::vector<TWeekdayItem> WeekdayItems(std::int32_t Mask) {
  std::vector<std::string> texts{"Inactiva", "Todos los días"};
  if ((Mask & (1 << 1)) == 0)
    for (const char* day : {"Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado", "Domingo"})
      texts.emplace_back(day);
  std::vector<TWeekdayItem> items;
  for (std::size_t i = 0; i < texts.size(); ++i) items.push_back({texts[i], (Mask & (1 << i)) != 0});
  return items;
}

// Shown edits take the next free position from the top, and hidden ones get -1. With tax 1 alone
// and no unique codes the result is 62, 92, -1, 122, 152, -1.
std::array<int, kOfferEditCount> PlaceEditTops(const TOfferColumnSettings& S) {
  static constexpr int kTops[kOfferEditCount] = {62, 92, 122, 152, 186, 216};
  const bool shown[kOfferEditCount] = {S.Tax1Active || S.Tax2Active, S.Tax1Active, S.Tax2Active, true, true,
                                       S.UniqueCodes};
  std::array<int, kOfferEditCount> tops{};
  int next = 0;
  for (int i = 0; i < kOfferEditCount; ++i) tops[i] = shown[i] ? kTops[next++] : -1;
  return tops;
}

std::array<std::string, 5> OfferColumnTexts(const RegPartes& Row) {
  std::array<std::string, 5> c;
  const bool presentation = Row.Indicador3 != 0;
  c[0] = presentation ? "Presentación" : (Row.Tipo == 1 ? "Descuento" : "Precio");
  c[1] = Row.Codigo;
  if (Row.DiaInicial > 0) c[2] = FormatDateTime("ddddd", Row.DiaInicial);
  if (Row.DiaFinal > 0) c[3] = FormatDateTime("ddddd", Row.DiaFinal);
  const bool discount = !presentation && Row.Tipo == 1;
  // A discount shows its own figure, with "%" when Indicador6 is set; prices and presentations
  // show the total.
  c[4] = AmountText(shell::CurrToReal(discount ? Row.LevelPrice(6) : Row.LevelPrice(4)));
  if (discount && Row.Indicador6) c[4] += "%";
  return c;
}

}  // namespace tarvel::inventory
