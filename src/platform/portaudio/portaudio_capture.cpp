#include "platform/portaudio/portaudio_capture.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace sparkwheel::platform::portaudio {

namespace {

constexpr unsigned long kDeviceFramesPerRead = 256;
constexpr const char* kDefaultDeviceDescription = "Default input device";

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// PortAudio's text for an error; for an error of the host API's own, the host's text where it
// left one, which says more.
std::string errorText(PaError error) {
  if (error == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host && host->errorText && *host->errorText) return host->errorText;
  }
  return Pa_GetErrorText(error);
}

// PortAudio counts its own initialisations; this keeps ours to one per open device and
// quietens stderr only around the call that makes the noise.
bool initialisePortAudio() {
  quietenSoundLibraries();
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && devnull >= 0) dup2(devnull, STDERR_FILENO);
  const PaError rc = Pa_Initialize();
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (devnull >= 0) close(devnull);
  return rc == paNoError;
}

std::uint64_t fnv1a(const std::string& text, std::uint64_t hash) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string describe(int index) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
  std::string text = info->name ? info->name : "";
  // The same card can appear under several host APIs; name the API unless it is the usual one.
  if (api && Pa_GetDefaultHostApi() != info->hostApi) text += std::string(" [") + api->name + "]";
  return text;
}

CaptureDeviceId idOf(int index) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
  return deviceIdFor(api && api->name ? api->name : "", info->name ? info->name : "");
}

}  // namespace

void quietenSoundLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    setenv("JACK_NO_START_SERVER", "1", 0);
    snd_lib_error_set_handler(&ignoreAlsaError);
  });
}

CaptureDeviceId deviceIdFor(const std::string& hostApi, const std::string& name) {
  const std::string key = hostApi + '\n' + name;
  const std::uint64_t a = fnv1a(key, 14695981039346656037ull);
  const std::uint64_t b = fnv1a(key, a ^ 0x9E3779B97F4A7C15ull);
  CaptureDeviceId id{};
  for (int i = 0; i < 8; ++i) {
    id[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
    id[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(b >> (8 * i));
  }
  return id;
}

PortAudioCapture::PortAudioCapture() = default;

PortAudioCapture::~PortAudioCapture() {
  stop();
}

std::vector<CaptureDeviceInfo> PortAudioCapture::enumerateDevices() {
  std::vector<CaptureDeviceInfo> devices;
  devices.push_back({kDefaultDeviceDescription, std::nullopt});
  const bool own = !initialised_;
  if (own && !initialisePortAudio()) return devices;
  const int count = Pa_GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info || info->maxInputChannels < 1) continue;
    devices.push_back({describe(i), idOf(i)});
  }
  if (own) Pa_Terminate();
  return devices;
}

bool PortAudioCapture::createDevice(const std::optional<CaptureDeviceId>& id) {
  stop();
  if (!initialisePortAudio()) {
    error_ = "the sound system cannot be initialised";
    return false;
  }
  initialised_ = true;
  device_ = -1;
  {
    std::lock_guard lock(lostMutex_);
    lost_.reset();
  }
  if (!id) {
    device_ = Pa_GetDefaultInputDevice();
  } else {
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count && device_ < 0; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (info && info->maxInputChannels > 0 && idOf(i) == *id) device_ = i;
    }
  }
  if (device_ < 0 || device_ == paNoDevice) {
    error_ = id ? "the chosen input device is not present" : "there is no input device";
    device_ = -1;
    Pa_Terminate();
    initialised_ = false;
    return false;
  }
  deviceName_ = describe(device_);
  return true;
}

bool PortAudioCapture::createBuffer(const CaptureFormat& format, int bufferBytes) {
  if (device_ < 0) return false;
  closeStream();
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
  PaStreamParameters params{};
  params.device = device_;
  params.channelCount = std::min(format.channels, info->maxInputChannels);
  params.sampleFormat = paInt16;
  params.suggestedLatency = info->defaultHighInputLatency;
  double rate = format.framesPerSecond;
  if (Pa_IsFormatSupported(&params, nullptr, rate) != paFormatIsSupported) {
    // The device refuses our rate: read at its own and convert.
    rate = info->defaultSampleRate;
    if (Pa_IsFormatSupported(&params, nullptr, rate) != paFormatIsSupported) {
      error_ = "the input device refuses 16-bit capture";
      return false;
    }
  }
  PaStream* stream = nullptr;
  const PaError rc = Pa_OpenStream(&stream, &params, nullptr, rate, kDeviceFramesPerRead, paClipOff,
                                   nullptr, nullptr);
  if (rc != paNoError) {
    error_ = Pa_GetErrorText(rc);
    return false;
  }
  stream_ = stream;
  deviceRate_ = rate;
  deviceChannels_ = params.channelCount;
  if (!converter_.setUp(rate, deviceChannels_, kDeviceFramesPerRead)) {
    error_ = converter_.error();
    closeStream();
    return false;
  }
  deviceFrames_.assign(kDeviceFramesPerRead * static_cast<std::size_t>(deviceChannels_), 0);
  ring_.reset(bufferBytes);
  return true;
}

bool PortAudioCapture::setNotificationPositions(const std::vector<int>& offsets,
                                                CaptureEvent& event) {
  if (!stream_) return false;
  ring_.setNotifications(offsets, &event);
  event_ = &event;
  return true;
}

bool PortAudioCapture::start() {
  if (!stream_ || reader_.joinable()) return false;
  const PaError rc = Pa_StartStream(static_cast<PaStream*>(stream_));
  if (rc != paNoError) {
    error_ = Pa_GetErrorText(rc);
    return false;
  }
  stopReading_.store(false);
  reader_ = std::thread([this] { readLoop(); });
  return true;
}

int PortAudioCapture::capturePosition() {
  return ring_.position();
}

const std::uint8_t* PortAudioCapture::lock(int offset, int bytes) {
  return ring_.lock(offset, bytes);
}

void PortAudioCapture::unlock(int, int) {
  ring_.unlock();
}

void PortAudioCapture::stop() {
  stopReading_.store(true);
  if (reader_.joinable()) reader_.join();
  closeStream();
  if (initialised_) {
    Pa_Terminate();
    initialised_ = false;
  }
  device_ = -1;
}

std::string PortAudioCapture::lastError() const {
  return error_;
}

std::optional<CaptureLoss> PortAudioCapture::deviceLost() const {
  std::lock_guard lock(lostMutex_);
  return lost_;
}

void PortAudioCapture::lose(std::string reason) {
  {
    std::lock_guard lock(lostMutex_);
    lost_ = CaptureLoss{deviceName_, std::move(reason)};
  }
  if (event_) event_->set();
}

void PortAudioCapture::closeStream() {
  if (stream_) {
    auto* stream = static_cast<PaStream*>(stream_);
    if (Pa_IsStreamActive(stream) == 1) Pa_StopStream(stream);
    Pa_CloseStream(stream);
    stream_ = nullptr;
  }
  event_ = nullptr;
  converter_.release();
}

void PortAudioCapture::readLoop() {
  auto* stream = static_cast<PaStream*>(stream_);
  const auto started = std::chrono::steady_clock::now();
  const auto readTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(kDeviceFramesPerRead / deviceRate_));
  auto deliveredAt = started;
  double framesRead = 0;
  while (!stopReading_.load()) {
    // Only what the device already holds is read, so a device that stops delivering never
    // holds this thread in a read: it is seen here, within the bound, and reported.
    long available = Pa_GetStreamReadAvailable(stream);
    // An overflow is the reader falling behind, not the device going: the read recovers it.
    if (available == paInputOverflowed) available = kDeviceFramesPerRead;
    if (available < 0) return lose("it failed: " + errorText(static_cast<PaError>(available)));
    if (Pa_IsStreamActive(stream) != 1) return lose("the system stopped its stream");
    const auto now = std::chrono::steady_clock::now();
    if (available < static_cast<long>(kDeviceFramesPerRead)) {
      if (now - deliveredAt > kCaptureSilenceBound) {
        return lose("it delivered nothing for " +
                    std::to_string(kCaptureSilenceBound.count() / 1000) + " s");
      }
      std::this_thread::sleep_for(readTime / 4);
      continue;
    }
    const PaError rc = Pa_ReadStream(stream, deviceFrames_.data(), kDeviceFramesPerRead);
    // An overflow lost some input; what was read is still good. Anything else is a device
    // that is gone (pulled out, its server ended).
    if (rc != paNoError && rc != paInputOverflowed) return lose("it failed: " + errorText(rc));
    deliveredAt = std::chrono::steady_clock::now();
    std::size_t outFrames = 0;
    const std::int16_t* out =
        converter_.convert(deviceFrames_.data(), kDeviceFramesPerRead, outFrames);
    ring_.write(reinterpret_cast<const std::uint8_t*>(out), outFrames * kCaptureFrameBytes);
    // A sound card delivers in real time; a device made of a file can deliver at once. Keep
    // to real time so the reader sees every half, as it would from a card.
    framesRead += kDeviceFramesPerRead;
    const auto due = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(framesRead / deviceRate_));
    if (due > std::chrono::steady_clock::now() + std::chrono::milliseconds(50)) {
      std::this_thread::sleep_until(due);
      deliveredAt = std::chrono::steady_clock::now();
    }
  }
}

}  // namespace sparkwheel::platform::portaudio
