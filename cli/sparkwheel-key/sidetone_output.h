// The live sidetone played through the default sound output (PortAudio: ALSA, PulseAudio's
// ALSA plug-in, JACK).
#pragma once

#include <memory>
#include <string>

#include "sidetone.h"

namespace sparkwheel::cli {

class SidetoneOutput {
 public:
  SidetoneOutput() = default;
  ~SidetoneOutput();
  SidetoneOutput(const SidetoneOutput&) = delete;
  SidetoneOutput& operator=(const SidetoneOutput&) = delete;

  // Starts playing a generator at the device's own rate, made with the tone: "" or why there
  // is no sound output. The generator lives as long as this output.
  std::string open(double toneHz);
  SidetoneGenerator* generator() { return generator_.get(); }

 private:
  void close();
  void* stream_ = nullptr;
  bool initialised_ = false;
  std::unique_ptr<SidetoneGenerator> generator_;
};

}  // namespace sparkwheel::cli
