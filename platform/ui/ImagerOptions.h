#pragma once
// The drawing options of a picture control (the imager of the picture
// editor): colour filter, contrast, lightness, saturation, sharpening,
// blur, sponge effect, emboss, grey scale, flips, inversion, rotation and
// wave. They change only how the picture is drawn; the picture's own
// stream is never touched (what a record stores is the picture itself).
//
// ApplyImagerOptions draws a picture through the options, in this order:
//   1. flips (horizontal, then vertical);
//   2. rotation by Angle degrees clockwise about (CenterX, CenterY), -1
//      meaning the picture's middle; the size stays, uncovered pixels are
//      transparent;
//   3. wave: each pixel is taken from (x + Ratio * sin(2 pi YDiv y / h),
//      y + Ratio * sin(2 pi XDiv x / w)); outside the picture it wraps
//      round when Wrap is on, else is transparent; no wave while Ratio is
//      0 or both divisions are 0;
//   4. per pixel: lightness (adds Lightness * 255 / 100 to each channel),
//      contrast (c' = f (c - 128) + 128, f = 259 (C + 255) / (255 (259 - C))),
//      saturation (when >= 0: distance from the pixel's grey scaled by
//      Saturation / 100), colour filter (each channel times the colour's
//      / 255), grey scale (qGray), inversion (255 - c); channels are
//      clamped to 0..255 after each step;
//   5. neighbourhood filters: gaussian blur (GaussianBlur passes of the
//      1-2-1 kernel), sharpening (centre 1 + 4k, edge neighbours -k,
//      k = Sharpen / 10), sponge (each pixel taken from a neighbour up to
//      Sponge pixels away, chosen by a fixed hash of its place, so the same
//      picture always looks the same), emboss (grey 128 + the difference
//      of the lower-right and upper-left neighbours' grey); edges repeat
//      the border pixel.
// Alpha is kept as it is through step 4 and 5.
//
// Threads: any; pure functions.

#include <QColor>
#include <QImage>
#include <string>

namespace tarvel::ui {

struct TImagerOptions {
  QColor Color;           // invalid: no colour filter
  int Contrast = 0;       // -255..255
  int Lightness = 0;      // -100..100
  int Saturation = -1;    // -1: unchanged; else percent of the colour kept
  int Sharpen = 0;        // 0..10
  int GaussianBlur = 0;   // 0..5
  int Sponge = 0;         // 0..10
  bool Embossed = false;
  bool GrayScale = false;
  bool HorizontallyFlipped = false;
  bool Inverted = false;
  bool VerticallyFlipped = false;
  int Angle = 0;          // degrees
  int CenterX = -1, CenterY = -1;
  int Ratio = 0, XDiv = 0, YDiv = 0;
  bool Wrap = false;

  bool Neutral() const { return *this == TImagerOptions(); }
  bool operator==(const TImagerOptions& other) const = default;
};

// The picture as drawn through Options (Picture itself when they are
// neutral). A null picture gives a null picture.
QImage ApplyImagerOptions(const QImage& Picture, const TImagerOptions& Options);

// Sets the integer or flag option named Name ("Lightness", "Contrast",
// "Sponge", "GaussianBlur", "Saturation", "Sharpen", "Angle", "CenterX",
// "CenterY", "Ratio", "XDiv", "YDiv", "Wrap", "Embossed", "GrayScale",
// "HorizontallyFlipped", "Inverted", "VerticallyFlipped"; flags take
// Value != 0). False, and nothing changed, for any other name.
bool SetImagerOption(TImagerOptions& Options, const std::string& Name, int Value);

// The option a control of the picture editor sets, from its name: the part
// after the first "_" for track bars and the colour combo ("Track_Lightness"
// -> "Lightness"), after the second "_" for edits and the check box
// ("edit_Wave_XDiv" -> "XDiv"); the rotation centre edits give "Center" +
// that part ("edit_Rotation_X" -> "CenterX"). Empty when the name has too
// few "_".
std::string ImagerOptionOfControl(const std::string& ControlName);

}  // namespace tarvel::ui
