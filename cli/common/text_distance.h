// How far a decoded text is from what was sent: the character error count behind the
// accuracy figures and the decoding tests.
#pragma once

#include <cstddef>
#include <string>

namespace sparkwheel::cli {

// Levenshtein distance: insertions, deletions and substitutions of one character each.
std::size_t editDistance(const std::string& a, const std::string& b);

}  // namespace sparkwheel::cli
