/*
 * Prepares the text files, tables and layout lines that record editor tests run on, and finishes
 * an editor from them. Control lines made by LayoutControl go into ClientsEditorLayout, whose
 * result can be written with WriteCp1252Lines; BuildClientsEditor then takes the path of that
 * file.
 */
#include "app/records/ui/EditorFixture_testutil.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelDatabase.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"

namespace tarvel::records::testing {

namespace fs = std::filesystem;

void WriteCp1252Lines(const std::string& PathText, const std::vector<std::string>& Lines) {
  std::string bytes;
  for (const std::string& line : Lines) {
    std::string cp;
    // Every line is converted before the file is opened, so a line that fails leaves an existing
    // file untouched.
    if (!os::Utf8ToCp1252(line, cp)) throw std::runtime_error("no Windows-1252 form: " + line);
    bytes += cp + "\r\n";
  }
  std::ofstream out(os::NativePathFromUtf8(PathText), std::ios::binary | std::ios::trunc);
  out << bytes;
}

void RemoveTable(const std::string& Folder, const std::string& Base) {
  const auto lower = [](std::string s) {
    // The cast matters because tolower is undefined for negative values, which accented bytes have
    // where char is signed.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string want = lower(Base);
  // stem() drops the last extension only, so CLIENTES.DAT matches Base "Clientes" but
  // CLIENTES2.DAT does not.
  for (const auto& e : fs::directory_iterator(Folder))
    if (lower(e.path().stem().string()) == want) fs::remove(e.path());
}

void ReplaceTable(const std::string& FolderText, const shell::TTableLayout& Layout) {
  // The old files go before the new table is created under the same base name. RemoveTable needs
  // the native path, while the database takes the path text itself.
  RemoveTable(os::NativePathFromUtf8(FolderText), Layout.BaseName);
  TTarvelDatabase database(nullptr);
  database.SetDatabaseName("TableMaker");
  database.SetDirectory(FolderText);
  database.Open();
  shell::CreateLayoutTable(*database.Handle(), Layout.BaseName + ".DAT", Layout);
}

std::string LayoutControl(const std::string& Class, int Top, const std::string& Name, const std::string& Field,
                          int Width, int Height) {
  return "Object " + Name + ":" + Class + ",120," + std::to_string(Top) + "," + std::to_string(Width) + "," +
         std::to_string(Height) + ",0,0,," + Name + "," + Field + ",";
}

std::vector<std::string> ClientsEditorLayout(const std::vector<std::string>& Controls) {
  std::vector<std::string> lines = {"[FORMA]", "Object Form1:TForm,0,0,620,440,0,0,,Form1,None,", "[VENTANA]",
                                    "6Caption=Archivo de Clientes", "[CONTROLES]"};
  lines.insert(lines.end(), Controls.begin(), Controls.end());
  for (const char* line : {"[CONTROLES2]", "[PALETA]", "0=1 0Anterior", "1=1 0Siguiente", "2=1 0Cancelar",
                           "3=1 0Imprimir", "4=1 0Búsqueda", "5=1 0Incluir", "6=1 0Modificar", "7=1 0Eliminar",
                           "8=1 1Grabar"})
    lines.emplace_back(line);
  return lines;
}

void BuildClientsEditor(TQuenzMainFormFiles& Form, TTarvelTable& Config, const std::string& LayoutPath) {
  // Form keeps only the address, so Config must stay alive as long as Form uses it.
  Form.ConfigTable = &Config;
  Form.LayoutFileName = LayoutPath;
  Form.CodeField = "FC_CODIGO";
  Form.ImageKeyField = "FC_CODIGO";
  Form.ImageFolder = "CLIENTES";
  Form.ModuleCode = "9";
  for (int i = 0; i < 10; ++i) {
    QPixmap pixmap(20, 20);
    // Hues 36 degrees apart, from 0 to 324, give the ten images different colours.
    pixmap.fill(QColor::fromHsv(i * 36, 160, 220));
    Form.NormalImages.push_back(QIcon(pixmap));
  }
  Form.BuildForm();
}

}  // namespace tarvel::records::testing
