// TRudeVivor's AddRecords: the rows of another dataset stored in the open
// table, appended, or matched with its records by the current index's key:
// a matched record is updated (its other columns kept) or replaced (its
// other columns cleared). The table is never emptied first: a row that
// cannot be stored costs nothing that was there.
#include "engine/access/easy_session.h"
#include "engine/access/rude_vivor.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/table/easy_data_manager.h"
#include "platform/sys/exception.h"

namespace {

const std::string kAddRecordsError = "Error in TEasyDataset.InternalAddRecords - ";

}  // namespace

std::vector<std::string> TRudeVivor::CurrentKeyFields() {
  const int indexNo = CurrentIndexNo();
  if (indexNo < 0) return {};
  const IndexHeaderType& header = DataManager()->IndexHeaders()[static_cast<size_t>(indexNo)];
  return SplitColumnList(IndexDefOf(header, DataManager()->Fields(), DataManager()->TableHeader().sequenceName).Fields);
}

bool TRudeVivor::AddRecords(TDataSet& dataset, TAddRecordsMode mode, std::string& log) {
  if (!Active()) throw Exception(kAddRecordsError + "table is not opened.");
  CheckBrowseMode();
  TSessionLock lock(LockingSession());
  // The columns of the same name; new records get record IDs of their own.
  std::vector<std::pair<TField*, TField*>> columns;  // this table's, the dataset's
  for (int i = 0; i < FieldCount(); ++i) {
    TField& field = Fields(i);
    if (field.FieldKind != fkData || field.DataType() == ftAutoInc) continue;
    if (TField* source = dataset.FindField(field.FieldName)) columns.emplace_back(&field, source);
  }
  std::vector<std::string> keyFields;
  std::string keyList;
  if (mode != arAppend) {
    keyFields = CurrentKeyFields();
    if (keyFields.empty()) throw Exception(kAddRecordsError + "the current index has no key to match records by.");
    for (const std::string& name : keyFields) {
      if (!FindField(name) || !dataset.FindField(name))
        throw Exception(kAddRecordsError + "key field \"" + name + "\" is not in both datasets.");
      keyList += (keyList.empty() ? "" : ";") + name;
    }
  }
  bool complete = true;
  int64_t rowNo = 0;
  for (dataset.First(); !dataset.Eof(); dataset.Next(), ++rowNo) {
    try {
      bool found = false;
      if (!keyFields.empty()) {
        std::vector<TVariant> key;
        for (const std::string& name : keyFields) key.push_back(dataset.FieldByName(name).Value());
        found = Locate(keyList, key, 0);
      }
      if (mode == arUpdate && !found) continue;
      if (found) Edit();
      else Append();
      if (found && mode == arReplace) {
        for (int i = 0; i < FieldCount(); ++i)
          if (Fields(i).FieldKind == fkData && Fields(i).DataType() != ftAutoInc) Fields(i).Clear();
      }
      for (const auto& [target, source] : columns) target->SetValue(source->Value());
      Post();
    } catch (const std::exception& e) {
      if (State() != dsBrowse) Cancel();
      log += kAddRecordsError + "record #" + std::to_string(rowNo) + ": " + e.what() + "\r\n";
      complete = false;
    }
  }
  return complete;
}
