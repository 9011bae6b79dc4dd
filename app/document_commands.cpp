/*
 * Runs the File commands on the settings document: new, open, save and the recent list. Each path
 * that replaces the document first passes saveModified(), which may itself save, and stops if that
 * returns false. Successful opens and saves use the full name, enter the recent list and refresh
 * the caption; onDocumentReady then tells the owner that a new or opened document can be applied.
 * The callbacks are optional and skipped when unset.
 */
#include "app/document_commands.h"

#include <algorithm>
#include <filesystem>

namespace sparkwheel::app {

namespace fs = std::filesystem;

namespace {
// The document keeps a file by its full name, as a file dialog gives it: a name from the
// command line or a second start is relative to a folder the program may leave, and the
// console finds the settings file's folder from it.
std::string fullName(const std::string& path) {
  // The error_code overload reports failure without throwing, and the name is then kept as given.
  // In /home/op, "../cfg/a" becomes /home/cfg/a, worked out on the text alone, so links are not
  // resolved.
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}
}  // namespace

DocumentCommands::DocumentCommands(CSparkwheelDoc& document, DocumentDialogs& dialogs,
                                   RecentFileStore& recent)
    : document_(document), dialogs_(dialogs), recent_(recent) {}

std::string DocumentCommands::documentName() const {
  if (document_.pathName().empty()) return "Untitled";
  return fs::path(document_.pathName()).filename().string();
}

std::string DocumentCommands::caption() const {
  return documentName() + " - Sparkwheel";
}

void DocumentCommands::captionChanged() {
  if (onCaption) onCaption(caption());
}

void DocumentCommands::remember(const std::string& path) {
  const std::string entry = fullName(path);
  std::vector<std::string> files = recent_.recentFiles();
  // Taking the entry out before putting it in front keeps it single: B, A, C with A used again
  // becomes A, B, C.
  files.erase(std::remove(files.begin(), files.end(), entry), files.end());
  files.insert(files.begin(), entry);
  if (files.size() > static_cast<std::size_t>(kRecentLimit)) files.resize(kRecentLimit);
  recent_.setRecentFiles(files);
  if (onRecentFiles) onRecentFiles(files);
}

void DocumentCommands::forget(const std::string& path) {
  std::vector<std::string> files = recent_.recentFiles();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  recent_.setRecentFiles(files);
  if (onRecentFiles) onRecentFiles(files);
}

// True means the caller may replace or close the document. A failed or cancelled save counts as
// false, so the caller stops and the changes stay in memory.
bool DocumentCommands::saveModified() {
  if (!document_.isModified()) return true;
  switch (dialogs_.askSave(documentName())) {
    case SaveAnswer::Yes:
      return save();
    case SaveAnswer::No:
      return true;
    case SaveAnswer::Cancel:
      return false;
  }
  return false;
}

bool DocumentCommands::newDocument() {
  if (!saveModified()) return false;
  document_.OnNewDocument();
  captionChanged();
  if (onDocumentReady) onDocumentReady();
  return true;
}

bool DocumentCommands::open() {
  std::string folder;
  if (!document_.pathName().empty()) folder = fs::path(document_.pathName()).parent_path().string();
  const std::optional<std::string> path = dialogs_.chooseOpen(folder);
  if (!path) return false;
  return openPath(*path);
}

bool DocumentCommands::openPath(const std::string& given) {
  if (!saveModified()) return false;
  const std::string path = fullName(given);
  const LoadResult result = document_.load(path);
  // Reported whatever the status, so a file that loads can still bring a message.
  if (!result.message.empty()) dialogs_.report(result.message);
  switch (result.status) {
    case LoadStatus::Loaded:
    case LoadStatus::EmptyFile:
    case LoadStatus::MarkerRejected:
      remember(path);
      captionChanged();
      if (onDocumentReady) onDocumentReady();
      return true;
    case LoadStatus::ShortFile:
    case LoadStatus::Damaged:
      // A file that breaks off cannot be read: the document starts over, untitled and
      // empty, and is not applied.
      document_.OnNewDocument();
      captionChanged();
      return false;
    // Neither the recent list nor the caption changes, and no fresh document is started.
    case LoadStatus::CannotOpen:
      return false;
  }
  return false;
}

bool DocumentCommands::openRecent(int index) {
  const std::vector<std::string> files = recent_.recentFiles();
  if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return false;
  const std::string path = files[static_cast<std::size_t>(index)];
  if (openPath(path)) return true;
  std::error_code ec;
  // A failed open also comes from a cancelled save or a damaged file; the entry is dropped only if
  // the file is not found.
  if (!fs::exists(path, ec)) forget(path);
  return false;
}

bool DocumentCommands::saveTo(const std::string& given) {
  const std::string path = fullName(given);
  const SaveResult result = document_.save(path);
  if (!result.ok) {
    dialogs_.report(
        "Can't save " + fs::path(path).filename().string() + ": " +
        (result.message.empty() ? std::string("the file could not be written.") : result.message));
    return false;
  }
  // Reached only after a good write, so a failed save leaves the list and caption alone.
  remember(path);
  captionChanged();
  return true;
}

bool DocumentCommands::save() {
  if (document_.pathName().empty()) return saveAs();
  return saveTo(document_.pathName());
}

bool DocumentCommands::saveAs() {
  const std::string suggested =
      document_.pathName().empty() ? std::string("Sparkwheel") + kExtension : document_.pathName();
  std::optional<std::string> path = dialogs_.chooseSave(suggested);
  // A cancelled dialog and an empty name both end the command.
  if (!path || path->empty()) return false;
  // A name typed without an extension gets the settings files' own.
  if (fs::path(*path).extension().empty()) *path += kExtension;
  return saveTo(*path);
}

}  // namespace sparkwheel::app
