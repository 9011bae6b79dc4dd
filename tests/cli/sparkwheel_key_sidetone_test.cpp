// The live sidetone's samples, made offline as the sound card would ask for them: a tone at
// the set frequency while the key is down, silence when it is up, and ramps at each change
// that make no click.
#include "sidetone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using sparkwheel::cli::SidetoneGenerator;

constexpr int kRate = 48000;
constexpr std::size_t kBlock = 128;

// `ms` of samples, asked for a block at a time.
std::vector<float> render(SidetoneGenerator& tone, double ms) {
  std::vector<float> out(static_cast<std::size_t>(ms * kRate / 1000));
  for (std::size_t at = 0; at < out.size(); at += kBlock)
    tone.render(out.data() + at, std::min(kBlock, out.size() - at));
  return out;
}

int signChanges(const std::vector<float>& s) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

float peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

// The largest step from one sample to the next: a tone of f Hz at amplitude a moves at most
// 2 pi f a / rate a sample; a hard switch moves by up to a.
float largestStep(const std::vector<float>& s) {
  float d = 0;
  for (std::size_t i = 1; i < s.size(); ++i) d = std::max(d, std::abs(s[i] - s[i - 1]));
  return d;
}

TEST(Sidetone, KeyedToneAtItsFrequencyAndSilenceBetween) {
  SidetoneGenerator tone(700, kRate);
  EXPECT_EQ(peak(render(tone, 100)), 0.0f);  // key up from the start
  tone.setKey(true);
  const auto on = render(tone, 1000);
  EXPECT_NEAR(signChanges(on), 1400, 2);
  EXPECT_NEAR(peak(on), 0.5f, 0.01f);
  tone.setTone(1000);  // a new tone lands at the next block
  EXPECT_NEAR(signChanges(render(tone, 1000)), 2000, 2);
  tone.setTone(0);  // no tone: silent with the key down
  const auto off = render(tone, 100);
  EXPECT_EQ(peak(std::vector<float>(off.begin() + kBlock, off.end())), 0.0f);
}

TEST(Sidetone, EachKeyChangeRampsWithoutAClick) {
  SidetoneGenerator tone(600, kRate);
  std::vector<float> all;
  const auto add = [&](double ms) {
    const auto s = render(tone, ms);
    all.insert(all.end(), s.begin(), s.end());
  };
  add(10);
  tone.setKey(true);
  add(3);  // a mark shorter than the ramp
  tone.setKey(false);
  add(10);
  tone.setKey(true);
  add(60);
  tone.setKey(false);
  add(20);
  const float sineStep = static_cast<float>(2 * std::numbers::pi * 600 * 0.5 / kRate);
  EXPECT_LT(largestStep(all), sineStep * 1.2f);
  // The ramp starts from silence: the first sample of the mark is close to zero.
  const std::size_t markStart = 10 * kRate / 1000;
  EXPECT_LT(std::abs(all[markStart]), 0.001f);
  // Five ms after the last key up (and the block it lands in) the tone is gone.
  const std::size_t end = all.size();
  const std::size_t silentFrom = end - (20 - 5) * kRate / 1000 + kBlock;
  EXPECT_EQ(peak(std::vector<float>(all.begin() + silentFrom, all.end())), 0.0f);
  EXPECT_NEAR(peak(std::vector<float>(all.begin() + 30 * kRate / 1000, all.end())), 0.5f, 0.01f);
}

}  // namespace
