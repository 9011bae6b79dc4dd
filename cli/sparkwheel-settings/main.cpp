// sparkwheel-settings: look at and change a ".spwl" settings file from the command line.
//   show FILE            one line per non-empty slot: NUMBER<TAB>NAME<TAB>TEXT
//   show --explain [FILE] and each slot's meaning and the texts it takes
//   new FILE             write an empty settings file (refuses to replace an existing one)
//   set FILE N=TEXT...   change slots (N a number 1..80 or a slot name) and save; a text the
//                        console would not take is refused unless --force
// Texts are shown with control characters escaped (\r \n \t \\ \xNN); `set` reads the same
// escapes, so what `show` prints can be given back to `set`.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/plain_messages.h"
#include "common/program.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "receive/frequency_table.h"
#include "settings/settings_document.h"
#include "settings/slot_meanings.h"

namespace {

using sparkwheel::CSparkwheelDoc;

constexpr std::string_view kUsage =
    "usage: sparkwheel-settings show [--explain] FILE\n"
    "       sparkwheel-settings show --explain\n"
    "       sparkwheel-settings new FILE\n"
    "       sparkwheel-settings set [--force] FILE N=TEXT...\n"
    "Shows and changes a Sparkwheel settings file (.spwl).\n"
    "  show       one line per slot that holds text: NUMBER, NAME and TEXT, tab-separated\n"
    "  --explain  with each slot's meaning and the texts it takes (without FILE: every slot)\n"
    "  new        writes a settings file with every slot empty; never replaces a file\n"
    "  set        changes slots and saves the file; N is a slot number 1..80 or a slot name\n"
    "             (MyCall, TxSpeed, ...); TEXT may use the escapes \\r \\n \\t \\\\ and \\xNN\n"
    "  --force    sets a text the console would not take (TxSpeed=99), with a warning;\n"
    "             without it such a text is refused and the file left as it was\n"
    "Exit status: 0 done, 1 the file could not be read or written or a text was refused,\n"
    "2 usage.\n";

constexpr sparkwheel::cli::Program kProgram{"sparkwheel-settings", kUsage};

int fail(const std::string& message) {
  return kProgram.fail(message);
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
    error = path + ": " + sparkwheel::cli::plainMessage(r.message);
  } else {
    error = r.message;
  }
  return false;
}

void warnCodePage(const sparkwheel::platform::posix::IconvCodePage& cp) {
  if (!cp.available()) std::cerr << "sparkwheel-settings: warning: " << cp.error() << "\n";
}

std::string valueProblem(int slot, std::string_view text) {
  return sparkwheel::slotValueProblem(slot, text, sparkwheel::FrequencyNameTable);
}

// "1-12  MacroText1 ... MacroText12" for a row of several slots.
std::string rowSlots(const sparkwheel::SlotMeaning& m) {
  if (m.first == m.last)
    return std::to_string(m.first) + "\t" + std::string(sparkwheel::slotName(m.first));
  return std::to_string(m.first) + "-" + std::to_string(m.last) + "\t" +
         std::string(sparkwheel::slotName(m.first)) + " ... " +
         std::string(sparkwheel::slotName(m.last));
}

std::string explanation(const sparkwheel::SlotMeaning& m) {
  std::string out = "\t" + std::string(m.meaning) + "\n";
  if (!m.valid.empty()) out += "\ttakes " + std::string(m.valid) + "\n";
  return out;
}

int explainAll() {
  std::string out;
  for (const sparkwheel::SlotMeaning& m : sparkwheel::slotMeanings())
    out += rowSlots(m) + "\n" + explanation(m);
  std::cout << out << std::flush;
  return std::cout ? 0 : fail("cannot write to standard output");
}

int show(const std::string& path, bool explain) {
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
    if (!explain) continue;
    out += explanation(*sparkwheel::slotMeaning(n));
    if (const std::string problem = valueProblem(n, text); !problem.empty())
      out += "\twarning: " + problem + "\n";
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

int set(const std::string& path, const std::vector<std::string>& assignments, bool force) {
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
  // A text the console would pass over is a typing error more often than not: said for
  // every slot at once, and the file is left alone unless the operator insists.
  bool refused = false;
  for (const Change& c : changes) {
    const std::string problem = valueProblem(c.slot, c.text);
    if (problem.empty()) continue;
    const std::string slot =
        "slot " + std::to_string(c.slot) + " (" + std::string(sparkwheel::slotName(c.slot)) + "): ";
    kProgram.error((force ? "warning: " : "") + slot + problem);
    refused = true;
  }
  if (refused && !force) return fail("nothing was changed; --force sets such texts anyway");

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
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "-h") return kProgram.printHelp();
  if (args.empty()) return kProgram.usageError("a command is needed: show, new or set");
  const std::string command = args[0];
  args.erase(args.begin());
  // The command's own flag, wherever it stands among its arguments.
  const auto take = [&](std::string_view flag) {
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) return false;
    args.erase(it);
    return true;
  };
  if (command == "show") {
    const bool explain = take("--explain");
    if (args.empty() && explain) return explainAll();
    if (args.size() != 1) return kProgram.usageError("show takes one settings file");
    return show(args[0], explain);
  }
  if (command == "new") {
    if (args.size() != 1) return kProgram.usageError("new takes one settings file");
    return makeNew(args[0]);
  }
  if (command == "set") {
    const bool force = take("--force");
    if (args.size() < 2) return kProgram.usageError("set takes a settings file and N=TEXT...");
    return set(args[0], std::vector<std::string>(args.begin() + 1, args.end()), force);
  }
  return kProgram.usageError("unknown command \"" + command + "\" (show, new or set)");
}
