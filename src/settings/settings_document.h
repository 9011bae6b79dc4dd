// CSparkwheelDoc: the program's single document, 80 text slots of operator settings. It holds
// text and interprets nothing; the console reads the slots when a file is applied and stores
// every changed setting back through StoreSetting. Used on the user-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/file_store.h"
#include "settings/settings_file.h"
#include "settings/settings_slots.h"
#include "settings/settings_store.h"

namespace sparkwheel {

enum class LoadStatus {
  Loaded,          // all 80 slots read from the file
  EmptyFile,       // a zero-byte file: opened, the slots keep their values
  MarkerRejected,  // not a settings file: opened as an empty document, `message` to be shown
  CannotOpen,      // the file could not be opened or read: the document is unchanged
  ShortFile,       // the file ends inside or before a string: the document is unchanged
  Damaged,         // a string claims more text than the file holds: the document is unchanged
};

struct LoadResult {
  LoadStatus status = LoadStatus::Loaded;
  // What the operator is told, in a modal box with an OK button; empty when nothing is said.
  std::string message;
  // True when the open completed: the document took the file's path and is not modified.
  bool opened() const {
    return status == LoadStatus::Loaded || status == LoadStatus::EmptyFile ||
           status == LoadStatus::MarkerRejected;
  }
};

struct SaveResult {
  bool ok = true;
  std::string message;  // why the save failed; empty on success
};

// The box shown when a file's first string is not the begin marker.
inline constexpr std::string_view kMarkerRejectedMessage =
    "Can't read this fail.\nPls try to open another file or choice [new file]";

class CSparkwheelDoc final : public SettingsStore {
 public:
  // `codePage` converts narrow strings of old files; `files` saves them (locked, whole or
  // not at all, owner and permissions kept). Both must outlive the document.
  CSparkwheelDoc(const platform::NarrowCodePage& codePage, platform::FileStore& files);
  // A document for programs that read settings (and tests that write fixture files): its
  // saves use the standard library alone, so they take no lock, sync nothing and cannot
  // keep a file's owner. A program that saves an operator's file gives a FileStore.
  explicit CSparkwheelDoc(const platform::NarrowCodePage& codePage);

  // A copy of slot n's text; empty for a number outside 1..80.
  std::u16string GetSlot(int n) const;
  // Assigns slot n (1..80; other numbers are ignored) and sets the modified mark.
  void SetSlot(int n, std::u16string text);
  // The console's way to store a changed setting: SetSlot, then, until the console has
  // applied a settings document once, the modified mark is cleared again so that settings
  // changed on an untitled, never-applied document do not ask to be saved.
  void StoreSetting(int n, std::u16string text);
  void StoreSetting(int slot, std::string_view utf8) override;
  std::string slotText(int slot) const override;

  // The console's SettingsApplied flag: false at start, set each time it has applied the
  // document, never cleared.
  void setSettingsApplied(bool applied) { settingsApplied_ = applied; }
  bool settingsApplied() const { return settingsApplied_; }

  // File > New and program start: path emptied, mark cleared, every slot emptied.
  bool OnNewDocument();

  bool isModified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }
  const std::string& pathName() const { return path_; }
  void setPathName(std::string path) { path_ = std::move(path); }

  // File > Open. On Loaded/EmptyFile/MarkerRejected the document takes `path` and is not
  // modified; on a failure it keeps its slots, path and mark, and `message` says why.
  LoadResult load(const std::string& path);
  // File > Save / Save As. Under the file's lock, writes a temporary file beside `path` and
  // renames it over the target, so a failed save leaves the old file whole. A read-only
  // target is refused. On success the document takes `path` and is not modified; on failure
  // it stays as it was (still modified).
  SaveResult save(const std::string& path);
  // As save(), for a file that must not exist yet: one that does is left alone.
  SaveResult saveNew(const std::string& path);
  // A read-change-write of `path` that no other saver can come between: under the file's
  // lock, loads it, hands the result to `change` (which edits the document) and, when
  // `change` returns true, saves it. A lock or save failure is in the result's message; a
  // change that declined gives ok == false with an empty message.
  SaveResult edit(const std::string& path, const std::function<bool(const LoadResult&)>& change);

  // The file's bytes for the current slots.
  std::string serialize() const { return serializeSettingsFile(slots_); }

 private:
  SaveResult saveLocked(const std::string& path, const platform::FileLock& lock,
                        platform::ReplaceMode mode);
  SaveResult saveAs(const std::string& path, platform::ReplaceMode mode);

  const platform::NarrowCodePage& codePage_;
  platform::FileStore& files_;
  SlotArray slots_;
  bool modified_ = false;
  bool settingsApplied_ = false;
  std::string path_;
};

}  // namespace sparkwheel
