// sparkwheel-md2html IN.md OUT.html: the Help documents' Markdown as a standalone HTML page.
// It knows the Markdown the documents use and no more: headings, paragraphs, bullet and
// numbered lists, fenced code, tables, and inline code, bold, emphasis and links.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Quotes are escaped too, because link targets are placed inside a quoted href attribute.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Inline markup within one line of text.
std::string inlineHtml(const std::string& text) {
  // One pass from left to right. Code spans are tried first, so asterisks and brackets between
  // backticks stay literal. A backtick or bracket without its partner falls through and is written
  // as plain text.
  std::string out;
  bool strong = false, em = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '`') {
      const std::size_t end = text.find('`', i + 1);
      if (end != std::string::npos) {
        out += "<code>" + escape(text.substr(i + 1, end - i - 1)) + "</code>";
        i = end;
        continue;
      }
    }
    // Tested before the single asterisk, which would otherwise take the pair as two emphasis
    // marks.
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      out += strong ? "</strong>" : "<strong>";
      strong = !strong;
      ++i;
      continue;
    }
    // An opening mark needs a following character other than a space, so "2 * 3" keeps its
    // asterisk; once emphasis is open, the next single asterisk closes it.
    if (c == '*' && (em || (i + 1 < text.size() && text[i + 1] != ' '))) {
      out += em ? "</em>" : "<em>";
      em = !em;
      continue;
    }
    if (c == '[') {
      const std::size_t close = text.find("](", i);
      const std::size_t end = close == std::string::npos ? close : text.find(')', close);
      if (end != std::string::npos) {
        // The label goes through inlineHtml again, so it may hold code or bold; the target is only
        // escaped.
        out += "<a href=\"" + escape(text.substr(close + 2, end - close - 2)) + "\">" +
               inlineHtml(text.substr(i + 1, close - i - 1)) + "</a>";
        i = end;
        continue;
      }
    }
    // Working byte by byte keeps UTF-8 intact, since escape changes ASCII characters only.
    out += escape(std::string(1, c));
  }
  // Marks left open are closed here, so they cannot style the blocks that follow.
  if (em) out += "</em>";
  if (strong) out += "</strong>";
  return out;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  // A blank string has no first character to cut from, and substr would throw on npos.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The outer bars are dropped first, so "| a | b |" gives "a" and "b" without empty cells at the
// ends. An empty row gives one empty cell.
std::vector<std::string> cells(const std::string& row) {
  std::string r = trim(row);
  if (!r.empty() && r.front() == '|') r.erase(0, 1);
  if (!r.empty() && r.back() == '|') r.pop_back();
  std::vector<std::string> out;
  std::string cell;
  for (std::size_t i = 0; i < r.size(); ++i) {
    // An escaped bar is cell text: "a \| b" stays one cell, "a | b".
    if (r[i] == '\\' && i + 1 < r.size() && r[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (r[i] == '|') {
      out.push_back(trim(cell));
      cell.clear();
    } else {
      cell += r[i];
    }
  }
  out.push_back(trim(cell));
  return out;
}

bool isNumbered(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  // Needs digits, a dot and a space: "12. Press" passes, "1.5 kHz" does not.
  return i > 0 && i + 1 < line.size() && line[i] == '.' && line[i + 1] == ' ';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sparkwheel-md2html IN.md OUT.html\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "sparkwheel-md2html: cannot read " << argv[1] << "\n";
    return 1;
  }
  // All lines are read up front because tables and list items look at the lines after them.
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  std::ostringstream body;
  // The default also marks that no title has been taken yet.
  std::string title = "Sparkwheel";
  std::string paragraph;
  std::string list;  // "ul", "ol" or empty
  // This and closeList do nothing when nothing is open, so every block can call both before it
  // starts.
  const auto flushParagraph = [&] {
    if (!paragraph.empty()) body << "<p>" << inlineHtml(paragraph) << "</p>\n";
    paragraph.clear();
  };
  const auto closeList = [&] {
    if (!list.empty()) body << "</" << list << ">\n";
    list.clear();
  };
  // Each pass handles one block. Branches that use several lines leave i on the last line they
  // used, for the loop's increment to step past.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = lines[i];
    const std::string t = trim(line);
    if (t.rfind("```", 0) == 0) {
      flushParagraph();
      closeList();
      body << "<pre><code>";
      // Lines are taken untrimmed to keep their indentation, up to the closing fence or the end of
      // the input.
      for (++i; i < lines.size() && trim(lines[i]).rfind("```", 0) != 0; ++i) {
        body << escape(lines[i]) << "\n";
      }
      body << "</code></pre>\n";
      continue;
    }
    if (t.empty()) {
      flushParagraph();
      closeList();
      continue;
    }
    if (t[0] == '#') {
      flushParagraph();
      closeList();
      std::size_t level = t.find_first_not_of('#');
      const std::string text = trim(t.substr(level));
      // The text was cut after all the hashes, so only the tag is limited: seven hashes still give
      // h6.
      if (level > 6) level = 6;
      if (level == 1 && title == "Sparkwheel") title = text;
      body << "<h" << level << ">" << inlineHtml(text) << "</h" << level << ">\n";
      continue;
    }
    // A row starts a table only if the next line begins with "|-"; otherwise it is treated as
    // ordinary text.
    if (t[0] == '|' && i + 1 < lines.size() && trim(lines[i + 1]).rfind("|-", 0) == 0) {
      flushParagraph();
      closeList();
      body << "<table>\n<tr>";
      for (const std::string& c : cells(t)) body << "<th>" << inlineHtml(c) << "</th>";
      body << "</tr>\n";
      // Skips the header and the separator row.
      for (i += 2; i < lines.size() && !trim(lines[i]).empty() && trim(lines[i])[0] == '|'; ++i) {
        body << "<tr>";
        for (const std::string& c : cells(lines[i])) body << "<td>" << inlineHtml(c) << "</td>";
        body << "</tr>\n";
      }
      // The row loop stopped on the first line after the table; stepping back lets the outer loop
      // handle it.
      --i;
      body << "</table>\n";
      continue;
    }
    const bool bullet = t.rfind("- ", 0) == 0 || t.rfind("* ", 0) == 0;
    if (bullet || isNumbered(t)) {
      flushParagraph();
      const std::string kind = bullet ? "ul" : "ol";
      // Neighbouring items of one kind share a list, and a change of kind starts a new one.
      // Indented items join the same level, as the test uses the trimmed line.
      if (list != kind) {
        closeList();
        body << "<" << kind << ">\n";
        list = kind;
      }
      // Cuts the marker at its first space: "12. Press" leaves "Press", and the browser does the
      // numbering.
      std::string item = trim(t.substr(t.find(' ') + 1));
      // Continuation lines, indented, belong to the item.
      while (i + 1 < lines.size() && !trim(lines[i + 1]).empty() &&
             (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t') &&
             trim(lines[i + 1]).rfind("- ", 0) != 0 && !isNumbered(trim(lines[i + 1]))) {
        item += " " + trim(lines[++i]);
      }
      body << "<li>" << inlineHtml(item) << "</li>\n";
      continue;
    }
    if (!list.empty() && (line[0] == ' ' || line[0] == '\t')) {
      body << "<p>" << inlineHtml(t) << "</p>\n";
      continue;
    }
    closeList();
    // Source lines are joined by a space before inline markup is read, so bold or a link may run
    // across a line break.
    paragraph += (paragraph.empty() ? "" : " ") + t;
  }
  // The input may end without a blank line, leaving a paragraph or list open.
  flushParagraph();
  closeList();

  // Written only now because the title in the head comes from a heading found while the body was
  // built.
  std::ofstream out(argv[2]);
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
      << escape(title)
      << "</title>\n<style>\nbody{font-family:sans-serif;max-width:52em;margin:2em auto;"
         "padding:0 1em;line-height:1.45}\ncode,pre{font-family:monospace;background:#f3f3f3}\n"
         "pre{padding:.6em;overflow:auto}\ntable{border-collapse:collapse}\n"
         "td,th{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top}\n"
         "</style>\n</head>\n<body>\n"
      << body.str() << "</body>\n</html>\n";
  if (!out) {
    std::cerr << "sparkwheel-md2html: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
