// Reading and writing a table's index file.
#include "engine/storage/index_file.h"

#include <cstring>

#include "engine/storage/abstract_file.h"

namespace {

// A counter that differs from the table's: the table's counter only grows.
int32_t StaleState(int32_t state) { return static_cast<int32_t>(static_cast<uint32_t>(state) - 1); }

// State goes at byte 0, count at 4 and version at 8, in host byte order. The resize also cuts off
// anything longer already in the buffer, so this must run before the definitions are appended.
void AppendHeader(std::vector<uint8_t>& out, int32_t state, int32_t count, double version) {
  out.resize(kIndexFileHeaderSize);
  std::memcpy(out.data(), &state, 4);
  std::memcpy(out.data() + 4, &count, 4);
  std::memcpy(out.data() + 8, &version, 8);
}

}  // namespace

// Each early return hands back what was established so far. Test DefinitionsValid before using
// Headers, which may hold part of the list after a failed decode, and OrdersValid before using
// Orders.
TIndexFileContents ReadIndexFile(TAbstractFile& file, const TableHeaderType& table,
                                 const std::vector<TFieldHeader>& fields, bool withOrders) {
  TIndexFileContents contents;
  const int64_t size = file.GetSize();
  if (size < kIndexFileHeaderSize) return contents;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.SetPosition(0);
  if (file.Read(bytes.data(), size) != size) return contents;
  int32_t state = 0, count = 0;
  std::memcpy(&state, bytes.data(), 4);
  std::memcpy(&count, bytes.data() + 4, 4);
  if (count <= 0) return contents;

  const uint8_t* pos = bytes.data() + kIndexFileHeaderSize;
  const uint8_t* const end = bytes.data() + bytes.size();
  for (int32_t i = 0; i < count; ++i) {
    IndexHeaderType header;
    if (!DecodeIndexHeader(pos, end, table.version, fields, header)) return contents;
    if (header.indexName[0] == '@') ++contents.AutoIndexCount;
    contents.Headers.push_back(std::move(header));
  }
  contents.DefinitionsValid = true;
  // The definitions stay usable when the state differs; only the orders depend on the records as
  // they were when saved.
  if (!withOrders || state != table.state) return contents;

  const int64_t recordCount = table.recordCount;
  // Two indexes over 3 records need 2 * 3 * 4 = 24 bytes. Checking the total here keeps the copies
  // below inside the buffer.
  if (static_cast<int64_t>(end - pos) < static_cast<int64_t>(count) * recordCount * 4) return contents;
  for (int32_t i = 0; i < count; ++i) {
    TIndexOrder order(static_cast<size_t>(recordCount));
    if (!order.empty()) std::memcpy(order.data(), pos, order.size() * 4);
    pos += order.size() * 4;
    // One bad order discards them all, so Orders never holds a partial set.
    if (!IsPermutation(order, recordCount)) {
      contents.Orders.clear();
      return contents;
    }
    contents.Orders.push_back(std::move(order));
  }
  contents.OrdersValid = true;
  return contents;
}

void WriteIndexFile(TAbstractFile& file, const TableHeaderType& table, const std::vector<IndexHeaderType>& headers,
                    const std::vector<TIndexOrder>& orders) {
  std::vector<uint8_t> bytes;
  int32_t count = 0;
  for (const IndexHeaderType& header : headers) count += header.Temporary() ? 0 : 1;
  AppendHeader(bytes, StaleState(table.state), count, table.version);
  for (const IndexHeaderType& header : headers)
    if (!header.Temporary()) AppendIndexHeader(bytes, header, table.version);
  if (table.recordCount > 0) {
    // No order lengths are stored: the reader takes recordCount entries for each index, so every
    // order written must have exactly that size.
    for (size_t i = 0; i < headers.size(); ++i) {
      if (headers[i].Temporary()) continue;
      const auto* data = reinterpret_cast<const uint8_t*>(orders[i].data());
      bytes.insert(bytes.end(), data, data + orders[i].size() * 4);
    }
  }
  file.SetPosition(0);
  // These bytes carry the stale state. The true state is written only after the flush, so an
  // interrupted save leaves a file whose orders are refused.
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (file.GetSize() != static_cast<int64_t>(bytes.size())) file.SetSize(static_cast<int64_t>(bytes.size()));
  file.FlushBuffers();
  file.SetPosition(0);
  file.WriteBuffer(&table.state, sizeof table.state);
}

void MarkIndexFileStale(TAbstractFile& file, int32_t state) {
  // A file too short for a header is already rejected by ReadIndexFile.
  if (file.GetSize() < kIndexFileHeaderSize) return;
  const int32_t stale = StaleState(state);
  file.SetPosition(0);
  file.WriteBuffer(&stale, sizeof stale);
  file.FlushBuffers();
}
