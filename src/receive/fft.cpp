#include "receive/fft.h"

#include <cmath>

namespace sparkwheel {

namespace {
constexpr double kPi = 3.1415926;
constexpr double kTwoPiWindow = 6.2831852;
}  // namespace

Fft::Fft(int n) : n_(n), log2n_(0) {
  if (n_ < 2) n_ = 2;
  while ((1 << (log2n_ + 1)) <= n_) ++log2n_;
  n_ = 1 << log2n_;
  bitReverse_.resize(static_cast<std::size_t>(n_));
  for (int i = 0; i < n_; ++i) {
    int r = 0;
    for (int b = 0; b < log2n_; ++b) r |= ((i >> b) & 1) << (log2n_ - 1 - b);
    bitReverse_[static_cast<std::size_t>(i)] = r;
  }
  cosTable_.resize(static_cast<std::size_t>(n_ / 2));
  sinTable_.resize(static_cast<std::size_t>(n_ / 2));
  for (int k = 0; k < n_ / 2; ++k) {
    const double angle = 2.0 * kPi * k / n_;
    cosTable_[static_cast<std::size_t>(k)] = std::cos(angle);
    sinTable_[static_cast<std::size_t>(k)] = std::sin(angle);
  }
  window_.resize(static_cast<std::size_t>(n_));
  for (int i = 0; i < n_; ++i) {
    window_[static_cast<std::size_t>(i)] = 0.54 - 0.46 * std::cos(kTwoPiWindow * i / (n_ - 1));
  }
  re_.resize(static_cast<std::size_t>(n_));
  im_.resize(static_cast<std::size_t>(n_));
}

void Fft::transform(double* re, double* im) const {
  for (int i = 0; i < n_; ++i) {
    const int j = bitReverse_[static_cast<std::size_t>(i)];
    if (j > i) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (int half = 1; half < n_; half <<= 1) {
    const int stride = n_ / (2 * half);  // twiddle index step for this stage
    for (int start = 0; start < n_; start += 2 * half) {
      for (int m = 0; m < half; ++m) {
        const double wr = cosTable_[static_cast<std::size_t>(m * stride)];
        const double wi = -sinTable_[static_cast<std::size_t>(m * stride)];
        const int p = start + m, q = p + half;
        const double tr = wr * re[q] - wi * im[q];
        const double ti = wr * im[q] + wi * re[q];
        re[q] = re[p] - tr;
        im[q] = im[p] - ti;
        re[p] += tr;
        im[p] += ti;
      }
    }
  }
}

void Fft::magnitudes(const double* in, double gain, double* out) {
  for (int i = 0; i < n_; ++i) {
    re_[static_cast<std::size_t>(i)] = in[i] * (window_[static_cast<std::size_t>(i)] * gain);
    im_[static_cast<std::size_t>(i)] = 0.0;
  }
  transform(re_.data(), im_.data());
  for (int k = 0; k < n_; ++k) {
    const double r = re_[static_cast<std::size_t>(k)], m = im_[static_cast<std::size_t>(k)];
    out[k] = std::sqrt(r * r + m * m);
  }
}

}  // namespace sparkwheel
