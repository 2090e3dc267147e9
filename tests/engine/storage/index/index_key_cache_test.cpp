// The sort-key cache of an index: the keys an order's build hands over serve
// without reading a record, and every key held stays the key of the record
// now at that number through additions, changes, deletions (the last record
// moving into the gap) and the compaction of replaced keys.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_key.h"
#include "engine/storage/index/index_key_cache.h"
#include "engine/storage/index/index_order.h"
#include "tests/support/pinned_locale.h"

namespace {

const std::vector<TFieldHeader> kFields = {{"NAME", ftString, 21}};

class TIndexKeyCacheTest : public ::testing::Test {
protected:
  TIndexKeyCacheTest() {
    table.fieldCount = 1;
    layout = ComputeRecordLayout(table, kFields);
    index = MakeIndexHeader({"ByName", "NAME", 0}, table, kFields, {});
  }

  std::vector<uint8_t> Image(const std::string& name) const {
    std::vector<uint8_t> image(static_cast<size_t>(layout.recInfoBufferSize), 0);
    std::memcpy(image.data() + layout.fieldOffsets[0], name.data(), name.size());
    return image;
  }
  void Add(const std::string& name) { records.push_back(Image(name)); }

  // Every record's key as the cache gives it, against the key of its image.
  void ExpectExact(TIndexKeyCache& keys) {
    for (size_t r = 0; r < records.size(); ++r)
      EXPECT_EQ(keys.KeyOf(static_cast<int64_t>(r)), keys.KeyOfImage(records[r].data())) << "record " << r;
  }

  TPinnedLocale locale{"en_US.UTF-8"};
  TableHeaderType table;
  TRecordLayout layout;
  IndexHeaderType index;
  std::vector<std::vector<uint8_t>> records;
  int reads = 0;
  TRecordSource source = [this](int64_t recNo) {
    ++reads;
    return records[static_cast<size_t>(recNo)].data();
  };
  TRecordScan scan = [this](const TRecordVisitor& visit) {
    for (size_t r = 0; r < records.size(); ++r) visit(static_cast<int64_t>(r), records[r].data());
  };
};

TEST_F(TIndexKeyCacheTest, TheBuildHandsOverEveryKey) {
  for (const char* name : {"Dora", "ana", "Bruno", "Carla", "Ana"}) Add(name);
  const TIndexKeyComparer key(index, kFields, layout);
  TIndexKeyCache keys(key, source);
  TIndexOrder order;
  BuildOrder(order, static_cast<int64_t>(records.size()), key, scan, keys);
  ExpectExact(keys);
  EXPECT_EQ(reads, 0);
  // Searching the order compares the keys held.
  EXPECT_EQ(LowerBound(order, keys.KeyOfImage(Image("Carla").data()), keys), 3);
  EXPECT_EQ(reads, 0);
}

TEST_F(TIndexKeyCacheTest, KeysStayExactThroughEveryChange) {
  for (int i = 0; i < 6; ++i) Add("N" + std::to_string(i));
  const TIndexKeyComparer key(index, kFields, layout);
  TIndexKeyCache keys(key, source);
  TIndexOrder order;
  BuildOrder(order, static_cast<int64_t>(records.size()), key, scan, keys);

  records[2] = Image("changed");
  keys.RecordUpdated(2, records[2].data());
  ExpectExact(keys);

  // The last record moves into the gap, with its key.
  keys.RecordDeleted(1, 5);
  records[1] = records[5];
  records.pop_back();
  ExpectExact(keys);

  Add("new");
  keys.RecordAdded(5);
  reads = 0;
  ExpectExact(keys);
  EXPECT_EQ(reads, 1);  // only the added record is read

  // Deleting the last record itself.
  keys.RecordDeleted(5, 5);
  records.pop_back();
  ExpectExact(keys);

  // Many changes leave many replaced keys behind, which are dropped.
  for (int i = 0; i < 2000; ++i) {
    const size_t r = static_cast<size_t>(i) % records.size();
    records[r] = Image("value " + std::to_string(i));
    keys.RecordUpdated(static_cast<int64_t>(r), records[r].data());
  }
  reads = 0;
  ExpectExact(keys);
  EXPECT_EQ(reads, 0);

  keys.Cleared();
  records.clear();
  Add("again");
  ExpectExact(keys);
}

}  // namespace
