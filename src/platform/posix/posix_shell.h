// Documents open with the desktop's handler (xdg-open); programs start directly with
// posix_spawnp, without a shell, so no argument is ever interpreted as a command.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace sparkwheel::platform::posix {

class PosixShell final : public Shell {
 public:
  bool openDocument(const std::string& path) override;
  // True once the program runs; false when it is not found or cannot be executed. The child
  // is reaped in the background so no zombie is left.
  bool startProgram(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace sparkwheel::platform::posix
