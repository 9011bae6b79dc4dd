// An ALSA capture device for tests that goes away while it runs, as a USB sound card pulled
// out does: it plays a raw recording (interleaved stereo s16 at 11025 Hz) in real time and,
// at the recording's end, either fails every call with ENODEV ("end error") or stops moving
// its capture position while still claiming to run ("end stall"). Declared in an .asoundrc:
//   pcm_type.sparkwheel_vanish { lib "/path/to/libasound_module_pcm_sparkwheel_vanish.so" }
//   pcm.gone { type sparkwheel_vanish infile "/path/cw.raw" end "error" }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Stands in for capture hardware behind ALSA's ioplug interface, with a clock instead of a device.
// The open function loads the whole recording into a Card, which the callbacks get back through
// private_data. From then on pointer turns the time since start into a buffer position, while
// transfer copies out samples by its own frame count. The end of the recording is noticed in
// pointer alone, which in error mode sets the gone flag that start and prepare also check.
// closeCard frees the Card.
constexpr unsigned kRate = 11025;
constexpr unsigned kChannels = 2;

struct Card {
  snd_pcm_ioplug_t io{};
  std::vector<std::int16_t> samples;  // interleaved
  bool stall = false;
  timespec started{};
  bool running = false;
  bool gone = false;             // pulled out: nothing starts it again
  snd_pcm_uframes_t copied = 0;  // frames handed to the reader so far

  // Whole frames only: 5 samples make 2 frames, and the odd one is left out.
  snd_pcm_uframes_t frames() const { return samples.size() / kChannels; }
  double elapsed() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still sums correctly: from 1.9 s to 3.1 s is 2 - 0.8
    // = 1.2 s.
    return static_cast<double>(now.tv_sec - started.tv_sec) +
           static_cast<double>(now.tv_nsec - started.tv_nsec) / 1e9;
  }
};

Card* cardOf(snd_pcm_ioplug_t* io) {
  return static_cast<Card*>(io->private_data);
}

int start(snd_pcm_ioplug_t* io) {
  Card* card = cardOf(io);
  if (card->gone) return -ENODEV;
  clock_gettime(CLOCK_MONOTONIC, &card->started);
  card->running = true;
  return 0;
}

int stop(snd_pcm_ioplug_t* io) {
  cardOf(io)->running = false;
  return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io) {
  Card* card = cardOf(io);
  if (card->gone) return -ENODEV;
  // Before start there is no valid start time to measure from.
  if (!card->running) return 0;
  auto due = static_cast<snd_pcm_uframes_t>(card->elapsed() * kRate);
  if (due >= card->frames()) {
    if (!card->stall) {
      card->gone = true;
      return -ENODEV;
    }
    due = card->frames();  // silent: the position no longer moves
  }
  // ioplug wants a position inside the ring buffer, not a running total: after 2 s, 22050 frames
  // are due, which in a 4096-frame buffer is 1570.
  return static_cast<snd_pcm_sframes_t>(due % io->buffer_size);
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  Card* card = cardOf(io);
  for (snd_pcm_uframes_t i = 0; i < size; ++i) {
    const snd_pcm_uframes_t frame = card->copied + i;
    for (unsigned ch = 0; ch < io->channels && ch < kChannels; ++ch) {
      // ALSA gives areas in bits: in interleaved stereo s16, channel 1 starts at bit 16 with a
      // step of 32, so its frame 3 is at bit 112, byte 14. Frames past the recording read as zero.
      const auto bit = areas[ch].first + areas[ch].step * (offset + i);
      auto* at = reinterpret_cast<std::int16_t*>(static_cast<char*>(areas[ch].addr) + bit / 8);
      *at = frame < card->frames() ? card->samples[frame * kChannels + ch] : 0;
    }
  }
  card->copied += size;
  return static_cast<snd_pcm_sframes_t>(size);
}

int prepare(snd_pcm_ioplug_t* io) {
  return cardOf(io)->gone ? -ENODEV : 0;
}

// The io struct lives inside the Card, so the descriptor is closed before the delete and io is
// dangling afterwards.
int closeCard(snd_pcm_ioplug_t* io) {
  Card* card = cardOf(io);
  close(io->poll_fd);
  delete card;
  return 0;
}

// Static because each card's io keeps a pointer to it; callbacks not set here stay null.
const snd_pcm_ioplug_callback_t kCallbacks = [] {
  snd_pcm_ioplug_callback_t c{};
  c.start = start;
  c.stop = stop;
  c.pointer = pointer;
  c.transfer = transfer;
  c.close = closeCard;
  c.prepare = prepare;
  return c;
}();

// Format, channels and rate are pinned to the recording's, since pointer and transfer do no
// conversion. The first failing call skips the rest and its error is returned. At 4 bytes a frame,
// the smallest period of 256 bytes is 64 frames.
int constrain(snd_pcm_ioplug_t* io) {
  const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
  const unsigned format[] = {SND_PCM_FORMAT_S16_LE};
  int rc = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, access);
  if (rc >= 0) rc = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
  if (rc >= 0)
    rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, kChannels, kChannels);
  if (rc >= 0) rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, kRate, kRate);
  if (rc >= 0) rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256, 65536);
  if (rc >= 0)
    rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 1024, 1 << 20);
  if (rc >= 0) rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
  return rc;
}

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(sparkwheel_vanish) {
  (void)root;
  if (stream != SND_PCM_STREAM_CAPTURE) return -EINVAL;
  std::string infile, end = "error";
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* entry = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(entry, &id) < 0) continue;
    const std::string key = id;
    if (key == "comment" || key == "type" || key == "hint") continue;
    const char* value = nullptr;
    // A value that is not a string falls through to the error below, like an unknown key.
    if ((key == "infile" || key == "end") && snd_config_get_string(entry, &value) >= 0) {
      (key == "infile" ? infile : end) = value;
      continue;
    }
    SNDERR("Unknown field %s", id);
    return -EINVAL;
  }
  std::ifstream in(infile, std::ios::binary);
  if (!in) return -ENOENT;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  auto* card = new Card;
  // Rounds down, so an odd last byte is dropped: 7 bytes give 3 samples, and the copy below takes
  // 6.
  card->samples.resize(bytes.size() / sizeof(std::int16_t));
  std::memcpy(card->samples.data(), bytes.data(), card->samples.size() * sizeof(std::int16_t));
  card->stall = end == "stall";
  card->io.version = SND_PCM_IOPLUG_VERSION;
  card->io.name = "Sparkwheel vanishing card";
  card->io.callback = &kCallbacks;
  card->io.private_data = card;
  // Always readable: the reader learns how much there is from the position alone.
  card->io.poll_fd = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
  card->io.poll_events = POLLIN;
  card->io.mmap_rw = 0;
  int rc = snd_pcm_ioplug_create(&card->io, name, stream, mode);
  if (rc < 0) {
    // No pcm exists yet to run closeCard, so the descriptor and the Card are released by hand.
    close(card->io.poll_fd);
    delete card;
    return rc;
  }
  rc = constrain(&card->io);
  if (rc < 0) {
    // Deleting the plugin closes its pcm, which runs closeCard; freeing the Card here as well
    // would be a double free.
    snd_pcm_ioplug_delete(&card->io);
    return rc;
  }
  *pcmp = card->io.pcm;
  return 0;
}

extern "C" {
// Exports the version symbol alsa-lib checks when it loads the plugin; the name must match the one
// in the definition above.
SND_PCM_PLUGIN_SYMBOL(sparkwheel_vanish)
}
