// The built libkyrolink.so loaded with dlopen and its exports bound by name, as a host does.
#pragma once

#include <cstdint>
#include <string>

namespace kyrolink::testing {

struct KyrolinkLibrary {
  using Fn1 = std::int32_t (*)(std::int32_t);
  using Fn2 = std::int32_t (*)(std::int32_t, std::int32_t);
  using Fn3 = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);
  using FnCmd = std::int32_t (*)(std::int32_t, const std::uint8_t*);
  using FnMessage = std::int32_t (*)(char*, std::int32_t);

  KyrolinkLibrary();   // loads; error() says what failed
  ~KyrolinkLibrary();  // unloads unless unload() already did
  KyrolinkLibrary(const KyrolinkLibrary&) = delete;
  KyrolinkLibrary& operator=(const KyrolinkLibrary&) = delete;

  bool loaded() const { return handle != nullptr && error.empty(); }
  void unload();
  std::string lastMessage() const;

  void* handle = nullptr;
  std::string error;

  Fn1 open = nullptr;
  Fn1 close = nullptr;
  Fn3 writeData = nullptr;
  Fn2 readData = nullptr;
  Fn2 putChar = nullptr;
  Fn2 putCode = nullptr;
  Fn1 isTxBusy = nullptr;
  Fn2 setPtt = nullptr;
  Fn3 setPttParam = nullptr;
  Fn2 setPaddle = nullptr;
  Fn2 setWpm = nullptr;
  Fn1 getWpm = nullptr;
  Fn1 txCancel = nullptr;
  Fn2 setCallbackWindow = nullptr;
  Fn2 setSideTone = nullptr;
  Fn1 getVersion = nullptr;
  FnCmd writeCmd = nullptr;
  FnMessage lastMessageFn = nullptr;
};

}  // namespace kyrolink::testing
