// The normalised autocorrelation the block spectrum and the noise reduction are built on.
#pragma once

namespace sparkwheel {

// out[k] := (sum over i = 0 .. n-1-k of in[i] * in[i+k]) / (n - k) / divisor, k = 0 .. lags-1.
// Each sum runs in ascending i, so the result is the same as the plain double loop.
// lags <= n; out must not overlap in.
void autocorrelate(const double* in, int n, int lags, double divisor, double* out);

}  // namespace sparkwheel
