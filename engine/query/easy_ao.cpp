// TEasyAO: columns and their lookup, the select list, conditions, order and
// TOP, execution and materialization into a temporary table, and reading
// rows.
#include "engine/query/easy_ao.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "engine/access/rude_vivor.h"
#include "engine/errors/etbl_exception.h"
#include "engine/query/easy_query.h"
#include "engine/query/sub_query.h"
#include "engine/sql/command/easy_sql_select.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/text/ansi.h"

namespace {

// A number for the names of computed columns.
int RandomNumber() {
  // Seeded once per process, on the first call. The result lies in 0 to 99999, so numbers can
  // repeat; MakeNamesUnique settles clashes among the stored names.
  static std::minstd_rand generator(std::random_device{}());
  return static_cast<int>(generator() % 100000);
}

// Temporary tables of the process get names no other one has.
std::string NewTemporaryTableName() {
  // Atomic, so operators built on several threads still draw different numbers; the first name is
  // QueryResult1.
  static std::atomic<int> counter{0};
  return "QueryResult" + std::to_string(++counter);
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ";") + name;
  return text;
}

// The size a result column of the type needs: text columns that report none
// get a usable width.
int32_t ColumnSize(TFieldType type, int32_t size) {
  if (type == ftString || type == ftWideString) return size > 0 ? size : 255;
  if (type == ftBytes) return size > 0 ? size : 1;
  return 0;
}

}  // namespace

// Works in place and ignores case. The first holder of a name keeps it and later ones get a
// suffix: A, a, A_1 becomes A, a_1, A_1_1, because the third name clashes with the one just made.
// Empty names are filled first so that they pass the same test.
void TEasyAO::MakeNamesUnique(std::vector<std::string>& names) {
  for (std::string& name : names)
    if (name.empty()) name = "EXPR" + std::to_string(RandomNumber());
  for (size_t i = 0; i < names.size(); ++i) {
    // Looks only at the names before i, which are final by then; a later name that clashes is
    // changed on its own turn.
    auto taken = [&](const std::string& candidate) {
      for (size_t j = 0; j < i; ++j)
        if (AnsiSameText(names[j], candidate)) return true;
      return false;
    };
    if (!taken(names[i])) continue;
    const std::string base = names[i];
    for (int n = 1;; ++n) {
      names[i] = base + "_" + std::to_string(n);
      if (!taken(names[i])) break;
    }
  }
}

TEasyAO::TEasyAO(TEasyQuery& query) : FQuery(query) {}

TEasyAO::~TEasyAO() {
  // Only a temporary table is deleted. After WriteResultTable the dataset is the INTO table, which
  // has to outlive the operator.
  if (FResultDataset && FResultDataset->TemporaryTable()) FResultDataset->DeleteTemporaryTable();
}

// ---------------------------------------------------------------- columns

std::string TEasyAO::FieldName(int32_t fieldNo) const { return FFieldLinks.at(static_cast<size_t>(fieldNo)).FieldName; }

std::string TEasyAO::FieldTableName(int32_t fieldNo) const {
  const TETblFieldLink& link = FFieldLinks.at(static_cast<size_t>(fieldNo));
  return link.TableAlias.empty() ? link.TableName : link.TableAlias;
}

TFieldType TEasyAO::FieldType(int32_t fieldNo) const { return FFieldLinks.at(static_cast<size_t>(fieldNo)).FieldType; }

int32_t TEasyAO::FieldSize(int32_t fieldNo) const { return FFieldLinks.at(static_cast<size_t>(fieldNo)).FieldSize; }

// Counts the matching columns, so callers can tell missing (0) from ambiguous (more than 1). A
// table name matches by real name or alias, and "*" matches all columns that are not expressions.
// The numbers are appended to the caller's list, which is not cleared first, and unhide reveals
// each match even when there are several.
int TEasyAO::FieldExists(const std::string& fieldName, const std::string& tableName, bool unhide,
                         std::vector<int>* numbers) {
  int count = 0;
  for (size_t i = 0; i < FFieldLinks.size(); ++i) {
    TETblFieldLink& link = FFieldLinks[i];
    if (!tableName.empty() && !AnsiSameText(tableName, link.TableName) && !AnsiSameText(tableName, link.TableAlias))
      continue;
    if (fieldName == "*" ? link.IsExpression : !AnsiSameText(fieldName, link.FieldName)) continue;
    ++count;
    if (numbers) numbers->push_back(static_cast<int>(i));
    if (unhide) link.IsHidden = false;
  }
  return count;
}

// Tells whether this operator can evaluate the whole node: each column in it must match exactly
// one column here, so an ambiguous name is refused like an unknown one. Aggregates are refused
// outright. Nothing is unhidden by asking.
bool TEasyAO::CanAssign(const TETblExprNode& node) {
  if (const auto* field = dynamic_cast<const TETblExprNodeField*>(&node))
    return FieldExists(field->FieldName, field->TableName, false) == 1;
  if (dynamic_cast<const TETblExprNodeAggregated*>(&node)) return false;
  if (const auto* subQuery = dynamic_cast<const TETblExprNodeSubQuery*>(&node))
    if (subQuery->FSourceNode && !CanAssign(*subQuery->FSourceNode)) return false;
  for (const TETblExprNodePtr& child : node.Children)
    if (!CanAssign(*child)) return false;
  return true;
}

// Makes the child's columns readable here under the same names. Each link keeps a plain pointer to
// the child and the column's number there, so the child must live as long as values are read
// through the link; Materialize clears the pointers when it frees the children.
void TEasyAO::AddChildLinks(TEasyAO& child) {
  for (int32_t i = 0; i < child.FieldCount(); ++i) {
    const TETblFieldLink& source = child.FFieldLinks[static_cast<size_t>(i)];
    TETblFieldLink link;
    link.FieldName = source.FieldName;
    link.FieldType = source.FieldType;
    link.FieldSize = source.FieldSize;
    link.TableName = source.TableName;
    link.TableAlias = source.TableAlias;
    link.AO = &child;
    link.FieldNo = i;
    FFieldLinks.push_back(std::move(link));
  }
}

TETblEvalDataSet* TEasyAO::BindExpression(TETblExpression& expression) {
  expression.AssignAO(this);
  return this;
}

// Takes ownership of the node and returns the number of the new column, which goes at the end so
// that existing column numbers stay valid. Growing the list can move it, so references to links
// must not be held across this call.
int TEasyAO::AddExpressionLink(TETblExprNodePtr root, const std::string& name) {
  // In a sub-query, the columns of the query around are constants of its row.
  if (FQuery.OuterRow().AO) BindOuterColumns(root, *this, FQuery);
  TETblFieldLink link;
  link.IsExpression = true;
  link.Expr = std::make_shared<TETblExpression>(std::move(root));
  link.ExprContext = BindExpression(*link.Expr);
  link.FieldType = link.Expr->GetDataType();
  link.FieldSize = link.Expr->GetDataSize();
  link.IsAggregate = link.Expr->IsAggregated();
  link.FieldName = name.empty() ? "Expr" + std::to_string(RandomNumber()) : name;
  FFieldLinks.push_back(std::move(link));
  return static_cast<int>(FFieldLinks.size()) - 1;
}

// The two lists run in parallel, one entry for each result column. The same column may appear
// twice, as in SELECT A, A AS B, which stores one number under two names.
void TEasyAO::AddResultField(int fieldNo, const std::string& alias) {
  TETblFieldLink& link = FFieldLinks[static_cast<size_t>(fieldNo)];
  link.IsHidden = false;
  FResultFieldsOrder.push_back(fieldNo);
  FResultNames.push_back(alias.empty() ? link.FieldName : alias);
}

// Rebuilds the result lists in select-list order. Computed items are also appended to the
// operator's columns, and those are not removed by the clearing here.
void TEasyAO::SetResultFields(const TEasySQLSelect& select) {
  FResultFieldsOrder.clear();
  FResultNames.clear();
  FDistinct = select.Distinct;
  if (select.AllFields) {
    for (size_t i = 0; i < FFieldLinks.size(); ++i)
      if (!FFieldLinks[i].IsExpression) AddResultField(static_cast<int>(i), {});
    return;
  }
  for (const TETblSelectListItem& item : select.SelectList) {
    if (item.IsExpression) {
      // The node is cloned because the parsed command must stay whole: ExecSQL can build a second
      // tree from it. Without an alias the result takes the name AddExpressionLink generated.
      AddResultField(AddExpressionLink(item.ValueExpr->RootNode()->Clone(), item.Pseudonym), item.Pseudonym);
      continue;
    }
    std::vector<int> numbers;
    const int count = FieldExists(item.AllFields ? "*" : item.FieldName, item.TableName, true, &numbers);
    // A column of this operator wins over one of the same name in the query around, which is tried
    // only when nothing matches here.
    if (count == 0 && !item.AllFields)
      if (TETblExprNodePtr outer = OuterColumn(FQuery, item.FieldName, item.TableName)) {
        // Passing the column's own name keeps an unaliased outer column from getting a generated
        // one.
        const std::string name = item.Pseudonym.empty() ? item.FieldName : item.Pseudonym;
        AddResultField(AddExpressionLink(std::move(outer), name), item.Pseudonym);
        continue;
      }
    const std::string shown = (item.TableName.empty() ? "" : item.TableName + ".") + (item.AllFields ? "*" : item.FieldName);
    if (count == 0) throw ETblException(33, "", {shown});
    if (item.AllFields) {
      for (int n : numbers) AddResultField(n, {});
      continue;
    }
    if (count > 1) throw ETblException(1054, "", {shown});
    AddResultField(numbers[0], item.Pseudonym);
  }
}

// ---------------------------------------------------------------- conditions, order, limits

void TEasyAO::AddFilter(TETblExprNodePtr node) {
  // Conditions add up: with A = 1 in place, adding B = 2 gives A = 1 AND B = 2. The combined
  // expression is new and unbound, so filters must be added before Execute, which binds them.
  if (FFilterExpr && !FFilterExpr->IsEmpty()) {
    TETblExprNodePtr old = FFilterExpr->RootNode()->Clone();
    node = std::make_unique<TETblExprNodeBoolean>(doAND, std::move(old), std::move(node));
  }
  FFilterExpr = std::make_unique<TETblExpression>(std::move(node));
}

// A negative value means that the limit is not set.
void TEasyAO::SetTopRowCount(int32_t firstRowNo, int32_t topRowCount) {
  FFirstRowNo = firstRowNo;
  FTopRowCount = topRowCount;
}

// Both lists must have the same length, since InternalSetIndex reads the direction at each
// column's position.
void TEasyAO::SetIndex(std::vector<int> fieldNumbers, std::vector<bool> descending) {
  FOrderFields = std::move(fieldNumbers);
  FOrderDescending = std::move(descending);
}

// One list is passed through both subtrees, so an alias used on the left can be recognised on the
// right.
void TEasyAO::CheckDuplicatedTablePseudonyms(std::vector<std::string>& pseudonyms) const {
  for (const TEasyAO* child : {FLeftAO.get(), FRightAO.get()})
    if (child) child->CheckDuplicatedTablePseudonyms(pseudonyms);
}

// Translates a column number into its name in the result table. If columns 2 and 0 were stored in
// that order, FStoredColumns is 1, -1, 0: column 0 has the second stored name, and column 1 was
// not stored and raises native 1051.
std::string TEasyAO::ResultColumnName(int fieldNo) const {
  if (FIsAOTable) return FFieldLinks[static_cast<size_t>(fieldNo)].FieldName;
  const int column = FStoredColumns.at(static_cast<size_t>(fieldNo));
  if (column < 0) throw ETblException(1051, "", {FFieldLinks[static_cast<size_t>(fieldNo)].FieldName});
  return FStoredNames[static_cast<size_t>(column)];
}

// ORDER BY A, B DESC gives the index fields A;B and the descending fields B. Needs the stored
// names, so it runs after Materialize.
void TEasyAO::InternalSetIndex() {
  if (FOrderFields.empty() || !FResultDataset) return;
  std::vector<std::string> names, descNames;
  for (size_t k = 0; k < FOrderFields.size(); ++k) {
    names.push_back(ResultColumnName(FOrderFields[k]));
    if (FOrderDescending[k]) descNames.push_back(names.back());
  }
  FIndexFieldNames = JoinNames(names);
  FDescFields = JoinNames(descNames);
  // The root's table is shown by the query, which orders itself.
  if (!(FIsAOTable && FIsRootAO)) FResultDataset->SetIndexFieldNames(FIndexFieldNames, FDescFields, "");
}

// ---------------------------------------------------------------- execution

void TEasyAO::Execute(bool isRoot) {
  // The order matters: the filter is bound and the children are executed before Materialize, which
  // reads the children's rows through the filter and then frees both.
  FIsRootAO = isRoot;
  if (FFilterExpr) FFilterContext = BindExpression(*FFilterExpr);
  for (TEasyAO* child : {FLeftAO.get(), FRightAO.get()})
    if (child) child->Execute(false);
  if (!FIsMaterialized) Materialize(isRoot || !FResultTableName.empty());
  InternalSetIndex();
  // WriteResultTable applies TOP and DISTINCT itself before copying, so the steps below are not
  // repeated.
  if (!FResultTableName.empty()) return WriteResultTable();
  if (isRoot) return;
  // A child's rows are read by its parent: limited and made distinct here.
  if (FTopRowCount >= 0 || FFirstRowNo >= 0) FResultDataset->SetSQLTopRowCount(FFirstRowNo, FTopRowCount);
  if (!FDistinctFields.empty()) FResultDataset->SetDistinct(FDistinctFields);
}

void TEasyAO::SetResultTable(bool inMemory, const std::string& tableName, const std::string& databaseName) {
  FResultInMemory = inMemory;
  FResultTableName = tableName;
  FResultDatabaseName = databaseName;
}

std::unique_ptr<TRudeVivor> TEasyAO::NewDataset() const {
  auto dataset = std::make_unique<TRudeVivor>(FQuery.Owner());
  dataset->SetSessionName(FQuery.SessionName());
  dataset->SetDatabaseName(FQuery.DatabaseName());
  dataset->SetDatabaseFileName(FQuery.DatabaseFileName());
  return dataset;
}

void TEasyAO::Materialize(bool shown) {
  std::vector<int> columns;
  std::vector<std::string> names;
  // A shown result holds just the select list under its result names. Otherwise all columns are
  // stored as F0, F1 and so on, hidden ones included, because the parent reads them by number.
  if (shown) {
    columns = FResultFieldsOrder;
    names = FResultNames;
  } else {
    for (size_t i = 0; i < FFieldLinks.size(); ++i) {
      columns.push_back(static_cast<int>(i));
      names.push_back("F" + std::to_string(i));
    }
  }
  MakeNamesUnique(names);

  FResultDataset = NewDataset();
  FResultDataset->SetTableName(NewTemporaryTableName());
  TFieldDefs& defs = FResultDataset->FieldDefs();
  defs.Clear();
  for (size_t k = 0; k < columns.size(); ++k) {
    const TETblFieldLink& link = FFieldLinks[static_cast<size_t>(columns[k])];
    TFieldType type = link.FieldType;
    // The stored values are copies of numbers already given out, so the column must be a plain
    // integer.
    if (type == ftAutoInc) type = ftInteger;
    if (type == ftUnknown) type = ftString;
    defs.Add(names[k], type, ColumnSize(type, link.FieldSize), false);
  }
  FResultDataset->CreateTemporaryTable();
  std::vector<TFieldType> types;
  for (const TFieldDef& def : defs.Items()) types.push_back(def.DataType);

  TETblDataValue value;
  FResultDataset->FreezeVisibleRecords();
  for (RowsFirst(); !RowsEof(); RowsNext()) {
    if (!AcceptRow()) continue;
    FResultDataset->DirectInsert();
    for (size_t k = 0; k < columns.size(); ++k) {
      ReadLink(FFieldLinks[static_cast<size_t>(columns[k])], value);
      // The declared type can differ from the value's, as with the types replaced above; NULL
      // needs no conversion.
      if (!value.IsNull && value.DataType != types[k]) ConvertInPlace(value, types[k]);
      FResultDataset->SetFieldValue(static_cast<int>(k), value);
    }
    FResultDataset->DirectPost();
  }
  FResultDataset->UnfreezeVisibleRecords();

  // -1 marks a column that is not stored. A column listed twice keeps its first position.
  FStoredColumns.assign(FFieldLinks.size(), -1);
  for (size_t k = 0; k < columns.size(); ++k)
    if (FStoredColumns[static_cast<size_t>(columns[k])] < 0) FStoredColumns[static_cast<size_t>(columns[k])] = static_cast<int>(k);
  FStoredNames = names;
  if (FDistinct) {
    std::vector<std::string> distinct;
    // Only the result columns decide what is distinct, even when further columns were stored for
    // the parent.
    for (int fieldNo : FResultFieldsOrder) distinct.push_back(ResultColumnName(fieldNo));
    FDistinctFields = JoinNames(distinct);
  }
  // The rows are stored: what computed them goes.
  for (TETblFieldLink& link : FFieldLinks) {
    link.Expr.reset();
    link.ExprContext = nullptr;
    link.AO = nullptr;
  }
  FFilterExpr.reset();
  FFilterContext = nullptr;
  FLeftAO.reset();
  FRightAO.reset();
  // Set last: until the rows are stored, GetFieldValue must go through the links, also for
  // expressions bound to this operator. From here on it reads the result table.
  FIsMaterialized = true;
}

void TEasyAO::WriteResultTable() {
  // Narrowing the temporary table first, with the order already set by Execute, means the loop
  // below copies only the rows that TOP and DISTINCT leave.
  if (FTopRowCount >= 0 || FFirstRowNo >= 0) FResultDataset->SetSQLTopRowCount(FFirstRowNo, FTopRowCount);
  if (!FDistinctFields.empty()) FResultDataset->SetDistinct(FDistinctFields);
  std::unique_ptr<TRudeVivor> table = NewDataset();
  if (!FResultDatabaseName.empty()) {
    table->SetDatabaseName(FResultDatabaseName);
    // Clears the query's own database file, which NewDataset set, so that the named database
    // applies.
    table->SetDatabaseFileName("");
  }
  table->SetInMemory(FResultInMemory);
  for (const TFieldDef& def : FResultDataset->FieldDefs().Items())
    table->FieldDefs().Add(def.Name, def.DataType, def.Size, def.Required);
  table->CreateTable(FResultTableName);
  table->Open();
  const int32_t columns = static_cast<int32_t>(table->FieldDefs().Items().size());
  TETblDataValue value;
  table->FreezeVisibleRecords();
  for (FResultDataset->First(); !FResultDataset->Eof(); FResultDataset->Next()) {
    table->DirectInsert();
    for (int32_t k = 0; k < columns; ++k) {
      FResultDataset->GetFieldValue(k, value);
      table->SetFieldValue(k, value);
    }
    table->DirectPost();
  }
  table->UnfreezeVisibleRecords();
  // Must come before the pointer is replaced, as the destructor sees only the new table. The
  // definitions were copied in order, so the stored names and positions still fit.
  FResultDataset->DeleteTemporaryTable();
  FResultDataset = std::move(table);
  // What the rows were narrowed by is done; the order stays.
  FTopRowCount = FFirstRowNo = -1;
  FDistinctFields.clear();
  InternalSetIndex();
}

// ---------------------------------------------------------------- rows

bool TEasyAO::AcceptRow() {
  if (!FFilterExpr) return true;
  const TETblDataValue& accept = FFilterExpr->GetDataValue(FFilterContext);
  // A condition that comes out as NULL rejects the row, just as false does.
  if (accept.IsNull) return false;
  if (accept.DataType != ftBoolean) throw ETblException(47, "", {static_cast<int64_t>(accept.DataType)});
  return accept.AsBoolean();
}

void TEasyAO::ReadLink(const TETblFieldLink& link, TETblDataValue& value) {
  if (link.IsExpression) {
    value = link.Expr->GetDataValue(link.ExprContext);
    return;
  }
  if (!link.AO) throw ETblException(14, "", {link.TableName, static_cast<int64_t>(link.FieldNo)});
  link.AO->GetFieldValue(link.FieldNo, value);
}

void TEasyAO::GetFieldValue(int32_t fieldNo, TETblDataValue& value) {
  if (fieldNo < 0 || fieldNo >= FieldCount()) throw ETblException(11, "", {std::string(), static_cast<int64_t>(fieldNo)});
  const TETblFieldLink& link = FFieldLinks[static_cast<size_t>(fieldNo)];
  // Before materialization the value is computed from the current row; afterwards it comes from
  // the stored one.
  if (!FIsMaterialized) return ReadLink(link, value);
  const int column = FStoredColumns[static_cast<size_t>(fieldNo)];
  // A column left out of a shown result reads as NULL of its type and raises no error.
  if (column < 0) return value.SetNull(link.FieldType);
  FResultDataset->GetFieldValue(column, value);
}

// Moving through rows works on the result table, so Execute must have run first.
void TEasyAO::First() { FResultDataset->First(); }

void TEasyAO::Next() { FResultDataset->Next(); }

bool TEasyAO::Eof() { return FResultDataset->Eof(); }

// ---------------------------------------------------------------- evaluation context

std::unique_ptr<TETblSubQueryResult> TEasyAO::OpenSubQuery(const std::string& sqlText) {
  return OpenQuerySubQuery(FQuery, this, sqlText);
}

int32_t TEasyAO::LastAutoInc(const std::string& tableName, const std::string& password, bool inMemory) {
  return QueryLastAutoInc(FQuery, tableName, password);
}
