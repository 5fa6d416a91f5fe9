#pragma once
// TTarvelTable: the dataset of one engine table of a database.
//
// TableName names the table (a path in it moves the folder part into
// DatabaseName); IndexName or IndexFieldNames chooses the active index
// (a field list resolves to the first index serving those fields).
// Exclusive and ReadOnly say how the cursor opens. The table keeps two
// sets of field definitions in step: the platform's (FieldDefs of the
// dataset) and its own engine form (TarvelFieldDefs), and its index
// definitions (TarvelIndexDefs), read from the table's cursor, or from a
// temporary cursor while the table is closed.
//
// Operations on a closed table that need the table hold a database use
// flag for their duration (4 reading field definitions, 5 index work, 3
// locks and information) and free their temporary cursor in every case.

#include <memory>
#include <string>

#include "engine/components/TarvelDBDataSet.h"
#include "engine/components/TarvelDefs.h"

namespace tarvel {

class TTarvelTable : public TTarvelDBDataSet {
 public:
  explicit TTarvelTable(data::TComponent* AOwner);
  ~TTarvelTable() override;
  std::string ClassName() const override { return "TTarvelTable"; }

  const std::string& TableName() const { return FTableName; }
  // '/' becomes '\'; a path puts its folder part into DatabaseName.
  // REQUIRES a closed table when the name changes.
  void SetTableName(const std::string& Value);
  std::string IndexName() const { return FFieldsIndex ? std::string() : FIndexName; }
  void SetIndexName(const std::string& Value) { SetIndex(Value, false); }
  std::string IndexFieldNames() const { return FFieldsIndex ? FIndexName : std::string(); }
  void SetIndexFieldNames(const std::string& Value) { SetIndex(Value, !Value.empty()); }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool Value) { FStoreDefs = Value; }

  TTarvelFieldDefs& TarvelFieldDefs() { return *FTarvelFieldDefs; }
  TTarvelIndexDefs& TarvelIndexDefs() { return *FTarvelIndexDefs; }
  // The index names in definition order (the definitions refreshed first).
  void GetIndexNames(data::TStrings& List);

  void LockTable();
  void UnlockTable();
  bool RecordIsLocked();
  bool TableIsLocked();
  bool LockSemaphore(int Value);
  bool UnlockSemaphore(int Value);

  // Also appends the definition, with the engine's values, to
  // TarvelFieldDefs.
  void AddFieldDefinition(const TConvertedFieldDef& Definition) override;
  void ClearFieldDefinitions() override;
  // Reads the field definitions from the table's cursor or a temporary one.
  void InitFieldDefs() override;
  void UpdateIndexDefs() override;
  void DataEvent(data::TDataEvent Event, std::intptr_t Info) override;

  // A cursor on the table of the database (opened when Open); freed again
  // when a step fails.
  TDataCursor* CreateTemporaryCursor(bool Open, bool Exclusive);
  // Frees Cursor unless it is nullptr or the table's own; Cursor := nullptr.
  void FreeTemporaryCursor(TDataCursor*& Cursor);

 protected:
  TDataCursor* CreateCursorHandle() override;
  void CursorOpened() override;
  bool GetCanModify() override { return TTarvelDBDataSet::GetCanModify() && !FReadOnly; }

 private:
  void SetIndex(const std::string& Text, bool FieldsIndex);
  std::string ResolveIndexName(const std::string& Text, bool FieldsIndex);
  // Runs Work on the open cursor or a temporary one (opened, not
  // exclusive), holding use flag Flag.
  template <typename Work>
  void WithCursor(int Flag, Work&& W);

  bool FStoreDefs = false;
  bool FAddingTableDef = false;
  bool FClearingTableDef = false;
  std::unique_ptr<TTarvelFieldDefs> FTarvelFieldDefs;
  std::unique_ptr<TTarvelIndexDefs> FTarvelIndexDefs;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FFieldsIndex = false;
  std::string FTableName;
  std::string FIndexName;
};

inline constexpr const char* SNoTableName = "Missing table name";

}  // namespace tarvel
