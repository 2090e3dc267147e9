// TEasyDataset as the detail of a master-detail link: the master source and
// fields, the condition that the current index's leading columns equal the
// master's fields (a filter text for the master-detail parser), refreshing
// when the master moves, and new detail records taking the master's values.
#include "engine/access/easy_dataset.h"
#include "engine/access/easy_master_data_link.h"
#include "engine/access/easy_session.h"
#include "engine/access/variant_value.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/sys/exception.h"

namespace {

// Kinds of column whose values compare with each other.
int TypeFamily(TFieldType type) {
  if (type == ftString || type == ftWideString || IsTextType(type)) return 1;
  if (IsNumericType(type) || type == ftBCD) return 2;
  if (IsDateType(type)) return 3;
  return 10 + type;
}

bool IsQuotedType(TFieldType type) {
  return type == ftString || type == ftWideString || IsDateType(type);
}

}  // namespace

TDataSource* TEasyDataset::MasterSource() const { return FMasterLink->DataSource(); }

void TEasyDataset::SetMasterSource(TDataSource* source) {
  if (source && source->DataSet() == this) throw Exception("TEasyDataSet.SetDataSource - Invalid DataSource");
  FMasterLink->SetDataSource(source);
}

const std::string& TEasyDataset::MasterFields() const { return FMasterLink->FieldNames(); }

void TEasyDataset::SetMasterFields(const std::string& value) { FMasterLink->SetFieldNames(value); }

// "([F] = value)" per master field, joined by "and"; a NULL master value
// asks for NULL. Values of text and date columns are quoted.
std::string TEasyDataset::MasterDetailText() {
  const std::vector<TField*>& masterFields = FMasterLink->Fields();
  if (!isTableOpened || !FMasterLink->Active() || masterFields.empty() || currentIndex < 0) return {};
  const std::vector<int32_t>& columns = DMHandle->IndexHeaders()[static_cast<size_t>(currentIndex)].indexFields;
  if (columns.size() < masterFields.size()) return {};
  for (size_t i = 0; i < masterFields.size(); ++i)
    if (TypeFamily(TableFieldType(columns[i])) != TypeFamily(masterFields[i]->DataType())) return {};
  std::string text;
  for (size_t i = 0; i < masterFields.size(); ++i) {
    const std::string name = TableFieldName(columns[i]);
    TField& master = *masterFields[i];
    std::string value = master.AsString();
    if (IsQuotedType(TableFieldType(columns[i]))) value = FilterLiteral(value);
    if (!master.IsNull() && value != "''") text += (i == 0 ? "([" : " and ([") + name + "] = " + value + ")";
    else text += i == 0 ? "([" + name + "] IS NULL )" : " and ([" + name + "] IS NULL)";
  }
  return text;
}

// The detail of one master shows exactly the master's key: text compares
// whole, so that a key is not taken for the start of a longer one.
void TEasyDataset::UpdateMasterDetailCondition() {
  const std::string text = MasterDetailText();
  FMasterDetailActive = false;
  if (text.empty()) return;
  PrepareParser(*MasterDetailParser, text, foNoPartialCompare);
  FMasterDetailActive = true;
}

void TEasyDataset::MasterChanged() {
  if (!Active()) return;
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  UpdateMasterDetailCondition();
  CreateVisibleRecordsList();
  First();
}

void TEasyDataset::MasterDisabled() {
  if (!Active()) return;
  TSessionLock lock(LockingSession());
  CheckBrowseMode();
  FMasterDetailActive = false;
  CreateVisibleRecordsList();
  First();
}

void TEasyDataset::DoOnNewRecord() {
  if (FMasterDetailActive && currentIndex >= 0) {
    const std::vector<TField*>& masterFields = FMasterLink->Fields();
    const std::vector<int32_t>& columns = DMHandle->IndexHeaders()[static_cast<size_t>(currentIndex)].indexFields;
    for (size_t i = 0; i < masterFields.size() && i < columns.size(); ++i)
      if (columns[i] >= 0) SetFieldValue(columns[i], ValueOfVariant(masterFields[i]->Value()));
  }
  TDataSet::DoOnNewRecord();
}
