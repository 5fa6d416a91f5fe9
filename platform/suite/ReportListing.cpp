#include "platform/suite/ReportListing.h"

#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/os/CodePage.h"

namespace tarvel::suite {

std::string FormatAmount(Currency Value, int Decimals) {
  TFormatSettings f = GetFormatSettings();
  f.CurrencyString.clear();
  f.CurrencyFormat = 0;
  f.NegCurrFormat = 1;  // "-1"
  return os::Cp1252ToUtf8(FormatCurrencyText(Value, Decimals, f));
}

namespace {

bool AnyTotaled(const TReportListing& l) {
  for (const auto& c : l.Columns)
    if (c.Amount && c.Totaled) return true;
  return false;
}

TListingLine SumLine(const TReportListing& l, TListingLine::TKind kind, const std::string& caption,
                     const std::vector<Currency>& sums) {
  TListingLine line;
  line.Kind = kind;
  line.Cells.resize(l.Columns.size());
  bool captionPlaced = false;
  for (std::size_t i = 0; i < l.Columns.size(); ++i) {
    const auto& c = l.Columns[i];
    if (c.Amount && c.Totaled) {
      line.Cells[i] = FormatAmount(sums[i], c.Decimals);
    } else if (!captionPlaced) {
      line.Cells[i] = caption;
      captionPlaced = true;
    }
  }
  return line;
}

}  // namespace

std::vector<TListingLine> ListingLines(const TReportListing& l) {
  std::vector<TListingLine> lines;
  const bool totals = AnyTotaled(l);
  const bool groups = !l.GroupCaption.empty();
  const std::size_t n = l.Columns.size();
  std::vector<Currency> total(n, 0), sub(n, 0);
  std::string group;
  bool open = false;
  auto closeGroup = [&] {
    if (groups && open && totals) lines.push_back(SumLine(l, TListingLine::Subtotal, kSubtotalCaption + group, sub));
    std::fill(sub.begin(), sub.end(), 0);
  };
  for (const auto& row : l.Rows) {
    if (groups && (!open || row.Group != group)) {
      closeGroup();
      group = row.Group;
      open = true;
      TListingLine header;
      header.Kind = TListingLine::GroupHeader;
      header.Cells.assign(n, "");
      if (n) header.Cells[0] = l.GroupCaption + group;
      lines.push_back(std::move(header));
    }
    TListingLine line;
    line.Cells.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto& c = l.Columns[i];
      if (c.Amount) {
        const Currency v = i < row.Amount.size() ? row.Amount[i] : 0;
        line.Cells[i] = FormatAmount(v, c.Decimals);
        if (c.Totaled) {
          sub[i] += v;
          total[i] += v;
        }
      } else if (i < row.Text.size()) {
        line.Cells[i] = row.Text[i];
      }
    }
    lines.push_back(std::move(line));
  }
  closeGroup();
  if (totals) lines.push_back(SumLine(l, TListingLine::Total, kTotalCaption, total));
  return lines;
}

}  // namespace tarvel::suite
