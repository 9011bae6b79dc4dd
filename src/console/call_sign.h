// Picking a call sign out of a word or a stretch of received text. The operator clicks a
// word, or F4 looks back through the last received characters; either way the candidate is
// tested here and, when it is a call, cut down to the call itself ("CQ CQ DE JA1ABC K" gives
// "JA1ABC", "JA1ABC/P" gives "JA1ABC"). The test is a heuristic on the shape of the prefix
// (letters and digits around the last digit), not a list of allocated prefixes.
#pragma once

#include <string>

namespace sparkwheel {

// Tests `word`; on success rewrites it to the call and returns true. Spaces are removed from
// `word` in every case but the empty one, so a failed candidate stays in its space-less form.
bool recognizeCallSign(std::string& word);

}  // namespace sparkwheel
