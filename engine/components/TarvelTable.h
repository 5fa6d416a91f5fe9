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
#include "platform/data/DataLinks.h"
#include "platform/data/Strings.h"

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

  // A definition changed: edited by hand (not read from the table), the
  // definitions are to be stored with the component.
  void DefChanged(data::TPersistent* Sender);
  TTarvelFieldDefs& TarvelFieldDefs() { return *FTarvelFieldDefs; }
  TTarvelIndexDefs& TarvelIndexDefs() { return *FTarvelIndexDefs; }
  // The index names in definition order (the definitions refreshed first).
  void GetIndexNames(data::TStrings& List);

  // ---- key search on the active index. FindKey and FindNearest take one
  // value per leading key field ("Field index out of range" for more);
  // SetKey / EditKey start key editing for GotoKey and GotoNearest.
  void SetKey() { SetKeyBuffer(kiLookup, true); }
  void EditKey() { SetKeyBuffer(kiLookup, false); }
  // False when no record has the key; the position stays then.
  bool GotoKey();
  // The first record at or after the key.
  void GotoNearest();
  bool FindKey(const std::vector<data::TVariant>& KeyValues);
  void FindNearest(const std::vector<data::TVariant>& KeyValues);

  // ---- ranges: both ends inclusive over their leading key fields; an end
  // left unset is open. Applying what is applied already does nothing (no
  // move); an index change removes the range.
  void SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }
  void SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }
  void EditRangeStart() { SetKeyBuffer(kiRangeStart, false); }
  void EditRangeEnd() { SetKeyBuffer(kiRangeEnd, false); }
  void ApplyRange();
  void CancelRange();
  void SetRange(const std::vector<data::TVariant>& StartValues, const std::vector<data::TVariant>& EndValues);
  bool Ranged() const;

  // ---- master-detail: the table shows the records whose leading index
  // fields equal the master fields of MasterSource's current record, and
  // new records take those values.
  data::TDataSource* MasterSource() const { return FMasterLink->DataSource(); }
  // "Circular data links are not allowed" when Value follows this table.
  void SetMasterSource(data::TDataSource* Value);
  const std::string& MasterFields() const { return FMasterLink->FieldNames(); }
  void SetMasterFields(const std::string& Value) { FMasterLink->SetFieldNames(Value); }
  data::TDataSource* GetDataSource() const override { return FMasterLink->DataSource(); }
  // The master's fields named in MasterFields and the fields of the index
  // that links them (IndexName, IndexFieldNames, else the primary index).
  void GetDetailLinkFields(std::vector<data::TField*>& MasterFields, std::vector<data::TField*>& DetailFields);

  // Moves to the record Table stands on; both must be the same table
  // ("Source and destination tables are incompatible").
  void GotoCurrent(TTarvelTable* Table);

  // ---- information: from the open cursor, else from the table's header
  // (a temporary cursor, not opened; the full-text values open one).
  int IndexPageSize();
  int BlobBlockSize();
  int LastAutoIncValue();
  std::string VersionNum();
  int UserMajorVersion();
  int UserMinorVersion();
  int LocaleID();
  std::string Description();
  TDateTime LastUpdated();
  bool Encrypted();
  std::string Password();
  // The fields of the full-text index, ';'-separated.
  std::string TextIndexFields();
  // Owned by the table, refilled by each call.
  data::TStrings& TextIndexStopWords();
  // The member characters of the sets, in code order.
  std::string TextIndexSpaceChars();
  std::string TextIndexIncludeChars();
  // Open tables only.
  int PhysicalRecordCount();
  std::int64_t TableSize();
  // The folder of the database (the server's for a remote session) and
  // the table name.
  std::string FullTableName();
  // Open, or its data file is there.
  bool Exists();

  // ---- provider operations.
  std::string PSGetTableName() override { return FTableName; }
  // A non-empty text becomes TableName.
  void PSSetCommandText(const std::string& CommandText) override;
  std::unique_ptr<data::TIndexDefs> PSGetIndexDefs(std::uint8_t IndexTypes) override;
  // The active index, else the primary one, else the first unique one,
  // when all its fields are fields of the dataset.
  std::unique_ptr<data::TIndexDef> PSGetDefaultOrder() override;
  // The fields of the first unique index (when no field says it is a key).
  std::string PSGetKeyFields() override;
  // With parameters: the table opens on the range whose start and end take
  // them (by name, else by position as index fields); without: an open
  // table's range is cancelled.
  void PSSetParams(data::TParams* Params) override;

  // ---- maintenance. CreateTable, AlterTable, DeleteTable, RenameTable,
  // OptimizeTable, VerifyTable, RepairTable and UpgradeTable need the
  // table closed (the open-dataset error otherwise, before the engine is
  // reached) and take it for themselves; the others work on the open
  // table's cursor, else on a temporary one. Each holds a database use
  // flag (5 for index work, 3 otherwise) and frees what it made also on
  // failure; engine errors pass through unchanged.
  //
  // CreateTable and AlterTable build the structure from TarvelFieldDefs
  // (filled from the persistent data fields, else from FieldDefs, when
  // empty) and TarvelIndexDefs, moving a primary index to the front
  // ("Only one primary index allowed per table" for a second one; none
  // first: the engine's own primary index on the record identifier).
  // CreateTable numbers the fields 1..n; AlterTable keeps the numbers of
  // the existing fields (how the engine matches old and new fields) and
  // numbers new ones (FieldNo 0) after the largest. Without OnDataLost an
  // alteration that would lose data is refused by the engine and the
  // table stays as it was.
  void CreateTable(int NewLocaleID, std::uint16_t NewUserMajorVersion, std::uint16_t NewUserMinorVersion,
                   bool NewEncrypted, const std::string& NewPassword, const std::string& NewDescription,
                   int NewIndexPageSize, int NewBlobBlockSize, int NewLastAutoIncValue,
                   const std::string& NewTextIndexFields, data::TStrings* NewTextIndexStopWords,
                   const std::string& NewTextIndexSpaceChars, const std::string& NewTextIndexIncludeChars);
  void AlterTable(int NewLocaleID, std::uint16_t NewUserMajorVersion, std::uint16_t NewUserMinorVersion,
                  bool NewEncrypted, const std::string& NewPassword, const std::string& NewDescription,
                  int NewIndexPageSize, int NewBlobBlockSize, int NewLastAutoIncValue,
                  const std::string& NewTextIndexFields, data::TStrings* NewTextIndexStopWords,
                  const std::string& NewTextIndexSpaceChars, const std::string& NewTextIndexIncludeChars,
                  bool SuppressBackups);
  // Fields and DescFields: names separated by ';' ("RecordID" and
  // "RecordHash" name the system fields); ixDescending with no DescFields
  // makes every key field descending.
  void AddIndex(const std::string& Name, const std::string& Fields, std::uint8_t Options,
                const std::string& DescFields = {}, TIndexCompression Compression = icNone,
                bool NoKeyStatistics = false);
  // Deleting the open table's active index puts it on the primary index.
  void DeleteIndex(const std::string& Name);
  void DeleteAllIndexes();
  void EmptyTable();
  void DeleteTable();
  // TableName follows the new name.
  void RenameTable(const std::string& NewTableName);
  // An open table in edit or insert state is copied without its pending
  // change.
  void CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName);
  void OptimizeTable(const std::string& OptimizeIndexName = {}, bool SuppressBackups = false);
  // True when no damage was found.
  bool VerifyTable();
  bool RepairTable(bool ForceIndexRebuild = false);
  void UpgradeTable();
  // On the open table's cursor, else a temporary one (not exclusive).
  void ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                   data::TStrings* FieldsToImport, const std::string& DateFormat, const std::string& TimeFormat,
                   char DecSeparator) override;
  void ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                   data::TStrings* FieldsToExport, const std::string& DateFormat, const std::string& TimeFormat,
                   char DecSeparator) override;
  void LoadFromStream(data::TStream& SourceStream) override;
  void SaveToStream(data::TStream& DestStream) override;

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
  void DoOnNewRecord() override;
  // Cached updates also set the master link aside.
  void SaveViewState() override;
  void RestoreViewState() override;

 private:
  void SetIndex(const std::string& Text, bool FieldsIndex);
  std::string ResolveIndexName(const std::string& Text, bool FieldsIndex);
  // Runs Work on the open cursor or a temporary one (opened, not
  // exclusive), holding use flag Flag.
  template <typename Work>
  void WithCursor(int Flag, Work&& W) { WithCursor(Flag, true, std::forward<Work>(W)); }
  // The same with a temporary cursor opened (Open) or not.
  template <typename Work>
  void WithCursor(int Flag, bool Open, Work&& W);
  // A value read with use flag 3 from a temporary cursor that is not opened.
  template <typename Value>
  Value HeaderValue(Value (TDataCursor::*Read)());
  // ---- maintenance helpers (TarvelTableMaintenance.cpp)
  // Fills an empty TarvelFieldDefs from the persistent data fields, else
  // from FieldDefs.
  void EnsureFieldDefs();
  void SetDataLostCallbackOf(TDataCursor& Cursor);
  // Runs Work on a temporary cursor (opened when Open), holding Flag.
  template <typename Work>
  void WithTemporaryCursor(int Flag, bool Open, bool Exclusive, Work&& W);
  // Runs Work on the open table's cursor, else on a temporary one opened
  // with Exclusive, holding Flag; OwnCursor tells Work which.
  template <typename Work>
  void WithOwnOrTemporaryCursor(int Flag, bool Exclusive, Work&& W);
  // CreateTable and AlterTable after their own numbering of the fields.
  void CreateOrAlter(bool Alter, int NewLocaleID, std::uint16_t NewUserMajorVersion,
                     std::uint16_t NewUserMinorVersion, bool NewEncrypted, const std::string& NewPassword,
                     const std::string& NewDescription, int NewIndexPageSize, int NewBlobBlockSize,
                     int NewLastAutoIncValue, const std::string& NewTextIndexFields,
                     data::TStrings* NewTextIndexStopWords, const std::string& NewTextIndexSpaceChars,
                     const std::string& NewTextIndexIncludeChars, bool SuppressBackups);
  void MasterChanged();
  void MasterDisabled();
  // The link's master values into range slots 1 and 2 (start = end).
  void SetLinkRanges(const std::vector<data::TField*>& Fields);
  void SetMasterRange() { SetLinkRanges(FMasterLink->Fields()); }
  // On opening and index changes: the master's range, without moving.
  void ApplyMasterRange();
  // Whether every field of the ';'-separated list is a field of the
  // dataset (a dataset without fields takes any).
  bool HasAllFields(const std::string& Fields) const;
  bool MasterLinked() const { return FMasterLink->Active() && !FMasterLink->Fields().empty(); }

  data::TDataSource* FSaveMasterSource = nullptr;
  std::string FSaveMasterFields;
  bool FStoreDefs = false;
  bool FAddingTableDef = false;
  bool FClearingTableDef = false;
  std::unique_ptr<TTarvelFieldDefs> FTarvelFieldDefs;
  std::unique_ptr<TTarvelIndexDefs> FTarvelIndexDefs;
  std::unique_ptr<data::TMasterDataLink> FMasterLink;
  std::unique_ptr<data::TStringList> FTempStopWords;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FFieldsIndex = false;
  std::string FTableName;
  std::string FIndexName;
};

inline constexpr const char* SNoTableName = "Missing table name";
inline constexpr const char* SCircularDataLink = "Circular data links are not allowed";
inline constexpr const char* SOnePrimaryIndex = "Only one primary index allowed per table";
inline constexpr const char* SIncompatibleTables = "Source and destination tables are incompatible";

}  // namespace tarvel
