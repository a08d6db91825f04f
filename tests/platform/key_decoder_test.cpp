/*
 * Feeds byte strings to the decoder at made-up times and compares the keys that come out. No test
 * sleeps: time enters only as an argument of feed and advance, so the escape delay passes exactly
 * when a test says so. One table of terminal sequences is played whole, split across reads and run
 * together. The other tests cover a lone Esc, junk, UTF-8, added sequences and random bytes. Times
 * given to one decoder must not go backwards.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace inv::platform {
namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;
// A fixed start, so that each time in the tests is an exact offset from it and no real clock is
// read.
const Clock::time_point t0{std::chrono::hours(1)};

// Takes the keys that are ready and no more. Bytes the decoder still holds as a possible beginning
// stay there until a later feed or advance settles them.
std::vector<Key> drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (decoder.has_key()) keys.push_back(decoder.next_key());
  return keys;
}

// Feeds everything at once and lets the escape delay pass.
std::vector<Key> decode_all(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes, t0);
  // Exactly the delay is enough: input counts as overdue at its deadline, not one tick after it.
  decoder.advance(t0 + KeyDecoder::kEscapeDelay);
  return drain(decoder);
}

std::string printable(std::string_view bytes) {
  std::string text;
  // The bytes are read as unsigned, so that one such as 0xC3 compares as 195 and not as a negative
  // number.
  for (unsigned char c : bytes) text += (c >= 0x20 && c < 0x7F) ? std::string(1, c) : "\\x" + std::to_string(c);
  return text;
}

// The terminal's name serves only as a label in failure messages. The decoder is not told which
// terminal it serves, so the same bytes under two names must mean the same key, as "\033[1~" is
// Home for both tmux/screen and the Linux console.
struct SequenceCase {
  const char* terminal;
  std::string bytes;
  Key key;
};

// What each terminal sends for the keys the program knows.
const std::vector<SequenceCase> kSequences = {
    {"xterm", "\033[A", keys::kUp},
    {"xterm", "\033[B", keys::kDown},
    {"xterm", "\033[C", keys::kRight},
    {"xterm", "\033[D", keys::kLeft},
    {"xterm application cursor", "\033OA", keys::kUp},
    {"xterm application cursor", "\033OD", keys::kLeft},
    {"xterm", "\033[H", keys::kHome},
    {"xterm", "\033[F", keys::kEnd},
    {"xterm application cursor", "\033OH", keys::kHome},
    {"xterm application cursor", "\033OF", keys::kEnd},
    {"xterm", "\033[2~", keys::kIns},
    {"xterm", "\033[3~", keys::kDel},
    {"xterm", "\033[5~", keys::kPgUp},
    {"xterm", "\033[6~", keys::kPgDn},
    {"xterm", "\033[Z", keys::kShiftTab},
    {"xterm", "\033OP", keys::kF1},
    {"xterm", "\033OQ", keys::kF2},
    {"xterm", "\033OR", keys::kF3},
    {"xterm", "\033OS", keys::kF4},
    {"xterm", "\033[15~", keys::kF5},
    {"xterm", "\033[17~", keys::kF6},
    {"xterm", "\033[18~", keys::kF7},
    {"xterm", "\033[19~", keys::kF8},
    {"xterm", "\033[20~", keys::kF9},
    {"xterm", "\033[21~", keys::kF10},
    {"xterm", "\033[1;5H", keys::kCtrlHome},
    {"xterm", "\033[1;5F", keys::kCtrlEnd},
    {"xterm", "\033[1;5D", keys::kCtrlLeft},
    {"xterm", "\033[1;5C", keys::kCtrlRight},
    {"xterm", "\033[5;5~", keys::kCtrlPgUp},
    {"xterm", "\033[6;5~", keys::kCtrlPgDn},
    {"xterm", "\033[E", keys::kKeypad5},
    {"xterm application keypad", "\033OE", keys::kKeypad5},
    {"old xterm", "\033[5D", keys::kCtrlLeft},
    {"old xterm", "\033[5C", keys::kCtrlRight},
    {"tmux/screen", "\033[1~", keys::kHome},
    {"tmux/screen", "\033[4~", keys::kEnd},
    {"tmux/screen", "\033OP", keys::kF1},
    {"tmux/screen", "\033[1;5~", keys::kCtrlHome},
    {"tmux/screen", "\033[4;5~", keys::kCtrlEnd},
    {"linux console", "\033[[A", keys::kF1},
    {"linux console", "\033[[B", keys::kF2},
    {"linux console", "\033[[C", keys::kF3},
    {"linux console", "\033[[D", keys::kF4},
    {"linux console", "\033[[E", keys::kF5},
    {"linux console", "\033[1~", keys::kHome},
    {"linux console", "\033[4~", keys::kEnd},
    {"linux console", "\033[G", keys::kKeypad5},
    {"putty", "\033[11~", keys::kF1},
    {"putty", "\033[12~", keys::kF2},
    {"putty", "\033[13~", keys::kF3},
    {"putty", "\033[14~", keys::kF4},
    {"putty", "\033[G", keys::kKeypad5},
    {"rxvt", "\033[7~", keys::kHome},
    {"rxvt", "\033[8~", keys::kEnd},
    {"rxvt", "\033[7^", keys::kCtrlHome},
    {"rxvt", "\033[8^", keys::kCtrlEnd},
    {"rxvt", "\033Od", keys::kCtrlLeft},
    {"rxvt", "\033Oc", keys::kCtrlRight},
    {"rxvt", "\033[5^", keys::kCtrlPgUp},
    {"rxvt", "\033[6^", keys::kCtrlPgDn},
};

TEST(KeyDecoderSequences, EachTerminalsSequenceGivesItsKeyAtOnce) {
  for (const auto& [terminal, bytes, key] : kSequences) {
    SCOPED_TRACE(std::string(terminal) + " " + printable(bytes));
    KeyDecoder decoder;
    decoder.feed(bytes, t0);
    // A complete sequence needs no waiting.
    EXPECT_EQ(drain(decoder), std::vector<Key>{key});
    // No deadline means that the decoder holds nothing back, so its caller may wait for input
    // without a time limit.
    EXPECT_FALSE(decoder.deadline().has_value());
  }
}

TEST(KeyDecoderSequences, DecodesWhenSplitAnywhereAcrossReads) {
  for (const auto& [terminal, bytes, key] : kSequences) {
    // Both parts are non-empty: "\033[A" is split after 1 and after 2 bytes.
    for (std::size_t split = 1; split < bytes.size(); ++split) {
      SCOPED_TRACE(std::string(terminal) + " " + printable(bytes) + " split at " + std::to_string(split));
      KeyDecoder decoder;
      decoder.feed(bytes.substr(0, split), t0);
      // The first part alone must not give a key, even where it is only the Esc byte, because the
      // delay has not passed yet.
      EXPECT_FALSE(decoder.has_key());
      decoder.advance(t0 + 10ms);
      EXPECT_FALSE(decoder.has_key());
      // The second part comes 20 ms after the first and must still join it, so the escape delay
      // has to stay longer than that.
      decoder.feed(bytes.substr(split), t0 + 20ms);
      EXPECT_EQ(drain(decoder), std::vector<Key>{key});
    }
  }
}

TEST(KeyDecoderSequences, BackToBackSequencesInOneRead) {
  std::string bytes;
  std::vector<Key> expected;
  for (const auto& c : kSequences) {
    bytes += c.bytes;
    expected.push_back(c.key);
  }
  // Nothing separates the sequences, so the decoder has to find the end of each from its bytes
  // alone. A sequence ended too early or too late would shift the keys that follow.
  EXPECT_EQ(decode_all(bytes), expected);
}

TEST(KeyDecoderSingleBytes, ControlKeysAndPrintables) {
  // Terminals differ in what they send for Enter and Backspace, so two bytes lead to each. Control
  // bytes without a key of their own, such as 0x01, come through as themselves.
  const std::vector<std::pair<std::string, Key>> cases = {
      {"\r", keys::kEnter}, {"\n", keys::kEnter},   {"\x7f", keys::kBackspace}, {"\b", keys::kBackspace},
      {"\t", keys::kTab},   {"\x04", keys::kCtrlD}, {"\x01", Key("\x01")},      {"\x1a", Key("\x1a")},
  };
  for (const auto& [bytes, key] : cases) {
    SCOPED_TRACE(printable(bytes));
    EXPECT_EQ(decode_all(bytes), std::vector<Key>{key});
  }
  // These are the printable ASCII characters, from the space to the tilde; each is its own key.
  for (int c = 32; c <= 126; ++c) {
    const std::string byte(1, static_cast<char>(c));
    EXPECT_EQ(decode_all(byte), std::vector<Key>{byte}) << c;
  }
}

TEST(KeyDecoderEsc, AloneIsEscAfterTheDelayAndNotBefore) {
  KeyDecoder decoder;
  decoder.feed("\033", t0);
  ASSERT_TRUE(decoder.deadline().has_value());
  // The deadline counts from the time given to feed. A caller can use it as the limit of its wait
  // for more input and then call advance.
  EXPECT_EQ(*decoder.deadline(), t0 + KeyDecoder::kEscapeDelay);
  // The upper bound keeps the Esc key from feeling slow. Together with the tests that join pieces
  // 20 ms apart, it leaves a narrow range for the delay.
  EXPECT_LE(KeyDecoder::kEscapeDelay, 50ms);
  decoder.advance(t0 + KeyDecoder::kEscapeDelay - 1ms);
  EXPECT_FALSE(decoder.has_key());
  decoder.advance(t0 + KeyDecoder::kEscapeDelay);
  EXPECT_EQ(drain(decoder), std::vector<Key>{keys::kEsc});
  EXPECT_FALSE(decoder.deadline().has_value());
}

TEST(KeyDecoderEsc, SequenceArrivingInPiecesWithinTheDelayOfEachOther) {
  // Each piece comes 20 ms after the one before: the whole takes longer
  // than the delay, but no gap does.
  KeyDecoder decoder;
  decoder.feed("\033", t0);
  decoder.advance(t0 + 20ms);
  // Each new piece must restart the delay. Counted from the first Esc, it would run out before the
  // last piece arrives at 60 ms.
  decoder.feed("[", t0 + 20ms);
  decoder.advance(t0 + 40ms);
  decoder.feed("1;", t0 + 40ms);
  decoder.advance(t0 + 60ms);
  decoder.feed("5H", t0 + 60ms);
  EXPECT_EQ(drain(decoder), std::vector<Key>{keys::kCtrlHome});
}

TEST(KeyDecoderEsc, LateBytesAfterEscAreKeysOfTheirOwn) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> reads;
    std::vector<Key> expected;
  } cases[] = {
      {"Esc then x later", {{"\033", 0ms}, {"x", 40ms}}, {keys::kEsc, "x"}},
      {"Esc then an arrow later", {{"\033", 0ms}, {"\033[A", 100ms}}, {keys::kEsc, keys::kUp}},
      {"Esc twice at once", {{"\033\033", 0ms}}, {keys::kEsc, keys::kEsc}},
      {"Esc and an arrow at once", {{"\033\033[B", 0ms}}, {keys::kEsc, keys::kDown}},
      {"Esc, Esc later", {{"\033", 0ms}, {"\033", 30ms}}, {keys::kEsc, keys::kEsc}},
      // The sequence broke off: its beginning is dropped when it is overdue.
      {"broken sequence", {{"\033[1;", 0ms}, {"a", 60ms}}, {"a"}},
      // Parameters without end are junk long before they could fill memory.
      {"endless sequence", {{"\033[", 0ms}, {std::string(40, '1'), 1ms}, {"r", 2ms}}, {"r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    // There is no advance between the reads, so feed itself must settle what is overdue before it
    // takes the new bytes. In the broken sequence, "a" arrives 60 ms after "\033[1;"; without that
    // step it would be taken as the end of the sequence and lost.
    for (const auto& [bytes, at] : c.reads) decoder.feed(bytes, t0 + at);
    // This lies well past the last deadline in the table, so whatever is still pending is settled
    // before the keys are compared.
    decoder.advance(t0 + 500ms);
    EXPECT_EQ(drain(decoder), c.expected);
  }
}

TEST(KeyDecoderJunk, UnknownInputIsDroppedAndWhatFollowsSurvives) {
  // An unknown sequence is dropped whole, up to its final byte. If only the Esc were dropped,
  // "\033[99~" would type "[99~" into the program. The length given with "k\0l" keeps the NUL in
  // the string, which would otherwise end there.
  const std::vector<std::pair<std::string, std::vector<Key>>> cases = {
      {"\033[99~a", {"a"}},  // unknown key
      {"\033[1;2A"
       "b",
       {"b"}},                 // Shift-Up
      {"\033[15;5~c", {"c"}},  // Ctrl-F5
      {"\033Oz"
       "d",
       {"d"}},  // unknown SS3
      {"\033[7$"
       "e",
       {"e"}},                               // rxvt Shift-Home
      {"\033[[Zf", {"f"}},                   // console style, unknown letter
      {"\033[1\rj", {keys::kEnter, "j"}},    // sequence cut off by a control byte
      {std::string("k\0l", 3), {"k", "l"}},  // NUL would read as half an extended key
      {"\xff\xfe"
       "m",
       {"m"}},  // bytes never valid in UTF-8
      {"\x80\xbf"
       "n",
       {"n"}},                                     // stray continuation bytes
      {"\xc3(o", {"(", "o"}},                      // lead byte without its continuation
      {"\xed\xa0\x80p", {"p"}},                    // a surrogate
      {"\xc0\xafq", {"q"}},                        // an overlong slash
      {"\033[" + std::string(40, '1') + "r", {}},  // long, but complete
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(printable(bytes));
    // The last case differs from the endless sequence above: here the final "r" comes in the same
    // read as the 40 digits, so it ends the sequence and is dropped with it. There the digits were
    // given up after their own read, and the later "r" was a key.
    EXPECT_EQ(decode_all(bytes), expected);
  }
}

// Esc and the next key arriving together (an Alt key, or keys a slow link
// sent in one piece) are both kept: Esc then a menu digit must not be lost.
TEST(KeyDecoderEsc, EscRunTogetherWithAKeyThatStartsNoSequenceGivesBoth) {
  // An octal escape takes at most three digits, so "\0339" is Esc followed by the character 9. In
  // "\033\033OP" the first Esc cannot begin a sequence with the second, so it stands alone and the
  // second one opens F1.
  const std::vector<std::pair<std::string, std::vector<Key>>> cases = {
      {"\033x", {keys::kEsc, "x"}},
      {"\0339", {keys::kEsc, "9"}},
      {"\033\r", {keys::kEsc, keys::kEnter}},
      {"\033\033OP", {keys::kEsc, keys::kF1}},
      {"\033[A", {keys::kUp}},  // still a sequence
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(printable(bytes));
    EXPECT_EQ(decode_all(bytes), expected);
  }
}

TEST(KeyDecoderUtf8, CodePage437CharactersBecomeTheirBytes) {
  // The literals are UTF-8 and the expected keys are single code page bytes: "é" arrives as the
  // two bytes C3 A9 and leaves as 0x82. The face is byte 0x01 in the code page, so letting it
  // through would look like the control key 0x01.
  const std::vector<std::pair<std::string, std::vector<Key>>> cases = {
      {"é", {Key("\x82")}},
      {"£", {Key("\x9c")}},
      {"½", {Key("\xab")}},
      {"ü", {Key("\x81")}},
      {"ß", {Key("\xe1")}},
      {"☺", {}},  // the picture of a control character stays out
      {"€", {}},  // not in the code page
      {"😀", {}},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(decode_all(bytes), expected);
  }
}

TEST(KeyDecoderUtf8, SplitCharacterWaitsForItsRest) {
  KeyDecoder decoder;
  // 0xC3 opens a two-byte character, so the decoder has to wait, just as it does after an Esc.
  decoder.feed("\xc3", t0);
  EXPECT_FALSE(decoder.has_key());
  decoder.feed("\xa9", t0 + 5ms);
  EXPECT_EQ(drain(decoder), std::vector<Key>{Key("\x82")});

  // One that never completes is dropped once overdue.
  decoder.feed("\xe2\x94", t0 + 10ms);
  // 0xE2 opens a three-byte character and the third byte never comes. Unlike a lone Esc, the
  // unfinished character gives no key when its time is up; it only vanishes and leaves no deadline
  // behind.
  decoder.advance(t0 + 100ms);
  EXPECT_FALSE(decoder.has_key());
  EXPECT_FALSE(decoder.deadline().has_value());
}

TEST(KeyDecoderTerminfo, AddedSequencesJoinTheTableWithoutOverriding) {
  KeyDecoder decoder;
  // The junk test drops these same bytes as unknown; once added, they are F5. Additions only fill
  // gaps, so a terminal description cannot change what the built-in table already settles.
  decoder.add_sequence("\033[99~", keys::kF5);
  decoder.add_sequence("\033[A", keys::kDown);  // already known: stays Up
  decoder.add_sequence("\x7f", keys::kDel);     // single bytes are decoded by rule
  decoder.add_sequence("", keys::kDel);
  decoder.feed("\033[99~\033[A\x7f", t0);
  EXPECT_EQ(drain(decoder), (std::vector<Key>{keys::kF5, keys::kUp, keys::kBackspace}));
}

TEST(KeyDecoderTerminfo, AddedPrefixOfLongerSequenceWaits) {
  // A terminfo string that is the start of a longer known one waits for the
  // delay before it counts.
  KeyDecoder decoder;
  // This is the beginning of Ctrl-Home, "\033[1;5H", so the decoder cannot tell at once which of
  // the two was meant.
  decoder.add_sequence("\033[1;5", keys::kF9);
  decoder.feed("\033[1;5", t0);
  EXPECT_FALSE(decoder.has_key());
  decoder.advance(t0 + KeyDecoder::kEscapeDelay);
  // A pending beginning that is itself a known sequence gives its key when the delay ends, while
  // one that is not, such as "\033[1;", is dropped.
  EXPECT_EQ(drain(decoder), std::vector<Key>{keys::kF9});
}

TEST(KeyDecoderTerminfo, EveryCapabilityNamesAKnownKey) {
  std::set<std::string> names;
  for (const auto& [name, key] : terminfo_keys()) {
    EXPECT_TRUE(names.insert(name).second) << name;
    // A key is either one byte or a NUL followed by a scan code. Code that takes keys apart relies
    // on these two shapes.
    EXPECT_TRUE(key.size() == 1 || (key.size() == 2 && key[0] == '\0')) << name;
  }
  for (const char* needed : {"kcuu1", "khome", "kend", "kf1", "kf10", "kcbt", "kb2"})
    EXPECT_TRUE(names.contains(needed));
}

// Whatever arrives, at whatever pace, every key is one non-NUL byte or a NUL
// and a scan code the program knows, and nothing stays pending for ever.
TEST(KeyDecoderJunk, RandomInputOnlyEverGivesWellFormedKeys) {
  // The scan codes the decoder may give, gathered from the second byte of each two-byte key in its
  // own table.
  std::set<unsigned char> scans;
  for (const auto& sequence : built_in_key_sequences()) {
    if (sequence.key.size() == 2) scans.insert(static_cast<unsigned char>(sequence.key[1]));
  }
  // The fixed seed makes the run repeatable, so a failure can be brought back and studied.
  std::mt19937 random(20261220);
  // The characters are pieces of real sequences and of UTF-8 characters, so random strings often
  // come close to valid input, where mistakes are likeliest. The NUL is added separately because
  // it would end the literal.
  const std::string alphabet = std::string("\033[O;~^$1234567ABCDHFPZ\r\x7f\x04\x80\xc3\xa9\xe2\x95\x94") + '\0';
  KeyDecoder decoder;
  auto now = t0;
  int keys_seen = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    // A length of 0 is allowed: feeding nothing still moves the time on and may settle an overdue
    // sequence.
    const int length = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < length; ++i) {
      bytes += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    now += std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(random));
    decoder.feed(bytes, now);
    while (decoder.has_key()) {
      const Key key = decoder.next_key();
      ++keys_seen;
      if (key.size() == 1) {
        // A NUL alone would make the reader take the next key as a scan code.
        ASSERT_NE(key[0], '\0');
      } else {
        ASSERT_EQ(key.size(), 2u);
        ASSERT_EQ(key[0], '\0');
        ASSERT_TRUE(scans.contains(static_cast<unsigned char>(key[1]))) << int(key[1]);
      }
    }
  }
  // One delay after the last read is enough to settle anything pending; a deadline that survives
  // it would wake the caller again and again.
  decoder.advance(now + KeyDecoder::kEscapeDelay);
  drain(decoder);
  EXPECT_FALSE(decoder.deadline().has_value());
  // Guards the checks in the loop: if the decoder gave few keys or none, they would pass without
  // having tested anything.
  EXPECT_GT(keys_seen, 1000);
}

}  // namespace
}  // namespace inv::platform
