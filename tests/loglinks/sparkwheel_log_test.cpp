// sparkwheel-log run as its own program against the stand-ins, each a process of its own on a
// private bus directory named by SPARKWHEEL_BUS_DIR. A stand-in prints each command before it
// answers, so once sparkwheel-log has exited every command it sent is in the stand-in's output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program_run.h"
#include "loglinks/support/stand_in.h"

namespace sparkwheel::testing {
namespace {

using Lines = std::vector<std::string>;

using LogRun = ProgramRun;

// Runs sparkwheel-log with the bus in busDir; the guard only keeps a hang from holding the
// suite.
LogRun runLog(const std::vector<std::string>& args, const std::string& busDir) {
  // SPARKWHEEL_BUS_DIR goes to the child through the environment argument, so each test points the
  // program at its own directory and never at a bus the user has running.
  return runProgram(SPARKWHEEL_LOG_PROGRAM, args, {"SPARKWHEEL_BUS_DIR=" + busDir}, {},
                    std::chrono::seconds(90));
}

// Formats the present local time. Letters without a percent sign are copied as they are, so
// "%H:%MJ" at five past nine in the evening gives "21:05J". The formats used here give at most
// eight characters, well inside the 32-byte buffer.
std::string localStamp(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[32];
  std::strftime(text, sizeof text, format, &t);
  return text;
}

// Joins the parts in the order given, so a block of commands that occurs twice in an expected
// sequence is written once.
Lines concat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SparkwheelLog, HamLogQsoTwiceReadAndSaveSendTheConsolesCommandsAndLogTheEntry) {
  BusDir dir;
  const std::string log = dir.path + "/log.adi";
  StandIn sim("hamlog-sim", {"--log", log}, dir.path);
  ASSERT_TRUE(sim.ready());

  // The stamps are taken on both sides of the run, so the program's own stamp has to equal one of
  // them even if the minute or the day turns in between.
  const std::string before[2] = {"2 " + localStamp("%y/%m/%d"), "3 " + localStamp("%H:%MJ")};
  const LogRun qso =
      runLog({"hamlog", "qso", "--call", "JA1ABC", "--name", "Taro", "--qth", "1ONT5", "--sent",
              "5NN", "--received", "5NN FB", "--mode", "cw", "--again"},
             dir.path);
  const std::string after[2] = {"2 " + localStamp("%y/%m/%d"), "3 " + localStamp("%H:%MJ")};
  EXPECT_EQ(qso.status, 0) << qso.err;
  EXPECT_EQ(qso.out, "");
  EXPECT_EQ(qso.err, "");
  // What the arguments become on the way: "cw" is capitalised, 1ONT5 turns into 10905, and 5NN
  // into 599 with any text after it kept. Both presses send this same block.
  const Lines fields = {"7 CW", "11 Taro", "8 10905", "4 599", "5 599 FB"};
  Lines lines = sim.takeLines();
  // An assertion, because the next lines index from the end and would reach outside a shorter
  // list.
  ASSERT_GE(lines.size(), 2u);
  // The stamp is the local clock's at the second press: the minute may turn during the run.
  const std::string date = lines[lines.size() - 2], time = lines.back();
  EXPECT_TRUE(date == before[0] || date == after[0]) << date;
  EXPECT_TRUE(time == before[1] || time == after[1]) << time;
  // Date and time are the last two commands of the second press. With them checked and cut off,
  // the rest can be compared exactly.
  lines.resize(lines.size() - 2);
  // The first press ends by sending the call with 196609. The second finds that call in the entry,
  // shown by "1 JA1ABC" where the first had an empty "1", and ends with 103 before the stamp.
  EXPECT_EQ(lines, concat({{"101", "1 ****", "101", "1", "16"},
                           fields,
                           {"26", "196609 JA1ABC"},
                           {"101", "1 ****", "101", "1 JA1ABC"},
                           fields,
                           {"26", "103"}}));

  const LogRun readBack = runLog({"hamlog", "read", "name"}, dir.path);
  EXPECT_EQ(readBack.status, 0) << readBack.err;
  EXPECT_EQ(readBack.out, "Taro\n");
  // Reading a field costs one command and leaves the entry as it was, which the save that follows
  // relies on.
  EXPECT_EQ(sim.takeLines(), Lines{"111"});

  // SAVE in a run of its own takes HamLog's entry when it holds a call, and only then.
  const LogRun save = runLog({"hamlog", "save"}, dir.path);
  EXPECT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(save.out + save.err, "");
  // The leading 101 is the look at the entry's call. The other commands follow only because it
  // holds one.
  EXPECT_EQ(sim.takeLines(), (Lines{"101", "101", "1 ****", "101", "1 JA1ABC", "524306",
                                    "saved JA1ABC (1 in the log)"}));
  // The save before this emptied the entry, so the same command now fails.
  const LogRun again = runLog({"hamlog", "save"}, dir.path);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "sparkwheel-log: HamLog's entry holds no call, so there is nothing to save: hand the "
            "contact over first (hamlog qso)\n");
  // The lone 101 shows that the run stopped at the empty call and sent nothing that could alter
  // the entry or the log.
  EXPECT_EQ(sim.takeLines(), Lines{"101"});

  // QSO and SAVE in one run: both QSO presses by default, so the entry has its date and
  // time, the call in capitals as the console's field holds it, then the console's own save.
  const LogRun oneRun =
      runLog({"hamlog", "qso", "--call", "k1abc", "--sent", "579", "--save"}, dir.path);
  EXPECT_EQ(oneRun.status, 0) << oneRun.err;
  lines = sim.takeLines();
  // Fifteen commands for the two presses, two for the stamp and six lines for the save make 23.
  // The fixed indexes 15 and 16 below depend on that count.
  ASSERT_EQ(lines.size(), 23u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[15].rfind("2 ", 0), 0u) << lines[15];
  EXPECT_EQ(lines[16].rfind("3 ", 0), 0u) << lines[16];
  // The stamp sits in the middle this time, as the save follows it. Its values change with the
  // clock, so only the prefixes "2 " and "3 " are checked before it is removed.
  lines.erase(lines.begin() + 15, lines.begin() + 17);
  EXPECT_EQ(lines, (Lines{"101",     "1 ****",       "101",
                          "1",       "16",           "4 579",
                          "25",      "196609 K1ABC", "101",
                          "1 ****",  "101",          "1 K1ABC",
                          "4 579",   "25",           "103",
                          "101",     "1 ****",       "101",
                          "1 K1ABC", "524306",       "saved K1ABC (2 in the log)"}));
  // --no-time stops after the first press: an entry without date and time, as the console's
  // first press leaves it.
  const LogRun firstOnly = runLog({"hamlog", "qso", "--call", "K2ABC", "--no-time"}, dir.path);
  EXPECT_EQ(firstOnly.status, 0) << firstOnly.err;
  // No 103 and no "2 " or "3 " line: these belong to the second press.
  EXPECT_EQ(sim.takeLines(), (Lines{"101", "1 ****", "101", "1", "16", "25", "196609 K2ABC"}));

  std::ifstream adif(log);
  std::stringstream text;
  text << adif.rdbuf();
  // QSO_DATE has eight characters, so the year is written with four digits although the command
  // carried two. Only the leading "20" is compared, since the rest depends on the day of the run.
  EXPECT_NE(text.str().find("<CALL:6>JA1ABC <QSO_DATE:8>20"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("<CALL:5>K1ABC <QSO_DATE:8>20"), std::string::npos) << text.str();
  // The length counts the space too: "599 FB" is six characters.
  EXPECT_NE(text.str().find("<RST_SENT:3>599 <RST_RCVD:6>599 FB <MODE:2>CW <NAME:4>Taro "
                            "<QTH:5>10905 <EOR>"),
            std::string::npos)
      << text.str();
}

TEST(SparkwheelLog, HamLogFailuresExitOneWithAPlainLineAndSendNoMore) {
  // The console's boxes ("Pls start HamLog", "Can't send data to HamLog.") in the words of
  // a terminal program.
  const char* kNotRunning =
      "HamLog is not running: no window of class \"TThwin\" on the window bus";
  const char* kNoAnswer = "HamLog did not answer";
  const struct {
    std::optional<Lines> simArgs;  // no stand-in when empty
    Lines args;
    const char* err;
    Lines sent;
  } cases[] = {
      {std::nullopt, {"hamlog", "qso", "--call", "JA1ABC"}, kNotRunning, {}},
      {std::nullopt, {"hamlog", "save"}, kNotRunning, {}},
      {std::nullopt, {"hamlog", "read", "call"}, kNotRunning, {}},
      {std::nullopt, {"hamlog", "clear"}, kNotRunning, {}},
      {Lines{"--read-only-call"},
       {"hamlog", "qso", "--call", "JA1ABC"},
       kNoAnswer,
       {"101", "1 ****", "101"}},
      {Lines{"--read-only-call", "--call", "JA1ZZZ"},
       {"hamlog", "save"},
       kNoAnswer,
       {"101", "101", "1 ****", "101"}},
      {Lines{"--read-only-call"}, {"hamlog", "clear"}, kNoAnswer, {"101", "1 ****", "101"}},
      {Lines{},
       {"hamlog", "qso", "--call", "JA1ABC", "--received", "５７９"},
       "HamLog takes only ASCII letters, digits and signs in the received report",
       {"101", "1 ****", "101", "1", "16"}},
      {Lines{"--exit-on", "101"}, {"hamlog", "read", "call"}, kNoAnswer, {"101 (exiting)"}},
  };
  for (const auto& c : cases) {
    BusDir dir;
    std::optional<StandIn> sim;
    if (c.simArgs) {
      sim.emplace("hamlog-sim", *c.simArgs, dir.path);
      ASSERT_TRUE(sim->ready());
    }
    const LogRun run = runLog(c.args, dir.path);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, std::string("sparkwheel-log: ") + c.err + "\n");
    EXPECT_EQ(run.out, "");
    if (sim) {
      EXPECT_EQ(sim->takeLines(), c.sent) << c.err;
    }
  }
}

TEST(SparkwheelLog, Logger32HandshakeMovesToTheAcceptingChannelThenSendsEachRecord) {
  BusDir dir;
  StandIn sim("logger32-sim", {"--accept-channel", "2"}, dir.path);
  ASSERT_TRUE(sim.ready());
  // The same text is expected for all commands, because the output reports the connection and not
  // what was sent over it.
  const std::string handshake =
      "Logger32 found\nConnected Logger32 1\nConnection rejected\n"
      "Attempting connection with Logger32 2\nConnection accepted\n";
  // The lengths in the tags show where a value ends: in <RST_SENT:3>5990 the value is 599, and the
  // closing 0 lies outside it. Clearing sends each field with length 0, while a QSO leaves out the
  // fields that were not given.
  const struct {
    Lines args;
    Lines records;
  } cases[] = {
      {{"logger32", "qso", "--call", "JA1ABC", "--sent", "599", "--timeout", "30"},
       {"record <CALL:6>JA1ABC<RST_SENT:3>5990"}},
      {{"logger32", "save"}, {"record <APP_LOGQSO:0>0"}},
      {{"logger32", "clear"}, {"record <CALL:0><RST_RCVD:0><RST_SENT:0><NAME:0><QTH:0>0"}},
      {{"logger32", "qso", "--call", "K1ABC", "--save"},
       {"record <CALL:5>K1ABC0", "record <APP_LOGQSO:0>0"}},
  };
  for (const auto& c : cases) {
    const LogRun run = runLog(c.args, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, handshake);
    EXPECT_EQ(run.err, "");
    Lines lines = sim.takeLines();
    // Three handshake lines are read by index below, so a shorter list has to end the test here.
    ASSERT_GE(lines.size(), 3u) << c.records[0];
    EXPECT_EQ(lines[0], "request Logger32 1 rejected");
    EXPECT_EQ(lines[1], "request Logger32 2 accepted");
    // Only the start is compared, as the rest of this line is not fixed by the test.
    EXPECT_EQ(lines[2].rfind("record window ", 0), 0u) << lines[2];
    lines.erase(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(lines, c.records);
  }
}

// The three rows fail at different stages: no window within the time-out, a refusal on each of the
// channels 1 to 5, and a name that cannot be converted after the connection was accepted. The
// refusal is told on standard output alone, so its error text is empty while the status is still
// 1.
TEST(SparkwheelLog, Logger32FailuresExitOne) {
  const struct {
    std::optional<Lines> simArgs;
    Lines args;
    const char* out;
    const char* err;
  } cases[] = {
      {std::nullopt,
       {"logger32", "qso", "--call", "JA1ABC", "--timeout", "1"},
       "Logger32 not found\n",
       "sparkwheel-log: no connection to Logger32 within 1 s\n"},
      {Lines{"--accept-channel", "6"},
       {"logger32", "save"},
       "Logger32 found\nConnected Logger32 1\nConnection rejected\n"
       "Attempting connection with Logger32 2\nConnection rejected\n"
       "Attempting connection with Logger32 3\nConnection rejected\n"
       "Attempting connection with Logger32 4\nConnection rejected\n"
       "Attempting connection with Logger32 5\nConnection rejected\n"
       "Unable to connect to Logger32\n",
       ""},
      {Lines{},
       {"logger32", "qso", "--call", "JA1ABC", "--name", "Jörg"},
       "Logger32 found\nConnected Logger32 1\nConnection accepted\n",
       "sparkwheel-log: Logger32 takes only ASCII letters, digits and signs\n"},
  };
  for (const auto& c : cases) {
    BusDir dir;
    std::optional<StandIn> sim;
    if (c.simArgs) {
      sim.emplace("logger32-sim", *c.simArgs, dir.path);
      ASSERT_TRUE(sim->ready());
    }
    const LogRun run = runLog(c.args, dir.path);
    EXPECT_EQ(run.status, 1) << c.out;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    if (!sim) continue;
    // Handshake lines may be there, including "record window ...". The "<" limits the check to
    // contact records, none of which may be sent in a failed run.
    for (const auto& line : sim->takeLines()) EXPECT_NE(line.rfind("record <", 0), 0u) << line;
  }
}

TEST(SparkwheelLog, ABusDirectoryOpenToOthersIsRefused) {
  BusDir dir;
  // The directory starts out private to its owner, so the mode is widened here to provoke the
  // refusal.
  ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
  const LogRun run = runLog({"logger32", "save", "--timeout", "1"}, dir.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is not private to this user"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // The refusal has to come before the program creates anything in the directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(SparkwheelLog, BadCommandLinesExitTwoSayingWhatWasWrongAndHelpExitsZero) {
  BusDir dir;
  // Several rows use a word that is valid only for the other program, such as --timeout with
  // hamlog or --again with logger32.
  const Lines cases[] = {
      {},
      {"hamlog"},
      {"cabrillo", "qso"},
      {"hamlog", "qso"},  // no call
      {"hamlog", "qso", "--call"},
      {"hamlog", "read", "rst"},
      {"hamlog", "read"},
      {"hamlog", "save", "--timeout", "5"},
      {"logger32", "read", "call"},
      {"logger32", "qso", "--call", "JA1ABC", "--again"},
      {"logger32", "save", "--timeout", "0"},
      {"logger32", "save", "--timeout", "5s"},
      {"hamlog", "qso", "--call", "JA1ABC", "--mode", "ssb"},
      {"hamlog", "clear", "--call", "JA1ABC"},
  };
  for (const auto& args : cases) {
    const LogRun run = runLog(args, dir.path);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_EQ(run.err.rfind("sparkwheel-log: ", 0), 0u) << shown << run.err;
    EXPECT_NE(run.err.find("\nTry 'sparkwheel-log --help'"), std::string::npos) << shown;
    EXPECT_EQ(run.out, "") << shown;
  }
  // Help asked for after a program name still prints the whole usage, starting with the hamlog
  // form, and on standard output.
  const LogRun help = runLog({"logger32", "--help"}, dir.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: sparkwheel-log hamlog qso", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace sparkwheel::testing
