// Dmitry Shkarin's PPM model with information inheritance (PPMd, variant G
// stream layout): contexts up to a maximum order built over the text of
// recent symbols, secondary escape estimation (SEE) for contexts with masked
// symbols, adaptive probabilities for contexts with a single symbol, and a
// fresh start when the model memory runs out. The model codes one symbol at a
// time through the range coder; the end of a stream is an escape out of the
// order-0 context.
#pragma once

#include <cstdint>

#include "engine/storage/codec/ppmd_range_coder.h"
#include "engine/storage/codec/ppmd_sub_allocator.h"

class TPpmdModel {
public:
  static constexpr int kEndMarker = -1;
  static constexpr int kDamaged = -2;

  // maxOrder: 2..64; memorySize: bytes of model memory.
  TPpmdModel(unsigned maxOrder, uint32_t memorySize);

  // Forgets everything learnt: the state at the start of every stream.
  void Restart();

  // Codes a byte value, or kEndMarker after the last byte.
  void EncodeSymbol(TPpmdRangeEncoder& coder, int symbol);
  // Returns a byte value, kEndMarker, or kDamaged for input no encoder made.
  int DecodeSymbol(TPpmdRangeDecoder& coder);

private:
  // A symbol of a context: its frequency and the context that follows it
  // (or, while that context is not built yet, the place in the text where
  // the symbol was last seen).
  struct [[gnu::may_alias]] TState {
    uint8_t Symbol;
    uint8_t Freq;
    uint16_t SuccessorLow;
    uint16_t SuccessorHigh;
  };
  // A context: its symbols (a context with one symbol keeps it in place of
  // SummFreq and Stats) and the context one order lower.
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

    void Update() {
      if (Shift < 7 && --Count == 0) {
        Summ = static_cast<uint16_t>(Summ * 2);
        Count = static_cast<uint8_t>(3 << Shift++);
      }
    }
  };
  // The symbols already excluded while one symbol is coded.
  struct TMask {
    bool Masked[256];
  };

  TContext* Context(uint32_t ref) { return reinterpret_cast<TContext*>(FBase + ref); }
  TState* StatsOf(const TContext* context) { return reinterpret_cast<TState*>(FBase + context->Stats); }
  static TState* OneState(TContext* context) { return reinterpret_cast<TState*>(&context->SummFreq); }
  uint32_t Ref(const void* p) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - FBase); }
  static uint32_t Successor(const TState* state);
  static void SetSuccessor(TState* state, uint32_t successor);

  uint16_t& BinaryProbability();
  void MaskContext(TMask& mask);
  unsigned MoveToSuffix();
  TSee* MakeEscapeFrequency(unsigned numMasked, uint32_t& escapeFreq);
  unsigned UnmaskedStates(const TMask& mask, unsigned numMasked, TState** states, uint32_t& sum);

  void UpdateFirst();
  void UpdateOther();
  void UpdateBinary();
  void UpdateMasked();
  void NextContext();
  void Rescale();
  uint32_t CreateSuccessors(bool skip);
  void UpdateModel();

  TPpmdSubAllocator FMemory;
  uint8_t* FBase;
  unsigned FMaxOrder;
  TContext* FMinContext = nullptr;
  TContext* FMaxContext = nullptr;
  TState* FFoundState = nullptr;
  unsigned FOrderFall = 0;
  unsigned FInitEsc = 0;
  unsigned FPrevSuccess = 0;
  unsigned FHiBitsFlag = 0;
  int FRunLength = 0;
  int FInitRL = 0;
  uint16_t FBinSumm[128][64];
  TSee FSee[25][16];
  TSee FDummySee;
};
