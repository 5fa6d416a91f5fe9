#pragma once
// The picture control of the data modules' LoadBlobImage and of start-up's
// logo (ILogoControl) over a TImage.

#include <string>

#include "app/shell/data/CompanyStartup.h"

namespace tarvel::ui {
class TImage;
}

namespace tarvel::shell {

class TImageControl : public ILogoControl {
 public:
  explicit TImageControl(ui::TImage& Image) : FImage(Image) {}
  void SetVisible(bool Visible) override;
  bool LoadPicture(const std::string& Bytes, const std::string& Extension) override;
  bool HasPicture() const override;
  std::string PictureStream() const override;

 private:
  ui::TImage& FImage;
};

}  // namespace tarvel::shell
