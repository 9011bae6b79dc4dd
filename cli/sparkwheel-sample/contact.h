// The sample recording: a short contact of two stations at their own speeds, tones and
// hands, with fading and band noise, the same for the same seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/cw_synth.h"
#include "receive/morse_table.h"

namespace sparkwheel::cli {

struct ContactTurn {
  std::string text;
  int station;  // 0 calls CQ, 1 answers
};

// The turns of the contact, in order.
const std::vector<ContactTurn>& contactTurns();

// The whole contact as mono samples at 11025 Hz.
std::vector<float> renderContact(const MorseTables& tables, std::uint64_t seed);

}  // namespace sparkwheel::cli
