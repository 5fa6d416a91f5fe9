#pragma once
// Test helpers shared by the record windows' fixtures and by the tests of
// the layers above that drive a record editor: text files in the program's
// code page, a table replaced by a fresh one, and the clients' record
// editor built from its layout file.

#include <string>
#include <vector>

#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::records::testing {

// Writes a text file: the lines are given in UTF-8 and written in
// Windows-1252 with CR LF. Throws for a line with no Windows-1252 form.
void WriteCp1252Lines(const std::string& PathText, const std::vector<std::string>& Lines);

// Removes every file of table Base from the native folder Folder (names
// compared without case, any extension).
void RemoveTable(const std::string& Folder, const std::string& Base);

// Replaces table Layout.BaseName of the folder given by its path text with
// a new empty table of Layout ("<BaseName>.DAT").
void ReplaceTable(const std::string& FolderText, const shell::TTableLayout& Layout);

// One control line of an editor layout: Class at left 120 and Top, Width x
// Height, named Name, stored in Field.
std::string LayoutControl(const std::string& Class, int Top, const std::string& Name, const std::string& Field,
                          int Width = 160, int Height = 21);

// The clients' editor layout: a 620 x 440 window "Archivo de Clientes",
// the given control lines and the nine standard buttons.
std::vector<std::string> ClientsEditorLayout(const std::vector<std::string>& Controls);

// Finishes Form, whose main table is set and open, as the clients' editor:
// configuration table Config, layout file LayoutPath, code and picture key
// FC_CODIGO, pictures folder "CLIENTES", module "9", ten tool-bar images
// (the last for "Salir"); then builds it.
void BuildClientsEditor(TQuenzMainFormFiles& Form, TTarvelTable& Config, const std::string& LayoutPath);

}  // namespace tarvel::records::testing
