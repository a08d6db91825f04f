// Turns the bytes a terminal sends into PC key codes. A pure state machine
// over bytes and time: the caller feeds what it read, with the time it read
// it, and lets time pass; no terminal is needed to run it.
//
// Escape sequences come from a table (the sequences of xterm, tmux and
// screen, the Linux console, PuTTY and rxvt), to which the terminal backend
// adds the key strings of the terminal's terminfo entry. Esc pressed alone
// is told from the start of a sequence by time: a sequence not completed
// within kEscapeDelay of its last byte is resolved as it stands, a lone Esc
// byte giving the Esc key; Esc followed by a byte that starts no sequence
// (an Alt key, or two keys run together by a slow link) gives Esc and then
// that key. Anything else the table does not know (an unknown sequence, an
// invalid byte) is dropped.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/keys.h"

namespace inv::platform {

struct KeySequence {
  std::string bytes;
  Key key;
};

// The sequences known without terminfo.
const std::vector<KeySequence>& built_in_key_sequences();

// The terminfo string capabilities that name keys, with the key each gives.
struct TerminfoKey {
  const char* capability;
  Key key;
};
const std::vector<TerminfoKey>& terminfo_keys();

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kEscapeDelay{25};

  KeyDecoder();

  // Adds a sequence the terminal sends. A sequence already known keeps its
  // key; strings that do not start with Esc are ignored (single bytes are
  // decoded by rule).
  void add_sequence(std::string_view bytes, const Key& key);

  // Bytes read at `now`. Input left incomplete earlier and overdue by now is
  // resolved first.
  void feed(std::string_view bytes, Clock::time_point now);
  // Lets time pass: resolves incomplete input that is overdue at `now`.
  void advance(Clock::time_point now);
  // When incomplete input becomes overdue; none when nothing is pending.
  std::optional<Clock::time_point> deadline() const;

  bool has_key() const { return !keys_.empty(); }
  // The oldest decoded key; has_key() must be true.
  Key next_key();

 private:
  enum class Step { kWait, kDone };
  void decode(bool overdue);
  Step decode_escape(bool overdue);
  Step decode_utf8(bool overdue);
  void emit(const Key& key) { keys_.push_back(key); }
  void consume(std::size_t n) { pending_.erase(0, n); }

  std::unordered_map<std::string, Key> sequences_;
  std::unordered_set<std::string> prefixes_;  // proper prefixes of the sequences
  std::size_t longest_ = 0;
  std::string pending_;
  Clock::time_point last_byte_{};
  std::deque<Key> keys_;
};

}  // namespace inv::platform
