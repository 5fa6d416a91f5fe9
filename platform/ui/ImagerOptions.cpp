/*
 * Draws a picture through a set of options and maps option and control names to the fields of that
 * set. ApplyImagerOptions runs the stages: flips, rotation and wave on the whole image, then
 * colour changes in place, then the neighbourhood filters. The helpers that move or mix pixels
 * read their input unchanged and fill a new image of the same size, so none of them reads its own
 * half-written output. ImagerOptionOfControl turns a control's name into an option name that can
 * be handed to SetImagerOption, which refuses names it does not hold, such as Color.
 */
#include "platform/ui/ImagerOptions.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace tarvel::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounds to the nearest integer before limiting, so 127.5 becomes 128 rather than being cut to
// 127.
int Clamp(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }
int Clamp(int v) { return std::clamp(v, 0, 255); }

QImage Rotated(const QImage& image, const TImagerOptions& o) {
  // The middle is kept as a fraction: a width of 3 gives 1.5, so a half turn puts pixel 2 exactly
  // on pixel 0.
  const double cx = o.CenterX < 0 ? image.width() / 2.0 : o.CenterX;
  const double cy = o.CenterY < 0 ? image.height() / 2.0 : o.CenterY;
  QImage out(image.size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  QTransform t;
  // QTransform applies the last call to a point first: the centre moves to the origin, the point
  // is turned there, and the first translate moves it back.
  t.translate(cx, cy);
  t.rotate(o.Angle);
  t.translate(-cx, -cy);
  painter.setTransform(t);
  painter.drawImage(QPoint(0, 0), image);
  painter.end();
  return out;
}

QImage Waved(const QImage& image, const TImagerOptions& o) {
  const int w = image.width(), h = image.height();
  QImage out(image.size(), QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The sideways shift depends on y alone, so whole rows slide. With Ratio 1, YDiv 1 and h 4,
      // row 1 has sin(pi / 2) = 1 and takes its pixels from x + 1.
      int sx = x + static_cast<int>(std::lround(o.Ratio * std::sin(2 * kPi * o.YDiv * y / h)));
      int sy = y + static_cast<int>(std::lround(o.Ratio * std::sin(2 * kPi * o.XDiv * x / w)));
      if (o.Wrap) {
        // The remainder of a negative number is negative in C++, hence the added w and second
        // remainder: with w 3, -1 gives -1, then 2, then 2.
        sx = ((sx % w) + w) % w;
        sy = ((sy % h) + h) % h;
      }
      const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
      out.setPixel(x, y, inside ? image.pixel(sx, sy) : qRgba(0, 0, 0, 0));
    }
  }
  return out;
}

QRgb PixelColours(QRgb p, const TImagerOptions& o, double contrastFactor) {
  int r = qRed(p), g = qGreen(p), b = qBlue(p);
  if (o.Lightness != 0) {
    // Integer division cuts towards zero: 50 gives 12750 / 100 = 127.
    const int d = o.Lightness * 255 / 100;
    r = Clamp(r + d), g = Clamp(g + d), b = Clamp(b + d);
  }
  if (o.Contrast != 0) {
    r = Clamp(contrastFactor * (r - 128) + 128);
    g = Clamp(contrastFactor * (g - 128) + 128);
    b = Clamp(contrastFactor * (b - 128) + 128);
  }
  if (o.Saturation >= 0) {
    // The grey is taken after lightness and contrast, so those two already count in it. A factor
    // above 1 pushes channels away from the grey, and Clamp holds the result in range.
    const int grey = qGray(r, g, b);
    const double k = o.Saturation / 100.0;
    r = Clamp(grey + (r - grey) * k), g = Clamp(grey + (g - grey) * k), b = Clamp(grey + (b - grey) * k);
  }
  if (o.Color.isValid()) {
    r = r * o.Color.red() / 255, g = g * o.Color.green() / 255, b = b * o.Color.blue() / 255;
  }
  if (o.GrayScale) r = g = b = qGray(r, g, b);
  if (o.Inverted) r = 255 - r, g = 255 - g, b = 255 - b;
  return qRgba(r, g, b, qAlpha(p));
}

// A picture read with its border repeated beyond its edges.
struct TEdgeReader {
  // Held by reference, so the image must outlive the reader; the filters make the reader as a
  // local beside their own input.
  const QImage& Image;
  QRgb At(int x, int y) const {
    return Image.pixel(std::clamp(x, 0, Image.width() - 1), std::clamp(y, 0, Image.height() - 1));
  }
};

QImage Blurred(const QImage& image) {
  static const int kWeights[3] = {1, 2, 1};
  QImage out(image.size(), QImage::Format_ARGB32);
  TEdgeReader in{image};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // The nine products of 1, 2, 1 with itself add up to 16, which is why the sums are
          // divided by 16 below; the added 8 rounds to nearest.
          const int wgt = kWeights[dx + 1] * kWeights[dy + 1];
          const QRgb p = in.At(x + dx, y + dy);
          r += wgt * qRed(p), g += wgt * qGreen(p), b += wgt * qBlue(p);
        }
      }
      out.setPixel(x, y, qRgba((r + 8) / 16, (g + 8) / 16, (b + 8) / 16, qAlpha(image.pixel(x, y))));
    }
  }
  return out;
}

QImage Sharpened(const QImage& image, int amount) {
  const double k = amount / 10.0;
  QImage out(image.size(), QImage::Format_ARGB32);
  TEdgeReader in{image};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = in.At(x, y);
      const QRgb n[4] = {in.At(x - 1, y), in.At(x + 1, y), in.At(x, y - 1), in.At(x, y + 1)};
      auto channel = [&](int (*part)(QRgb)) {
        // The weights add up to 1, so flat areas stay as they are. With k 1, a centre of 21 and
        // neighbours 11, 21, 21, 21 give 105 - 74 = 31.
        double v = (1 + 4 * k) * part(c);
        for (QRgb q : n) v -= k * part(q);
        return Clamp(v);
      };
      out.setPixel(x, y, qRgba(channel(qRed), channel(qGreen), channel(qBlue), qAlpha(c)));
    }
  }
  return out;
}

std::uint32_t PlaceHash(int x, int y) {
  // Unsigned arithmetic lets the products wrap round, which is well defined, where signed overflow
  // would not be.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

QImage Sponged(const QImage& image, int radius) {
  QImage out(image.size(), QImage::Format_ARGB32);
  TEdgeReader in{image};
  const int span = 2 * radius + 1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const std::uint32_t h = PlaceHash(x, y);
      // The remainder lies in 0..2 * radius, so the offset lies in -radius..radius. Dividing by
      // span first gives dy another part of the hash: radius 2 and h 13 give dx 3 - 2 = 1 and dy 2
      // - 2 = 0.
      const int dx = static_cast<int>(h % span) - radius;
      const int dy = static_cast<int>((h / span) % span) - radius;
      out.setPixel(x, y, in.At(x + dx, y + dy));
    }
  }
  return out;
}

QImage Embossed(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32);
  TEdgeReader in{image};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int v = Clamp(128 + qGray(in.At(x + 1, y + 1)) - qGray(in.At(x - 1, y - 1)));
      out.setPixel(x, y, qRgba(v, v, v, qAlpha(image.pixel(x, y))));
    }
  }
  return out;
}

}  // namespace

QImage ApplyImagerOptions(const QImage& Picture, const TImagerOptions& o) {
  if (Picture.isNull() || o.Neutral()) return Picture;
  // The loop below reads scan lines as QRgb, which needs 32 bits a pixel; the flips keep this
  // format, and Rotated and Waved return it too.
  QImage image = Picture.convertToFormat(QImage::Format_ARGB32);
  if (o.HorizontallyFlipped || o.VerticallyFlipped)
    image = image.mirrored(o.HorizontallyFlipped, o.VerticallyFlipped);
  if (o.Angle % 360 != 0) image = Rotated(image, o);
  if (o.Ratio != 0 && (o.XDiv != 0 || o.YDiv != 0)) image = Waved(image, o);
  // The limit keeps 259 - c at 4 or more, so the division is defined. The factor is 0 at -255, 1
  // at 0 and 129.5 at 255.
  const double c = std::clamp(o.Contrast, -255, 255);
  const double factor = 259.0 * (c + 255) / (255.0 * (259 - c));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = PixelColours(line[x], o, factor);
  }
  for (int i = 0; i < o.GaussianBlur; ++i) image = Blurred(image);
  if (o.Sharpen > 0) image = Sharpened(image, o.Sharpen);
  if (o.Sponge > 0) image = Sponged(image, o.Sponge);
  if (o.Embossed) image = Embossed(image);
  return image;
}

bool SetImagerOption(TImagerOptions& o, const std::string& Name, int Value) {
  // Pointers to members let one lookup serve all the integer options; a new option needs its entry
  // here or in kFlags to be settable by name.
  static const std::map<std::string, int TImagerOptions::*> kNumbers = {
      {"Lightness", &TImagerOptions::Lightness}, {"Contrast", &TImagerOptions::Contrast},
      {"Sponge", &TImagerOptions::Sponge},       {"GaussianBlur", &TImagerOptions::GaussianBlur},
      {"Saturation", &TImagerOptions::Saturation}, {"Sharpen", &TImagerOptions::Sharpen},
      {"Angle", &TImagerOptions::Angle},         {"CenterX", &TImagerOptions::CenterX},
      {"CenterY", &TImagerOptions::CenterY},     {"Ratio", &TImagerOptions::Ratio},
      {"XDiv", &TImagerOptions::XDiv},           {"YDiv", &TImagerOptions::YDiv}};
  static const std::map<std::string, bool TImagerOptions::*> kFlags = {
      {"Wrap", &TImagerOptions::Wrap},
      {"Embossed", &TImagerOptions::Embossed},
      {"GrayScale", &TImagerOptions::GrayScale},
      {"HorizontallyFlipped", &TImagerOptions::HorizontallyFlipped},
      {"Inverted", &TImagerOptions::Inverted},
      {"VerticallyFlipped", &TImagerOptions::VerticallyFlipped}};
  if (auto it = kNumbers.find(Name); it != kNumbers.end()) {
    o.*(it->second) = Value;
    return true;
  }
  if (auto it = kFlags.find(Name); it != kFlags.end()) {
    o.*(it->second) = Value != 0;
    return true;
  }
  return false;
}

std::string ImagerOptionOfControl(const std::string& ControlName) {
  const auto first = ControlName.find('_');
  if (first == std::string::npos) return {};
  const std::string kind = ControlName.substr(0, first);
  if (kind == "Track" || kind == "combo") return ControlName.substr(first + 1);
  const auto second = ControlName.find('_', first + 1);
  if (second == std::string::npos) return {};
  const std::string group = ControlName.substr(first + 1, second - first - 1);
  const std::string name = ControlName.substr(second + 1);
  // The edits for the centre are called just X and Y, so they need the prefix to match a field;
  // "edit_Rotation_Angle" falls through and gives "Angle".
  if (group == "Rotation" && (name == "X" || name == "Y")) return "Center" + name;
  return name;
}

}  // namespace tarvel::ui
