// TDataSource and TDataLink: joining, passing the dataset's events on, and
// the links' view of the buffer ring.
#include "platform/db/data_source.h"

#include <algorithm>

// Carries events from a dataset out to the controls that follow it, and carries the controls' row
// needs back. An event enters through the source's DataEvent, reaches the program's handler first
// and then goes to the links, where it becomes a virtual call. A link caches whether it is active
// and editing, and UpdateState refreshes both flags whenever the source, its enabled state or the
// dataset's state changes. Joining, leaving or resizing a link makes the dataset recompute its
// ring. The source detaches its links on destruction, walking a copy because detaching shrinks
// FLinks.
TDataSource::~TDataSource() {
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet) FDataSet->UnregisterSource(this);
  FDataSet = dataSet;
  if (FDataSet) FDataSet->RegisterSource(this);
  NotifyLinks(deUpdateState, nullptr, 0);
}

// A disabled source reports dsInactive, so its links go inactive although the dataset stays open.
void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  NotifyLinks(deUpdateState, nullptr, 0);
}

void TDataSource::Edit() {
  if (AutoEdit && FDataSet && FDataSet->State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::AddLink(TDataLink* link) {
  FLinks.push_back(link);
  if (FDataSet) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  std::erase(FLinks, link);
  if (FDataSet) FDataSet->UpdateBufferCount();
}

// Starts at 1, so a source without links still asks for one row; links of 1, 10 and 4 rows give
// 10.
int TDataSource::MaxBufferCount() const {
  int count = 1;
  for (const TDataLink* link : FLinks) count = std::max(count, link->BufferCount());
  return count;
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int info) {
  if (event == deUpdateState) {
    // State() also depends on Enabled, so it is compared with the last state reported, and a
    // repeated state does not fire OnStateChange again.
    if (State() != FLastState) {
      FLastState = State();
      if (OnStateChange) OnStateChange(*this);
    }
  } else if ((event == deFieldChange || event == deRecordChange || event == deDataSetChange ||
              event == deDataSetScroll || event == deLayoutChange) &&
             OnDataChange) {
    OnDataChange(*this, event == deFieldChange ? field : nullptr);
  } else if (event == deUpdateRecord && OnUpdateData) {
    OnUpdateData(*this);
  }
  NotifyLinks(event, field, info);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field, int info) {
  // Walks a copy because a link's handler may join or leave the source and so change FLinks.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->DataEvent(event, field, info);
}

// By now a derived link's part is gone, so ActiveChanged and EditingChanged run in their empty
// base versions.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource) FDataSource->RemoveLink(this);
  FDataSource = source;
  if (FDataSource) FDataSource->AddLink(this);
  UpdateState();
}

void TDataLink::SetBufferCount(int value) {
  FBufferCount = std::max(value, 1);
  if (TDataSet* dataSet = DataSet()) dataSet->UpdateBufferCount();
}

int TDataLink::RecordCount() const {
  const TDataSet* dataSet = DataSet();
  // The ring is sized for the neediest link: with 10 rows held, a link showing 4 reports 4.
  return FActive && dataSet ? std::min(dataSet->FRecordCount, FBufferCount) : 0;
}

int TDataLink::ActiveRecord() const {
  const TDataSet* dataSet = DataSet();
  return FActive && dataSet ? dataSet->FActiveRecord : 0;
}

void TDataLink::SetActiveRecord(int value) {
  TDataSet* dataSet = DataSet();
  // Moves the index only, without an event or cursor move, so the caller must put the old value
  // back. An empty ring accepts just 0.
  if (FActive && dataSet && value >= 0 && value < std::max(dataSet->FRecordCount, 1)) dataSet->FActiveRecord = value;
}

bool TDataLink::Edit() {
  if (!ReadOnly && FDataSource) FDataSource->Edit();
  // FEditing is already up to date here, because the dataset's state event comes back through
  // UpdateState before Edit returns.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // Stops DataEvent from starting a second UpdateData if writing the value leads to another
  // deUpdateRecord.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState() {
  const TDataSet* dataSet = DataSet();
  const bool active = FDataSource && FDataSource->Enabled() && dataSet && dataSet->Active();
  if (active != FActive) {
    FActive = active;
    ActiveChanged();
  }
  const bool editing = active && (dataSet->State() == dsEdit || dataSet->State() == dsInsert ||
                                  dataSet->State() == dsSetKey);
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int info) {
  // Handled before the FActive test, since this is the event that makes an inactive link active.
  if (event == deUpdateState) return UpdateState();
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
      RecordChanged(field);
      break;
    case deRecordChange:
      RecordChanged(nullptr);
      break;
    case deDataSetChange:
      DataSetChanged();
      break;
    case deDataSetScroll:
      DataSetScrolled(info);
      break;
    case deLayoutChange:
      LayoutChanged();
      break;
    case deUpdateRecord:
      if (!FUpdating) UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    default:
      break;
  }
}
