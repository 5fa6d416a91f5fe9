#pragma once
// The information window's rules that need no screen: the search range a
// search text gives on an index field, the word filter, the SQL statement
// of a word search over a table with a field-list file, cell texts and
// column widths. UTF-8 texts; pure functions unless said.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/core/LayoutReader.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records {

// --- Incremental search ------------------------------------------------------

// The range the search text gives on a string index: from the upper-cased
// text to the one-character text whose code is the low byte of the first
// upper-cased character's code plus 1 ("juan" -> "JUAN" .. "K", "ca" ->
// "CA" .. "D"). REQUIRES: Text is not empty.
struct TTextRange {
  std::string Low, High;
};
TTextRange StringSearchRange(std::string_view Text);

// Integers: from the value to the largest 32-bit integer; nullopt when the
// text is no integer.
std::optional<std::pair<std::int32_t, std::int32_t>> IntegerSearchRange(std::string_view Text);
// Float, currency, BCD: from the value to the value + 99,999,999,999,999
// (the text read with the locale's decimal separator).
std::optional<std::pair<double, double>> NumberSearchRange(std::string_view Text, char DecimalSeparator);
// Dates, times, date-times: from the text read as a date to 31/12/6000.
std::optional<std::pair<TDateTime, TDateTime>> DateSearchRange(std::string_view Text,
                                                               const TFormatSettings& Settings);

// --- Word filter ---------------------------------------------------------------

// The words of a filter text: split at ",", at most five words, a part
// that trims to empty skipped (blanks of other words kept), each word with
// its "*" removed and upper-cased; every word must match when the text
// holds ",,", else any word.
struct TWordFilter {
  std::vector<std::string> Words;
  bool AllWords = false;
};
TWordFilter ParseFilterWords(std::string_view FilterText);

// Whether a record whose fields compare as FieldTexts (in field order, see
// ComparableFieldText) is accepted: any-word mode at the first field where
// some word occurs, every-word mode at the first field where all words
// occur in that same field. A filter without words accepts nothing.
bool FilterAccepts(const TWordFilter& Filter, const std::vector<std::string>& FieldTexts);

// The text a field compares as: strings upper-cased, integers as decimal
// text, reals as plain float text, dates as date text, memos empty; other
// types keep Previous (the previous field's text).
std::string ComparableFieldText(const data::TField& Field, const std::string& Previous);

// --- SQL search --------------------------------------------------------------

// The statement of an SQL word search: "Select * " + " from " + TableName
// + where-clause + " Order By " + the first line as it stands; the field
// expression is the trimmed lines joined with "+". Words of the search
// text (trimmed, every "*" removed) end at ","; ",," joins with " AND ", a
// single "," with " OR "; each "'" of a word is doubled. Every line,
// trimmed, must name a field (IsField); nullopt otherwise or when there is
// no line, and the search then warns "No es posible ejecutar la búsqueda".
std::optional<std::string> SqlSearchStatement(const std::string& TableName, const std::vector<std::string>& FieldLines,
                                              std::string_view SearchText,
                                              const std::function<bool(const std::string&)>& IsField);

// --- Cell texts ----------------------------------------------------------------

// The code mask of the "CODIGO" column: for each position p (from 1) of
// the mask whose character is not '9', when the value is at least p
// characters long the mask character is inserted at position p.
std::string ApplyCodeMask(std::string_view Mask, std::string_view Value);

// "%100.100D": the value zero-padded to 100 digits (sign first).
std::string IntegerCellText(std::int64_t Value);
// "%100.<d>N": the value with thousands separators and Decimals decimals
// (rounded half away from zero), right-aligned in 100 characters.
std::string NumberCellText(double Value, int Decimals, const TFormatSettings& Settings);
std::string CurrencyCellText(Currency Value, int Decimals, const TFormatSettings& Settings);
// A memo on one line: carriage return becomes '-', line feed is dropped.
std::string MemoToLine(std::string_view Text);

// --- Column widths -------------------------------------------------------------

// Text widths in pixels: on the active window's canvas and on the form's.
struct TTextMeasure {
  std::function<int(std::string_view)> Active;
  std::function<int(std::string_view)> Form;
};

// The width of a column: label width = Active(label) + 20; Size <= 0
// becomes FieldSize x FontSize. Integers: the label width; float, currency,
// BCD: the larger of the label width and Active("999,999,999,999,999.99") +
// 20; dates and times: Form("99/99/1999") + 20 when Active("99/99/9999") +
// 20 is at least the label width, else the label width; date-times the
// same with "99/99/9999 00:00:00 A.M." and "99/99/1999 "; others: Size.
int ColumnWidth(data::TFieldType Type, const std::string& Label, int Size, int FieldSize, int FontSize,
                const TTextMeasure& Measure);

// The layout information of a field (first control of Controls with that
// field name):
//   0 label text without its trailing ':' (the title when there is none);
//   1 width in pixels: text edit FontSize x max length; choice list,
//     option group, look-up: the control's width; memo FontSize x 40;
//     check box: Active(caption); other kinds "0";
//   2 the width "%5.5d" followed by kind 0's label text;
//   3 max length of a text edit, look-up or choice list;
//   4 the name of a number edit whose Tag is 10000.
// Without the field: "" for kinds 0, 2 and 4, "0" for 1 and "40" for 3.
std::string LayoutFieldInfo(const std::vector<TLayoutControl>& Controls, const std::string& FieldName, int Kind,
                            int FontSize, const TTextMeasure& Measure);

}  // namespace tarvel::records
