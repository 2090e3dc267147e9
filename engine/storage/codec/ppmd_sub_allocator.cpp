// The PPMd model's memory: the gap between states and contexts, free lists
// per block size, splitting of larger blocks and the reserve.
#include "engine/storage/codec/ppmd_sub_allocator.h"

#include <array>
#include <cstring>

namespace {

// The units start at this offset of the allocation so that offset 0 stays
// null; units are 4-byte aligned.
constexpr uint32_t kHeapStart = 4;

constexpr unsigned kUnitSize = TPpmdSubAllocator::kUnitSize;
constexpr unsigned kIndexCount = TPpmdSubAllocator::kIndexCount;
constexpr unsigned kMaxUnits = TPpmdSubAllocator::kMaxUnits;

// The reserve: the first 128 blocks of 128 units.
constexpr uint32_t kReserveUnits = kMaxUnits * kMaxUnits;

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
constexpr std::array<uint8_t, kMaxUnits> MakeUnitsToIndex() {
  std::array<uint8_t, kMaxUnits> index{};
  unsigned i = 0;
  for (unsigned nu = 1; nu <= kMaxUnits; ++nu) {
    if (kIndexToUnits[i] < nu) ++i;
    index[nu - 1] = static_cast<uint8_t>(i);
  }
  return index;
}

constexpr std::array<uint8_t, kMaxUnits> kUnitsToIndex = MakeUnitsToIndex();

static_assert(kIndexToUnits[kIndexCount - 1] == kMaxUnits);

unsigned UnitsToIndex(unsigned nu) { return kUnitsToIndex[nu - 1]; }
unsigned IndexToUnits(unsigned index) { return kIndexToUnits[index]; }

// The first four bytes of a block in a free list: the offset of the next one.
using TNextRef [[gnu::may_alias]] = uint32_t;

}  // namespace

TPpmdSubAllocator::TPpmdSubAllocator(unsigned memoryMB)
    : FHeap(new uint8_t[kHeapStart + (size_t{memoryMB} << 20)]),
      FUnitCount(static_cast<uint32_t>((size_t{memoryMB} << 20) / kUnitSize)) {
  Reset();
}

uint32_t TPpmdSubAllocator::UnitAt(uint32_t unit) const { return kHeapStart + unit * kUnitSize; }

void TPpmdSubAllocator::Reset() {
  std::memset(FFreeList, 0, sizeof(FFreeList));
  FLoUnit = kReserveUnits;
  FHiUnit = FUnitCount;
  FReserveReleased = false;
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

// Frees the part of a block of size oldIndex past its first newIndex-sized
// part: as one block when that is a block size, else as the largest block
// size below it and the (one to three units of) rest.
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

void TPpmdSubAllocator::ReleaseReserve() {
  FReserveReleased = true;
  for (uint32_t unit = 0; unit < kReserveUnits; unit += kMaxUnits) InsertNode(UnitAt(unit), kIndexCount - 1);
}

uint32_t TPpmdSubAllocator::AllocContext() {
  if (FHiUnit != FLoUnit) return UnitAt(--FHiUnit);
  return AllocUnits(1);
}

uint32_t TPpmdSubAllocator::AllocUnits(unsigned nu) {
  const unsigned index = UnitsToIndex(nu);
  if (FFreeList[index] != 0) return RemoveNode(index);
  if (FLoUnit + IndexToUnits(index) <= FHiUnit) {
    const uint32_t block = UnitAt(FLoUnit);
    FLoUnit += IndexToUnits(index);
    return block;
  }
  if (!FReserveReleased) ReleaseReserve();
  // A larger free block, split; the list of this size was looked at above.
  for (unsigned i = index + 1; i < kIndexCount; ++i) {
    if (FFreeList[i] == 0) continue;
    const uint32_t block = RemoveNode(i);
    SplitBlock(block, i, index);
    return block;
  }
  return 0;
}

uint32_t TPpmdSubAllocator::ExpandUnits(uint32_t block, unsigned nu) {
  const unsigned oldIndex = UnitsToIndex(nu);
  if (oldIndex == UnitsToIndex(nu + 1)) return block;
  const uint32_t moved = AllocUnits(nu + 1);
  if (moved != 0) {
    std::memcpy(Base() + moved, Base() + block, nu * kUnitSize);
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
