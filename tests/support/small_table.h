// The small table the storage tests share: a number, a name (an empty name is
// null) and an amount, with helpers to build and read back its records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/table/easy_data_manager.h"
#include "tests/support/file_bytes.h"

inline const std::vector<TFieldDef> kCustomerFields = {
    {"CODIGO", ftInteger, 0, true}, {"NOME", ftString, 20, false}, {"VALOR", ftCurrency, 0, false}};

inline TBytes CustomerRecord(const TEasyDataManager& table, uint32_t id, int32_t code, const std::string& name,
                             double amount) {
  const TRecordLayout& layout = table.Layout();
  TBytes record(layout.recInfoBufferSize, 0);
  std::memcpy(&record[layout.fieldOffsets[0]], &code, 4);
  std::memcpy(&record[layout.fieldOffsets[1]], name.data(), std::min<size_t>(name.size(), 20));
  std::memcpy(&record[layout.fieldOffsets[2]], &amount, 8);
  layout.SetNull(record.data(), 1, name.empty());
  layout.SetRecordID(record.data(), id);
  return record;
}

inline TBytes ReadBack(TEasyDataManager& table, int64_t recNo) {
  TBytes record(table.Layout().recInfoBufferSize);
  table.ReadRecord(recNo, record.data());
  return record;
}

inline std::string NameOf(const TEasyDataManager& table, const TBytes& record) {
  return reinterpret_cast<const char*>(&record[table.Layout().fieldOffsets[1]]);
}
