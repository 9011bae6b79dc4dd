// The call-sign recogniser on words and stretches of received text: calls of every shape
// are cut to the call, reports and words around a call are refused, and a refused word keeps
// its space-less form.
#include "console/call_sign.h"

#include <gtest/gtest.h>

#include <string>

namespace sparkwheel {
namespace {

struct Case {
  const char* word;
  bool call;
  const char* after;  // the word after the test: the call, or the space-less candidate
};

const Case kCases[] = {
    // A call in the middle of a call, with "DE" and a trailing "K".
    {"CQ CQ DE JA1ABC K", true, "JA1ABC"},
    {"DE K1ABC", true, "K1ABC"},
    {"DEK1ABC", true, "K1ABC"},
    {"DE JA1ABC", true, "JA1ABC"},
    // The suffix is taken as three characters whatever follows: a short suffix run into
    // the "K" after it keeps the "K".
    {"DE W1AW K", true, "W1AWK"},
    // "DE" right before a two-character prefix at the end of a longer head.
    {"QDEK1ABC", true, "K1ABC"},
    {"CQ DE G3XYZ", true, "G3XYZ"},
    // Plain calls, two- and three-character prefixes.
    {"W1XYZ", true, "W1XYZ"},
    {"K1ABC", true, "K1ABC"},
    {"JA1ABC", true, "JA1ABC"},
    {"JH1ABC", true, "JH1ABC"},
    // Numeric first characters.
    {"7K1XYZ", true, "7K1XYZ"},
    {"8J1RL", true, "8J1RL"},
    {"2E0ABC", true, "2E0ABC"},
    // Letter-digit-digit prefixes: only the letters that have them.
    {"A71BX", true, "A71BX"},
    {"S79ABC", true, "S79ABC"},
    {"B71AB", false, "B71AB"},
    // A digit cannot start a three-character prefix: the last two decide, and the call is
    // shortened to them.
    {"1K1ABC", true, "K1ABC"},
    {"1Q1ABC", false, "1Q1ABC"},
    // The suffix is cut to three characters.
    {"JA1ABCD", true, "JA1ABC"},
    {"W1ABCDEF", true, "W1ABC"},
    // Portable: a call area is kept, /P and /MM are dropped, a lone "/" too.
    {"JA1ABC/3", true, "JA1ABC/3"},
    {"JA1ABC/P", true, "JA1ABC"},
    {"W1ABC/MM", true, "W1ABC"},
    {"K1AB/3", true, "K1AB/3"},
    {"K1A/5", true, "K1A/5"},
    {"JA1ABCD/3", true, "JA1ABC"},
    {"JA1ABC/", true, "JA1ABC"},
    {"JA1ABC/3 K", true, "JA1ABC/3"},
    // Reports and words that are not calls: no digit, a one-character head, an empty tail.
    {"5NN", false, "5NN"},
    {"599", false, "599"},
    {"TNX", false, "TNX"},
    {"UR", false, "UR"},
    {"UR 599 5NN", false, "UR5995NN"},
    {"73", false, "73"},
    {"TU73", false, "TU73"},
    {"5NN TU", false, "5NNTU"},
    {"599TU", false, "599TU"},
    {"1ABC", false, "1ABC"},
    // A prefix that starts with neither a letter nor a digit.
    {"?1ABC", false, "?1ABC"},
    {"Q?1ABC", false, "Q?1ABC"},
    // The only digit is a call area: nothing to split at.
    {"ABC/3", false, "ABC/3"},
    // A space-only word loses its spaces and is no call.
    {"   ", false, ""},
};

TEST(RecognizeCallSign, CutsCallsOutAndRefusesTheRest) {
  for (const Case& c : kCases) {
    std::string word = c.word;
    EXPECT_EQ(recognizeCallSign(word), c.call) << c.word;
    EXPECT_EQ(word, c.after) << c.word;
  }
}

TEST(RecognizeCallSign, AnEmptyWordFails) {
  std::string word;
  EXPECT_FALSE(recognizeCallSign(word));
  EXPECT_EQ(word, "");
}

}  // namespace
}  // namespace sparkwheel
