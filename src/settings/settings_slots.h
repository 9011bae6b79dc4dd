// The numbers and names of the 80 settings slots. Code refers to a slot by these constants
// (never a bare number); the names are what files, tools and the operator see.
#pragma once

#include <string_view>

namespace sparkwheel {

inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = 80;
inline constexpr int kSlotCount = 80;

constexpr bool isSlotNumber(int n) {
  return n >= kFirstSlot && n <= kLastSlot;
}

// Slot numbers. Macro k (1..12, 12 being Auto CQ) has its text at MacroText1 + k - 1, its
// caption at MacroLabel1 + k - 1 and its colour index at MacroColour1 + k - 1.
namespace slot {
inline constexpr int MacroText1 = 1;
inline constexpr int MacroText12 = 12;
inline constexpr int MacroLabel1 = 13;
inline constexpr int MacroLabel12 = 24;
inline constexpr int MacroColour1 = 25;
inline constexpr int MacroColour12 = 36;
inline constexpr int KeyPort = 37;
inline constexpr int KeyLine = 38;
inline constexpr int SoundDevice = 39;
inline constexpr int NoiseFilter = 40;
inline constexpr int QrmFilter = 41;
inline constexpr int ToneFrequency = 42;
inline constexpr int ThresholdAuto = 43;
inline constexpr int InputVolume = 44;
inline constexpr int MyCall = 45;
inline constexpr int MyName = 46;
inline constexpr int MyQth = 47;
inline constexpr int Others = 48;
inline constexpr int OptionFlags = 49;
inline constexpr int Threshold = 50;
inline constexpr int SoundChannel = 51;
inline constexpr int TxSpeed = 52;
inline constexpr int Reserved53 = 53;
inline constexpr int Reserved80 = 80;
}  // namespace slot

// "MacroText1" ... "TxSpeed", "Reserved53" ... "Reserved80"; "" for a number outside 1..80.
std::string_view slotName(int n);
// The slot number of an exact (case-sensitive) slot name; 0 when no slot has that name.
int slotNumber(std::string_view name);

}  // namespace sparkwheel
