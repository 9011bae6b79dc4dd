// The README's examples, run: every fenced block marked `console` is a shell session whose
// lines starting with "$ " are commands and whose other lines are what they print (standard
// output and standard error together). "..." in a line stands for any text, a line of only
// "..." for any number of lines. A command ending in "&" runs in the background until the end,
// and the lines after it are its first lines. The blocks of each "## " section run in order
// in a fresh folder of their own (one test each), where build/release is this build and fuzz/
// the source's, and "/tmp/" names a folder of the test's own; HOME and XDG_RUNTIME_DIR point
// into it too, so nothing of the operator's is read or changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/program_run.h"

namespace sparkwheel::testing {
namespace {

namespace fs = std::filesystem;

struct Command {
  int line = 0;  // in README.md
  std::string text;
  std::vector<std::string> expected;
  bool background = false;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct Section {
  std::string title;
  std::vector<Command> commands;
};

void PrintTo(const Section& section, std::ostream* out) {
  *out << "\"" << section.title << "\"";
}

// The commands of the README's console blocks, in order, by "## " section.
std::vector<Section> readmeSections(const std::string& readme) {
  std::vector<Section> sections;
  const std::vector<std::string> all = lines(readme);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& open = all[i];
    if (open.rfind("## ", 0) == 0) {
      sections.push_back({open.substr(3), {}});
      continue;
    }
    if (sections.empty()) sections.push_back({"", {}});
    std::vector<Command>& commands = sections.back().commands;
    const std::size_t indent = open.find_first_not_of(' ');
    if (indent == std::string::npos || open.compare(indent, std::string::npos, "```console") != 0)
      continue;
    const std::string close = std::string(indent, ' ') + "```";
    for (++i; i < all.size() && all[i] != close; ++i) {
      const std::string line = all[i].substr(std::min(indent, all[i].size()));
      if (line.rfind("$ ", 0) == 0) {
        Command c;
        c.line = static_cast<int>(i + 1);
        c.text = line.substr(2);
        const auto last = c.text.find_last_not_of(' ');
        if (last != std::string::npos && c.text[last] == '&' &&
            (last == 0 || c.text[last - 1] != '&')) {
          c.background = true;
          c.text.resize(last);
        }
        commands.push_back(c);
      } else if (!commands.empty()) {
        commands.back().expected.push_back(line);
      }
    }
  }
  std::erase_if(sections, [](const Section& s) { return s.commands.empty(); });
  return sections;
}

std::string readme() {
  std::ifstream in(std::string(SPARKWHEEL_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A test name from a section's title: its letters and digits.
std::string testName(const std::string& title) {
  std::string name;
  bool upper = true;
  for (const char c : title) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name.empty() ? "Untitled" : name;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// One line against an expected line whose "..." stand for any text.
bool lineMatches(const std::string& pattern, const std::string& line) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = pattern.find("...", from)) != std::string::npos; from = at + 3)
    parts.push_back(pattern.substr(from, at - from));
  parts.push_back(pattern.substr(from));
  if (parts.size() == 1) return line == pattern;
  if (line.compare(0, parts.front().size(), parts.front()) != 0) return false;
  std::size_t pos = parts.front().size();
  for (std::size_t k = 1; k + 1 < parts.size(); ++k) {
    const std::size_t at = line.find(parts[k], pos);
    if (at == std::string::npos) return false;
    pos = at + parts[k].size();
  }
  const std::string& tail = parts.back();
  return line.size() >= pos + tail.size() &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// The expected lines against the output's, a line "..." taking any number of lines.
bool outputMatches(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  std::map<std::pair<std::size_t, std::size_t>, bool> memo;
  std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t i, std::size_t j) {
    if (i == expected.size()) return j == got.size();
    const auto key = std::make_pair(i, j);
    if (const auto it = memo.find(key); it != memo.end()) return it->second;
    bool result;
    if (expected[i] == "...") {
      result = match(i + 1, j) || (j < got.size() && match(i, j + 1));
    } else {
      result = j < got.size() && lineMatches(expected[i], got[j]) && match(i + 1, j + 1);
    }
    memo[key] = result;
    return result;
  };
  return match(0, 0);
}

std::string shown(const std::vector<std::string>& text) {
  std::string out;
  for (const auto& line : text) out += "    " + line + "\n";
  return out;
}

class ReadmeSession {
 public:
  ReadmeSession() {
    std::string pattern = (fs::temp_directory_path() / "sw-readme-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    fs::create_directories(dir_ / "build");
    fs::create_symlink(SPARKWHEEL_BINARY_DIR, dir_ / "build" / "release");
    fs::create_symlink(fs::path(SPARKWHEEL_SOURCE_DIR) / "fuzz", dir_ / "fuzz");
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    env_ = {"HOME=" + (dir_ / "home").string(),
            "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
            "XDG_CONFIG_HOME",
            "SPARKWHEEL_BUS_DIR",
            "KYROLINK_SIMULATOR",
            "TZ=UTC",
            "LC_ALL=C.UTF-8"};
  }
  ~ReadmeSession() {
    for (const auto& b : background_) {
      ::kill(b.pid, SIGTERM);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (::waitpid(b.pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(b.pid, SIGKILL);
          ::waitpid(b.pid, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ReadmeSession(const ReadmeSession&) = delete;
  ReadmeSession& operator=(const ReadmeSession&) = delete;

  // "/tmp/" in the README is a folder of this session's own.
  std::string local(const std::string& text) const {
    return replaceAll(text, "/tmp/", (dir_ / "tmp").string() + "/");
  }

  void run(const Command& c) {
    const std::string text = local(c.text);
    std::vector<std::string> expected;
    for (const auto& line : c.expected) expected.push_back(local(line));
    const std::string where = "README.md:" + std::to_string(c.line) + ": $ " + c.text;
    if (c.background) {
      const std::vector<std::string> got = startBackground(text, expected.size());
      if (!outputMatches(expected, got))
        ADD_FAILURE() << where << "\n  expected its first lines:\n"
                      << shown(expected) << "  got:\n"
                      << shown(got);
      return;
    }
    // Standard output and standard error share one pipe, as they share a terminal.
    const ProgramRun run = runProgram("/bin/bash", {"-c", "exec 2>&1; " + text}, env_,
                                      dir_.string(), std::chrono::seconds(240));
    const std::vector<std::string> got = lines(run.out);
    if (run.status < 0) ADD_FAILURE() << where << "\n  did not finish";
    if (!outputMatches(expected, got))
      ADD_FAILURE() << where << "\n  expected:\n" << shown(expected) << "  got:\n" << shown(got);
  }

 private:
  struct Background {
    pid_t pid;
    fs::path log;
  };

  // Starts the command with its output in a file; its first `count` lines once they are there.
  std::vector<std::string> startBackground(const std::string& text, std::size_t count) {
    const fs::path log = dir_ / ("background" + std::to_string(background_.size()) + ".log");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::chdir(dir_.c_str());
      for (const auto& e : env_) {
        const auto eq = e.find('=');
        if (eq == std::string::npos) {
          ::unsetenv(e.c_str());
        } else {
          ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
      }
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      const std::string script = "exec " + text;
      ::execl("/bin/bash", "bash", "-c", script.c_str(), nullptr);
      ::_exit(127);
    }
    background_.push_back({pid, log});
    std::vector<std::string> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(log);
      std::stringstream s;
      s << in.rdbuf();
      got = lines(s.str());
      if (got.size() >= count && (count == 0 || s.str().back() == '\n')) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (got.size() > count) got.resize(count);
    return got;
  }

  fs::path dir_;
  std::vector<std::string> env_;
  std::vector<Background> background_;
};

TEST(ReadmeExamples, TheMatchingOfExpectedOutputKnowsItsWildcards) {
  EXPECT_TRUE(
      lineMatches("audio ... s, real-time factor ...", "audio 90.36 s, real-time factor 1"));
  EXPECT_FALSE(lineMatches("audio ... s", "audio 90.36 ms"));
  EXPECT_FALSE(lineMatches("CQ ... SK", "CQ"));
  EXPECT_TRUE(lineMatches("CQ ...SK", "CQ SK"));
  EXPECT_FALSE(lineMatches("CQ ... SK", "CQ SK"));
  EXPECT_TRUE(outputMatches({"a", "...", "z"}, {"a", "z"}));
  EXPECT_TRUE(outputMatches({"a", "...", "z"}, {"a", "b", "c", "z"}));
  EXPECT_FALSE(outputMatches({"a", "...", "z"}, {"a", "b"}));
  EXPECT_FALSE(outputMatches({"a"}, {"a", "b"}));
  EXPECT_FALSE(outputMatches({}, {"unexpected"}));
}

TEST(ReadmeExamples, TheReadmeHasItsRunnableExamples) {
  const std::vector<Section> sections = readmeSections(readme());
  std::size_t commands = 0;
  for (const Section& s : sections) commands += s.commands.size();
  EXPECT_GE(sections.size(), 5u);
  EXPECT_GE(commands, 30u) << "the README's runnable examples were lost";
}

class ReadmeSection : public ::testing::TestWithParam<Section> {};

TEST_P(ReadmeSection, PrintsWhatTheReadmeShows) {
  ReadmeSession session;
  for (const Command& c : GetParam().commands) session.run(c);
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeSection, ::testing::ValuesIn(readmeSections(readme())),
                         [](const ::testing::TestParamInfo<Section>& section) {
                           return testName(section.param.title);
                         });

}  // namespace
}  // namespace sparkwheel::testing
