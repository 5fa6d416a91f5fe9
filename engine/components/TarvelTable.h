#pragma once
// TTarvelTable: the dataset of one table of a database.
//
// So far it holds the table's field and index definitions (the engine's
// form, TTarvelFieldDefs / TTarvelIndexDefs, owned here) and keeps the
// platform definitions in step when an engine definition is added. It has
// no cursor yet: opening raises, and the record operations answer an
// empty dataset.

#include <memory>

#include "engine/components/TarvelBaseDataSet.h"
#include "engine/components/TarvelDefs.h"

namespace tarvel {

class TTarvelTable : public TTarvelBaseDataSet {
 public:
  explicit TTarvelTable(data::TComponent* AOwner);
  ~TTarvelTable() override;
  std::string ClassName() const override { return "TTarvelTable"; }

  TTarvelFieldDefs& TarvelFieldDefs() { return *FTarvelFieldDefs; }
  TTarvelIndexDefs& TarvelIndexDefs() { return *FTarvelIndexDefs; }
  // Also appends the definition, with the engine's values, to
  // TarvelFieldDefs.
  void AddFieldDefinition(const TConvertedFieldDef& Definition) override;

  bool GetActiveRecordBuffer(std::uint8_t*& RecordBuffer) override;
  bool GetFieldData(const data::TField* Field, void* Buffer) override;
  void SetFieldData(data::TField* Field, const void* Buffer) override;

 protected:
  data::TRecordBuffer AllocRecordBuffer() override { return nullptr; }
  void FreeRecordBuffer(data::TRecordBuffer& Buffer) override { Buffer = nullptr; }
  data::TGetResult GetRecord(data::TRecordBuffer, data::TGetMode, bool) override {
    return data::TGetResult::grEOF;
  }
  void InternalOpen() override;
  void InternalClose() override {}
  bool IsCursorOpen() const override { return false; }
  void InternalInitFieldDefs() override {}
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalInitRecord(data::TRecordBuffer) override {}
  void InternalDelete() override {}
  void InternalAddRecord(data::TRecordBuffer, bool) override {}
  void InternalGotoBookmark(const data::TBookmark&) override {}
  void InternalSetToRecord(data::TRecordBuffer) override {}
  data::TBookmarkFlag GetBookmarkFlag(data::TRecordBuffer) override { return data::TBookmarkFlag::bfCurrent; }
  void SetBookmarkFlag(data::TRecordBuffer, data::TBookmarkFlag) override {}
  void GetBookmarkData(data::TRecordBuffer, data::TBookmark&) override {}
  void SetBookmarkData(data::TRecordBuffer, const data::TBookmark&) override {}

 private:
  std::unique_ptr<TTarvelFieldDefs> FTarvelFieldDefs;
  std::unique_ptr<TTarvelIndexDefs> FTarvelIndexDefs;
};

}  // namespace tarvel
