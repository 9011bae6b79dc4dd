/*
 * Addresses each value in the INI file by a key joined from section and name, with text crossing
 * to Qt as UTF-8. Reads fall back when the key is missing, and every write ends in a sync. The
 * recent files are numbered keys in one section, rewritten as a set.
 */
#include "platform/qt/qt_profile.h"

namespace sparkwheel::platform::qt {

namespace {
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

QtProfile::QtProfile(const std::string& path) : settings_(qs(path), QSettings::IniFormat) {}

QString QtProfile::key(std::string_view section, std::string_view name) const {
  // QSettings keeps keys outside any group in the file's [General] section.
  return section.empty() ? qs(name) : qs(section) + u'/' + qs(name);
}

int QtProfile::readInt(std::string_view section, std::string_view name, int fallback) const {
  bool ok = false;
  // Parsed from text, so " 42 " gives 42, while a missing key, "12px" or a number too large for
  // int gives the fallback.
  const int value = settings_.value(key(section, name)).toString().trimmed().toInt(&ok);
  return ok ? value : fallback;
}

void QtProfile::writeInt(std::string_view section, std::string_view name, int value) {
  settings_.setValue(key(section, name), value);
  settings_.sync();
}

std::string QtProfile::readString(std::string_view section, std::string_view name,
                                  std::string_view fallback) const {
  const QVariant value = settings_.value(key(section, name));
  // A key stored with an empty value is still valid and gives "", not the fallback.
  if (!value.isValid()) return std::string(fallback);
  return value.toString().toStdString();
}

void QtProfile::writeString(std::string_view section, std::string_view name,
                            std::string_view value) {
  settings_.setValue(key(section, name), qs(value));
  settings_.sync();
}

std::vector<std::string> QtProfile::recentFiles() const {
  std::vector<std::string> files;
  for (int i = 1; i <= kRecentFiles; ++i) {
    const std::string file = readString(kRecentSection, "File" + std::to_string(i));
    // An empty or missing slot is skipped, so later files move up.
    if (!file.empty()) files.push_back(file);
  }
  return files;
}

void QtProfile::setRecentFiles(const std::vector<std::string>& files) {
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString name = key(kRecentSection, "File" + std::to_string(i));
    // Given two files, File3 and File4 are removed, so no entry of a longer, older list survives.
    if (static_cast<std::size_t>(i) <= files.size()) {
      settings_.setValue(name, qs(files[static_cast<std::size_t>(i - 1)]));
    } else {
      settings_.remove(name);
    }
  }
  settings_.sync();
}

bool QtProfile::writable() const {
  settings_.sync();
  return settings_.status() == QSettings::NoError && settings_.isWritable();
}

std::string QtProfile::path() const {
  return settings_.fileName().toStdString();
}

}  // namespace sparkwheel::platform::qt
