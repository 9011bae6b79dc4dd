// The capture side of the receive chain on a memory device: the device list, opening the
// chosen device, the Sound menu, and the capture thread's reading of the looping buffer.
#include "receive/sound_capture.h"
#include "settings/settings_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_controls.h"

namespace sparkwheel {
namespace {

using namespace std::chrono_literals;
using platform::CaptureDeviceId;
using platform::CaptureDeviceInfo;
using platform::memory::MemoryAudioCapture;

constexpr auto kGuard = 10s;  // only against a hang; nothing waits this long when it works

CaptureDeviceId idOf(int n) {
  CaptureDeviceId id{};
  id[0] = static_cast<std::uint8_t>(n);
  id[15] = 0xA5;
  return id;
}

// Remembers the first left and right sample and the channel of every block it is handed.
class RecordingSink final : public BlockSink {
 public:
  struct Block {
    std::int16_t left, right;
    SoundChannel channel;
  };
  void processBlock(const std::int16_t* frames, SoundChannel channel) override {
    {
      std::lock_guard lock(mutex_);
      blocks_.push_back({frames[0], frames[1], channel});
    }
    cv_.notify_all();
  }
  bool waitForBlocks(std::size_t n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kGuard, [&] { return blocks_.size() >= n; });
  }
  std::vector<Block> blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Block> blocks_;
};

class MapSettings final : public SettingsStore {
 public:
  void StoreSetting(int slot, std::string_view text) override { slots[slot] = std::string(text); }
  std::string slotText(int slot) const override {
    const auto it = slots.find(slot);
    return it == slots.end() ? "" : it->second;
  }
  std::map<int, std::string> slots;
};

class ScriptedShell final : public platform::Shell {
 public:
  bool openDocument(const std::string&) override { return false; }
  bool startProgram(const std::string& program, const std::vector<std::string>& args) override {
    std::string call = program;
    for (const auto& a : args) call += " " + a;
    calls.push_back(call);
    return working.count(program) > 0;
  }
  std::set<std::string> working;
  std::vector<std::string> calls;
};

// A whole half of frames with one value per channel.
std::vector<std::uint8_t> halfOf(std::int16_t left, std::int16_t right) {
  std::vector<std::int16_t> frames(kBlockFrames * 2);
  for (int i = 0; i < kBlockFrames; ++i) {
    frames[2 * i] = left;
    frames[2 * i + 1] = right;
  }
  std::vector<std::uint8_t> bytes(frames.size() * 2);
  std::memcpy(bytes.data(), frames.data(), bytes.size());
  return bytes;
}

class SoundCaptureTest : public ::testing::Test {
 protected:
  SoundCaptureTest() {
    audio.setDevices({{"Default", std::nullopt}, {"Card A", idOf(1)}, {"Card B", idOf(2)}});
  }

  // Capture running on the default device with the right channel.
  void startRunning() {
    capture.enumerateCaptureDevices();
    combo.setCurrentIndex(0);
    capture.onSoundRight();
    ASSERT_TRUE(capture.captureRunning());
  }

  MemoryAudioCapture audio;
  RecordingSink sink;
  ReceiveShared shared;
  platform::memory::MemoryComboBox combo;
  platform::memory::MemoryMessageBox messages;
  ScriptedShell shell;
  MapSettings settings;
  SoundCapture capture{audio, sink, shared, {combo, messages, shell, settings}};
};

TEST_F(SoundCaptureTest, ListsTheDefaultDeviceAndAtMostTwentyIdentifiedOnes) {
  std::vector<CaptureDeviceInfo> devices{{"Default", std::nullopt}};
  for (int n = 0; n < 22; ++n) devices.push_back({"Card " + std::to_string(n), idOf(n)});
  devices.push_back({"Late default", std::nullopt});
  audio.setDevices(devices);

  capture.enumerateCaptureDevices();

  ASSERT_EQ(combo.count(), 22);  // the default, 20 cards, and the late device without identifier
  EXPECT_EQ(combo.itemText(0), "Default");
  EXPECT_LT(combo.itemData(0), 0);
  EXPECT_EQ(combo.itemText(20), "Card 19");
  EXPECT_EQ(combo.itemData(20), 19);
  EXPECT_EQ(combo.itemText(21), "Late default");
  EXPECT_LT(combo.itemData(21), 0);
}

TEST_F(SoundCaptureTest, TheChosenEntryIsStoredAndOpenedAtTheNextStart) {
  struct Case {
    int entry;
    std::string stored;
    std::optional<CaptureDeviceId> opened;
  };
  for (const Case& c : {Case{0, "", std::nullopt}, Case{2, "Card B", idOf(2)}}) {
    SCOPED_TRACE(c.entry);
    MemoryAudioCapture device;
    device.setDevices({{"Default", std::nullopt}, {"Card A", idOf(1)}, {"Card B", idOf(2)}});
    platform::memory::MemoryComboBox box;
    MapSettings store;
    SoundCapture sc(device, sink, shared, {box, messages, shell, store});
    sc.enumerateCaptureDevices();
    box.setCurrentIndex(c.entry);
    sc.onDeviceSelectionChanged();
    EXPECT_EQ(store.slotText(slot::SoundDevice), c.stored);
    EXPECT_EQ(device.devicesCreated(), 0);  // nothing reopens on a selection

    sc.setChannel(SoundChannel::Right);
    ASSERT_TRUE(sc.startCapture());
    EXPECT_EQ(device.openedId(), c.opened);
    const auto format = device.format();
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.framesPerSecond, 11025);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(device.notificationOffsets(), (std::vector<int>{4095, 8191}));
  }
}

TEST_F(SoundCaptureTest, SettingsSelectOnlyAnExactlyNamedDevice) {
  capture.enumerateCaptureDevices();
  combo.setCurrentIndex(0);
  EXPECT_FALSE(capture.selectDeviceByName("Card"));
  EXPECT_FALSE(capture.useChosenDevice());
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_TRUE(capture.selectDeviceByName("Card A"));
  EXPECT_TRUE(capture.useChosenDevice());
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(soundDeviceNotFoundMessage("USB Audio"),
            "Can't find Sound Device [USB Audio].\r\n Pls select correct Sound Device before the "
            "file open.");
}

TEST_F(SoundCaptureTest, AFailedOpenIsReportedAndALaterMenuChoiceTriesAgain) {
  for (const bool bufferFails : {false, true}) {
    SCOPED_TRACE(bufferFails ? "buffer fails" : "device fails");
    MemoryAudioCapture device;
    MapSettings store;
    platform::memory::MemoryMessageBox box;
    SoundCapture sc(device, sink, shared, {combo, box, shell, store});
    (bufferFails ? device.failCreateBuffer(true) : device.failCreateDevice(true));

    sc.onSoundLeft();

    EXPECT_FALSE(sc.captureRunning());
    EXPECT_EQ(sc.channel(), SoundChannel::Left);  // the channel keeps its new value
    EXPECT_EQ(store.slotText(slot::SoundChannel), "LeftTone");
    ASSERT_EQ(box.shown().size(), 1u);
    EXPECT_EQ(box.shown()[0].text, "Sound Device Error!!!\r\nPls check Mike/Line/USB.");
    EXPECT_EQ(box.shown()[0].icon, platform::MessageIcon::Error);
    EXPECT_FALSE(device.deviceOpen());  // nothing half-open is kept

    device.failCreateBuffer(false);
    device.failCreateDevice(false);
    sc.onSoundRight();
    EXPECT_TRUE(sc.captureRunning());
    EXPECT_EQ(box.shown().size(), 1u);
  }
}

TEST_F(SoundCaptureTest, ReadsTheHalfTheDeviceIsNotWriting) {
  startRunning();
  audio.fill(0, halfOf(111, -111));
  audio.fill(4096, halfOf(222, -222));
  struct Case {
    int position;
    int offset;
    std::int16_t left;
  };
  const Case cases[] = {{100, 4096, 222}, {5000, 0, 111}, {4095, 4096, 222}, {4096, 0, 111}};
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    audio.setPosition(c.position);
    ASSERT_TRUE(audio.notify());
    ASSERT_TRUE(sink.waitForBlocks(++n));
    EXPECT_EQ(audio.locks().back().offset, c.offset);
    EXPECT_EQ(audio.locks().back().bytes, 4096);
    EXPECT_EQ(sink.blocks().back().left, c.left);
    EXPECT_EQ(sink.blocks().back().right, -c.left);
  }
}

TEST_F(SoundCaptureTest, WhileSendingTheThreadWakesButReadsNothing) {
  startRunning();
  shared.receiveEnabled = false;
  std::vector<std::int16_t> frames(2 * kBlockFrames, 7);
  // A whole cycle of the buffer: both halves notify.
  audio.deliver(frames.data(), kBlockFrames);
  ASSERT_TRUE(audio.waitForPositionReads(1, kGuard));
  audio.deliver(frames.data(), kBlockFrames);
  ASSERT_TRUE(audio.waitForPositionReads(2, kGuard));
  EXPECT_TRUE(audio.locks().empty());
  EXPECT_TRUE(sink.blocks().empty());

  shared.receiveEnabled = true;
  audio.deliver(frames.data(), kBlockFrames);
  ASSERT_TRUE(sink.waitForBlocks(1));
  EXPECT_EQ(audio.locks().size(), 1u);
}

TEST_F(SoundCaptureTest, AChannelChoiceWhileRunningTakesEffectOnTheNextBlock) {
  startRunning();
  std::vector<std::int16_t> frames(2 * kBlockFrames, 1);
  audio.deliver(frames.data(), kBlockFrames);
  ASSERT_TRUE(sink.waitForBlocks(1));
  EXPECT_TRUE(capture.rightChecked());
  EXPECT_FALSE(capture.leftChecked());

  capture.onSoundLeft();
  EXPECT_TRUE(capture.leftChecked());
  EXPECT_FALSE(capture.rightChecked());
  EXPECT_EQ(settings.slotText(slot::SoundChannel), "LeftTone");
  audio.deliver(frames.data(), kBlockFrames);
  ASSERT_TRUE(sink.waitForBlocks(2));

  const auto blocks = sink.blocks();
  EXPECT_EQ(blocks[0].channel, SoundChannel::Right);
  EXPECT_EQ(blocks[1].channel, SoundChannel::Left);
  EXPECT_EQ(audio.devicesCreated(), 1);  // the device was not opened again
}

// The capture thread clears captureRunning as it leaves; poll for it with a generous bound.
bool waitUntilNotRunning(const SoundCapture& sc) {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (sc.captureRunning()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST_F(SoundCaptureTest, ADeviceLostWhileRunningIsReportedOnceAndTheMenuOpensItAgain) {
  for (const bool receiving : {true, false}) {
    SCOPED_TRACE(receiving ? "receiving" : "sending");
    MemoryAudioCapture device;
    device.setDevices({{"Default", std::nullopt}, {"USB Audio", idOf(1)}});
    RecordingSink blocks;
    ReceiveShared state;
    state.receiveEnabled = receiving;
    platform::memory::MemoryComboBox box;
    platform::memory::MemoryMessageBox told;
    SoundCapture sc(device, blocks, state, {box, told, shell, settings});
    sc.enumerateCaptureDevices();
    ASSERT_TRUE(sc.selectDeviceByName("USB Audio"));
    sc.onSoundRight();
    ASSERT_TRUE(sc.captureRunning());
    std::vector<std::int16_t> frames(2 * kBlockFrames, 5);
    device.deliver(frames.data(), kBlockFrames);
    ASSERT_TRUE(device.waitForPositionReads(1, kGuard));

    ASSERT_TRUE(device.vanish("the card was unplugged"));
    ASSERT_TRUE(waitUntilNotRunning(sc));
    ASSERT_EQ(told.shown().size(), 1u);
    EXPECT_EQ(told.shown()[0].text, "Sound Device Error!!!\r\nPls check Mike/Line/USB.");
    EXPECT_EQ(told.shown()[0].icon, platform::MessageIcon::Error);
    ASSERT_TRUE(sc.deviceLoss().has_value());
    EXPECT_EQ(sc.deviceLoss()->device, "USB Audio");
    EXPECT_EQ(sc.deviceLoss()->reason, "the card was unplugged");
    EXPECT_EQ(device.stops(), 1);  // released by the ended thread
    EXPECT_FALSE(device.deviceOpen());

    // The card is back: the next Sound menu choice opens it and receiving goes on.
    state.receiveEnabled = true;
    sc.onSoundLeft();
    ASSERT_TRUE(sc.captureRunning());
    EXPECT_EQ(device.devicesCreated(), 2);
    EXPECT_EQ(device.openedId(), idOf(1));
    EXPECT_FALSE(sc.deviceLoss().has_value());
    const std::size_t before = blocks.blocks().size();
    device.deliver(frames.data(), kBlockFrames);
    ASSERT_TRUE(blocks.waitForBlocks(before + 1));
    EXPECT_EQ(blocks.blocks().back().channel, SoundChannel::Left);

    sc.shutDown();
    EXPECT_EQ(device.stops(), 2);
    EXPECT_EQ(told.shown().size(), 1u);  // told once, not again at the shut-down
  }
}

TEST_F(SoundCaptureTest, ShutDownWakesTheWaitingThreadJoinsItAndReleasesTheDevice) {
  startRunning();
  // The device has gone quiet: no notification will come, only the shut-down's own wake-up.
  auto done = std::async(std::launch::async, [&] { capture.shutDown(); });
  ASSERT_EQ(done.wait_for(kGuard), std::future_status::ready);
  EXPECT_TRUE(capture.stopRequested());
  EXPECT_EQ(audio.positionReads(), 0);  // woken for the stop, it read nothing
  EXPECT_EQ(audio.stops(), 1);
  EXPECT_FALSE(audio.deviceOpen());
  capture.shutDown();
  EXPECT_EQ(audio.stops(), 1);
  // Once shut down, nothing opens the device again.
  capture.onSoundLeft();
  EXPECT_EQ(audio.devicesCreated(), 1);
  EXPECT_FALSE(audio.deviceOpen());
}

TEST_F(SoundCaptureTest, InputVolumeStartsTheMixerOrSaysItCannot) {
  struct Case {
    std::set<std::string> working;
    std::vector<std::string> calls;
    bool message;
  };
  const Case cases[] = {
      {{"pavucontrol"}, {"pavucontrol --tab=4"}, false},
      {{"gnome-control-center"}, {"pavucontrol --tab=4", "gnome-control-center sound"}, false},
      {{}, {"pavucontrol --tab=4", "gnome-control-center sound"}, true},
  };
  for (const Case& c : cases) {
    ScriptedShell sh;
    sh.working = c.working;
    platform::memory::MemoryMessageBox box;
    SoundCapture sc(audio, sink, shared, {combo, box, sh, settings});
    sc.onInputVolume();
    EXPECT_EQ(sh.calls, c.calls);
    ASSERT_EQ(box.shown().size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(box.shown()[0].text, "Can't open SoundSystem.");
    }
  }
}

}  // namespace
}  // namespace sparkwheel
