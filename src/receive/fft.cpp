/*
 * Turns a real frame into spectrum magnitudes, using index, twiddle and window tables built once
 * in the constructor. magnitudes scales the windowed frame into re_ and im_ and hands them to
 * transform, which reorders them and then runs butterflies with half doubling from 1 to n / 2,
 * each stage reading what the one before it wrote. Because magnitudes works in member buffers, two
 * threads must not call it on one object at once; transform writes only the caller's arrays.
 */
#include "receive/fft.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "receive/signal_simd.h"

namespace sparkwheel {

namespace {
constexpr double kPi = 3.1415926;
constexpr double kTwoPiWindow = 6.2831852;
}  // namespace

Fft::Fft(int n) : n_(n), log2n_(0) {
  // Lengths below 2 become 2 and others round down to a power of two: 1000 gives log2n_ = 9 and n_
  // = 512.
  if (n_ < 2) n_ = 2;
  while ((1 << (log2n_ + 1)) <= n_) ++log2n_;
  n_ = 1 << log2n_;
  bitReverse_.resize(static_cast<std::size_t>(n_));
  // r is i with its log2n_ bits mirrored: for n_ = 8, 3 (011) maps to 6 (110).
  for (int i = 0; i < n_; ++i) {
    int r = 0;
    for (int b = 0; b < log2n_; ++b) r |= ((i >> b) & 1) << (log2n_ - 1 - b);
    bitReverse_[static_cast<std::size_t>(i)] = r;
  }
  // The twiddle of butterfly m in a stage of span 2 half is W_N^(m N / (2 half)) with
  // W_N^k = cos(2 pi k / N) - i sin(2 pi k / N); computed once per k as the transform
  // defines it, then laid out per stage.
  std::vector<double> cosK(static_cast<std::size_t>(n_ / 2)), sinK(cosK.size());
  for (int k = 0; k < n_ / 2; ++k) {
    const double angle = 2.0 * kPi * k / n_;
    cosK[static_cast<std::size_t>(k)] = std::cos(angle);
    sinK[static_cast<std::size_t>(k)] = std::sin(angle);
  }
  stageCos_.resize(static_cast<std::size_t>(n_));
  stageSin_.resize(static_cast<std::size_t>(n_));
  // Earlier stages together took half - 1 entries, so the stages pack without gaps: for n_ = 8,
  // half = 4 fills 3 .. 6 and entry 7 stays unused.
  for (int half = 1; half < n_; half <<= 1) {
    const int stride = n_ / (2 * half);
    for (int m = 0; m < half; ++m) {
      stageCos_[static_cast<std::size_t>(half - 1 + m)] =
          cosK[static_cast<std::size_t>(m * stride)];
      stageSin_[static_cast<std::size_t>(half - 1 + m)] =
          -sinK[static_cast<std::size_t>(m * stride)];
    }
  }
  window_.resize(static_cast<std::size_t>(n_));
  for (int i = 0; i < n_; ++i) {
    window_[static_cast<std::size_t>(i)] = 0.54 - 0.46 * std::cos(kTwoPiWindow * i / (n_ - 1));
  }
  re_.resize(static_cast<std::size_t>(n_));
  im_.resize(static_cast<std::size_t>(n_));
}

namespace {

// One stage of butterflies. Every lane does the same multiplications and additions in the
// same order as the scalar butterfly, so four at a time gives the same numbers.
SPARKWHEEL_CLONES
void butterflies(double* re, double* im, int n, int half, const double* wrs, const double* wis) {
  for (int start = 0; start < n; start += 2 * half) {
    int m = 0;
#if defined(__GNUC__)
    using Quad = double __attribute__((vector_size(4 * sizeof(double))));
    // Stages with half 1 or 2 run wholly in the scalar loop below; from 4 on, half is a multiple
    // of 4 and leaves it nothing.
    for (; m + 4 <= half; m += 4) {
      const int p = start + m, q = p + half;
      Quad wr, wi, rp, ip, rq, iq;
      std::memcpy(&wr, wrs + m, sizeof wr);
      std::memcpy(&wi, wis + m, sizeof wi);
      std::memcpy(&rp, re + p, sizeof rp);
      std::memcpy(&ip, im + p, sizeof ip);
      std::memcpy(&rq, re + q, sizeof rq);
      std::memcpy(&iq, im + q, sizeof iq);
      const Quad tr = wr * rq - wi * iq;
      const Quad ti = wr * iq + wi * rq;
      rq = rp - tr;
      iq = ip - ti;
      rp += tr;
      ip += ti;
      std::memcpy(re + q, &rq, sizeof rq);
      std::memcpy(im + q, &iq, sizeof iq);
      std::memcpy(re + p, &rp, sizeof rp);
      std::memcpy(im + p, &ip, sizeof ip);
    }
#endif
    for (; m < half; ++m) {
      const double wr = wrs[m], wi = wis[m];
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

}  // namespace

void Fft::transform(double* re, double* im) const {
  for (int i = 0; i < n_; ++i) {
    const int j = bitReverse_[static_cast<std::size_t>(i)];
    // Mirroring is its own inverse, so without this test the second visit to a pair would undo its
    // swap.
    if (j > i) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (int half = 1; half < n_; half <<= 1) {
    butterflies(re, im, n_, half, stageCos_.data() + (half - 1), stageSin_.data() + (half - 1));
  }
}

void Fft::magnitudes(const double* in, double gain, double* out) {
  // in is read to its end before out is written, which lets both be one array.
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
