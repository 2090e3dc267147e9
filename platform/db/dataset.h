// TDataSet: the framework's abstract dataset. It keeps the state machine
// (browse, edit, insert, ...), a ring of record buffers (one per row a bound
// control shows, at least one), BOF and EOF, the field objects, the events
// and the data sources bound to it, and turns navigation and the edit cycle
// into calls of the virtual slots a concrete dataset (the engine's) fills:
// fetching records into buffers, positioning, bookmarks, field data, posting
// and deleting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/field.h"
#include "platform/db/field_defs.h"
#include "platform/db/filter_options.h"
#include "platform/db/index_defs.h"
#include "platform/db/stream.h"
#include "platform/db/variant.h"

class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOpening };
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
};
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TDataAction { daFail, daAbort, daRetry };

using TLocateOptions = uint8_t;
inline constexpr TLocateOptions loCaseInsensitive = 1;
inline constexpr TLocateOptions loPartialKey = 2;

using TRecordBuffer = uint8_t*;
// A bookmark: BookmarkSize bytes; empty for none.
using TBookmark = std::vector<uint8_t>;

// Raised by Abort(): ends the operation quietly, as the silent exception does.
class EAbort : public std::exception {
public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

class TDataSet {
public:
  using TNotifyEvent = std::function<void(TDataSet&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
  using TErrorEvent = std::function<void(TDataSet&, const std::exception& error, TDataAction& action)>;

  TDataSet();
  // A concrete dataset closes itself in its own destructor: the buffers go
  // through its slots.
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  std::string Name;  // the component name, put before the framework's error texts

  TDataSetState State() const { return FState; }
  bool Active() const { return FState != dsInactive && FState != dsOpening; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return FRecordCount == 0 && FState != dsInsert; }
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  virtual int RecordCount() { return FRecordCount; }
  // 1-based position of the current row; -1 when the dataset cannot tell.
  virtual int RecNo() { return -1; }
  virtual void SetRecNo(int value) {}
  void Refresh();

  // Bookmarks: where the current row is, going back there, and whether one
  // still names a row.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark) { return false; }
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) { return 0; }

  void Insert();
  void Append();
  void Edit();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Adds a row with these values (in field order; missing ones stay NULL)
  // without the edit cycle.
  void AppendRecord(const std::vector<TVariant>& values) { AddRecordWithValues(values, true); }
  void InsertRecord(const std::vector<TVariant>& values) { AddRecordWithValues(values, false); }
  bool Modified() const { return FModified; }
  bool CanModify() { return GetCanModify(); }
  // Tells the bound controls to write their pending text into the fields.
  void UpdateRecord();
  // Stops and resumes telling the bound controls about moves and changes.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  TFieldDefs& FieldDefs() { return FFieldDefs; }
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField& Fields(int i) { return *FFields[i]; }
  // Names compare without case. FieldByName raises "Field 'X' not found".
  TField* FindField(const std::string& fieldName);
  TField& FieldByName(const std::string& fieldName);
  // A persistent field: it stays with the dataset when it closes; while a
  // dataset has persistent fields, it makes no others.
  template <class F>
  F& AddField(std::unique_ptr<F> field) {
    F& added = *field;
    AddFieldObject(std::move(field));
    return added;
  }
  // True when the fields were made from the field definitions at opening.
  bool DefaultFields() const { return FDefaultFields; }

  // Searches; the framework itself finds nothing.
  virtual bool Locate(const std::string& keyFields, const std::vector<TVariant>& keyValues, TLocateOptions options);
  // The result fields of the first row matching the keys, one value each;
  // empty when none matches. The position stays.
  virtual std::vector<TVariant> Lookup(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                                       const std::string& resultFields);

  const std::string& Filter() const { return FFilterText; }
  virtual void SetFilter(const std::string& text) { FFilterText = text; }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value) { FFiltered = value; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions value) { FFilterOptions = value; }
  // The records the filter text selects, whether or not Filtered is set:
  // the first, the next or prior from the current record, the last; true
  // when one was found and became current.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }

  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) = 0;
  // The raw value of a field in the current record (see TField).
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  virtual void SetFieldData(TField& field, const void* buffer) = 0;

  bool AutoCalcFields = true;
  TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
      BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
      BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
  TFilterRecordEvent OnFilterRecord;
  TErrorEvent OnEditError, OnPostError, OnDeleteError;

  // The record buffer of the current row (of the new row while inserting);
  // null while closed.
  TRecordBuffer ActiveBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[FActiveRecord]; }

protected:
  // The slots of a concrete dataset.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  // The framework's own posting checks: every required data field has a
  // value. A concrete dataset runs them and then stores the row.
  virtual void InternalPost();
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void ClearCalcFields(TRecordBuffer buffer) {}
  virtual bool GetCanModify() { return true; }
  virtual void OpenCursor();
  virtual void CloseCursor();
  virtual void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);
  virtual void DoOnNewRecord();
  // A BLOB stream of the field went away; the dataset settles the field's
  // null flag.
  virtual void CloseBlob(TField& field) {}
  // The find operations; the framework itself finds nothing.
  virtual bool FindRecord(bool restart, bool goForward) { return false; }
  friend class TField;

  void SetState(TDataSetState value);
  // Enters a passing state (calculating, filtering) around a piece of work.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  // Builds the field objects from the field definitions (when there are no
  // persistent fields) and binds the fields to their column numbers.
  void CreateFields();
  void BindFields(bool binding);
  void DestroyFields();
  void CheckActive() const;
  void CheckInactive() const;
  void CheckBrowseMode();
  void CheckCanModify();
  void CheckRequiredFields();
  void ClearBuffers();
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();
  // Fills the ring again around the cursor's record; exact: the cursor was
  // just set and its record must be there ("Record not found").
  void Resync(bool exact);
  // Calculates the calculated fields of a buffer (OnCalcFields in the
  // calculating state).
  void GetCalcFields(TRecordBuffer buffer);
  // OnFilterRecord on a buffer, in the filter state; true when accepted.
  bool FilterRecord(TRecordBuffer buffer);
  bool HasCalcFields() const { return FCalcFieldsSize > 0; }
  int32_t CalcFieldsSize() const { return FCalcFieldsSize; }
  // The buffer of the row the cursor stands on, null when unknown.
  TRecordBuffer CurrentRecordBuffer() const {
    return FCurrentRecord >= 0 && FCurrentRecord < FRecordCount ? FBuffers[FCurrentRecord] : nullptr;
  }
  // The buffer a field reads while calculating or filtering.
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  TRecordBuffer FilterBuffer() const { return FFilterBuffer; }
  int32_t BookmarkSize = 0;
  [[noreturn]] void Error(const char* format, std::initializer_list<std::string_view> args = {}) const;

private:
  friend class TDataSource;
  friend class TDataLink;
  void AddFieldObject(std::unique_ptr<TField> field);
  void OpenDataSet();
  void CloseDataSet();
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void AllocateBuffers(int count);
  void FreeBuffers();
  void ActivateBuffers();
  void MoveBuffer(int curIndex, int newIndex);
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  void GetNextRecords();
  void GetPriorRecords();
  void InitRecord(TRecordBuffer buffer);
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecordWithValues(const std::vector<TVariant>& values, bool append);
  // Runs an operation, offering its failure to the error event (retry,
  // abort quietly, or fail).
  void CheckOperation(const std::function<void()>& operation, const TErrorEvent& errorEvent);
  void RegisterSource(TDataSource* source);
  void UnregisterSource(TDataSource* source);
  void Fire(const TNotifyEvent& event) {
    if (event) event(*this);
  }

  TDataSetState FState = dsInactive;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FDefaultFields = false;
  std::vector<TRecordBuffer> FBuffers;  // FBufferCount + 1: the last is the spare
  int FBufferCount = 0;
  int FRecordCount = 0;  // rows held in the ring
  int FActiveRecord = 0;
  int FCurrentRecord = -1;  // the ring row the cursor is on
  int32_t FCalcFieldsSize = 0;
  TRecordBuffer FCalcBuffer = nullptr;
  TRecordBuffer FFilterBuffer = nullptr;
  int FDisableCount = 0;
  bool FPendingDataChange = false;
  std::string FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions = 0;
  TFieldDefs FFieldDefs;
  TIndexDefs FIndexDefs;
  std::vector<std::unique_ptr<TField>> FFields;
  std::vector<TDataSource*> FDataSources;
};
