// sparkwheel-md2man IN.md OUT.1 VERSION: a program's manual page from the small Markdown its
// page is written in (man/README.md describes it), as troff for man(1).
//   # NAME SECTION summary       the title line: .TH and the NAME section
//   ## HEADING                   a section (.SH)
//   TERM / : text                an option: a line, then lines starting ": " (.TP)
//   - text                       a bullet item
//   ``` ... ```                  a literal block (.nf), nothing inside is formatted
//   blank line                   a paragraph break
// Inline: `code` and **bold** are bold, *word* is italic.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Characters made safe for troff: backslashes and hyphens escaped (so options can be copied
// from the page).
std::string escapeChars(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A line's text: a leading dot or quote is kept from being read as a request.
std::string escapeText(const std::string& text) {
  std::string out = escapeChars(text);
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string inlineTroff(const std::string& text) {
  std::string out;
  bool bold = false, italic = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '`') {
      const std::size_t end = text.find('`', i + 1);
      if (end != std::string::npos) {
        out += "\\fB" + escapeChars(text.substr(i + 1, end - i - 1)) + "\\fR";
        i = end;
        continue;
      }
    }
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
      ++i;
      continue;
    }
    if (c == '*' && (italic || (i + 1 < text.size() && text[i + 1] != ' '))) {
      out += italic ? "\\fR" : "\\fI";
      italic = !italic;
      continue;
    }
    out += escapeChars(std::string(1, c));
  }
  if (bold || italic) out += "\\fR";
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Converts the page; false with `error` for a page that breaks the format.
bool convert(std::istream& in, std::ostream& out, const std::string& version, std::string& error) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (lines.empty() || !startsWith(lines[0], "# ")) {
    error = "the first line must be \"# NAME SECTION summary\"";
    return false;
  }
  std::istringstream title(lines[0].substr(2));
  std::string name, section, summary;
  title >> name >> section;
  std::getline(title >> std::ws, summary);
  if (name.empty() || section.empty() || summary.empty()) {
    error = "the first line must be \"# NAME SECTION summary\"";
    return false;
  }
  out << ".TH " << upper(escapeText(name)) << " " << section << " \"\" \"Sparkwheel " << version
      << "\" \"Sparkwheel manual\"\n"
      << ".SH NAME\n"
      << escapeText(name) << " \\- " << inlineTroff(summary) << "\n";
  bool paragraph = false;  // a .PP is due before the next text
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      paragraph = true;
      continue;
    }
    if (startsWith(line, "```")) {
      out << ".PP\n.RS 4\n.nf\n";
      for (++i; i < lines.size() && !startsWith(lines[i], "```"); ++i) {
        out << (lines[i].empty() ? std::string() : escapeText(lines[i])) << "\n";
      }
      if (i == lines.size()) {
        error = "a literal block is not closed";
        return false;
      }
      out << ".fi\n.RE\n";
      paragraph = true;
      continue;
    }
    if (startsWith(line, "## ")) {
      out << ".SH " << upper(inlineTroff(line.substr(3))) << "\n";
      paragraph = false;
      continue;
    }
    if (startsWith(line, "# ")) {
      error = "line " + std::to_string(i + 1) + ": only the first line is a title";
      return false;
    }
    if (i + 1 < lines.size() && startsWith(lines[i + 1], ": ")) {
      out << ".TP\n" << inlineTroff(line) << "\n";
      for (++i; i < lines.size() && startsWith(lines[i], ": "); ++i)
        out << inlineTroff(lines[i].substr(2)) << "\n";
      --i;
      paragraph = false;
      continue;
    }
    if (startsWith(line, "- ")) {
      out << ".IP \\(bu 2\n" << inlineTroff(line.substr(2)) << "\n";
      paragraph = false;
      continue;
    }
    if (startsWith(line, ": ")) {
      error = "line " + std::to_string(i + 1) + ": \": \" text without a term above it";
      return false;
    }
    if (paragraph) out << ".PP\n";
    paragraph = false;
    out << inlineTroff(line) << "\n";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: sparkwheel-md2man IN.md OUT.1 VERSION\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "sparkwheel-md2man: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream page;
  std::string error;
  if (!convert(in, page, argv[3], error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << page.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "sparkwheel-md2man: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
