// A whole contact through the real writers of the receive pane: the decoder's text, the keying
// engine's echo and the transcript file they both turn, down to the bytes on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "receive/received_text.h"
#include "transmit/keying_fixture.h"
#include "transmit/transcript_file.h"

namespace sparkwheel {
namespace {

namespace fs = std::filesystem;

TEST(TranscriptTurns, ReceivedAndSentTurnsLandInTheFileAsThePaneShowsThem) {
  const fs::path folder =
      fs::temp_directory_path() / ("sparkwheel-turns-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);

  // The station's own receive text and transcript, both writing through its one pane writer.
  testing::KeyingRig rig;
  ReceivedText& received = rig.station->receivedText();
  TranscriptFile& transcript = rig.station->transcript();
  rig.clock.setLocalTime({2024, 3, 17, 9, 5, 0, 0});
  transcript.setSettingsPath((folder / "station.spwl").string());
  ASSERT_TRUE(transcript.startRecording(TranscriptFile::Starter::OptionDialog));
  rig.start();

  for (const char* text : {"CQ", " ", "DE", " ", "JA1ABC"}) {
    if (text[0] == ' ') {
      received.appendWordSpace();
    } else {
      received.appendReceivedText(text);
    }
  }
  rig.clock.setLocalTime({2024, 3, 17, 9, 7, 0, 0});
  rig.type("R 5NN");
  ASSERT_TRUE(rig.runToIdle());
  rig.clock.setLocalTime({2024, 3, 17, 9, 8, 0, 0});
  received.appendReceivedText("TU");
  transcript.flushAtShutdown();

  EXPECT_EQ(rig.receivePane.text(), "RX> CQ DE JA1ABC\rTX> R 5NN\rRX> TU");
  std::ifstream in(folder / "20240317[0905J].txt", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(),
            "SPWL 20240317[0905J]\r\n"
            "RX> CQ DE JA1ABC\rTX> [09:07J] R 5NN\rRX> [09:08J] TU");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace sparkwheel
