// The bytes each export puts on the wire, for each form of keyer version, as the simulated
// keyer receives them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include "kyrolink/support/simulated_keyers.h"

namespace kyrolink::testing {
namespace {

// Product strings whose characters 13 and 15 give the version; a manufacturer starting with
// "J" gives 10 when they do not.
struct Version {
  // Characters are counted from zero: in "USB Keyer Sim2.5" position 13 holds '2' and position 15
  // holds '5', giving 2 * 10 + 5 = 25.
  const char* product;
  const char* manufacturer;
};
// Nine characters are too few to reach position 13, and the manufacturer does not start with "J",
// so this pair gives version 0.
constexpr Version kV0{"USB Keyer", "ACME"};
// A first digit of zero adds no tens: 0.1 gives 1 and 0.7 gives 7.
constexpr Version kV1{"USB Keyer Sim0.1", "keyer-sim"};
constexpr Version kV7{"USB Keyer Sim0.7", "keyer-sim"};
constexpr Version kV10{"USB Keyer", "JA Keyers"};
constexpr Version kV20{"USB Keyer Sim2.0", "keyer-sim"};
constexpr Version kV21{"USB Keyer Sim2.1", "keyer-sim"};
constexpr Version kV23{"USB Keyer Sim2.3", "keyer-sim"};
constexpr Version kV25{"USB Keyer Sim2.5", "keyer-sim"};

// One exchange with a keyer of the given version. `result` is compared with what the last call in
// `call` returns, so earlier calls check their own results inside the lambda. `reports` must list
// everything sent, in order; an empty list means that nothing may be sent.
struct CommandCase {
  const char* name;
  Version version;
  std::function<int(KyrolinkLibrary&, int)> call;
  int result;
  std::vector<std::string> reports;
};

// ctest lists each case by name rather than by its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

using L = KyrolinkLibrary;

// Two kinds of silence are told apart here: a command the keyer's version does not have returns 0
// and sends nothing, while a refused argument returns -1.
const CommandCase kCases[] = {
    {"KeyDownOnPort0",
     kV25,
     [](L& k, int id) { return k.writeData(id, 0, 254); },
     0,
     {"00 01 fe 00 00 00 00 00"}},
    {"Port1AndTheEndsOfTheValueRange",
     kV25,
     [](L& k, int id) {
       // Port 1 is told from port 0 by the second byte, 02 instead of 01; the value follows
       // unchanged.
       EXPECT_EQ(k.writeData(id, 1, 0), 0);
       return k.writeData(id, 1, 255);
     },
     0,
     {"00 02 00 00 00 00 00 00", "00 02 ff 00 00 00 00 00"}},
    {"PortOutOfRangeSendsNothing",
     kV25,
     [](L& k, int id) { return k.writeData(id, 2, 0); },
     -1,
     {}},
    {"NegativePortSendsNothing", kV25, [](L& k, int id) { return k.writeData(id, -1, 0); }, -1, {}},
    {"ReadDataIsAlways255",
     kV25,
     [](L& k, int id) {
       // Port 0 was just given 254, yet reading it gives 255, so the result is no echo of the last
       // write. The single expected report shows that the reads send nothing.
       EXPECT_EQ(k.writeData(id, 0, 254), 0);
       EXPECT_EQ(k.readData(id, 1), 255);
       EXPECT_EQ(k.readData(id, 2), -1);
       return k.readData(id, 0);
     },
     255,
     {"00 01 fe 00 00 00 00 00"}},
    {"WpmVersion25",
     kV25,
     [](L& k, int id) { return k.setWpm(id, 20); },
     0,
     {"00 24 1e 00 00 00 00 00"}},
    {"WpmVersion20",
     kV20,
     [](L& k, int id) { return k.setWpm(id, 20); },
     0,
     {"00 20 1e 02 06 02 00 00"}},
    {"WpmVersion1SendsNothing", kV1, [](L& k, int id) { return k.setWpm(id, 20); }, 0, {}},
    {"WpmOtherVersionsSendCommand0",
     kV7,
     [](L& k, int id) { return k.setWpm(id, 20); },
     0,
     {"00 00 00 00 00 00 00 00"}},
    {"WpmSpeedValueAtTheLimits",
     kV25,
     [](L& k, int id) {
       // The speed byte is 600 / wpm: 600 / 5 = 120 = 0x78 at the slow end and 600 / 50 = 12 =
       // 0x0c at the fast end.
       EXPECT_EQ(k.setWpm(id, 5), 0);
       return k.setWpm(id, 50);
     },
     0,
     {"00 24 78 00 00 00 00 00", "00 24 0c 00 00 00 00 00"}},
    {"WpmOutOfRangeKeepsTheStoredSpeed",
     kV25,
     [](L& k, int id) {
       // A new connection starts at 20. The only report expected is 600 / 30 = 20 = 0x14, so the
       // refused 4 and 51 neither send anything nor replace the stored 30.
       EXPECT_EQ(k.getWpm(id), 20);
       EXPECT_EQ(k.setWpm(id, 30), 0);
       EXPECT_EQ(k.setWpm(id, 4), -1);
       EXPECT_EQ(k.setWpm(id, 51), -1);
       return k.getWpm(id);
     },
     30,
     {"00 24 14 00 00 00 00 00"}},
    {"SideToneVersion23UsesTheStoredSpeed",
     kV23,
     [](L& k, int id) {
       // The speed goes out twice: 600 / 25 = 24 = 0x18 in the speed command, then again as the
       // third byte of the side tone command, whose seventh byte is the tone. Without this call
       // that third byte would be 0x1e, for the default speed of 20.
       EXPECT_EQ(k.setWpm(id, 25), 0);
       return k.setSideTone(id, 7);
     },
     0,
     {"00 24 18 00 00 00 00 00", "00 20 18 02 06 02 07 00"}},
    {"SideToneBelowVersion23SendsNothing",
     kV21,
     [](L& k, int id) { return k.setSideTone(id, 7); },
     0,
     {}},
    {"SideToneAtTheEndsOfItsRange",
     kV25,
     [](L& k, int id) {
       EXPECT_EQ(k.setSideTone(id, 0), 0);
       return k.setSideTone(id, 15);
     },
     0,
     {"00 20 1e 02 06 02 00 00", "00 20 1e 02 06 02 0f 00"}},
    {"PttParamVersion21AdjustsAZeroSecondValue",
     kV21,
     [](L& k, int id) { return k.setPttParam(id, 30, 0); },
     0,
     {"00 25 01 00 00 00 00 00", "00 22 1e 01 00 00 00 00"}},
    {"PttParamBothZeroDisablesTiming",
     kV25,
     [](L& k, int id) { return k.setPttParam(id, 0, 0); },
     0,
     {"00 25 00 00 00 00 00 00", "00 22 00 00 00 00 00 00"}},
    {"PttParamVersion20SendsNothing",
     kV20,
     [](L& k, int id) { return k.setPttParam(id, 30, 40); },
     0,
     {}},
    {"PttVersion1UsesThePortBits",
     kV1,
     [](L& k, int id) {
       // The 255 is only an "on" flag and is not sent as the port byte: on clears bit 1 (0xfd) and
       // off sets it again (0xff), using the same command 01 as writeData on port 0.
       EXPECT_EQ(k.setPtt(id, 255), 0);  // any nonzero byte is on
       return k.setPtt(id, 0);
     },
     0,
     {"00 01 fd 00 00 00 00 00", "00 01 ff 00 00 00 00 00"}},
    {"PttVersion20AndAbove",
     kV20,
     [](L& k, int id) {
       // Here PTT has a command of its own, 35, with the state in the fourth byte.
       EXPECT_EQ(k.setPtt(id, 1), 0);
       return k.setPtt(id, 0);
     },
     0,
     {"00 35 00 01 00 00 00 00", "00 35 00 00 00 00 00 00"}},
    {"PttOtherVersionsSendCommand0",
     kV10,
     [](L& k, int id) { return k.setPtt(id, 1); },
     0,
     {"00 00 00 00 00 00 00 00"}},
    {"PaddleVersion21",
     kV21,
     [](L& k, int id) {
       // The setting travels in the fifth byte, and a zero is sent like any other value.
       EXPECT_EQ(k.setPaddle(id, 0), 0);
       return k.setPaddle(id, 1);
     },
     0,
     {"00 26 00 00 00 00 00 00", "00 26 00 00 01 00 00 00"}},
    {"PaddleVersion20SendsNothing", kV20, [](L& k, int id) { return k.setPaddle(id, 0); }, 0, {}},
    {"PutCharLetterAndSpace",
     kV25,
     [](L& k, int id) {
       // "--.-" is 1101 from the top bit down, followed by a closing 1 bit: 1101 1000 = 0xd8, the
       // same for either case. A space has no elements, so only the closing bit remains, 0x80.
       EXPECT_EQ(k.putChar(id, 'Q'), 0);
       EXPECT_EQ(k.putChar(id, 'q'), 0);
       return k.putChar(id, ' ');
     },
     0,
     {"00 05 d8 00 00 00 00 00", "00 05 d8 00 00 00 00 00", "00 05 80 00 00 00 00 00"}},
    {"PutCharWithoutCodeSendsNothing",
     kV25,
     [](L& k, int id) {
       // Both characters lie within the range of a byte, so they are refused for having no Morse
       // code, not for their size.
       EXPECT_EQ(k.putChar(id, 0), -1);
       return k.putChar(id, '#');
     },
     -1,
     {}},
    {"PutCharKatakanaAsAByteOrAsASignedChar",
     kV25,
     [](L& k, int id) {
       // As a signed char 0xB1 is -79, which is what a caller gets from a signed plain char. Both
       // forms must find "--.--": 11011, then the closing bit, is 1101 1100 = 0xdc.
       EXPECT_EQ(k.putChar(id, 0xB1), 0);
       return k.putChar(id, static_cast<signed char>(0xB1));
     },
     0,
     {"00 05 dc 00 00 00 00 00", "00 05 dc 00 00 00 00 00"}},
    {"PutCodeAndTheEndsOfItsRange",
     kV25,
     [](L& k, int id) {
       // Codes go out unchanged from 1 to 255; 0 is refused, as
       // ArgumentsOutOfRangeAreRefusedUnsent checks.
       EXPECT_EQ(k.putCode(id, 0x60), 0);
       EXPECT_EQ(k.putCode(id, 1), 0);
       return k.putCode(id, 255);
     },
     0,
     {"00 05 60 00 00 00 00 00", "00 05 01 00 00 00 00 00", "00 05 ff 00 00 00 00 00"}},
    {"WriteCmdSendsTheBytesAsGiven",
     kV25,
     [](L& k, int id) {
       // The nonzero tail shows that bytes the speed command itself would leave at zero are passed
       // through. The null call adds no report.
       const std::uint8_t bytes[8] = {0x00, 0x24, 0x1E, 0x01, 0x02, 0x03, 0x04, 0x05};
       EXPECT_EQ(k.writeCmd(id, nullptr), -1);
       return k.writeCmd(id, bytes);
     },
     0,
     {"00 24 1e 01 02 03 04 05"}},
    {"ZeroCallbackWindowIsRefused",
     kV25,
     [](L& k, int id) { return k.setCallbackWindow(id, 0); },
     -1,
     {}},
};

// These tests bring their own tables and take no parameter, so they stand apart from CommandBytes,
// which runs once for each entry of kCases.
class KeyerCommands : public SimulatedKeyers {};

class CommandBytes : public SimulatedKeyers, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandBytes, KeyerReceivesExactly) {
  const CommandCase& c = GetParam();
  // A fatal failure inside a helper returns only from that helper; this macro ends the test as
  // well, so no later step runs without its keyer.
  ASSERT_NO_FATAL_FAILURE(
      startKeyers({{"--product", c.version.product, "--manufacturer", c.version.manufacturer}}));
  // The cancel sent on opening is consumed here, which is why no case lists it.
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  EXPECT_EQ(c.call(*lib_, id), c.result);
  // The whole list is compared, so an extra, missing or reordered report fails the case.
  EXPECT_EQ(reportsUntilSentinel(id), c.reports);
}

INSTANTIATE_TEST_SUITE_P(Exports, CommandBytes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandCase>& p) {
                           // The name becomes part of the test's name, so each case needs a unique
                           // one made of letters and digits.
                           return std::string(p.param.name);
                         });

// An expected 0 means that neither string gives a version.
struct VersionCase {
  Version version;
  int expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// VersionCase. The cases below have no name generator and are only numbered; the two strings tell
// them apart.
void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << '"' << c.version.product << "\" / \"" << c.version.manufacturer << '"';
}

class KeyerVersion : public SimulatedKeyers, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(KeyerVersion, ComesFromProductOrManufacturer) {
  const VersionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      startKeyers({{"--product", c.version.product, "--manufacturer", c.version.manufacturer}}));
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  EXPECT_EQ(lib_->getVersion(id), c.expected);
  // Only a version that cannot be told apart is reported, and the keyer stays open.
  EXPECT_EQ(lib_->lastMessage(), c.expected == 0 ? "KYROLINKのバージョンを特定できません。" : "");
  // A plain port write has the same form for every version tried here, 0 included.
  EXPECT_EQ(lib_->writeData(id, 0, 255), 0);
  EXPECT_EQ(keyer(0).nextReport(), "00 01 ff 00 00 00 00 00");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, KeyerVersion,
    ::testing::Values(VersionCase{kV1, 1}, VersionCase{kV20, 20}, VersionCase{kV23, 23},
                      VersionCase{kV10, 10}, VersionCase{kV0, 0},
                      // digits win over the manufacturer; one digit missing falls through
                      VersionCase{{"USB Keyer Sim9.9", "JA"}, 99},
                      VersionCase{{"USB Keyer Sim2.x", "JA"}, 10},
                      VersionCase{{"USB Keyer Sim2.", "ACME"}, 0}));

// Every argument outside its range is refused before anything reaches the keyer; cut to its
// low 8 bits it would be a different command (256 keys down, 0x100 switches PTT off). The
// speed the library keeps is left as it was.
TEST_F(KeyerCommands, ArgumentsOutOfRangeAreRefusedUnsent) {
  struct Case {
    const char* call;
    std::function<int(L&, int)> run;
  };
  // Differs from a valid key-down command only in its first byte, the report id, which is 0 in
  // every report these tests expect.
  const std::uint8_t reportId1[8] = {0x01, 0x01, 0xFE, 0, 0, 0, 0, 0};
  // Several values would turn into valid commands if cut to 8 bits: 0x1FE becomes 0xFE, 0x141
  // becomes 'A' and 0x160 becomes 0x60. A missing range check would therefore show as an unwanted
  // report.
  const Case cases[] = {
      {"writeData(0, 256)", [](L& k, int id) { return k.writeData(id, 0, 256); }},
      {"writeData(0, -1)", [](L& k, int id) { return k.writeData(id, 0, -1); }},
      {"writeData(0, 0x1FE)", [](L& k, int id) { return k.writeData(id, 0, 0x1FE); }},
      {"writeData(1, 256)", [](L& k, int id) { return k.writeData(id, 1, 256); }},
      {"writeData(2, 254)", [](L& k, int id) { return k.writeData(id, 2, 254); }},
      {"writeData(-1, 254)", [](L& k, int id) { return k.writeData(id, -1, 254); }},
      {"readData(2)", [](L& k, int id) { return k.readData(id, 2); }},
      {"readData(-1)", [](L& k, int id) { return k.readData(id, -1); }},
      {"putChar(0x141)", [](L& k, int id) { return k.putChar(id, 0x141); }},
      {"putChar(256)", [](L& k, int id) { return k.putChar(id, 256); }},
      {"putChar(-129)", [](L& k, int id) { return k.putChar(id, -129); }},
      {"putCode(-1)", [](L& k, int id) { return k.putCode(id, -1); }},
      {"putCode(0)", [](L& k, int id) { return k.putCode(id, 0); }},
      {"putCode(256)", [](L& k, int id) { return k.putCode(id, 256); }},
      {"putCode(0x160)", [](L& k, int id) { return k.putCode(id, 0x160); }},
      {"setPtt(256)", [](L& k, int id) { return k.setPtt(id, 256); }},
      {"setPtt(-1)", [](L& k, int id) { return k.setPtt(id, -1); }},
      {"setPttParam(256, 0)", [](L& k, int id) { return k.setPttParam(id, 256, 0); }},
      {"setPttParam(30, 256)", [](L& k, int id) { return k.setPttParam(id, 30, 256); }},
      {"setPttParam(-1, 40)", [](L& k, int id) { return k.setPttParam(id, -1, 40); }},
      {"setPaddle(256)", [](L& k, int id) { return k.setPaddle(id, 256); }},
      {"setPaddle(-1)", [](L& k, int id) { return k.setPaddle(id, -1); }},
      {"setWpm(4)", [](L& k, int id) { return k.setWpm(id, 4); }},
      {"setWpm(51)", [](L& k, int id) { return k.setWpm(id, 51); }},
      {"setWpm(-20)", [](L& k, int id) { return k.setWpm(id, -20); }},
      {"setSideTone(16)", [](L& k, int id) { return k.setSideTone(id, 16); }},
      {"setSideTone(-1)", [](L& k, int id) { return k.setSideTone(id, -1); }},
      {"setSideTone(256)", [](L& k, int id) { return k.setSideTone(id, 256); }},
      {"setCallbackWindow(0)", [](L& k, int id) { return k.setCallbackWindow(id, 0); }},
      {"writeCmd(nullptr)", [](L& k, int id) { return k.writeCmd(id, nullptr); }},
      {"writeCmd(report id 1)", [&](L& k, int id) { return k.writeCmd(id, reportId1); }},
  };
  ASSERT_NO_FATAL_FAILURE(startKeyers({{}}));
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  // 30 differs from the default of 20, so a refused call that reset the speed would be noticed at
  // the end.
  ASSERT_EQ(lib_->setWpm(id, 30), 0);
  // Takes the speed report off the keyer, so that the loop starts with nothing pending.
  ASSERT_EQ(reportsUntilSentinel(id).size(), 1u);
  for (const auto& c : cases) {
    EXPECT_EQ(c.run(*lib_, id), -1) << c.call;
    // Reading after each call ties a stray report to the call that caused it.
    EXPECT_EQ(reportsUntilSentinel(id), std::vector<std::string>{}) << c.call;
  }
  // A side tone carries the stored speed.
  EXPECT_EQ(lib_->getWpm(id), 30);
  // 600 / 30 = 20 = 0x14 in the third byte is the speed as stored before the loop. The success
  // also shows that the refusals left the connection working.
  EXPECT_EQ(lib_->setSideTone(id, 1), 0);
  EXPECT_EQ(reportsUntilSentinel(id), std::vector<std::string>{"00 20 14 02 06 02 01 00"});
}

// The whole character table: every byte either sends its Morse code or is refused unsent.
TEST_F(KeyerCommands, PutCharCoversTheCharacterTableAndNothingElse) {
  struct Entry {
    int character;
    const char* elements;
  };
  // Letters are listed in upper case only; the lower-case ones are derived below. A character
  // listed twice would silently overwrite its first entry, which the count at the end of the test
  // catches.
  const Entry table[] = {
      {'A', ".-"},      {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},
      {'F', "..-."},    {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},
      {'K', "-.-"},     {'L', ".-.."},   {'M', "--"},     {'N', "-."},     {'O', "---"},
      {'P', ".--."},    {'Q', "--.-"},   {'R', ".-."},    {'S', "..."},    {'T', "-"},
      {'U', "..-"},     {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},   {'Y', "-.--"},
      {'Z', "--.."},    {'0', "-----"},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
      {'4', "....-"},   {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."},
      {'9', "----."},   {'.', ".-.-.-"}, {',', "--..--"}, {'/', "-..-."},  {'"', ".-..-."},
      {'\'', ".----."}, {'?', "..--.."}, {'-', "-....-"}, {'(', "-.--."},  {')', "-.--.-"},
      {':', "---..."},  {'+', ".-.-."},  {'=', "-...-"},  {'@', ".--.-."}, {' ', ""},
      {0xB1, "--.--"},  {0xB2, ".-"},    {0xB3, "..-"},   {0xB4, "-.---"}, {0xB5, ".-..."},
      {0xB6, ".-.."},   {0xB7, "-.-.."}, {0xB8, "...-"},  {0xB9, "-.--"},  {0xBA, "----"},
      {0xBB, "-.-.-"},  {0xBC, "--.-."}, {0xBD, "---.-"}, {0xBE, ".---."}, {0xBF, "---."},
      {0xC0, "-."},     {0xC1, "..-."},  {0xC2, ".--."},  {0xC3, ".-.--"}, {0xC4, "..-.."},
      {0xC5, ".-."},    {0xC6, "-.-."},  {0xC7, "...."},  {0xC8, "--.-"},  {0xC9, "..--"},
      {0xCA, "-..."},   {0xCB, "--..-"}, {0xCC, "--.."},  {0xCD, "."},     {0xCE, "-.."},
      {0xCF, "-..-"},   {0xD0, "..-.-"}, {0xD1, "-"},     {0xD2, "-...-"}, {0xD3, "-..-."},
      {0xD4, ".--"},    {0xD5, "-..--"}, {0xD6, "--"},    {0xD7, "..."},   {0xD8, "--."},
      {0xD9, "-.--."},  {0xDA, "---"},   {0xDB, ".-.-"},  {0xDC, "-.-"},   {0xA6, ".---"},
      {0xDD, ".-.-."},  {0xB0, ".--.-"}, {0xDE, ".."},    {0xDF, "..--."}, {0xA3, ".-.-.."},
  };
  // The worked encodings: A, E, 0, "." and the word space.
  auto encode = [](const std::string& elements) {
    // Elements fill the byte from the top bit down, a dash as 1 and a dot as 0, and one closing 1
    // bit marks where they end. For ".-" the dot leaves 0x80 clear, the dash sets 0x40 and the
    // closing bit is 0x20, together 0x60. Seven elements at most leave room for that bit; the
    // longest here have six.
    unsigned code = 0, bit = 0x80;
    for (char e : elements) {
      if (e == '-') code |= bit;
      bit >>= 1;
    }
    // Without the closing bit "." and ".." would both be 0; with it they are 0x40 and 0x20.
    return code | bit;
  };
  ASSERT_EQ(encode(".-"), 0x60u);
  ASSERT_EQ(encode("."), 0x40u);
  ASSERT_EQ(encode("-----"), 0xFCu);
  ASSERT_EQ(encode(".-.-.-"), 0x56u);
  ASSERT_EQ(encode(""), 0x80u);

  // Indexed by byte value; an entry left empty means that the byte must be refused.
  std::string expected[256];
  for (const auto& e : table) {
    char line[32];
    // The text is 23 characters and a terminator, which fits the buffer.
    std::snprintf(line, sizeof line, "00 05 %02x 00 00 00 00 00", encode(e.elements));
    expected[e.character] = line;
    if (e.character >= 'A' && e.character <= 'Z') expected[e.character - 'A' + 'a'] = line;
  }

  ASSERT_NO_FATAL_FAILURE(startKeyers({{}}));
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  int coded = 0;
  for (int c = 0; c < 256; ++c) {
    const int result = lib_->putChar(id, c);
    const auto sent = reportsUntilSentinel(id);
    if (expected[c].empty()) {
      EXPECT_EQ(result, -1) << "byte " << c;
      EXPECT_TRUE(sent.empty()) << "byte " << c;
    } else {
      ++coded;
      EXPECT_EQ(result, 0) << "byte " << c;
      EXPECT_EQ(sent, std::vector<std::string>{expected[c]}) << "byte " << c;
    }
  }
  // The table has 100 entries, and its 26 letters count again in lower case: 126. The loop takes
  // its expectations from the table, so only this number notices an entry lost or doubled.
  EXPECT_EQ(coded, 126);
}

// An interface that reports itself full first gets a cancel, then the code after 150 ms.
TEST_F(KeyerCommands, PutCodeOnAFullInterfaceCancelsAndWaitsFirst) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{"--status", "15"}}));
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  // One deadline serves both waits below. A wait ends on the status or on the deadline, so each is
  // followed by an assertion on the status itself.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The status can arrive some time after the open; a putCode sent before it would find the
  // interface not yet full and skip the cancel.
  while (lib_->isTxBusy(id) != 15 && std::chrono::steady_clock::now() < guard) {
    std::this_thread::yield();
  }
  ASSERT_EQ(lib_->isTxBusy(id), 15);

  // The clock runs around putCode alone, so the 150 ms must pass inside the call and not in a
  // later send.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(lib_->putCode(id, 0x60), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
  // The status is still 15 at this point: the code is sent after the wait even though the
  // interface has not reported itself free.
  EXPECT_EQ(keyer(0).nextReports(2),
            (std::vector<std::string>{kCancelReport, "00 05 60 00 00 00 00 00"}));

  // Once the library has seen status 0, a code must go out alone. Waiting for that status matters,
  // because a putCode before it would send another cancel.
  keyer(0).command("status 0");
  while (lib_->isTxBusy(id) != 0 && std::chrono::steady_clock::now() < guard) {
    std::this_thread::yield();
  }
  ASSERT_EQ(lib_->isTxBusy(id), 0);
  EXPECT_EQ(lib_->putCode(id, 0x40), 0);
  EXPECT_EQ(reportsUntilSentinel(id), std::vector<std::string>{"00 05 40 00 00 00 00 00"});
}

// A keyer whose output reports are longer than 8 bytes gets them padded with zeros.
TEST_F(KeyerCommands, LongerOutputReportsArePadded) {
  // 65 is the longest output report that open is expected to accept;
  // OpenRefusesAKeyerThatCannotBeUsed has 66 refused.
  ASSERT_NO_FATAL_FAILURE(startKeyers({{"--output-length", "65"}}));
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  EXPECT_EQ(lib_->writeData(id, 0, 254), 0);
  EXPECT_EQ(reportsUntilSentinel(id), std::vector<std::string>{"00 01 fe 00 00 00 00 00"});
}

}  // namespace
}  // namespace kyrolink::testing
