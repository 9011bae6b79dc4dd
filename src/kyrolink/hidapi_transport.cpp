#include "kyrolink/hidapi_transport.h"

#include <hidapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "kyrolink/hid_report_lengths.h"

namespace kyrolink {

namespace {

// hidapi keeps its initialisation and its last-error text in globals: everything but the
// per-device reads and writes goes through this one lock.
std::mutex& hidapiMutex() {
  static std::mutex mutex;
  return mutex;
}

// A keyer's reports are 8 bytes; with the report id byte that is 9 on each side.
constexpr std::size_t kFallbackReportLength = 9;

// hidraw gives "/dev/hidrawN"; its report descriptor is in sysfs.
std::optional<ReportLengths> lengthsFromSysfs(const std::string& devicePath) {
  const auto slash = devicePath.rfind('/');
  const std::string node = devicePath.substr(slash == std::string::npos ? 0 : slash + 1);
  std::ifstream file("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> descriptor((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
  return reportLengthsFromDescriptor(descriptor.data(), descriptor.size());
}

std::string lowBytes(const wchar_t* text) {
  std::string out;
  for (; *text != 0 && out.size() < 255; ++text) {
    out.push_back(static_cast<char>(static_cast<unsigned>(*text) & 0xFF));
  }
  return out;
}

class HidapiHandle final : public DeviceHandle {
 public:
  HidapiHandle(hid_device* device, ReportLengths lengths) : device_(device), lengths_(lengths) {}
  ~HidapiHandle() override { hid_close(device_); }

  std::size_t inputReportLength() const override { return lengths_.input; }
  std::size_t outputReportLength() const override { return lengths_.output; }

  std::string productString() override {
    wchar_t text[256] = {};
    if (hid_get_product_string(device_, text, 256) != 0) return {};
    return lowBytes(text);
  }
  std::string manufacturerString() override {
    wchar_t text[256] = {};
    if (hid_get_manufacturer_string(device_, text, 256) != 0) return {};
    return lowBytes(text);
  }

  // hidapi takes the report id as the first byte and passes it on, as the HID service does.
  bool write(const std::uint8_t* report, std::size_t length) override {
    return hid_write(device_, report, length) == static_cast<int>(length);
  }

  // For a device without numbered reports hidraw returns the data without the id byte; it is
  // put back so that byte 8 is the status byte on every transport.
  int read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override {
    if (capacity < 2) return -1;
    if (lengths_.numberedReports) return hid_read_timeout(device_, report, capacity, timeoutMs);
    report[0] = 0;
    const int n = hid_read_timeout(device_, report + 1, capacity - 1, timeoutMs);
    if (n <= 0) return n;
    return n + 1;
  }

 private:
  hid_device* device_;
  ReportLengths lengths_;
};

class HidapiTransport final : public Transport {
 public:
  std::vector<std::string> listKeyers() override {
    std::lock_guard lock(hidapiMutex());
    std::vector<std::string> paths;
    if (hid_init() != 0) {
      std::fprintf(stderr, "kyrolink: the HID library could not start\n");
      return paths;
    }
    hid_device_info* devices = hid_enumerate(kKeyerVendorId, kKeyerProductId);
    for (hid_device_info* d = devices; d != nullptr; d = d->next) {
      if (d->path == nullptr || d->vendor_id != kKeyerVendorId ||
          d->product_id != kKeyerProductId) {
        continue;
      }
      if (std::strlen(d->path) > kMaxDevicePath) continue;
      paths.emplace_back(d->path);
    }
    hid_free_enumeration(devices);
    return paths;
  }

  std::unique_ptr<DeviceHandle> open(const std::string& path) override {
    std::lock_guard lock(hidapiMutex());
    if (hid_init() != 0) return nullptr;
    // Only a present keyer on that path is opened, not whatever now sits on it.
    bool present = false;
    hid_device_info* devices = hid_enumerate(kKeyerVendorId, kKeyerProductId);
    for (hid_device_info* d = devices; d != nullptr; d = d->next) {
      if (d->path != nullptr && path == d->path) present = true;
    }
    hid_free_enumeration(devices);
    if (!present) return nullptr;
    errno = 0;
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) {
      // Most often the hidraw node's permissions: say so rather than leave the host guessing.
      const int error = errno;
      std::fprintf(stderr, "kyrolink: cannot open the keyer at %s: %s%s\n", path.c_str(),
                   error != 0 ? std::strerror(error) : "refused",
                   error == EACCES || error == EPERM
                       ? " (the user needs read and write access to it, e.g. by a udev rule)"
                       : "");
      return nullptr;
    }
    ReportLengths lengths = lengthsFromSysfs(path).value_or(ReportLengths{});
    if (lengths.input == 0) lengths.input = kFallbackReportLength;
    if (lengths.output == 0) lengths.output = kFallbackReportLength;
    return std::make_unique<HidapiHandle>(device, lengths);
  }
};

}  // namespace

std::unique_ptr<Transport> makeHidapiTransport() {
  return std::make_unique<HidapiTransport>();
}

}  // namespace kyrolink
