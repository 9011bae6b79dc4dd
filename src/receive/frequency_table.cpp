/*
 * Maps tone bins to names and back through one table, where entry i belongs to bin kMinToneBin +
 * i: "603", entry 20, is bin 28.
 */
#include "receive/frequency_table.h"

namespace sparkwheel {

std::string_view frequencyName(int bin) {
  if (bin < kMinToneBin || bin > kMaxToneBin) return {};
  return FrequencyNameTable[static_cast<std::size_t>(bin - kMinToneBin)];
}

int binForFrequencyName(std::string_view name) {
  for (std::size_t i = 0; i < FrequencyNameTable.size(); ++i) {
    if (FrequencyNameTable[i] == name) return kMinToneBin + static_cast<int>(i);
  }
  return -1;
}

}  // namespace sparkwheel
