// The magnitude spectrum of a real frame: a Hamming window scaled by the input gain, then an
// in-place iterative radix-2 decimation-in-time transform. The constants (pi as 3.1415926, the
// window's 6.2831852) are the receiver's own: levels and thresholds stored by operators were
// tuned against exactly these numbers.
#pragma once

#include <vector>

namespace sparkwheel {

class Fft {
 public:
  // n: a power of two >= 2. Tables are made here, never per transform.
  explicit Fft(int n);
  int size() const { return n_; }
  // The window value h[i] for gain 1: 0.54 - 0.46 cos(6.2831852 i / (n - 1)).
  double window(int i) const { return window_[i]; }
  // out[k] := |FFT(in[i] * h[i] * gain)|[k], k = 0 .. n-1. in and out may be the same array.
  void magnitudes(const double* in, double gain, double* out);
  // The transform alone, in place, on re/im of length n.
  void transform(double* re, double* im) const;

 private:
  int n_;
  int log2n_;
  std::vector<int> bitReverse_;
  // Twiddles stage by stage (half = 1, 2, 4, ...): stageCos_[half - 1 + m] = cos(2 pi m / (2
  // half)) and stageSin_ the matching -sin, so each stage reads them contiguously.
  std::vector<double> stageCos_, stageSin_, window_;
  std::vector<double> re_, im_;
};

}  // namespace sparkwheel
