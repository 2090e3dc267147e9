// TDataSource and TDataLink: how grids and bound controls follow a dataset.
// A data source joins one dataset to any number of data links; the dataset
// tells its sources every move, change and state change, and each source
// passes them on to its links as the notifications below. A link also says
// how many rows its control shows, which sets the dataset's buffer ring.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/dataset.h"

class TDataLink;

class TDataSource {
public:
  TDataSource() = default;
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  // With AutoEdit, a bound control that starts changing its value puts the
  // dataset into edit state; without it, only the program starts editing.
  bool AutoEdit = true;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TDataSetState State() const { return FDataSet && FEnabled ? FDataSet->State() : dsInactive; }
  // Starts editing when AutoEdit allows it and the dataset is browsing.
  void Edit();

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field, int info);
  void NotifyLinks(TDataEvent event, TField* field, int info);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  int MaxBufferCount() const;

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  TDataSetState FLastState = dsInactive;
  std::vector<TDataLink*> FLinks;
};

class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly = false;
  // Rows the control shows; the dataset keeps at least that many buffers.
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int value);
  // Rows held (at most BufferCount) and which of them is current; a grid
  // moves ActiveRecord to paint each row and puts it back.
  int RecordCount() const;
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  // Puts the dataset into edit state when the source allows; true when it
  // is editing afterwards.
  bool Edit();
  // Asks every link of the source to write its pending value.
  void UpdateRecord();

protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void RecordChanged(TField* field) {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}

private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, TField* field, int info);
  void UpdateState();

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;
  int FBufferCount = 1;
};
