#include "receive/rank_filter.h"

namespace sparkwheel {

void RankFilter::reset() {
  history_.fill(-90);
}

int RankFilter::process(int raw, int threshold) {
  for (std::size_t i = 0; i + 1 < history_.size(); ++i) history_[i] = history_[i + 1];
  history_.back() = raw;
  std::array<int, 9> s = history_;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const int v = s[i];
    std::size_t j = i;
    for (; j > 0 && s[j - 1] > v; --j) s[j] = s[j - 1];
    s[j] = v;
  }
  return threshold < s[4] ? s[7] : s[1];
}

}  // namespace sparkwheel
