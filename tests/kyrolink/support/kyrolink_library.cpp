/*
 * Loads the library at run time and fills one typed function pointer per export. The first failure
 * is kept in error, which together with the handle decides whether the object counts as loaded.
 */
#include "kyrolink/support/kyrolink_library.h"

#include <dlfcn.h>

namespace kyrolink::testing {

namespace {

template <typename Fn>
void bind(void* handle, const char* name, Fn& fn, std::string& error) {
  // Fn is deduced from the member passed in, so the cast takes its signature from the header.
  // Nothing checks that against the export itself.
  fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  if (fn == nullptr && error.empty()) error = std::string("missing export ") + name;
}

}  // namespace

KyrolinkLibrary::KyrolinkLibrary() {
  // RTLD_NOW makes unresolved functions fail here rather than at a first call, and RTLD_LOCAL
  // keeps the exports from resolving symbols for libraries loaded later.
  handle = ::dlopen(KYROLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = ::dlerror();
    return;
  }
  bind(handle, "kyrolinkOpen", open, error);
  bind(handle, "kyrolinkClose", close, error);
  bind(handle, "kyrolinkWriteData", writeData, error);
  bind(handle, "kyrolinkReadData", readData, error);
  bind(handle, "kyrolinkPutChar", putChar, error);
  bind(handle, "kyrolinkPutCode", putCode, error);
  bind(handle, "kyrolinkIsTxBusy", isTxBusy, error);
  bind(handle, "kyrolinkSetPTT", setPtt, error);
  bind(handle, "kyrolinkSetPTTParam", setPttParam, error);
  bind(handle, "kyrolinkSetPaddle", setPaddle, error);
  bind(handle, "kyrolinkSetWPM", setWpm, error);
  bind(handle, "kyrolinkGetWPM", getWpm, error);
  bind(handle, "kyrolinkTxCancel", txCancel, error);
  bind(handle, "kyrolinkSetCallbackWindow", setCallbackWindow, error);
  bind(handle, "kyrolinkSetSideTone", setSideTone, error);
  bind(handle, "kyrolinkGetVersion", getVersion, error);
  bind(handle, "kyrolinkWriteCmd", writeCmd, error);
  bind(handle, "kyrolinkLastMessage", lastMessageFn, error);
}

KyrolinkLibrary::~KyrolinkLibrary() {
  unload();
}

void KyrolinkLibrary::unload() {
  // The function pointers keep their old values, so none may be called after this.
  if (handle != nullptr) ::dlclose(handle);
  handle = nullptr;
}

std::string KyrolinkLibrary::lastMessage() const {
  char buffer[512];
  const std::int32_t n = lastMessageFn(buffer, sizeof buffer);
  return n > 0 ? std::string(buffer) : std::string();
}

}  // namespace kyrolink::testing
