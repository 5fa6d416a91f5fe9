#pragma once
// The company logo in the header of the program's own printouts.
//
// SetReportLogo (Done, Image, First, Second, Third, Fourth) works only
// while the caller's Done flag is clear, and sets it: it opens the company
// table (Sempresas); when FE_LOGOREPORTE is set it loads FE_LOGO into
// Image (LoadLogoImage), and when the image is shown it moves the header
// labels right of it: First.Left = Image.Left + Image.Width + 2; Second
// starts there too and loses Image.Width of its width; Third (optional)
// starts there with Second's new width; Fourth (optional) starts there.
//
// LoadLogoImage (Field, Image) hides Image, then decodes the BLOB's bytes
// in memory as ".jpg", ".bmp", ".Ico", ".Gif", ".Png" in this order and
// shows the first that decodes. Nothing is written to disk: a picture file
// of a predictable name in a shared temporary folder could be replaced or
// linked elsewhere by another user between writing and reading it. An
// empty BLOB, or bytes that are none of the formats, leave Image hidden.

namespace tarvel::data {
class TField;
}
namespace tarvel::ui {
class TQRImage;
class TQRLabel;
}  // namespace tarvel::ui

namespace tarvel::reports {

void LoadLogoImage(data::TField* Field, ui::TQRImage& Image);
void SetReportLogo(bool& Done, ui::TQRImage& Image, ui::TQRLabel& First, ui::TQRLabel& Second,
                   ui::TQRLabel* Third = nullptr, ui::TQRLabel* Fourth = nullptr);

}  // namespace tarvel::reports
