// The document commands' questions on the desktop's dialogs, and the recent-file list in the
// profile.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/document_commands.h"
#include "platform/qt/qt_profile.h"

namespace sparkwheel::app {

// Each dialog opens over the parent given here, which this class does not own. With a null parent
// the dialogs are top-level windows.
class QtDocumentDialogs final : public DocumentDialogs {
 public:
  explicit QtDocumentDialogs(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> chooseOpen(const std::string& folder) override;
  std::optional<std::string> chooseSave(const std::string& suggested) override;
  SaveAnswer askSave(const std::string& documentName) override;
  void report(const std::string& text) override;

 private:
  // Becomes null by itself when the widget is destroyed, so a later dialog opens without a parent
  // instead of using a dangling pointer.
  QPointer<QWidget> parent_;
};

class ProfileRecentFiles final : public RecentFileStore {
 public:
  explicit ProfileRecentFiles(platform::qt::QtProfile& profile) : profile_(profile) {}
  std::vector<std::string> recentFiles() const override { return profile_.recentFiles(); }
  void setRecentFiles(const std::vector<std::string>& files) override {
    profile_.setRecentFiles(files);
  }

 private:
  // Held by reference and read afresh on each call, so the profile must outlive this object.
  platform::qt::QtProfile& profile_;
};

}  // namespace sparkwheel::app
