#pragma once
// TTarvelRecordDataSet: a dataset that shows exactly one engine record
// buffer handed in from outside (the record of a cursor during a trigger,
// an error event or a cached-update error), and TTarvelRecord, the object
// the application's handlers receive as that record.
//
// The record dataset owns nothing: the cursor and both record buffers
// belong to whoever binds them, and must outlive the binding. Every
// platform buffer of the dataset is the shown buffer itself; field reads
// and writes go straight to the shown buffer (or, in dsOldValue state, to
// the old one) through the cursor, so a handler's change is in the engine's
// buffer as soon as it is made; Post and Cancel only end the edit state.
// Position: 0 before the record, 1 on it, 2 after it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/TarvelBaseDataSet.h"

namespace tarvel {

// Field numbers of an index's key fields, as the engine keeps them.
using TKeyFields = std::array<std::uint16_t, 128>;

class TTarvelRecordDataSet : public TTarvelBaseDataSet {
 public:
  explicit TTarvelRecordDataSet(data::TComponent* AOwner) : TTarvelBaseDataSet(AOwner) {}
  ~TTarvelRecordDataSet() override;
  std::string ClassName() const override { return "TTarvelRecordDataSet"; }

  // REQUIRES: Cursor (when set) outlives the binding.
  void SetCursorHandle(TDataCursor* Cursor, bool PhysicalFields);
  void SetRecordNumber(int Value) { FRecordNumber = Value; }
  void SetRecordBuffer(std::uint8_t* Value) { FRecordBuffer = Value; }
  void SetOldRecordBuffer(std::uint8_t* Value) { FOldRecordBuffer = Value; }
  // The shown record's ID, and its hash as 32 upper-case hexadecimal
  // characters.
  std::int32_t RecordID() const;
  std::string RecordHash() const;
  int KeySize() const { return FKeySize; }

  // The old buffer in dsOldValue state, else the shown one; always true.
  bool GetActiveRecordBuffer(std::uint8_t*& RecordBuffer) override;
  bool GetFieldData(const data::TField* Field, void* Buffer) override;
  // Only in dsEdit, dsInsert and dsSetKey: a data field is written into the
  // shown buffer, then a field-change event follows.
  void SetFieldData(data::TField* Field, const void* Buffer) override;
  // Writes in dsOldValue state are ignored.
  void SetStateFieldValue(data::TDataSetState State, data::TField* Field, const data::TVariant& Value) override;
  bool GetIsIndexField(const data::TField* Field) const override;
  // The whole BLOB of the field of the active buffer in Buffer (grown to
  // hold it, left alone for an empty BLOB); answers its size.
  std::int32_t GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Buffer);
  // A TTarvelBlobStream on the field (EInvalidCast unless a BLOB field).
  std::unique_ptr<data::TStream> CreateBlobStream(data::TField* Field, data::TBlobStreamMode Mode) override;
  // Frees the field's BLOB on the active buffer while the field holds an
  // open BLOB of the cursor (Post, Cancel and Delete call it for a BLOB
  // changed through a stream; a trigger's record ends its edit after the
  // engine has written it).
  void CloseBlob(data::TField* Field) override;
  // Reads the active index's case flag, key fields and key size (zero
  // without a cursor).
  void GetIndexInfo();
  virtual void ClearFieldDefinitions() { FieldDefs().Clear(); }

 protected:
  data::TRecordBuffer AllocRecordBuffer() override { return FRecordBuffer; }
  void FreeRecordBuffer(data::TRecordBuffer& Buffer) override { Buffer = nullptr; }
  data::TGetResult GetRecord(data::TRecordBuffer Buffer, data::TGetMode GetMode, bool DoCheck) override;
  int GetRecordSize() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FHandle != nullptr; }
  void InternalInitFieldDefs() override;
  // Before and after the one record, so that First and Last find it again.
  void InternalFirst() override { FPosition = 0; }
  void InternalLast() override { FPosition = 2; }
  void InternalInitRecord(data::TRecordBuffer) override {}
  void InitRecord(data::TRecordBuffer) override {}
  void InternalDelete() override {}
  void InternalAddRecord(data::TRecordBuffer, bool) override {}
  void InternalPost() override {}
  void InternalGotoBookmark(const data::TBookmark&) override {}
  void InternalSetToRecord(data::TRecordBuffer) override {}
  data::TBookmarkFlag GetBookmarkFlag(data::TRecordBuffer) override { return data::TBookmarkFlag::bfCurrent; }
  void SetBookmarkFlag(data::TRecordBuffer, data::TBookmarkFlag) override {}
  void GetBookmarkData(data::TRecordBuffer, data::TBookmark&) override {}
  void SetBookmarkData(data::TRecordBuffer, const data::TBookmark&) override {}
  int GetRecordCount() override { return 1; }
  int GetRecNo() override { return FRecordNumber; }
  bool GetCanModify() override { return true; }

 private:
  bool FPhysicalFields = false;
  int FPosition = 0;
  TKeyFields FIndexFieldMap{};
  bool FCaseInsIndex = false;
  std::uint16_t FKeySize = 0;
  int FRecordNumber = 0;
  std::uint8_t* FRecordBuffer = nullptr;
  std::uint8_t* FOldRecordBuffer = nullptr;
  int FIndexFieldCount = 0;
};

// The current record handed to trigger, error and cached-update handlers.
// Owns its record dataset; BindRecord points it at an engine record.
class TTarvelRecord {
 public:
  TTarvelRecord();
  ~TTarvelRecord();
  TTarvelRecord(const TTarvelRecord&) = delete;
  TTarvelRecord& operator=(const TTarvelRecord&) = delete;

  int FieldCount() const { return FRecordDataSet->FieldCount(); }
  data::TFields& Fields() { return FRecordDataSet->Fields(); }
  bool Modified() const { return FRecordDataSet->Modified(); }
  int RecNo() { return FRecordDataSet->RecNo(); }
  std::int32_t RecordID() const { return FRecordDataSet->RecordID(); }
  std::string RecordHash() const { return FRecordDataSet->RecordHash(); }
  int RecordSize() const;

  data::TVariant GetFieldValue(const std::string& FieldName) const;
  void SetFieldValue(const std::string& FieldName, const data::TVariant& Value);
  data::TField* FieldByName(const std::string& FieldName) const { return FRecordDataSet->FieldByName(FieldName); }
  data::TField* FindField(const std::string& FieldName) const { return FRecordDataSet->FindField(FieldName); }
  void GetFieldNames(data::TStrings& List) const { FRecordDataSet->GetFieldNames(List); }
  std::int32_t GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Buffer) {
    return FRecordDataSet->GetBlobFieldData(FieldNo, Buffer);
  }
  std::unique_ptr<data::TStream> CreateBlobStream(data::TField* Field, data::TBlobStreamMode Mode) {
    return FRecordDataSet->CreateBlobStream(Field, Mode);
  }

  // Shows the record: refreshes the open inner dataset (same cursor
  // structure assumed), else opens it. REQUIRES: the cursor and buffers
  // outlive the binding.
  void BindRecord(TDataCursor* Cursor, int RecordNumber, std::uint8_t* RecordBuffer,
                  std::uint8_t* OldRecordBuffer, bool PhysicalFields);
  void BeginEdit() { FRecordDataSet->Edit(); }
  // Posts when modified, else cancels (neither undoes written values).
  void EndEdit();
  bool IsEditing() const { return FRecordDataSet->State() == data::TDataSetState::dsEdit; }
  TTarvelRecordDataSet& RecordDataSet() { return *FRecordDataSet; }

 private:
  std::unique_ptr<TTarvelRecordDataSet> FRecordDataSet;
};

}  // namespace tarvel
