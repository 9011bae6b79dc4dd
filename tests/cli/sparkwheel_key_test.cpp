// sparkwheel-key as the operator runs it: the real executable, its trace and its recordings,
// which the decoder program must read back as the text that was keyed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/iconv_code_page.h"
#include "settings/settings_document.h"
#include "settings/settings_slots.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A program of <build>/cli, directly there or in its own build folder.
std::string program(const std::string& name) {
  const fs::path cli = fs::path(SPARKWHEEL_BINARY_DIR) / "cli";
  if (fs::is_regular_file(cli / name)) return (cli / name).string();
  return (cli / name / name).string();
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Result {
  int status = -1;
  std::string output;  // stdout and stderr
};

// Runs the program through the shell: `before` goes ahead of it (a ulimit), `redirect` after
// its arguments; stderr is always read.
Result run(const std::string& exe, const std::vector<std::string>& args,
           const std::string& before = "", const std::string& redirect = "") {
  std::string command = before + quote(exe);
  for (const auto& a : args) command += " " + quote(a);
  command += " 2>&1 " + redirect;
  Result r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class SparkwheelKey : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = program("sparkwheel-key");
    ASSERT_TRUE(fs::is_regular_file(key_)) << key_ << " is not built";
    dir_ = fs::temp_directory_path() /
           ("sparkwheel_key_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Decodes a recording with sparkwheel-decode; its one line of text, trimmed.
  std::string decode(const fs::path& wav) {
    const std::string decoder = program("sparkwheel-decode");
    EXPECT_TRUE(fs::is_regular_file(decoder)) << decoder << " is not built";
    const Result r = run(decoder, {wav.string()});
    EXPECT_EQ(r.status, 0) << r.output;
    std::string text = r.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
  }

  std::string key_;
  fs::path dir_;
};

TEST_F(SparkwheelKey, TracesEveryLineChangeInVirtualMilliseconds) {
  // The first character is taken on the second tick of the 57 ms start-up period.
  Result r = run(key_, {"--trace", "E E"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "114.000 KEY down\n174.000 KEY up\n594.000 KEY down\n654.000 KEY up\n");
  r = run(key_, {"--trace", "--ptt-lead", "100", "--speed", "31", "T"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "114.000 PTT on\n214.000 KEY down\n314.000 KEY up\n334.000 PTT off\n");
}

// Output that cannot be written must not end in a clean exit: the trace on a full disk, a
// recording on a device that takes nothing, a recording past the file size limit (which
// must not be left behind, cut off in the middle of the text).
TEST_F(SparkwheelKey, OutputThatCannotBeWrittenFailsTheRunAndLeavesNoPartialRecording) {
  const std::string wav = (dir_ / "cut.wav").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string before, redirect;
    const char* message;
  };
  const Case cases[] = {
      {"trace", {"--trace", "E E"}, "", ">/dev/full", "cannot write the trace: No space left"},
      {"trace of a long text",
       {"--trace", "CQ CQ CQ DE JA1ZZZ JA1ZZZ JA1ZZZ PSE K"},
       "",
       ">/dev/full",
       "cannot write the trace: No space left"},
      {"recording on a full device", {"--wav", "/dev/full", "E"}, "", "", "No space left"},
      // 50 blocks (of 512 or 1024 bytes) hold at most 2.3 s of sound; the text runs for ten.
      {"recording past the size limit",
       {"--wav", wav, "CQ CQ DE JA1ZZZ K"},
       "ulimit -f 50; ",
       "",
       "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(key_, c.args, c.before, c.redirect);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(wav));
  }
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// A long rendering stopped from outside: the recording it was writing goes with it.
TEST_F(SparkwheelKey, AnInterruptedRecordingIsRemoved) {
  sparkwheel::platform::posix::IconvCodePage codePage;
  sparkwheel::CSparkwheelDoc doc(codePage);
  std::string macro;
  while (macro.size() < 30000) macro += "CQ TEST DE JA1ZZZ ";
  doc.StoreSetting(sparkwheel::slot::MacroText1, macro);
  const fs::path settings = dir_ / "long.spwl";
  ASSERT_TRUE(doc.save(settings.string()).ok);

  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path wav = dir_ / "long.wav", log = dir_ / "long.log";
    const std::vector<std::string> args{
        key_, "--wav", wav.string(), "--settings", settings.string(), "--macro", "1"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, key_.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The whole text would take seconds and 400 MB: it is stopped once well under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto written = [&] {
      std::error_code ec;
      const auto size = fs::file_size(wav, ec);
      return ec ? 0 : size;
    };
    while (written() < 1000000 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(written(), 1000000u);
    kill(pid, sig);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(log);
    const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << ": " << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("long.wav was removed"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(wav));
  }
}

struct LoopCase {
  const char* name;
  const char* speed;
  const char* weights;
  const char* text;
};

class KeyDecodeLoop : public SparkwheelKey, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(KeyDecodeLoop, TheDecoderReadsBackWhatWasKeyed) {
  const LoopCase& c = GetParam();
  const fs::path wav = dir_ / "keyed.wav";
  const Result r = run(key_, {"--wav", wav.string(), "--speed", c.speed, "--weights", c.weights,
                              "--tone", "700", c.text});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(decode(wav), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    SpeedsAndWeights, KeyDecodeLoop,
    ::testing::Values(LoopCase{"Step10", "10", "1,3,3,7", "CQ CQ DE JA1ZZZ K"},
                      LoopCase{"Step15", "15", "1,3,3,7", "CQ CQ DE JA1ZZZ K"},
                      LoopCase{"Step20", "20", "1,3,3,7", "JA1ZZZ DE JH2ABC 599 BK"},
                      LoopCase{"HeavyDash", "15", "1,3.4,3.5,7", "PSE QSL VIA BURO TU"},
                      LoopCase{"LightDot", "12", "0.9,3,3,8", "CQ TEST DE JA1ZZZ"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SparkwheelKey, SendsAMacroWithOwnDataOptionsAndSpeedFromASettingsFile) {
  sparkwheel::platform::posix::IconvCodePage codePage;
  sparkwheel::CSparkwheelDoc doc(codePage);
  doc.StoreSetting(sparkwheel::slot::MacroText1 + 2, "  cq de <MyCall> <MyCall> k ");
  doc.StoreSetting(sparkwheel::slot::MyCall, "ja1zzz");
  // PTT lead "C" (100 ms), weights at their default positions.
  doc.StoreSetting(sparkwheel::slot::OptionFlags, "NMNNN1123CN5001218NNNN");
  doc.StoreSetting(sparkwheel::slot::TxSpeed, "12");
  const fs::path settings = dir_ / "station.spwl";
  ASSERT_TRUE(doc.save(settings.string()).ok);

  Result r = run(key_, {"--trace", "--settings", settings.string(), "--macro", "3"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(r.output.starts_with("114.000 PTT on\n214.000 KEY down\n")) << r.output;
  EXPECT_TRUE(r.output.ends_with(" PTT off\n")) << r.output;

  const fs::path wav = dir_ / "macro.wav";
  r = run(key_, {"--wav", wav.string(), "--settings", settings.string(), "--macro", "3"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(decode(wav), "CQ DE JA1ZZZ JA1ZZZ K");
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;
};

class KeyErrors : public SparkwheelKey, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(KeyErrors, SayWhatIsWrongAndExitWithTheirStatus) {
  std::vector<std::string> args = GetParam().args;
  for (auto& a : args) {
    if (a == "@dir") a = dir_.string();
    if (a == "@missing") a = (dir_ / "missing.spwl").string();
    if (a == "@wavdir") a = (dir_ / "no" / "such" / "folder.wav").string();
  }
  const Result r = run(key_, args);
  EXPECT_EQ(r.status, GetParam().status) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyErrors,
    ::testing::Values(
        ErrorCase{"NoOutput", {"CQ"}, 2, "nothing to key"},
        ErrorCase{"NoText", {"--trace"}, 2, "no TEXT"},
        ErrorCase{"SpeedOutOfRange", {"--trace", "--speed", "32", "E"}, 2, "--speed"},
        ErrorCase{"BadWeights", {"--trace", "--weights", "1,3,3", "E"}, 2, "--weights"},
        ErrorCase{"BadLead", {"--trace", "--ptt-lead", "30", "E"}, 2, "--ptt-lead"},
        ErrorCase{"BadLine", {"--port", "COM1", "--line", "CTS", "E"}, 2, "--line"},
        ErrorCase{"UnknownOption", {"--trace", "--fast", "E"}, 2, "unknown option --fast"},
        ErrorCase{"MacroWithoutSettings", {"--trace", "--macro", "1"}, 2, "--settings"},
        ErrorCase{"MissingSettings", {"--trace", "--settings", "@missing", "E"}, 1, "missing.spwl"},
        ErrorCase{"MissingDevice",
                  {"--port", "/dev/sparkwheel-no-such-tty", "E"},
                  1,
                  "can't open /dev/sparkwheel-no-such-tty"},
        ErrorCase{"UnwritableWav", {"--wav", "@wavdir", "E"}, 1, "folder.wav: the folder "},
        ErrorCase{"MissingTextFile", {"--trace", "-f", "@missing"}, 1, "cannot read"},
        ErrorCase{"TextFileIsAFolder", {"--trace", "-f", "@dir"}, 1, "cannot read"},
        ErrorCase{"TextAndFile", {"--trace", "-f", "@missing", "E"}, 2, "either TEXT or -f"},
        ErrorCase{"WpmOutOfRange", {"--trace", "--wpm", "37", "E"}, 2, "--wpm must be 5..36"},
        ErrorCase{"WpmAndSpeed", {"--trace", "--wpm", "20", "--speed", "15", "E"}, 2, "either"},
        ErrorCase{"FarnsworthZero", {"--trace", "--farnsworth", "0", "E"}, 2, "--farnsworth"}),
    [](const auto& param) { return std::string(param.param.name); });

// Text from a file or standard input keys as the same text given on the command line, each
// line break a word space (a line's last word and the next line's first are two words).
struct SameKeyingCase {
  const char* name;
  std::vector<std::string> args;  // "@file": a file holding `contents`
  const char* contents;           // also the standard input
  std::vector<std::string> sameAs;
};

class KeysTheSame : public SparkwheelKey, public ::testing::WithParamInterface<SameKeyingCase> {};

TEST_P(KeysTheSame, AsTheEquivalentCommandLine) {
  const SameKeyingCase& c = GetParam();
  const fs::path file = dir_ / "text.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << c.contents;
  }
  std::vector<std::string> args = c.args;
  for (auto& a : args)
    if (a == "@file") a = file.string();
  const Result r = run(key_, args, "", "<" + quote(file.string()));
  const Result expected = run(key_, c.sameAs);
  ASSERT_EQ(expected.status, 0) << expected.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, expected.output);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, KeysTheSame,
    ::testing::Values(
        SameKeyingCase{"File", {"--trace", "-f", "@file"}, "E\nE\n", {"--trace", "E E"}},
        SameKeyingCase{
            "WindowsLineBreaks", {"--trace", "--file", "@file"}, "E\r\nE", {"--trace", "E E"}},
        SameKeyingCase{
            "StandardInput", {"--trace", "-f", "-"}, "CQ\nDE JA1ZZZ", {"--trace", "CQ DE JA1ZZZ"}},
        SameKeyingCase{"LoneDash", {"--trace", "-"}, "TEST\tK", {"--trace", "TEST K"}},
        SameKeyingCase{
            "Wpm", {"--trace", "--wpm", "20", "PARIS"}, "", {"--trace", "--speed", "15", "PARIS"}},
        SameKeyingCase{"WpmTop",
                       {"--trace", "--wpm", "36", "PARIS"},
                       "",
                       {"--trace", "--speed", "31", "PARIS"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Farnsworth 10 over 20 WPM: the marks keep 60 ms, the word gap grows from 420 ms to 1526
// (stretched 3.63 times, less the unit of the tick that takes the next character). At or above
// the keying speed it changes nothing, and says so.
TEST_F(SparkwheelKey, FarnsworthStretchesTheGapsNotTheMarks) {
  const Result r = run(key_, {"--trace", "--wpm", "20", "--farnsworth", "10", "E E"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "114.000 KEY down\n174.000 KEY up\n1700.000 KEY down\n1760.000 KEY up\n");
  const Result plain = run(key_, {"--trace", "--wpm", "20", "PARIS PARIS"});
  const Result above = run(key_, {"--trace", "--wpm", "20", "--farnsworth", "25", "PARIS PARIS"});
  EXPECT_EQ(above.status, 0) << above.output;
  EXPECT_TRUE(above.output.ends_with(plain.output)) << above.output;
  EXPECT_NE(above.output.find("--farnsworth 25 is not below the keying speed of 20 WPM"),
            std::string::npos)
      << above.output;
  const fs::path wav = dir_ / "farnsworth.wav";
  const Result keyed =
      run(key_, {"--wav", wav.string(), "--wpm", "20", "--farnsworth", "12", "CQ DE JA1ZZZ K"});
  ASSERT_EQ(keyed.status, 0) << keyed.output;
  // The decoder takes gaps this long for word spaces; the characters are what must come back.
  std::string letters = decode(wav);
  std::erase(letters, ' ');
  EXPECT_EQ(letters, "CQDEJA1ZZZK");
}

// A word in angle brackets that is no tag is keyed as its letters: the operator is warned
// before keying, and --help lists the tags there are.
TEST_F(SparkwheelKey, WarnsOfAWordInBracketsThatIsNoTag) {
  struct Case {
    const char* text;
    const char* warning;  // "" when none
  } cases[] = {
      {"<Bogus> E", "warning: <Bogus> is not a tag or placeholder: it is keyed as its letters"},
      {"E <mycall>",
       "<mycall> is not a tag or placeholder: it is keyed as its letters "
       "(placeholders are written as <MyCall>)"},
      {"<AR>", "<AR> is not a tag"},
      {"<+1 up>E<original> <MyCall> <Greeting> <CALLGET> <VK_F6>", ""},
      {"E < E > E <<MyCall>", ""},  // brackets alone are only unsendable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result r = run(key_, {"--trace", c.text});
    EXPECT_EQ(r.status, 0) << r.output;
    if (*c.warning) {
      EXPECT_NE(r.output.find(c.warning), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
    }
  }
  const Result help = run(key_, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* tag : {"<MyCall>", "<Greeting>", "<+3 UP>", "<-1 DOWN>", "<ORIGINAL>",
                          "<CALLGET>", "<VK_F7>", "--farnsworth", "--wpm", "-f FILE"})
    EXPECT_NE(help.output.find(tag), std::string::npos) << tag;
}

// The live sidetone needs a sound output: without one the run stops before anything is keyed
// and says why; with one, the text is keyed with the tone.
TEST_F(SparkwheelKey, SidetoneWithoutASoundOutputSaysSoBeforeKeying) {
  const Result r = run(key_, {"--trace", "--sidetone", "--speed", "31", "E"});
  if (r.status == 1) {
    EXPECT_NE(r.output.find("sparkwheel-key: --sidetone: "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("KEY"), std::string::npos) << r.output;
  } else {
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("KEY up"), std::string::npos) << r.output;
  }
}

// On a real line, standard input is keyed as it comes, as cw keys what is typed: the first
// line is on the line before the second is written, and the run ends once input ends and all
// of it has been keyed.
TEST_F(SparkwheelKey, StandardInputIsKeyedAsItComesOnARealLine) {
  const fs::path log = dir_ / "lines.txt", err = dir_ / "err.txt";
  const std::string env = "SPARKWHEEL_KEY_LINE_LOG=" + log.string();
  std::vector<std::string> args{key_, "--port", "COM1", "--speed", "31", "-f", "-"};
  std::vector<char*> argv, envp{const_cast<char*>(env.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, key_.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  const auto readLog = [&] {
    std::ifstream f(log);
    return std::string{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  };
  const auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const auto waitFor = [](const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      if (ready()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  ASSERT_EQ(write(in[1], "E\n", 2), 2);
  const bool firstKeyed = waitFor([&] { return count(readLog(), "RTS off") >= 2; });
  EXPECT_TRUE(firstKeyed) << readLog();  // the clear at open, then the E's key up
  ASSERT_EQ(write(in[1], "<mycall>\n", 9), 9);
  close(in[1]);
  int status = 0;
  const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The marks of E, then of M Y C A L L (the brackets are not sent).
  EXPECT_EQ(count(readLog(), "RTS on"), 1u + 2 + 4 + 4 + 2 + 4 + 4) << readLog();
  std::ifstream e(err);
  const std::string errors{std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>()};
  EXPECT_NE(errors.find("<mycall> is not a tag"), std::string::npos) << errors;
}

TEST_F(SparkwheelKey, RejectsAFileThatIsNotASettingsFile) {
  const fs::path bogus = dir_ / "notes.spwl";
  {
    // A well-formed first string that is not the begin marker.
    std::FILE* f = std::fopen(bogus.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\x05hello", f);
    std::fclose(f);
  }
  const Result r = run(key_, {"--trace", "--settings", bogus.string(), "--macro", "1"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("notes.spwl: not a settings file (it does not begin with the settings "
                          "marker)"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("KEY"), std::string::npos) << r.output;
}

// A pty opens like a serial port but refuses the modem lines: the key was never keyed, and
// the operator must hear so rather than see a clean exit.
TEST_F(SparkwheelKey, APortThatRefusesItsLinesFailsTheRun) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  const Result r = run(key_, {"--port", device, "E"});
  close(master);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("refused to set its key or PTT line"), std::string::npos) << r.output;
}

}  // namespace
