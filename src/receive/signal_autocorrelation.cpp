#include "receive/signal_autocorrelation.h"

#include <algorithm>
#include <cstring>

namespace sparkwheel {

namespace {

// acc[k] += c * in[k] for k < count: the lag loop innermost, so it runs four lags at a time
// while each lag's sum still grows in ascending i (the same sums as the plain double loop).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void accumulate(double* acc, const double* in, double c, int count) {
  int k = 0;
#if defined(__GNUC__)
  using Quad = double __attribute__((vector_size(4 * sizeof(double))));
  const Quad cq = {c, c, c, c};
  for (; k + 4 <= count; k += 4) {
    Quad a, b;
    std::memcpy(&a, acc + k, sizeof a);
    std::memcpy(&b, in + k, sizeof b);
    a += cq * b;
    std::memcpy(acc + k, &a, sizeof a);
  }
#endif
  for (; k < count; ++k) acc[k] += c * in[k];
}

}  // namespace

void autocorrelate(const double* in, int n, int lags, double divisor, double* out) {
  std::fill(out, out + lags, 0.0);
  for (int i = 0; i < n; ++i) {
    // Lags k with i + k < n, k < lags.
    const int count = std::min(lags, n - i);
    accumulate(out, in + i, in[i], count);
  }
  for (int k = 0; k < lags; ++k) out[k] = out[k] / (n - k) / divisor;
}

}  // namespace sparkwheel
