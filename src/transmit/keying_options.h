// The keying options of the option string (settings slot 49): the four element weights by
// their list positions, and the PTT lead time letter.
#pragma once

#include <array>

#include "receive/speed_scale.h"
#include "settings/option_string.h"
#include "transmit/keying_state.h"

namespace sparkwheel {

inline constexpr std::array<double, 6> kDotWeights{0.9, 1.0, 1.1, 1.2, 1.3, 1.5};
inline constexpr std::array<double, 9> kDashWeights{2.8, 3.0, 3.2, 3.4, 3.6, 3.8, 4.0, 4.2, 4.5};
inline constexpr std::array<double, 6> kLetterSpaceWeights{2.6, 2.8, 3.0, 3.5, 4.0, 5.0};
inline constexpr std::array<double, 6> kWordSpaceWeights{4.0, 5.0, 6.0, 7.0, 8.0, 9.0};

// Positions 5 to 8; a digit outside its list (or a short string) gives the list position the
// option dialog shows for it: dot 1, dash 1, letter space 2, word space 3.
ElementWeights weightsFromOptions(const OptionString& options);
// Position 9: "N" 0, "A" 25, "B" 50, "C" 100, "D" 200 ms; any other letter keeps current.
int pttLeadFromOptions(const OptionString& options, int currentMs);
// The weights into the keying state.
void setWeights(KeyingState& state, const ElementWeights& weights);

}  // namespace sparkwheel
