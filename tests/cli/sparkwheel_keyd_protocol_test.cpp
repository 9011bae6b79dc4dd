// The cwdaemon requests as sparkwheel-keyd reads them from a datagram, and the devices as it
// names them.
#include <gtest/gtest.h>

#include <string>

#include "cwdaemon_protocol.h"
#include "keyd_options.h"

namespace {

using namespace sparkwheel::cli::keyd;

// The argument is expected as text even where it is also a number; number is empty when the
// argument is missing or does not read as one.
struct RequestCase {
  const char* name;
  std::string datagram;
  Op op;
  std::string argument;
  std::optional<int> number;
  bool replyWhenSent;
};

class Requests : public ::testing::TestWithParam<RequestCase> {};

// All four fields are compared in every case, so a request that sets a field it should leave alone
// fails as well.
TEST_P(Requests, AreReadAsTheProtocolMeansThem) {
  const RequestCase& c = GetParam();
  const Request r = parseRequest(c.datagram);
  EXPECT_EQ(r.op, c.op);
  EXPECT_EQ(r.argument, c.argument);
  EXPECT_EQ(r.number, c.number);
  EXPECT_EQ(r.replyWhenSent, c.replyWhenSent);
}

// A string rather than a char, so that esc + "225" joins text; a char added to a literal would be
// pointer arithmetic.
const std::string esc(1, kEscape);

// The character after the escape picks the request and the rest is its argument: in ESC "225\r\n"
// the first 2 means speed, the line break is dropped, and "25" gives 25. "fast" stays as the
// argument with no number. The text with a NUL is built with an explicit length, since a plain
// literal would end at the NUL and never test it. Only the caret sets replyWhenSent; ESC h carries
// its reply text as the argument and leaves the flag false. NotHere still delivers its argument
// and number, unlike Unknown.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, Requests,
    ::testing::Values(
        // Successive texts are successive words: the space at the end stays.
        RequestCase{"TextKeepsItsSpaces", "CQ TEST ", Op::Text, "CQ TEST ", std::nullopt, false},
        RequestCase{"TextEndingInACaret", "TU 5NN^\r\n", Op::Text, "TU 5NN", std::nullopt, true},
        RequestCase{"TextWithANul", std::string("DE\0", 3), Op::Text, "DE", std::nullopt, false},
        RequestCase{"Reset", esc + "0", Op::Reset, "", std::nullopt, false},
        RequestCase{"Speed", esc + "225\r\n", Op::Speed, "25", 25, false},
        RequestCase{"SpeedNotANumber", esc + "2fast", Op::Speed, "fast", std::nullopt, false},
        RequestCase{"ToneOff", esc + "30", Op::Tone, "0", 0, false},
        RequestCase{"Abort", esc + "4", Op::Abort, "", std::nullopt, false},
        RequestCase{"Exit", esc + "5", Op::Exit, "", std::nullopt, false},
        RequestCase{"WordMode", esc + "6", Op::WordMode, "", std::nullopt, false},
        RequestCase{"NegativeWeight", esc + "7-20", Op::Weight, "-20", -20, false},
        RequestCase{"Device", esc + "8ttyUSB0", Op::Device, "ttyUSB0", std::nullopt, false},
        RequestCase{"PttOn", esc + "a1", Op::Ptt, "1", 1, false},
        RequestCase{"Tune", esc + "c5", Op::Tune, "5", 5, false},
        RequestCase{"PttDelay", esc + "d20", Op::PttDelay, "20", 20, false},
        // The reply is the client's own text, given back as it came.
        RequestCase{"Reply", esc + "hmsg 1 ", Op::ReplyWhenSent, "msg 1 ", std::nullopt, false},
        RequestCase{"Volume", esc + "g70", Op::NotHere, "70", 70, false},
        RequestCase{"BandSwitch", esc + "e3", Op::NotHere, "3", 3, false},
        RequestCase{"UnknownEscape", esc + "z", Op::Unknown, "", std::nullopt, false},
        RequestCase{"EscapeAlone", esc, Op::Unknown, "", std::nullopt, false}),
    [](const auto& param) { return std::string(param.param.name); });

// A bare name gains the /dev/ prefix, while a full path and a COM name pass unchanged. "null" is a
// valid target with neither port nor keyer, which differs from the empty name, which yields no
// target at all.
TEST(KeydDevices, AreNamedAsCwdaemonNamesThem) {
  struct Case {
    const char* device;
    std::optional<std::string> port;
    bool keyer;
  } cases[] = {{"ttyS0", "/dev/ttyS0", false},          {"ttyUSB1", "/dev/ttyUSB1", false},
               {"/dev/ttyACM0", "/dev/ttyACM0", false}, {"COM3", "COM3", false},
               {"kyrolink", std::nullopt, true},        {"null", std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const auto t = deviceTarget(c.device, "RTS");
    // Asserted rather than expected, because the lines below dereference the optional.
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->port, c.port);
    EXPECT_EQ(t->keyer, c.keyer);
    EXPECT_EQ(t->line, "RTS");
  }
  EXPECT_FALSE(deviceTarget("", "DTR").has_value());
}

// Within the range a step is the speed less 5, so 24 WPM is step 19 and is not marked as clamped.
// 4 WPM would fall to -1 and is held at step 0, and 60 WPM would be 55 and is held at 31, the top
// step; both report the change through clamped.
TEST(KeydSpeeds, OutsideTheStepsAreBroughtToTheNearest) {
  EXPECT_EQ(stepOfWpm(24).step, 19);
  EXPECT_FALSE(stepOfWpm(24).clamped);
  EXPECT_EQ(stepOfWpm(4).step, 0);
  EXPECT_TRUE(stepOfWpm(4).clamped);
  EXPECT_EQ(stepOfWpm(60).step, 31);
  EXPECT_TRUE(stepOfWpm(60).clamped);
}

}  // namespace
