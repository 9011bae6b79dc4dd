// Synthesized on-air Morse for the sample recording, the decoder tests and the accuracy
// table: text keyed with the send table's element patterns at a speed, with hand-sent timing
// variation, as a keyed tone with fading, mixed with white noise of a given SNR. Everything
// comes from one seeded generator of our own, so a seed gives the same recording everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/keyed_tone.h"
#include "receive/morse_table.h"

namespace sparkwheel::cli {

// A small, fully specified generator (SplitMix64) and its normal deviates (Box-Muller), so
// the same seed gives the same numbers with any standard library.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  double uniform();  // [0, 1)
  double normal();   // mean 0, deviation 1

 private:
  std::uint64_t state_;
  bool haveSpare_ = false;
  double spare_ = 0;
};

struct Sending {
  std::string text;
  double wpm = 20;  // PARIS words per minute: a dot is 1200 / wpm ms
  double toneHz = 600;
  double amplitude = 0.3;   // of full scale
  double timingJitter = 0;  // deviation of each element and gap, as a fraction of its length
  double fadeDepth = 0;     // 0..1: slow fading down to (1 - depth) of the amplitude
  double fadePeriodS = 7;
};

// Key edges of the text from startMs on, element by element as the send table patterns
// say: dot 1, dash 3, element gap 1, letter gap 3, word gap 7 units. Characters without a
// pattern are skipped.
std::vector<KeyEdge> keyText(const MorseTables& tables, const Sending& sending, double startMs,
                             SeededRandom& random);

// Adds the keyed tone of one sending into `mix` (mono, 11025 Hz), growing it as needed;
// returns the time of its last key-up in ms.
double addSending(std::vector<float>& mix, const MorseTables& tables, const Sending& sending,
                  double startMs, SeededRandom& random);

// Adds white noise such that a steady tone of `amplitude` stands snrDb above the noise in a
// 2.5 kHz bandwidth.
void addNoise(std::vector<float>& mix, double amplitude, double snrDb, SeededRandom& random);

// Adds noise confined to a band of bandwidthHz around centreHz (a brick wall, as a receiver's
// filter would leave it), such that a steady tone of `amplitude` stands snrDb above the noise
// power in that band.
void addBandNoise(std::vector<float>& mix, double amplitude, double snrDb, double centreHz,
                  double bandwidthHz, SeededRandom& random);

// Scales the recording so its largest sample stands at peakDbfs (dB of full scale); returns
// the factor used. A silent recording is left as it is (factor 1).
double scaleToPeak(std::vector<float>& mix, double peakDbfs);

// The fade depth of Sending for a fade of `db` decibels from the top to the bottom.
double fadeDepthForDb(double db);

// Length of a mono recording at 11025 Hz in milliseconds.
double lengthMs(const std::vector<float>& mix);

}  // namespace sparkwheel::cli
