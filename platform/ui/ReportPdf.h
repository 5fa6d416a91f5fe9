#pragma once
// A report's laid-out pages written as a PDF file directly: text in the
// PDF's standard sans-serif fonts (Helvetica and its bold and oblique
// forms, Windows-1252 encoding) with the advance widths of the font the
// pages were laid out with, so that positions and alignments match the
// preview; lines, boxes and pictures as drawn on the screen. Much faster
// than the platform's general PDF engine on long listings.
//
// Text with no Windows-1252 form, or word-wrapped text, cannot be written
// this way: WriteReportPdf then writes nothing and returns false (the
// caller uses the general engine). Throws std::runtime_error when the file
// cannot be written.

#include <QString>
#include <cmath>

namespace tarvel::ui {

class TQuickRep;

bool WriteReportPdf(const TQuickRep& Report, const QString& Path);

// V rounded to the nearest whole number, halves away from zero: what
// std::llround gives, without the library call (the file's positions are
// written in hundredths, two roundings a text line).
inline long long RoundHalfAway(double v) {
  // Beyond 2^62 (and for what is not a number) the library decides.
  if (!(std::fabs(v) < 4.6e18)) return std::llround(v);
  const auto whole = static_cast<long long>(v);  // towards zero
  // The part after the point, taken off exactly.
  const double fraction = v - static_cast<double>(whole);
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

}  // namespace tarvel::ui
