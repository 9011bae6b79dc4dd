// The receive aids: what the receive chain adds to its reference rules when the operator
// wants it to cope by itself with any input level, deep noise, a neighbouring station and the
// first characters of a signal. They live beside the reference chain and are switched on and
// off as one (position 21 of the option string); with them off the chain runs its reference
// rules exactly.
#pragma once

#include <cstddef>
#include <string_view>

namespace sparkwheel {

// The option string's position that carries the aids: "A" on, anything else (and a string too
// short to have the position) off.
inline constexpr std::size_t kReceiveAidsOptionPosition = 21;
inline constexpr char kReceiveAidsOn = 'A';

constexpr bool receiveAidsInOptions(std::string_view optionString) {
  return optionString.size() > kReceiveAidsOptionPosition &&
         optionString[kReceiveAidsOptionPosition] == kReceiveAidsOn;
}

}  // namespace sparkwheel
