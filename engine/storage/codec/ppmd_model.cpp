// The PPMd model: coding a symbol in the current context, escaping to shorter
// contexts with the symbols already tried excluded, and updating the contexts
// (new symbols inherit their first frequency from the shorter context, new
// contexts are built lazily from the text).
#include "engine/storage/codec/ppmd_model.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kTotBits = kIntBits + kPeriodBits;
constexpr unsigned kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr unsigned kMaxOrderLimit = 64;

constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Quantisations used to pick the adaptive estimates: by the number of
// symbols of a context (for SEE and for contexts with one symbol) and by
// whether a symbol is a letter-range value (0x40 and above).
struct TQuantTables {
  std::array<uint8_t, 256> NS2Indx;
  std::array<uint8_t, 256> NS2BSIndx;
  std::array<uint8_t, 256> HB2Flag;
};

constexpr TQuantTables MakeQuantTables() {
  TQuantTables t{};
  for (unsigned i = 0; i < 256; ++i) {
    t.NS2BSIndx[i] = static_cast<uint8_t>(i == 0 ? 0 : i == 1 ? 2 : i < 11 ? 4 : 6);
    t.HB2Flag[i] = static_cast<uint8_t>(i < 0x40 ? 0 : 8);
  }
  // 0, 1, 2, then runs of 1, 2, 3, ... equal values
  unsigned value = 0, left = 1, step = 1;
  for (unsigned i = 0; i < 256; ++i) {
    t.NS2Indx[i] = static_cast<uint8_t>(value);
    if (i < 3) {
      value = i + 1;
    } else if (--left == 0) {
      left = ++step;
      ++value;
    }
  }
  return t;
}

constexpr TQuantTables kQuant = MakeQuantTables();

static_assert(kQuant.NS2Indx[3] == 3 && kQuant.NS2Indx[4] == 4 && kQuant.NS2Indx[5] == 4 &&
              kQuant.NS2Indx[6] == 5 && kQuant.NS2Indx[255] < 25);

uint16_t Mean(uint16_t probability) {
  return static_cast<uint16_t>((probability + (1u << (kPeriodBits - 2))) >> kPeriodBits);
}

}  // namespace

TPpmdModel::TPpmdModel(unsigned maxOrder, uint32_t memorySize)
    : FMemory(memorySize), FBase(FMemory.Base()), FMaxOrder(std::min(maxOrder, kMaxOrderLimit)) {
  FDummySee = {0, kPeriodBits, 64};
  Restart();
}

uint32_t TPpmdModel::Successor(const TState* state) {
  return state->SuccessorLow | uint32_t{state->SuccessorHigh} << 16;
}

void TPpmdModel::SetSuccessor(TState* state, uint32_t successor) {
  state->SuccessorLow = static_cast<uint16_t>(successor);
  state->SuccessorHigh = static_cast<uint16_t>(successor >> 16);
}

void TPpmdModel::Restart() {
  FMemory.Reset();
  FInitRL = -static_cast<int>(std::min(FMaxOrder, 12u)) - 1;
  FRunLength = FInitRL;
  FPrevSuccess = 0;
  FOrderFall = FMaxOrder;

  // The order-0 context with every byte value once.
  FMinContext = FMaxContext = Context(FMemory.AllocContext());
  FMinContext->Suffix = 0;
  FMinContext->NumStats = 256;
  FMinContext->SummFreq = 256 + 1;
  FMinContext->Stats = FMemory.AllocUnits(TPpmdSubAllocator::UnitsToIndex(256 / 2));
  FFoundState = StatsOf(FMinContext);
  for (unsigned i = 0; i < 256; ++i) {
    FFoundState[i].Symbol = static_cast<uint8_t>(i);
    FFoundState[i].Freq = 1;
    SetSuccessor(&FFoundState[i], 0);
  }

  for (unsigned i = 0; i < 128; ++i)
    for (unsigned k = 0; k < 8; ++k)
      for (unsigned m = 0; m < 64; m += 8) FBinSumm[i][k + m] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  for (unsigned i = 0; i < 25; ++i)
    for (TSee& see : FSee[i]) see = {static_cast<uint16_t>((5 * i + 10) << (kPeriodBits - 4)), kPeriodBits - 4, 4};
}

uint16_t& TPpmdModel::BinaryProbability() {
  const TState* state = OneState(FMinContext);
  FHiBitsFlag = kQuant.HB2Flag[FFoundState->Symbol];
  return FBinSumm[state->Freq - 1][FPrevSuccess + kQuant.NS2BSIndx[Context(FMinContext->Suffix)->NumStats - 1] +
                                   FHiBitsFlag + 2 * kQuant.HB2Flag[state->Symbol] + ((FRunLength >> 26) & 0x20)];
}

void TPpmdModel::MaskContext(TMask& mask) {
  std::fill(std::begin(mask.Masked), std::end(mask.Masked), false);
  if (FMinContext->NumStats == 1) {
    mask.Masked[OneState(FMinContext)->Symbol] = true;
    return;
  }
  const TState* stats = StatsOf(FMinContext);
  for (unsigned i = 0; i < FMinContext->NumStats; ++i) mask.Masked[stats[i].Symbol] = true;
}

// After an escape: moves to the next shorter context that has symbols not
// yet tried and returns how many symbols are excluded, or 0 when the escape
// left the order-0 context (the end marker).
unsigned TPpmdModel::MoveToSuffix() {
  const unsigned numMasked = FMinContext->NumStats;
  do {
    ++FOrderFall;
    if (FMinContext->Suffix == 0) return 0;
    FMinContext = Context(FMinContext->Suffix);
  } while (FMinContext->NumStats == numMasked);
  return numMasked;
}

TPpmdModel::TSee* TPpmdModel::MakeEscapeFrequency(unsigned numMasked, uint32_t& escapeFreq) {
  const int numStats = FMinContext->NumStats;
  if (numStats == 256) {
    escapeFreq = 1;
    return &FDummySee;
  }
  const int diff = numStats - static_cast<int>(numMasked);
  TSee* see = &FSee[kQuant.NS2Indx[diff - 1]]
                   [(diff < Context(FMinContext->Suffix)->NumStats - numStats) +
                    2 * (FMinContext->SummFreq < 11 * numStats) + 4 * (static_cast<int>(numMasked) > diff) + FHiBitsFlag];
  const unsigned mean = see->Summ >> see->Shift;
  see->Summ = static_cast<uint16_t>(see->Summ - mean);
  escapeFreq = mean + (mean == 0);
  return see;
}

unsigned TPpmdModel::UnmaskedStates(const TMask& mask, unsigned numMasked, TState** states, uint32_t& sum) {
  const unsigned wanted = FMinContext->NumStats - numMasked;
  TState* state = StatsOf(FMinContext);
  unsigned count = 0;
  sum = 0;
  for (unsigned i = 0; i < FMinContext->NumStats && count < wanted; ++i, ++state) {
    if (mask.Masked[state->Symbol]) continue;
    states[count++] = state;
    sum += state->Freq;
  }
  return count;
}

void TPpmdModel::EncodeSymbol(TPpmdRangeEncoder& coder, int symbol) {
  TMask mask;
  if (FMinContext->NumStats != 1) {
    TState* state = StatsOf(FMinContext);
    const uint32_t total = FMinContext->SummFreq;
    if (state->Symbol == symbol) {
      coder.Encode(0, state->Freq, total);
      FFoundState = state;
      UpdateFirst();
      return;
    }
    FPrevSuccess = 0;
    uint32_t low = state->Freq;
    for (unsigned i = FMinContext->NumStats - 1; i > 0; --i) {
      ++state;
      if (state->Symbol == symbol) {
        coder.Encode(low, state->Freq, total);
        FFoundState = state;
        UpdateOther();
        return;
      }
      low += state->Freq;
    }
    FHiBitsFlag = kQuant.HB2Flag[FFoundState->Symbol];
    coder.Encode(low, total - low, total);
  } else {
    uint16_t& probability = BinaryProbability();
    TState* state = OneState(FMinContext);
    if (state->Symbol == symbol) {
      coder.EncodeShift(0, probability, kTotBits);
      probability = static_cast<uint16_t>(probability + kInterval - Mean(probability));
      FFoundState = state;
      UpdateBinary();
      return;
    }
    coder.EncodeShift(probability, kBinScale - probability, kTotBits);
    probability = static_cast<uint16_t>(probability - Mean(probability));
    FInitEsc = kExpEscape[probability >> 10];
    FPrevSuccess = 0;
  }
  MaskContext(mask);

  for (unsigned numMasked; (numMasked = MoveToSuffix()) != 0;) {
    uint32_t escapeFreq;
    TSee* see = MakeEscapeFrequency(numMasked, escapeFreq);
    TState* states[256];
    uint32_t sum;
    const unsigned count = UnmaskedStates(mask, numMasked, states, sum);
    const uint32_t total = sum + escapeFreq;
    uint32_t low = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (states[i]->Symbol == symbol) {
        coder.Encode(low, states[i]->Freq, total);
        see->Update();
        FFoundState = states[i];
        UpdateMasked();
        return;
      }
      low += states[i]->Freq;
    }
    coder.Encode(sum, escapeFreq, total);
    see->Summ = static_cast<uint16_t>(see->Summ + total);
    for (unsigned i = 0; i < count; ++i) mask.Masked[states[i]->Symbol] = true;
  }
}

int TPpmdModel::DecodeSymbol(TPpmdRangeDecoder& coder) {
  TMask mask;
  if (FMinContext->NumStats != 1) {
    TState* state = StatsOf(FMinContext);
    const uint32_t total = FMinContext->SummFreq;
    const uint32_t count = coder.GetThreshold(total);
    if (count >= total) return kDamaged;
    uint32_t high = state->Freq;
    if (count < high) {
      coder.Decode(0, high);
      FFoundState = state;
      const int symbol = state->Symbol;
      UpdateFirst();
      return symbol;
    }
    FPrevSuccess = 0;
    for (unsigned i = FMinContext->NumStats - 1; i > 0; --i) {
      ++state;
      high += state->Freq;
      if (high > count) {
        coder.Decode(high - state->Freq, state->Freq);
        FFoundState = state;
        const int symbol = state->Symbol;
        UpdateOther();
        return symbol;
      }
    }
    FHiBitsFlag = kQuant.HB2Flag[FFoundState->Symbol];
    coder.Decode(high, total - high);
  } else {
    uint16_t& probability = BinaryProbability();
    const uint32_t count = coder.GetShiftThreshold(kTotBits);
    if (count >= kBinScale) return kDamaged;
    if (count < probability) {
      coder.Decode(0, probability);
      probability = static_cast<uint16_t>(probability + kInterval - Mean(probability));
      FFoundState = OneState(FMinContext);
      const int symbol = FFoundState->Symbol;
      UpdateBinary();
      return symbol;
    }
    coder.Decode(probability, kBinScale - probability);
    probability = static_cast<uint16_t>(probability - Mean(probability));
    FInitEsc = kExpEscape[probability >> 10];
    FPrevSuccess = 0;
  }
  MaskContext(mask);

  for (unsigned numMasked; (numMasked = MoveToSuffix()) != 0;) {
    uint32_t escapeFreq;
    TSee* see = MakeEscapeFrequency(numMasked, escapeFreq);
    TState* states[256];
    uint32_t sum;
    const unsigned count = UnmaskedStates(mask, numMasked, states, sum);
    const uint32_t total = sum + escapeFreq;
    const uint32_t threshold = coder.GetThreshold(total);
    if (threshold >= total) return kDamaged;
    if (threshold < sum) {
      unsigned i = 0;
      uint32_t high = states[0]->Freq;
      while (high <= threshold) high += states[++i]->Freq;
      coder.Decode(high - states[i]->Freq, states[i]->Freq);
      see->Update();
      FFoundState = states[i];
      const int symbol = FFoundState->Symbol;
      UpdateMasked();
      return symbol;
    }
    coder.Decode(sum, escapeFreq);
    see->Summ = static_cast<uint16_t>(see->Summ + total);
    for (unsigned i = 0; i < count; ++i) mask.Masked[states[i]->Symbol] = true;
  }
  return kEndMarker;
}

// The first symbol of the context was coded.
void TPpmdModel::UpdateFirst() {
  FPrevSuccess = 2 * FFoundState->Freq > FMinContext->SummFreq;
  FRunLength += static_cast<int>(FPrevSuccess);
  FMinContext->SummFreq = static_cast<uint16_t>(FMinContext->SummFreq + 4);
  FFoundState->Freq = static_cast<uint8_t>(FFoundState->Freq + 4);
  if (FFoundState->Freq > kMaxFreq) Rescale();
  NextContext();
}

// Another symbol of the context was coded without an escape; the symbols
// stay roughly sorted by frequency.
void TPpmdModel::UpdateOther() {
  TState* state = FFoundState;
  state->Freq = static_cast<uint8_t>(state->Freq + 4);
  FMinContext->SummFreq = static_cast<uint16_t>(FMinContext->SummFreq + 4);
  if (state[0].Freq > state[-1].Freq) {
    std::swap(state[0], state[-1]);
    FFoundState = --state;
    if (state->Freq > kMaxFreq) Rescale();
  }
  NextContext();
}

// The single symbol of a binary context was coded.
void TPpmdModel::UpdateBinary() {
  FFoundState->Freq = static_cast<uint8_t>(FFoundState->Freq + (FFoundState->Freq < 128));
  FPrevSuccess = 1;
  ++FRunLength;
  NextContext();
}

// A symbol was coded after escapes from longer contexts.
void TPpmdModel::UpdateMasked() {
  FFoundState->Freq = static_cast<uint8_t>(FFoundState->Freq + 4);
  FMinContext->SummFreq = static_cast<uint16_t>(FMinContext->SummFreq + 4);
  if (FFoundState->Freq > kMaxFreq) Rescale();
  FRunLength = FInitRL;
  UpdateModel();
}

void TPpmdModel::NextContext() {
  const uint32_t successor = Successor(FFoundState);
  if (FOrderFall == 0 && successor > FMemory.TextEnd()) {
    FMinContext = FMaxContext = Context(successor);
  } else {
    UpdateModel();
  }
}

// Halves the frequencies of the current context (the found symbol first),
// dropping symbols whose frequency reaches zero.
void TPpmdModel::Rescale() {
  TContext* context = FMinContext;
  TState* stats = StatsOf(context);
  TState* state = FFoundState;
  for (; state != stats; --state) std::swap(state[0], state[-1]);

  int escapeFreq = context->SummFreq - state->Freq;
  const unsigned adder = FOrderFall != 0;
  state->Freq = static_cast<uint8_t>((state->Freq + 4 + adder) >> 1);
  int sumFreq = state->Freq;
  for (unsigned i = context->NumStats - 1; i > 0; --i) {
    escapeFreq -= (++state)->Freq;
    state->Freq = static_cast<uint8_t>((state->Freq + adder) >> 1);
    sumFreq += state->Freq;
    if (state[0].Freq > state[-1].Freq) {
      TState* place = state;
      const TState moved = *place;
      do {
        place[0] = place[-1];
      } while (--place != stats && moved.Freq > place[-1].Freq);
      *place = moved;
    }
  }

  if (state->Freq == 0) {
    const unsigned oldNumStats = context->NumStats;
    unsigned removed = 0;
    do {
      ++removed;
    } while ((--state)->Freq == 0);
    escapeFreq += static_cast<int>(removed);
    context->NumStats = static_cast<uint16_t>(oldNumStats - removed);
    if (context->NumStats == 1) {
      TState only = *stats;
      do {
        only.Freq = static_cast<uint8_t>(only.Freq - (only.Freq >> 1));
        escapeFreq >>= 1;
      } while (escapeFreq > 1);
      FMemory.FreeUnits(context->Stats, (oldNumStats + 1) >> 1);
      *(FFoundState = OneState(context)) = only;
      return;
    }
    const unsigned oldUnits = (oldNumStats + 1) >> 1;
    const unsigned newUnits = (context->NumStats + 1u) >> 1;
    if (oldUnits != newUnits) context->Stats = FMemory.ShrinkUnits(context->Stats, oldUnits, newUnits);
  }
  context->SummFreq = static_cast<uint16_t>(sumFreq + escapeFreq - (escapeFreq >> 1));
  FFoundState = StatsOf(context);
}

// Builds the contexts that follow the found symbol in every suffix still
// pointing at the same place of the text, and returns the longest of them
// (0 when the memory is exhausted). skip leaves out the current context.
uint32_t TPpmdModel::CreateSuccessors(bool skip) {
  TContext* context = FMinContext;
  const uint32_t upBranch = Successor(FFoundState);
  TState* pending[kMaxOrderLimit];
  unsigned numPending = 0;
  if (!skip) pending[numPending++] = FFoundState;
  while (context->Suffix != 0) {
    context = Context(context->Suffix);
    TState* state = OneState(context);
    if (context->NumStats != 1)
      for (state = StatsOf(context); state->Symbol != FFoundState->Symbol;) ++state;
    const uint32_t successor = Successor(state);
    if (successor != upBranch) {
      context = Context(successor);
      break;
    }
    pending[numPending++] = state;
  }
  if (numPending == 0) return Ref(context);

  // The new contexts start with the symbol that followed in the text, its
  // frequency inherited from the context found.
  TState upState;
  upState.Symbol = FBase[upBranch];
  SetSuccessor(&upState, upBranch + 1);
  if (context->NumStats == 1) {
    upState.Freq = OneState(context)->Freq;
  } else {
    const TState* state = StatsOf(context);
    while (state->Symbol != upState.Symbol) ++state;
    const uint32_t cf = state->Freq - 1u;
    const uint32_t s0 = context->SummFreq - context->NumStats - cf;
    upState.Freq = static_cast<uint8_t>(1 + (2 * cf <= s0 ? 5 * cf > s0 : (2 * cf + 3 * s0 - 1) / (2 * s0)));
  }
  do {
    const uint32_t child = FMemory.AllocContext();
    if (child == 0) return 0;
    TContext* created = Context(child);
    created->NumStats = 1;
    *OneState(created) = upState;
    created->Suffix = Ref(context);
    SetSuccessor(pending[--numPending], child);
    context = created;
  } while (numPending != 0);
  return Ref(context);
}

void TPpmdModel::UpdateModel() {
  TState* found = FFoundState;
  const uint8_t symbol = found->Symbol;
  const unsigned freq = found->Freq;
  uint32_t foundSuccessor = Successor(found);

  // The symbol also gains a little in the next shorter context.
  if (freq < kMaxFreq / 4 && FMinContext->Suffix != 0) {
    TContext* context = Context(FMinContext->Suffix);
    if (context->NumStats == 1) {
      TState* state = OneState(context);
      if (state->Freq < 32) ++state->Freq;
    } else {
      TState* state = StatsOf(context);
      if (state->Symbol != symbol) {
        do {
          ++state;
        } while (state->Symbol != symbol);
        if (state[0].Freq >= state[-1].Freq) {
          std::swap(state[0], state[-1]);
          --state;
        }
      }
      if (state->Freq < kMaxFreq - 9) {
        state->Freq = static_cast<uint8_t>(state->Freq + 2);
        context->SummFreq = static_cast<uint16_t>(context->SummFreq + 2);
      }
    }
  }

  if (FOrderFall == 0) {
    const uint32_t context = CreateSuccessors(true);
    if (context == 0) return Restart();
    FMinContext = FMaxContext = Context(context);
    SetSuccessor(FFoundState, context);
    return;
  }

  if (!FMemory.AppendText(symbol)) return Restart();
  uint32_t successor = FMemory.TextEnd();
  if (foundSuccessor != 0) {
    if (foundSuccessor <= successor) {
      foundSuccessor = CreateSuccessors(false);
      if (foundSuccessor == 0) return Restart();
    }
    if (--FOrderFall == 0) {
      successor = foundSuccessor;
      if (FMaxContext != FMinContext) FMemory.DropLastText();
    }
  } else {
    SetSuccessor(found, successor);
    foundSuccessor = Ref(FMinContext);
  }

  // Add the symbol to every longer context it escaped from.
  const unsigned ns = FMinContext->NumStats;
  const uint32_t s0 = FMinContext->SummFreq - ns - (freq - 1);
  for (TContext* context = FMaxContext; context != FMinContext; context = Context(context->Suffix)) {
    const unsigned ns1 = context->NumStats;
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {
        const uint32_t stats = FMemory.ExpandUnits(context->Stats, ns1 >> 1);
        if (stats == 0) return Restart();
        context->Stats = stats;
      }
      context->SummFreq = static_cast<uint16_t>(context->SummFreq + (2 * ns1 < ns) +
                                                2 * ((4 * ns1 <= ns) & (context->SummFreq <= 8 * ns1)));
    } else {
      const uint32_t stats = FMemory.AllocUnits(0);
      if (stats == 0) return Restart();
      TState* state = reinterpret_cast<TState*>(FBase + stats);
      *state = *OneState(context);
      context->Stats = stats;
      state->Freq = static_cast<uint8_t>(state->Freq < kMaxFreq / 4 - 1 ? state->Freq * 2 : kMaxFreq - 4);
      context->SummFreq = static_cast<uint16_t>(state->Freq + FInitEsc + (ns > 3));
    }
    uint32_t cf = 2 * freq * (context->SummFreq + 6u);
    const uint32_t sf = s0 + context->SummFreq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      context->SummFreq = static_cast<uint16_t>(context->SummFreq + 3);
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      context->SummFreq = static_cast<uint16_t>(context->SummFreq + cf);
    }
    TState* added = StatsOf(context) + ns1;
    SetSuccessor(added, successor);
    added->Symbol = symbol;
    added->Freq = static_cast<uint8_t>(cf);
    context->NumStats = static_cast<uint16_t>(ns1 + 1);
  }
  FMaxContext = FMinContext = Context(foundSuccessor);
}
