/*
 * Passes the logo interface's calls on to a ui::TImage held by reference, so the image must
 * outlive the control.
 */
#include "app/shell/ui/ImageControl.h"

#include "platform/ui/Image.h"

namespace tarvel::shell {

void TImageControl::SetVisible(bool Visible) { FImage.setVisible(Visible); }

bool TImageControl::LoadPicture(const std::string& Bytes, const std::string& Extension) {
  return FImage.LoadFromBytes(Bytes, QString::fromStdString(Extension));
}

bool TImageControl::HasPicture() const { return !FImage.Empty(); }

std::string TImageControl::PictureStream() const { return FImage.Stream(); }

}  // namespace tarvel::shell
