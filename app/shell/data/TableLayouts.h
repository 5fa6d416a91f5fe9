#pragma once
// TableLayouts: the one registry of the application's table structures.
//
// Each entry names a table by its base name (the file is base name +
// SufijoTabla where the table takes the suffix + ".DAT"), the folder it
// lives in, its fields (name, type, size, required) and its indexes. The
// demo company creates its tables from here, adds the fields a newer
// registry names to an older file, and the data modules' persistent fields
// are the fields listed here.
//
// Where the program reads a table of the company, the registry holds every
// field some window reads or writes by name; a later window that needs more
// fields adds them here, and the demo maker adds them to existing files.
//
// Field types are the dataset layer's: ftString (size in characters),
// ftBoolean, ftSmallint, ftInteger, ftAutoInc, ftDate, ftTime, ftDateTime,
// ftFloat, ftCurrency (a money amount), ftMemo, ftBlob and ftGraphic.
// Index options are the ix* flags of platform/data/Fields.h; the primary
// index has an empty name.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/Fields.h"

namespace tarvel::shell {

// Where a table's file lies.
enum class TTableFolder {
  Data,        // DirectorioBase + DirectorioDatos (database k7DBData)
  Config,      // DirectorioBase + DirectorioSistema (k7DBConfig)
  History,     // DirectorioBase + DirectorioTablasHistoria, name after PrefijoHistoria
  Program,     // DirectorioPrograma (the company file)
  Accounting,  // the accounting package's folders; never made by this program
};

struct TFieldLayout {
  std::string Name;
  data::TFieldType Type = data::ftString;
  int Size = 0;  // characters for ftString, else 0
  bool Required = false;
};

struct TIndexLayout {
  std::string Name;    // empty for the primary index
  std::string Fields;  // ";"-separated
  std::uint8_t Options = 0;
};

struct TTableLayout {
  std::string BaseName;  // "Sclientes"
  TTableFolder Folder = TTableFolder::Data;
  bool Suffixed = false;  // SufijoTabla between base name and extension
  bool Installed = true;  // false: no installation creates it (tests make it)
  std::vector<TFieldLayout> Fields;
  std::vector<TIndexLayout> Indexes;

  const TFieldLayout* FindField(const std::string& Name) const;
};

// Every table of the registry, in a fixed order (data tables, history
// tables, configuration tables, the company file, then the tables no
// installation makes): the union of one file per part of the company
// (TableLayoutsSystem.cpp, ...Inventory, ...Banks, ...Clients, ...Suppliers,
// ...Operations, ...Configuration), where a window's tables are added.
const std::vector<TTableLayout>& TableLayouts();
// The entry of a base name, compared without regard to letter case (the
// suffix and any ".DAT" are not part of it); nullptr when none.
const TTableLayout* FindTableLayout(const std::string& BaseName);

// The file name of a table: base name (+ SufijoTabla when suffixed) +
// ExtensionTabla, without the history prefix.
std::string TableFileName(const TTableLayout& Layout);

}  // namespace tarvel::shell
