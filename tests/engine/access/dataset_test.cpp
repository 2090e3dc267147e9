// Tests of the engine's dataset: browsing a table through the visible list,
// several datasets on one table, bookmarks, field values, posting with its
// checks, deleting and BLOB streams.
#include <gtest/gtest.h>

#include "engine/access/easy_database_handle.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "platform/db/field_kinds.h"
#include "platform/text/ansi.h"
#include "tests/engine/access/access_fixture.h"

namespace {

using TDatasetTest = TAccessTest;

// With no records, both end flags hold at once and the record number is 0, since numbering starts
// at 1.
TEST_F(TDatasetTest, EmptyTableIsAtBothEnds) {
  auto table = OpenTable();
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(table->RecNo(), 0);
  table->First();
  EXPECT_TRUE(table->Bof());
  EXPECT_TRUE(table->Eof());
  // Reading a field without a current record gives null and raises nothing.
  EXPECT_TRUE(table->FieldByName("NOME").IsNull());
  // The record-ID pseudo-field is hidden: the stored columns only.
  EXPECT_EQ(table->FieldCount(), 4);
}

TEST_F(TDatasetTest, RowsComeInIndexOrderWithRecordNumbers) {
  auto table = OpenTable();
  // Added out of code order on purpose, so that the sequence read back must come from the index
  // and not from storage.
  AddRow(*table, 3, "Carla");
  AddRow(*table, 1, "Ana");
  AddRow(*table, 2, "Bruno");
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"Ana", "Bruno", "Carla"}));
  table->Last();
  EXPECT_EQ(table->RecNo(), 3);
  // Record numbers count from 1 in the current order, so number 2 is Bruno, who was stored last.
  table->SetRecNo(2);
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Bruno");
  table->SetIndexName("ByName");
  // The dataset stood on Bruno. After the change of index it is on the first record of the new
  // order.
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Ana");
  table->SetIndexName("");
  // An empty name is accepted as an index choice, but an unknown one raises an exception.
  EXPECT_THROW(table->SetIndexName("Nope"), Exception);
}

TEST_F(TDatasetTest, TwoDatasetsSeeEachOthersChangesWithoutRefresh) {
  auto a = OpenTable();
  auto b = OpenTable("ByName");
  // Both datasets work on one data manager, which is why a change made through either is visible
  // to the other without a refresh.
  EXPECT_EQ(a->DataManager(), b->DataManager());
  AddRow(*a, 1, "Zeca");
  AddRow(*a, 2, "Ana");
  EXPECT_EQ(b->RecordCount(), 2);
  EXPECT_EQ(Names(*b), (std::vector<std::string>{"Ana", "Zeca"}));

  // An edit through b moves the row in a's order at a's next step.
  b->First();
  b->Edit();
  // The first row by name is Ana with code 2. She becomes 5, and the other dataset reads the new
  // code at its next step.
  b->FieldByName("CODIGO").SetAsInteger(5);
  b->Post();
  a->First();
  EXPECT_EQ(a->FieldByName("NOME").AsString(), "Zeca");
  a->Next();
  EXPECT_EQ(a->FieldByName("CODIGO").AsInteger(), 5);

  // A delete through a leaves b on a valid row.
  b->Last();
  a->First();
  a->Delete();
  EXPECT_EQ(b->RecordCount(), 1);
  b->First();
  EXPECT_EQ(b->FieldByName("NOME").AsString(), "Ana");
  // First on a view that still holds one row must not report the end.
  EXPECT_TRUE(b->Eof() == false);
}

TEST_F(TDatasetTest, BookmarksOfDeletedRowsAreInvalid) {
  auto a = OpenTable();
  auto b = OpenTable();
  AddRow(*a, 1, "Ana");
  AddRow(*a, 2, "Bruno");
  AddRow(*a, 3, "Carla");
  a->SetRecNo(2);
  // The mark is kept through moves of the dataset and compares equal to a new one taken on the
  // same record.
  const TBookmark mark = a->GetBookmark();
  a->First();
  a->GotoBookmark(mark);
  EXPECT_EQ(a->FieldByName("NOME").AsString(), "Bruno");
  EXPECT_EQ(a->CompareBookmarks(mark, a->GetBookmark()), 0);
  // Both datasets use the same order, so number 2 is Bruno here too, the row that was marked.
  b->SetRecNo(2);
  b->Delete();
  EXPECT_FALSE(a->BookmarkValid(mark));
  // Going to the mark of a deleted row raises an error; it does not land on a neighbouring record.
  EXPECT_THROW(a->GotoBookmark(mark), EDatabaseError);
}

TEST_F(TDatasetTest, DuplicateKeyIsRefusedAndNothingStored) {
  auto table = OpenTable();
  AddRow(*table, 1, "Ana");
  table->Append();
  table->FieldByName("CODIGO").SetAsInteger(1);
  table->FieldByName("NOME").SetAsString("Outra");
  try {
    table->Post();
    // Reached only if the post is wrongly accepted; it ends the test at once.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "TEasyDataSet.InternalPost - key violation.\r\nTable name = \"CUSTOMERS\".\r\n"
                 "Unique index name = \"ByCode\".");
  }
  // A refused post leaves the record in insert state with what was typed, so it can be corrected
  // and posted again or cancelled.
  EXPECT_EQ(table->State(), dsInsert);
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Outra");
  table->Cancel();
  EXPECT_EQ(table->RecordCount(), 1);
  // The view's count alone could hide a stored row, so the shared manager is asked as well.
  EXPECT_EQ(table->DataManager()->RecordCount(), 1);

  // Editing a row without changing its key is no violation.
  table->First();
  // The row's own key is already in the unique index, so the check has to leave the edited row
  // itself out.
  table->Edit();
  table->FieldByName("NOME").SetAsString("Ana Maria");
  table->Post();
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Ana Maria");

  // Adding with values checks the key too.
  try {
    // The values go to the fields in column order. This path reports its own method name in the
    // error, hence the separate check of the message.
    table->AppendRecord({int64_t{1}, std::string("Dup")});
    FAIL();
  } catch (const EDatabaseError& e) {
    // rfind with position 0 can match only at the start, so this tests how the message begins and
    // leaves its remainder open.
    EXPECT_EQ(std::string(e.what()).rfind("TEasyDataSet.InternalAddRecord - key violation.", 0), 0u);
  }
  EXPECT_EQ(table->RecordCount(), 1);
}

// The unique-key check and the positioning by record ID search keys kept in
// memory beside the index orders: whatever another dataset on the table
// changed, the next post sees it. Every code is checked once before the
// change, so that a key the change left stale would decide wrongly.
TEST_F(TDatasetTest, KeyChecksSeeWhatAnotherDatasetChanged) {
  // Tries to add a row with the given code and tells whether the key check refused it. A refusal
  // is cancelled and leaves the table as it was, but an accepted row stays stored and is there for
  // the checks that follow.
  auto refused = [](TDataSet& ds, int code) {
    ds.Append();
    ds.FieldByName("CODIGO").SetAsInteger(code);
    ds.FieldByName("NOME").SetAsString("Nova");
    try {
      ds.Post();
      return false;
    } catch (const EDatabaseError&) {
      ds.Cancel();
      return true;
    }
  };
  // Builds a change that renumbers one row. The codes are captured by value because the returned
  // function runs after this call has ended.
  auto editCode = [](int from, int to) {
    return [=](TRudeVivor& other) {
      ASSERT_TRUE(other.Locate("CODIGO", {int64_t{from}}, 0));
      other.Edit();
      other.FieldByName("CODIGO").SetAsInteger(to);
      other.Post();
    };
  };
  struct TCheck {
    int Code;
    bool Refused;
  };
  struct TChangeCase {
    std::string Name;
    // Run on the second dataset, while the first one, already opened and used, does the checking.
    std::function<void(TRudeVivor& other)> Change;
    // Made in this order. A check expecting false adds its row, so it changes the table for the
    // ones after it.
    std::vector<TCheck> Checks;
  };
  // Each case pairs a code that must now be taken with one that is free or unchanged. After 2
  // becomes 7, a post of 7 is refused and 2 can be used again; a key left from before would answer
  // both the wrong way round.
  const std::vector<TChangeCase> cases = {
      {"a code changed", editCode(2, 7), {{7, true}, {2, false}}},
      {"a row deleted",
       [](TRudeVivor& other) {
         ASSERT_TRUE(other.Locate("CODIGO", {int64_t{1}}, 0));
         other.Delete();
       },
       {{1, false}, {3, true}}},
      {"a row added", [](TRudeVivor& other) { AddRow(other, 9, "Zeca"); }, {{9, true}, {3, true}}},
      {"the last row deleted, a row added in its place",
       [](TRudeVivor& other) {
         // This dataset is in name order, so the last row is "Cliente 3". Its code 3 becomes free,
         // and Bia takes code 8.
         other.Last();
         other.Delete();
         AddRow(other, 8, "Bia");
       },
       {{8, true}, {3, false}, {1, true}}},
  };
  for (const TChangeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto a = OpenTable();
    auto b = OpenTable("ByName");
    for (int code : {1, 2, 3}) AddRow(*a, code, "Cliente " + std::to_string(code));
    // These posts are all refused, so the table still has three rows, but each code has now been
    // searched for once before the change.
    for (int code : {1, 2, 3}) EXPECT_TRUE(refused(*a, code));
    c.Change(*b);
    for (const TCheck& check : c.Checks) EXPECT_EQ(refused(*a, check.Code), check.Refused) << check.Code;
    // Posting an edit finds its row by record ID.
    a->Last();
    const int code = a->FieldByName("CODIGO").AsInteger();
    a->Edit();
    // The code is left alone, so the post has to pass the unique check and keep the dataset on the
    // same row.
    a->FieldByName("NOME").SetAsString("Editada");
    a->Post();
    EXPECT_EQ(a->FieldByName("CODIGO").AsInteger(), code);
    EXPECT_EQ(a->FieldByName("NOME").AsString(), "Editada");
    b->Close();
    a->Close();
    // Empties the table for the next case, which adds codes 1 to 3 again and would otherwise meet
    // key violations.
    a->EmptyTable();
  }
}

TEST_F(TDatasetTest, RequiredFieldsAndValues) {
  auto table = OpenTable();
  table->Append();
  table->FieldByName("NOME").SetAsString("Sem codigo");
  // CODIGO is required and still empty. The post fails but editing goes on, so the missing value
  // can be filled in below without a new Append.
  EXPECT_THROW(table->Post(), EDatabaseError);
  EXPECT_EQ(table->State(), dsInsert);
  table->FieldByName("CODIGO").SetAsInteger(7);
  table->FieldByName("NOME").SetAsString("");  // empty text is NULL
  table->FieldByName("VALOR").SetAsFloat(1234.5);
  table->Post();
  // The empty text was stored as null, yet reading it as a string still gives an empty string and
  // no error.
  EXPECT_TRUE(table->FieldByName("NOME").IsNull());
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "");
  EXPECT_DOUBLE_EQ(table->FieldByName("VALOR").AsFloat(), 1234.5);

  table->Edit();
  // Longer than the column: the text is cut to its first 20 characters, "A name longer than t",
  // without an error.
  table->FieldByName("NOME").SetAsString("A name longer than twenty characters");
  table->Post();
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "A name longer than t");

  // Writing outside editing is refused with the engine's error.
  EXPECT_THROW(table->FieldByName("NOME").SetAsString("x"), Exception);
}

TEST_F(TDatasetTest, MemosGoThroughBlobStreams) {
  {
    auto table = OpenTable();
    AddRow(*table, 1, "Ana");
    table->Edit();
    // The memo is assigned like ordinary text, and its line break must come back unchanged.
    table->FieldByName("OBS").SetAsString("Cliente desde 2001.\r\nBom pagador.");
    table->Post();
    AddRow(*table, 2, "Bruno");  // no memo: NULL
    table->First();
    EXPECT_EQ(table->FieldByName("OBS").AsString(), "Cliente desde 2001.\r\nBom pagador.");
    table->Next();
    EXPECT_TRUE(table->FieldByName("OBS").IsNull());
    EXPECT_EQ(table->FieldByName("OBS").AsString(), "");

    // Writing a memo through a stream in pieces, then emptying another.
    table->Edit();
    {
      // The dataset is on Bruno, whose memo is null. The stream ends with the inner block, before
      // the record is posted.
      std::unique_ptr<TStream> stream = table->CreateBlobStream(table->FieldByName("OBS"), bmWrite);
      // The two writes follow each other and make one memo, "abcdef".
      stream->Write("abc", 3);
      stream->Write("def", 3);
    }
    // Writing through the stream marks the record as changed, just as assigning a field does.
    EXPECT_TRUE(table->Modified());
    table->Post();
    table->First();
    table->Edit();
    // An emptied memo becomes null, as an empty string does in a text column.
    table->FieldByName("OBS").SetAsString("");
    table->Post();
    EXPECT_TRUE(table->FieldByName("OBS").IsNull());
  }
  // The table above is gone with its block. Closing and reopening the database makes the memo come
  // from what was stored and not from a buffer of the old dataset.
  Database.Close();
  Database.Open();
  auto table = OpenTable();
  table->Last();
  EXPECT_EQ(table->FieldByName("OBS").AsString(), "abcdef");
  // Six bytes are the two pieces of three written above.
  EXPECT_EQ(table->CreateBlobStream(table->FieldByName("OBS"), bmRead)->Size(), 6);
  // A stream opened for reading refuses to write, whatever the dataset's state.
  EXPECT_THROW(table->CreateBlobStream(table->FieldByName("OBS"), bmRead)->Write("x", 1), Exception);
}

TEST_F(TDatasetTest, InsertCancelAndDeleteKeepThePlace) {
  auto table = OpenTable();
  for (int code = 1; code <= 4; ++code) AddRow(*table, code, "N" + std::to_string(code));
  table->SetRecNo(2);
  // The insert starts at record 2, and cancelling it has to come back there.
  table->Insert();
  table->Cancel();
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 2);
  // After a delete the dataset moves to the record that followed, here from 2 to 3.
  table->Delete();
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 3);
  table->Last();
  // Nothing follows the last record, so deleting 4 falls back to the one before it, again 3.
  table->Delete();
  EXPECT_EQ(table->FieldByName("CODIGO").AsInteger(), 3);
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"N1", "N3"}));
}

TEST_F(TDatasetTest, DirectInsertStoresWithoutTheBufferRing) {
  auto table = OpenTable();
  // Fields are filled as in a normal insert, but the record must be finished with DirectPost,
  // which also returns the dataset to browsing.
  table->DirectInsert();
  table->FieldByName("CODIGO").SetAsInteger(9);
  table->FieldByName("NOME").SetAsString("Direto");
  table->DirectPost();
  EXPECT_EQ(table->State(), dsBrowse);
  // Moves to the stored row before reading it, so the name comes from the table.
  table->First();
  EXPECT_EQ(table->FieldByName("NOME").AsString(), "Direto");
}

TEST_F(TDatasetTest, GridSizedRingsBrowseTheSameRows) {
  auto table = OpenTable();
  for (int code = 1; code <= 7; ++code) AddRow(*table, code, "N" + std::to_string(code));
  TDataSource source;
  source.SetDataSet(table.get());
  TDataLink grid;
  // Three buffers for seven rows: a full walk cannot hold them all and has to reuse the buffers as
  // it goes.
  grid.SetBufferCount(3);
  grid.SetDataSource(&source);
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"N1", "N2", "N3", "N4", "N5", "N6", "N7"}));
  // Record 5 lies beyond the first three rows, so reaching it moves the window before the edit
  // begins.
  table->SetRecNo(5);
  table->Edit();
  table->FieldByName("NOME").SetAsString("Cinco");
  table->Post();
  EXPECT_EQ(table->RecNo(), 5);
  // The link counts the rows its buffers hold, not the seven of the table.
  EXPECT_EQ(grid.RecordCount(), 3);
}

TEST_F(TDatasetTest, ReadOnlyDatasetRefusesChanges) {
  auto table = OpenTable();
  AddRow(*table, 1, "Ana");
  // The flag refuses edits at once, at Edit itself, before a field is touched.
  table->SetReadOnly(true);
  table->Open();
  EXPECT_FALSE(table->CanModify());
  EXPECT_THROW(table->Edit(), EDatabaseError);
  // A stream for writing is refused when it is created, so no write is needed to run into the
  // error.
  EXPECT_THROW(table->CreateBlobStream(table->FieldByName("OBS"), bmWrite), Exception);
}

}  // namespace

namespace {

using TDatasetFeatureTest = TAccessTest;

TEST_F(TDatasetFeatureTest, CalculatedFieldsFilterHandlerAndProjection) {
  {
    auto table = OpenTable();
    AddRow(*table, 1, "Ana", 10);
    AddRow(*table, 2, "Bruno", 20);
    AddRow(*table, 3, "Carla", 30);
  }
  TRudeVivor table;
  table.SetDatabaseName("Test");
  table.SetTableName("CUSTOMERS");
  table.SetIndexName("ByCode");
  // With fields added by hand, the dataset has these two and does not make one for each column of
  // the table.
  auto& name = table.AddField(std::make_unique<TStringField>(20));
  name.FieldName = "NOME";
  auto& greeting = table.AddField(std::make_unique<TStringField>(30));
  greeting.FieldName = "GREETING";
  // The field has no column behind it; its value comes from the OnCalcFields handler.
  greeting.FieldKind = fkCalculated;
  // The handler reads NOME of the record being calculated, so it must run again for each record
  // that is loaded.
  table.OnCalcFields = [&](TDataSet&) { greeting.SetAsString("Hello " + name.AsString()); };
  // Set before opening but not asked yet: filtering is off until SetFiltered below, and then Bruno
  // disappears.
  table.OnFilterRecord = [&](TDataSet&, bool& accept) { accept = name.AsString() != "Bruno"; };
  table.Open();
  EXPECT_EQ(greeting.AsString(), "Hello Ana");
  table.SetFiltered(true);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"Ana", "Carla"}));
  table.Close();

  TRudeVivor projected;
  projected.SetDatabaseName("Test");
  projected.SetTableName("CUSTOMERS");
  // The columns appear in the order given here and not in the table's, and the first is renamed:
  // VALOR is read as AMOUNT.
  projected.SetProjection({"VALOR", "NOME"}, {"AMOUNT", ""});
  projected.Open();
  ASSERT_EQ(projected.FieldCount(), 2);
  EXPECT_EQ(projected.Fields(0).FieldName, "AMOUNT");
  EXPECT_DOUBLE_EQ(projected.Fields(0).AsFloat(), 10);
  EXPECT_EQ(projected.Fields(1).AsString(), "Ana");
}

// A wide-string column of 12 bytes holds 6 UTF-16 code units: default
// fields make a wide-string field for it, whose text is stored whole, read
// as 8-bit text where Windows-1252 holds it, cut to the column (never
// inside a surrogate pair), and NULL when empty.
TEST_F(TDatasetFeatureTest, WideStringColumnsKeepTheirText) {
  {
    TRudeVivor creator;
    creator.SetDatabaseName("Test");
    creator.SetTableName("WIDE");
    creator.FieldDefs().Add("CODIGO", ftInteger, 0, true);
    // The size is in bytes, so 12 leaves room for six code units of two bytes each.
    creator.FieldDefs().Add("NOME", ftWideString, 12);
    creator.IndexDefs().Add({"ByCode", "CODIGO", ixUnique});
    creator.CreateTable();
  }
  struct TCase {
    // The text given to the field.
    std::u16string Written;
    // What the column should keep of it.
    std::u16string Stored;
    // The same text read as 8-bit characters, with "?" for what Windows-1252 lacks.
    const char* Ansi;
  };
  // The emoji takes two code units. After "abcde" it would fill units 6 and 7, so the cut at 6
  // would split it and the whole pair is dropped. After "abcd" it fits exactly and stays. Read as
  // 8-bit text the pair gives a single "?".
  const TCase cases[] = {
      {u"\u00e9\u00e7\u00e3\u20ac", u"\u00e9\u00e7\u00e3\u20ac", "\xE9\xE7\xE3\x80"},
      {u"a\u00e7\u00e3o\u4e2d", u"a\u00e7\u00e3o\u4e2d", "a\xE7\xE3o?"},
      {u"abcdefgh", u"abcdef", "abcdef"},
      {u"abcde\U0001F600", u"abcde", "abcde"},
      {u"abcd\U0001F600", u"abcd\U0001F600", "abcd?"},
      {u"", u"", ""},
  };
  auto open = [] {
    auto table = std::make_unique<TRudeVivor>();
    table->SetDatabaseName("Test");
    table->SetTableName("WIDE");
    table->SetIndexName("ByCode");
    table->Open();
    return table;
  };
  {
    auto table = open();
    // One reference serves all the rows below, since a field belongs to the dataset and shows
    // whichever record is current.
    TField& name = table->FieldByName("NOME");
    ASSERT_NE(dynamic_cast<TWideStringField*>(&name), nullptr);
    EXPECT_EQ(name.Size(), 12);
    for (size_t i = 0; i < std::size(cases); ++i) {
      table->Append();
      // The position in the list becomes the code, so reading in ByCode order meets the rows in
      // the order of the cases.
      table->FieldByName("CODIGO").SetAsInteger(static_cast<int64_t>(i));
      name.SetAsWideString(cases[i].Written);
      table->Post();
    }
    // The application's 8-bit text goes in widened.
    table->Append();
    table->FieldByName("CODIGO").SetAsInteger(99);
    // Each byte is one Windows-1252 character: C7 and E9 become the code units 00C7 and 00E9.
    name.SetAsString("\xC7\xE9u");
    table->Post();
    EXPECT_EQ(name.AsWideString(), u"\u00c7\u00e9u");
  }
  // A second dataset, opened after the first has gone, reads the stored text and not what the
  // writing fields held.
  auto table = open();
  TField& name = table->FieldByName("NOME");
  table->First();
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Written));
    EXPECT_EQ(name.AsWideString(), c.Stored);
    EXPECT_EQ(name.AsString(), c.Ansi);
    EXPECT_EQ(name.IsNull(), c.Stored.empty());
    EXPECT_EQ(VarIsNull(name.Value()), c.Stored.empty());
    // The engine reads the column as the field wrote it.
    TETblDataValue value;
    // Number 1 is NOME, counting from 0. A null value is taken as empty text, to fit the expected
    // string of the empty case.
    table->GetFieldValue(1, value);
    EXPECT_EQ(value.IsNull ? std::u16string() : value.AsWideString(), c.Stored);
    table->Next();
  }
  // The loop has passed the six cases, which leaves the row with code 99.
  EXPECT_EQ(name.AsString(), "\xC7\xE9u");
}

// The provider interface: SQL with "'" quotes and no transactions;
// statements go to the installed runner while the dataset holds its
// database, and a record's update is applied when the handler says so.
TEST_F(TDatasetFeatureTest, ProviderInterface) {
  // Never opened in this test, so the provider calls have to work on a closed dataset.
  TRudeVivor table;
  table.SetDatabaseName("Test");
  table.SetTableName("CUSTOMERS");
  IProviderSupport& provider = table;
  EXPECT_EQ(provider.PSGetTableName(), "CUSTOMERS");
  EXPECT_TRUE(provider.PSIsSQLBased());
  EXPECT_EQ(provider.PSGetQuoteChar(), "'");
  // Accepted but without effect: the provider still reports that no transaction is running.
  provider.PSStartTransaction();
  EXPECT_FALSE(provider.PSInTransaction());
  provider.PSEndTransaction(true);

  TParams params;
  params.Add("NAME", ftString, std::string("Ana"));
  TEasyDataset::SetStatementRunner(nullptr);
  // With no runner installed a statement raises an exception and is not silently skipped.
  EXPECT_THROW(provider.PSExecuteStatement("delete from CUSTOMERS", params), Exception);
  std::string ran;
  TEasyDatabase* held = nullptr;
  bool fail = false;
  // The runner is static and serves every dataset. This one records what it is given and which
  // database the dataset holds during the call; the number it returns becomes the result of
  // PSExecuteStatement.
  TEasyDataset::SetStatementRunner([&](TEasyDataset& dataset, const std::string& sql, const TParams& given) {
    ran = sql + " " + given.Items(0).AsString();
    held = dataset.Database();
    if (fail) throw Exception("refused");
    return 3;
  });
  EXPECT_EQ(provider.PSExecuteStatement("delete from CUSTOMERS where NOME = :NAME", params), 3);
  EXPECT_EQ(ran, "delete from CUSTOMERS where NOME = :NAME Ana");
  EXPECT_EQ(held, &Database);
  // The closed dataset had its database just for the length of the statement.
  EXPECT_EQ(table.Database(), nullptr);
  fail = true;
  EXPECT_THROW(provider.PSExecuteStatement("delete from CUSTOMERS", params), Exception);
  // The database is let go after a failing statement too; otherwise one error would leave it held.
  EXPECT_EQ(table.Database(), nullptr);
  // The installed function refers to this test's local variables, so it must be removed before
  // they go out of scope.
  TEasyDataset::SetStatementRunner(nullptr);

  auto delta = OpenTable();
  // With no OnUpdateRecord handler nobody applies the change, and the answer is false.
  EXPECT_FALSE(provider.PSUpdateRecord(ukModify, *delta));
  const struct {
    TUpdateKind Kind;
    TUpdateAction Answer;
    bool Applied;
  } cases[] = {{ukModify, uaApplied, true}, {ukInsert, uaSkip, false}, {ukDelete, uaFail, false},
               {ukDelete, uaApplied, true}};
  for (const auto& c : cases) {
    TDataSet* seen = nullptr;
    TUpdateKind seenKind = ukModify;
    table.OnUpdateRecord = [&](TDataSet& dataSet, TUpdateKind kind, TUpdateAction& action) {
      // The action starts as uaFail, so a handler that sets nothing does not pass for one that
      // applied the update.
      EXPECT_EQ(action, uaFail);
      seen = &dataSet;
      seenKind = kind;
      action = c.Answer;
    };
    // Of the answers tried, uaApplied alone gives true; a skipped record and a failed one are both
    // reported as not applied.
    EXPECT_EQ(provider.PSUpdateRecord(c.Kind, *delta), c.Applied);
    EXPECT_EQ(seen, delta.get());
    EXPECT_EQ(seenKind, c.Kind);
  }
}

}  // namespace
