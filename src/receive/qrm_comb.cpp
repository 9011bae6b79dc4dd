#include "receive/qrm_comb.h"

namespace sparkwheel {

std::array<int, 7> QrmComb::offsets(int bin) {
  std::array<int, 7> d{};
  if (bin < 1) bin = 1;
  // Whole-number arithmetic gives the floor exactly (7 * 512 / 28 is 128, not 127.99...).
  for (int m = 1; m <= 7; ++m) d[static_cast<std::size_t>(m - 1)] = m * 512 / bin;
  return d;
}

void QrmComb::process(double* y, int n, int bin) const {
  const auto d = offsets(bin);
  // Ascending and in place: every tap ahead of j is still unfiltered when j is computed.
  for (int j = 0; j + d[6] < n; ++j) {
    y[j] = (y[j] + y[j + d[0]] + y[j + d[1]] + y[j + d[2]] + y[j + d[3]] + y[j + d[4]] +
            y[j + d[5]] + y[j + d[6]]) *
           0.125;
  }
}

}  // namespace sparkwheel
