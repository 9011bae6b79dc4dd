// What each settings slot means and which texts the console takes in it: one table, read by
// the settings program (its `show --explain`, and `set`, which refuses a text the console
// would ignore) and kept beside the slot names so that a slot is described once.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sparkwheel {

// The form of the texts a slot takes.
enum class SlotValues {
  Free,          // any text
  Words,         // one of `words`
  Number,        // a decimal number from `low` to `high`
  WordsOrTone,   // one of `words` or a name of the receiver's frequency table
  OptionString,  // the 22-character option string
  Unused,        // always empty
};

struct SlotMeaning {
  int first = 0, last = 0;  // the slots this row describes
  std::string_view meaning;
  SlotValues values = SlotValues::Free;
  std::span<const std::string_view> words;
  int low = 0, high = 0;
  // The valid texts in words, for the operator; "" for Free.
  std::string_view valid;
  // What the console does with a text it does not take.
  std::string_view otherwise;
};

// Every slot's row, in slot order; each slot 1..80 is in exactly one.
std::span<const SlotMeaning> slotMeanings();
// The row of slot n; nullptr outside 1..80.
const SlotMeaning* slotMeaning(int n);

// Why the console would not take `text` in slot n as it stands; "" when it would. An empty
// text is always taken (it leaves the setting alone when a file is applied). `toneNames` are
// the names of the receiver's frequency table, which the receive folder owns.
std::string slotValueProblem(int n, std::string_view text,
                             std::span<const std::string_view> toneNames);

}  // namespace sparkwheel
