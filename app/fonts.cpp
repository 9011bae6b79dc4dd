/*
 * Merges a small set of in-memory fontconfig aliases into the process's current configuration, so
 * later lookups of the named Windows faces find installed Japanese ones.
 */
#include "app/fonts.h"

#include <fontconfig/fontconfig.h>

namespace sparkwheel::app {

namespace {
// Strong bindings, so the substitute wins over the generic sans-serif fallbacks.
constexpr const char* kSubstitutes = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong">
    <family>Meiryo UI</family>
    <prefer><family>IPAPGothic</family><family>Noto Sans CJK JP</family></prefer>
  </alias>
  <alias binding="strong">
    <family>MS Gothic</family>
    <prefer><family>IPAGothic</family><family>Noto Sans Mono CJK JP</family></prefer>
  </alias>
  <alias binding="strong">
    <family>MS Shell Dlg</family>
    <prefer><family>IPAPGothic</family></prefer>
  </alias>
</fontconfig>
)";
}  // namespace

bool installFontSubstitutes() {
  // Fontconfig must be initialised first, since the aliases are added to its current
  // configuration.
  if (!FcInit()) return false;
  FcConfig* config = FcConfigGetCurrent();
  // With no current configuration the parse is skipped and the result is false.
  return config != nullptr &&
         FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSubstitutes),
                                        FcTrue) == FcTrue;
}

}  // namespace sparkwheel::app
