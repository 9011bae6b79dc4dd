#include "receive/signal_autocorrelation.h"

#include <algorithm>
#include <cstring>

#include "receive/signal_simd.h"

namespace sparkwheel {

namespace {

// The sums run with the lag innermost, four lags to a vector, and four consecutive i per
// pass over the lags: each acc[k] is loaded once, gets the products of rows i .. i+3 added
// one after the other, and is stored once. The additions happen in ascending i exactly as in
// the plain double loop, so the result is bit for bit the same, only with a quarter of the
// loads and stores.
SPARKWHEEL_CLONES
void accumulateRows(double* acc, const double* in, int n, int lags) {
  int i = 0;
#if defined(__GNUC__)
  using Quad = double __attribute__((vector_size(4 * sizeof(double))));
  for (; i + 4 <= n; i += 4) {
    const double c0 = in[i], c1 = in[i + 1], c2 = in[i + 2], c3 = in[i + 3];
    const double* r0 = in + i;
    const double* r1 = in + i + 1;
    const double* r2 = in + i + 2;
    const double* r3 = in + i + 3;
    // Row i + j reaches lags below n - i - j (and below `lags`).
    const int n0 = std::min(lags, n - i), n1 = std::min(lags, n - i - 1);
    const int n2 = std::min(lags, n - i - 2), n3 = std::min(lags, n - i - 3);
    const Quad q0 = {c0, c0, c0, c0}, q1 = {c1, c1, c1, c1};
    const Quad q2 = {c2, c2, c2, c2}, q3 = {c3, c3, c3, c3};
    int k = 0;
    for (; k + 4 <= n3; k += 4) {
      Quad a, b0, b1, b2, b3;
      std::memcpy(&a, acc + k, sizeof a);
      std::memcpy(&b0, r0 + k, sizeof b0);
      std::memcpy(&b1, r1 + k, sizeof b1);
      std::memcpy(&b2, r2 + k, sizeof b2);
      std::memcpy(&b3, r3 + k, sizeof b3);
      a += q0 * b0;
      a += q1 * b1;
      a += q2 * b2;
      a += q3 * b3;
      std::memcpy(acc + k, &a, sizeof a);
    }
    for (; k < n3; ++k) {
      double a = acc[k];
      a += c0 * r0[k];
      a += c1 * r1[k];
      a += c2 * r2[k];
      a += c3 * r3[k];
      acc[k] = a;
    }
    for (; k < n2; ++k) {
      double a = acc[k];
      a += c0 * r0[k];
      a += c1 * r1[k];
      a += c2 * r2[k];
      acc[k] = a;
    }
    for (; k < n1; ++k) {
      double a = acc[k];
      a += c0 * r0[k];
      a += c1 * r1[k];
      acc[k] = a;
    }
    for (; k < n0; ++k) acc[k] += c0 * r0[k];
  }
#endif
  for (; i < n; ++i) {
    const int count = std::min(lags, n - i);
    const double c = in[i];
    for (int k = 0; k < count; ++k) acc[k] += c * in[i + k];
  }
}

// out[k] := out[k] / (n - k) / divisor, four lags at a time (the same two divisions per lag).
SPARKWHEEL_CLONES
void normalise(double* out, int n, int lags, double divisor) {
  int k = 0;
#if defined(__GNUC__)
  using Quad = double __attribute__((vector_size(4 * sizeof(double))));
  const Quad d = {divisor, divisor, divisor, divisor};
  for (; k + 4 <= lags; k += 4) {
    const Quad count = {static_cast<double>(n - k), static_cast<double>(n - k - 1),
                        static_cast<double>(n - k - 2), static_cast<double>(n - k - 3)};
    Quad a;
    std::memcpy(&a, out + k, sizeof a);
    a = a / count / d;
    std::memcpy(out + k, &a, sizeof a);
  }
#endif
  for (; k < lags; ++k) out[k] = out[k] / (n - k) / divisor;
}

}  // namespace

void autocorrelate(const double* in, int n, int lags, double divisor, double* out) {
  std::fill(out, out + lags, 0.0);
  accumulateRows(out, in, n, lags);
  normalise(out, n, lags, divisor);
}

}  // namespace sparkwheel
