/*
 * Pins down how the in-memory text pane counts, formats and replaces text, and how the in-memory
 * dispatcher treats nested and late requests.
 */
#include "platform/memory/memory_controls.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_dispatcher.h"

namespace sparkwheel::platform::memory {
namespace {

TEST(MemoryRichTextPane, LineBreakIsOneCharacterAndPositionsCountCodePoints) {
  MemoryRichTextPane pane;
  pane.insert("RX> ");
  pane.insert("\r\nTX> ");
  // CR LF is kept as a single CR, so the length is 4 + 1 + 4 = 9.
  EXPECT_EQ(pane.text(), "RX> \rTX> ");
  EXPECT_EQ(pane.length(), 9);
  pane.setCaret(-1);
  pane.insert("\xe3\x81\x82");  // one Japanese character
  EXPECT_EQ(pane.length(), 10);
  EXPECT_EQ(pane.textRange(4, 6), "\rT");
}

TEST(MemoryRichTextPane, InsertUsesInsertionFormatAndReplacesSelection) {
  MemoryRichTextPane pane;
  pane.insert("ABCD");
  const TextFormat red{{255, 0, 0}, true};
  pane.setInsertionFormat(red);
  // The end is exclusive: 1 to 3 covers B and C, and the caret lands after the x, at 2.
  pane.setSelection(1, 3);
  pane.insert("x");
  EXPECT_EQ(pane.text(), "AxD");
  EXPECT_EQ(pane.formatAt(1), red);
  EXPECT_EQ(pane.formatAt(0), TextFormat{});
  EXPECT_EQ(pane.selection(), (std::pair<int, int>{2, 2}));
}

TEST(MemoryUiDispatcher, RefusesRequestsAfterShutdownAndAllowsNesting) {
  MemoryUiDispatcher dispatcher;
  int ran = 0;
  // The inner request finishes before the outer call returns, so ran is already 1.
  EXPECT_TRUE(dispatcher.invokeSync([&] { dispatcher.invokeSync([&] { ++ran; }); }));
  EXPECT_EQ(ran, 1);
  dispatcher.shutdown();
  EXPECT_FALSE(dispatcher.invokeSync([&] { ++ran; }));
  EXPECT_FALSE(dispatcher.post([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace sparkwheel::platform::memory
