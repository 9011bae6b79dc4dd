// sparkwheel-settings driven as the operator would: the real executable on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "support/settings_files.h"

extern char** environ;

namespace sparkwheel {
namespace {

using test::readBytes;
using test::writeBytes;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

class SettingsCliTest : public ::testing::Test {
 protected:
  CliRun run(const std::vector<std::string>& args) {
    const std::string outPath = folder.file(".stdout");
    const std::string errPath = folder.file(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all = {SPARKWHEEL_SETTINGS_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    CliRun r;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return r;
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = readBytes(outPath);
    r.err = readBytes(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
  }

  test::TempFolder folder;
};

TEST_F(SettingsCliTest, NewSetShowAndBackAgain) {
  const std::string file = folder.file("station.spwl");
  CliRun r = run({"new", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(readBytes(file), test::emptySettingsFile());

  r = run({"set", file, "45=JA1ABC", "MyName=太郎", "1=CQ CQ DE <MyCall>\\r\\nK",
           "Others=tab\\there \\\\ bell\\x07 c1\\x85", "TxSpeed=15", "Reserved80=spare"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string shown =
      "1\tMacroText1\tCQ CQ DE <MyCall>\\r\\nK\n"
      "45\tMyCall\tJA1ABC\n"
      "46\tMyName\t太郎\n"
      "48\tOthers\ttab\\there \\\\ bell\\x07 c1\\x85\n"
      "52\tTxSpeed\t15\n"
      "80\tReserved80\tspare\n";
  r = run({"show", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, shown);

  SlotArray slots;
  ASSERT_EQ(parseSettingsBytes(readBytes(file), platform::AsciiCodePage(), slots).status,
            ParseStatus::Ok);
  EXPECT_EQ(slots[1], u"CQ CQ DE <MyCall>\r\nK");
  EXPECT_EQ(slots[48], u"tab\there \\ bell\x07 c1\u0085");
  EXPECT_EQ(readBytes(file), serializeSettingsFile(slots));  // the written form

  // What show prints, given back to set, changes nothing; emptying a slot hides its line.
  const std::string before = readBytes(file);
  r = run({"set", file, "48=tab\\there \\\\ bell\\x07 c1\\x85", "TxSpeed="});
  ASSERT_EQ(r.status, 0) << r.err;
  slots[52].clear();
  EXPECT_EQ(readBytes(file), serializeSettingsFile(slots));
  EXPECT_NE(readBytes(file), before);
}

TEST_F(SettingsCliTest, ShowsNarrowFilesInUtf8) {
  const std::string file = folder.file("old.spwl");
  writeBytes(file, test::settingsFile(
                       test::narrowString("<<## Sparkwheel 107data ##>>"),
                       [](int n) { return test::narrowString(n == 47 ? "\x93\x8c\x8b\x9e" : ""); },
                       test::narrowString("<<## Sparkwheel 107end ##>>")));
  const CliRun r = run({"show", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "47\tMyQth\t東京\n");
}

TEST_F(SettingsCliTest, ErrorsGoToStderrAndLeaveTheFileAlone) {
  const std::string good = folder.file("good.spwl");
  writeBytes(good, test::emptySettingsFile());
  const std::string rejected = folder.file("rejected.spwl");
  writeBytes(rejected,
             test::settingsFile(
                 test::wideString(u"<<## Sparkwheel 107DATA ##>>"),
                 [](int) { return test::wideString(u""); }, test::wideString(test::kEnd)));
  const std::string shortFile = folder.file("short.spwl");
  writeBytes(shortFile, test::emptySettingsFile().substr(0, 200));
  const std::string missing = folder.file("missing.spwl");

  struct Case {
    std::vector<std::string> args;
    std::string errPart;
  };
  const std::vector<Case> cases = {
      {{"show", missing}, "no such file"},
      {{"set", missing, "45=X"}, "no such file"},
      {{"show", rejected},
       "Can't read this fail.\nPls try to open another file or choice [new file]"},
      {{"set", rejected, "45=X"}, "not a settings file"},
      {{"show", shortFile}, "the file ends before slot 36 (MacroColour12) is complete"},
      {{"set", shortFile, "45=X"}, "the file ends before slot 36"},
      {{"set", good, "0=X"}, "bad slot \"0\""},
      {{"set", good, "45=ok", "81=X"}, "bad slot \"81\""},
      {{"set", good, "mycall=X"}, "bad slot \"mycall\""},
      {{"set", good, "=X"}, "bad slot \"\""},
      {{"set", good, "45"}, "\"45\" is not N=TEXT"},
      {{"set", good, "45=a\\qb"}, "unknown escape \\q"},
      {{"set", good, "45=a\\x4"}, "unknown escape \\x"},
      {{"new", good}, "already exists"},
  };
  for (const Case& c : cases) {
    const std::string goodBefore = readBytes(good);
    const std::string rejectedBefore = readBytes(rejected);
    const std::string shortBefore = readBytes(shortFile);
    const CliRun r = run(c.args);
    const std::string what = c.args[0] + " " + c.args.back();
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(readBytes(good), goodBefore) << what;
    EXPECT_EQ(readBytes(rejected), rejectedBefore) << what;
    EXPECT_EQ(readBytes(shortFile), shortBefore) << what;
    EXPECT_FALSE(std::filesystem::exists(missing)) << what;
  }
  EXPECT_EQ(run({"frobnicate", good}).status, 2);
  EXPECT_EQ(run({}).status, 2);
}

}  // namespace
}  // namespace sparkwheel
