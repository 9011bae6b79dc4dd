// Turns key-line edges into a sidetone: a sine at the tone frequency, switched on and off at
// each edge with raised-cosine ramps so the keying makes no clicks. Used to render what the
// keying engine sent and to make test and sample recordings.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace sparkwheel::cli {

struct KeyEdge {
  double timeMs = 0;  // from the start of the recording
  bool down = false;
};

struct ToneShape {
  double toneHz = 600.0;
  double edgeMs = 5.0;     // rise and fall time
  double amplitude = 0.5;  // of full scale
  int sampleRate = 11025;
};

// Renders the sidetone edge by edge, as the edges come: the samples before an edge are made
// when it arrives and handed on a block at a time, so a recording of any length needs one
// block of memory.
class KeyedToneRenderer {
 public:
  // Takes each block of samples (mono, -1..1); false stops the rendering (a failed write).
  using Sink = std::function<bool(const float* samples, std::size_t count)>;
  static constexpr std::size_t kBlockSamples = 8192;

  KeyedToneRenderer(const ToneShape& shape, Sink sink);

  // Edges come in time order. False once the sink has refused a block.
  bool edge(const KeyEdge& edge);
  // Renders tailMs of sound after the last edge (after 0 when there was none) and hands on
  // what is left. False once the sink has refused a block.
  bool finish(double tailMs);
  // Samples made so far, handed on or not.
  std::uint64_t samples() const { return next_; }

 private:
  bool renderBefore(double timeMs);
  bool renderUntil(std::uint64_t end);
  bool flush();

  ToneShape shape_;
  Sink sink_;
  double ramp_;  // samples a full rise or fall takes
  static constexpr std::uint64_t kAnchorSamples = 4096;
  double sine(std::uint64_t n);

  double step_;  // phase of one cycle in rate_ samples
  double rate_;
  double turnSin_, turnCos_;  // one sample's turn of the tone
  double sin_ = 0.0, cos_ = 1.0;
  std::uint64_t phasorAt_ = std::numeric_limits<std::uint64_t>::max() - 1;
  double envelope_ = 0.0, target_ = 0.0;
  double lastEdgeMs_ = 0.0;
  std::uint64_t next_ = 0;
  std::vector<float> block_;
  bool failed_ = false;
};

// Samples (mono, -1..1) covering the edges plus tailMs of silence after the last one.
std::vector<float> renderKeyedTone(const std::vector<KeyEdge>& edges, const ToneShape& shape,
                                   double tailMs = 200.0);

// Writes 16-bit PCM WAV; channels 1 or 2 (a mono signal is copied to both when 2). Returns ""
// or a message saying why the file could not be written.
std::string writeWav(const std::string& path, const std::vector<float>& mono, int sampleRate,
                     int channels = 1);

// A mono 16-bit WAV file written while it is rendered. Unless finish() completes it, the
// file is removed again (a failed write, an interrupted run), so that no recording is left
// that ends in the middle of the text; only a regular file that this writer created or
// truncated is ever removed, never a device such as /dev/null.
class WavStreamWriter {
 public:
  WavStreamWriter() = default;
  ~WavStreamWriter();
  WavStreamWriter(const WavStreamWriter&) = delete;
  WavStreamWriter& operator=(const WavStreamWriter&) = delete;

  // "" or why the file cannot be written.
  std::string create(const std::string& path, int sampleRate);
  // False once a write has failed; error() says why.
  bool write(const float* samples, std::size_t count);
  // Completes the header and closes the file: "" or why not (the file is then removed).
  std::string finish();
  // Closes and removes the file.
  void discard();
  const std::string& error() const { return error_; }

 private:
  void closeAndRemove();

  SNDFILE* file_ = nullptr;
  std::string path_;
  std::string error_;
  bool removable_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace sparkwheel::cli
