#include "live_device.h"

#include <cstdio>

#include "platform/text_numbers.h"

namespace sparkwheel::decode {

void printDevices(cli::DecodeSession& session) {
  const auto& list = session.controls().soundDevices;
  for (int i = 0; i < list.count(); ++i) std::printf("%d  %s\n", i, list.itemText(i).c_str());
}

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

}  // namespace sparkwheel::decode
