// sparkwheel-settings: look at and change a ".spwl" settings file from the command line.
//   show FILE            one line per non-empty slot: NUMBER<TAB>NAME<TAB>TEXT
//   new FILE             write an empty settings file (refuses to replace an existing one)
//   set FILE N=TEXT...   change slots (N a number 1..80 or a slot name) and save
// Texts are shown with control characters escaped (\r \n \t \\ \xNN); `set` reads the same
// escapes, so what `show` prints can be given back to `set`.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "settings/settings_document.h"

namespace {

using sparkwheel::CSparkwheelDoc;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage(std::ostream& out, int status) {
  out << "usage: sparkwheel-settings show FILE\n"
         "       sparkwheel-settings new FILE\n"
         "       sparkwheel-settings set FILE N=TEXT...\n"
         "N is a slot number 1..80 or a slot name (MyCall, TxSpeed, ...). TEXT may use the\n"
         "escapes \\r \\n \\t \\\\ and \\xNN.\n";
  return status;
}

int fail(const std::string& message) {
  std::cerr << "sparkwheel-settings: " << message << "\n";
  return kFailed;
}

std::string escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  static const char* hex = "0123456789abcdef";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else if (c == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // C1 control characters (U+0080..U+009F) are escaped by their code point.
      const auto cp = static_cast<unsigned char>(utf8[++i]);
      out += "\\x";
      out += hex[cp >> 4];
      out += hex[cp & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes escape(); false (with `error`) for an escape it does not know.
bool unescape(std::string_view in, std::string& out, std::string& error) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (i + 1 >= in.size()) {
      error = "a lone backslash ends the text (write \\\\ for a backslash)";
      return false;
    }
    const char e = in[++i];
    if (e == 'r') {
      out += '\r';
    } else if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else if (e == '\\') {
      out += '\\';
    } else if (e == 'x' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 &&
               hexValue(in[i + 2]) >= 0) {
      const int v = hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]);
      i += 2;
      if (v < 0x80) {
        out += static_cast<char>(v);
      } else {  // a code point, as escape() writes C1 controls
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
      }
    } else {
      error = std::string("unknown escape \\") + e + " (known: \\r \\n \\t \\\\ \\xNN)";
      return false;
    }
  }
  return true;
}

// A slot given as a number 1..80 or by name; 0 when it is neither.
int parseSlot(std::string_view s) {
  if (!s.empty() && s.size() <= 3 && s.find_first_not_of("0123456789") == std::string::npos) {
    const int n = std::stoi(std::string(s));
    return sparkwheel::isSlotNumber(n) ? n : 0;
  }
  return sparkwheel::slotNumber(s);
}

// For show and set: anything but a readable settings file is an error.
bool acceptLoaded(const std::string& path, const sparkwheel::LoadResult& r, std::string& error) {
  if (r.status == sparkwheel::LoadStatus::Loaded || r.status == sparkwheel::LoadStatus::EmptyFile) {
    return true;
  }
  if (r.status == sparkwheel::LoadStatus::MarkerRejected) {
    error = path + ": not a settings file.\n" + r.message;
  } else {
    error = r.message;
  }
  return false;
}

void warnCodePage(const sparkwheel::platform::posix::IconvCodePage& cp) {
  if (!cp.available()) std::cerr << "sparkwheel-settings: warning: " << cp.error() << "\n";
}

int show(const std::string& path) {
  sparkwheel::platform::posix::IconvCodePage codePage;
  warnCodePage(codePage);
  CSparkwheelDoc doc(codePage);
  std::string error;
  if (!acceptLoaded(path, doc.load(path), error)) return fail(error);
  std::string out;
  for (int n = sparkwheel::kFirstSlot; n <= sparkwheel::kLastSlot; ++n) {
    const std::string text = doc.slotText(n);
    if (text.empty()) continue;
    out += std::to_string(n) + "\t" + std::string(sparkwheel::slotName(n)) + "\t" + escape(text) +
           "\n";
  }
  std::cout << out << std::flush;
  return std::cout ? 0 : fail("cannot write to standard output");
}

int makeNew(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    return fail(path + " already exists; remove it first to start a new settings file.");
  }
  sparkwheel::platform::AsciiCodePage codePage;
  sparkwheel::platform::posix::PosixFileStore files;
  CSparkwheelDoc doc(codePage, files);
  doc.OnNewDocument();
  // Another program may make the file in the meantime; saveNew leaves such a file alone.
  const sparkwheel::SaveResult r = doc.saveNew(path);
  return r.ok ? 0 : fail(r.message);
}

int set(const std::string& path, const std::vector<std::string>& assignments) {
  struct Change {
    int slot;
    std::string text;
  };
  std::vector<Change> changes;
  for (const std::string& a : assignments) {
    const auto eq = a.find('=');
    if (eq == std::string::npos) {
      return fail("\"" + a + "\" is not N=TEXT.");
    }
    const std::string name = a.substr(0, eq);
    const int slot = parseSlot(name);
    if (slot == 0) {
      return fail("bad slot \"" + name +
                  "\": give a number 1..80 or a slot name such as MyCall or TxSpeed.");
    }
    Change c{slot, {}};
    std::string error;
    if (!unescape(std::string_view(a).substr(eq + 1), c.text, error)) {
      return fail("slot " + name + ": " + error + ".");
    }
    changes.push_back(std::move(c));
  }

  sparkwheel::platform::posix::IconvCodePage codePage;
  warnCodePage(codePage);
  sparkwheel::platform::posix::PosixFileStore files;
  CSparkwheelDoc doc(codePage, files);
  // Read, changed and written back under the file's lock, so that two runs at once each
  // keep their changes.
  std::string error;
  const sparkwheel::SaveResult r = doc.edit(path, [&](const sparkwheel::LoadResult& loaded) {
    if (!acceptLoaded(path, loaded, error)) return false;
    doc.setSettingsApplied(true);
    for (const Change& c : changes) doc.StoreSetting(c.slot, std::string_view(c.text));
    return true;
  });
  if (r.ok) return 0;
  return fail(r.message.empty() ? error : r.message);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) return usage(std::cout, 0);
  if (args.size() < 2) return usage(std::cerr, kUsage);
  const std::string& command = args[0];
  const std::string& file = args[1];
  if (command == "show" && args.size() == 2) return show(file);
  if (command == "new" && args.size() == 2) return makeNew(file);
  if (command == "set" && args.size() >= 3) {
    return set(file, std::vector<std::string>(args.begin() + 2, args.end()));
  }
  return usage(std::cerr, kUsage);
}
