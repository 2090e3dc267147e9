// The record cache: pages of consecutive records, reused by recent use.
#include "engine/storage/record/record_cache.h"

#include <algorithm>
#include <cstring>

namespace {

// A page used within this many milliseconds is not taken while an idle one
// can be.
constexpr uint64_t kIdleMs = 100;

}  // namespace

// At least one page of one record is kept, since GetPageToUse must find a page and record numbers
// are divided by the capacity.
TaaRecordsArray::TaaRecordsArray(int32_t pageCount, int32_t pageCapacity, int32_t recordLength,
                                 const TEnvironment& env)
    : FPages(static_cast<size_t>(std::max(pageCount, 1))),
      FPageCapacity(std::max(pageCapacity, 1)),
      FRecordLength(recordLength),
      FEnv(env) {}

TaaRecordsArray::TRecordsPage* TaaRecordsArray::FindPage(int64_t pageNo) {
  for (TRecordsPage& page : FPages)
    if (page.PageNo == pageNo) return &page;
  return nullptr;
}

// An empty slot; else the least recently used of the pages idle for a while;
// else the least used.
TaaRecordsArray::TRecordsPage& TaaRecordsArray::GetPageToUse() {
  for (TRecordsPage& page : FPages)
    if (page.PageNo < 0) return page;
  const uint64_t now = FEnv.TickCount();
  TRecordsPage* best = nullptr;
  // At time 1000, pages last used at 850 and 880 count as idle and one used at 950 does not; the
  // page from 850 is taken.
  for (TRecordsPage& page : FPages)
    if (now - page.LastUse > kIdleMs && (!best || page.LastUse < best->LastUse)) best = &page;
  if (best) return *best;
  // UseCount restarts when a page is loaded, so this compares uses since loading, not over the
  // life of the slot.
  return *std::min_element(FPages.begin(), FPages.end(),
                           [](const TRecordsPage& a, const TRecordsPage& b) { return a.UseCount < b.UseCount; });
}

void TaaRecordsArray::Touch(TRecordsPage& page) {
  page.LastUse = FEnv.TickCount();
  ++page.UseCount;
}

const uint8_t* TaaRecordsArray::GetRecord(int64_t recNo, int64_t recordCount, const TPageLoader& loader) {
  if (recNo < 0 || recNo >= recordCount) return nullptr;
  const int64_t pageNo = recNo / FPageCapacity;
  const int64_t first = pageNo * FPageCapacity;
  TRecordsPage* page = FindPage(pageNo);
  // A page loaded when the table was shorter may lack the record. With capacity 10, page 2 with
  // Count 3 holds records 20 to 22, so asking for 24 loads it again in the same slot.
  if (!page || recNo >= first + page->Count) {
    if (!page) page = &GetPageToUse();
    page->PageNo = pageNo;
    page->UseCount = 0;
    page->Count = std::min<int64_t>(FPageCapacity, recordCount - first);
    // The buffer has room for a full page whatever Count is, so it can be reused for any other
    // page.
    if (!page->Data)
      page->Data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FPageCapacity) * FRecordLength);
    try {
      loader(first, page->Count, page->Data.get());
    } catch (...) {
      // The buffer may be partly overwritten by now, so the slot is marked empty and no lookup can
      // return its contents.
      page->PageNo = -1;
      throw;
    }
  }
  Touch(*page);
  // The pointer leads into the page and holds only until that page is reused or cleared.
  return page->Data.get() + (recNo - first) * FRecordLength;
}

const uint8_t* TaaRecordsArray::FindRecord(int64_t recNo) const {
  const int64_t pageNo = recNo / FPageCapacity;
  for (const TRecordsPage& page : FPages)
    if (page.PageNo == pageNo && recNo - pageNo * FPageCapacity < page.Count)
      return page.Data.get() + (recNo - pageNo * FPageCapacity) * FRecordLength;
  return nullptr;
}

void TaaRecordsArray::StoreRecord(int64_t recNo, const uint8_t* image) {
  const int64_t pageNo = recNo / FPageCapacity;
  TRecordsPage* page = FindPage(pageNo);
  const int64_t slot = recNo - pageNo * FPageCapacity;
  // A slot beyond Count would leave records in between that were never loaded, so such an image is
  // not cached.
  if (!page || slot > page->Count) return;
  if (slot == page->Count) ++page->Count;
  std::memcpy(page->Data.get() + slot * FRecordLength, image, FRecordLength);
}

void TaaRecordsArray::Truncate(int64_t recordCount) {
  for (TRecordsPage& page : FPages) {
    if (page.PageNo < 0) continue;
    // With capacity 10 and 23 records left, page 2 keeps at most 3 records, while page 3 comes to
    // -7, is clamped to 0 and becomes an empty slot that keeps its buffer.
    page.Count = std::clamp<int64_t>(recordCount - page.PageNo * FPageCapacity, 0, page.Count);
    if (page.Count == 0) page.PageNo = -1;
  }
}

void TaaRecordsArray::Clear() {
  for (TRecordsPage& page : FPages) {
    page.PageNo = -1;
    page.Count = 0;
    page.Data.reset();
  }
}
