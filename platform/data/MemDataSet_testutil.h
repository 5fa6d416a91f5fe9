#pragma once
// TMemDataSet: the tests' own dataset over a vector of records, with no
// engine. Field definitions are given before opening (FieldDefs().Add).
//
// Record image: per field definition a has-value byte and the field's
// value form (a BLOB field holds a 4-byte handle into a pool of BLOB
// values, 0 = empty). A record buffer is the image, the calculated-field
// area, the record information (32-bit RecNo, 1-byte bookmark flag) and
// the bookmark (the record's 32-bit identifier).
//
// The cursor stands on a record of the visible list (records not removed,
// passing the range and OnFilterRecord while Filtered) or in a crack
// before position FPos. Records changed "underneath" (Underneath...) are
// seen at the next Resync.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataLinks.h"

namespace tarvel::data::test {

class TMemDataSet : public TDataSet {
 public:
  explicit TMemDataSet(TComponent* AOwner = nullptr);
  ~TMemDataSet() override;

  // Records, in order; each record is the image (see above).
  struct Record {
    std::int32_t Id = 0;
    bool Removed = false;
    std::vector<std::uint8_t> Image;
  };
  std::vector<Record>& Records() { return FRecords; }
  // Helpers that change data underneath the dataset (no events).
  void UnderneathRemove(int RecNo1);            // by position among visible records
  void UnderneathInsertBefore(int RecNo1, std::int32_t Value);  // first field an integer
  int IdAt(int Index) const;
  // The first field's integer value of each buffered record (window).
  std::vector<std::int32_t> Window();
  std::vector<std::string> Log;  // operations the dataset ran, for tests
  bool ReadOnlyData = false;
  // Raises EDatabaseError from InternalPost / InternalEdit / InternalDelete
  // this many times.
  int FailPost = 0, FailEdit = 0, FailDelete = 0;

  // Master-detail: the detail shows records whose DetailFields equal the
  // master's MasterFields.
  TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  void SetMasterSource(TDataSource* Value) { FMasterLink.SetDataSource(Value); }
  void SetMasterFields(const std::string& Value) { FMasterLink.SetFieldNames(Value); }
  std::string DetailFields;
  TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }

  bool Locate(const std::string& KeyFields, const TVariant& KeyValues, std::uint8_t Options) override;
  TVariant Lookup(const std::string& KeyFields, const TVariant& KeyValues, const std::string& ResultFields) override;
  void SetFiltered(bool Value) override;
  void SetOnFilterRecord(TFilterRecordEvent Value) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  int CompareBookmarks(const TBookmark* B1, const TBookmark* B2) override;
  bool GetFieldData(const TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  std::string BlobValue(std::int32_t Handle) const { return FBlobs.at(Handle); }
  std::int32_t AddBlob(const std::string& Value);

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  int GetRecordSize() override { return FRecordSize; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FOpen; }
  void InternalInitFieldDefs() override {}
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalGotoBookmark(const TBookmark& Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNoImpl(int Value) override;
  bool IsSequencedImpl() override { return true; }
  bool GetCanModify() override { return !ReadOnlyData; }
  void ClearCalcFields(TRecordBuffer Buffer) override;
  bool FindRecord(bool Restart, bool GoForward) override;

 private:
  std::vector<int> Visible();  // indices into FRecords
  bool Passes(int Index);
  int FindIndex(std::int32_t Id) const;
  TRecordBuffer FieldBuffer() const;
  int FieldOffset(int FieldNo) const { return FOffsets.at(FieldNo - 1); }
  void MasterChanged();
  void MasterDisabled();

  std::vector<Record> FRecords;
  std::vector<std::string> FBlobs{std::string()};
  std::vector<int> FOffsets;
  int FRecordSize = 0;
  int FRecInfoOfs = 0;
  int FBookmarkOfs = 0;
  int FRecBufSize = 0;
  bool FOpen = false;
  int FPos = 0;          // position in the visible list
  bool FOnRecord = false;
  std::int32_t FCurId = 0;  // the record the cursor is on or after (0: use FPos)
  void Sync(const std::vector<int>& Vis);
  std::int32_t FNextId = 1;
  std::vector<std::uint8_t> FOldImage;
  TRecordBuffer FFilterBuffer = nullptr;
  TMasterDataLink FMasterLink;
  bool FRanged = false;
  TVariant FRangeValue;
};

// A link that records every handler call as text.
class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> Calls;

 protected:
  void ActiveChanged() override { Calls.push_back("ActiveChanged"); }
  void CheckBrowseMode() override { Calls.push_back("CheckBrowseMode"); }
  void DataSetChanged() override { Calls.push_back("DataSetChanged"); }
  void DataSetScrolled(int Distance) override { Calls.push_back("DataSetScrolled " + std::to_string(Distance)); }
  void EditingChanged() override { Calls.push_back("EditingChanged"); }
  void LayoutChanged() override { Calls.push_back("LayoutChanged"); }
  void RecordChanged(TField* Field) override {
    Calls.push_back(std::string("RecordChanged") + (Field ? " " + Field->FieldName() : ""));
  }
  void UpdateData() override { Calls.push_back("UpdateData"); }
};

}  // namespace tarvel::data::test
