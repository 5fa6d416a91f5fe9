#pragma once
// TImage: the picture control of the windows (company logos, record
// pictures). It shows one picture, drawn by its draw style, and keeps the
// picture's own stream: the bytes it was loaded from, which is what a
// record stores back (TImage never re-encodes a picture).
//
// Formats: JPEG is decoded through libjpeg; BMP, ICO, GIF and PNG through
// Qt's image readers, each only as the format asked for (a PNG offered as
// ".bmp" does not load). A picture larger than the size bound (in bytes or
// in pixels, checked before it is decoded) is refused like a damaged one,
// so a hostile record cannot make the program allocate without limit.
//
// Threads: main thread only.

#include <QImage>
#include <QWidget>
#include <string>

#include "platform/ui/ImagerOptions.h"

namespace tarvel::ui {

// The largest stream accepted (bytes) and the largest picture (pixels,
// and pixels along either side).
inline constexpr std::size_t kMaxPictureBytes = 32u << 20;
inline constexpr long long kMaxPicturePixels = 40'000'000;
inline constexpr int kMaxPictureSide = 16384;

// Decodes a JPEG stream; false for a damaged stream, one beyond the size
// bound or a colour model other than grey or YCbCr/RGB.
bool DecodeJpeg(const std::string& Bytes, QImage& Image);

class TImage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int DrawStyle READ DrawStyle WRITE SetDrawStyle)

 public:
  // How the picture is drawn (the draw styles of the picture editor).
  enum TDrawStyle { dsNormal = 0, dsCenter = 1, dsStretch = 2, dsTile = 3, dsProportional = 4 };

  explicit TImage(QWidget* parent = nullptr);

  // Loads Bytes as a picture of the format Extension names (".jpg",
  // ".jpeg", ".bmp", ".ico", ".gif", ".png", letter case ignored). False
  // (and the picture unchanged) when they are not one, or beyond the bound.
  bool LoadFromBytes(const std::string& Bytes, const QString& Extension);
  // Loads a picture file by its extension.
  bool LoadFromFile(const QString& Path);
  void Clear();
  bool Empty() const { return FImage.isNull(); }
  const QImage& Picture() const { return FImage; }
  // The picture's own stream and its extension (".jpg", ".png", ...).
  const std::string& Stream() const { return FStream; }
  QString Extension() const { return FExtension; }
  // Takes Other's picture (stream, format and draw style).
  void Assign(const TImage& Other);

  int DrawStyle() const { return FDrawStyle; }
  void SetDrawStyle(int Style);
  // The drawing options (ImagerOptions.h): they change how the picture is
  // drawn, never its stream; Assign and Clear leave them as they are.
  const TImagerOptions& Options() const { return FOptions; }
  void SetOptions(const TImagerOptions& Options);
  // The picture as drawn through the options.
  QImage ShownPicture() const;

 signals:
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage FImage;
  std::string FStream;
  QString FExtension;
  int FDrawStyle = dsNormal;
  TImagerOptions FOptions;
  mutable QImage FShown;  // ShownPicture's last result; null when stale
};

}  // namespace tarvel::ui
