// TaaRecordsArray: the record cache of a table. Records are held in pages,
// each a run of consecutive records (page k holds records from k times the
// page capacity onwards); a page to reuse is chosen by recent use. A page's
// memory is taken when it is first used, and is not cleared: only the records
// loaded into it are ever read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sys/environment.h"

class TaaRecordsArray {
public:
  // Fills count records from firstRecNo into dest.
  using TPageLoader = std::function<void(int64_t firstRecNo, int64_t count, uint8_t* dest)>;

  // The environment's clock tells how long a page has been idle.
  TaaRecordsArray(int32_t pageCount, int32_t pageCapacity, int32_t recordLength,
                  const TEnvironment& env = SystemEnvironment());

  // The cached image of a record; the page holding it is loaded first when
  // needed (records from recordCount on are not loaded).
  const uint8_t* GetRecord(int64_t recNo, int64_t recordCount, const TPageLoader& loader);
  // The cached image of a record, or null when its page is not cached.
  const uint8_t* FindRecord(int64_t recNo) const;
  // Puts a record's new image into its page when that page is cached; a
  // record right after the cached run extends it.
  void StoreRecord(int64_t recNo, const uint8_t* image);
  // Forgets records from recordCount on.
  void Truncate(int64_t recordCount);
  void Clear();

  int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
  int32_t PageCapacity() const { return FPageCapacity; }
  // Records the pages can hold together.
  int64_t Capacity() const { return static_cast<int64_t>(PageCount()) * FPageCapacity; }

private:
  struct TRecordsPage {
    int64_t PageNo = -1;  // -1: empty slot
    int64_t Count = 0;    // records held from the page's first record
    uint64_t LastUse = 0;
    uint64_t UseCount = 0;
    std::unique_ptr<uint8_t[]> Data;  // room for a page of records
  };

  TRecordsPage* FindPage(int64_t pageNo);
  TRecordsPage& GetPageToUse();
  void Touch(TRecordsPage& page);

  std::vector<TRecordsPage> FPages;
  int32_t FPageCapacity;
  int32_t FRecordLength;
  const TEnvironment& FEnv;
};
