// A dataset over rows kept in a vector, for testing the framework alone: an
// integer column CODE (required), a 10-character NAME and an AMOUNT. A row's
// buffer holds the three values, a null byte per column, and the bookmark
// area (the row's ID and its flag).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/db/database_error.h"
#include "platform/db/dataset.h"

// The cursor FPos is an index into Rows, with -1 standing before the first row and Rows.size()
// after the last. Bookmarks hold row IDs instead, because indexes shift when a row is deleted.
class TMemoryDataSet : public TDataSet {
public:
  struct TRow {
    int32_t Id;
    int32_t Code;
    std::string Name;  // empty: NULL
    double Amount;
  };
  // Closing must happen here, while the overrides below still exist; in the base destructor
  // virtual calls no longer reach them.
  ~TMemoryDataSet() override { Close(); }

  std::vector<TRow> Rows;
  // Only ever grows, so the ID of a deleted row is not handed out again and an old bookmark cannot
  // land on a newer row.
  int32_t NextId = 1;

  void AddRow(int32_t code, const std::string& name, double amount = 0) {
    Rows.push_back({NextId++, code, name, amount});
  }
  std::unique_ptr<TStream> CreateBlobStream(TField&, TBlobStreamMode) override { return nullptr; }

  // Returns false for null. The buffer may itself be null when the caller wants to know only that.
  // In browse state an empty dataset counts as null, whatever the active buffer holds.
  bool GetFieldData(TField& field, void* buffer) override {
    TRecordBuffer record = State() == dsCalcFields ? CalcBuffer() : State() == dsFilter ? FilterBuffer()
                                                                                           : ActiveBuffer();
    if (!record || (State() == dsBrowse && IsEmpty())) return false;
    const int column = field.FieldNo() - 1;
    if (record[kNulls + column]) return false;
    if (buffer) std::memcpy(buffer, record + kOffsets[column], field.DataSize());
    return true;
  }
  void SetFieldData(TField& field, const void* buffer) override {
    if (State() != dsEdit && State() != dsInsert) Error(SNotEditing);
    // Validation precedes the first write, so a value it rejects by throwing leaves the record
    // buffer as it was.
    field.Validate(buffer);
    TRecordBuffer record = ActiveBuffer();
    const int column = field.FieldNo() - 1;
    const bool null = !buffer || (field.DataType() == ftString && !*static_cast<const char*>(buffer));
    record[kNulls + column] = null;
    if (!null) std::memcpy(record + kOffsets[column], buffer, field.DataSize());
    DataEvent(deFieldChange, &field);
  }
  int RecordCount() override { return static_cast<int>(Rows.size()); }
  bool BookmarkValid(const TBookmark& bookmark) override { return IndexOfId(IdOf(bookmark)) >= 0; }

protected:
  // CODE takes bytes 0 to 3, NAME 4 to 14 (ten characters and a terminator) and AMOUNT 15 to 22.
  // Then come three null bytes from 23, the four-byte ID from 26 and the flag at 30, 31 bytes in
  // all. AMOUNT is unaligned, hence the memcpy calls.
  static constexpr int kOffsets[3] = {0, 4, 15};
  static constexpr int kNulls = 23, kBookmark = 26, kFlag = 30, kSize = 31;

  TRecordBuffer AllocRecordBuffer() override { return new uint8_t[kSize](); }
  void FreeRecordBuffer(TRecordBuffer& buffer) override {
    delete[] buffer;
    buffer = nullptr;
  }
  // Running off an end parks the cursor just outside the rows, so the opposite move returns to the
  // end row: with five rows, EOF leaves FPos at 5 and gmPrior then reads index 4. The remaining
  // mode rereads the current row and gives grError when the cursor is on none.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override {
    if (mode == gmNext) {
      if (FPos >= static_cast<int>(Rows.size()) - 1) return FPos = static_cast<int>(Rows.size()), grEOF;
      ++FPos;
    } else if (mode == gmPrior) {
      if (FPos <= 0) return FPos = -1, grBOF;
      --FPos;
    } else if (FPos < 0 || FPos >= static_cast<int>(Rows.size())) {
      return grError;
    }
    const TRow& row = Rows[FPos];
    // Clearing first leaves a zero after the name even when all ten characters are copied, and
    // marks every column as not null; only NAME can become null below.
    std::memset(buffer, 0, kSize);
    std::memcpy(buffer, &row.Code, 4);
    std::memcpy(buffer + 4, row.Name.data(), std::min<size_t>(row.Name.size(), 10));
    std::memcpy(buffer + 15, &row.Amount, 8);
    buffer[kNulls + 1] = row.Name.empty();
    std::memcpy(buffer + kBookmark, &row.Id, 4);
    buffer[kFlag] = bfCurrent;
    return grOK;
  }
  void InternalOpen() override {
    // Definitions are cleared so that reopening does not add them twice, and they must be complete
    // before fields are created and bound to them.
    FieldDefs().Clear();
    FieldDefs().Add("CODE", ftInteger, 0, true);
    FieldDefs().Add("NAME", ftString, 10);
    FieldDefs().Add("AMOUNT", ftCurrency);
    CreateFields();
    BindFields(true);
    BookmarkSize = 4;
    FOpen = true;
    FPos = -1;
  }
  void InternalClose() override {
    DestroyFields();
    FOpen = false;
  }
  bool IsCursorOpen() override { return FOpen; }
  void InternalInitFieldDefs() override {}
  void InternalFirst() override { FPos = -1; }
  void InternalLast() override { FPos = static_cast<int>(Rows.size()); }
  void InternalInitRecord(TRecordBuffer buffer) override {
    std::memset(buffer, 0, kSize);
    std::memset(buffer + kNulls, 1, 3);
    // Only looks at the next ID; InternalPost consumes it, so a cancelled insert uses none up.
    const int32_t id = NextId;
    std::memcpy(buffer + kBookmark, &id, 4);
  }
  // An insert is added at the end of Rows and the cursor moves to it. An edit replaces the row at
  // FPos and keeps its ID, so bookmarks to it stay valid. The base call runs first, so if it
  // throws, Rows is unchanged.
  void InternalPost() override {
    TDataSet::InternalPost();
    TRow row{0, 0, {}, 0};
    TRecordBuffer buffer = ActiveBuffer();
    std::memcpy(&row.Code, buffer, 4);
    if (!buffer[kNulls + 1]) row.Name = reinterpret_cast<const char*>(buffer + 4);
    std::memcpy(&row.Amount, buffer + 15, 8);
    if (State() == dsInsert) {
      row.Id = NextId++;
      Rows.push_back(row);
      FPos = static_cast<int>(Rows.size()) - 1;
    } else {
      row.Id = Rows[FPos].Id;
      Rows[FPos] = row;
    }
  }
  // FPos stays put, so the following row slides under the cursor; after deleting the last row it
  // equals Rows.size(), the position past the end.
  void InternalDelete() override { Rows.erase(Rows.begin() + FPos); }
  void InternalAddRecord(TRecordBuffer, bool) override { InternalPost(); }
  void InternalSetToRecord(TRecordBuffer buffer) override { InternalGotoBookmark(buffer + kBookmark); }
  void InternalGotoBookmark(const uint8_t* bookmark) override {
    int32_t id;
    std::memcpy(&id, bookmark, 4);
    // An ID no longer present gives -1, which places the cursor before the first row.
    FPos = IndexOfId(id);
  }
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override { std::memcpy(data, buffer + kBookmark, 4); }
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override {
    if (data) std::memcpy(buffer + kBookmark, data, 4);
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override { return static_cast<TBookmarkFlag>(buffer[kFlag]); }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override { buffer[kFlag] = flag; }

private:
  static int32_t IdOf(const TBookmark& bookmark) {
    // A bookmark of another size, such as an empty one, yields -1. IDs count up from 1, so the
    // search finds no row and the bookmark is invalid.
    int32_t id = -1;
    if (bookmark.size() == 4) std::memcpy(&id, bookmark.data(), 4);
    return id;
  }
  int IndexOfId(int32_t id) const {
    for (size_t i = 0; i < Rows.size(); ++i)
      if (Rows[i].Id == id) return static_cast<int>(i);
    return -1;
  }
  bool FOpen = false;
  int FPos = -1;
};
