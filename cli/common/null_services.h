// Stand-ins for the console's services where a program has none: no desktop shell to start a
// mixer, no settings document to store the operator's changes in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "settings/settings_store.h"

namespace sparkwheel::cli {

class NoShell final : public platform::Shell {
 public:
  bool openDocument(const std::string&) override { return false; }
  bool startProgram(const std::string&, const std::vector<std::string>&) override { return false; }
};

class NoSettings final : public SettingsStore {
 public:
  void StoreSetting(int, std::string_view) override {}
  std::string slotText(int) const override { return {}; }
};

}  // namespace sparkwheel::cli
