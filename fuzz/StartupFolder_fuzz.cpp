// The start-up folder file ("INITDIR.TXT") of any content, applied as
// start-up applies it: the company row is put in edit state, ReadInitDir
// takes the file's first seven lines into the row's folder fields and
// deletes the file, the row is posted, and LoadCompanyDirectories sets the
// folder settings from it.
//
// Checked for any input: the reader takes any file it can read (no
// exception at all); the file is gone afterwards; each of the seven fields
// holds the start of its line (Windows-1252, a CR before the line end
// dropped) as far as the field holds it, and a field without a line keeps
// its value; the posted row reads back the same; each folder setting is
// its field with one trailing delimiter.
//
// Input: the file's bytes. The company file is made once per process in
// the scratch folder, the installation folder, which is the current folder
// while an input is read.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyStartup.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelTable.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "fuzz/FuzzSupport.h"
#include "platform/data/Fields.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"

using namespace tarvel;

namespace {

const char* const kFields[] = {"FE_DIRDATOS", "FE_DIRHISTORIA", "FE_DIRFORMAS", "FE_DIRSISTEMA",
                               "FE_DIRLOCAL", "FE_DIRREPORTES", "FE_DIRFORMATOS"};
// What a field holds before each input: a line that is missing leaves it.
constexpr const char* kBefore = "Previo\\";

struct TCompany {
  std::string Home;    // native, the folder the process started in
  std::string Folder;  // native, the installation folder
  std::unique_ptr<TTarvelTable> Table;
};

// The installation folder is the current folder while an input is read
// (the reader finds the file there); libFuzzer's own paths may be relative,
// so the process goes back to its folder afterwards.
struct TInFolder {
  explicit TInFolder(const TCompany& C) : Home(C.Home) {
    if (::chdir(C.Folder.c_str()) != 0) fuzz::Finding("cannot enter the installation folder");
  }
  ~TInFolder() {
    if (::chdir(Home.c_str()) != 0) fuzz::Finding("cannot go back to the starting folder");
  }
  const std::string Home;
};

TCompany& Company() {
  static TCompany company = [] {
    TCompany c;
    c.Home = std::filesystem::current_path().string();
    c.Folder = fuzz::ScratchFolder() + "/install";
    std::filesystem::create_directories(c.Folder);
    TInFolder inFolder(c);
    std::string text;
    if (!os::PathTextFromNative(c.Folder, text)) fuzz::Finding("no path text for the installation folder");
    static TTarvelEngine engine(nullptr);
    if (!engine.Active()) {
      engine.SetLockFileName("tarvel.lck");
      engine.SetActive(true);
    }
    const shell::TTableLayout* layout = shell::FindTableLayout("SEmpresas");
    if (layout == nullptr) fuzz::Finding("no layout of the company file");
    {
      TDataSession session(&GetDataEngine());
      TDataDirectory* directory = session.OpenDataDirectory("Install", text, false, false, true);
      shell::CreateLayoutTable(*directory, shell::TableFileName(*layout), *layout);
      session.CloseDataDirectory(directory, true);
    }
    c.Table = std::make_unique<TTarvelTable>(nullptr);
    c.Table->SetDatabaseName(os::WithTrailingDelimiter(text));
    c.Table->SetTableName(shell::TableFileName(*layout));
    c.Table->Open();
    c.Table->Append();
    c.Table->FieldByName("FE_CODIGO")->SetAsString("001");
    c.Table->Post();
    return c;
  }();
  return company;
}

// The file's lines as the reader splits them: at each LF, one CR before
// it dropped; a last line without LF counts when it is not empty.
std::vector<std::string> Lines(const std::string& Bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < Bytes.size()) {
    std::size_t end = Bytes.find('\n', start);
    if (end == std::string::npos) end = Bytes.size();
    std::string line = Bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> FieldValues(TTarvelTable& Table) {
  std::vector<std::string> values;
  for (const char* name : kFields) values.push_back(Table.FieldByName(name)->AsString());
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  TCompany& company = Company();
  TInFolder inFolder(company);
  TTarvelTable& table = *company.Table;
  const std::string bytes(reinterpret_cast<const char*>(Bytes), Size);
  const std::string file = company.Folder + "/" + shell::kInitDirFile;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  try {
    table.First();
    table.Edit();
    for (const char* name : kFields) table.FieldByName(name)->SetAsString(kBefore);
    shell::ReadInitDir(table);
  } catch (const std::exception& e) {
    fuzz::Finding(std::string("a readable start-up folder file was refused: ") + e.what());
  }
  if (std::filesystem::exists(file)) fuzz::Finding("the start-up folder file is still there");

  const std::vector<std::string> lines = Lines(bytes);
  const std::vector<std::string> taken = FieldValues(table);
  for (std::size_t k = 0; k < std::size(kFields); ++k) {
    if (k >= lines.size()) {
      if (taken[k] != kBefore) fuzz::Finding(std::string(kFields[k]) + " changed without a line");
      continue;
    }
    const std::string line = os::Cp1252ToUtf8(lines[k]);
    if (line.compare(0, taken[k].size(), taken[k]) != 0)
      fuzz::Finding(std::string(kFields[k]) + " holds what its line does not start with");
  }
  try {
    table.Post();
    table.Refresh();
    table.First();
  } catch (const std::exception& e) {
    fuzz::Finding(std::string("the row with the file's folders cannot be posted: ") + e.what());
  }
  if (FieldValues(table) != taken) fuzz::Finding("the posted row reads back otherwise");

  shell::LoadCompanyDirectories(table);
  const shell::TFolderSettings& f = shell::FolderSettings();
  const std::string* settings[] = {&f.DirectorioDatos,  &f.DirectorioHistoria, &f.DirectorioFormas,
                                   &f.DirectorioSistema, &f.DirectorioLocal,    &f.DirectorioReportes,
                                   &f.DirectorioFormatos};
  for (std::size_t k = 0; k < std::size(kFields); ++k)
    if (*settings[k] != os::WithTrailingDelimiter(taken[k]))
      fuzz::Finding(std::string("the folder of ") + kFields[k] + " is not its field with a delimiter");
  return 0;
}
