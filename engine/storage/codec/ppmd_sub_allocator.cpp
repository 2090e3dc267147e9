// The PPMd model's memory: free lists per block size, splitting of larger
// blocks, and the gluing of adjacent free blocks when a size runs short.
#include "engine/storage/codec/ppmd_sub_allocator.h"

#include <array>
#include <cstring>

namespace {

// The memory starts at this offset of the allocation so that offset 0 stays
// null and units are 4-byte aligned.
constexpr uint32_t kHeapStart = 4;

constexpr unsigned kUnitSize = TPpmdSubAllocator::kUnitSize;
constexpr unsigned kIndexCount = TPpmdSubAllocator::kIndexCount;

// Block sizes in units: 1-4 by one, 6-12 by two, 15-24 by three, 28-128 by four.
constexpr std::array<uint8_t, kIndexCount> MakeIndexToUnits() {
  std::array<uint8_t, kIndexCount> units{};
  unsigned nu = 0;
  for (unsigned i = 0; i < kIndexCount; ++i) {
    nu += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
    units[i] = static_cast<uint8_t>(nu);
  }
  return units;
}

constexpr std::array<uint8_t, kIndexCount> kIndexToUnits = MakeIndexToUnits();

// The smallest index whose blocks hold nu units, for nu = 1..128.
constexpr std::array<uint8_t, 128> MakeUnitsToIndex() {
  std::array<uint8_t, 128> index{};
  unsigned i = 0;
  for (unsigned nu = 1; nu <= 128; ++nu) {
    if (kIndexToUnits[i] < nu) ++i;
    index[nu - 1] = static_cast<uint8_t>(i);
  }
  return index;
}

constexpr std::array<uint8_t, 128> kUnitsToIndex = MakeUnitsToIndex();

static_assert(kIndexToUnits[kIndexCount - 1] == 128);

// A free block while the free blocks are glued: a stamp no block in use can
// show at its start, its size in units and a place in a doubly linked list.
constexpr uint16_t kFreeStamp = 0xFFFF;

struct [[gnu::may_alias]] TFreeBlock {
  uint16_t Stamp;
  uint16_t NU;
  uint32_t Next;
  uint32_t Prev;
};

static_assert(sizeof(TFreeBlock) == kUnitSize);

// The first four bytes of a block in a free list: the offset of the next one.
using TNextRef [[gnu::may_alias]] = uint32_t;

}  // namespace

TPpmdSubAllocator::TPpmdSubAllocator(uint32_t size)
    // one spare unit past the end heads the list of free blocks while gluing
    : FHeap(new uint8_t[kHeapStart + size + kUnitSize]), FSize(size) {
  std::memset(FHeap.get(), 0, kHeapStart);
  std::memset(FHeap.get() + kHeapStart + size, 0, kUnitSize);
  Reset();
}

unsigned TPpmdSubAllocator::UnitsToIndex(unsigned nu) { return kUnitsToIndex[nu - 1]; }

unsigned TPpmdSubAllocator::IndexToUnits(unsigned index) { return kIndexToUnits[index]; }

void TPpmdSubAllocator::Reset() {
  std::memset(FFreeList, 0, sizeof(FFreeList));
  FText = kHeapStart;
  FHiUnit = FText + FSize;
  FLoUnit = FUnitsStart = FHiUnit - FSize / 8 / kUnitSize * 7 * kUnitSize;
  FGlueCount = 0;
}

void TPpmdSubAllocator::InsertNode(uint32_t block, unsigned index) {
  *reinterpret_cast<TNextRef*>(Base() + block) = FFreeList[index];
  FFreeList[index] = block;
}

uint32_t TPpmdSubAllocator::RemoveNode(unsigned index) {
  const uint32_t block = FFreeList[index];
  FFreeList[index] = *reinterpret_cast<TNextRef*>(Base() + block);
  return block;
}

void TPpmdSubAllocator::SplitBlock(uint32_t block, unsigned oldIndex, unsigned newIndex) {
  unsigned diff = IndexToUnits(oldIndex) - IndexToUnits(newIndex);
  uint32_t rest = block + IndexToUnits(newIndex) * kUnitSize;
  unsigned i = UnitsToIndex(diff);
  if (IndexToUnits(i) != diff) {
    InsertNode(rest, --i);
    rest += IndexToUnits(i) * kUnitSize;
    diff -= IndexToUnits(i);
  }
  InsertNode(rest, UnitsToIndex(diff));
}

void TPpmdSubAllocator::GlueFreeBlocks() {
  auto block = [this](uint32_t ref) { return reinterpret_cast<TFreeBlock*>(Base() + ref); };
  const uint32_t head = kHeapStart + FSize;
  block(head)->Stamp = 0;
  block(head)->Next = block(head)->Prev = head;
  // The untouched area between the small blocks and the contexts is no free block.
  if (FLoUnit != FHiUnit) block(FLoUnit)->Stamp = 0;

  // Gather all free blocks into one list, each new one at its front.
  for (unsigned i = 0; i < kIndexCount; ++i) {
    while (FFreeList[i] != 0) {
      const uint32_t ref = RemoveNode(i);
      TFreeBlock* b = block(ref);
      b->Prev = head;
      b->Next = block(head)->Next;
      block(b->Next)->Prev = ref;
      block(head)->Next = ref;
      b->Stamp = kFreeStamp;
      b->NU = static_cast<uint16_t>(IndexToUnits(i));
    }
  }
  // Merge every block with the free blocks that follow it in memory.
  for (uint32_t ref = block(head)->Next; ref != head; ref = block(ref)->Next) {
    TFreeBlock* b = block(ref);
    for (;;) {
      TFreeBlock* next = block(ref + b->NU * kUnitSize);
      if (next->Stamp != kFreeStamp || b->NU + next->NU >= 0x10000) break;
      block(next->Prev)->Next = next->Next;
      block(next->Next)->Prev = next->Prev;
      b->NU = static_cast<uint16_t>(b->NU + next->NU);
    }
  }
  // Hand the merged blocks back to the free lists, cut into valid sizes.
  for (uint32_t ref; (ref = block(head)->Next) != head;) {
    TFreeBlock* b = block(ref);
    block(b->Prev)->Next = b->Next;
    block(b->Next)->Prev = b->Prev;
    unsigned nu = b->NU;
    for (; nu > 128; nu -= 128, ref += 128 * kUnitSize) InsertNode(ref, kIndexCount - 1);
    unsigned i = UnitsToIndex(nu);
    if (IndexToUnits(i) != nu) {
      const unsigned k = nu - IndexToUnits(--i);
      InsertNode(ref + (nu - k) * kUnitSize, k - 1);
    }
    InsertNode(ref, i);
  }
}

uint32_t TPpmdSubAllocator::AllocUnitsRare(unsigned index) {
  if (FGlueCount == 0) {
    FGlueCount = 255;
    GlueFreeBlocks();
    if (FFreeList[index] != 0) return RemoveNode(index);
  }
  unsigned i = index;
  do {
    if (++i == kIndexCount) {
      // No larger free block: take the units from the top of the text area.
      --FGlueCount;
      const uint32_t bytes = IndexToUnits(index) * kUnitSize;
      if (FUnitsStart - FText <= bytes) return 0;
      FUnitsStart -= bytes;
      return FUnitsStart;
    }
  } while (FFreeList[i] == 0);
  const uint32_t block = RemoveNode(i);
  SplitBlock(block, i, index);
  return block;
}

uint32_t TPpmdSubAllocator::AllocContext() {
  if (FHiUnit != FLoUnit) return FHiUnit -= kUnitSize;
  if (FFreeList[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

uint32_t TPpmdSubAllocator::AllocUnits(unsigned index) {
  if (FFreeList[index] != 0) return RemoveNode(index);
  const uint32_t bytes = IndexToUnits(index) * kUnitSize;
  if (bytes <= FHiUnit - FLoUnit) {
    const uint32_t block = FLoUnit;
    FLoUnit += bytes;
    return block;
  }
  return AllocUnitsRare(index);
}

uint32_t TPpmdSubAllocator::ExpandUnits(uint32_t block, unsigned oldNU) {
  const unsigned oldIndex = UnitsToIndex(oldNU);
  if (oldIndex == UnitsToIndex(oldNU + 1)) return block;
  const uint32_t moved = AllocUnits(oldIndex + 1);
  if (moved != 0) {
    std::memcpy(Base() + moved, Base() + block, oldNU * kUnitSize);
    InsertNode(block, oldIndex);
  }
  return moved;
}

uint32_t TPpmdSubAllocator::ShrinkUnits(uint32_t block, unsigned oldNU, unsigned newNU) {
  const unsigned oldIndex = UnitsToIndex(oldNU);
  const unsigned newIndex = UnitsToIndex(newNU);
  if (oldIndex == newIndex) return block;
  if (FFreeList[newIndex] != 0) {
    const uint32_t moved = RemoveNode(newIndex);
    std::memcpy(Base() + moved, Base() + block, newNU * kUnitSize);
    InsertNode(block, oldIndex);
    return moved;
  }
  SplitBlock(block, oldIndex, newIndex);
  return block;
}

void TPpmdSubAllocator::FreeUnits(uint32_t block, unsigned nu) { InsertNode(block, UnitsToIndex(nu)); }

bool TPpmdSubAllocator::AppendText(uint8_t symbol) {
  Base()[FText++] = symbol;
  return FText < FUnitsStart;
}
