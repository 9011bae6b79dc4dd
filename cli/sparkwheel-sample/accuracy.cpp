// sparkwheel-accuracy: the character error rate of the receive chain on recordings this
// program synthesizes, across input levels, signal to noise ratios, speeds, fading, a
// neighbouring station and hand-sent timing, with the receive aids off (the reference chain)
// and on side by side; prints markdown tables. The chain is set as sparkwheel-decode sets it
// (tone, threshold and speed automatic). With --multimon the same recordings also go through
// multimon-ng's CW decoder, when it is installed, for comparison.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"
#include "common/keyed_tone.h"
#include "common/text_distance.h"
#include "receive/morse_table.h"

namespace {

using namespace sparkwheel;

// Decoded text is compared with this string as it stands, so it keeps the form the decoders' text
// has: upper case, single spaces, none at the end. Its 115 characters are the divisor of every
// percentage, and its first word, "CQ", is the one tested for "first word right".
constexpr const char* kText =
    "CQ CQ DE JA1ABC JA1ABC K JA1ABC DE JH2XYZ UR 599 599 NAME KEN QTH TOKYO HW? K "
    "R TNX FER CALL UR 579 579 73 ES GL SK";
// What the neighbour sends, over and over, for as long as the wanted station.
constexpr const char* kNeighbourText = "TEST DL1XYZ DL1XYZ TEST ";

// One recording's recipe. The SNR is the steady tone's power over the noise power in the
// stated band: band-limited noise in bandHz around bandCentreHz, or white noise when bandHz
// is 0 (then the SNR is stated in 2.5 kHz).
struct Recipe {
  double wpm = 20;
  double toneHz = 700;
  double snrDb = 10;
  double bandHz = 1000;
  double bandCentreHz = 800;
  double peakDbfs = -5;  // of the finished mix, noise included
  // A fraction, not a percentage: the "10 %" hand-sent conditions set 0.10.
  double jitter = 0.03;
  double fadeDb = 0;  // top to bottom
  // Fades per second, so 0.25 is one every 4 s. render() divides by it when fadeDb is above 0, so
  // it must not be 0 then.
  double fadeHz = 0.25;
  // Where a fade's SNR is stated: at the top of the fade (the harder reading), or over the
  // tone's power averaged across the fade, as fading channel simulators state it.
  bool fadeSnrMean = false;
  double neighbourDb = 0;  // how much weaker; 0: no neighbour
  // Added to toneHz, so a negative value puts the neighbour below the wanted tone: 700 Hz with
  // -250 gives 450 Hz.
  double neighbourOffsetHz = 150;
  NoiseMode noise = NoiseMode::Nr2;
};

// Builds the mix in a fixed order: the wanted station, the neighbour, noise set against the still
// unscaled tone, and last the scaling to the peak. Since the scaling moves tone and noise
// together, the level can change without changing the SNR. All steps draw from the one seeded
// generator, so adding or reordering a draw changes what the later steps get for the same seed.
std::vector<float> render(const MorseTables& tables, const Recipe& r, std::uint64_t seed) {
  cli::SeededRandom random(seed);
  constexpr double kAmplitude = 0.1;  // before the scaling to the peak level
  cli::Sending s;
  s.text = kText;
  s.wpm = r.wpm;
  s.toneHz = r.toneHz;
  s.amplitude = kAmplitude;
  s.timingJitter = r.jitter;
  if (r.fadeDb > 0) {
    s.fadeDepth = cli::fadeDepthForDb(r.fadeDb);
    s.fadePeriodS = 1.0 / r.fadeHz;
  }
  std::vector<float> mix;
  const double end = cli::addSending(mix, tables, s, 1000, random);
  // Times are in milliseconds and the rate is 11025 Hz, hence 11.025 samples per ms. Two seconds
  // are left after the last element: an end at 61000 ms gives 63000 * 11.025 = 694575 samples.
  const auto total = static_cast<std::size_t>((end + 2000) * 11.025);
  if (r.neighbourDb > 0) {
    // Keys from before the wanted station starts until after it ends, at its own speed.
    cli::Sending n;
    n.wpm = r.wpm * 1.2;
    n.toneHz = r.toneHz + r.neighbourOffsetHz;
    // Decibels to an amplitude ratio: 6 dB weaker is 0.1 * 10^-0.3, about 0.05.
    n.amplitude = kAmplitude * std::pow(10.0, -r.neighbourDb / 20.0);
    n.timingJitter = 0.03;
    std::vector<float> other;
    double at = 300;
    while (other.size() < total) {
      n.text = kNeighbourText;
      // The next round starts one word gap after the last. A standard word is 50 dots, so at 24
      // WPM a dot is 60000 / 24 / 50 = 50 ms and the gap of 7 dots is 350 ms.
      at = cli::addSending(other, tables, n, at, random) + 60000.0 / n.wpm / 50 * 7;
    }
    // The loop below writes mix[i] up to total, so the buffer must be that long first; other
    // already is, because its loop ran until it reached total.
    if (mix.size() < total) mix.resize(total, 0.0f);
    for (std::size_t i = 0; i < total; ++i) mix[i] += other[i];
  }
  // Without a neighbour this is what adds the silent tail, and in both cases it fixes the length
  // before noise is added, so the noise covers the tail too.
  mix.resize(total, 0.0f);
  // The amplitude the noise is measured against. Left at the full tone, a fading recording has its
  // stated SNR only at the top of the fade.
  double reference = kAmplitude;
  if (r.fadeDb > 0 && r.fadeSnrMean) {
    // The gain 1 - d (1 + sin) / 2 has the mean 1 - d/2 and the variance d^2/8.
    const double d = s.fadeDepth;
    // Mean power is the square of the mean plus the variance. With d = 0.8 that is 0.36 + 0.08 =
    // 0.44, whose root 0.66 lowers the reference, and with it the noise, by about 3.6 dB.
    reference *= std::sqrt((1 - d / 2) * (1 - d / 2) + d * d / 8);
  }
  if (r.bandHz > 0) {
    cli::addBandNoise(mix, reference, r.snrDb, r.bandCentreHz, r.bandHz, random);
  } else {
    cli::addNoise(mix, reference, r.snrDb, random);
  }
  cli::scaleToPeak(mix, r.peakDbfs);
  return mix;
}

// The clamp comes before the scaling so that the result always fits 16 bits: +1 and anything above
// become 32767, -1 and anything below become -32767.
std::vector<std::int16_t> toPcm(const std::vector<float>& mono) {
  std::vector<std::int16_t> pcm(mono.size());
  for (std::size_t i = 0; i < mono.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(mono[i], -1.0f, 1.0f) * 32767));
  }
  return pcm;
}

// Each call makes its own session, so nothing learned from one recording (tone, threshold, speed)
// carries over to the next, and worker threads can decode at the same time without sharing one.
std::string decode(const std::vector<std::int16_t>& pcm, NoiseMode noise, bool aids) {
  cli::DecodeOptions options;
  options.noise = noise;
  options.aids = aids;
  cli::DecodeSession session(options);
  std::vector<std::int16_t> block(kBlockFrames * 2);
  // Division rounds down, so one extra block holds the remainder and the other is pure silence
  // that lets the chain finish its last character. If a block had 1000 frames, 2500 samples would
  // take 4 blocks, the last one all zeros.
  const std::size_t blocks = pcm.size() / kBlockFrames + 2;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (int i = 0; i < kBlockFrames; ++i) {
      const std::size_t n = b * kBlockFrames + static_cast<std::size_t>(i);
      // Blocks are interleaved stereo. The same sample goes to both channels, so the channel named
      // in processBlock() does not affect the result; past the end of the recording the frames are
      // zero.
      block[2 * i] = block[2 * i + 1] = n < pcm.size() ? pcm[n] : std::int16_t{0};
    }
    session.blockSink().processBlock(block.data(), SoundChannel::Right);
  }
  return session.text();
}

// multimon-ng reads raw 16-bit mono at 22050 Hz: the recording doubled in rate by linear
// interpolation (the tone lies far below either Nyquist frequency).
std::string decodeWithMultimon(const std::vector<std::int16_t>& pcm, const std::string& path) {
  {
    // The enclosing braces matter: leaving them closes the file and flushes its buffer before the
    // command below reads it.
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      const std::int16_t next = i + 1 < pcm.size() ? pcm[i + 1] : std::int16_t{0};
      // Each sample is followed by the midpoint to the next one: 100 then 201 writes 100, 150. The
      // sum is computed as int, so two loud samples cannot overflow it. The last sample is
      // averaged with 0.
      const std::int16_t pair[2] = {pcm[i], static_cast<std::int16_t>((pcm[i] + next) / 2)};
      out.write(reinterpret_cast<const char*>(pair), sizeof pair);
    }
  }
  const std::string command = "multimon-ng -q -c -a MORSE_CW -t raw '" + path + "' 2>/dev/null";
  std::string text;
  // If the pipe cannot be opened the text stays empty, and the whole of kText then counts as
  // errors.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
  }
  std::filesystem::remove(path);
  // Its output names the decoder on each line; what follows is the text.
  std::string clean;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then lands past the end and
    // stops the loop.
    if (eol == std::string::npos) eol = text.size();
    std::string_view line(text.data() + pos, eol - pos);
    if (line.substr(0, 9) == "MORSE_CW:") line.remove_prefix(9);
    // Lines are joined with nothing between them, so a word split over two lines stays one word;
    // word gaps come only from the spaces inside the lines.
    clean.append(line);
    pos = eol + 1;
  }
  // As the operator reads it: upper case, runs of spaces as one, no leading space.
  std::string shown;
  for (char c : clean) {
    // toupper() is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == ' ' || u == '\r' || u == '\t') {
      if (!shown.empty() && shown.back() != ' ') shown += ' ';
    } else {
      shown += u;
    }
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

// The values are indexes into kDecoderNames, into the arrays in Cell and into the result slots in
// run(), so they must stay 0, 1, 2 in this order.
enum Decoder { kOff = 0, kOn = 1, kMultimon = 2 };
constexpr const char* kDecoderNames[] = {"aids off", "aids on", "multimon-ng"};

struct Cell {
  Recipe recipe;
  // Summed over all seeds, as is firstWordRight, which counts the seeds whose first word came out
  // right. Both are indexed by Decoder.
  std::size_t errors[3] = {0, 0, 0};
  int firstWordRight[3] = {0, 0, 0};
  // Makes percent() print "-" for the reference chain. run() does not decode with it under
  // --aids-only, so its error count stays 0 and would otherwise read as a perfect 0.0%.
  bool skipOff = false;
};

struct Options {
  int seeds = 2;
  // hardware_concurrency() may return 0 when the number is unknown; without the max no worker
  // would start and every cell would show no errors.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  bool multimon = false;
  bool aidsOnly = false;  // skip the reference chain (for trying out the aids)
  bool show = false;      // every decoded text on standard error
  std::string writeDir;
  std::vector<std::string> sections;
};

// Decodes every cell with every decoder and every seed, on `jobs` threads.
void run(const MorseTables& tables, std::vector<Cell>& cells, const Options& options) {
  struct Job {
    std::size_t cell;
    int seed;
  };
  std::vector<Job> jobs;
  for (std::size_t c = 0; c < cells.size(); ++c)
    for (int s = 0; s < options.seeds; ++s) jobs.push_back({c, s});
  // The work queue: each fetch_add hands out one job index to one thread, so no lock is needed,
  // and a thread stops when its index is past the last job.
  std::atomic<std::size_t> next{0};
  // Three slots per seed for up to 64 seeds, the most --seeds accepts; raising that limit means
  // enlarging this too. Slot 3 * seed + decoder holds one result, so seed 2 with the aids on is
  // slot 7.
  std::vector<std::vector<std::size_t>> errors(cells.size(), std::vector<std::size_t>(3 * 64));
  const std::string firstWord = std::string(kText).substr(0, std::string(kText).find(' '));
  auto worker = [&](unsigned id) {
    for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();) {
      Cell& cell = cells[jobs[j].cell];
      // Every cell uses the same seeds, so cells differ by their recipes and not by the choice of
      // seeds.
      const std::uint64_t seed = 1000 + static_cast<std::uint64_t>(jobs[j].seed);
      // Rendered once per job and given to each decoder, which is what makes the side by side
      // figures comparable.
      const auto pcm = toPcm(render(tables, cell.recipe, seed));
      if (!options.writeDir.empty()) {
        std::vector<float> mono(pcm.size());
        // Made from the 16-bit samples rather than the rendered mix, so the file holds what the
        // decoders here were given, rounding included.
        for (std::size_t i = 0; i < pcm.size(); ++i) mono[i] = static_cast<float>(pcm[i] / 32768.0);
        cli::writeWav(options.writeDir + "/cell" + std::to_string(jobs[j].cell) + "_seed" +
                          std::to_string(seed) + ".wav",
                      mono, 11025);
      }
      for (int d = 0; d < 3; ++d) {
        if (d == kMultimon && !options.multimon) continue;
        if (d == kOff && options.aidsOnly) continue;
        // The temporary file's name carries the process and the worker number, so neither parallel
        // workers nor a second run of the program write over each other's recording.
        const std::string text =
            d == kMultimon
                ? decodeWithMultimon(pcm, std::filesystem::temp_directory_path() /
                                              ("sparkwheel-accuracy-" + std::to_string(getpid()) +
                                               "-" + std::to_string(id) + ".raw"))
                : decode(pcm, cell.recipe.noise, d == kOn);
        const std::size_t e = cli::editDistance(text, kText);
        if (options.show) {
          std::fprintf(stderr, "cell %zu seed %llu %s (%zu): %s\n", jobs[j].cell,
                       static_cast<unsigned long long>(seed), kDecoderNames[d], e, text.c_str());
        }
        const bool first = text.substr(0, text.find(' ')) == firstWord;
        // Each job owns its (cell, seed) slot, so the threads never write the same place.
        errors[jobs[j].cell][static_cast<std::size_t>(3 * jobs[j].seed + d)] = e;
        // The slot carries two results: the error count in the low bits and this flag in bit 30,
        // far above any distance these texts can reach. 5 errors with the first word right is
        // stored as 2^30 + 5 and taken apart again after the join.
        if (first) errors[jobs[j].cell][static_cast<std::size_t>(3 * jobs[j].seed + d)] |= 1u << 30;
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < options.jobs; ++i) threads.emplace_back(worker, i);
  // The workers use this function's locals by reference and fill the slots without locks, so the
  // results may be read only once every thread has ended.
  for (auto& t : threads) t.join();
  for (std::size_t c = 0; c < cells.size(); ++c) {
    for (int s = 0; s < options.seeds; ++s) {
      for (int d = 0; d < 3; ++d) {
        const std::size_t v = errors[c][static_cast<std::size_t>(3 * s + d)];
        cells[c].errors[d] += v & ~(std::size_t{1} << 30);
        cells[c].firstWordRight[d] += (v >> 30) & 1;
      }
    }
  }
}

// Edits per character sent, over all seeds: 23 errors in 2 recordings of 115 characters is 23 /
// 230 = 10.0%. Extra characters count as errors too, so noise decoded as text can bring it above
// 100%.
std::string percent(const Cell& cell, int decoder, int seeds) {
  if (decoder == kOff && cell.skipOff) return "-";
  const double chars = static_cast<double>(std::string(kText).size()) * seeds;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                100.0 * static_cast<double>(cell.errors[decoder]) / chars);
  return text;
}

std::string cellText(const Cell& cell, const Options& options) {
  std::string text = percent(cell, kOff, options.seeds) + " / " + percent(cell, kOn, options.seeds);
  if (options.multimon) text += " / " + percent(cell, kMultimon, options.seeds);
  return text;
}

// Must name the decoders in the order cellText() prints their figures.
std::string decoderLegend(const Options& options) {
  std::string legend = "each cell: ";
  legend += kDecoderNames[kOff];
  legend += " / ";
  legend += kDecoderNames[kOn];
  if (options.multimon) legend += std::string(" / ") + kDecoderNames[kMultimon];
  return legend;
}

// A table of one parameter against the SNR.
void gridTable(const MorseTables& tables, const Options& options, const std::string& title,
               const std::string& rowName, const std::vector<double>& rows,
               const std::vector<double>& snrs, const std::function<void(Recipe&, double)>& set,
               const Recipe& base, const char* rowFormat) {
  std::vector<Cell> cells;
  for (double row : rows) {
    for (double snr : snrs) {
      Cell cell;
      // The base and the column's SNR go in first and the row's setter last, so a setter that
      // touched snrDb would override the column heading.
      cell.recipe = base;
      cell.recipe.snrDb = snr;
      set(cell.recipe, row);
      cells.push_back(cell);
    }
  }
  for (auto& cell : cells) cell.skipOff = options.aidsOnly;
  run(tables, cells, options);
  std::printf("### %s\n\n%s\n\n| %s |", title.c_str(), decoderLegend(options).c_str(),
              rowName.c_str());
  for (double snr : snrs) std::printf(" %+.0f dB |", snr);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < snrs.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    char label[32];
    // "noise" is a marker, not a printf format: the row values are then noise modes and get names.
    // Any other rowFormat is handed to snprintf with one double and so needs exactly one
    // floating-point conversion.
    if (std::string_view(rowFormat) == "noise") {
      std::snprintf(label, sizeof label, "%s", rows[r] == 0 ? "off" : rows[r] == 1 ? "NR1" : "NR2");
    } else {
      std::snprintf(label, sizeof label, rowFormat, rows[r]);
    }
    std::printf("| %s |", label);
    // Cells were added row by row, so the index is row * columns + column: with five SNRs, row 2
    // and column 3 (both from 0) is cell 13.
    for (std::size_t s = 0; s < snrs.size(); ++s)
      std::printf(" %s |", cellText(cells[r * snrs.size() + s], options).c_str());
    std::printf("\n");
  }
  std::printf("\n");
  // Shows each table as soon as it is done, even into a pipe or a file, where output is otherwise
  // held back while the next section runs.
  std::fflush(stdout);
}

struct Condition {
  std::string name;
  Recipe recipe;
};

// One cell per condition, at the same index, which is how a row finds its name. The multimon-ng
// column is optional and has to appear or vanish in the heading, the rule and the rows alike.
void conditionTable(const MorseTables& tables, const Options& options, const char* title,
                    const std::vector<Condition>& conditions) {
  std::vector<Cell> cells;
  for (const auto& c : conditions) {
    Cell cell;
    cell.recipe = c.recipe;
    cell.skipOff = options.aidsOnly;
    cells.push_back(cell);
  }
  run(tables, cells, options);
  std::printf("### %s\n\n| recording | aids off | aids on |%s first word right (off / on) |\n",
              title, options.multimon ? " multimon-ng |" : "");
  std::printf("|---|---|---|%s---|\n", options.multimon ? "---|" : "");
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::printf("| %s | %s | %s |", conditions[i].name.c_str(),
                percent(cells[i], kOff, options.seeds).c_str(),
                percent(cells[i], kOn, options.seeds).c_str());
    if (options.multimon) std::printf(" %s |", percent(cells[i], kMultimon, options.seeds).c_str());
    std::printf(" %d/%d / %d/%d |\n", cells[i].firstWordRight[kOff], options.seeds,
                cells[i].firstWordRight[kOn], options.seeds);
  }
  std::printf("\n");
  std::fflush(stdout);
}

// With no section named, everything but "weak" runs. Naming any section turns that default off, so
// "weak" alone runs only the weak cells.
bool wanted(const Options& options, std::string_view section) {
  if (section == "weak") {
    return std::find(options.sections.begin(), options.sections.end(), section) !=
           options.sections.end();
  }
  return options.sections.empty() || std::find(options.sections.begin(), options.sections.end(),
                                               section) != options.sections.end();
}

constexpr const char* kUsage =
    "usage: sparkwheel-accuracy [--seeds N] [--jobs N] [--multimon] [--aids-only] [--show]\n"
    "                           [--write DIR] [SECTION...]\n"
    "Sections: level speed white noise conditions (default: all), and weak (the cells\n"
    "furthest from their targets, only when named). Each cell decodes N recordings\n"
    "(seeds 1000 ...; default 2) with the receive aids off and on.\n"
    "  --multimon   also decode with multimon-ng (when installed)\n"
    "  --aids-only  decode with the aids on only (the off column shows -)\n"
    "  --show       print every decoded text on standard error\n"
    "  --write DIR  keep every recording as a WAV file in DIR for other decoders\n";

}  // namespace

// All arguments are read before any work starts, and the sections then run in the order below,
// whatever their order on the command line. Bad usage returns 2; a directory that cannot be made
// or a missing multimon-ng returns 1.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto number = [&](int& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      // The whole argument must be a number, so "12x" and "" are refused, and a value too large
      // for long is clamped by strtol and fails the upper limit. out is left alone on failure.
      if (end == argv[i] || *end != '\0' || v < 1 || v > 64) return false;
      out = static_cast<int>(v);
      return true;
    };
    int jobs = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--seeds") {
      if (!number(options.seeds)) {
        std::fprintf(stderr, "sparkwheel-accuracy: --seeds needs 1..64\n%s", kUsage);
        return 2;
      }
    } else if (arg == "--jobs") {
      if (!number(jobs)) {
        std::fprintf(stderr, "sparkwheel-accuracy: --jobs needs 1..64\n%s", kUsage);
        return 2;
      }
      options.jobs = static_cast<unsigned>(jobs);
    } else if (arg == "--aids-only") {
      options.aidsOnly = true;
    } else if (arg == "--show") {
      options.show = true;
    } else if (arg == "--multimon") {
      options.multimon = true;
    } else if (arg == "--write") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "sparkwheel-accuracy: --write needs a directory\n%s", kUsage);
        return 2;
      }
      options.writeDir = argv[++i];
      std::error_code ec;
      std::filesystem::create_directories(options.writeDir, ec);
      // A directory that is already there is not an error.
      if (ec) {
        std::fprintf(stderr, "sparkwheel-accuracy: cannot make %s: %s\n", options.writeDir.c_str(),
                     ec.message().c_str());
        return 1;
      }
    } else if (arg == "level" || arg == "speed" || arg == "white" || arg == "noise" ||
               arg == "conditions" || arg == "weak") {
      options.sections.emplace_back(arg);
    } else {
      std::fprintf(stderr, "sparkwheel-accuracy: unknown argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (options.multimon && std::system("multimon-ng -h >/dev/null 2>&1") != 0) {
    // It prints its help and exits non-zero; only a missing program gives 127.
    if (std::system("command -v multimon-ng >/dev/null 2>&1") != 0) {
      std::fprintf(stderr, "sparkwheel-accuracy: multimon-ng is not installed\n");
      return 1;
    }
  }

  const MorseTables tables;
  const Recipe base;
  const std::vector<double> snrs{20, 10, 5, 0, -3};
  if (wanted(options, "level")) {
    gridTable(
        tables, options, "Input level against SNR (20 WPM, NR2)", "peak level",
        {-40, -30, -20, -10, -5, -3, -1}, snrs, [](Recipe& r, double v) { r.peakDbfs = v; }, base,
        "%.0f dBFS");
  }
  if (wanted(options, "speed")) {
    gridTable(
        tables, options, "Speed against SNR (-5 dBFS peak, NR2)", "WPM", {8, 10, 15, 25, 35, 40},
        snrs, [](Recipe& r, double v) { r.wpm = v; }, base, "%.0f");
  }
  if (wanted(options, "white")) {
    Recipe white = base;
    // Selects white noise in render(). The SNR then refers to 2.5 kHz instead of the base recipe's
    // 1000 Hz band, so equal column headings here and in the speed table do not mean equal noise.
    white.bandHz = 0;
    gridTable(
        tables, options, "White noise, SNR in 2.5 kHz (-5 dBFS peak, NR2)", "WPM", {15, 25, 35},
        snrs, [](Recipe& r, double v) { r.wpm = v; }, white, "%.0f");
  }
  if (wanted(options, "noise")) {
    // The rows are cast to NoiseMode, and gridTable() labels 0 "off" and 1 "NR1". NR2 is the base
    // recipe's mode, which the other grids use.
    gridTable(
        tables, options, "Noise reduction off, NR1 (20 WPM, -5 dBFS peak)", "noise", {0, 1},
        {20, 10, 5}, [](Recipe& r, double v) { r.noise = static_cast<NoiseMode>(v); }, base,
        "noise");
  }
  // A 15 dB fade whose SNR is stated over the tone's mean power.
  const auto fadeMean = [](double snrDb) {
    // snrDb is captured by value because the returned function outlives this call.
    return [snrDb](Recipe& r) { r.fadeDb = 15, r.snrDb = snrDb, r.fadeSnrMean = true; };
  };
  // A condition is the base recipe with a few things set.
  const auto adder = [&base](std::vector<Condition>& conditions) {
    // Holds references to base and to the caller's vector, so both must outlive the returned
    // function; each condition starts from a fresh copy of base.
    return [&base, &conditions](const std::string& name, const std::function<void(Recipe&)>& set) {
      Recipe r = base;
      set(r);
      conditions.push_back({name, r});
    };
  };
  if (wanted(options, "conditions")) {
    std::vector<Condition> conditions;
    const auto add = adder(conditions);
    // Without fadeSnrMean the SNR holds at the top of the fade, so this is noisier than a "mean"
    // condition with the same figure.
    add("fading 15 dB at 0.25 Hz, +20 dB", [](Recipe& r) { r.fadeDb = 15, r.snrDb = 20; });
    add("fading 15 dB at 0.25 Hz, +10 dB", [](Recipe& r) { r.fadeDb = 15, r.snrDb = 10; });
    add("fading 15 dB at 0.25 Hz, +10 dB mean", fadeMean(10));
    add("fading 15 dB at 0.25 Hz, +5 dB mean", fadeMean(5));
    add("neighbour 6 dB weaker 150 Hz above, +20 dB",
        [](Recipe& r) { r.neighbourDb = 6, r.snrDb = 20; });
    add("neighbour 6 dB weaker 250 Hz below, +10 dB",
        [](Recipe& r) { r.neighbourDb = 6, r.neighbourOffsetHz = -250, r.snrDb = 10; });
    add("hand-sent (10 % timing), +10 dB", [](Recipe& r) { r.jitter = 0.10, r.snrDb = 10; });
    add("hand-sent (10 % timing), 0 dB", [](Recipe& r) { r.jitter = 0.10, r.snrDb = 0; });
    // The +10 dB in this name, as in the others that set no snrDb, is Recipe's default; changing
    // the default means changing these names.
    add("10 WPM, +10 dB", [](Recipe& r) { r.wpm = 10; });
    add("35 WPM, +10 dB", [](Recipe& r) { r.wpm = 35; });
    add("-40 dBFS, 35 WPM, +10 dB", [](Recipe& r) { r.wpm = 35, r.peakDbfs = -40; });
    add("-1 dBFS, 10 WPM, +10 dB", [](Recipe& r) { r.wpm = 10, r.peakDbfs = -1; });
    conditionTable(tables, options, "Conditions", conditions);
  }
  if (wanted(options, "weak")) {
    // Not part of the default run: the cells furthest from their targets, for trying out a
    // change to the aids on many seeds at once.
    std::vector<Condition> conditions;
    const auto add = adder(conditions);
    add("fading 15 dB at 0.25 Hz, +10 dB", [](Recipe& r) { r.fadeDb = 15, r.snrDb = 10; });
    add("fading 15 dB at 0.25 Hz, +20 dB", [](Recipe& r) { r.fadeDb = 15, r.snrDb = 20; });
    add("fading 15 dB at 0.25 Hz, +10 dB mean", fadeMean(10));
    add("fading 15 dB at 0.25 Hz, +5 dB mean", fadeMean(5));
    // fadeMean(10) returns a setter, applied here at once; the level is then set on top of it.
    add("-40 dBFS, fading 15 dB, +10 dB mean", [&fadeMean](Recipe& r) {
      fadeMean(10)(r);
      r.peakDbfs = -40;
    });
    add("-1 dBFS, 35 WPM, fading 15 dB, +10 dB mean", [&fadeMean](Recipe& r) {
      fadeMean(10)(r);
      r.peakDbfs = -1, r.wpm = 35;
    });
    add("40 WPM, +5 dB", [](Recipe& r) { r.wpm = 40, r.snrDb = 5; });
    add("35 WPM, 0 dB", [](Recipe& r) { r.wpm = 35, r.snrDb = 0; });
    add("40 WPM, 0 dB", [](Recipe& r) { r.wpm = 40, r.snrDb = 0; });
    add("35 WPM, -3 dB", [](Recipe& r) { r.wpm = 35, r.snrDb = -3; });
    add("40 WPM, -3 dB", [](Recipe& r) { r.wpm = 40, r.snrDb = -3; });
    add("25 WPM, -3 dB", [](Recipe& r) { r.wpm = 25, r.snrDb = -3; });
    add("8 WPM, 0 dB", [](Recipe& r) { r.wpm = 8, r.snrDb = 0; });
    add("hand-sent (10 % timing), 0 dB", [](Recipe& r) { r.jitter = 0.10, r.snrDb = 0; });
    add("10 WPM, +10 dB", [](Recipe& r) { r.wpm = 10; });
    add("35 WPM, +10 dB", [](Recipe& r) { r.wpm = 35; });
    conditionTable(tables, options, "Weakest cells", conditions);
  }
  return 0;
}
