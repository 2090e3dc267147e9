// The PPMd model: coding a symbol in the current context, escaping to shorter
// contexts with the symbols already tried masked, and updating the contexts
// (new symbols inherit their first frequency from the shorter context,
// placeholders seen a second time become real contexts).
#include "engine/storage/codec/ppmd_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr unsigned kMaxFreq = 124;
// Binary contexts code a hit with probability bs / 2^14.
constexpr unsigned kTotBits = 14;
constexpr uint32_t kBinScale = 1u << kTotBits;

constexpr uint16_t kInitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                      0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Quantisations of a number of symbols (minus one) that pick the adaptive
// estimates: for binary contexts by the symbols of their suffix, for SEE by
// the symbols not masked.
struct TQuantTables {
  std::array<uint8_t, 256> NS2BSIndx;
  std::array<uint8_t, 256> NS2Indx;
};

constexpr TQuantTables MakeQuantTables() {
  TQuantTables t{};
  for (unsigned n = 0; n < 256; ++n) {
    t.NS2BSIndx[n] = static_cast<uint8_t>(n < 6 ? 2 * n : n < 50 ? 12 : 14);
    t.NS2Indx[n] = static_cast<uint8_t>(n < 4 ? n : n < 12 ? 4 + (n - 4) / 2 : n < 44 ? 8 + (n - 12) / 4 : 16 + (n - 44) / 8);
  }
  return t;
}

constexpr TQuantTables kQuant = MakeQuantTables();

static_assert(kQuant.NS2Indx[255] == 42 && kQuant.NS2BSIndx[255] == 14);

// The SEE context of contexts with 256 symbols: escape frequency 1, never adapted.
constexpr unsigned kFullSeeRow = 43;

}  // namespace

// Encoding a known symbol: each step codes the interval of the symbol if it
// is among the candidates, else the escape.
class TPpmdModel::TEncoding {
public:
  TEncoding(TPpmdRangeEncoder& coder, int symbol) : FCoder(coder), FSymbol(symbol) {}

  // 1 for a hit on the symbol of a binary context, 0 for a miss.
  int Binary(uint32_t bs, uint8_t symbol) {
    if (symbol == FSymbol) {
      FCoder.EncodeShift(0, bs, kTotBits);
      return 1;
    }
    FCoder.EncodeShift(bs, kBinScale - bs, kTotBits);
    return 0;
  }

  // Among n candidate states (state(i)), with total the sum of their
  // frequencies and the escape frequency: the index of the symbol's state,
  // or n for the escape.
  template <class TStateAt>
  int Select(unsigned n, uint32_t total, TStateAt state) {
    uint32_t cum = 0;
    for (unsigned i = 0; i < n; ++i) {
      const TState& s = state(i);
      if (s.Symbol == FSymbol) {
        FCoder.Encode(cum, s.Freq, total);
        return static_cast<int>(i);
      }
      cum += s.Freq;
    }
    FCoder.Encode(cum, total - cum, total);
    return static_cast<int>(n);
  }

private:
  TPpmdRangeEncoder& FCoder;
  int FSymbol;
};

// Decoding: each step reads which interval was coded; -1 when the input
// selects none (damage).
class TPpmdModel::TDecoding {
public:
  explicit TDecoding(TPpmdRangeDecoder& coder) : FCoder(coder) {}

  int Binary(uint32_t bs, uint8_t) {
    const uint32_t count = FCoder.GetShiftThreshold(kTotBits);
    if (count >= kBinScale) return -1;
    if (count < bs) {
      FCoder.Decode(0, bs);
      return 1;
    }
    FCoder.Decode(bs, kBinScale - bs);
    return 0;
  }

  template <class TStateAt>
  int Select(unsigned n, uint32_t total, TStateAt state) {
    const uint32_t count = FCoder.GetThreshold(total);
    if (count >= total) return -1;
    uint32_t cum = 0;
    for (unsigned i = 0; i < n; ++i) {
      const uint32_t freq = state(i).Freq;
      if (count < cum + freq) {
        FCoder.Decode(cum, freq);
        return static_cast<int>(i);
      }
      cum += freq;
    }
    FCoder.Decode(cum, total - cum);
    return static_cast<int>(n);
  }

private:
  TPpmdRangeDecoder& FCoder;
};

TPpmdModel::TPpmdModel(unsigned maxOrder, unsigned memoryMB)
    : FMemory(memoryMB), FBase(FMemory.Base()), FMaxOrder(std::min(maxOrder, kMaxOrderLimit)) {
  Restart();
}

uint32_t TPpmdModel::Successor(const TState* state) {
  return state->SuccessorLow | uint32_t{state->SuccessorHigh} << 16;
}

void TPpmdModel::SetSuccessor(TState* state, uint32_t successor) {
  state->SuccessorLow = static_cast<uint16_t>(successor);
  state->SuccessorHigh = static_cast<uint16_t>(successor >> 16);
}

// The state of a symbol the context is known to have.
TPpmdModel::TState* TPpmdModel::StateOf(TContext* context, uint8_t symbol) {
  if (context->NumStats == 1) return OneState(context);
  TState* state = StatsOf(context);
  while (state->Symbol != symbol) ++state;
  return state;
}

void TPpmdModel::Restart() {
  FInitEsc = 0;
  FMemoryRestarts = 0;
  StartModel();
}

void TPpmdModel::RestartOnExhaustion() {
  ++FMemoryRestarts;
  StartModel();
}

// The start of every stream and every restart: the order-0 context with
// every byte value once, and a chain of contexts for the symbol 0 up to the
// maximum order as if the text were preceded by zeros.
void TPpmdModel::StartModel() {
  FMemory.Reset();
  TContext* root = Context(FMemory.AllocContext());
  root->NumStats = 256;
  root->SummFreq = 256 + 1;
  root->Suffix = 0;
  root->Stats = FMemory.AllocUnits(256 / 2);
  TState* stats = StatsOf(root);
  for (unsigned i = 0; i < 256; ++i) {
    stats[i].Symbol = static_cast<uint8_t>(i);
    stats[i].Freq = 1;
    SetSuccessor(&stats[i], 0);
  }

  TContext* context = root;
  TState* zero = &stats[0];
  for (unsigned order = 1; order <= FMaxOrder; ++order) {
    const uint32_t ref = FMemory.AllocContext();
    TContext* next = Context(ref);
    next->NumStats = order < FMaxOrder ? 1 : 0;
    next->Suffix = Ref(context);
    SetSuccessor(zero, ref);
    zero = OneState(next);
    *zero = {0, 1, 0, 0};
    context = next;
  }
  FMaxContext = context;
  FMinContext = FMedContext = Context(context->Suffix);
  FOrderFall = 1;
  FPrevSuccess = 0;

  for (unsigned i = 0; i < 128; ++i)
    for (unsigned k = 0; k < 16; ++k) FBinSumm[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  for (unsigned row = 0; row < kFullSeeRow; ++row)
    for (TSee& see : FSee[row]) see = {static_cast<uint16_t>((4 * row + 10) << 3), 3, 3};
  FSee[kFullSeeRow][0] = {0, 7, 0};

  std::memset(FCharMask, 0, sizeof(FCharMask));
  FEscCount = 1;
}

void TPpmdModel::EncodeSymbol(TPpmdRangeEncoder& coder, int symbol) {
  TEncoding coding(coder, symbol);
  CodeSymbol(coding);
}

int TPpmdModel::DecodeSymbol(TPpmdRangeDecoder& coder) {
  TDecoding coding(coder);
  return CodeSymbol(coding);
}

template <class TCoding>
int TPpmdModel::CodeSymbol(TCoding& coding) {
  if (FMinContext->NumStats != 1) {
    TState* stats = StatsOf(FMinContext);
    const unsigned numStats = FMinContext->NumStats;
    const uint32_t total = FMinContext->SummFreq;
    const int i = coding.Select(numStats, total, [stats](unsigned k) -> const TState& { return stats[k]; });
    if (i < 0) return kDamaged;
    if (i == 0) {
      FPrevSuccess = 2u * stats[0].Freq > total;
      FFoundState = stats;
      stats[0].Freq = static_cast<uint8_t>(stats[0].Freq + 4);
      FMinContext->SummFreq = static_cast<uint16_t>(FMinContext->SummFreq + 4);
      if (stats[0].Freq > kMaxFreq) Rescale();
      return Found();
    }
    FPrevSuccess = 0;
    if (static_cast<unsigned>(i) < numStats) {
      // The symbols stay roughly sorted by frequency.
      TState* state = &stats[i];
      state->Freq = static_cast<uint8_t>(state->Freq + 4);
      FMinContext->SummFreq = static_cast<uint16_t>(FMinContext->SummFreq + 4);
      FFoundState = state;
      if (state[0].Freq > state[-1].Freq) {
        std::swap(state[0], state[-1]);
        FFoundState = state - 1;
        if (FFoundState->Freq > kMaxFreq) Rescale();
      }
      return Found();
    }
    for (unsigned k = 0; k < numStats; ++k) Mask(stats[k].Symbol);
    FNumMasked = numStats;
  } else {
    TState* state = OneState(FMinContext);
    uint16_t& bs = FBinSumm[state->Freq - 1][FPrevSuccess + kQuant.NS2BSIndx[Context(FMinContext->Suffix)->NumStats - 1]];
    const int hit = coding.Binary(bs, state->Symbol);
    if (hit < 0) return kDamaged;
    if (hit) {
      state->Freq = static_cast<uint8_t>(state->Freq + (state->Freq < 128));
      bs = static_cast<uint16_t>(bs + 128 - ((bs + 32) >> 7));
      FPrevSuccess = 1;
      FFoundState = state;
      return Found();
    }
    bs = static_cast<uint16_t>(bs - ((bs + 32) >> 7));
    FInitEsc = kExpEscape[bs >> 10];
    FNumMasked = 1;
    Mask(state->Symbol);
    FPrevSuccess = 0;
  }

  for (;;) {
    // The next shorter context with symbols not tried yet; none after the
    // order-0 context: the end marker.
    do {
      ++FOrderFall;
      if (FMinContext->Suffix == 0) return kEndMarker;
      FMinContext = Context(FMinContext->Suffix);
    } while (FMinContext->NumStats == FNumMasked);

    TContext* context = FMinContext;
    const unsigned diff = context->NumStats - FNumMasked;
    uint32_t escapeFreq;
    TSee* see = EscapeEstimate(diff, escapeFreq);
    TState* candidates[256];
    uint32_t sum = 0;
    for (unsigned count = 0, k = 0; count < diff; ++k) {
      TState* state = StatsOf(context) + k;
      if (IsMasked(state->Symbol)) continue;
      candidates[count++] = state;
      sum += state->Freq;
    }
    const uint32_t total = sum + escapeFreq;
    const int i = coding.Select(diff, total, [&candidates](unsigned k) -> const TState& { return *candidates[k]; });
    if (i < 0) return kDamaged;
    if (static_cast<unsigned>(i) < diff) {
      if (see->Shift < 7 && --see->Count == 0) {
        see->Summ = static_cast<uint16_t>(see->Summ * 2);
        see->Count = static_cast<uint8_t>(3 << see->Shift++);
      }
      FFoundState = candidates[i];
      FFoundState->Freq = static_cast<uint8_t>(FFoundState->Freq + 4);
      context->SummFreq = static_cast<uint16_t>(context->SummFreq + 4);
      if (FFoundState->Freq > kMaxFreq) Rescale();
      ++FEscCount;
      return Found();
    }
    for (unsigned k = 0; k < diff; ++k) Mask(candidates[k]->Symbol);
    see->Summ = static_cast<uint16_t>(see->Summ + total);
    FNumMasked = context->NumStats;
  }
}

// The escape frequency of the current context when diff of its symbols are
// not masked, and the SEE context that gave it (to be adapted afterwards).
TPpmdModel::TSee* TPpmdModel::EscapeEstimate(unsigned diff, uint32_t& escapeFreq) {
  const int numStats = FMinContext->NumStats;
  if (numStats == 256) {
    escapeFreq = 1;
    return &FSee[kFullSeeRow][0];
  }
  const int unmasked = static_cast<int>(diff);
  TSee* see = &FSee[kQuant.NS2Indx[diff - 1]][(unmasked < Context(FMinContext->Suffix)->NumStats - numStats) +
                                              2 * (FMinContext->SummFreq < 11 * numStats) +
                                              4 * (static_cast<int>(FNumMasked) > unmasked)];
  const unsigned mean = see->Summ >> see->Shift;
  see->Summ = static_cast<uint16_t>(see->Summ - mean);
  escapeFreq = (mean & 0x3FF) + ((mean & 0x3FF) == 0);
  return see;
}

// The symbol of FFoundState was coded: moves on to the next context, updating
// the model unless the found symbol leads to a real context at the highest
// order. Returns the symbol.
int TPpmdModel::Found() {
  const int symbol = FFoundState->Symbol;
  const uint32_t successor = Successor(FFoundState);
  if (FOrderFall == 0 && successor != 0 && Context(successor)->NumStats != 0) {
    FMinContext = FMedContext = Context(successor);
    return symbol;
  }
  UpdateModel();
  if (FEscCount == 0) {
    std::memset(FCharMask, 0, sizeof(FCharMask));
    FEscCount = 1;
  }
  return symbol;
}

// Halves the frequencies of the current context (the found symbol first),
// dropping symbols whose frequency reaches zero.
void TPpmdModel::Rescale() {
  TContext* context = FMinContext;
  TState* stats = StatsOf(context);
  const unsigned oldNumStats = context->NumStats;
  for (TState* state = FFoundState; state != stats; --state) std::swap(state[0], state[-1]);
  stats[0].Freq = static_cast<uint8_t>(stats[0].Freq + 4);
  context->SummFreq = static_cast<uint16_t>(context->SummFreq + 4);

  int escapeFreq = context->SummFreq - stats[0].Freq;
  const unsigned adder = FOrderFall != 0;
  stats[0].Freq = static_cast<uint8_t>((stats[0].Freq + adder) >> 1);
  unsigned sumFreq = stats[0].Freq;
  for (unsigned i = 1; i < oldNumStats; ++i) {
    escapeFreq -= stats[i].Freq;
    stats[i].Freq = static_cast<uint8_t>((stats[i].Freq + adder) >> 1);
    sumFreq += stats[i].Freq;
    if (stats[i].Freq > stats[i - 1].Freq) {
      const TState moved = stats[i];
      unsigned place = i;
      do {
        stats[place] = stats[place - 1];
      } while (--place != 0 && moved.Freq > stats[place - 1].Freq);
      stats[place] = moved;
    }
  }

  unsigned numStats = oldNumStats;
  while (stats[numStats - 1].Freq == 0) --numStats;
  if (numStats != oldNumStats) {
    escapeFreq += static_cast<int>(oldNumStats - numStats);
    context->NumStats = static_cast<uint16_t>(numStats);
    if (numStats == 1) {
      TState only = stats[0];
      do {
        only.Freq = static_cast<uint8_t>(only.Freq - (only.Freq >> 1));
        escapeFreq >>= 1;
      } while (escapeFreq > 1);
      FMemory.FreeUnits(context->Stats, (oldNumStats + 1) / 2);
      *(FFoundState = OneState(context)) = only;
      return;
    }
  }
  context->SummFreq = static_cast<uint16_t>(sumFreq + escapeFreq - (escapeFreq >> 1));
  const unsigned oldUnits = (oldNumStats + 1) / 2;
  const unsigned newUnits = (numStats + 1) / 2;
  if (oldUnits != newUnits) context->Stats = FMemory.ShrinkUnits(context->Stats, oldUnits, newUnits);
  FFoundState = StatsOf(context);
}

// Turns the placeholder that follows the found symbol into real contexts:
// one for the found state (unless skip is 1 or 2) and one for each shorter
// context whose state of the symbol still leads to the placeholder, each
// starting with the symbol that followed in the text. skip 2 also leaves out
// the next shorter context; suffixState, when given, is the symbol's state in
// the next shorter context. The placeholder itself becomes a real context at
// the highest order. False when the memory is exhausted.
bool TPpmdModel::CreateSuccessors(unsigned skip, TState* suffixState) {
  TContext* upBranch = Context(Successor(FFoundState));
  const uint8_t symbol = FFoundState->Symbol;
  TState* pending[kMaxOrderLimit + 1];
  unsigned numPending = 0;
  TContext* context = FMinContext;
  bool search = true;
  if (skip == 0) {
    pending[numPending++] = FFoundState;
    search = context->Suffix != 0;
  } else if (skip == 2) {
    context = Context(context->Suffix);
  }
  if (search) {
    TState* state = nullptr;
    if (suffixState != nullptr) {
      context = Context(context->Suffix);
      state = suffixState;
    }
    for (;;) {
      if (state == nullptr) {
        context = Context(context->Suffix);
        state = StateOf(context, symbol);
      }
      if (Context(Successor(state)) != upBranch) {
        context = Context(Successor(state));
        break;
      }
      pending[numPending++] = state;
      if (context->Suffix == 0) break;
      state = nullptr;
    }
  }

  // The new contexts start with the symbol that followed the placeholder,
  // its frequency inherited from the context found.
  TState* up = OneState(upBranch);
  if (context->NumStats == 1) {
    up->Freq = OneState(context)->Freq;
  } else {
    const uint32_t cf = StateOf(context, up->Symbol)->Freq - 1u;
    const uint32_t s0 = context->SummFreq - context->NumStats - cf;
    up->Freq = static_cast<uint8_t>(1 + (2 * cf <= s0 ? 5 * cf > s0 : (2 * cf + 3 * s0 - 1) / (2 * s0)));
  }
  const TState upState = *up;
  while (numPending != 0) {
    const uint32_t child = FMemory.AllocContext();
    if (child == 0) return false;
    TContext* created = Context(child);
    created->NumStats = 1;
    *OneState(created) = upState;
    created->Suffix = Ref(context);
    SetSuccessor(pending[--numPending], child);
    context = created;
  }
  if (FOrderFall == 0) {
    upBranch->NumStats = 1;
    upBranch->Suffix = Ref(context);
  }
  return true;
}

void TPpmdModel::UpdateModel() {
  const TState found = *FFoundState;
  const uint32_t foundSuccessor = Successor(&found);

  // The symbol also gains a little in the next shorter context.
  TState* suffixState = nullptr;
  if (found.Freq < kMaxFreq / 4 && FMinContext->Suffix != 0) {
    TContext* context = Context(FMinContext->Suffix);
    if (context->NumStats == 1) {
      suffixState = OneState(context);
      if (suffixState->Freq < 32) ++suffixState->Freq;
    } else {
      suffixState = StatsOf(context);
      if (suffixState->Symbol != found.Symbol) {
        suffixState = StateOf(context, found.Symbol);
        if (suffixState[0].Freq >= suffixState[-1].Freq) {
          std::swap(suffixState[0], suffixState[-1]);
          --suffixState;
        }
      }
      if (suffixState->Freq < 108) {
        suffixState->Freq = static_cast<uint8_t>(suffixState->Freq + 2);
        context->SummFreq = static_cast<uint16_t>(context->SummFreq + 2);
      }
    }
  }

  if (FOrderFall == 0) {
    // At the highest order: the found symbol's placeholder becomes its context.
    if (!CreateSuccessors(2, nullptr)) return RestartOnExhaustion();
    FMinContext = FMedContext = Context(foundSuccessor);
    return;
  }

  // The placeholder for the text after this symbol.
  uint32_t successor;
  unsigned skip;
  if (--FOrderFall == 0) {
    successor = foundSuccessor;
    skip = 1;
  } else {
    successor = FMemory.AllocContext();
    if (successor == 0) return RestartOnExhaustion();
    Context(successor)->NumStats = 0;
    skip = 0;
  }
  if (FMaxContext->NumStats == 0) {
    TState* record = OneState(FMaxContext);
    record->Symbol = found.Symbol;
    SetSuccessor(record, successor);
  }

  // Add the symbol to every longer context it escaped from.
  const unsigned ns = FMinContext->NumStats;
  const uint32_t s0 = FMinContext->SummFreq - ns - (found.Freq - 1u);
  for (TContext* context = FMedContext; context != FMinContext; context = Context(context->Suffix)) {
    const unsigned ns1 = context->NumStats;
    if (ns1 != 1) {
      if (ns1 % 2 == 0) {
        const uint32_t stats = FMemory.ExpandUnits(context->Stats, ns1 / 2);
        if (stats == 0) return RestartOnExhaustion();
        context->Stats = stats;
      }
      context->SummFreq = static_cast<uint16_t>(context->SummFreq + (2 * ns1 < ns) +
                                                2 * ((4 * ns1 <= ns) & (context->SummFreq <= 8 * ns1)));
    } else {
      const uint32_t stats = FMemory.AllocUnits(1);
      if (stats == 0) return RestartOnExhaustion();
      TState* state = reinterpret_cast<TState*>(FBase + stats);
      *state = *OneState(context);
      context->Stats = stats;
      state->Freq = static_cast<uint8_t>(state->Freq < kMaxFreq / 4 - 1 ? state->Freq * 2 : kMaxFreq - 4);
      context->SummFreq = static_cast<uint16_t>(state->Freq + FInitEsc + (ns > 3));
    }
    uint32_t cf = 2 * found.Freq * (context->SummFreq + 6u);
    const uint32_t sf = s0 + context->SummFreq;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      context->SummFreq = static_cast<uint16_t>(context->SummFreq + 3);
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      context->SummFreq = static_cast<uint16_t>(context->SummFreq + cf);
    }
    TState* added = StatsOf(context) + ns1;
    added->Symbol = found.Symbol;
    added->Freq = static_cast<uint8_t>(cf);
    SetSuccessor(added, successor);
    context->NumStats = static_cast<uint16_t>(ns1 + 1);
  }

  if (foundSuccessor != 0) {
    if (Context(foundSuccessor)->NumStats == 0 && !CreateSuccessors(skip, suffixState)) return RestartOnExhaustion();
    FMinContext = Context(Successor(FFoundState));
  } else {
    SetSuccessor(FFoundState, successor);
    ++FOrderFall;
  }
  FMedContext = FMinContext;
  FMaxContext = Context(successor);
}
