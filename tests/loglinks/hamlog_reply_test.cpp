// HamLog's replies and ANSI payloads, against a HamLog stand-in living on the console's own
// bus: a send from the console's thread to it runs its handler at once, and its reply runs
// the console's handler at once, so each case shows exactly which bytes went where.
#include <gtest/gtest.h>

#include <map>

#include "loglinks/support/console_fixture.h"
#include "platform/posix/iconv_ansi_encoder.h"

namespace sparkwheel::testing {
namespace {

struct InProcessHamLog {
  explicit InProcessHamLog(ConsoleFixture& f) {
    window = f.bus.createWindow(
        "TThwin", "", [this, &f](platform::WindowHandle self, const platform::WindowMessage& m) {
          if (!m.copyData) return platform::LResult{0};
          received.push_back(*m.copyData);
          if (m.copyData->dwData >= 100 && answerReads) {
            platform::WindowMessage answer;
            answer.message = platform::kWmCopyData;
            answer.wParam = self;
            const auto own = replies.find(m.copyData->dwData);
            answer.copyData =
                platform::CopyData{m.copyData->dwData, own == replies.end() ? reply : own->second};
            f.bus.send(static_cast<platform::WindowHandle>(m.wParam), answer);
          }
          return platform::LResult{1};
        });
  }
  platform::WindowHandle window = 0;
  std::vector<std::uint8_t> reply;  // to every read without its own entry below
  std::map<std::uint64_t, std::vector<std::uint8_t>> replies;
  std::vector<platform::CopyData> received;
  bool answerReads = true;
};

std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(HamLogReply, TakesTheTextUpToItsZeroByteAndAtMost127Bytes) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> reply;
    std::string field;
  } cases[] = {
      {"terminated", bytes(std::string("JA1ABC\0junk", 11)), "JA1ABC"},
      {"no terminator", bytes("JA1ABC"), "JA1ABC"},
      {"empty", {}, ""},
      {"200 bytes, no zero", std::vector<std::uint8_t>(200, 'A'), std::string(127, 'A')},
      {"zero after the buffer", bytes(std::string(130, 'B') + std::string(1, '\0')),
       std::string(127, 'B')},
      {"CP932", {0x8E, 0x52, 0x93, 0x63, 0x00}, "山田"},
      {"cut lead byte", {'A', 0x8E}, "A\xEF\xBF\xBD"},  // U+FFFD for the lone lead byte
  };
  for (const auto& c : cases) {
    ConsoleFixture f;
    InProcessHamLog hamlog(f);
    hamlog.reply = c.reply;
    f.hisCall.setText("unchanged");
    f.hamlog->requestHamLogField(101);
    EXPECT_EQ(f.hisCall.text(), c.field) << c.what;
    ASSERT_EQ(hamlog.received.size(), 1u);
    EXPECT_EQ(hamlog.received[0].dwData, 101u);
    EXPECT_TRUE(hamlog.received[0].bytes.empty());
  }
}

TEST(HamLogReply, TheStatusReplysSixthCharacterSaysWhichClockHamLogKeeps) {
  const struct {
    const char* status;
    int utc;
    const char* date;
    const char* time;
  } cases[] = {{"Time=U", 1, "26/12/22", "23:05U"},
               {"Time=Z", 2, "26/12/22", "23:05U"},
               {"Time=J", 0, "26/12/23", "08:05J"},
               {"Time", 0, "26/12/23", "08:05J"}};
  for (const auto& c : cases) {
    ConsoleFixture f('H', 'N');
    InProcessHamLog hamlog(f);
    f.clock.setLocalTime({2026, 12, 23, 8, 5, 0, 3});  // past midnight here, not yet in UTC
    f.clock.setUtcTime({2026, 12, 22, 23, 5, 0, 2});
    f.hisCall.setText("K1ABC");
    hamlog.reply = bytes("****");  // the probe reads its mark back
    hamlog.replies[103] = bytes(c.status);
    f.hamlog->sendQsoToLog();
    f.hamlog->sendQsoToLog();  // the same call again: status, date and time
    EXPECT_EQ(f.hamlog->hamlogUtc(), c.utc) << c.status;
    ASSERT_GE(hamlog.received.size(), 2u);
    const auto& date = hamlog.received[hamlog.received.size() - 2];
    EXPECT_EQ(date.dwData, 2u);
    EXPECT_EQ(std::string(date.bytes.begin(), date.bytes.end()), c.date) << c.status;
    const auto& time = hamlog.received.back();
    EXPECT_EQ(time.dwData, 3u);
    EXPECT_EQ(std::string(time.bytes.begin(), time.bytes.end()), c.time) << c.status;
  }
}

TEST(HamLogReply, AHamLogThatStopsAnsweringFailsTheNextProbe) {
  ConsoleFixture f;
  InProcessHamLog hamlog(f);
  hamlog.reply = bytes("****");
  ASSERT_TRUE(f.hamlog->probeHamLog());
  EXPECT_EQ(f.hamlog->replyBuffer(), "****");
  hamlog.answerReads = false;  // takes commands, never replies
  EXPECT_FALSE(f.hamlog->probeHamLog());
  EXPECT_FALSE(f.hamlog->hamlogFound());
  EXPECT_FALSE(f.hamlog->sendPtt(true));
}

TEST(AnsiPayload, JapaneseTextGoesOutAsCp932WithItsTerminator) {
  ConsoleFixture f('H', 'N');
  InProcessHamLog hamlog(f);
  hamlog.reply = bytes("****");  // every read gives the probe's mark: the probe passes
  f.hisCall.setText("JA1ABC");
  f.hisName.setText("山田①é");
  f.hisQth.setText(std::string(130, 'Q'));
  f.hamlog->sendQsoToLog();
  std::map<std::uint64_t, std::vector<std::uint8_t>> sent;
  for (const auto& d : hamlog.received) sent[d.dwData] = d.bytes;
  // 山 8E52, 田 9363, ① 8740 (a CP932 extension); é has no CP932 form and becomes "?".
  EXPECT_EQ(sent[11], (std::vector<std::uint8_t>{0x8E, 0x52, 0x93, 0x63, 0x87, 0x40, '?', 0}));
  EXPECT_EQ(sent[12].size(), 128u);  // the first 127 characters and the zero
  EXPECT_EQ(sent[12].back(), 0);
  EXPECT_EQ(sent[0x00030001], bytes("JA1ABC"));  // ASCII: no terminator
}

TEST(AnsiPayload, MalformedUtf8BecomesOneQuestionMarkPerBadSequence) {
  const platform::posix::IconvAnsiEncoder cp932;
  ASSERT_TRUE(cp932.available()) << cp932.error();
  EXPECT_EQ(cp932.fromUtf8("A\xC3(B"), "A?(B");
  EXPECT_EQ(cp932.fromUtf8("\xFF\xFE"), "??");
  EXPECT_EQ(cp932.fromUtf8("ｱ"), "\xB1");  // half-width katakana is one byte
  const platform::posix::IconvAnsiEncoder missing("NO-SUCH-CODE-PAGE");
  EXPECT_FALSE(missing.available());
  EXPECT_EQ(missing.fromUtf8("A山"), "A?");
}

}  // namespace
}  // namespace sparkwheel::testing
