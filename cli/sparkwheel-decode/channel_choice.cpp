/*
 * Measures how far the tone level swings in each channel of a stereo recording and picks the
 * channel whose swing is clearly larger. Frames fill one window per channel, and each full window
 * leaves one power value per channel. Those values are ranked only when a choice is asked for, on
 * copies, so measuring can go on afterwards.
 */
#include "channel_choice.h"

#include <algorithm>
#include <cmath>

#include "receive/frequency_table.h"
#include "receive/signal_chain.h"

namespace sparkwheel::decode {

namespace {
// A channel is chosen when its keyed power is this many times the other's (6 dB).
constexpr double kClearlyStronger = 4.0;
}  // namespace

KeyedToneMeter::KeyedToneMeter()
    : fft_(kBlockSpectrumSize),
      windowLeft_(kBlockSpectrumSize),
      windowRight_(kBlockSpectrumSize),
      spectrum_(kBlockSpectrumSize) {}

void KeyedToneMeter::add(const std::int16_t* frames, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    windowLeft_[filled_] = frames[2 * i];
    windowRight_[filled_] = frames[2 * i + 1];
    // filled_ outlives the call, so a window may span several calls; a last window left part full
    // is not measured.
    if (++filled_ == windowLeft_.size()) {
      measureWindow();
      filled_ = 0;
    }
  }
}

void KeyedToneMeter::measureWindow() {
  const auto strongest = [this](std::vector<double>& window) {
    fft_.magnitudes(window.data(), 1.0, spectrum_.data());
    double peak = 0;
    for (int bin = kMinToneBin; bin <= kMaxToneBin; ++bin)
      peak = std::max(peak, spectrum_[static_cast<std::size_t>(bin)]);
    return static_cast<float>(peak * peak);
  };
  left_.push_back(strongest(windowLeft_));
  right_.push_back(strongest(windowRight_));
}

double KeyedToneMeter::keyedPower(std::vector<float> powers) {
  if (powers.size() < 2) return 0;
  const auto at = [&](double fraction) {
    // The rank is truncated: with 11 windows, 0.1 gives index 1 and 0.99 gives index 9, so a
    // single freak loudest window does not count there.
    const auto n = static_cast<std::size_t>(fraction * static_cast<double>(powers.size() - 1));
    std::nth_element(powers.begin(), powers.begin() + static_cast<std::ptrdiff_t>(n), powers.end());
    return static_cast<double>(powers[n]);
  };
  const double quiet = at(0.1);
  const double loud = at(0.99);
  return std::max(0.0, loud - quiet);
}

ChannelChoice chooseChannel(const KeyedToneMeter& meter) {
  const double left = meter.left(), right = meter.right();
  const double strong = std::max(left, right), weak = std::min(left, right);
  // With both at 0 the ratio test alone would let Right through; 8 against 2 just passes, at about
  // 6 dB.
  if (strong <= 0 || strong < kClearlyStronger * weak) return {};
  ChannelChoice choice;
  choice.channel = left > right ? SoundChannel::Left : SoundChannel::Right;
  choice.strongerByDb = weak > 0 ? 10 * std::log10(strong / weak) : INFINITY;
  return choice;
}

std::string channelName(SoundChannel channel) {
  return channel == SoundChannel::Left ? "left" : "right";
}

}  // namespace sparkwheel::decode
