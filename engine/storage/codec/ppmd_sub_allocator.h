// The PPMd model's memory: one block of whole megabytes, allocated once, cut
// into 12-byte units handed out in 38 block sizes (1 to 128 units). Its first
// 16 384 units are a reserve, left alone until an allocation would fail
// otherwise; the rest is an untouched gap from which blocks of states are
// carved at the bottom and contexts at the top. Freed blocks go to one free
// list per size and are never merged again. Nothing here ever grows: when an
// allocation fails the model starts afresh. The coded stream depends on when
// that happens, so this bookkeeping is part of the format. Everything is
// addressed by 32-bit offsets from the start of the block; offset 0 is never
// handed out and serves as null.
#pragma once

#include <cstdint>
#include <memory>

class TPpmdSubAllocator {
public:
  static constexpr unsigned kUnitSize = 12;
  static constexpr unsigned kIndexCount = 38;
  static constexpr unsigned kMaxUnits = 128;

  // memoryMB: 1..256.
  explicit TPpmdSubAllocator(unsigned memoryMB);

  // Frees everything: no units in use, the reserve untouched.
  void Reset();

  uint8_t* Base() { return FHeap.get(); }

  // Each returns the offset of the block, or 0 when the memory is exhausted.
  // nu: 1..128 units.
  uint32_t AllocContext();
  uint32_t AllocUnits(unsigned nu);
  // Moves a block of nu units to one of nu + 1 units when that needs a
  // larger block size; the old block is freed, or kept when this fails.
  uint32_t ExpandUnits(uint32_t block, unsigned nu);
  // Gives back the tail of a block of oldNU units, keeping newNU.
  uint32_t ShrinkUnits(uint32_t block, unsigned oldNU, unsigned newNU);
  void FreeUnits(uint32_t block, unsigned nu);

private:
  uint32_t UnitAt(uint32_t unit) const;
  void InsertNode(uint32_t block, unsigned index);
  uint32_t RemoveNode(unsigned index);
  void SplitBlock(uint32_t block, unsigned oldIndex, unsigned newIndex);
  void ReleaseReserve();

  std::unique_ptr<uint8_t[]> FHeap;
  uint32_t FUnitCount;
  uint32_t FFreeList[kIndexCount];
  uint32_t FLoUnit = 0;
  uint32_t FHiUnit = 0;
  bool FReserveReleased = false;
};
