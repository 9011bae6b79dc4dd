#include "transmit/keying_options.h"

namespace sparkwheel {

namespace {
template <std::size_t N>
double pick(const std::array<double, N>& table, std::string_view options, std::size_t pos,
            std::size_t fallback) {
  std::size_t index = fallback;
  if (pos < options.size() && options[pos] >= '0' && options[pos] <= '9') {
    const auto digit = static_cast<std::size_t>(options[pos] - '0');
    if (digit < N) index = digit;
  }
  return table[index];
}
}  // namespace

ElementWeights weightsFromOptions(std::string_view options) {
  return {pick(kDotWeights, options, 5, 1), pick(kDashWeights, options, 6, 1),
          pick(kLetterSpaceWeights, options, 7, 2), pick(kWordSpaceWeights, options, 8, 3)};
}

int pttLeadFromOptions(std::string_view options, int currentMs) {
  if (options.size() <= 9) return currentMs;
  switch (options[9]) {
    case 'N':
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

void setWeights(KeyingState& state, const ElementWeights& w) {
  state.dotWeight.store(w.dot);
  state.dashWeight.store(w.dash);
  state.letterSpaceWeight.store(w.letterSpace);
  state.wordSpaceWeight.store(w.wordSpace);
}

}  // namespace sparkwheel
