#include "platform/suite/ReportListing.h"

#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/os/CodePage.h"

#include <algorithm>

namespace tarvel::suite {

namespace {

// The user's settings as amounts take them: no currency string, "-1".
std::shared_ptr<const TFormatSettings> AmountSettings() {
  auto f = std::make_shared<TFormatSettings>(GetFormatSettings());
  f->CurrencyString.clear();
  f->CurrencyFormat = 0;
  f->NegCurrFormat = 1;  // "-1"
  return f;
}

// Value into Text (whose room is used again) as FormatCurrencyText writes
// it with amount settings (no currency string, the sign before the
// number), through a buffer of its own instead of a string made for each
// amount. Digits, signs and separators in plain ASCII are the same in
// UTF-8; a separator beyond it is converted.
void PutAmountText(Currency Value, int Decimals, const TFormatSettings& Settings, std::string& text) {
  char buffer[kCurrencyTextRoom];
  const auto written = FormatCurrencyText(Value, Decimals, Settings, buffer, buffer + sizeof buffer);
  if (written.ec == std::errc())
    text.assign(buffer, written.ptr);
  else  // settings with a currency string
    text = FormatCurrencyText(Value, Decimals, Settings);
  if (static_cast<unsigned char>(Settings.DecimalSeparator) >= 0x80 ||
      static_cast<unsigned char>(Settings.ThousandSeparator) >= 0x80)
    text = os::Cp1252ToUtf8(text);
}

std::string AmountText(Currency Value, int Decimals, const TFormatSettings& Settings) {
  std::string text;
  PutAmountText(Value, Decimals, Settings, text);
  return text;
}

}  // namespace

std::string FormatAmount(Currency Value, int Decimals) { return AmountText(Value, Decimals, *AmountSettings()); }

namespace {

bool AnyTotaled(const TReportListing& l) {
  for (const auto& c : l.Columns)
    if (c.Amount && c.Totaled) return true;
  return false;
}

TListingLine SumLine(const TReportListing& l, TListingLine::TKind kind, const std::string& caption,
                     const std::vector<Currency>& sums, const TFormatSettings& settings) {
  TListingLine line;
  line.Kind = kind;
  line.Cells.resize(l.Columns.size());
  bool captionPlaced = false;
  for (std::size_t i = 0; i < l.Columns.size(); ++i) {
    const auto& c = l.Columns[i];
    if (c.Amount && c.Totaled) {
      line.Cells[i] = AmountText(sums[i], c.Decimals, settings);
    } else if (!captionPlaced) {
      line.Cells[i] = caption;
      captionPlaced = true;
    }
  }
  return line;
}

}  // namespace

TListingLines::TListingLines(const TReportListing& l)
    : L(l), FTotals(AnyTotaled(l)), FGroups(!l.GroupCaption.empty()), FTotal(l.Columns.size(), 0),
      FSub(l.Columns.size(), 0), FAmounts(AmountSettings()) {
  if (l.RowSource) FReader = l.RowSource();
}

const TListingRow* TListingLines::NextRow() {
  if (L.RowSource) return FReader && FReader(FCurrent) ? &FCurrent : nullptr;
  return FRow < L.Rows.size() ? &L.Rows[FRow++] : nullptr;
}

void TListingLines::CloseGroup() {
  if (FGroups && FOpen && FTotals) FPending.push_back(SumLine(L, TListingLine::Subtotal, kSubtotalCaption + FGroup, FSub, *FAmounts));
  std::fill(FSub.begin(), FSub.end(), 0);
}

bool TListingLines::Next(TListingLine& out) {
  while (FPending.empty() && !FDone) {
    const TListingRow* next = NextRow();
    if (!next) {
      CloseGroup();
      if (FTotals) FPending.push_back(SumLine(L, TListingLine::Total, kTotalCaption, FTotal, *FAmounts));
      FDone = true;
      FReader = nullptr;
      break;
    }
    const TListingRow& row = *next;
    const std::size_t n = L.Columns.size();
    if (FGroups && (!FOpen || row.Group != FGroup)) {
      CloseGroup();
      FGroup = row.Group;
      FOpen = true;
      TListingLine header;
      header.Kind = TListingLine::GroupHeader;
      header.Cells.assign(n, "");
      if (n) header.Cells[0] = L.GroupCaption + FGroup;
      FPending.push_back(std::move(header));
    }
    if (FPending.empty()) {
      // A row with no line before it goes straight into Line.
      RowLine(row, out);
      return true;
    }
    TListingLine line;
    RowLine(row, line);
    FPending.push_back(std::move(line));
  }
  if (FPending.empty()) return false;
  out = std::move(FPending.front());
  FPending.pop_front();
  return true;
}

void TListingLines::RowLine(const TListingRow& row, TListingLine& line) {
  const std::size_t n = L.Columns.size();
  line.Kind = TListingLine::Row;
  line.Cells.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& c = L.Columns[i];
    if (c.Amount) {
      const Currency v = i < row.Amount.size() ? row.Amount[i] : 0;
      PutAmountText(v, c.Decimals, *FAmounts, line.Cells[i]);
      if (c.Totaled) {
        FSub[i] += v;
        FTotal[i] += v;
      }
    } else if (i < row.Text.size()) {
      // A row read from the source is this walk's own: its texts move.
      if (L.RowSource)
        line.Cells[i] = std::move(FCurrent.Text[i]);
      else
        line.Cells[i] = row.Text[i];
    } else {
      line.Cells[i].clear();
    }
  }
}

std::vector<TListingLine> ListingLines(const TReportListing& l) {
  std::vector<TListingLine> lines;
  TListingLines walk(l);
  for (TListingLine line; walk.Next(line);) lines.push_back(std::move(line));
  return lines;
}

}  // namespace tarvel::suite
