// Loads arbitrary bytes as a settings file. Besides not crashing, hanging or exhausting
// memory, a file that loads must come back the same after being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/posix/iconv_code_page.h"
#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const sparkwheel::platform::posix::IconvCodePage codePage("CP932");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  sparkwheel::SlotArray slots;
  slots[1] = u"kept";
  const sparkwheel::ParseResult r = sparkwheel::parseSettingsBytes(bytes, codePage, slots);
  if (r.status != sparkwheel::ParseStatus::Ok) {
    if (slots[1] != u"kept") std::abort();  // a failed read must not touch the slots
    return 0;
  }
  const std::string written = sparkwheel::serializeSettingsFile(slots);
  sparkwheel::SlotArray again;
  const sparkwheel::ParseResult r2 = sparkwheel::parseSettingsBytes(written, codePage, again);
  if (r2.status != sparkwheel::ParseStatus::Ok || again != slots) std::abort();
  if (sparkwheel::serializeSettingsFile(again) != written) std::abort();
  return 0;
}
