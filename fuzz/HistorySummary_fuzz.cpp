// Summary files of archived periods of any content: the reader refuses a
// short file or days outside the calendar with its read error only, and
// what it takes holds finite days and a label no longer than its length
// byte allows.
//
// Input: the summary file's bytes.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/reports/core/HistoryArchive.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::reports;

namespace {

// One folder in the process's scratch folder, rewritten for each input.
const std::filesystem::path& SummaryFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::path(fuzz::ScratchFolder()) / "summary";
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  const std::filesystem::path folder = SummaryFolder();
  {
    std::ofstream out(folder / "SResumen.DAT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
  }
  // A native absolute path is also an absolute path text.
  const std::string text = folder.string();
  try {
    const std::optional<TNodoHistorico> node = ReadResumen(text);
    if (!node) fuzz::Finding("a summary file that exists was not read");
    if (Size < kRegResumenSize) fuzz::Finding("a short summary was taken");
    if (!std::isfinite(node->Desde) || !std::isfinite(node->Hasta)) fuzz::Finding("a day that is not finite");
    if (node->Periodo.size() > 3 * 255) fuzz::Finding("a label read past its length byte");
  } catch (const EInOutError&) {
    if (Size >= kRegResumenSize) {
      // Only days outside the calendar refuse a whole record.
      double days[2];
      std::memcpy(days, Bytes, sizeof days);
      const auto calendar = [](double d) { return std::isfinite(d) && d >= -693593 && d < 2958466; };
      if (calendar(days[0]) && calendar(days[1]))
        fuzz::Finding("a whole record with calendar days was refused");
    }
  }
  return 0;
}
