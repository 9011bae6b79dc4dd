/*
 * Lays the turns of a fixed contact one after another into a single sample buffer, then adds noise
 * over the whole. A running start time in milliseconds links the turns, and one seeded generator
 * is handed to each sending and then to the noise, so their order is part of what a seed gives.
 */
#include "contact.h"

namespace sparkwheel::cli {

namespace {
constexpr double kLeadInMs = 800;
constexpr double kTurnGapMs = 1500;
constexpr double kSnrDb = 15;  // in 2.5 kHz: an ordinary, readable signal

// Any number but 0 gets the second hand; the text is left for the caller to set.
Sending stationSending(int station) {
  Sending s;
  if (station == 0) {  // JA1ABC: a steady hand at 20 WPM, 603 Hz, some fading
    s.wpm = 20;
    s.toneHz = 603;
    s.amplitude = 0.25;
    s.timingJitter = 0.06;
    s.fadeDepth = 0.3;
    s.fadePeriodS = 9;
  } else {  // JH2XYZ: quicker, a little higher, deeper fading
    s.wpm = 24;
    s.toneHz = 625;
    s.amplitude = 0.2;
    s.timingJitter = 0.07;
    s.fadeDepth = 0.4;
    s.fadePeriodS = 6;
  }
  return s;
}
}  // namespace

const std::vector<ContactTurn>& contactTurns() {
  static const std::vector<ContactTurn> turns{
      {"CQ CQ DE JA1ABC JA1ABC K", 0},
      {"JA1ABC DE JH2XYZ JH2XYZ K", 1},
      {"JH2XYZ DE JA1ABC GM UR 599 599 NAME TARO K", 0},
      {"JA1ABC DE JH2XYZ R UR 579 NAME KEN TU 73 K", 1},
      {"TU 73 SK", 0},
  };
  return turns;
}

std::vector<float> renderContact(const MorseTables& tables, std::uint64_t seed) {
  SeededRandom random(seed);
  std::vector<float> mix;
  double start = kLeadInMs;
  for (const auto& turn : contactTurns()) {
    Sending s = stationSending(turn.station);
    s.text = turn.text;
    start = addSending(mix, tables, s, start, random) + kTurnGapMs;
  }
  // 11.025 samples per ms: a start of 10000 gives 115762 samples. Resizing before the noise lets
  // it cover the tail too.
  mix.resize(static_cast<std::size_t>((start + 500) * 11.025), 0.0f);
  addNoise(mix, stationSending(0).amplitude, kSnrDb, random);
  return mix;
}

}  // namespace sparkwheel::cli
