#include "platform/key_decoder.h"

#include <algorithm>

#include "platform/cp437.h"

namespace inv::platform {
namespace {

constexpr char kEscByte = '\033';
// An unfinished sequence longer than this is junk, not a key.
constexpr std::size_t kLongestUnknownSequence = 32;

bool in_range(char c, int low, int high) {
  const int b = static_cast<unsigned char>(c);
  return b >= low && b <= high;
}

// Bytes that continue an escape sequence before its final byte: parameters
// and intermediates. rxvt ends its shifted keys with '$', so '$' is final.
bool continues_sequence(char c) { return in_range(c, 0x30, 0x3F) || (in_range(c, 0x20, 0x2F) && c != '$'); }
bool ends_sequence(char c) { return in_range(c, 0x40, 0x7E) || c == '$'; }

}  // namespace

const std::vector<KeySequence>& built_in_key_sequences() {
  using namespace keys;
  static const std::vector<KeySequence> table = {
      // Cursor keys: normal mode, and application mode (a terminal left in it).
      {"\033[A", kUp},
      {"\033[B", kDown},
      {"\033[C", kRight},
      {"\033[D", kLeft},
      {"\033OA", kUp},
      {"\033OB", kDown},
      {"\033OC", kRight},
      {"\033OD", kLeft},
      // Home and End: xterm both ways, vt220 style (tmux, screen, the Linux
      // console, PuTTY), rxvt.
      {"\033[H", kHome},
      {"\033OH", kHome},
      {"\033[1~", kHome},
      {"\033[7~", kHome},
      {"\033[F", kEnd},
      {"\033OF", kEnd},
      {"\033[4~", kEnd},
      {"\033[8~", kEnd},
      {"\033[2~", kIns},
      {"\033[3~", kDel},
      {"\033[5~", kPgUp},
      {"\033[6~", kPgDn},
      {"\033[Z", kShiftTab},
      // Keypad 5 with Num Lock off: xterm, its application keypad, the Linux
      // console and PuTTY.
      {"\033[E", kKeypad5},
      {"\033OE", kKeypad5},
      {"\033[G", kKeypad5},
      // F1-F4: xterm and tmux, vt220 style (PuTTY, rxvt), the Linux console;
      // F5 of the console; F5-F10 alike everywhere.
      {"\033OP", kF1},
      {"\033OQ", kF2},
      {"\033OR", kF3},
      {"\033OS", kF4},
      {"\033[11~", kF1},
      {"\033[12~", kF2},
      {"\033[13~", kF3},
      {"\033[14~", kF4},
      {"\033[[A", kF1},
      {"\033[[B", kF2},
      {"\033[[C", kF3},
      {"\033[[D", kF4},
      {"\033[[E", kF5},
      {"\033[15~", kF5},
      {"\033[17~", kF6},
      {"\033[18~", kF7},
      {"\033[19~", kF8},
      {"\033[20~", kF9},
      {"\033[21~", kF10},
      // Ctrl with Home, End, the arrows, PgUp and PgDn: xterm's modifier
      // parameter 5 (also tmux), its vt220-style variants, older xterms, rxvt.
      {"\033[1;5H", kCtrlHome},
      {"\033[1;5~", kCtrlHome},
      {"\033[7^", kCtrlHome},
      {"\033[1;5F", kCtrlEnd},
      {"\033[4;5~", kCtrlEnd},
      {"\033[8^", kCtrlEnd},
      {"\033[1;5D", kCtrlLeft},
      {"\033[5D", kCtrlLeft},
      {"\033Od", kCtrlLeft},
      {"\033[1;5C", kCtrlRight},
      {"\033[5C", kCtrlRight},
      {"\033Oc", kCtrlRight},
      {"\033[5;5~", kCtrlPgUp},
      {"\033[5^", kCtrlPgUp},
      {"\033[6;5~", kCtrlPgDn},
      {"\033[6^", kCtrlPgDn},
  };
  return table;
}

const std::vector<TerminfoKey>& terminfo_keys() {
  using namespace keys;
  static const std::vector<TerminfoKey> table = {
      {"kcuu1", kUp},       {"kcud1", kDown},      {"kcub1", kLeft},     {"kcuf1", kRight},    {"khome", kHome},
      {"kend", kEnd},       {"kich1", kIns},       {"kdch1", kDel},      {"kpp", kPgUp},       {"knp", kPgDn},
      {"kcbt", kShiftTab},  {"kb2", kKeypad5},     {"kent", kEnter},     {"kf1", kF1},         {"kf2", kF2},
      {"kf3", kF3},         {"kf4", kF4},          {"kf5", kF5},         {"kf6", kF6},         {"kf7", kF7},
      {"kf8", kF8},         {"kf9", kF9},          {"kf10", kF10},       {"kHOM5", kCtrlHome}, {"kEND5", kCtrlEnd},
      {"kLFT5", kCtrlLeft}, {"kRIT5", kCtrlRight}, {"kPRV5", kCtrlPgUp}, {"kNXT5", kCtrlPgDn},
  };
  return table;
}

KeyDecoder::KeyDecoder() {
  for (const auto& [bytes, key] : built_in_key_sequences()) add_sequence(bytes, key);
}

void KeyDecoder::add_sequence(std::string_view bytes, const Key& key) {
  if (bytes.size() < 2 || bytes[0] != kEscByte || bytes.size() > kLongestUnknownSequence) return;
  if (!sequences_.emplace(std::string(bytes), key).second) return;
  for (std::size_t n = 1; n < bytes.size(); ++n) prefixes_.emplace(bytes.substr(0, n));
  longest_ = std::max(longest_, bytes.size());
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  advance(now);
  if (bytes.empty()) return;
  pending_.append(bytes);
  last_byte_ = now;
  decode(false);
}

void KeyDecoder::advance(Clock::time_point now) {
  if (!pending_.empty() && now >= last_byte_ + kEscapeDelay) decode(true);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_byte_ + kEscapeDelay;
}

Key KeyDecoder::next_key() {
  Key key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::decode(bool overdue) {
  while (!pending_.empty()) {
    const char c = pending_[0];
    if (c == kEscByte) {
      if (decode_escape(overdue) == Step::kWait) return;
      continue;
    }
    if (in_range(c, 0x80, 0xFF)) {
      if (decode_utf8(overdue) == Step::kWait) return;
      continue;
    }
    consume(1);
    switch (c) {
      // A lone 0 would read as the first half of an extended key.
      case '\0': break;
      case '\x7f': emit(keys::kBackspace); break;
      case '\n': emit(keys::kEnter); break;
      default: emit(Key(1, c)); break;
    }
  }
}

KeyDecoder::Step KeyDecoder::decode_escape(bool overdue) {
  if (pending_.size() == 1) {
    if (!overdue) return Step::kWait;
    emit(keys::kEsc);
    consume(1);
    return Step::kDone;
  }
  if (!overdue && prefixes_.contains(pending_)) return Step::kWait;
  for (std::size_t n = std::min(pending_.size(), longest_); n >= 2; --n) {
    if (auto it = sequences_.find(pending_.substr(0, n)); it != sequences_.end()) {
      emit(it->second);
      consume(n);
      return Step::kDone;
    }
  }
  const char second = pending_[1];
  if (second == kEscByte) {
    // Esc pressed twice: the first is a key, the second starts anew.
    emit(keys::kEsc);
    consume(1);
    return Step::kDone;
  }
  if (second != '[' && second != 'O') {
    // Esc and a key that starts no sequence, run together: an Alt key, or
    // two keys that a slow link delivered at once. Both are keys.
    emit(keys::kEsc);
    consume(1);
    return Step::kDone;
  }
  std::size_t i = 2;
  // The Linux console's function keys: Esc [ [ and one letter.
  if (second == '[' && pending_.size() > 2 && pending_[2] == '[') {
    if (pending_.size() > 3) {
      consume(4);
      return Step::kDone;
    }
    i = pending_.size();
  }
  for (; i < pending_.size(); ++i) {
    if (continues_sequence(pending_[i])) continue;
    // An unknown sequence is dropped whole; one broken off by a byte that
    // cannot belong to it is dropped up to that byte.
    consume(ends_sequence(pending_[i]) ? i + 1 : i);
    return Step::kDone;
  }
  if (!overdue && pending_.size() < kLongestUnknownSequence) return Step::kWait;
  consume(pending_.size());
  return Step::kDone;
}

KeyDecoder::Step KeyDecoder::decode_utf8(bool overdue) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  bool valid = length > 0;
  for (std::size_t i = 1; valid && i < std::min(length, pending_.size()); ++i) {
    valid = i == 1 ? byte(i) >= low && byte(i) <= high : byte(i) >= 0x80 && byte(i) <= 0xBF;
  }
  if (valid && pending_.size() < length) {
    if (!overdue) return Step::kWait;
    valid = false;
  }
  if (!valid) {
    consume(1);
    return Step::kDone;
  }
  char32_t code_point = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (byte(i) & 0x3F);
  consume(length);
  // Only the code page's letters and symbols above 7Fh: its pictures of
  // control characters stand for bytes a key must not produce.
  if (auto pc = cp437_byte(code_point); pc && *pc >= 0x80) emit(Key(1, static_cast<char>(*pc)));
  return Step::kDone;
}

}  // namespace inv::platform
