/*
 * Smooths the tone level tick by tick: each new level enters a fixed history, the newest ones are
 * sorted in a copy, and the threshold picks a high or a low rank.
 */
#include "receive/rank_filter.h"

#include <algorithm>

namespace sparkwheel {

void RankFilter::reset() {
  history_.fill(-90);
}

int RankFilter::process(int raw, int threshold, int length) {
  for (std::size_t i = 0; i + 1 < history_.size(); ++i) history_[i] = history_[i + 1];
  history_.back() = raw;
  // A length of 4 becomes 5, and n stays at 3 or more, so s[n - 2] and s[1] exist.
  const auto n = static_cast<std::size_t>(std::clamp(length | 1, 3, kLength));
  std::array<int, kLength> s{};
  std::copy(history_.end() - static_cast<std::ptrdiff_t>(n), history_.end(), s.begin());
  for (std::size_t i = 1; i < n; ++i) {
    const int v = s[i];
    std::size_t j = i;
    for (; j > 0 && s[j - 1] > v; --j) s[j] = s[j - 1];
    s[j] = v;
  }
  return threshold < s[n / 2] ? s[n - 2] : s[1];
}

int RankFilter::lengthForDot(int dotTicks) {
  if (dotTicks <= 13) return 3;
  if (dotTicks <= 16) return 5;
  return kLength;
}

}  // namespace sparkwheel
