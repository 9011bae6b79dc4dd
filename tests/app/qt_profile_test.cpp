// The profile on QSettings: values by section, the caller's default for what was never
// written or cannot be read, the recent files, and a profile that cannot be written.
#include "platform/qt/qt_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/support/app_fixture.h"

namespace sparkwheel::platform::qt {
namespace {

using sparkwheel::testing::TempFolder;

TEST(QtProfile, ValuesRoundTripThroughTheFileBySection) {
  TempFolder folder;
  const std::string path = folder.file("deep/folder/sparkwheel.conf");
  {
    QtProfile profile(path);
    EXPECT_EQ(profile.readInt("Sparkwheel_Section", "left", 10), 10);
    profile.writeInt("Sparkwheel_Section", "left", -20);
    profile.writeInt("Sparkwheel_Section", "top", 0);
    profile.writeInt("", "ApplicationLook", 210);
    profile.setRecentFiles({"/a/b c.spwl", "/d/日本.spwl"});
    EXPECT_TRUE(profile.writable());
  }
  // Written when each write returned: the file holds them without the object's help.
  QtProfile again(path);
  EXPECT_EQ(again.readInt("Sparkwheel_Section", "left", 10), -20);
  EXPECT_EQ(again.readInt("Sparkwheel_Section", "top", 10), 0);
  EXPECT_EQ(again.readInt("Sparkwheel_Section", "ApplicationLook", 7), 7);  // other section
  EXPECT_EQ(again.readInt("", "ApplicationLook", 0), 210);
  EXPECT_EQ(again.recentFiles(), (std::vector<std::string>{"/a/b c.spwl", "/d/日本.spwl"}));
  again.setRecentFiles({"/only.spwl"});
  EXPECT_EQ(QtProfile(path).recentFiles(), std::vector<std::string>{"/only.spwl"});
}

TEST(QtProfile, AValueThatIsNotANumberReadsAsTheDefault) {
  TempFolder folder;
  const std::string path = folder.file("sparkwheel.conf");
  std::ofstream(path) << "[Sparkwheel_Section]\nleft=abc\ntop= 25 \nright=\n";
  QtProfile profile(path);
  EXPECT_EQ(profile.readInt("Sparkwheel_Section", "left", 10), 10);
  EXPECT_EQ(profile.readInt("Sparkwheel_Section", "top", 10), 25);
  EXPECT_EQ(profile.readInt("Sparkwheel_Section", "right", 907), 907);
}

TEST(QtProfile, AProfileThatCannotBeWrittenKeepsValuesForTheRun) {
  TempFolder folder;
  std::ofstream(folder.file("blocker")) << "a file where the folder should be";
  QtProfile profile(folder.file("blocker/sparkwheel.conf"));
  profile.writeInt("Sparkwheel_Section", "left", 44);
  EXPECT_FALSE(profile.writable());
  EXPECT_EQ(profile.readInt("Sparkwheel_Section", "left", 10), 44);
}

}  // namespace
}  // namespace sparkwheel::platform::qt
