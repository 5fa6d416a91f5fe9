#pragma once
// TTarvelDataSet: a platform dataset over an engine cursor. Tables and
// queries descend from it and make the cursor (CreateCursorHandle).
//
// Record buffer layout (every platform buffer, FRecBufSize bytes, zeroed
// when allocated):
//
//   offset                     bytes               what
//   0                          FRecordSize         the cursor's record image,
//                                                  exactly as the cursor reads
//                                                  and writes it
//   FRecordSize                CalcFieldsSize      calculated and lookup fields:
//                                                  per field a has-value byte,
//                                                  then DataSize bytes
//   FRecInfoOfs                4                   record number (RecNo)
//   FRecInfoOfs + 4            1                   bookmark flag
//   FBookmarkOfs               cursor BookmarkSize the bookmark
//
// Reading: the cursor's codes 8705 / 8706 become the beginning and end of
// the dataset; any other failure is grError and raised only when the
// platform asks for checking. Editing: Edit re-reads the record with a lock
// and keeps its image in the old-record buffer (old values, and the copy
// before a delete); Post modifies or appends through the cursor; Cancel
// drops the lock and the BLOB changes. One thread uses a dataset.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/TarvelBaseDataSet.h"
#include "engine/cursor/CursorTypes.h"
#include "engine/components/TarvelRecordDataSet.h"

namespace tarvel {

// An engine error met while editing, posting or deleting through a
// dataset, in the form the dataset's error events receive (OnEditError,
// OnPostError, OnDeleteError): the engine's code and message.
class EEngineDataSetError : public data::EDatabaseError {
 public:
  EEngineDataSetError(std::uint16_t Code, const std::string& Message) : EDatabaseError(Message), ErrorCode(Code) {}
  std::uint16_t ErrorCode;
};

class TFilter;
class TTarvelDataSet;

// The progress and log events of long table operations (maintenance,
// import, export, streams). Sender is the dataset that runs the operation.
using TDataSetProgressEvent = std::function<void(TTarvelDataSet* Sender, std::uint16_t PercentDone)>;
using TDataSetSteppedProgressEvent =
    std::function<void(TTarvelDataSet* Sender, const std::string& Step, std::uint16_t PercentDone)>;
using TDataSetLogEvent = std::function<void(TTarvelDataSet* Sender, const std::string& LogMessage)>;
// Asked when an alteration or an index build would lose a record or a
// value: Continue false stops the operation, StopAsking true answers the
// remaining losses the same way.
using TDataLostEvent = std::function<void(TTarvelDataSet* Sender, TDataLossCause Cause,
                                          const std::string& ContextInfo, bool& Continue, bool& StopAsking)>;
class TTarvelRecord;

// The kind of change that failed while cached updates were applied.
enum class TUpdateType { utInsert, utUpdate, utDelete };

// Decides, for each record a provider resolves, whether the dataset
// applied it itself (UpdateAction uaApplied).
using TUpdateRecordEvent =
    std::function<void(data::TDataSet* DataSet, data::TUpdateKind UpdateKind, data::TUpdateAction& UpdateAction)>;
// A record that failed while cached updates were applied: the handler may
// change CurrentRecord's values and answers uaFail (the error is raised),
// uaAbort (the apply stops silently), uaRetry (the record is tried again)
// or uaSkip / uaApplied (the record is left out).
using TCachedUpdateErrorEvent =
    std::function<void(TTarvelDataSet* Sender, TTarvelRecord& CurrentRecord, const std::exception& E,
                       TUpdateType UpdateType, data::TUpdateAction& Action)>;

// The base of the objects that apply a dataset's updates for it. Nothing
// here calls ApplyUpdate; the dataset's UpdateObject link is all there is.
class TTarvelDataSetUpdateObject : public data::TComponent {
 public:
  explicit TTarvelDataSetUpdateObject(data::TComponent* AOwner) : TComponent(AOwner) {}
  virtual data::TDataSet* GetDataSet() const = 0;
  virtual void SetDataSet(data::TDataSet* Value) = 0;
  virtual void ApplyUpdate(data::TUpdateKind UpdateKind) = 0;
};

// One key buffer: a record image in the cursor's layout that holds the key
// values assigned in the key-editing state (dsSetKey). Modified: values
// were assigned; FieldCount: the leading key fields a search or range
// bound uses.
struct TKeyBuffer {
  bool Modified = false;
  std::int32_t FieldCount = 0;
  std::vector<std::uint8_t> Data;
};

// The key buffer slots of a cursor dataset.
enum TKeyIndex : int {
  kiLookup = 0,         // SetKey, EditKey, GotoKey, FindKey, FindNearest
  kiRangeStart = 1,     // range start being set (and master links)
  kiRangeEnd = 2,       // range end being set (and master links)
  kiCurRangeStart = 3,  // range start last applied to the cursor
  kiCurRangeEnd = 4,    // range end last applied to the cursor
  kiSave = 5            // the edited buffer as it was when key editing began
};
inline constexpr int kKeyBufferCount = 6;

// How far the engine could use indexes for the active filters.
enum class TFilterOptimizeLevel { foNone, foPartial, foFull };

class TTarvelDataSet : public TTarvelBaseDataSet {
 public:
  explicit TTarvelDataSet(data::TComponent* AOwner) : TTarvelBaseDataSet(AOwner) {}
  ~TTarvelDataSet() override;
  std::string ClassName() const override { return "TTarvelDataSet"; }

  int KeySize() const { return FKeySize; }
  int RemoteReadSize() const { return FRemoteReadSize; }
  // Values below 1 or equal to the current one are ignored; an open
  // cursor's records-to-read follows.
  void SetRemoteReadSize(int Value);
  bool AutoDisplayLabels() const { return FAutoDisplayLabels; }
  void SetAutoDisplayLabels(bool Value);
  bool CopyOnAppend() const { return FCopyOnAppend; }
  void SetCopyOnAppend(bool Value) { FCopyOnAppend = Value; }
  // Of the calculated-field buffer in dsCalcFields, else of the active one.
  std::int32_t RecordID();
  std::string RecordHash();

  bool GetActiveRecordBuffer(std::uint8_t*& RecordBuffer) override;
  // A TTarvelBlobStream on the field (EInvalidCast unless a BLOB field).
  std::unique_ptr<data::TStream> CreateBlobStream(data::TField* Field, data::TBlobStreamMode Mode) override;
  bool GetFieldData(const data::TField* Field, void* Buffer) override;
  void SetFieldData(data::TField* Field, const void* Buffer) override;
  void SetStateFieldValue(data::TDataSetState State, data::TField* Field, const data::TVariant& Value) override;
  bool GetIsIndexField(const data::TField* Field) const override;
  int CompareBookmarks(const data::TBookmark* B1, const data::TBookmark* B2) override;
  // Leaves the cursor on the bookmark when it is valid.
  bool BookmarkValid(const data::TBookmark& Bookmark) override;
  // Whether the cursor still has the active record (read without a lock).
  bool GetCurrentRecord(std::uint8_t* Buffer);
  void GetIndexInfo();

  // ---- key buffers. While the state is dsSetKey, field reads and writes
  // go to the key buffer being edited; Post keeps it, Cancel restores it.
  // The key field at Index of the active index ("Field index out of
  // range" outside 0 .. IndexFieldCount - 1; "Cannot access index field
  // '%s'" when the dataset has no field for it, e.g. RecordID).
  data::TField* GetIndexField(int Index);
  void SetIndexField(int Index, data::TField* Value);
  int IndexFieldCount() const { return FIndexFieldCount; }
  // The key state only ("Table is not in edit or insert mode" otherwise).
  int KeyFieldCount();
  void SetKeyFieldCount(int Value);
  const TKeyBuffer& KeyBuffer(int Slot) const { return FKeyBuffers[static_cast<std::size_t>(Slot)]; }
  void Post() override;
  void Cancel() override;
  // The engine's filter optimisation of the active filters.
  TFilterOptimizeLevel FilterOptimizeLevel();

  // ---- filters and search: the Filter text and OnFilterRecord become two
  // filters of the cursor, applied while it moves. A handler that raises
  // is reported (InternalHandleException) and its record rejected.
  void SetFilterText(const std::string& Value) override;
  void SetFiltered(bool Value) override;
  void SetFilterOptions(std::uint8_t Value) override;
  void SetOnFilterRecord(data::TFilterRecordEvent Value) override;
  // Whether OnFilterRecord's answer for a record depends on that record's
  // field values alone (off by default): the cursor then asks the handler
  // again only when the table changes, not at every read (a record-bound
  // callback filter, TDataCursor::AddFilter). A live filter is remade.
  void SetFilterRecordBound(bool Value);
  bool FilterRecordBound() const { return FFilterRecordBound; }
  // Records within range and filters (0 without a cursor).
  virtual int GetFilterRecordCount();
  int FilterRecordCount() { return GetFilterRecordCount(); }
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  // The cursor searches from a record built with the dataset's fields.
  // "Too many fields for locate" past 128 fields, "No fields specified for
  // locate" without one, "Blob field '%s' not allowed in locate or lookup".
  bool Locate(const std::string& KeyFields, const data::TVariant& KeyValues, std::uint8_t Options) override;
  // The ResultFields values of the record found (Null when none); the
  // position stays.
  data::TVariant Lookup(const std::string& KeyFields, const data::TVariant& KeyValues,
                        const std::string& ResultFields) override;

  // Flushes an exclusive cursor's buffers outside a transaction, and the
  // operating system's buffers in every case.
  void FlushBuffers();

  // ---- whole-table import, export and streams. Abstract here ("Abstract
  // Error"); tables and queries choose the cursor and run the bodies below.
  // Field lists name the fields in the file's column order; a delimiter
  // and a decimal separator are single Windows-1252 characters.
  virtual void ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                           data::TStrings* FieldsToImport, const std::string& DateFormat,
                           const std::string& TimeFormat, char DecSeparator);
  virtual void ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                           data::TStrings* FieldsToExport, const std::string& DateFormat,
                           const std::string& TimeFormat, char DecSeparator);
  virtual void LoadFromStream(data::TStream& SourceStream);
  virtual void SaveToStream(data::TStream& DestStream);

  // ---- events of long operations: each is called when assigned; the
  // engine is asked to produce progress, log and data-lost reports only
  // for an assigned event.
  TDataSetSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TDataSetLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataSetProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
  TDataLostEvent OnDataLost;
  TDataSetProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
  // ---- cached updates. While caching, Handle is a private copy of the
  // records the dataset showed (the cursor's cached-updates cursor) and
  // edits go there; the filters, range and master link in force when
  // caching began are set aside and come back when it ends. Apply writes
  // the changes to the table (failures through OnCachedUpdateError when
  // assigned), then ends caching like Cancel, which drops the changes and
  // refreshes from the table. Closing the dataset ends caching.
  bool CachingUpdates() const { return FCachingUpdates; }
  void BeginCachedUpdates();
  void ApplyCachedUpdates();
  void CancelCachedUpdates();
  TTarvelDataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
  // Detaches the old object when it served this dataset; takes the new one
  // away from the dataset it served.
  void SetUpdateObject(TTarvelDataSetUpdateObject* Value);
  TUpdateRecordEvent OnUpdateRecord;
  TCachedUpdateErrorEvent OnCachedUpdateError;
  // The engine's answer to a cached-update error for Action: uaFail 0,
  // uaAbort 1, uaRetry 2, uaSkip and uaApplied 3.
  static std::uint8_t UpdateActionToResponse(data::TUpdateAction Action);

  // ---- provider operations
  // An engine error becomes an update error with its message and code.
  std::unique_ptr<data::EUpdateError> PSGetUpdateException(std::exception_ptr E,
                                                           const data::EUpdateError* Prev) override;
  bool PSIsSQLSupported() override { return true; }
  void PSReset() override;
  // OnUpdateRecord decides (false without a handler or unless uaApplied).
  bool PSUpdateRecord(data::TUpdateKind UpdateKind, data::TDataSet* Delta) override;

 protected:
  // The bodies on Cursor (the dataset's own while open, else a temporary
  // one). An open dataset leaves edit or insert first; afterwards it
  // returns to its record, and import and loading read their buffers
  // again, also after a failure. Import: without a list and without
  // headers every field in field order; with a list, a name the cursor
  // lacks leaves its column unread; with headers the file's first line
  // names the columns. Export: a listed name the cursor lacks raises the
  // engine's 9985. Loading reads the whole stream from its beginning;
  // saving replaces the whole content of the stream.
  void DoImportTable(TDataCursor& Cursor, const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                     data::TStrings* FieldsToImport, const std::string& DateFormat, const std::string& TimeFormat,
                     char DecSeparator);
  void DoExportTable(TDataCursor& Cursor, const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                     data::TStrings* FieldsToExport, const std::string& DateFormat, const std::string& TimeFormat,
                     char DecSeparator);
  void DoLoadFromStream(TDataCursor& Cursor, data::TStream& SourceStream);
  void DoSaveToStream(TDataCursor& Cursor, data::TStream& DestStream);
  // The frame of those four: the checks before Body, and after it (also
  // when it raises) the return to the record and, with ResyncAfter, the
  // buffers read again. Defined beside them.
  template <class F>
  void RunOnCursor(bool ResyncAfter, F&& Body);

  // The engine's callbacks, each with the dataset as client data: they
  // call the matching event when assigned and always answer "go on".
  static bool IndexProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool VerifyProgressCallback(TClientData ClientData, const std::string& Step, std::uint16_t PercentDone);
  static bool VerifyLogCallback(TClientData ClientData, const std::string& LogMessage);
  static bool RepairProgressCallback(TClientData ClientData, const std::string& Step, std::uint16_t PercentDone);
  static bool RepairLogCallback(TClientData ClientData, const std::string& LogMessage);
  static bool UpgradeProgressCallback(TClientData ClientData, const std::string& Step, std::uint16_t PercentDone);
  static bool UpgradeLogCallback(TClientData ClientData, const std::string& LogMessage);
  static bool CopyProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool OptimizeProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool AlterProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool DataLostCallback(TClientData ClientData, TDataLossCause Cause, const std::string& ContextInfo,
                               bool& Continue, bool& StopAsking);
  static bool ImportProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool ExportProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool LoadFromStreamProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool SaveToStreamProgressCallback(TClientData ClientData, std::uint16_t PercentDone);


  // The cursor for opening (nullptr here: "Error creating table handle").
  virtual TDataCursor* CreateCursorHandle() { return nullptr; }
  // Closes and frees the cursor unless it is a result set.
  virtual void FreeCursorHandle();
  virtual void ClearFieldDefinitions() { FieldDefs().Clear(); }
  virtual void CursorOpened() {}
  virtual void SetFieldDisplayLabels();
  virtual void SetFieldOrigins();
  void InitBufferPointers(bool ReadSizes);
  // Moves the open cursor to another index (engine form of the name) and
  // rebuilds the record buffers for it; a failure while rebuilding closes
  // the dataset. An unknown name fails in the cursor, which stays on its
  // index.
  void SwitchToIndex(const std::string& IndexName);
  void ActivateFilters();
  void DeactivateFilters();

  // The view (filters, range; the table adds its master link) set aside
  // while cached updates run, cleared from the cursor in use, and put back.
  virtual void SaveViewState();
  virtual void ClearViewState();
  virtual void RestoreViewState();
  // Back on the own cursor (when caching).
  void EndCachedUpdates();
  // The engine's callback for a record that failed while cached updates
  // were applied (ClientData: the dataset).
  static bool CachedUpdateErrorCallback(void* ClientData, std::int32_t RecordNumber, std::uint16_t RecordSize,
                                        void* RecordBuffer, void* OldRecordBuffer, const std::exception& E,
                                        std::uint8_t OperationType, bool Retrying, std::uint8_t& Response);
  // While caching: the dataset's own cursor (Handle is the cache's).
  TDataCursor* FCachedHandle = nullptr;

  void AllocKeyBuffers();
  void FreeKeyBuffers();
  // Zero bytes, then every field blank as the cursor clears a record.
  void InitKeyBuffer(int Slot);
  // Starts key editing on Slot (cleared when Clear).
  void SetKeyBuffer(int Slot, bool Clear);
  // Ends key editing: Commit keeps the edit, else the saved copy returns.
  void PostKeyBuffer(bool Commit);
  void CheckSetKeyMode();
  // Slot cleared and filled with Values for the leading key fields.
  void SetKeyFields(int Slot, const std::vector<data::TVariant>& Values);
  // Applies slots 1 and 2 to the cursor unless they equal what was last
  // applied (slots 3 and 4); true when it applied a range.
  bool ApplyKeyRange();
  // Removes the cursor's range and clears slots 1 to 4; false when there
  // was none.
  bool ResetKeyRange();
  // Searches the cursor for slot 0's key (SoftSeek: first key at or after).
  bool FindKeyBuffer(bool SoftSeek);
  bool FindRecord(bool Restart, bool GoForward) override;
  std::array<TKeyBuffer, kKeyBufferCount> FKeyBuffers;
  std::array<TKeyBuffer, kKeyBufferCount> FSaveKeyBuffers;
  TKeyBuffer* FKeyBuffer = nullptr;

  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void DoBeforeClose() override;
  // Releases the field's BLOB on the active buffer when it is still open there.
  void CloseBlob(data::TField* Field) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FHandle != nullptr; }
  void InternalInitFieldDefs() override;
  data::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(data::TRecordBuffer& Buffer) override;
  void InternalInitRecord(data::TRecordBuffer Buffer) override;
  void InitRecord(data::TRecordBuffer Buffer) override;
  void ClearCalcFields(data::TRecordBuffer Buffer) override;
  data::TGetResult GetRecord(data::TRecordBuffer Buffer, data::TGetMode GetMode, bool DoCheck) override;
  int GetNextRecords() override;
  int GetPriorRecords() override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNoImpl(int Value) override;
  int GetRecordSize() override { return FRecordSize; }
  bool IsSequencedImpl() override;
  bool GetCanModify() override { return FCanModify; }
  void InternalFirst() override;
  void InternalLast() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(data::TRecordBuffer Buffer, bool Append) override;
  void DoBeforeDelete() override;
  void DoOnNewRecord() override;
  void InternalRefresh() override;
  void InternalGotoBookmark(const data::TBookmark& Bookmark) override;
  void InternalSetToRecord(data::TRecordBuffer Buffer) override;
  data::TBookmarkFlag GetBookmarkFlag(data::TRecordBuffer Buffer) override;
  void SetBookmarkFlag(data::TRecordBuffer Buffer, data::TBookmarkFlag Value) override;
  void GetBookmarkData(data::TRecordBuffer Buffer, data::TBookmark& Data) override;
  void SetBookmarkData(data::TRecordBuffer Buffer, const data::TBookmark& Data) override;

  TKeyFields FIndexFieldMap{};
  bool FCaseInsIndex = false;
  bool FCanModify = false;
  std::uint16_t FKeySize = 0;
  std::vector<std::uint8_t> FOldRecordBuffer;
  int FIndexFieldCount = 0;
  std::uint16_t FRecordSize = 0;
  int FBookmarkOfs = 0, FRecInfoOfs = 0, FRecBufSize = 0;

 private:
  // The record number and bookmark flag after the calculated fields.
  std::int32_t RecInfoNumber(const std::uint8_t* Buffer) const;
  void SetRecInfoNumber(std::uint8_t* Buffer, std::int32_t Value) const;
  // Raises the cursor's records-to-read to the buffer count during Work.
  template <typename Work>
  int WithBlockRead(Work&& W);

  TFilter* CreateExprFilter(const std::string& Text, std::uint8_t Options);
  TFilter* CreateFuncFilter();
  void ReplaceFilter(TFilter*& Slot, TFilter* NewHandle);
  void SetFilterData(const std::string& Text, std::uint8_t Options);
  void SetInternalFiltered(bool Value);
  bool LocateRecord(const std::string& KeyFields, const data::TVariant& KeyValues, std::uint8_t Options);
  static bool FilterCallback(void* ClientData, std::int32_t RecordSize, std::uint8_t* RecordBuffer,
                             std::int32_t RecordNum);

  void SaveKeyBuffers();
  void RestoreKeyBuffers();

  bool FCachingUpdates = false;
  TTarvelDataSetUpdateObject* FUpdateObject = nullptr;
  bool FSaveFiltered = false;
  bool FSaveInternalFiltered = false;
  std::string FSaveFilterText;
  std::uint8_t FSaveFilterOptions = 0;
  data::TFilterRecordEvent FSaveOnFilterRecord;
  TFilter* FSaveExprFilter = nullptr;
  TFilter* FSaveFuncFilter = nullptr;
  double FSaveFilterExecutionTime = 0;

  bool FInternalFiltered = false;
  TFilter* FExprFilter = nullptr;
  TFilter* FFuncFilter = nullptr;
  bool FFilterRecordBound = false;
  std::uint8_t* FFilterBuffer = nullptr;
  double FFilterExecutionTime = 0;
  bool FAutoDisplayLabels = false;
  bool FCopyOnAppend = false;
  int FRemoteReadSize = 1;
};

inline constexpr const char* SHandleError = "Error creating table handle";
inline constexpr const char* SNotEditingTable = "Table is not in edit or insert mode";
inline constexpr const char* STooManyLocateFields = "Too many fields for locate";
inline constexpr const char* SNoLocateFields = "No fields specified for locate";
inline constexpr const char* SBlobLocateField = "Blob field '%s' not allowed in locate or lookup";
inline constexpr const char* SNotIndexField = "Field '%s' is not in the current index";
inline constexpr const char* SFieldIndexError = "Field index out of range";
inline constexpr const char* SIndexFieldMissing = "Cannot access index field '%s'";
inline constexpr const char* SNoFieldIndexes = "No fields defined for the current index";

}  // namespace tarvel
