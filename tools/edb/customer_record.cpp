// Storing a generated customer in the customer table.
#include "tools/edb/customer_record.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/storage/table/easy_data_manager.h"

// Turns one generated customer into a raw record and appends it to the table. Value i goes to
// field i, so the customer's values must follow the order and the types of the table's fields.
// Memo texts are only remembered in the loop, as writing them takes the number of a stored record.
void AppendCustomer(TEasyDataManager& table, const TCustomer& customer, uint32_t id) {
  const TRecordLayout& layout = table.Layout();
  std::vector<uint8_t> record(layout.recInfoBufferSize, 0);
  // Memo texts go to the BLOB store once the record exists.
  std::vector<std::pair<int, const std::string*>> memos;
  for (int i = 0; i < static_cast<int>(customer.size()); ++i) {
    const TFieldHeader& field = table.Fields()[i];
    uint8_t* slot = record.data() + layout.fieldOffsets[i];
    const TCustomerValue& value = customer[i];
    layout.SetNull(record.data(), i, std::holds_alternative<std::monostate>(value));
    if (const std::string* text = std::get_if<std::string>(&value)) {
      if (IsBlobType(field.Type)) {
        memos.emplace_back(i, text);
      } else {
        // At most Size - 1 bytes are copied, so a longer text is cut: with a Size of 21, 20 bytes
        // go in and the last keeps its zero.
        std::memcpy(slot, text->data(), std::min<size_t>(text->size(), field.Size - 1));
      }
    } else if (const TDayNumber* day = std::get_if<TDayNumber>(&value)) {
      std::memcpy(slot, &day->Value, sizeof day->Value);
    } else if (const double* amount = std::get_if<double>(&value)) {
      std::memcpy(slot, amount, sizeof *amount);
    }
  }
  layout.SetRecordID(record.data(), id);
  table.aaAddRecord(record.data(), -1);
  for (const auto& [fieldNo, text] : memos) table.aaWriteBLOBValue(*text, fieldNo, table.RecordCount() - 1);
}
