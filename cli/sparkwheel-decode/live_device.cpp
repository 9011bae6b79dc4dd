/*
 * Selects a sound device for a session and then watches over a live capture that the caller has
 * already started. The device has to be chosen before that start. The watching thread only polls;
 * once polling ends, for either reason, it shuts the capture down and feeds the closing quiet into
 * the session's block sink itself.
 */
#include "live_device.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/text_numbers.h"

namespace sparkwheel::decode {

void printDevices(cli::DecodeSession& session) {
  const auto& list = session.controls().soundDevices;
  for (int i = 0; i < list.count(); ++i) std::printf("%d  %s\n", i, list.itemText(i).c_str());
}

// The name is tried first, so a device whose name is itself a number wins over the entry at that
// index. A number outside the list gets the message with the list's size; anything that doesn't
// parse as a number gets the last message.
std::string chooseDevice(cli::DecodeSession& session, const std::string& nameOrIndex) {
  SoundCapture& capture = session.soundCapture();
  if (capture.selectDeviceByName(nameOrIndex)) return {};
  auto& list = session.controls().soundDevices;
  if (const auto index = platform::parseDecimal(nameOrIndex)) {
    if (*index >= 0 && *index < list.count()) {
      // As the operator's pick in the box: entry 0 is the system's default.
      list.setCurrentIndex(*index);
      capture.onDeviceSelectionChanged();
      return {};
    }
    return "there is no sound device " + nameOrIndex + " (the list has " +
           std::to_string(list.count()) + ", from 0; see --list-devices)";
  }
  return "there is no sound device named \"" + nameOrIndex + "\" (see --list-devices)";
}

void playTrailingSilence(cli::DecodeSession& session, SoundChannel channel, double seconds) {
  const std::vector<std::int16_t> quiet(kBlockFrames * 2, 0);
  // The cast drops a partial block and the added one makes up for it, so the quiet is never
  // shorter than asked; 0 seconds still plays one block.
  const int blocks = static_cast<int>(seconds * kSampleRate / kBlockFrames) + 1;
  for (int i = 0; i < blocks; ++i) session.blockSink().processBlock(quiet.data(), channel);
}

std::optional<platform::CaptureLoss> captureLive(cli::DecodeSession& session, SoundChannel channel,
                                                 const std::function<bool()>& stop,
                                                 const std::function<void()>& each,
                                                 double trailingSeconds) {
  SoundCapture& capture = session.soundCapture();
  std::optional<platform::CaptureLoss> lost;
  while (!stop()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (each) each();
    // The capture thread has ended and released the device: nothing more will come.
    if ((lost = capture.deviceLoss())) break;
  }
  // The shutdown comes first so that live blocks and the quiet don't reach the sink together. It
  // also runs when the device was lost or stop() was true from the outset.
  capture.shutDown();
  playTrailingSilence(session, channel, trailingSeconds);
  return lost;
}

std::string deviceLostMessage(const std::string& name, const platform::CaptureLoss& loss) {
  std::string text = "the sound device " + name + " stopped delivering sound";
  if (!loss.reason.empty()) text += " (" + loss.reason + ")";
  return text;
}

}  // namespace sparkwheel::decode
