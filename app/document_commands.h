// The settings document's File commands: New, Open, Save, Save As, the four recent files, a
// dropped file and a file handed over by a second start, with the save prompt for a modified
// document. The document is the station's; the commands decide when it is read and written,
// what the operator is asked and told, and the window caption. What a new or opened
// document means to the console is the console's: the commands tell it through
// onDocumentReady.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_document.h"

namespace sparkwheel::app {

enum class SaveAnswer { Yes, No, Cancel };

// What the commands ask of the operator: file dialogs, the save prompt and reports. The
// program shows the desktop's dialogs; tests answer in place of the operator.
class DocumentDialogs {
 public:
  virtual ~DocumentDialogs() = default;
  // The file to open; nullopt when the operator cancelled.
  virtual std::optional<std::string> chooseOpen(const std::string& folder) = 0;
  // The file to save to, starting from `suggested`; nullopt when cancelled.
  virtual std::optional<std::string> chooseSave(const std::string& suggested) = 0;
  // "Save changes to <name>?"
  virtual SaveAnswer askSave(const std::string& documentName) = 0;
  // A report in a modal box with an OK button.
  virtual void report(const std::string& text) = 0;
};

// Where the recent-file list is kept (the profile).
class RecentFileStore {
 public:
  virtual ~RecentFileStore() = default;
  virtual std::vector<std::string> recentFiles() const = 0;
  virtual void setRecentFiles(const std::vector<std::string>& files) = 0;
};

class DocumentCommands {
 public:
  static constexpr const char* kFilter = "Sparkwheel Files (*.spwl)";
  static constexpr const char* kExtension = ".spwl";
  static constexpr int kRecentLimit = 4;

  DocumentCommands(CSparkwheelDoc& document, DocumentDialogs& dialogs, RecentFileStore& recent);

  // File > New (Ctrl+N): after the save prompt, an empty untitled document.
  bool newDocument();
  // File > Open: the dialog, then openPath.
  bool open();
  // Opens a file as File > Open does (after the save prompt): the recent files, a dropped
  // file, a hand-over and the command line come here. True when the document took the file.
  bool openPath(const std::string& path);
  // Recent file i (0 = the most recent). A file that can no longer be opened leaves the list.
  bool openRecent(int index);
  bool save();
  bool saveAs();
  // Before the window closes or the document is replaced: asks to save a modified document.
  // False when the operator cancelled (or the save failed), and nothing may go on.
  bool saveModified();

  std::vector<std::string> recentFiles() const { return recent_.recentFiles(); }
  // The document's name as the caption and the prompt show it ("Untitled" when it has no
  // file).
  std::string documentName() const;
  // "<name> - Sparkwheel".
  std::string caption() const;

  // A new or opened document is in place (the console applies it).
  std::function<void()> onDocumentReady;
  // The caption changed (a new name), and the recent files.
  std::function<void(const std::string& caption)> onCaption;
  std::function<void(const std::vector<std::string>& files)> onRecentFiles;

 private:
  bool saveTo(const std::string& path);
  void remember(const std::string& path);
  void forget(const std::string& path);
  void captionChanged();

  CSparkwheelDoc& document_;
  DocumentDialogs& dialogs_;
  RecentFileStore& recent_;
};

}  // namespace sparkwheel::app
