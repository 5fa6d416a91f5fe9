// The small files the program reads from its folders, of any content:
//   0  a report margins file ("Margenes.k7");
//   1  the function-key file ("TECLAS.k7"): its lines and each binding;
//   2  a print format of a document kind (its 820-byte header);
//   3  the head-office configuration record ("k7MatConfig.CFG");
//   4  the sales layout text of the items window ("INFOVENTA7.k7").
// Each reader takes the file or refuses it with its own error only; what
// it takes stays inside its bounds (margins and sizes finite, binding keys
// and tags as the line says, a layout of one line).
//
// Input: byte 0 picks the file (modulo 5); the rest is the file's bytes.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/core/ItemColumns.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/HeadOfficeConfig.h"
#include "app/shell/core/KeyBindingsFile.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/core/ShellSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/PathText.h"
#include "platform/suite/MarginsFile.h"

using namespace tarvel;

namespace {

// The scratch folder as a path text ending in "\", and its native form.
struct TFolders {
  std::string Native;
  std::string Text;
};

const TFolders& Folders() {
  static const TFolders folders = [] {
    TFolders f;
    f.Native = fuzz::ScratchFolder() + "/base";
    for (const char* sub : {"/Metrics", "/Empre001/Data/Sucursales/REGISTRO", "/EMPRE001/ConfigR/FACTURAS"})
      std::filesystem::create_directories(f.Native + sub);
    if (!os::PathTextFromNative(f.Native, f.Text)) fuzz::Finding("no path text for the scratch folder");
    f.Text += "\\";
    shell::TFolderSettings& settings = shell::FolderSettings();
    settings.DirectorioBase = f.Text;
    settings.DirectorioDatos = "Empre001\\Data\\";
    settings.DirectorioFormatos = "EMPRE001\\ConfigR\\";
    return f;
  }();
  return folders;
}

void Put(const std::string& Native, const std::uint8_t* Bytes, std::size_t Size) {
  std::ofstream out(Native, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
}

void Margins(const std::string& File) {
  suite::TMarginsValues values;
  try {
    if (!suite::ReadMarginsFile(File, values)) fuzz::Finding("a margins file that exists was not opened");
  } catch (const std::runtime_error&) {
    return;
  }
  for (double v : {values.Top, values.Left, values.Right, values.Bottom, values.FontSize})
    if (std::isnan(v)) fuzz::Finding("a margin that is not a number");
}

void KeyBindings(const std::string& File) {
  std::vector<std::string> lines;
  if (!shell::ReadKeyBindingLines(File, lines)) fuzz::Finding("a key file that exists was not read");
  for (const std::string& line : lines) {
    if (line.find('\n') != std::string::npos) fuzz::Finding("a line holds a line end");
    shell::TBindingLine binding;
    const shell::TBindingLineKind kind = shell::ParseBindingLine(line, binding);
    int tag = 0;
    const bool tagged = shell::BindingLineTag(line, tag);
    if (kind == shell::TBindingLineKind::Binding) {
      if (!tagged || tag != binding.Tag) fuzz::Finding("a binding's tag read two ways differs");
      if (binding.Component.size() > line.size()) fuzz::Finding("a component longer than its line");
    }
  }
}

void PrintFormat() {
  shell::TPrintFormatList list;
  try {
    shell::LoadPrintFormats(true, 11, 0, list, false);
  } catch (const shell::ErrorHandles&) {
    return;
  }
  for (const auto& entry : list)
    if (entry == nullptr || entry->Name.empty()) fuzz::Finding("an empty entry was listed");
}

void HeadOffice(std::size_t Size) {
  shell::ClearHeadOfficeConfig();
  if (!shell::ReadHeadOfficeConfig()) fuzz::Finding("a head-office record that exists was not read");
  const shell::THeadOfficeConfig& config = shell::HeadOfficeConfig();
  for (std::size_t i = Size; i < config.size(); ++i)
    if (config[i] != 0) fuzz::Finding("a short record filled past its end");
}

void SalesLayout() {
  const std::string layout = records::ReadInfoVentaLayout(Folders().Text + "Metrics\\", "7");
  if (layout.find('\n') != std::string::npos) fuzz::Finding("a layout of more than one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const TFolders& f = Folders();
  const std::uint8_t* bytes = Data + 1;
  const std::size_t size = Size - 1;
  try {
    switch (Data[0] % 5) {
      case 0:
        Put(f.Native + "/Metrics/Margenes.k7", bytes, size);
        Margins(f.Text + "Metrics\\Margenes.k7");
        break;
      case 1:
        Put(f.Native + "/Metrics/TECLAS.k7", bytes, size);
        KeyBindings(f.Text + "Metrics\\TECLAS.k7");
        break;
      case 2:
        Put(f.Native + "/EMPRE001/ConfigR/FACTURAS/FAC01.PFG", bytes, size);
        PrintFormat();
        break;
      case 3:
        Put(f.Native + "/Empre001/Data/Sucursales/REGISTRO/k7MatConfig.CFG", bytes, size);
        HeadOffice(size);
        break;
      default:
        Put(f.Native + "/Metrics/INFOVENTA7.k7", bytes, size);
        SalesLayout();
        break;
    }
  } catch (const std::exception& e) {
    fuzz::Finding(std::string("an exception left a reader: ") + e.what());
  }
  return 0;
}
