// Stand-ins for the console's services where a program has none: no desktop shell to start a
// mixer, no settings document to store the operator's changes in (what the core stores is
// kept in memory and nothing reads it back).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "settings/memory_settings_store.h"

namespace sparkwheel::cli {

class NoShell final : public platform::Shell {
 public:
  bool openDocument(const std::string&) override { return false; }
  bool startProgram(const std::string&, const std::vector<std::string>&) override { return false; }
};

using NoSettings = MemorySettingsStore;

}  // namespace sparkwheel::cli
