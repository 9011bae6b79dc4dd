#include "transmit/keying_options.h"

#include <gtest/gtest.h>

namespace sparkwheel {
namespace {

struct OptionsCase {
  const char* options;
  double dot, dash, letterSpace, wordSpace;
  int pttLeadMs;  // from a current lead of 50
};

class KeyingOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(KeyingOptions, WeightsAndLeadFromTheOptionString) {
  const OptionsCase& c = GetParam();
  const OptionString options(c.options);
  const ElementWeights w = weightsFromOptions(options);
  EXPECT_DOUBLE_EQ(w.dot, c.dot);
  EXPECT_DOUBLE_EQ(w.dash, c.dash);
  EXPECT_DOUBLE_EQ(w.letterSpace, c.letterSpace);
  EXPECT_DOUBLE_EQ(w.wordSpace, c.wordSpace);
  EXPECT_EQ(pttLeadFromOptions(options, 50), c.pttLeadMs);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, KeyingOptions,
    ::testing::Values(OptionsCase{"NMNNN1123NN5001218NNNN", 1.0, 3.0, 3.0, 7.0, 0},
                      OptionsCase{"NMNNN5855DN5001218NNNN", 1.5, 4.5, 5.0, 9.0, 200},
                      OptionsCase{"NMNNN0000AN5001218NNNN", 0.9, 2.8, 2.6, 4.0, 25},
                      // Digits outside their lists fall back as the option dialog shows them.
                      OptionsCase{"NMNNN7969CN5001218NNNN", 1.0, 3.0, 3.0, 7.0, 100},
                      // An unknown lead letter keeps the lead; a short string keeps all.
                      OptionsCase{"NMNNN1123XN5001218NNNN", 1.0, 3.0, 3.0, 7.0, 50},
                      OptionsCase{"NMN", 1.0, 3.0, 3.0, 7.0, 50}));

}  // namespace
}  // namespace sparkwheel
