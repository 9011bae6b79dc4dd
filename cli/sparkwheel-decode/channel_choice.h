// Which channel of a stereo recording carries the CW. Many rigs' sound cards put the receiver
// on one channel only, and the console's default (right) then hears nothing: the recording is
// measured first and the channel with the keyed tone is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receive/block_sink.h"
#include "receive/fft.h"

namespace sparkwheel::decode {

// How strongly each channel is keyed: per window of the tone transform, the strongest bin of
// the tone range; the spread between the loudest windows and the quiet ones (marks against spaces)
// is the keyed power. A steady carrier or steady noise has little spread; silence none.
class KeyedToneMeter {
 public:
  KeyedToneMeter();
  // Interleaved stereo frames (left, right).
  void add(const std::int16_t* frames, std::size_t count);
  // Keyed power of each channel, in the squared magnitude units of the transform.
  double left() const { return keyedPower(left_); }
  double right() const { return keyedPower(right_); }

 private:
  void measureWindow();
  static double keyedPower(std::vector<float> powers);

  Fft fft_;
  std::vector<double> windowLeft_, windowRight_, spectrum_;
  std::size_t filled_ = 0;
  std::vector<float> left_, right_;
};

struct ChannelChoice {
  std::optional<SoundChannel> channel;  // none: both carry it alike, or neither does
  double strongerByDb = 0;              // how much more keyed power the chosen channel has
};

// The channel with clearly more keyed tone (6 dB and more), if one has.
ChannelChoice chooseChannel(const KeyedToneMeter& meter);

// "left" or "right".
std::string channelName(SoundChannel channel);

}  // namespace sparkwheel::decode
