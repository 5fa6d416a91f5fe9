#pragma once
// TDataSet: the dataset every table and query descends from. It keeps the
// state machine, the ring of record buffers that data-aware controls look
// at, navigation, editing and the events in their fixed order, the fields
// and their definitions, and tells its data sources (and through them
// their links) of every change. Descendants supply the records through the
// virtual record-buffer operations (Internal..., GetRecord, bookmarks,
// GetFieldData / SetFieldData).
//
// Record buffers. BufferCount buffers (the most any link asks for, at
// least 1) hold consecutive records around the cursor; one more is scratch
// (TempBuffer). RecordCount() of the ring (BufferedCount) is how many are
// filled, ActiveRecord the index of the current one. Reading forwards
// drops the first buffer and rotates it to the end; reading backwards the
// other way. CurrentRecord is the buffer the descendant's cursor stands on
// (-1: unknown); UpdateCursorPos puts the cursor on the active record
// before every operation that works on the cursor, CursorPosChanged
// forgets it.
//
// Resync (Mode): re-reads the ring around the cursor's record after
// records changed underneath. rmExact: the cursor's record must still be
// there ("Record not found" otherwise); without it, the cursor's record, or
// else the next one, or else the prior one becomes current (none: the ring
// is emptied). rmCenter puts the current record in the middle of the
// window, otherwise it keeps its buffer index where the records allow.
//
// States and transitions (every event fires in this order; "links" are
// the data events each data source passes to its links):
//
//   operation     from            to        events, in order
//   Open          Inactive        Browse    BeforeOpen, [open cursor,
//                                           fields], AfterOpen;
//                                           links: UpdateState
//   Close         any             Inactive  BeforeClose, AfterClose;
//                                           links: UpdateState
//   First/Last    Browse          Browse    [CheckBrowseMode], BeforeScroll,
//                                           AfterScroll; links: DataSetChange
//   Next/Prior/   Browse          Browse    [CheckBrowseMode], BeforeScroll,
//    MoveBy                                 AfterScroll; links:
//                                           DataSetScroll (buffers shifted)
//                                           or DataSetChange (ring grew)
//   Edit          Browse          Edit      BeforeEdit, [InternalEdit],
//                                           AfterEdit; links: UpdateState
//                                           (empty dataset: Insert)
//   Insert        Browse          Insert    BeforeInsert, BeforeScroll,
//                                           OnNewRecord, AfterInsert,
//                                           AfterScroll; links:
//                                           UpdateState, DataSetChange
//   Append        Browse          Insert    as Insert (the new record
//                                           after the last)
//   Post          Edit/Insert     Browse    links: UpdateRecord,
//                                           CheckBrowseMode; BeforePost,
//                                           [required fields, InternalPost],
//                                           AfterPost; links: UpdateState,
//                                           DataSetChange
//   Cancel        Edit/Insert     Browse    links: CheckBrowseMode;
//                                           BeforeCancel, AfterCancel;
//                                           links: UpdateState,
//                                           DataSetChange
//   Delete        Browse          Browse    links: CheckBrowseMode;
//                                           BeforeDelete, BeforeScroll,
//                                           [InternalDelete], AfterDelete,
//                                           AfterScroll; links:
//                                           UpdateState, DataSetChange
//                 Insert          Browse    as Cancel
//   field write   Edit/Insert     same      field OnValidate, OnChange;
//                                           links: FieldChange
//
// Edit, Post and Delete run their Internal operation under CheckOperation:
// an EDatabaseError goes to OnEditError / OnPostError / OnDeleteError,
// whose TDataAction decides: daFail re-raises, daAbort ends silently
// (EAbort), daRetry runs the operation again.
//
// DisableControls / EnableControls nest; while disabled the data sources
// are told nothing; when the count returns to 0 the links get UpdateState
// (when the state changed meanwhile) and DataSetChange (or LayoutChange).
//
// Calculated and lookup fields live in the calculated-field area of each
// buffer (CalcFieldsSize bytes: per field a has-value byte, then its
// value); GetCalcFields computes them in the temporary dsCalcFields state:
// lookup fields from their LookupDataSet, then OnCalcFields.
//
// One thread uses a dataset.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/DBError.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"

namespace tarvel::data {

class TDataSource;
class TDataLink;
class TStrings;
class TParams;

enum class TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
  dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};
std::string StateName(TDataSetState State);

enum class TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
  deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl,
  deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};
std::string DataEventName(TDataEvent Event);

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
enum class TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TDataAction { daFail, daAbort, daRetry };
// What a provider or cached updates do with a record, and what the
// handler of a record decided.
enum class TUpdateKind { ukModify, ukInsert, ukDelete };
enum class TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
// One attribute a dataset adds to a provider's data packet.
struct TPacketAttribute {
  std::string Name;
  TVariant Value;
  bool IncludeInDelta = false;
};
enum TResyncMode : std::uint8_t { rmExact = 1, rmCenter = 2 };
enum TLocateOption : std::uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
enum TFilterOption : std::uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };

using TRecordBuffer = std::uint8_t*;
using TBookmark = std::vector<std::uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TDataSetErrorEvent = std::function<void(TDataSet*, EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet*, bool& Accept)>;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner);
  // REQUIRES: closed (descendants call DestroyDataSet in their destructor).
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  // ---- Opening and state
  bool Active() const { return FState != TDataSetState::dsInactive && FState != TDataSetState::dsOpening; }
  // While loading, only remembered; the dataset opens in Loaded.
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  void CheckActive() const;
  void CheckInactive() const;
  // A pending edit is posted when modified, else cancelled (key edits
  // post). Links first write their pending values (deCheckBrowseMode).
  void CheckBrowseMode();
  bool CanModify() { return GetCanModify(); }
  bool IsEmpty() const { return Active() && FBufferedCount == 0; }
  bool ControlsDisabled() const { return FDisableCount != 0; }
  void DisableControls();
  void EnableControls();
  void Refresh();
  // Re-reads the ring around the cursor (see the header comment).
  void Resync(std::uint8_t Mode);
  void UpdateCursorPos();
  void CursorPosChanged() { FCurrentRecord = -1; }
  // Sends the event to every data source (unless controls are disabled)
  // and handles it for the dataset itself.
  virtual void DataEvent(TDataEvent Event, std::intptr_t Info);

  // ---- Navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves Distance records; returns the records actually moved.
  int MoveBy(int Distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  int RecNo() { return GetRecNo(); }
  void SetRecNo(int Value) { SetRecNoImpl(Value); }
  int RecordCount() { return GetRecordCount(); }
  bool IsSequenced() { return IsSequencedImpl(); }

  // ---- Bookmarks
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& Bookmark);
  void FreeBookmark(TBookmark& Bookmark) { Bookmark.clear(); }
  virtual bool BookmarkValid(const TBookmark& Bookmark) { return false; }
  virtual int CompareBookmarks(const TBookmark* B1, const TBookmark* B2) { return 0; }
  int BookmarkSize() const { return FBookmarkSize; }

  // ---- Editing
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Appends (InsertRecord inserts) a record with the values in order
  // (Empty leaves a field alone) and posts it.
  void AppendRecord(const std::vector<TVariant>& Values);
  void InsertRecord(const std::vector<TVariant>& Values);
  void SetFields(const std::vector<TVariant>& Values);
  void ClearFields();
  // Links write their pending values into the fields.
  void UpdateRecord();

  // ---- Fields
  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  int FieldCount() const { return FFields.Count(); }
  TField* FindField(const std::string& FieldName) const { return FFields.FindField(FieldName); }
  TField* FieldByName(const std::string& FieldName) const;
  TField* FieldByNumber(int FieldNo) const { return FFields.FieldByNumber(FieldNo); }
  void GetFieldNames(TStrings& List) const;
  // The fields named in a ';'-separated list ("Field '%s' not found" for
  // a name without a field).
  void GetFieldList(std::vector<TField*>& List, const std::string& FieldNames) const;
  // One value, or an array of values for a ';'-separated list.
  TVariant FieldValues(const std::string& FieldNames) const;
  void SetFieldValues(const std::string& FieldNames, const TVariant& Value);
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  bool DefaultFields() const { return FDefaultFields; }
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  bool AutoCalcFields = true;
  // Reads the field definitions from the descendant (InternalInitFieldDefs)
  // and the index definitions (UpdateIndexDefs, nothing in the base).
  virtual void InitFieldDefs();
  virtual void UpdateIndexDefs() {}

  // ---- Filters, search
  const std::string& Filter() const { return FFilterText; }
  virtual void SetFilterText(const std::string& Value);
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool Value);
  std::uint8_t FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(std::uint8_t Value);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(TFilterRecordEvent Value);
  // Moves to the first record whose KeyFields (';'-separated) hold
  // KeyValues (one value, or an array for several fields). The base has no
  // search: false. Descendants search their records.
  virtual bool Locate(const std::string& KeyFields, const TVariant& KeyValues, std::uint8_t Options);
  // The ResultFields values of the first such record, without moving;
  // Null when none. The base answers Null.
  virtual TVariant Lookup(const std::string& KeyFields, const TVariant& KeyValues, const std::string& ResultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return FFound; }

  // ---- Links
  bool IsLinkedTo(const TDataSource* DataSource) const;
  // The data source of the master (TDataSet has none).
  virtual TDataSource* GetDataSource() const { return nullptr; }
  int BufferCount() const { return FBufferCount; }
  int ActiveRecord() const { return FActiveRecord; }
  int BufferedCount() const { return FBufferedCount; }
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer Buffer(int Index) const { return FBuffers.at(Index); }
  TRecordBuffer TempBuffer() const { return FBuffers.at(FBufferedCount); }
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  int CurrentRecord() const { return FCurrentRecord; }

  // ---- Field data (called by fields)
  // Reads Field's value from the buffer the state selects into Buffer
  // (nullptr: only ask); true when not null.
  virtual bool GetFieldData(const TField* Field, void* Buffer) = 0;
  // Whether Field is a key field of the dataset's active index (none here).
  virtual bool GetIsIndexField(const TField* Field) const { return false; }
  // Writes Field's value (nullptr: null).
  virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
  // The value of Field read in another state (dsOldValue, dsNewValue,
  // dsCurValue): the state is in force for the read only.
  virtual TVariant GetStateFieldValue(TDataSetState State, TField* Field);
  // Writes a data field's value in another state (dsNewValue: the value
  // being edited, as providers and cached updates set it); other fields are
  // left alone. The write is checked as any field write: states with no
  // writable buffer (dsOldValue, dsCurValue here) refuse it with
  // "Dataset not in edit or insert mode"; descendants may refuse sooner.
  virtual void SetStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value);
  // Runs the state for the duration of a body (a temporary state).
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);

  // ---- Provider operations (hooks for providers and cached updates;
  // the base answers "not supported").
  virtual void PSReset() {}
  virtual bool PSInTransaction() { return false; }
  virtual void PSStartTransaction() {}
  virtual void PSEndTransaction(bool Commit) {}
  virtual bool PSIsSQLBased() { return false; }
  virtual std::string PSGetTableName() { return std::string(); }
  virtual std::string PSGetKeyFields();
  // Applies one record of Delta itself; false leaves it to the provider.
  virtual bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) { return false; }
  // Runs SQL with Params (nullptr or empty: none); with ResultSet, a dataset
  // of the result is handed back there (the caller owns it). The rows
  // affected.
  virtual int PSExecuteStatement(const std::string& SQL, TParams* Params,
                                 std::unique_ptr<TDataSet>* ResultSet = nullptr) {
    return 0;
  }
  virtual bool PSIsSQLSupported() { return false; }
  virtual std::string PSGetQuoteChar() { return "\""; }
  virtual void PSGetAttributes(std::vector<TPacketAttribute>& List) {}
  // The update error for E: E's message, an empty context, code 0, Prev's
  // code (0 without Prev), wrapping E.
  virtual std::unique_ptr<EUpdateError> PSGetUpdateException(std::exception_ptr E, const EUpdateError* Prev);
  virtual void PSSetCommandText(const std::string& CommandText) {}
  // The index definitions whose options share a flag with IndexTypes
  // (nullptr: none).
  virtual std::unique_ptr<TIndexDefs> PSGetIndexDefs(std::uint8_t IndexTypes) { return nullptr; }
  // The index giving the dataset's default order (nullptr: none).
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
  virtual void PSSetParams(TParams* Params) { PSReset(); }

  // ---- Events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
      AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll,
      AfterScroll, BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

 protected:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;

  // ---- Virtual record-buffer operations
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual int GetRecordSize() { return 0; }
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalHandleException() {}
  // Releases what a BLOB field changed in the active record holds (after
  // Post, Cancel and Delete, for every BLOB field marked modified).
  virtual void CloseBlob(TField* Field) {}
  // Every BLOB field marked modified: CloseBlob, then no longer modified.
  void FreeFieldBuffers();
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  // The base checks the required fields.
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append) = 0;
  virtual void InternalRefresh() {}
  virtual void InternalGotoBookmark(const TBookmark& Bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
  virtual void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) = 0;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) = 0;
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNoImpl(int Value) {}
  virtual bool IsSequencedImpl() { return false; }
  virtual bool GetCanModify() { return true; }
  virtual void InitRecord(TRecordBuffer Buffer);
  virtual void ClearCalcFields(TRecordBuffer Buffer) {}
  virtual void CalculateFields(TRecordBuffer Buffer);
  virtual bool FindRecord(bool Restart, bool GoForward) { return false; }
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();
  virtual void DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
  virtual void DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
  virtual void DoOnNewRecord();
  virtual void Loaded() override;
  virtual int GetNextRecords();
  virtual int GetPriorRecords();
  virtual void SetBufListSize(int Value);
  void Notification(TComponent* AComponent, TOperation Operation) override;

  void DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
  void DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
  void GetCalcFields(TRecordBuffer Buffer);
  void CreateFields();
  void DestroyFields();
  void BindFields(bool Binding);
  void SetState(TDataSetState Value);
  void SetBookmarkSize(int Value) { FBookmarkSize = Value; }
  void SetFound(bool Value) { FFound = Value; }
  void ClearBuffers();
  void SetCurrentRecord(int Index);
  bool GetNextRecord();
  bool GetPriorRecord();
  // Runs Operation; an EDatabaseError goes to ErrorEvent (see header).
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  // The write checks descendants make in SetFieldData: the state allows
  // writing and the field is not read-only.
  void CheckFieldWrite(const TField* Field) const;
  void CheckRequiredFields();
  void UpdateBufferCount();
  // Reads / writes calculated fields in a buffer's calculated-field area
  // at CalcOffset.
  bool ReadCalcField(TRecordBuffer Buffer, int CalcOffset, const TField* Field, void* Dest) const;
  void WriteCalcField(TRecordBuffer Buffer, int CalcOffset, const TField* Field, const void* Source);
  // Descendants call this first in their destructors: it marks the
  // destruction and closes the dataset while their overrides still exist.
  void DestroyDataSet();

 private:
  friend class TFields;
  void DoInternalOpen();
  void DoInternalClose();
  void BeginInsertAppend();
  void EndInsertAppend();
  void InsertIntoRing();
  void SetBufferCount(int Value);
  int FScrollShift = 0;
  void CalcLookupValue(TField* Field);
  void AddDataSource(TDataSource* DataSource);
  void RemoveDataSource(TDataSource* DataSource);

  TDataSetState FState = TDataSetState::dsInactive;
  TDataSetState FSavedState = TDataSetState::dsInactive;
  TFields FFields;
  TFieldDefs FFieldDefs;
  TIndexDefs FIndexDefs;
  std::vector<TDataSource*> FDataSources;
  std::vector<TRecordBuffer> FBuffers;
  int FBufferCount = 0;
  int FBufferedCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  int FBookmarkSize = 0;
  int FCalcFieldsSize = 0;
  int FDisableCount = 0;
  TDataSetState FDisableState = TDataSetState::dsInactive;
  TDataEvent FEnableEvent = TDataEvent::deDataSetChange;
  TRecordBuffer FCalcBuffer = nullptr;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FStreamedActive = false;
  bool FDefaultFields = false;
  bool FFiltered = false;
  bool FFound = false;
  bool FInternalCalcFields = false;
  std::uint8_t FFilterOptions = 0;
  std::string FFilterText;
  TFilterRecordEvent FOnFilterRecord;
};

}  // namespace tarvel::data
