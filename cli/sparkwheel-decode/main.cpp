// sparkwheel-decode: recordings, standard input or a sound card through the console's receive
// chain, decoded text on stdout.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "channel_choice.h"
#include "common/decode_session.h"
#include "decode_args.h"
#include "live_device.h"
#include "platform/portaudio/portaudio_capture.h"
#include "platform/sndfile/audio_file_reader.h"
#include "platform/sndfile/sndfile_capture.h"
#include "receive/frequency_table.h"
#include "receive/sound_capture.h"
#include "stop_signals.h"
#include "text_output.h"

namespace {

using namespace sparkwheel;
using namespace sparkwheel::decode;
using Clock = std::chrono::steady_clock;

// Quiet played after each recording (and after a live capture is stopped) so the last
// character and word end.
constexpr double kTrailingSilenceS = 1.5;

TextOutput* gOutput = nullptr;

void printText(std::string_view piece) {
  gOutput->write(piece);
}

struct Outcome {
  bool ok = false;
  double audioSeconds = 0;
  bool stopped = false;  // by a stop signal, before the recording's end
};

// What the chain found in a recording: for --stats, and for the operator when it read nothing.
struct Findings {
  int peakLevel = -90;  // dBFS, the highest tone level seen
  void sample(cli::DecodeSession& session) {
    peakLevel = std::max(peakLevel, session.station().toneLevel().level());
  }
  std::string describe(cli::DecodeSession& session) const {
    const ToneLevel& tone = session.station().toneLevel();
    return "level " + std::to_string(peakLevel) + " dBFS, threshold " +
           std::to_string(tone.threshold()) + " dBFS" + (tone.thresholdAuto() ? " (auto)" : "") +
           ", tone " + std::string(frequencyName(tone.toneBin())) + " Hz" +
           (tone.toneAuto() ? " (auto)" : "");
  }
};

// A settings file that was readable when the command line was parsed and no longer is: the
// recording is not decoded with settings other than the ones asked for.
bool settingsStillReadable(const cli::DecodeSession& session) {
  if (!session.settingsFailure()) return true;
  std::string why = "cannot take the settings any more";
  if (const auto& message = session.settingsFailure()->message; !message.empty())
    why += ": " + message;
  kProgram.error(why);
  return false;
}

bool isStandardInput(const std::string& path) {
  return path == kStandardInput;
}

std::string displayName(const std::string& path) {
  return isStandardInput(path) ? "(standard input)" : path;
}

// Why a channel was chosen, in words; false when neither was.
bool sayChoice(const ChannelChoice& choice, std::string& why) {
  if (!choice.channel) return false;
  const std::string other =
      channelName(*choice.channel == SoundChannel::Left ? SoundChannel::Right : SoundChannel::Left);
  if (std::isinf(choice.strongerByDb)) {
    why = "the signal is there; the " + other + " channel has none";
  } else {
    char db[16];
    std::snprintf(db, sizeof db, "%.0f", choice.strongerByDb);
    why = "the signal is " + std::string(db) + " dB stronger there than on the " + other;
  }
  return true;
}

constexpr const char* kNeitherChannel = "the signal is on both channels alike, or on neither";

// The channel a recording file is decoded from: the one asked for, else the one its signal
// is on (measured in a pass of its own over the file), else the default.
SoundChannel channelFor(const std::string& path, const cli::DecodeSession& session,
                        std::string& why) {
  if (session.channelChosen()) {
    why = "as asked";
    return session.channel();
  }
  platform::sndfile::AudioFileReader reader;
  if (!reader.open(path) || reader.fileChannels() < 2) {
    why = "the recording is mono";
    return session.channel();
  }
  KeyedToneMeter meter;
  std::vector<std::int16_t> frames(kBlockFrames * 2);
  while (const std::size_t got = reader.read(frames.data(), kBlockFrames)) {
    meter.add(frames.data(), got);
    if (stopSignal() != 0) break;
  }
  if (const ChannelChoice choice = chooseChannel(meter); sayChoice(choice, why))
    return *choice.channel;
  why = kNeitherChannel;
  return session.channel();
}

// Blocks of a stream read before they are decoded, with the frames each holds.
using ReadAhead = std::deque<std::pair<std::vector<std::int16_t>, std::size_t>>;

// A stream is read once: its channel is chosen from its start, read ahead until one channel
// is clearly keyed (after a few seconds) or for the longest the text may wait.
SoundChannel channelOfStream(platform::sndfile::AudioFileReader& reader,
                             const cli::DecodeSession& session, ReadAhead& ahead,
                             std::string& why) {
  constexpr double kAtLeastS = 3, kAtMostS = 10;
  if (session.channelChosen()) {
    why = "as asked";
    return session.channel();
  }
  if (reader.fileChannels() < 2) {
    why = "the recording is mono";
    return session.channel();
  }
  KeyedToneMeter meter;
  const auto seconds = [&] { return static_cast<double>(reader.framesRead()) / kSampleRate; };
  while (seconds() < kAtMostS && stopSignal() == 0) {
    std::vector<std::int16_t> block(kBlockFrames * 2);
    const std::size_t got = reader.read(block.data(), kBlockFrames);
    meter.add(block.data(), got);
    ahead.emplace_back(std::move(block), got);
    if (got < static_cast<std::size_t>(kBlockFrames)) break;  // the stream has ended
    if (seconds() >= kAtLeastS && chooseChannel(meter).channel) break;
  }
  const ChannelChoice choice = chooseChannel(meter);
  char first[48];
  std::snprintf(first, sizeof first, ", in the first %.0f s", seconds());
  if (sayChoice(choice, why)) {
    why += first;
    return *choice.channel;
  }
  why = kNeitherChannel + std::string(first);
  return session.channel();
}

// What is said after a recording: why it failed, that it held no CW, and --stats.
Outcome finishRecording(const std::string& path, const Args& args, cli::DecodeSession& session,
                        const Findings& findings, SoundChannel channel,
                        const std::string& channelWhy, double seconds, std::string readError) {
  const std::string name = displayName(path);
  // A stream on standard input ends where its writer stops (arecord ended by Ctrl-C), often
  // long before the length its header had to guess.
  if (isStandardInput(path) && readError.find("cut short") != std::string::npos) readError.clear();
  const bool stopped = stopSignal() != 0;
  if (!readError.empty()) kProgram.error(name + ": read error: " + readError);
  if (session.text().empty() && seconds > 0 && !gOutput->failed())
    kProgram.error(name + ": no CW found; " + findings.describe(session));
  if (args.stats) {
    std::fprintf(stderr, "%s: channel %s (%s), %s\n", name.c_str(), channelName(channel).c_str(),
                 channelWhy.c_str(), findings.describe(session).c_str());
  }
  return {readError.empty(), seconds, stopped};
}

// libsndfile says "Format not recognised." of a folder, an empty file and a text file alike;
// the operator is told which it is and what would be read.
std::string unreadableWhy(const std::string& path, const std::string& why) {
  // Its system errors come as "System error : No such file or directory.".
  constexpr std::string_view kSystem = "System error : ";
  if (const auto at = why.find(kSystem); at != std::string::npos && why.ends_with('.'))
    return why.substr(0, at) +
           why.substr(at + kSystem.size(), why.size() - at - kSystem.size() - 1);
  if (!why.ends_with("Format not recognised.")) return why;
  std::error_code ec;
  if (!isStandardInput(path) && std::filesystem::is_directory(path, ec))
    return path + ": it is a folder, not a recording";
  if (!isStandardInput(path) && std::filesystem::is_regular_file(path, ec) &&
      std::filesystem::file_size(path, ec) == 0)
    return path + ": the file is empty";
  return why.substr(0, why.size() - std::string_view("Format not recognised.").size()) +
         "not a recording (WAV, FLAC or OGG sound is read)";
}

Outcome decodeFile(const std::string& path, const Args& args) {
  platform::sndfile::AudioFileReader reader;
  if (!reader.open(path)) {
    // The reader names the file as given; "-" says little.
    std::string why = unreadableWhy(path, reader.error());
    if (isStandardInput(path) && why.starts_with(path)) why = "standard input" + why.substr(1);
    kProgram.error("cannot decode " + why);
    return {};
  }
  cli::DecodeSession session(args.options, printText);
  if (!settingsStillReadable(session)) return {};
  std::string channelWhy;
  ReadAhead ahead;
  const SoundChannel channel = isStandardInput(path)
                                   ? channelOfStream(reader, session, ahead, channelWhy)
                                   : channelFor(path, session, channelWhy);
  const auto read = [&](std::int16_t* frames) {
    if (ahead.empty()) return reader.read(frames, kBlockFrames);
    std::copy(ahead.front().first.begin(), ahead.front().first.end(), frames);
    const std::size_t got = ahead.front().second;
    ahead.pop_front();
    return got;
  };
  Findings findings;
  // The length a stream's header gives is a guess (arecord's is a day and more): no share of
  // it is shown.
  const double length = isStandardInput(path) ? 0 : reader.seconds();
  std::vector<std::int16_t> block(kBlockFrames * 2);
  const int silentBlocks = static_cast<int>(kTrailingSilenceS * kSampleRate / kBlockFrames) + 1;
  int silence = 0;
  bool ended = false;
  // A recording that breaks off, or is stopped, is played out like one that ends, so the text
  // up to the break is finished and printed before the error is told.
  while (silence < silentBlocks && !gOutput->failed()) {
    // What was read ahead is decoded still.
    if (stopSignal() != 0 && ahead.empty()) ended = true;
    std::size_t got = ended ? 0 : read(block.data());
    if (got < static_cast<std::size_t>(kBlockFrames)) {
      ended = true;
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(2 * got), block.end(), std::int16_t{0});
      ++silence;
    }
    session.blockSink().processBlock(block.data(), channel);
    if (got > 0) findings.sample(session);
    gOutput->progress(static_cast<double>(reader.framesRead()) / kSampleRate, length);
  }
  gOutput->endLine();
  return finishRecording(path, args, session, findings, channel, channelWhy,
                         static_cast<double>(reader.framesRead()) / kSampleRate, reader.error());
}

// Ends what the decoder holds after the capture thread stopped: quiet, as after a recording.
void playTrailingSilence(cli::DecodeSession& session, SoundChannel channel) {
  decode::playTrailingSilence(session, channel, kTrailingSilenceS);
}

Outcome decodeRealtime(const std::string& path, const Args& args) {
  using platform::sndfile::Pacing;
  platform::sndfile::SndfileCapture device(
      path, Pacing::RealTime,
      std::chrono::milliseconds(static_cast<int>(kTrailingSilenceS * 1000)));
  // The station's own capture, from the recording as its one device (the station lists it and
  // chooses it as a console's start does).
  cli::DecodeSession session(args.options, printText, &device);
  if (!settingsStillReadable(session)) return {};
  std::string channelWhy;
  const SoundChannel channel = channelFor(path, session, channelWhy);
  SoundCapture& capture = session.soundCapture();
  capture.setChannel(channel);
  if (!capture.startCapture()) {
    kProgram.error("cannot decode " + device.lastError());
    return {};
  }
  Findings findings;
  // The guard only ends a run that stalls: one that has delivered nothing for a long while.
  // (Not one bound to the recording's length, which a recording cut short may not know.)
  constexpr auto kStalled = std::chrono::seconds(30);
  auto movedAt = Clock::now();
  double delivered = 0;
  bool played = false;
  while (!played && !gOutput->failed() && stopSignal() == 0) {
    played = device.waitPlayed(Clock::now() + std::chrono::milliseconds(200));
    findings.sample(session);
    if (const double now = device.secondsDelivered(); now > delivered) {
      delivered = now;
      movedAt = Clock::now();
    } else if (Clock::now() - movedAt > kStalled) {
      break;
    }
    gOutput->progress(delivered, device.seconds());
  }
  capture.shutDown();
  if (!played) playTrailingSilence(session, channel);
  gOutput->endLine();
  if (!played && stopSignal() == 0 && device.lastError().empty() && !gOutput->failed()) {
    kProgram.error(displayName(path) + ": playing stalled");
    return {};
  }
  return finishRecording(path, args, session, findings, channel, channelWhy,
                         device.secondsDelivered(), device.lastError());
}

// A sound card, live until a stop signal.
int decodeDevice(const Args& args) {
  platform::portaudio::PortAudioCapture audio;
  cli::DecodeSession session(args.options, printText, &audio);
  if (!settingsStillReadable(session)) return 1;
  if (const std::string problem = chooseDevice(session, *args.device); !problem.empty())
    return kProgram.fail(problem);
  SoundCapture& capture = session.soundCapture();
  const SoundChannel channel = session.channel();
  capture.setChannel(channel);
  if (!capture.startCapture()) {
    return kProgram.fail("cannot capture from " + *args.device + ": " + audio.lastError());
  }
  const std::string name = session.controls().soundDevices.text();
  if (args.stats)
    std::fprintf(stderr, "capturing from %s, %s channel\n", name.c_str(),
                 channelName(channel).c_str());
  Findings findings;
  // Until a stop signal, or until the device stops delivering (a card pulled out).
  const auto lost = captureLive(
      session, channel, [] { return stopSignal() != 0 || gOutput->failed(); },
      [&] { findings.sample(session); }, kTrailingSilenceS);
  gOutput->endLine();
  if (session.text().empty() && !gOutput->failed() && !lost)
    kProgram.error(name + ": no CW found; " + findings.describe(session));
  if (args.stats)
    std::fprintf(stderr, "%s: %s channel, %s\n", name.c_str(), channelName(channel).c_str(),
                 findings.describe(session).c_str());
  if (lost) return kProgram.fail(deviceLostMessage(name, *lost));
  return 0;
}

int listDevices() {
  platform::portaudio::PortAudioCapture audio;
  cli::DecodeSession session(cli::DecodeOptions{}, {}, &audio);
  printDevices(session);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TextOutput output;
  gOutput = &output;
  Args args;
  if (const auto status = parseArgs(argc, argv, args)) {
    return *status == 0 && !output.finish() ? output.report() : *status;
  }
  for (const auto& note : args.notes) kProgram.error(note);
  installStopSignals();
  if (args.listDevices) {
    const int status = listDevices();
    return output.finish() ? status : output.report();
  }
  if (args.device) {
    int status = decodeDevice(args);
    if (!output.finish()) status = output.report();
    return status;
  }
  const bool labelled = args.labels == FileLabels::Always ||
                        (args.labels == FileLabels::ForSeveral && args.files.size() > 1);
  int status = 0;
  bool stoppedShort = false;
  double audio = 0;
  const auto started = Clock::now();
  for (const auto& file : args.files) {
    output.beginLine(labelled ? displayName(file) : std::string());
    const Outcome outcome = args.realtime ? decodeRealtime(file, args) : decodeFile(file, args);
    if (!outcome.ok) status = 1;
    audio += outcome.audioSeconds;
    if (output.failed()) break;  // the text of the files left would be lost as well
    if (stopSignal() != 0) {
      // A stream on standard input ends that way (arecord and its reader stopped by Ctrl-C);
      // a file stopped before its end was not all decoded.
      if (outcome.stopped && !isStandardInput(file)) stoppedShort = true;
      break;
    }
  }
  if (!output.finish()) status = output.report();
  if (args.stats) {
    const double processing = std::chrono::duration<double>(Clock::now() - started).count();
    std::fprintf(stderr, "audio %.2f s, processing %.3f s, real-time factor %.1f\n", audio,
                 processing, processing > 0 ? audio / processing : 0.0);
  }
  if (stoppedShort && status == 0) return 128 + stopSignal();
  return status;
}
