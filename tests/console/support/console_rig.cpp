/*
 * Builds a complete console for a test and drives it through its document and view. The
 * constructor wires the view to controls, services and a form that the rig itself owns, so a test
 * can read the outcome straight from those members. Nothing is loaded yet: a document must be made
 * or read first, and the initial update run after it.
 */
#include "console/support/console_rig.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sparkwheel::testing {

TempFolder::TempFolder() {
  std::string pattern = std::filesystem::temp_directory_path() / "swconsole-XXXXXX";
  // mkdtemp writes the unique name over the six X's in place. If it fails, path stays empty, and
  // the destructor then removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload reports a failed removal here instead of throwing out of a destructor.
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

ConsoleRig::ConsoleRig(LogicalDpi dpi) {
  audio.setDevices({{"Line In", std::nullopt}, {"USB Audio CODEC", std::nullopt}});
  // Set before the view exists, so its constructor would already find this resolution on the form.
  form.setDpi(dpi);
  MacroLabels::Labels labels{};
  // The labels are pointers into the rig's own array, which therefore has to outlive the view.
  for (int k = 0; k < kMacroCount; ++k) labels[k] = &macroLabels[k];
  view = std::make_unique<CSparkwheelView>(
      ConsoleControls{c.controls(), labels, transferField, hisQthCaption},
      ConsoleServices{services(bus, files, codePage, encoder), clipboard, profile}, form,
      ConsolePlaces{folder.file("readme.html"), folder.file("manual.html"), folder.path});
}

ConsoleRig::~ConsoleRig() {
  // The view goes first, while the controls, services and form it refers to are still alive.
  view.reset();
}

std::string ConsoleRig::writeSettings(const std::string& name, const Slots& slots) {
  // A separate document writes the file, so the view's own document is untouched until the test
  // loads the path returned.
  CSparkwheelDoc doc(codePage, files);
  for (const auto& [n, text] : slots) doc.StoreSetting(n, text);
  const std::string path = folder.file(name);
  doc.save(path);
  return path;
}

void ConsoleRig::start(const std::string& commandLineFile) {
  if (commandLineFile.empty()) {
    view->document().OnNewDocument();
  } else {
    view->document().load(commandLineFile);
  }
  view->OnInitialUpdate();
}

void ConsoleRig::open(const std::string& path) {
  view->document().load(path);
  view->OnInitialUpdate();
}

void ConsoleRig::fileNew() {
  view->document().OnNewDocument();
  view->OnInitialUpdate();
}

std::vector<std::string> ConsoleRig::messages() const {
  std::vector<std::string> out;
  for (const auto& shown : c.messageBox.shown()) out.push_back(shown.text);
  return out;
}

}  // namespace sparkwheel::testing
