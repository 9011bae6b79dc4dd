// The rich-text pane contract, one case table for the memory pane and the Qt pane: positions
// count code points with one character per line break, whatever the document counts.
#include <gtest/gtest.h>

#include <QTextEdit>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_controls.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt_test_app.h"

namespace sparkwheel::platform {
namespace {

// The steps run through RichTextPane&, while formatAt is asked of the wrapper itself; both
// wrappers therefore offer it under the same signature for the typed test.
struct MemoryPane {
  memory::MemoryRichTextPane pane;
  TextFormat formatAt(int pos) const { return pane.formatAt(pos); }
};

// The pane holds a pointer to the edit, so the edit must be declared first to outlive it.
struct QtPane {
  QTextEdit edit;
  qt::QtRichTextPane pane{&edit};
  TextFormat formatAt(int pos) const { return pane.formatAt(pos); }
};

// Also what a new pane inserts with before any Format step, as the replaced-selection case expects
// for its "A" and "D".
const TextFormat kPlain{};
const TextFormat kRedCaps{{255, 0, 0}, true};
const TextFormat kBlue{{0, 0, 200}, false};
const TextFormat kGreen{{0, 128, 0}, false};

// One recorded call on a pane. Insert reads text, Caret reads a, Select reads a and b, Format
// reads format and Clear reads none; fields an op does not use keep their defaults.
struct Step {
  enum Op { Insert, Caret, Select, Format, Clear } op;
  std::string text;
  int a = 0, b = 0;
  TextFormat format;
};
Step step(Step::Op op, std::string text = {}, int a = 0, int b = 0, TextFormat f = {}) {
  Step s{op, std::move(text), a, b, f};
  return s;
}
Step insert(std::string text) {
  return step(Step::Insert, std::move(text));
}
Step caret(int pos) {
  return step(Step::Caret, {}, pos);
}
Step select(int start, int end) {
  return step(Step::Select, {}, start, end);
}
Step format(TextFormat f) {
  return step(Step::Format, {}, 0, 0, f);
}
Step clear() {
  return step(Step::Clear);
}

// A textRange(start, end) query and its expected answer; start may be larger than end, and either
// may lie outside the text.
struct Range {
  int start, end;
  std::string text;
};

// The steps to run on a new pane and the state expected after the last one. The rows fill the
// fields by position, so their order here matters. Empty ranges or formats simply skip those
// checks.
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string text;
  int length;
  std::pair<int, int> selection;
  std::vector<Range> ranges;
  std::vector<std::pair<int, TextFormat>> formats;
};

// Positions in a row follow from the normalised text: "RX> " takes 4, the break and "TX> " take 5
// and "a\rb\rc" takes 5, so the length is 14 and range 4 to 6 reads "\rT". Any break counts once,
// even when it was inserted as two characters.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"a line break of any convention is one character",
       {insert("RX> "), insert("\r\nTX> "), insert("a\nb\rc")},
       "RX> \rTX> a\rb\rc",
       14,
       {14, 14},
       {{4, 6, "\rT"}, {9, 12, "a\rb"}, {13, 14, "c"}},
       {}},
      {"Japanese text counts one position per character",
       {insert("\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf"), caret(2),
        insert("X")},
       "\xe3\x81\x93\xe3\x82\x93X\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf",
       6,
       {3, 3},
       {{1, 4, "\xe3\x82\x93X\xe3\x81\xab"}},
       {}},
      // Two units in the document, one position in the pane.
      {"a character beyond the basic plane is one position",
       {insert("A\xf0\x9f\x98\x80"
               "B\r\n\xf0\x9f\x93\xbb"),
        caret(2), insert("x"), select(4, 6)},
       "A\xf0\x9f\x98\x80xB\r\xf0\x9f\x93\xbb",
       6,
       {4, 6},
       {{1, 2, "\xf0\x9f\x98\x80"}, {4, 6, "\r\xf0\x9f\x93\xbb"}},
       {}},
      {"an insertion replaces the selection, made either way round, in the insertion format",
       {insert("ABCD"), format(kRedCaps), select(3, 1), insert("x")},
       "AxD",
       3,
       {2, 2},
       {},
       {{0, kPlain}, {1, kRedCaps}, {2, kPlain}}},
      {"a position past the end or -1 means the end; a range is taken either way round",
       {insert("abc"), caret(99), insert("d"), select(2, 99)},
       "abcd",
       4,
       {2, 4},
       {{2, 99, "cd"}, {3, 1, "bc"}, {-1, 0, "abcd"}, {4, 4, ""}},
       {}},
      {"each insertion keeps its format, a line break included",
       {format(kBlue), insert("RX> T"), format(kRedCaps), insert("\r\ntx> ")},
       "RX> T\rtx> ",
       10,
       {10, 10},
       {},
       {{4, kBlue}, {5, kRedCaps}, {6, kRedCaps}, {10, kRedCaps}}},
      {"clear empties the pane and keeps the insertion format",
       {insert("abc\r\ndef"), format(kGreen), select(1, 2), clear(), insert("x")},
       "x",
       1,
       {1, 1},
       {{0, 1, "x"}},
       {{0, kGreen}}},
      {"malformed bytes are one replacement character each",
       {insert("a\xff\xfe"
               "b")},
       "a\xef\xbf\xbd\xef\xbf\xbd"
       "b",
       4,
       {4, 4},
       {},
       {}},
      {"the caret goes where it is put, the line break counted",
       {insert("one\rtwo"), caret(4), insert(">"), caret(0), insert("<")},
       "<one\r>two",
       9,
       {1, 1},
       {{0, 5, "<one\r"}},
       {}},
  };
  return table;
}

template <typename Backend>
class RichTextPaneContract : public ::testing::Test {};

using Backends = ::testing::Types<MemoryPane, QtPane>;
TYPED_TEST_SUITE(RichTextPaneContract, Backends);

TYPED_TEST(RichTextPaneContract, CaseTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Each case gets a new backend; clearing a shared one would not do, since clear() keeps the
    // insertion format and would leak it into the next case.
    auto backend = std::make_unique<TypeParam>();
    RichTextPane& pane = backend->pane;
    for (const Step& step : c.steps) {
      // There is no default branch, so a new Op needs its own case here or its steps would do
      // nothing.
      switch (step.op) {
        case Step::Insert:
          pane.insert(step.text);
          break;
        case Step::Caret:
          pane.setCaret(step.a);
          break;
        case Step::Select:
          pane.setSelection(step.a, step.b);
          break;
        case Step::Format:
          pane.setInsertionFormat(step.format);
          break;
        case Step::Clear:
          pane.clear();
          break;
      }
    }
    // Only the final state is compared; an intermediate state worth checking needs a row of its
    // own.
    EXPECT_EQ(pane.text(), c.text);
    EXPECT_EQ(pane.length(), c.length);
    // Without a selection both ends equal the caret, as in {14, 14}. Ends past the text are
    // clamped: select(2, 99) on "abcd" gives {2, 4}.
    EXPECT_EQ(pane.selection(), c.selection);
    // For -1 to 0 on "abcd", -1 stands for the end, 4, and the reversed pair 4 to 0 is then read
    // as 0 to 4, the whole text.
    for (const Range& r : c.ranges)
      EXPECT_EQ(pane.textRange(r.start, r.end), r.text) << r.start << ".." << r.end;
    // A position equal to the length may be asked too: in the ten-character case, position 10
    // expects the format of the last insertion.
    for (const auto& [pos, expected] : c.formats)
      EXPECT_EQ(backend->formatAt(pos), expected) << pos;
  }
}

// What the operator sees of an all-capitals format is capitals; what the pane holds (and the
// transcript copies) stays as inserted.
TEST(QtRichTextPane, AllCapitalsIsHowTheTextIsShown) {
  QTextEdit edit;
  qt::QtRichTextPane pane(&edit);
  pane.setInsertionFormat(kRedCaps);
  pane.insert("cq");
  // Reads the document directly, past the adapter, to see the format Qt will draw with.
  QTextCursor cursor(edit.document());
  // charFormat() describes the character before the cursor, so position 1 gives the format of the
  // "c".
  cursor.setPosition(1);
  EXPECT_EQ(cursor.charFormat().fontCapitalization(), QFont::AllUppercase);
  EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
  // Capitalisation lives in the character format alone, so the stored text is still lower case.
  EXPECT_EQ(pane.text(), "cq");
}

}  // namespace
}  // namespace sparkwheel::platform
