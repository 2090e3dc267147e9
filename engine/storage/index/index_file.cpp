// Reading and writing a table's index file.
#include "engine/storage/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/files/abstract_file.h"
#include "engine/storage/record/write_batch.h"

namespace {

// A counter that differs from the table's: the table's counter only grows.
int32_t StaleState(int32_t state) { return static_cast<int32_t>(static_cast<uint32_t>(state) - 1); }

void AppendHeader(std::vector<uint8_t>& out, int32_t state, int32_t count, double version) {
  out.resize(kIndexFileHeaderSize);
  std::memcpy(out.data(), &state, 4);
  std::memcpy(out.data() + 4, &count, 4);
  std::memcpy(out.data() + 8, &version, 8);
}

// Reads count definitions from the file's bytes [kIndexFileHeaderSize,
// end); false when they do not all decode within them. ordersAt receives
// where the last one ends.
bool ReadDefinitions(TAbstractFile& file, int64_t end, int32_t count, const TableHeaderType& table,
                     const std::vector<TFieldHeader>& fields, TIndexFileContents& contents, int64_t& ordersAt) {
  contents.Headers.clear();
  contents.AutoIndexCount = 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(end - kIndexFileHeaderSize));
  file.SetPosition(kIndexFileHeaderSize);
  if (file.Read(bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size())) return false;
  const uint8_t* pos = bytes.data();
  for (int32_t i = 0; i < count; ++i) {
    IndexHeaderType header;
    if (!DecodeIndexHeader(pos, bytes.data() + bytes.size(), table.version, fields, header)) return false;
    if (header.indexName[0] == '@') ++contents.AutoIndexCount;
    contents.Headers.push_back(std::move(header));
  }
  ordersAt = kIndexFileHeaderSize + (pos - bytes.data());
  return true;
}

// Whether the file already holds the definitions of image (its header and
// definitions, the counter aside): rewriting them then changes no byte of
// them, wherever the writing stops.
bool SameDefinitions(TAbstractFile& file, const std::vector<uint8_t>& image) {
  const auto size = static_cast<int64_t>(image.size());
  if (file.GetSize() < size) return false;
  std::vector<uint8_t> held(image.size());
  file.SetPosition(0);
  return file.Read(held.data(), size) == size && std::equal(held.begin() + 4, held.end(), image.begin() + 4);
}

}  // namespace

TIndexFileContents ReadIndexFile(TAbstractFile& file, const TableHeaderType& table,
                                 const std::vector<TFieldHeader>& fields, bool withOrders) {
  TIndexFileContents contents;
  const int64_t size = file.GetSize();
  if (size < kIndexFileHeaderSize) return contents;
  uint8_t header[kIndexFileHeaderSize];
  file.SetPosition(0);
  if (file.Read(header, kIndexFileHeaderSize) != kIndexFileHeaderSize) return contents;
  int32_t state = 0, count = 0;
  std::memcpy(&state, header, 4);
  std::memcpy(&count, header + 4, 4);
  if (count <= 0) return contents;

  int64_t ordersAt = 0;
  if (!withOrders || state != table.state) {
    contents.DefinitionsValid = ReadDefinitions(file, size, count, table, fields, contents, ordersAt);
    return contents;
  }
  // Current orders fill the end of the file, one after the other: the
  // definitions before them are read alone, and each order straight into
  // its own memory. A file laid out otherwise has its definitions read from
  // all of its bytes, and no order trusted.
  const int64_t recordCount = table.recordCount;
  const int64_t orderSize = recordCount * 4;
  const bool ordersFit = orderSize == 0 || count <= (size - kIndexFileHeaderSize) / orderSize;
  const int64_t definitionsEnd = ordersFit ? size - count * orderSize : 0;
  const bool laidOut = ordersFit &&
                       ReadDefinitions(file, definitionsEnd, count, table, fields, contents, ordersAt) &&
                       ordersAt == definitionsEnd;
  if (!laidOut) {
    contents.DefinitionsValid = ReadDefinitions(file, size, count, table, fields, contents, ordersAt);
    return contents;
  }
  contents.DefinitionsValid = true;
  file.SetPosition(ordersAt);
  for (int32_t i = 0; i < count; ++i) {
    TIndexOrder order(static_cast<size_t>(recordCount));
    const int64_t bytes = static_cast<int64_t>(order.size()) * 4;
    if (file.Read(order.data(), bytes) != bytes || !IsPermutation(order, recordCount)) {
      contents.Orders.clear();
      return contents;
    }
    contents.Orders.push_back(std::move(order));
  }
  contents.OrdersValid = true;
  return contents;
}

void WriteIndexFile(TFileWriteBatch& batch, TAbstractFile& file, const TableHeaderType& table,
                    const std::vector<IndexHeaderType>& headers, const std::vector<TIndexOrder>& orders) {
  std::vector<uint8_t> bytes;
  int32_t count = 0;
  for (const IndexHeaderType& header : headers) count += header.Temporary() ? 0 : 1;
  AppendHeader(bytes, StaleState(table.state), count, table.version);
  for (const IndexHeaderType& header : headers)
    if (!header.Temporary()) AppendIndexHeader(bytes, header, table.version);
  if (!SameDefinitions(file, bytes)) batch.RequireJournal();
  if (table.recordCount > 0) {
    for (size_t i = 0; i < headers.size(); ++i) {
      if (headers[i].Temporary()) continue;
      const auto* data = reinterpret_cast<const uint8_t*>(orders[i].data());
      bytes.insert(bytes.end(), data, data + orders[i].size() * 4);
    }
  }
  batch.Write(file, 0, bytes.data(), static_cast<int64_t>(bytes.size()));
  batch.SetSize(file, static_cast<int64_t>(bytes.size()));
  batch.Write(file, 0, &table.state, sizeof table.state);
}

void MarkIndexFileStale(TAbstractFile& file, int32_t state) {
  if (file.GetSize() < kIndexFileHeaderSize) return;
  const int32_t stale = StaleState(state);
  file.SetPosition(0);
  file.WriteBuffer(&stale, sizeof stale);
  file.FlushBuffers();
}
