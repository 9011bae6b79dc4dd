/*
 * Plays a generator through PortAudio's default output device. Opening initialises the library,
 * picks the device and its rate, makes the generator and starts a stream whose callback pulls
 * samples from it. Each failure after initialising goes through close(), which undoes just the
 * steps that were reached, in reverse order.
 */
#include "sidetone_output.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cstdio>

#include "platform/portaudio/portaudio_capture.h"

namespace sparkwheel::cli {

namespace {

// Short blocks: a key change is heard at the next block, so the block is the sidetone's jitter.
constexpr unsigned long kFramesPerBlock = 128;

// Runs on PortAudio's own thread; the user pointer is the generator given to Pa_OpenStream, which
// must outlive the stream.
int play(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
         PaStreamCallbackFlags, void* user) {
  static_cast<SidetoneGenerator*>(user)->render(static_cast<float*>(output), frames);
  return paContinue;
}

// The sound libraries write their search for cards to stderr: quiet while they do.
PaError quietly(PaError (*call)()) {
  // Text already buffered has to leave before the descriptor is swapped, or it would end up in
  // /dev/null; the flush after the call keeps the library's text from appearing later.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && devnull >= 0) dup2(devnull, STDERR_FILENO);
  const PaError rc = call();
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  if (devnull >= 0) ::close(devnull);
  return rc;
}

}  // namespace

SidetoneOutput::~SidetoneOutput() {
  close();
}

std::string SidetoneOutput::open(double toneHz) {
  close();
  platform::portaudio::quietenSoundLibraries();
  if (quietly(&Pa_Initialize) != paNoError) return "the sound system cannot be initialised";
  initialised_ = true;
  const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
  if (info == nullptr || info->maxOutputChannels < 1) {
    close();
    return "no sound output device";
  }
  // A device that reports less than 8000 samples a second is opened at 48000 instead.
  const int rate =
      info->defaultSampleRate >= 8000 ? static_cast<int>(info->defaultSampleRate) : 48000;
  generator_ = std::make_unique<SidetoneGenerator>(toneHz, rate);
  PaStreamParameters out{};
  out.device = device;
  out.channelCount = 1;
  out.sampleFormat = paFloat32;
  out.suggestedLatency = info->defaultLowOutputLatency;
  PaStream* stream = nullptr;
  PaError rc = Pa_OpenStream(&stream, nullptr, &out, rate, kFramesPerBlock, paNoFlag, &play,
                             generator_.get());
  if (rc == paNoError) {
    // Stored before the start, so that close() also releases a stream that opened but would not
    // start.
    stream_ = stream;
    rc = Pa_StartStream(stream);
  }
  if (rc != paNoError) {
    // The message is put together before close(), because the device info belongs to PortAudio and
    // is gone after Pa_Terminate.
    const std::string why = std::string("the sound output ") + (info->name ? info->name : "") +
                            " cannot be opened: " + Pa_GetErrorText(rc);
    close();
    return why;
  }
  return {};
}

void SidetoneOutput::close() {
  if (stream_ != nullptr) {
    // The stream stops first, since its callback still uses the generator that is freed last.
    Pa_StopStream(static_cast<PaStream*>(stream_));
    Pa_CloseStream(static_cast<PaStream*>(stream_));
    stream_ = nullptr;
  }
  if (initialised_) Pa_Terminate();
  initialised_ = false;
  generator_.reset();
}

}  // namespace sparkwheel::cli
