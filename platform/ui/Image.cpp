/*
 * Decodes picture streams and paints them in a widget. DecodePicture chooses the decoder by
 * extension, libjpeg for JPEG and Qt's readers for the rest, and both check the bounds and write
 * their output only on success. TImage replaces picture, stream and extension together, so they
 * describe the same picture. FShown caches the picture with the options applied: whatever changes
 * FImage or FOptions must reset it, and ShownPicture rebuilds it when paintEvent next asks.
 */
#include "platform/ui/Image.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <csetjmp>
#include <cstdio>

// libjpeg's header needs size_t and FILE first.
#include <jpeglib.h>

namespace tarvel::ui {

namespace {

// The sides are checked before the product, which therefore stays small. 8000 x 5000 is exactly
// 40,000,000 and passes; 16384 x 2442 is 40,009,728 and fails although each side is allowed.
bool WithinBound(long long Width, long long Height) {
  return Width > 0 && Height > 0 && Width <= kMaxPictureSide && Height <= kMaxPictureSide &&
         Width * Height <= kMaxPicturePixels;
}

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoder. Nothing between setjmp and the jump owns
// resources other than the decompressor (freed after the jump) and the
// QImage (a plain value assigned before any libjpeg call that can fail).
struct TJpegError {
  // Must stay the first member: libjpeg only holds a pointer to Manager, and JpegErrorExit casts
  // it back to the whole struct to find Jump.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

void JpegErrorExit(j_common_ptr Info) {
  auto* error = reinterpret_cast<TJpegError*>(Info->err);
  std::longjmp(error->Jump, 1);
}

// Drops libjpeg's warnings and trace messages, which would otherwise go to stderr; a warning does
// not stop the decode.
void JpegSilent(j_common_ptr, int) {}

}  // namespace

bool DecodeJpeg(const std::string& Bytes, QImage& Image) {
  if (Bytes.empty() || Bytes.size() > kMaxPictureBytes) return false;
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JpegErrorExit;
  error.Manager.emit_message = JpegSilent;
  QImage result;
  // Returns 0 when set and 1 when JpegErrorExit jumps here. It has to come before the first
  // libjpeg call, since that one can already fail.
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // libjpeg reads straight from Bytes without a copy, so the string must stay unchanged until
  // decoding ends.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(Bytes.data()),
               static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Only the header has been read at this point, so an oversized picture is refused before memory
  // for its pixels is taken. Four-component (CMYK) streams are refused here too.
  if (!WithinBound(info.image_width, info.image_height) ||
      (info.num_components != 1 && info.num_components != 3)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  result = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                  info.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (result.isNull()) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    // Rows are fetched one by one because QImage pads each to a multiple of 4 bytes: 5 RGB pixels
    // take 15 bytes in a 16 byte row. jpeg_read_scanlines advances output_scanline, which ends the
    // loop.
    JSAMPROW row = result.scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  Image = result;
  return true;
}

namespace {

// The Qt reader's format of an extension; empty for JPEG and unknown ones.
QByteArray QtFormatOf(const QString& Extension) {
  const QString e = Extension.toLower();
  if (e == ".bmp") return "bmp";
  if (e == ".ico") return "ico";
  if (e == ".gif") return "gif";
  if (e == ".png") return "png";
  return {};
}

bool IsJpeg(const QString& Extension) {
  const QString e = Extension.toLower();
  return e == ".jpg" || e == ".jpeg";
}

bool DecodeWithQt(const std::string& Bytes, const QByteArray& Format, QImage& Image) {
  if (Bytes.empty() || Bytes.size() > kMaxPictureBytes) return false;
  // Wraps the bytes without copying them; Bytes outlives the buffer and the reader.
  QByteArray data = QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, Format);
  reader.setDecideFormatFromContent(false);
  if (!reader.canRead() || reader.format().toLower() != Format) return false;
  const QSize size = reader.size();
  // Some streams do not tell their size before decoding; those pass here and are checked after the
  // read.
  if (size.isValid() && !WithinBound(size.width(), size.height())) return false;
  // The limit is in megabytes, at 4 bytes a pixel: 160,000,000 / 1,048,576 gives 152, plus 1 for
  // the part cut off.
  reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1 << 20)) + 1);
  QImage image = reader.read();
  if (image.isNull() || !WithinBound(image.width(), image.height())) return false;
  Image = image;
  return true;
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

bool DecodePicture(const std::string& Bytes, const QString& Extension, QImage& Image) {
  QImage image;
  bool loaded = false;
  if (IsJpeg(Extension)) {
    loaded = DecodeJpeg(Bytes, image);
  } else {
    const QByteArray format = QtFormatOf(Extension);
    loaded = !format.isEmpty() && DecodeWithQt(Bytes, format, image);
  }
  if (loaded) Image = image;
  return loaded;
}

bool TImage::LoadFromBytes(const std::string& Bytes, const QString& Extension) {
  QImage image;
  if (!DecodePicture(Bytes, Extension, image)) return false;
  FImage = image;
  FShown = QImage();
  FStream = Bytes;
  FExtension = Extension;
  update();
  return true;
}

bool TImage::LoadFromFile(const QString& Path) {
  QFile file(Path);
  // The size is checked before reading, so an oversized file is not pulled into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(kMaxPictureBytes)) return false;
  const QByteArray bytes = file.readAll();
  // A file without a suffix yields ".", which matches no format, so the load fails.
  return LoadFromBytes(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                       "." + QFileInfo(Path).suffix());
}

void TImage::Clear() {
  FImage = QImage();
  FShown = QImage();
  FStream.clear();
  FExtension.clear();
  update();
}

void TImage::Assign(const TImage& Other) {
  FImage = Other.FImage;
  FShown = QImage();
  FStream = Other.FStream;
  FExtension = Other.FExtension;
  FDrawStyle = Other.FDrawStyle;
  update();
}

// FShown stays valid, because the style is applied only while painting.
void TImage::SetDrawStyle(int Style) {
  FDrawStyle = Style;
  update();
}

void TImage::SetOptions(const TImagerOptions& Options) {
  FOptions = Options;
  FShown = QImage();
  update();
}

QImage TImage::ShownPicture() const {
  if (FOptions.Neutral()) return FImage;
  if (FShown.isNull()) FShown = ApplyImagerOptions(FImage, FOptions);
  return FShown;
}

void TImage::paintEvent(QPaintEvent*) {
  if (FImage.isNull()) return;
  const QImage shown = ShownPicture();
  QPainter painter(this);
  const QRect area = rect();
  switch (FDrawStyle) {
    case dsCenter: {
      QRect target(QPoint(0, 0), shown.size());
      target.moveCenter(area.center());
      painter.drawImage(target, shown);
      break;
    }
    case dsStretch:
      painter.drawImage(area, shown);
      break;
    case dsTile:
      painter.drawTiledPixmap(area, QPixmap::fromImage(shown));
      break;
    case dsProportional: {
      QSize size = shown.size();
      // Fits the picture inside the area: 400 x 200 in a 100 x 100 control becomes 100 x 50,
      // centred below.
      size.scale(area.size(), Qt::KeepAspectRatio);
      QRect target(QPoint(0, 0), size);
      target.moveCenter(area.center());
      painter.drawImage(target, shown);
      break;
    }
    // Takes dsNormal and any value outside the enum: unscaled, from the top left corner.
    default:
      painter.drawImage(QPoint(0, 0), shown);
  }
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
  emit DoubleClicked();
  event->accept();
}

}  // namespace tarvel::ui

#include "moc_Image.cpp"
