/*
 * Decides, without a window, whether a branch office may run an operation, what text a number or
 * date edit stores, whether a control changed, and which picture files belong to a record.
 * BranchRight finds its position through BranchModuleOffset, and both picture name lists first ask
 * PictureKeyNamesFile. Nothing is kept between calls; the limits and the pictures folder follow
 * the process-wide format and folder settings in force at that moment.
 */
#include "app/records/core/RecordRules.h"

#include <algorithm>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/Utf8.h"
#include "platform/entry/EntryRules.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records {

int BranchModuleOffset(char moduleChar) {
  static constexpr char kChars[] = "123456789ABC";
  // Pairs with kChars by index. The offsets are 1 to 12, once each, so no two modules share a
  // position.
  static constexpr int kOffsets[] = {1, 4, 2, 8, 6, 10, 12, 11, 5, 9, 3, 7};
  for (int i = 0; i < 12; ++i) {
    if (kChars[i] == moduleChar) return kOffsets[i];
  }
  return -1;
}

bool BranchRight(TRightOp op, int branchRole, const std::string& moduleCode,
                 std::span<const std::uint8_t> headOffice) {
  if (branchRole != 2 || moduleCode.empty()) return true;
  const int p = BranchModuleOffset(moduleCode[0]);
  if (p < 0) return false;
  const std::size_t at = kBranchRightsBase + static_cast<std::size_t>(p) + static_cast<std::size_t>(op);
  return at < headOffice.size() && headOffice[at] == '1';
}

std::optional<std::string> LimitNumberText(const std::string& text, std::int64_t minimum) {
  std::string t = shell::Utf8::Trim(text).empty() ? std::string("0") : text;
  shell::Currency value = 0;
  try {
    value = shell::StrToCurr(shell::CleanNumberText(t, 2));
  } catch (...) {
    return std::nullopt;
  }
  // Both sides are scaled by 10,000: with Spanish separators "0,5" reads as 5000, below a minimum
  // of 12500, and "1,25" is returned.
  if (minimum > value) return shell::CurrToStr(minimum);
  return t;
}

std::string LimitDateText(const std::string& text, const std::string& earliest, const std::string& latest) {
  const auto& f = GetFormatSettings();
  entry::TDateParts d;
  if (!entry::ReadDate(text, f, d)) return {};
  const double day = entry::DateSerial(d);
  entry::TDateParts limit;
  // Earliest is tested first and its result is final, so Latest is not consulted for a day before
  // it. A day equal to a limit passes unchanged.
  if (entry::ReadDate(earliest, f, limit) && entry::DateSerial(limit) > 0 && day < entry::DateSerial(limit))
    return entry::FormatDate(limit, f);
  if (entry::ReadDate(latest, f, limit) && entry::DateSerial(limit) > 0 && day > entry::DateSerial(limit))
    return entry::FormatDate(limit, f);
  return text;
}

bool ValueChanged(int kind, const std::string& current, const std::string& shown) {
  switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 10: case 11:
      return current != shown;
    case 7:
      return !shown.empty();
    default:
      return false;
  }
}

bool PictureKeyNamesFile(const std::string& key) {
  return key.find_first_of("\\/:") == std::string::npos && key.find("..") == std::string::npos;
}

std::string PictureFolderText(const std::string& imageFolder, const std::string& subfolder) {
  const auto& f = shell::FolderSettings();
  // No delimiter is put between the two arguments, so imageFolder must bring its own when a
  // subfolder follows.
  std::string folder = f.DirectorioBase + f.DirectorioDatos + "IMAGENES\\" + imageFolder + subfolder;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

std::vector<std::string> PictureReadNames(const std::string& fieldName, const std::string& key) {
  if (!PictureKeyNamesFile(key)) return {};
  return {fieldName + key + ".BMP", fieldName + key + ".JPG"};
}

std::vector<std::string> PictureDeleteNames(const std::string& fieldName, const std::string& key) {
  if (!PictureKeyNamesFile(key)) return {};
  return {fieldName + key + ".jpg", fieldName + key + ".Bmp"};
}

}  // namespace tarvel::records
