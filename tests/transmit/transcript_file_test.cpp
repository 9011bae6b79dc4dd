/*
 * Runs a TranscriptFile against an in-memory pane, clock and message box, then compares the bytes
 * it leaves in a temporary folder. The fixture's turn() sets the clock, has the transcript write
 * the pane text gained since the last write, and then inserts the new prefix into the pane. The
 * settings path decides the folder and the clock's minute decides the file name, so both have to
 * be set before startRecording. The cases go on to a cleared pane, restarts and a folder that does
 * not exist yet.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_controls.h"
#include "transmit/transcript_file.h"

namespace sparkwheel {
namespace {

namespace fs = std::filesystem;
using platform::CalendarTime;

// The other fields stay fixed, so at(9, 5) gives the name 20240317[0905J].
CalendarTime at(int hour, int minute, int day = 17) {
  return {2024, 3, day, hour, minute, 0, 0};
}

// Binary mode keeps line ends as written, since the tests tell a lone \r from \r\n. A file that
// cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TranscriptTest : ::testing::Test {
  TranscriptTest() {
    folder = fs::temp_directory_path() /
             ("sparkwheel-transcript-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed skips the destructor, and files left under a reused process id would
    // be appended to.
    fs::remove_all(folder);
    fs::create_directories(folder);
    clock.setLocalTime(at(9, 5));
    pane.insert("RX> ");
  }
  ~TranscriptTest() override { fs::remove_all(folder); }

  void loadSettings() { transcript.setSettingsPath((folder / "station.spwl").string()); }
  // What the receive presentation and the keying echo insert when the turn changes.
  void turn(std::string_view which, int hour, int minute) {
    // The clock moves first because the stamp is taken during the write, and the prefix goes in
    // last so that it is not part of the turn being closed.
    clock.setLocalTime(at(hour, minute));
    transcript.writeTranscriptTurn(which);
    pane.insert(std::string("\r\n") + std::string(which) + "> ");
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    // The iterator promises no order, hence the sort below.
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path folder;
  platform::memory::FixedClock clock;
  platform::memory::MemoryRichTextPane pane;
  platform::memory::MemoryMessageBox messages;
  // Declared after the three objects it is built from, so they are constructed before it and
  // destroyed after it.
  TranscriptFile transcript{pane, clock, messages};
};

TEST_F(TranscriptTest, HeaderNamesTheFileAndTheStarterByTheLocalMinute) {
  struct Case {
    TranscriptFile::Starter starter;
    const char* header;
  } cases[] = {{TranscriptFile::Starter::OptionDialog, "SPWL 20240317[0905J]\r\n"},
               {TranscriptFile::Starter::StartUp, "Sparkwheel20240317[0905J]\r\n"}};
  for (const auto& c : cases) {
    // Both starters yield the same file name, so without an empty folder the second header would
    // be appended to the first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    TranscriptFile t{pane, clock, messages};
    EXPECT_FALSE(t.transcriptOn());
    t.setSettingsPath((folder / "station.spwl").string());
    ASSERT_TRUE(t.startRecording(c.starter));
    EXPECT_TRUE(t.transcriptOn());
    EXPECT_EQ(files(), std::vector<fs::path>{"20240317[0905J].txt"});
    EXPECT_EQ(t.path(), (folder / "20240317[0905J].txt").string());
    EXPECT_EQ(readFile(folder / "20240317[0905J].txt"), c.header);
  }
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(TranscriptTest, TurnsAreWrittenWithPrefixAndStampAndTheLastTurnAtShutDown) {
  loadSettings();
  transcript.startRecording(TranscriptFile::Starter::OptionDialog);
  pane.insert("CQ CQ DE JA1ABC K");
  turn("TX", 9, 7);
  pane.insert("JA1ABC DE JH1XYZ\r\nK");  // a line break inside the turn is one CR in the pane
  turn("RX", 9, 8);
  pane.insert("R TNX 599");
  // No turn follows, so the rest of the pane goes out without a closing prefix or stamp.
  transcript.flushAtShutdown();

  EXPECT_EQ(readFile(transcript.path()),
            "SPWL 20240317[0905J]\r\n"
            "RX> CQ CQ DE JA1ABC K\rTX> [09:07J]"
            " JA1ABC DE JH1XYZ\rK\rRX> [09:08J]"
            " R TNX 599");
  EXPECT_EQ(transcript.lastWriteError(), "");
}

TEST_F(TranscriptTest, AfterTheReceivePaneIsClearedTheNextTurnWritesOnlyItsStamp) {
  loadSettings();
  transcript.startRecording(TranscriptFile::Starter::StartUp);
  pane.insert("A LONG RECEIVED TEXT BEFORE THE CLEAR");
  turn("TX", 9, 6);
  pane.insert("DE JH1XYZ");
  // The turn at 09:06 had written 41 characters. The pane now restarts and holds only the 7 of
  // "RX> 5NN" at the next turn, so neither DE JH1XYZ nor 5NN reaches the file. TU is recorded
  // normally again.
  pane.clear();
  pane.insert("RX> ");
  pane.insert("5NN");
  turn("TX", 9, 7);
  pane.insert("TU");
  turn("RX", 9, 8);

  EXPECT_EQ(readFile(transcript.path()),
            "Sparkwheel20240317[0905J]\r\n"
            "RX> A LONG RECEIVED TEXT BEFORE THE CLEAR\rTX> [09:06J]"
            "\rTX> [09:07J]"
            " TU\rRX> [09:08J]");
}

TEST_F(TranscriptTest, WithoutASettingsFileNothingIsRecordedAndOnlyTheDialogSaysSo) {
  EXPECT_FALSE(transcript.startRecording(TranscriptFile::Starter::StartUp));
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_FALSE(transcript.startRecording(TranscriptFile::Starter::OptionDialog));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "Saveが選択されましたが、保存先ファイルがセットされていません。\r\n"
            "諸設定を保存の上、SPWLアプリを再起動して諸設定ファイルから開始して下さい。");
  EXPECT_FALSE(transcript.transcriptOn());
  pane.insert("TEXT");
  transcript.writeTranscriptTurn("TX");
  transcript.flushAtShutdown();
  EXPECT_TRUE(files().empty());
}

TEST_F(TranscriptTest, RestartingInTheSameMinuteAppendsAndALaterMinuteStartsANewFile) {
  loadSettings();
  transcript.startRecording(TranscriptFile::Starter::StartUp);
  pane.insert("HELLO");
  turn("TX", 9, 5);
  clock.setLocalTime(at(9, 5));
  // The name goes no finer than the minute, so this header lands in the same file, directly after
  // the last stamp.
  transcript.startRecording(TranscriptFile::Starter::OptionDialog);  // same minute
  clock.setLocalTime(at(23, 59, 18));
  transcript.startRecording(TranscriptFile::Starter::OptionDialog);
  pane.insert("BYE");
  // This sets the day back to 17, yet the text goes to the file of the 18th: the name is settled
  // when recording starts, and the stamp carries only hour and minute.
  turn("RX", 0, 1);

  EXPECT_EQ(files(), (std::vector<fs::path>{"20240317[0905J].txt", "20240318[2359J].txt"}));
  EXPECT_EQ(readFile(folder / "20240317[0905J].txt"),
            "Sparkwheel20240317[0905J]\r\nRX> HELLO\rTX> [09:05J]SPWL 20240317[0905J]\r\n");
  EXPECT_EQ(readFile(folder / "20240318[2359J].txt"), "SPWL 20240318[2359J]\r\n BYE\rRX> [00:01J]");
}

TEST_F(TranscriptTest, SettingsFolderIsThePathUpToItsLastSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/op/radio/station.spwl", "/home/op/radio/"},
      {"/home/op/radio/", "/home/op/radio/"},
      {"station.spwl", "./"},
      {"", ""},
  };
  for (const auto& [path, folderText] : cases) {
    transcript.setSettingsPath(path);
    EXPECT_EQ(transcript.settingsFolder(), folderText) << path;
  }
}

TEST_F(TranscriptTest, AFailedWriteIsKeptAndRecordingGoesOnAtTheNextTurn) {
  transcript.setSettingsPath((folder / "gone" / "station.spwl").string());
  // Starting succeeds although the header cannot be written, so recording stays on and the failure
  // shows only in lastWriteError.
  ASSERT_TRUE(transcript.startRecording(TranscriptFile::Starter::StartUp));
  EXPECT_NE(transcript.lastWriteError().find("gone"), std::string::npos);
  pane.insert("LOST");
  turn("TX", 9, 6);
  // Once the folder exists the next turn creates the file. The header and LOST are not written
  // again, so the file begins with KEPT's turn.
  fs::create_directories(folder / "gone");
  pane.insert("KEPT");
  turn("RX", 9, 7);
  EXPECT_EQ(transcript.lastWriteError(), "");
  EXPECT_EQ(readFile(folder / "gone" / "20240317[0905J].txt"), " KEPT\rRX> [09:07J]");
}

}  // namespace
}  // namespace sparkwheel
