// Tests of the framework's dataset over a dataset of rows in memory:
// navigation through rings of one and several buffers, the edit cycle and
// its checks, fields and their texts, bookmarks, and what data links hear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "platform/db/field_kinds.h"
#include "platform/text/format_settings.h"
#include "tests/platform/db/memory_dataset.h"

namespace {

// A link that records what it is told and shows BufferCount rows.
class TRecordingLink : public TDataLink {
public:
  // Messages pile up in the order they arrive; a test clears the list before a step to see only
  // what that step sends.
  std::vector<std::string> Heard;

protected:
  void ActiveChanged() override { Heard.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { Heard.push_back(Editing() ? "editing" : "browsing"); }
  void RecordChanged(TField* field) override { Heard.push_back(field ? "field " + field->FieldName : "record"); }
  void DataSetChanged() override { Heard.push_back("dataset"); }
  void DataSetScrolled(int distance) override { Heard.push_back("scroll " + std::to_string(distance)); }
};

// On a fresh dataset the row IDs match the codes, both running from 1. With count 3 the last row
// is code 3, name N3, amount 4.5.
void FillRows(TMemoryDataSet& ds, int count) {
  for (int i = 1; i <= count; ++i) ds.AddRow(i, "N" + std::to_string(i), i * 1.5);
}

// Eof turns true only once Next finds no further row, so the last row is still collected. An empty
// dataset is at Eof straight after First and gives an empty list.
std::vector<int> WalkForward(TDataSet& ds) {
  std::vector<int> codes;
  for (ds.First(); !ds.Eof(); ds.Next()) codes.push_back(static_cast<int>(ds.FieldByName("CODE").AsInteger()));
  return codes;
}

// The field is asked for in lower case here and in upper case in the forward walk, so the pair
// also checks that field names match regardless of case.
std::vector<int> WalkBackward(TDataSet& ds) {
  std::vector<int> codes;
  for (ds.Last(); !ds.Bof(); ds.Prior()) codes.push_back(static_cast<int>(ds.FieldByName("code").AsInteger()));
  return codes;
}

// The link's buffer count decides how many rows the ring should hold. The counts cover a single
// buffer, rings smaller than the five rows and one larger than the whole dataset, and the walks
// must come out the same for each.
TEST(DataSetTest, WalksBothWaysWithAnyNumberOfBuffers) {
  for (int buffers : {1, 2, 3, 10}) {
    SCOPED_TRACE(buffers);
    TMemoryDataSet ds;
    FillRows(ds, 5);
    TDataSource source;
    source.SetDataSet(&ds);
    TRecordingLink link;
    link.SetBufferCount(buffers);
    link.SetDataSource(&source);
    ds.Open();
    EXPECT_EQ(WalkForward(ds), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(WalkBackward(ds), (std::vector<int>{5, 4, 3, 2, 1}));
    ds.First();
    // MoveBy returns the distance really moved. From code 1 three steps reach code 4; of the next
    // ten only one is possible, which ends on code 5 with Eof set; two back from there is code 3.
    EXPECT_EQ(ds.MoveBy(3), 3);
    EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 4);
    EXPECT_EQ(ds.MoveBy(10), 1);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.MoveBy(-2), -2);
    EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 3);
    EXPECT_LE(link.RecordCount(), buffers);
  }
}

TEST(DataSetTest, EmptyDataSetIsAtBothEnds) {
  TMemoryDataSet ds;
  ds.Open();
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
  EXPECT_EQ(ds.MoveBy(1), 0);
  try {
    ds.Delete();
    // FAIL records the failure and returns from the test, so it is reached only if Delete did not
    // throw.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), SDataSetEmpty);
  }
}

// One dataset is carried through all the steps, so each block depends on the rows and the position
// left by the one before it.
TEST(DataSetTest, InsertAppendEditPostCancelDelete) {
  TMemoryDataSet ds;
  FillRows(ds, 3);
  ds.Open();
  ds.Next();
  ds.Insert();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName("CODE").SetAsInteger(10);
  ds.FieldByName("NAME").SetAsString("Inserted");
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Inserted");
  // The memory dataset stores an inserted row at the end of Rows, wherever the cursor stood, so
  // the codes are now 1, 2, 3, 10 and Rows[0] is still N1.
  ASSERT_EQ(ds.Rows.size(), 4u);

  ds.First();
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("Changed");
  // Edits live in the record buffer until Post, so after Cancel both the field and the stored row
  // show the old name.
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "N1");
  EXPECT_EQ(ds.Rows[0].Name, "N1");

  ds.Edit();
  ds.FieldByName("NAME").SetAsString("Changed");
  ds.Post();
  EXPECT_EQ(ds.Rows[0].Name, "Changed");

  ds.Next();
  ds.Insert();
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 2);  // back on the row that was current

  ds.Append();
  ds.FieldByName("CODE").SetAsInteger(20);
  ds.Post();
  EXPECT_EQ(ds.Rows.back().Code, 20);

  // The codes are 1, 2, 3, 10, 20 here. Deleting the first makes its successor, 2, current;
  // deleting the last, 20, has no successor and falls back to 10.
  ds.First();
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 2);
  EXPECT_EQ(ds.Rows.size(), 4u);
  ds.Last();
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 10);

  // Values are given in field order, so these fill CODE and NAME, and AMOUNT gets none. The call
  // posts by itself and ends in browse state.
  ds.AppendRecord({int64_t{30}, std::string("Added")});
  EXPECT_EQ(ds.Rows.back().Name, "Added");
  EXPECT_EQ(ds.State(), dsBrowse);
}

// A refused post must store no row and must keep the insert open, so that the user can fill in the
// field or cancel.
TEST(DataSetTest, PostingChecksRequiredFieldsAndStaysInInsert) {
  TMemoryDataSet ds;
  ds.Name = "Table1";
  ds.Open();
  ds.Insert();
  ds.FieldByName("NAME").SetAsString("No code");
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Table1: Field 'CODE' must have a value");
  }
  EXPECT_EQ(ds.State(), dsInsert);
  EXPECT_TRUE(ds.Rows.empty());
  ds.Cancel();
  EXPECT_TRUE(ds.IsEmpty());
}

TEST(DataSetTest, FieldWritesOutsideEditingAndUnknownFieldsFail) {
  TMemoryDataSet ds;
  FillRows(ds, 1);
  ds.Open();
  EXPECT_THROW(ds.FieldByName("NAME").SetAsString("x"), EDatabaseError);
  // FindField answers an unknown name with null, whereas FieldByName throws.
  EXPECT_EQ(ds.FindField("MISSING"), nullptr);
  try {
    ds.FieldByName("MISSING");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'MISSING' not found");
  }
}

// NAME holds ten characters, so the text is cut after "A name lon". An empty string is stored as
// null, and Post turns that null back into an empty Name in the row.
TEST(DataSetTest, StringsAreCutAndEmptyTextIsNull) {
  TMemoryDataSet ds;
  FillRows(ds, 1);
  ds.Open();
  ds.Edit();
  TField& name = ds.FieldByName("NAME");
  name.SetAsString("A name longer than ten");
  EXPECT_EQ(name.AsString(), "A name lon");
  name.SetAsString("");
  EXPECT_TRUE(name.IsNull());
  EXPECT_EQ(name.AsString(), "");
  ds.Post();
  EXPECT_EQ(ds.Rows[0].Name, "");
}

TEST(DataSetTest, ValueConversionsAndDisplayTexts) {
  // The format settings are shared state, so the test keeps a copy and puts it back at the end;
  // otherwise later tests would run with Brazilian separators.
  const TFormatSettings saved = FormatSettings();
  SetFormatSettings(FormatSettingsForLocale("pt_BR"));
  TMemoryDataSet ds;
  ds.AddRow(7, "12", 1234567.891);
  ds.Open();
  auto& amount = static_cast<TFloatField&>(ds.FieldByName("AMOUNT"));
  EXPECT_EQ(amount.DisplayText(), "1.234.567,89");
  // In the format the comma asks for grouping and the point marks the decimals; the locale
  // supplies the characters shown. One decimal rounds 1234567.891 to 1.234.567,9.
  amount.DisplayFormat = ",0.0";
  EXPECT_EQ(amount.DisplayText(), "1.234.567,9");
  EXPECT_EQ(ds.FieldByName("NAME").AsInteger(), 12);
  EXPECT_EQ(ds.FieldByName("CODE").AsString(), "7");
  EXPECT_EQ(std::get<int64_t>(ds.FieldByName("CODE").Value()), 7);
  ds.Edit();
  ds.FieldByName("CODE").SetAsString("42");
  EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 42);
  EXPECT_THROW(ds.FieldByName("CODE").SetAsString("4x"), EDatabaseError);
  ds.FieldByName("NAME").SetValue(TVariant{});
  EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
  // Reading the null name as a number throws here instead of giving zero.
  EXPECT_THROW(ds.FieldByName("NAME").AsFloat(), EDatabaseError);
  ds.Cancel();
  SetFormatSettings(saved);
}

TEST(FieldTest, DatesShowInTheLocalesShortFormatOrTheirOwn) {
  const TFormatSettings saved = FormatSettings();
  SetFormatSettings(FormatSettingsForLocale("pt_BR"));
  // A date field over a day number of its own.
  struct TDayDataSet : TMemoryDataSet {
    int32_t Day = EncodeDayNumber(2024, 3, 9);
    // The date field is answered from Day without touching a record buffer, which is why this test
    // can read it without opening the dataset. A null buffer asks only whether there is a value.
    bool GetFieldData(TField& field, void* buffer) override {
      if (field.DataType() != ftDate) return TMemoryDataSet::GetFieldData(field, buffer);
      if (buffer) std::memcpy(buffer, &Day, 4);
      return true;
    }
  } ds;
  TDataSet& base = ds;
  auto& added = base.AddField(std::make_unique<TDateField>());
  added.FieldName = "WHEN";
  EXPECT_EQ(added.DisplayText(), "09/03/2024");
  added.DisplayFormat = "yyyy-mm-dd";
  EXPECT_EQ(added.DisplayText(), "2024-03-09");
  EXPECT_EQ(added.AsDateTime(), DateTimeFromParts(EncodeDayNumber(2024, 3, 9), 0));
  SetFormatSettings(saved);
}

// A bookmark carries the row's ID, not its position. The mark is taken on code 3, two rows after
// the first, and stops being valid once that row is deleted.
TEST(DataSetTest, BookmarksGoBackAndLoseDeletedRows) {
  TMemoryDataSet ds;
  FillRows(ds, 4);
  ds.Open();
  ds.MoveBy(2);
  const TBookmark mark = ds.GetBookmark();
  ds.First();
  ds.GotoBookmark(mark);
  EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 3);
  EXPECT_TRUE(ds.BookmarkValid(mark));
  ds.Delete();
  EXPECT_FALSE(ds.BookmarkValid(mark));
}

TEST(DataSetTest, EventsRunInOrder) {
  TMemoryDataSet ds;
  FillRows(ds, 2);
  std::vector<std::string> events;
  // Makes a handler that appends its own name to events. The list is captured by reference, so it
  // must outlive the handlers.
  auto note = [&](const char* name) { return [&events, name](TDataSet&) { events.push_back(name); }; };
  ds.BeforeOpen = note("BeforeOpen");
  ds.AfterOpen = note("AfterOpen");
  ds.BeforeEdit = note("BeforeEdit");
  ds.BeforePost = note("BeforePost");
  ds.AfterPost = note("AfterPost");
  ds.BeforeScroll = note("BeforeScroll");
  ds.AfterScroll = note("AfterScroll");
  ds.OnNewRecord = [](TDataSet& d) { d.FieldByName("CODE").SetAsInteger(99); };
  ds.Open();
  ds.Next();
  ds.Edit();
  ds.Post();
  // Open accounts for the first three events, ending with a scroll onto the first row; Next gives
  // the BeforeScroll and AfterScroll pair, Edit one event and Post the last two.
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll", "BeforeScroll",
                                              "AfterScroll", "BeforeEdit", "BeforePost", "AfterPost"}));
  ds.Insert();
  EXPECT_EQ(ds.FieldByName("CODE").AsInteger(), 99);
  // The code 99 set by OnNewRecord is a default, so it does not count as a change by the user.
  EXPECT_FALSE(ds.Modified());
  ds.Cancel();
}

TEST(DataSetTest, LinksHearStateChangesMovesAndFieldChanges) {
  TMemoryDataSet ds;
  FillRows(ds, 3);
  TDataSource source;
  source.AutoEdit = false;
  source.SetDataSet(&ds);
  TRecordingLink link;
  link.SetDataSource(&source);
  ds.Open();
  EXPECT_EQ(link.Heard.front(), "active");
  link.Heard.clear();
  ds.Next();
  EXPECT_EQ(link.Heard, (std::vector<std::string>{"dataset"}));
  link.Heard.clear();
  EXPECT_FALSE(link.Edit());  // AutoEdit off: a control cannot start editing
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("X");
  // The first two messages come from Edit; the last comes from the field change event that the
  // write to NAME raises.
  EXPECT_EQ(link.Heard, (std::vector<std::string>{"editing", "record", "field NAME"}));
  ds.Cancel();
  link.Heard.clear();
  // While controls are disabled the link hears nothing. Enabling them sends a single dataset
  // message that stands for both moves.
  ds.DisableControls();
  ds.Next();
  ds.Prior();
  EXPECT_TRUE(link.Heard.empty());
  ds.EnableControls();
  EXPECT_EQ(link.Heard, (std::vector<std::string>{"dataset"}));
  ds.Close();
  EXPECT_EQ(link.Heard.back(), "inactive");
}

TEST(DataSetTest, PersistentFieldsStayAfterClosing) {
  TMemoryDataSet ds;
  FillRows(ds, 2);
  // A field added before Open is persistent: no default fields are made beside it, so the count
  // stays at 1 although three columns are defined, and closing does not destroy it.
  auto& code = ds.AddField(std::make_unique<TIntegerField>());
  code.FieldName = "CODE";
  code.Name = "Table1CODE";
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(code.AsInteger(), 1);
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_FALSE(ds.DefaultFields());
}

}  // namespace
