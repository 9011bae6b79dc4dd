// Turns key-line edges into a sidetone: a sine at the tone frequency, switched on and off at
// each edge with raised-cosine ramps so the keying makes no clicks. Used to render what the
// keying engine sent and to make test and sample recordings.
#pragma once

#include <cstdint>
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

// Samples (mono, -1..1) covering the edges plus tailMs of silence after the last one.
std::vector<float> renderKeyedTone(const std::vector<KeyEdge>& edges, const ToneShape& shape,
                                   double tailMs = 200.0);

// Writes 16-bit PCM WAV; channels 1 or 2 (a mono signal is copied to both when 2). Returns ""
// or a message saying why the file could not be written.
std::string writeWav(const std::string& path, const std::vector<float>& mono, int sampleRate,
                     int channels = 1);

}  // namespace sparkwheel::cli
