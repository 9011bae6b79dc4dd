// A stand-in for the console's desktop shell where a program has none: nothing to start a
// mixer or open a document with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace sparkwheel::cli {

class NoShell final : public platform::Shell {
 public:
  bool openDocument(const std::string&) override { return false; }
  bool startProgram(const std::string&, const std::vector<std::string>&) override { return false; }
};

}  // namespace sparkwheel::cli
