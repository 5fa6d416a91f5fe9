/*
 * Adds the user's new fields in two stages: configuration rows and in-memory definitions for every
 * new entry first, then one alteration per table for all of them together. The names link the
 * stages, as the list of posted names serves both to undo the rows and to count the fields.
 */
#include "app/config/core/UserFieldsUpdate.h"

#include "app/config/core/UserFieldRules.h"
#include "engine/components/TarvelDefs.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"

namespace tarvel::config {

void FillUserFieldRow(TTarvelTable& Config, const TUserFieldEntry& Entry) {
  auto s = [&](const char* name, const std::string& v) { Config.FieldByName(name)->SetAsString(v); };
  auto b = [&](const char* name, bool v) { Config.FieldByName(name)->SetAsBoolean(v); };
  auto i = [&](const char* name, int v) { Config.FieldByName(name)->SetAsInteger(v); };
  s("FS_CAMPO", Entry.FieldName);
  s("FS_TITULO", Entry.Title);
  s("FS_MENSAJE", Entry.Message);
  s("FS_TIPO", Entry.TypeText);
  b("FS_MODIFICABLE", true);
  // Only text carries a length. The 60 repeats the size of "Alfanumerico" in UserFieldTypes, so
  // the two must change together.
  i("FS_LONGITUD", Entry.TypeText == "Alfanumerico" ? 60 : 0);
  i("FS_DECIMAL", 0);
  b("FS_FIJO", false);
  b("FS_INFOTITLE", true);
  b("FS_EDITPRESENTA", true);
  b("FS_EDIT", true);
  b("FS_TRUNCPRESENTA", false);
}

void AlterToDefinitions(TTarvelTable& Table) {
  Table.AlterTable(0, 1, 0, false, "", "", 4096, 512, -1, "", nullptr, "", "", false);
}

namespace {

// Loads the existing fields and indexes, so that the new fields are added to them before the
// alteration.
void ReadDefinitions(TTarvelTable& Table) {
  Table.Close();
  Table.TarvelFieldDefs().Update();
  Table.TarvelIndexDefs().Update();
}

void AddDefinition(TTarvelTable& Table, const std::string& Name, const TUserFieldType& Type) {
  Table.TarvelFieldDefs().Add(Name, Type.Type, Type.Size);
}

}  // namespace

int AddUserFields(TTarvelTable& Config, TTarvelTable& Master, TTarvelTable* Companion,
                  std::vector<TUserFieldEntry>& Entries, const std::function<void(int)>& Progress) {
  ReadDefinitions(Master);
  if (Companion) ReadDefinitions(*Companion);
  std::vector<std::string> posted;
  for (TUserFieldEntry& e : Entries) {
    if (!e.New) continue;
    // Each row must be posted before the next name is asked for, because the search sees only
    // stored rows. With ZZCAMPO_001 present, two new entries get 002 and 003.
    e.FieldName = NextUserFieldName(
        [&](const std::string& name) { return Config.FindKey({data::TVariant::FromString(name)}); });
    Config.Append();
    FillUserFieldRow(Config, e);
    Config.Post();
    posted.push_back(e.FieldName);
    const TUserFieldType& type = UserFieldTypeOf(e.TypeText);
    AddDefinition(Master, e.FieldName, type);
    if (Companion) AddDefinition(*Companion, e.FieldName, type);
  }
  if (posted.empty()) return 0;
  // The handler refers to this call's Progress parameter, so it is removed on both ways out.
  if (Progress) Master.OnAlterProgress = [&](TTarvelDataSet*, std::uint16_t percent) { Progress(percent); };
  try {
    AlterToDefinitions(Master);
  } catch (...) {
    Master.OnAlterProgress = nullptr;
    // Only names posted by this call are deleted; older rows stay.
    for (const std::string& name : posted)
      if (Config.FindKey({data::TVariant::FromString(name)})) Config.Delete();
    // The entries remain marked as new, without a name, as they were before the call.
    for (TUserFieldEntry& e : Entries)
      if (e.New) e.FieldName.clear();
    throw;
  }
  Master.OnAlterProgress = nullptr;
  // Outside the try: the master already holds the fields by now, so their rows must stay if this
  // throws.
  if (Companion) AlterToDefinitions(*Companion);
  Master.RepairTable();
  if (Companion) Companion->RepairTable();
  return static_cast<int>(posted.size());
}

}  // namespace tarvel::config
