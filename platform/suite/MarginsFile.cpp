/*
 * Keeps a report's margins, font and logo flag in a small text file. For reading, LoadMargins lets
 * ChooseMarginsFile pick the group's or the general file and hands it to ReadMarginsFile; with no
 * file the struct's defaults stand. For writing, WriteMarginsFile takes the bytes from
 * MarginsFileText and swaps a finished temporary file into place. Both directions use the decimal
 * separator of the global format settings, so a fraction reads back only under the separator it
 * was written with.
 */
#include "platform/suite/MarginsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/os/PathText.h"
#include "platform/ui/PrintErrors.h"

namespace tarvel::suite {

std::string MarginsFileName(const std::string& Metrics, int Group) {
  std::string name = Metrics + kMarginsFileBase;
  if (Group != 0) name += std::to_string(Group);
  return name + kMarginsFileExtension;
}

std::string ChooseMarginsFile(const std::string& Metrics, int Group) {
  const std::string group = MarginsFileName(Metrics, Group);
  if (os::FileExists(os::NativePathFromUtf8(group))) return group;
  const std::string general = MarginsFileName(Metrics, 0);
  if (os::FileExists(os::NativePathFromUtf8(general))) return general;
  return "";
}

bool ReadMarginsFile(const std::string& File, TMarginsValues& Values, const TMarginsValues& Defaults) {
  std::ifstream in(os::NativePathFromUtf8(File), std::ios::binary);
  if (!in.is_open()) return false;
  const char sep = GetFormatSettings().DecimalSeparator;
  // Both arrays follow the file's line order: index i is line i + 1, and the font size is read
  // like a margin.
  double* numbers[] = {&Values.Top, &Values.Left, &Values.Right, &Values.Bottom, &Values.FontSize};
  const double defaults[] = {Defaults.Top, Defaults.Left, Defaults.Right, Defaults.Bottom, Defaults.FontSize};
  std::string line;
  for (int i = 0; i < 7 && std::getline(in, line); ++i) {
    // getline stops at LF and leaves the CR, which would end up in the font name and make "1\r"
    // fail the logo test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (i < 5) {
      double v = 0;
      // "nan" and "inf" read as numbers but are no margin.
      *numbers[i] = TryStrToFloat(line, v, sep) && std::isfinite(v) ? v : defaults[i];
    } else if (i == 5) {
      Values.FontName = os::Cp1252ToUtf8(line);
    } else {
      Values.HideLogo = line == "1";
    }
  }
  // Running out of lines is normal for a short file; only bad() marks a real read error.
  if (in.bad()) throw ui::EPrintError("Error de lectura en " + File);
  return true;
}

TMarginsValues LoadMargins(const std::string& Metrics, int Group) {
  TMarginsValues values;
  const std::string file = ChooseMarginsFile(Metrics, Group);
  // The result can be ignored: if the file cannot be opened after all, values still holds its
  // defaults.
  if (!file.empty()) ReadMarginsFile(file, values);
  return values;
}

std::string MarginsFileText(const TMarginsValues& v) {
  const char sep = GetFormatSettings().DecimalSeparator;
  std::string font;
  if (!os::Utf8ToCp1252(v.FontName, font))
    throw ui::EPrintError("El nombre de la fuente no tiene forma en Windows-1252: " + v.FontName);
  std::string text;
  for (double n : {v.Top, v.Left, v.Right, v.Bottom, v.FontSize}) text += FloatToStrGeneral(n, sep) + "\r\n";
  text += font + "\r\n";
  text += v.HideLogo ? "1\r\n" : "0\r\n";
  return text;
}

void WriteMarginsFile(const std::string& File, const TMarginsValues& Values) {
  // Built before any file is created, so a font name that cannot be converted throws with the disk
  // untouched.
  const std::string text = MarginsFileText(Values);
  const std::string target = os::NativePathFromUtf8(File);
  // Written beside the target under a unique name, then put in its place,
  // so a failed write leaves the old file whole.
  std::string temp = target + ".XXXXXX";
  // mkstemp replaces the X's inside temp itself, so the later rename and unlink use the real name.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw ui::EPrintError("No se puede crear " + File + ".", std::strerror(errno));
  ::fchmod(fd, 0644);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The call stands before "&& ok" so that fsync and close run even after a failed write.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw ui::EPrintError("No se puede grabar " + File + ".", std::strerror(err));
  }
}

}  // namespace tarvel::suite
