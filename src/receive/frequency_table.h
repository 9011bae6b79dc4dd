// Names of the tone bins of the 512-point spectrum (11025 / 512 Hz apart), as the tone label,
// the settings file and the frequency scales show them.
#pragma once

#include <array>
#include <string_view>

namespace sparkwheel {

inline constexpr int kMinToneBin = 8;
inline constexpr int kMaxToneBin = 44;
inline constexpr int kDefaultToneBin = 28;  // 602.93 Hz

inline constexpr std::array<std::string_view, kMaxToneBin - kMinToneBin + 1> FrequencyNameTable{
    "172", "194", "215", "237", "258", "280", "302", "323", "345", "366", "388", "409", "431",
    "452", "474", "495", "517", "538", "560", "581", "603", "625", "646", "668", "689", "711",
    "732", "753", "775", "797", "818", "840", "861", "883", "904", "926", "948"};

// The name of a bin in 8..44; "" for any other bin.
std::string_view frequencyName(int bin);
// The bin whose name is exactly `name`, or -1.
int binForFrequencyName(std::string_view name);

}  // namespace sparkwheel
