#pragma once
// Pictures for tests: a JPEG written through libjpeg and a PNG or BMP
// through Qt's writers, each a small gradient of the given size.

#include <QByteArray>
#include <string>

namespace tarvel::ui::testing {

std::string MakeJpeg(int Width, int Height, int Quality = 90);
// Format "PNG" or "BMP".
std::string MakeQtPicture(int Width, int Height, const char* Format);

}  // namespace tarvel::ui::testing
