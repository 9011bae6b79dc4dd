#include "receive/median_filter.h"

#include <algorithm>

namespace sparkwheel {

namespace {

// Exact median of five by a fixed exchange network.
inline double median5(double a, double b, double c, double d, double e) {
  if (b < a) std::swap(a, b);
  if (e < d) std::swap(d, e);
  if (d < a) {
    std::swap(a, d);
    std::swap(b, e);
  }
  // a is below three others, so it is first or second: the median of five is the second
  // smallest of b, c, d, e.
  if (c < b) std::swap(b, c);
  // With b <= c and d <= e the second smallest of the four is min(max(b, d), min(c, e)).
  return std::min(std::max(b, d), std::min(c, e));
}

}  // namespace

void MedianFilter::reset() {
  history_.fill(0.0);
}

void MedianFilter::process(const double* x, double* y, int n) {
  const double h0 = history_[0], h1 = history_[1], h2 = history_[2], h3 = history_[3];
  // The first four outputs reach back into the previous block.
  auto at = [&](int i) {
    if (i >= 0) return x[i];
    switch (i) {
      case -4:
        return h0;
      case -3:
        return h1;
      case -2:
        return h2;
      default:
        return h3;
    }
  };
  for (int i = 0; i < 4 && i < n; ++i) {
    y[i] = median5(at(i - 4), at(i - 3), at(i - 2), at(i - 1), at(i));
  }
  for (int i = 4; i < n; ++i) y[i] = median5(x[i - 4], x[i - 3], x[i - 2], x[i - 1], x[i]);
  for (int k = 0; k < 4; ++k) history_[static_cast<std::size_t>(k)] = at(n - 4 + k);
}

}  // namespace sparkwheel
