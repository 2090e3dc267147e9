// The PPMd model's memory: one block of fixed size, allocated once. Its
// bottom eighth holds the text of recent symbols, growing upwards; the rest
// is 12-byte units handed out in 38 block sizes (1 to 128 units), small
// blocks from the bottom of the free area, contexts from its top, freed
// blocks kept in one free list per size. Nothing here ever grows: when the
// memory is exhausted the model starts afresh. Everything is addressed by
// 32-bit offsets from the start of the block; offset 0 is never handed out
// and serves as null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TPpmdSubAllocator {
public:
  static constexpr unsigned kUnitSize = 12;
  static constexpr unsigned kIndexCount = 38;

  // size: the model memory in bytes (a multiple of 4).
  explicit TPpmdSubAllocator(uint32_t size);

  // Frees everything: no text, no units in use.
  void Reset();

  uint8_t* Base() { return FHeap.get(); }

  // The block-size index that holds nu units (1..128), and back.
  static unsigned UnitsToIndex(unsigned nu);
  static unsigned IndexToUnits(unsigned index);

  // Each returns the offset of the block, or 0 when the memory is exhausted.
  uint32_t AllocContext();
  uint32_t AllocUnits(unsigned index);
  // Moves a block of oldNU units to one of oldNU + 1 units when the size
  // needs the next index; the old block is freed.
  uint32_t ExpandUnits(uint32_t block, unsigned oldNU);
  // Gives back the tail of a block of oldNU units, keeping newNU.
  uint32_t ShrinkUnits(uint32_t block, unsigned oldNU, unsigned newNU);
  void FreeUnits(uint32_t block, unsigned nu);

  // The text area: offset just past the last symbol appended.
  uint32_t TextEnd() const { return FText; }
  // Appends a symbol; false once the text has reached the units.
  bool AppendText(uint8_t symbol);
  void DropLastText() { --FText; }

private:
  void InsertNode(uint32_t block, unsigned index);
  uint32_t RemoveNode(unsigned index);
  void SplitBlock(uint32_t block, unsigned oldIndex, unsigned newIndex);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(unsigned index);

  std::unique_ptr<uint8_t[]> FHeap;
  uint32_t FSize;
  uint32_t FFreeList[kIndexCount];
  uint32_t FText = 0;
  uint32_t FUnitsStart = 0;
  uint32_t FLoUnit = 0;
  uint32_t FHiUnit = 0;
  unsigned FGlueCount = 0;
};
