// Report lengths worked out of HID report descriptors, counted with the report id byte.
#include "kyrolink/hid_report_lengths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kyrolink {
namespace {

struct DescriptorCase {
  const char* name;
  std::vector<std::uint8_t> descriptor;
  std::optional<ReportLengths> expected;
};

// A vendor-defined device with one 8-byte input and one 8-byte output report, no ids.
const std::vector<std::uint8_t> kKeyerLike = {
    0x06, 0x00, 0xFF,        // usage page (vendor)
    0x09, 0x01,              // usage
    0xA1, 0x01,              // collection (application)
    0x15, 0x00,              //   logical minimum 0
    0x26, 0xFF, 0x00,        //   logical maximum 255
    0x75, 0x08,              //   report size 8
    0x95, 0x08,              //   report count 8
    0x09, 0x01, 0x81, 0x02,  // usage, input
    0x09, 0x02, 0x91, 0x02,  // usage, output
    0xC0,                    // end collection
};

// Two numbered input reports (3 and 5 bytes), a 2-byte output report split into bits, and a
// push/pop that must restore the report size.
const std::vector<std::uint8_t> kNumbered = {
    0x85, 0x01, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02,              // id 1: 3 input bytes
    0x85, 0x02, 0xA4, 0x75, 0x01, 0x95, 0x0C, 0x91, 0x02, 0xB4,  // id 2: 12 output bits
    0x95, 0x05, 0x81, 0x02,  // id 2: 5 input bytes (size 8 again)
};

const DescriptorCase kCases[] = {
    {"KeyerLike", kKeyerLike, ReportLengths{9, 9, false}},
    {"NumberedReports", kNumbered, ReportLengths{6, 3, true}},
    {"ItemRunsPastTheEnd", {0x75, 0x08, 0x26, 0xFF}, std::nullopt},
    {"PopWithoutPush", {0xB4}, std::nullopt},
    {"Empty", {}, ReportLengths{0, 0, false}},
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
  *os << c.name;
}

class DescriptorLengths : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorLengths, MatchTheHidServiceCount) {
  const auto& c = GetParam();
  const auto got = reportLengthsFromDescriptor(c.descriptor.data(), c.descriptor.size());
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (!got) return;
  EXPECT_EQ(got->input, c.expected->input);
  EXPECT_EQ(got->output, c.expected->output);
  EXPECT_EQ(got->numberedReports, c.expected->numberedReports);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, DescriptorLengths, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DescriptorCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace kyrolink
