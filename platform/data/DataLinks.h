#pragma once
// TDataSource and the data links through which controls and detail
// datasets follow a dataset.
//
// A TDataSource joins one dataset to any number of links. The dataset
// sends each data event (DataEvent) to its enabled data sources, which
// pass it to every link and fire their own OnStateChange (UpdateState) and
// OnDataChange (record and dataset changes). Disabling a data source
// (Enabled false) makes its links inactive.
//
// TDataLink keeps its own window on the dataset's ring: BufferCount
// records starting at its first record, moved only as far as needed to
// keep the active record inside (ActiveRecord is relative to that window).
// Setting BufferCount asks the dataset for at least that many buffers.
// What a link does on each event is its virtual handlers (ActiveChanged,
// DataSetChanged, DataSetScrolled, RecordChanged, EditingChanged,
// UpdateData, CheckBrowseMode, LayoutChanged, FocusControl).
//
// TMasterDataLink is the link a detail dataset holds on its master: it
// keeps the master fields named in FieldNames (';'-separated) and calls
// OnMasterChange when the master's record or one of those fields changes,
// OnMasterDisable when the master closes or the link becomes inactive.
//
// Ownership: a data source is a component; links are owned by whoever
// made them (a control, a detail dataset) and leave their data source when
// destroyed. A data source or dataset that is destroyed detaches its links
// and data sources first.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"

namespace tarvel::data {

class TDataLink;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;
  std::string ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return FDataSet; }
  // Writing fails with "Circular data links are not allowed" when the
  // dataset already follows this data source.
  void SetDataSet(TDataSet* Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool AutoEdit = true;
  TDataSetState State() const { return FState; }
  // Puts the dataset in edit mode when AutoEdit allows it.
  void Edit();
  // True when ADataSet follows this data source (directly or through its
  // masters): making it this source's dataset would close a cycle.
  bool IsLinkedTo(const TDataSet* ADataSet) const;
  int LinkCount() const { return static_cast<int>(FDataLinks.size()); }

  std::function<void(TDataSource*)> OnStateChange;
  std::function<void(TDataSource*, TField*)> OnDataChange;
  std::function<void(TDataSource*)> OnUpdateData;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void NotifyDataLinks(TDataEvent Event, std::intptr_t Info);
  void NotifyLinkTypes(TDataEvent Event, std::intptr_t Info, bool LinkType);
  void SetState(TDataSetState Value);
  void UpdateState();
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  bool FEnabled = true;
  TDataSetState FState = TDataSetState::dsInactive;
};

class TDataLink : public TPersistent {
 public:
  TDataLink() = default;
  ~TDataLink() override;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  std::string ClassName() const override { return "TDataLink"; }

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const;
  // The link follows an open dataset through an enabled data source.
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly = false;
  // Index of the active record within the link's window.
  int ActiveRecord() const;
  void SetActiveRecord(int Value);
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int Value);
  int FirstRecord() const { return FFirstRecord; }
  // Records in the link's window.
  int RecordCount() const;
  bool Edit();
  // Writes the control's pending value (UpdateData) unless already doing so.
  void UpdateRecord();
  // Moves the dataset by Distance (MoveBy).
  int MoveBy(int Distance);
  // True when this link's dataset is, or follows, DataSource's dataset.
  virtual bool IsLinkedTo(const TDataSource* DataSource) const { return false; }
  // Called by the data source.
  void DataEvent(TDataEvent Event, std::intptr_t Info);

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int Distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* Field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* Field) {}
  virtual void UpdateData() {}
  // Detail links answer their detail dataset.
  virtual TDataSet* DetailDataSet() const { return nullptr; }
  friend class TDataSource;
  friend class TDataSet;

 private:
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);
  int UpdateRange(std::intptr_t Info);

  TDataSource* FDataSource = nullptr;
  int FFirstRecord = 0;
  int FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;
  bool FVisualControl = false;
};

// A link whose owner is a dataset that follows the linked one.
class TDetailDataLink : public TDataLink {
 public:
  std::string ClassName() const override { return "TDetailDataLink"; }
  TDataSet* DetailDataSet() const override { return nullptr; }
  bool IsLinkedTo(const TDataSource* Source) const override;
};

class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* ADetail) : FDetail(ADetail) {}
  std::string ClassName() const override { return "TMasterDataLink"; }
  TDataSet* DetailDataSet() const override { return FDetail; }
  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& Value);
  // The master's fields named by FieldNames, while active.
  const std::vector<TField*>& Fields() const { return FFields; }

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* Field) override;

 private:
  TDataSet* FDetail;
  std::string FFieldNames;
  std::vector<TField*> FFields;
};

}  // namespace tarvel::data
