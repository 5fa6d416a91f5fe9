/*
 * Builds encoded pictures in memory and returns their bytes as a string. MakeJpeg feeds libjpeg
 * row by row, while MakeQtPicture fills a QImage and lets Qt encode it into a buffer.
 */
#include "platform/ui/Image_testutil.h"

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace tarvel::ui::testing {

std::string MakeJpeg(int Width, int Height, int Quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output with malloc and settles buffer and size when compression
  // finishes, so both are read after that and released with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(Width);
  info.image_height = static_cast<JDIMENSION>(Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, Quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(Width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < Width; ++x) {
      // Dividing by Width - 1 makes the last column reach 255: a width of 3 gives 0, 127, 255. A
      // width of 1 divides by 1 instead of 0.
      row[x * 3] = static_cast<unsigned char>(x * 255 / (Width > 1 ? Width - 1 : 1));
      row[x * 3 + 1] = static_cast<unsigned char>(info.next_scanline * 255 / (Height > 1 ? Height - 1 : 1));
      row[x * 3 + 2] = 128;
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string MakeQtPicture(int Width, int Height, const char* Format) {
  QImage image(Width, Height, QImage::Format_RGB32);
  // Here the divisor is the full width, so a width of 4 gives red 0, 63, 127, 191.
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) image.setPixel(x, y, qRgb(x * 255 / Width, y * 255 / Height, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, Format);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace tarvel::ui::testing
