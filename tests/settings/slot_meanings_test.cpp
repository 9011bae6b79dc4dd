/*
 * Checks the table that describes the slots together with the check on slot texts: the rows from
 * slotMeanings() must tile the slot range in order, and slotValueProblem() must return an empty
 * string for a text that is taken and something else for one that is refused.
 */
#include "settings/slot_meanings.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/option_string.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

TEST(SlotMeanings, EverySlotHasOneRowWithAMeaningAndEveryFixedRowSaysWhatItTakes) {
  int covered[kLastSlot + 1] = {};
  int previousLast = 0;
  for (const SlotMeaning& m : slotMeanings()) {
    EXPECT_EQ(m.first, previousLast + 1) << "rows in slot order without gaps";
    previousLast = m.last;
    EXPECT_FALSE(m.meaning.empty()) << m.first;
    if (m.values != SlotValues::Free) {
      EXPECT_FALSE(m.valid.empty()) << m.first;
      EXPECT_FALSE(m.otherwise.empty()) << m.first;
    }
    // A row may span several slots; a count of 2 would mean overlapping rows, 0 a gap.
    for (int n = m.first; n <= m.last; ++n) ++covered[n];
  }
  for (int n = kFirstSlot; n <= kLastSlot; ++n) EXPECT_EQ(covered[n], 1) << slotName(n);
  EXPECT_EQ(slotMeaning(0), nullptr);
  EXPECT_EQ(slotMeaning(81), nullptr);
}

TEST(SlotMeanings, TheConsolesOwnDefaultsAndEmptyTextsAreTaken) {
  const std::string_view tones[] = {"603"};
  for (int n = kFirstSlot; n <= kLastSlot; ++n) EXPECT_EQ(slotValueProblem(n, "", tones), "") << n;
  EXPECT_EQ(slotValueProblem(slot::OptionFlags, OptionString::kDefault, tones), "");
  // Tone names come from the caller: the same text is taken or not by the list given.
  EXPECT_EQ(slotValueProblem(slot::ToneFrequency, "603", tones), "");
  EXPECT_NE(slotValueProblem(slot::ToneFrequency, "604", tones), "");
  EXPECT_NE(slotValueProblem(slot::ToneFrequency, "603", {}), "");
  // The empty list has just made "603" fail, so this text is accepted without being looked up
  // there.
  EXPECT_EQ(slotValueProblem(slot::ToneFrequency, "ToneNotAUTO", {}), "");
}

}  // namespace
}  // namespace sparkwheel
