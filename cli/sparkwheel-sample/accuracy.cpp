// sparkwheel-accuracy: the character error rate of the receive chain against the signal to
// noise ratio, per noise reduction and speed, on synthesized recordings; prints a markdown
// table. The chain is set as sparkwheel-decode sets it (tone, threshold and speed automatic).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"
#include "common/text_distance.h"
#include "receive/morse_table.h"

namespace {

using namespace sparkwheel;

constexpr const char* kText =
    "CQ CQ DE JA1ABC JA1ABC K JA1ABC DE JH2XYZ UR 599 599 NAME KEN QTH TOKYO HW? K "
    "R TNX FER CALL UR 579 579 73 ES GL SK";
// SNR columns unless the command line names others (dB in 2.5 kHz).
constexpr double kDefaultSnrs[] = {20, 10, 5, 0, -5};
constexpr double kWpms[] = {15, 25, 35};
constexpr int kTrials = 3;

std::string decode(const MorseTables& tables, const std::vector<float>& mono, NoiseMode noise) {
  cli::DecodeOptions options;
  options.noise = noise;
  cli::DecodeSession session(tables, options);
  std::vector<std::int16_t> block(kBlockFrames * 2);
  const std::size_t blocks = mono.size() / kBlockFrames + 2;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (int i = 0; i < kBlockFrames; ++i) {
      const std::size_t n = b * kBlockFrames + static_cast<std::size_t>(i);
      const float v = n < mono.size() ? std::clamp(mono[n], -1.0f, 1.0f) : 0.0f;
      block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>(v * 32767);
    }
    session.blockSink().processBlock(block.data(), SoundChannel::Right);
  }
  return session.text();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> snrs(std::begin(kDefaultSnrs), std::end(kDefaultSnrs));
  if (argc > 1) {
    snrs.clear();
    for (int i = 1; i < argc; ++i) {
      char* end = nullptr;
      const double snr = std::strtod(argv[i], &end);
      if (end == argv[i] || *end != '\0') {
        std::fprintf(stderr, "usage: sparkwheel-accuracy [SNR_DB...]\n");
        return 2;
      }
      snrs.push_back(snr);
    }
  }
  const MorseTables tables;
  const NoiseMode modes[] = {NoiseMode::Off, NoiseMode::Nr1, NoiseMode::Nr2};
  const char* names[] = {"off", "NR1", "NR2"};
  std::printf("| noise | WPM |");
  for (double snr : snrs) std::printf(" %+.0f dB |", snr);
  std::printf("\n|---|---|");
  for (std::size_t i = 0; i < snrs.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (std::size_t m = 0; m < std::size(modes); ++m) {
    for (double wpm : kWpms) {
      std::printf("| %s | %.0f |", names[m], wpm);
      for (double snr : snrs) {
        std::size_t errors = 0, chars = 0;
        for (int trial = 0; trial < kTrials; ++trial) {
          cli::SeededRandom random(1000 + static_cast<std::uint64_t>(trial));
          cli::Sending s;
          s.text = kText;
          s.wpm = wpm;
          s.amplitude = 0.1;
          s.timingJitter = 0.03;
          std::vector<float> mix;
          const double end = cli::addSending(mix, tables, s, 1000, random);
          mix.resize(static_cast<std::size_t>((end + 2000) * 11.025), 0.0f);
          cli::addNoise(mix, s.amplitude, snr, random);
          errors += cli::editDistance(decode(tables, mix, modes[m]), kText);
          chars += std::string(kText).size();
        }
        std::printf(" %.1f%% |", 100.0 * static_cast<double>(errors) / static_cast<double>(chars));
        std::fflush(stdout);
      }
      std::printf("\n");
    }
  }
  return 0;
}
