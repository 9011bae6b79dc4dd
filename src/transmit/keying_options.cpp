/*
 * Turns option string positions into the numbers the keying engine times with; only setWeights
 * writes to the shared state.
 */
#include "transmit/keying_options.h"

namespace sparkwheel {

namespace {
template <std::size_t N>
double pick(const std::array<double, N>& table, const OptionString& options, std::size_t pos,
            std::size_t fallback) {
  const auto digit = options.digitAt(pos);
  // The fallback index is not range-checked, so it must be below N. With six dot weights, digit 5
  // gives 1.5 and digit 6 falls back to index 1, 1.0.
  const std::size_t index =
      digit && static_cast<std::size_t>(*digit) < N ? static_cast<std::size_t>(*digit) : fallback;
  return table[index];
}
}  // namespace

ElementWeights weightsFromOptions(const OptionString& options) {
  return {pick(kDotWeights, options, OptionString::kDotWeight, 1),
          pick(kDashWeights, options, OptionString::kDashWeight, 1),
          pick(kLetterSpaceWeights, options, OptionString::kLetterSpaceWeight, 2),
          pick(kWordSpaceWeights, options, OptionString::kWordSpaceWeight, 3)};
}

int pttLeadFromOptions(const OptionString& options, int currentMs) {
  switch (options.pttLeadLetter()) {
    case 'N':
      // With no lead the engine keys at once and never raises PTT.
      return 0;
    case 'A':
      return 25;
    case 'B':
      return 50;
    case 'C':
      return 100;
    case 'D':
      return 200;
    default:
      return currentMs;
  }
}

// The engine reads the weights as it times each step, so an element already armed keeps its
// length.
void setWeights(KeyingState& state, const ElementWeights& w) {
  state.dotWeight.store(w.dot);
  state.dashWeight.store(w.dash);
  state.letterSpaceWeight.store(w.letterSpace);
  state.wordSpaceWeight.store(w.wordSpace);
}

}  // namespace sparkwheel
