// Dmitry Shkarin's PPM model with information inheritance, variant G
// (PPMd var.G): contexts up to a maximum order, built lazily from a chain of
// placeholder contexts that stands for the recent text; secondary escape
// estimation (SEE) for contexts with masked symbols; adaptive probabilities
// for contexts with a single symbol; and a fresh start when the model memory
// runs out. The model codes one symbol at a time through the range coder;
// the end of a stream is an escape out of the order-0 context. Streams are
// those of the original coder byte for byte.
#pragma once

#include <cstdint>

#include "engine/storage/codec/ppmd_range_coder.h"
#include "engine/storage/codec/ppmd_sub_allocator.h"

class TPpmdModel {
public:
  static constexpr int kEndMarker = -1;
  static constexpr int kDamaged = -2;
  static constexpr unsigned kMaxOrderLimit = 16;

  // maxOrder: 2..16; memoryMB: 1..256 (the model memory).
  TPpmdModel(unsigned maxOrder, unsigned memoryMB);

  // Forgets everything learnt: the state at the start of every stream.
  void Restart();

  // Codes a byte value, or kEndMarker after the last byte.
  void EncodeSymbol(TPpmdRangeEncoder& coder, int symbol);
  // Returns a byte value, kEndMarker, or kDamaged for input no encoder made.
  int DecodeSymbol(TPpmdRangeDecoder& coder);

  // How often the model has run out of memory and started afresh since
  // Restart.
  unsigned MemoryRestarts() const { return FMemoryRestarts; }

private:
  // A symbol of a context: its frequency and the context that follows it.
  struct [[gnu::may_alias]] TState {
    uint8_t Symbol;
    uint8_t Freq;
    uint16_t SuccessorLow;
    uint16_t SuccessorHigh;
  };
  // A context: its symbols (a context with one symbol keeps it in place of
  // SummFreq and Stats) and the context one order lower. A placeholder
  // (NumStats 0) is a context seen once so far: its one state records the
  // symbol that followed it and the next placeholder of the text.
  struct [[gnu::may_alias]] TContext {
    uint16_t NumStats;
    uint16_t SummFreq;
    uint32_t Stats;
    uint32_t Suffix;
  };
  // An adaptive escape estimate: Summ >> Shift is the escape frequency. Its
  // period grows (Shift up to 7) as it is used.
  struct TSee {
    uint16_t Summ;
    uint8_t Shift;
    uint8_t Count;
  };

  class TEncoding;
  class TDecoding;

  TContext* Context(uint32_t ref) { return reinterpret_cast<TContext*>(FBase + ref); }
  TState* StatsOf(const TContext* context) { return reinterpret_cast<TState*>(FBase + context->Stats); }
  static TState* OneState(TContext* context) { return reinterpret_cast<TState*>(&context->SummFreq); }
  uint32_t Ref(const void* p) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - FBase); }
  TState* StateOf(TContext* context, uint8_t symbol);
  static uint32_t Successor(const TState* state);
  static void SetSuccessor(TState* state, uint32_t successor);

  void StartModel();
  void RestartOnExhaustion();
  template <class TCoding>
  int CodeSymbol(TCoding& coding);
  TSee* EscapeEstimate(unsigned diff, uint32_t& escapeFreq);
  int Found();
  void Mask(uint8_t symbol) { FCharMask[symbol] = FEscCount; }
  bool IsMasked(uint8_t symbol) const { return FCharMask[symbol] == FEscCount; }
  void Rescale();
  bool CreateSuccessors(unsigned skip, TState* suffixState);
  void UpdateModel();

  TPpmdSubAllocator FMemory;
  uint8_t* FBase;
  unsigned FMaxOrder;
  TContext* FMinContext = nullptr;
  TContext* FMedContext = nullptr;
  TContext* FMaxContext = nullptr;
  TState* FFoundState = nullptr;
  int FOrderFall = 0;
  unsigned FInitEsc = 0;
  unsigned FPrevSuccess = 0;
  unsigned FNumMasked = 0;
  unsigned FMemoryRestarts = 0;
  uint8_t FEscCount = 1;
  uint8_t FCharMask[256];
  uint16_t FBinSumm[128][16];
  TSee FSee[44][8];
};
