// PC key codes. A key press yields one character for an ordinary key, or the
// character 0 followed by the scan code for an extended key. Every backend
// delivers keys in this form.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>

namespace inv::platform {

using Key = std::string;

// The braces build a two-character string, zero first. A string literal that starts with a zero
// would come out empty, because its length stops there. F1 is the pair 0, 59.
inline Key extended_key(unsigned char scan_code) { return Key{'\0', static_cast<char>(scan_code)}; }

// Compares whole keys, so an extended key never matches an ordinary one-character key. An empty
// list gives false.
inline bool is_any_of(const Key& key, std::initializer_list<Key> candidates) {
  return std::find(candidates.begin(), candidates.end(), key) != candidates.end();
}

namespace keys {
// Ctrl with a letter is the letter's ASCII code less 64: D is 68, giving 4.
inline const Key kCtrlD{"\x04"};
inline const Key kBackspace{"\x08"};
inline const Key kTab{"\x09"};
inline const Key kEnter{"\x0d"};
inline const Key kEsc{"\x1b"};
inline const Key kShiftTab = extended_key(15);
// F1 to F10 must stay consecutive: readable_key gets the number by subtracting 58.
inline const Key kF1 = extended_key(59);
inline const Key kF2 = extended_key(60);
inline const Key kF3 = extended_key(61);
inline const Key kF4 = extended_key(62);
inline const Key kF5 = extended_key(63);
inline const Key kF6 = extended_key(64);
inline const Key kF7 = extended_key(65);
inline const Key kF8 = extended_key(66);
inline const Key kF9 = extended_key(67);
inline const Key kF10 = extended_key(68);
inline const Key kHome = extended_key(71);
inline const Key kUp = extended_key(72);
inline const Key kPgUp = extended_key(73);
inline const Key kGreyMinus = extended_key(74);
inline const Key kLeft = extended_key(75);
inline const Key kKeypad5 = extended_key(76);
inline const Key kRight = extended_key(77);
inline const Key kGreyPlus = extended_key(78);
inline const Key kEnd = extended_key(79);
inline const Key kDown = extended_key(80);
inline const Key kPgDn = extended_key(81);
inline const Key kIns = extended_key(82);
inline const Key kDel = extended_key(83);
// Ctrl gives a cursor key a separate code at no fixed distance: Left goes from 75 to 115, Home
// from 71 to 119.
inline const Key kCtrlLeft = extended_key(115);
inline const Key kCtrlRight = extended_key(116);
inline const Key kCtrlEnd = extended_key(117);
inline const Key kCtrlPgDn = extended_key(118);
inline const Key kCtrlHome = extended_key(119);
// 132 does not fit a signed char, so code reading the scan code back must cast it to unsigned char
// first.
inline const Key kCtrlPgUp = extended_key(132);
}  // namespace keys

}  // namespace inv::platform
