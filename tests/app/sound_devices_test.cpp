// The sound device list: a replayed recording first, as the default a settings file without
// a device selects, and the live devices behind it, each opened by its own entry.
#include "app/sound_devices.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_audio_capture.h"

namespace sparkwheel::app {
namespace {

using platform::CaptureDeviceId;
using platform::memory::MemoryAudioCapture;

struct Devices {
  Devices(bool withReplay) {
    auto liveDevices = std::make_unique<MemoryAudioCapture>();
    liveDevices->setDevices({{"Default", std::nullopt}, {"USB Audio", card}});
    live = liveDevices.get();
    std::unique_ptr<MemoryAudioCapture> replayDevice;
    if (withReplay) {
      replayDevice = std::make_unique<MemoryAudioCapture>();
      replayDevice->setDevices({{"cq.wav", std::nullopt}});
      replay = replayDevice.get();
    }
    devices = std::make_unique<SoundDevices>(std::move(liveDevices), std::move(replayDevice),
                                             SoundDevices::replayEntry("cq.wav"));
  }
  CaptureDeviceId card{1, 2, 3};
  MemoryAudioCapture* live = nullptr;
  MemoryAudioCapture* replay = nullptr;
  std::unique_ptr<SoundDevices> devices;
};

TEST(SoundDevices, AReplayStandsFirstAndEveryEntryOpensItsOwnDevice) {
  Devices d(true);
  const auto list = d.devices->enumerateDevices();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].description, "Replay: cq.wav");
  EXPECT_EQ(list[1].description, "Default");
  EXPECT_EQ(list[2].description, "USB Audio");
  // Every entry can be told apart by its identifier.
  EXPECT_TRUE(list[0].id && list[1].id && list[2].id);
  EXPECT_NE(*list[0].id, *list[1].id);

  // The default (no identifier) and the replay's own entry open the recording.
  EXPECT_TRUE(d.devices->createDevice(std::nullopt));
  EXPECT_TRUE(d.replay->deviceOpen());
  EXPECT_FALSE(d.live->deviceOpen());
  EXPECT_TRUE(d.devices->createDevice(list[0].id));
  EXPECT_TRUE(d.replay->deviceOpen());
  // The live default opens the sound card's default, the card its own; the device open
  // before is released.
  EXPECT_TRUE(d.devices->createDevice(list[1].id));
  EXPECT_FALSE(d.replay->deviceOpen());
  EXPECT_TRUE(d.live->deviceOpen());
  EXPECT_EQ(d.live->openedId(), std::nullopt);
  EXPECT_TRUE(d.devices->createDevice(list[2].id));
  EXPECT_EQ(d.live->openedId(), d.card);
  d.devices->stop();
  EXPECT_FALSE(d.live->deviceOpen());
}

TEST(SoundDevices, WithoutAReplayTheLiveListIsAsTheSystemGivesIt) {
  Devices d(false);
  const auto list = d.devices->enumerateDevices();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, std::nullopt);
  EXPECT_TRUE(d.devices->createDevice(std::nullopt));
  EXPECT_TRUE(d.live->deviceOpen());
  // A failing device says why, and nothing stays open.
  d.live->failCreateDevice(true);
  EXPECT_FALSE(d.devices->createDevice(list[1].id));
  EXPECT_FALSE(d.devices->createBuffer({}, 8192));
  EXPECT_FALSE(d.devices->start());
  EXPECT_EQ(d.devices->lock(0, 4), nullptr);
}

// The console hears of a live card that goes away through the list it opened it by.
TEST(SoundDevices, ACardLostWhileRunningIsReportedThroughTheList) {
  Devices d(true);
  const auto list = d.devices->enumerateDevices();
  ASSERT_TRUE(d.devices->createDevice(list[2].id));
  ASSERT_TRUE(d.devices->createBuffer({}, platform::kCaptureBufferBytes));
  ASSERT_TRUE(d.devices->start());
  EXPECT_FALSE(d.devices->deviceLost().has_value());
  ASSERT_TRUE(d.live->vanish("unplugged"));
  ASSERT_TRUE(d.devices->deviceLost().has_value());
  EXPECT_EQ(d.devices->deviceLost()->device, "USB Audio");
  d.devices->stop();
}

}  // namespace
}  // namespace sparkwheel::app
