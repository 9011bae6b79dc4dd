// The program's per-user profile on QSettings: an INI file in the user's configuration
// folder (beside ports.conf), the window placement, the frame's look and the recent files.
// Every value written is on disk when the write returns, so a program that is killed keeps
// what it stored last. UI thread only.
#pragma once

#include <QSettings>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"

namespace sparkwheel::platform::qt {

class QtProfile final : public Profile {
 public:
  // The section the console keeps the window placement in, and the framework's own.
  static constexpr std::string_view kSection = "Sparkwheel_Section";
  static constexpr std::string_view kRecentSection = "Recent File List";
  static constexpr int kRecentFiles = 4;

  // path: the INI file (created with its folder on the first write).
  explicit QtProfile(const std::string& path);

  // section "" is the application's own section.
  int readInt(std::string_view section, std::string_view key, int fallback) const override;
  void writeInt(std::string_view section, std::string_view key, int value) override;
  std::string readString(std::string_view section, std::string_view key,
                         std::string_view fallback = {}) const;
  void writeString(std::string_view section, std::string_view key, std::string_view value);

  // The recent-file list, most recent first, at most kRecentFiles entries ("File1"...).
  std::vector<std::string> recentFiles() const;
  void setRecentFiles(const std::vector<std::string>& files);

  // False when the file could not be written (a read-only folder): the values then live
  // until the program ends.
  bool writable() const;
  std::string path() const;

 private:
  QString key(std::string_view section, std::string_view key) const;
  mutable QSettings settings_;
};

}  // namespace sparkwheel::platform::qt
