/*
 * Resolves a help page to a path by probing the disk relative to the program's folder.
 */
#include "app/help_documents.h"

#include <filesystem>

namespace sparkwheel::app {

namespace fs = std::filesystem;

std::string helpDocumentPath(HelpDocument document, const std::string& programDirectory) {
  const char* name = document == HelpDocument::Readme ? "readme.html" : "manual.html";
  const fs::path dir(programDirectory);
  const fs::path installed = dir / ".." / "share" / "doc" / "sparkwheel" / name;
  const fs::path built = dir / "help" / name;
  std::error_code ec;
  // With ec, a probe that fails counts as no file instead of throwing; the installed copy wins
  // when both exist.
  if (!fs::is_regular_file(installed, ec) && fs::is_regular_file(built, ec)) {
    return built.lexically_normal().string();
  }
  return installed.lexically_normal().string();
}

}  // namespace sparkwheel::app
