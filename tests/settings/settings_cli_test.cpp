// sparkwheel-settings driven as the operator would: the real executable on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "support/settings_files.h"

namespace sparkwheel {
namespace {

using test::readBytes;
using test::writeBytes;

// What a finished run left behind. The status is the exit code, 128 plus the signal number for a
// killed process, or -1 when the process could not be started.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A run still going: its process and where its output goes.
struct Started {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
};

class SettingsCliTest : public ::testing::Test {
 protected:
  // Starts the tool; `fileSizeLimit` (bytes) makes the kernel kill it with SIGXFSZ the
  // moment it writes past that size, which is a save killed half-way through its file.
  Started start(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    // The child is started with execv, which does not search PATH, so the first entry has to be
    // the path of the executable itself.
    std::vector<std::string> all = {SPARKWHEEL_SETTINGS_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return startProgram(all, fileSizeLimit);
  }

  // Starts `all[0]` (a full path) with the arguments that follow it.
  Started startProgram(std::vector<std::string> all, rlim_t fileSizeLimit = RLIM_INFINITY) {
    Started s;
    // Each run gets its own number, so runs that overlap in time never write to the same output
    // files.
    const std::string tag = std::to_string(runs_++);
    s.outPath = io_.file("out" + tag);
    s.errPath = io_.file("err" + tag);
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so that vector must stay alive and unchanged
    // until the exec. The list is built before the fork because the child must not allocate, and
    // execv needs the null pointer at its end.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only async-signal-safe calls between fork and exec.
    s.pid = fork();
    if (s.pid == 0) {
      // Standard input is /dev/null, so a tool that reads it gets end of file at once instead of
      // waiting for a terminal. A child that cannot be set up exits with 126, and one whose exec
      // fails with 127, apart from the 0, 1 and 2 that the tests expect of the tool.
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(s.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      // The limit survives the exec. It holds for every regular file the process writes, its
      // redirected output included.
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      execv(argv[0], argv.data());
      // Reached only when execv fails. Using _exit leaves out the exit handlers and the stdio
      // buffers copied from the test process, which exit would run and flush a second time.
      _exit(127);
    }
    // ADD_FAILURE lets the function go on and return a value, which a fatal assertion cannot do
    // here. The negative pid then tells finish that there is nothing to wait for.
    if (s.pid < 0) ADD_FAILURE() << "cannot start " << argv[0];
    return s;
  }

  // Waits for the process and collects its output. Call it once for each started run: it reaps the
  // child and deletes both output files.
  CliRun finish(const Started& s) {
    CliRun r;
    if (s.pid < 0) return r;
    int wstatus = 0;
    // A signal that arrives during the wait makes waitpid fail with EINTR although the child is
    // still running, so only that error repeats the call.
    while (waitpid(s.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 2 gives 2, while death by signal 9 gives 128 + 9 = 137, as in a shell.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = readBytes(s.outPath);
    r.err = readBytes(s.errPath);
    std::filesystem::remove(s.outPath);
    std::filesystem::remove(s.errPath);
    return r;
  }

  CliRun run(const std::vector<std::string>& args) { return finish(start(args)); }

  // Lists hidden names too, so a leftover temporary file shows up. The sort is needed because
  // directory iteration has no fixed order; names with a leading dot come first.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempFolder folder;

 private:
  test::TempFolder io_;  // the runs' output, apart from the files under test
  int runs_ = 0;
};

// One file goes through creation, setting, showing and setting again, and after each save its
// bytes are compared with what the library's own parser and serializer make of it.
TEST_F(SettingsCliTest, NewSetShowAndBackAgain) {
  const std::string file = folder.file("station.spwl");
  CliRun r = run({"new", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(readBytes(file), test::emptySettingsFile());

  // A reserved slot is never read: its text needs --force.
  r = run({"set", "--force", file, "45=JA1ABC", "MyName=太郎", "1=CQ CQ DE <MyCall>\\r\\nK",
           "Others=tab\\there \\\\ bell\\x07 c1\\x85", "TxSpeed=15", "Reserved80=spare"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The lines come in slot order, not in the order of the arguments, and empty slots have none.
  // The doubled backslashes are C++ spelling: the tool prints the two characters \r, not a
  // carriage return.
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
  // Slot 48 gets the text it already holds, so emptying slot 52 is the only real change.
  r = run({"set", file, "48=tab\\there \\\\ bell\\x07 c1\\x85", "TxSpeed="});
  ASSERT_EQ(r.status, 0) << r.err;
  // The slots parsed earlier, less number 52, are the whole expected content, so the byte
  // comparison also covers every slot the command did not name.
  slots[52].clear();
  EXPECT_EQ(readBytes(file), serializeSettingsFile(slots));
  EXPECT_NE(readBytes(file), before);
}

// The four bytes in slot 47 must come out as the two characters 東京 in UTF-8; decoding them one
// byte at a time would give four characters.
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
  // Complete and well formed except for its opening line, which has DATA in capitals where the
  // narrow file accepted above has data. The case of the letters therefore counts.
  writeBytes(rejected,
             test::settingsFile(
                 test::wideString(u"<<## Sparkwheel 107DATA ##>>"),
                 [](int) { return test::wideString(u""); }, test::wideString(test::kEnd)));
  const std::string shortFile = folder.file("short.spwl");
  // The first 200 bytes hold the opening line and 35 whole slots, so the cut falls in slot 36, the
  // one the messages must name.
  writeBytes(shortFile, test::emptySettingsFile().substr(0, 200));
  const std::string missing = folder.file("missing.spwl");

  struct Case {
    std::vector<std::string> args;
    std::string errPart;
  };
  // Slots 0 and 81 lie just outside the range 1 to 80, and "mycall" shows that names are matched
  // with their case. "45=ok" before "81=X" checks that a good assignment is not saved when a later
  // one is bad.
  const std::vector<Case> cases = {
      {{"show", missing}, "no such file"},
      {{"set", missing, "45=X"}, "no such file"},
      {{"show", rejected}, "rejected.spwl: not a settings file (it does not begin with"},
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
    // The contents are taken afresh for each case, so a change to a file is reported against the
    // command that made it and not against those after it.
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
    // A set on a missing file must fail without creating it; making files is left to the new
    // command.
    EXPECT_FALSE(std::filesystem::exists(missing)) << what;
  }
  // Status 2 means the command line itself was not understood, here an unknown command and none at
  // all. Status 1 is for a known command that failed.
  EXPECT_EQ(run({"frobnicate", good}).status, 2);
  EXPECT_EQ(run({}).status, 2);
}

TEST_F(SettingsCliTest, SetRefusesTextsTheConsoleWouldNotTakeUnlessForced) {
  const std::string file = folder.file("station.spwl");
  writeBytes(file, test::emptySettingsFile());
  // The edges of what the console takes are set; one step past them is refused.
  CliRun r = run({"set", file, "TxSpeed=31", "InputVolume=1", "MacroColour12=5", "KeyPort=COM15",
                  "KeyLine=DTR", "ToneFrequency=948", "Threshold=-90", "SoundChannel=LeftTone",
                  "OptionFlags=NMNNN1123NN5001218NNNA", "Reserved53=", "SoundDevice=any name"});
  // An empty error stream matters as well as the status: texts within the limits must not even
  // cause a warning.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string good = readBytes(file);
  // Besides values one step out of range, the cases cover near misses: a trailing space is not
  // trimmed, lower case is not accepted for NoiseON1, and a unit after a number is refused. The
  // position in the OptionFlags message counts from 0: in "NMNNNx" the x is at position 5.
  const struct {
    const char* assignment;
    const char* errPart;
  } cases[] = {
      {"TxSpeed=99", "slot 52 (TxSpeed): \"99\": the console takes 0 to 31"},
      {"TxSpeed=-1", "slot 52 (TxSpeed)"},
      {"TxSpeed=15 ", "slot 52 (TxSpeed)"},
      {"NoiseFilter=banana", "slot 40 (NoiseFilter): \"banana\": the console takes NoiseON1"},
      {"NoiseFilter=noiseon1", "slot 40 (NoiseFilter)"},
      {"KeyPort=COM16", "slot 37 (KeyPort)"},
      {"KeyPort=/dev/ttyUSB0", "slot 37 (KeyPort)"},
      {"ToneFrequency=700", "slot 42 (ToneFrequency)"},
      {"InputVolume=12", "slot 44 (InputVolume)"},
      {"MacroColour1=6", "slot 25 (MacroColour1)"},
      {"Threshold=1", "slot 50 (Threshold)"},
      {"Threshold=-45db", "slot 50 (Threshold)"},
      {"OptionFlags=NMNNN1123NN5001218NNN", "has 21 characters, not 22"},
      {"OptionFlags=NMNNNx123NN5001218NNNA", "position 5 is not a digit"},
      {"Reserved60=x", "slot 60 (Reserved60)"},
  };
  for (const auto& c : cases) {
    // A valid assignment goes first, so unchanged bytes afterwards prove that the command checks
    // all its assignments before it saves any of them.
    r = run({"set", file, "MyCall=JA1ABC", c.assignment});
    EXPECT_EQ(r.status, 1) << c.assignment;
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << c.assignment << ": " << r.err;
    EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
    EXPECT_EQ(readBytes(file), good) << c.assignment;
  }
  // --force sets it all the same, and says what the console will make of it.
  r = run({"set", file, "--force", "TxSpeed=99"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: slot 52 (TxSpeed)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the speed is step 15"), std::string::npos) << r.err;
  // show --explain gives each slot's meaning and valid texts, and flags the forced one.
  r = run({"show", "--explain", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("52\tTxSpeed\t99\n\tthe transmit speed step"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ttakes 0 to 31\n\twarning: \"99\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("40\tNoiseFilter"), std::string::npos) << r.out;  // empty: not shown
  // Without a file, every slot's row.
  r = run({"show", "--explain"});
  ASSERT_EQ(r.status, 0) << r.err;
  // rfind with start position 0 can match only at the very beginning, so this checks that the
  // output starts with the row.
  EXPECT_EQ(r.out.rfind("1-12\tMacroText1 ... MacroText12\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("40\tNoiseFilter\n\tthe noise reduction\n\ttakes NoiseON1"),
            std::string::npos)
      << r.out;
}

// Runs the same refusal on the file and on a symbolic link to it. The message names the path as
// the operator gave it, not the link's target.
TEST_F(SettingsCliTest, SetRefusesAReadOnlyFileAndLeavesItAsItWas) {
  // The rename would go around the file's permissions; the operator's "read-only" holds,
  // for root as well (who could write anything).
  const std::string file = folder.file("station.spwl");
  writeBytes(file, test::emptySettingsFile());
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  const std::string link = folder.file("link.spwl");
  // The target is relative and is resolved from the link's own folder, so the link works wherever
  // the temporary folder lies.
  std::filesystem::create_symlink("station.spwl", link);
  for (const std::string& path : {file, link}) {
    const CliRun r = run({"set", path, "MyCall=JA1ABC"});
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.err, "sparkwheel-settings: Can't save the settings file \"" + path +
                         "\": it is read-only.\n");
    EXPECT_EQ(readBytes(file), test::emptySettingsFile());
    // lstat does not follow links, so this looks at the entry itself: it must still be a regular
    // file with mode 0444. The folder listing then shows that the link remains and no temporary
    // file was left.
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"link.spwl", "station.spwl"}));
  }
}

// Each set reads the whole file, changes one slot and writes everything back. Unless the processes
// take turns, one that read the file before another's save would put the old text of that other
// slot back.
TEST_F(SettingsCliTest, ConcurrentSetsOnOneFileKeepEveryChange) {
  const std::string file = folder.file("station.spwl");
  writeBytes(file, test::emptySettingsFile());
  // Every slot changed by its own process, all started before any is waited for.
  std::vector<Started> runs;
  for (int n = 1; n <= 80; ++n) {
    // The force option is needed because "set by run 52" and the like are not texts the console
    // takes for many of the slots.
    runs.push_back(
        start({"set", "--force", file, std::to_string(n) + "=set by run " + std::to_string(n)}));
  }
  for (const Started& s : runs) {
    const CliRun r = finish(s);
    // A non-fatal check, so that the loop goes on to wait for every child even after one has
    // failed.
    EXPECT_EQ(r.status, 0) << r.err;
  }
  SlotArray slots;
  ASSERT_EQ(parseSettingsBytes(readBytes(file), platform::AsciiCodePage(), slots).status,
            ParseStatus::Ok);
  int kept = 0;
  for (int n = 1; n <= 80; ++n) {
    const std::string want = "set by run " + std::to_string(n);
    // The wanted text is plain ASCII, so widening it character by character gives the right
    // UTF-16. Counting the matches reports the number of lost changes in one failure.
    if (slots[n] == std::u16string(want.begin(), want.end())) ++kept;
  }
  EXPECT_EQ(kept, 80);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"station.spwl"});
}

// A save puts a new file in the old one's place, so the mode has to be carried over. With umask
// 022 a file newly created with 0662 would end up as 0640, which the comparison would catch.
TEST_F(SettingsCliTest, SetKeepsTheFilesMode) {
  const std::string file = folder.file("station.spwl");
  writeBytes(file, test::emptySettingsFile());
  // 0662 has bits a usual umask (022) takes away from a newly created file.
  for (const mode_t mode : {0600u, 0662u, 0640u}) {
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    const CliRun r = run({"set", file, "MyCall=JA1ABC"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST_F(SettingsCliTest, SetKeepsTheFilesOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a test file to another user";
  const std::string file = folder.file("station.spwl");
  writeBytes(file, test::emptySettingsFile());
  // The kernel takes any numeric ids, so no such user or group has to exist. They differ from each
  // other so that a mix-up of owner and group would show.
  ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const CliRun r = run({"set", file, "MyCall=JA1ABC"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Shows that a save did take place; a file left untouched would pass the owner and mode checks
  // as well.
  EXPECT_NE(readBytes(file), test::emptySettingsFile());
}

TEST_F(SettingsCliTest, ASaveKilledMidWriteIsCleanedUpByTheNextSave) {
  const std::string file = folder.file("station.spwl");
  writeBytes(file, test::emptySettingsFile());
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  // A 20,000-character slot makes a 40 kB file; the kernel kills the writer at 8 kB.
  const CliRun killed = finish(start({"set", file, "1=" + std::string(20000, 'x')}, 8192));
  // Requires that the process died from the size limit. Had it ended in another way, the checks
  // below would say nothing about an interrupted save.
  ASSERT_EQ(killed.status, 128 + SIGXFSZ) << killed.err;
  // The writer died before its rename, so the real name still leads to the old content.
  EXPECT_EQ(readBytes(file), test::emptySettingsFile());
  std::vector<std::string> entries = folderEntries();
  ASSERT_EQ(entries.size(), 2u);
  // The temporary file sorts first because a dot comes before the letter s.
  const std::string leftover = entries[0];
  // The leftover carries the settings file's own name between the leading dot and the .tmp ending,
  // which is what ties it to this file and not to a neighbour in the same folder.
  EXPECT_TRUE(leftover.starts_with(".station.spwl.") && leftover.ends_with(".tmp")) << leftover;
  // While it was written, nobody but the owner could read it, as with the file it replaces.
  struct stat st {};
  ASSERT_EQ(stat(folder.file(leftover).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another settings file's leftover is not this file's to remove.
  writeBytes(folder.file(".other.spwl.0badf00d.tmp"), "theirs");

  const CliRun r = run({"set", file, "MyCall=JA1ABC"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The next save removed its own file's leftover but kept the other one, although both match the
  // general pattern of a dot, a name and .tmp.
  EXPECT_EQ(folderEntries(),
            (std::vector<std::string>{".other.spwl.0badf00d.tmp", "station.spwl"}));
  // Slot 1 is not listed, so nothing of the killed run's long text reached the settings file.
  EXPECT_EQ(run({"show", file}).out, "45\tMyCall\tJA1ABC\n");
}

// Where strace is, or "" when it is not installed.
std::string findStrace() {
  // Looks in fixed folders because startProgram needs a full path. The first executable found is
  // used.
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/strace";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// The order decides what survives a power loss. If the rename reached the disk before the new
// file's data, the name could lead to incomplete content; without a sync of the folder, the rename
// itself could be lost. The test reads both from the order of the system calls.
TEST_F(SettingsCliTest, SaveSyncsTheNewFileBeforeTheRenameAndTheFolderAfter) {
  const std::string strace = findStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const std::string file = folder.file("station.spwl");
  writeBytes(file, test::emptySettingsFile());
  // The trace lies beside the temporary folder, not in it, so the folder holds only what the tool
  // puts there.
  const std::string tracePath =
      folder.path().parent_path() / (folder.path().filename().string() + ".trace");
  // The -f option follows child processes too, and -o sends the trace to its own file, which keeps
  // the tool's error output readable for the checks below.
  const CliRun r = finish(startProgram({strace, "-f", "-qq", "-o", tracePath,
                                        // LeakSanitizer cannot run under a tracer.
                                        "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                                        "trace=open,openat,fsync,fdatasync,rename,renameat,"
                                        "renameat2,close",
                                        SPARKWHEEL_SETTINGS_CLI, "set", file, "MyCall=JA1ABC"}));
  const std::string trace = readBytes(tracePath);
  std::filesystem::remove(tracePath);
  // Some environments forbid tracing, as containers often do. That says nothing about the tool, so
  // the test is skipped; any other failure still counts.
  if (r.status != 0 && r.err.find("ptrace") != std::string::npos) {
    GTEST_SKIP() << "strace cannot trace here: " << r.err;
  }
  ASSERT_EQ(r.status, 0) << r.err;

  // What each descriptor is at each moment: the temporary file, a folder, or other.
  enum class Kind { Other, Temporary, Folder };
  // Descriptor numbers are reused after a close, so the map follows each one through the trace
  // instead of giving it one fixed meaning.
  std::map<int, Kind> open;
  int syncedTemporary = -1, renamed = -1, syncedFolderAfterRename = -1;
  // Captures the path, the flags and the descriptor. A failed open returns -1, which the digits at
  // the end do not match, so it leaves no entry.
  const std::regex openCall(
      R"re(open(?:at)?\((?:[^,]+, )?"([^"]*)", ([A-Z_|]+)[^)]*\)\s*=\s*(\d+))re");
  const std::regex syncCall(R"re((?:fsync|fdatasync)\((\d+)\)\s*=\s*0)re");
  // The closing quote right after station.spwl ties the match to the destination: the temporary
  // name goes on after that point. Only a rename that returned 0 counts.
  const std::regex renameCall(R"re(rename(?:at2?)?\(.*"[^"]*station\.spwl"[^)]*\)\s*=\s*0)re");
  const std::regex closeCall(R"re(close\((\d+)\))re");
  std::istringstream lines(trace);
  std::string line;
  for (int index = 0; std::getline(lines, line); ++index) {
    std::smatch m;
    if (std::regex_search(line, m, openCall)) {
      const std::string path = m[1], flags = m[2];
      // A path such as "/tmp/x/station.spwl" does not contain ".station.spwl.", with a dot on both
      // sides, so opening the settings file itself counts as Other.
      open[std::stoi(m[3])] = flags.find("O_DIRECTORY") != std::string::npos ? Kind::Folder
                              : path.find(".station.spwl.") != std::string::npos &&
                                      flags.find("O_CREAT") != std::string::npos
                                  ? Kind::Temporary
                                  : Kind::Other;
    } else if (std::regex_search(line, m, syncCall)) {
      // A descriptor that was never recorded gets a new entry here with the value Other, so its
      // sync is ignored.
      const Kind kind = open[std::stoi(m[1])];
      // Only syncs on the right side of the rename are recorded: the temporary file's before it,
      // the folder's after it. A sync that comes at the wrong time leaves its index at -1 and
      // fails the test.
      if (kind == Kind::Temporary && renamed < 0) syncedTemporary = index;
      if (kind == Kind::Folder && renamed >= 0) syncedFolderAfterRename = index;
    } else if (std::regex_search(line, m, closeCall)) {
      open.erase(std::stoi(m[1]));
    } else if (std::regex_search(line, renameCall)) {
      renamed = index;
    }
  }
  // This check has to stand beside the next one: with no sync at all the index is -1, and any
  // rename would still be greater than that.
  EXPECT_GE(syncedTemporary, 0) << trace;
  EXPECT_GT(renamed, syncedTemporary) << trace;
  EXPECT_GT(syncedFolderAfterRename, renamed) << trace;
}

}  // namespace
}  // namespace sparkwheel
