/*
 * Plays the keyboard from a script and records the sounds asked for. Keys and screen checks share
 * one queue, in the order they were added. read_key runs the checks at the front and then takes a
 * key, while key_waiting looks at the front entry without removing it. A check at the front
 * therefore hides the keys behind it until the next read.
 */
#include "platform/scripted.h"

#include <filesystem>
#include <utility>

namespace inv::platform {

void ScriptedBackend::press(const Key& key) { script_.push_back({key, Arrival::kWhenAsked, 0, {}}); }

void ScriptedBackend::type(std::string_view text) {
  for (char c : text) press(Key(1, c));
}

void ScriptedBackend::type_ahead(const Key& key) { script_.push_back({key, Arrival::kTypedAhead, 0, {}}); }

// The count falls only while this key is at the front: with 2, key_waiting answers false twice,
// then true. read_key takes the key whatever is left of the count.
void ScriptedBackend::arrive_after_polls(const Key& key, int polls) {
  script_.push_back({key, Arrival::kAfterPolls, polls, {}});
}

// A non-empty function is what marks an entry as a check, so `check` must hold one; otherwise the
// entry would be read as an empty key.
void ScriptedBackend::check(std::function<void(const Video&)> check, const char* file, int line) {
  script_.push_back({{}, Arrival::kWhenAsked, 0, std::move(check), file, line});
}

std::size_t ScriptedBackend::keys_left() const {
  std::size_t n = 0;
  for (const auto& entry : script_) n += entry.check ? 0 : 1;
  return n;
}

std::string ScriptedBackend::left_over() const {
  std::string text;
  for (const Entry& entry : script_) {
    if (!text.empty()) text += ' ';
    if (entry.check) {
      text +=
          "[check at " + std::filesystem::path(entry.file).filename().string() + ":" + std::to_string(entry.line) + "]";
    } else {
      text += readable_key(entry.key);
    }
  }
  return text;
}

void ScriptedBackend::run_checks(const Video& video) {
  while (!script_.empty() && script_.front().check) {
    // Taken off the script before it runs, so a check that throws is not run again or listed by
    // left_over.
    auto check = std::move(script_.front().check);
    script_.pop_front();
    check(video);
  }
}

Key ScriptedBackend::read_key(const Video& video) {
  ++reads_;
  run_checks(video);
  // Tested after the checks, so those at the very end of the script still run before the read that
  // finds no key.
  if (script_.empty()) throw ScriptEnded();
  Key key = std::move(script_.front().key);
  script_.pop_front();
  return key;
}

bool ScriptedBackend::key_waiting(const Video&) {
  if (script_.empty() || script_.front().check) return false;
  Entry& next = script_.front();
  switch (next.arrival) {
    case Arrival::kTypedAhead: return true;
    case Arrival::kAfterPolls:
      if (next.polls > 0) {
        --next.polls;
        return false;
      }
      return true;
    // Such a key is seen by read_key alone; polling never reports it.
    case Arrival::kWhenAsked: return false;
  }
  return false;
}

void ScriptedBackend::tone(int frequency_hz, double clock_ticks) { tones_.push_back({frequency_hz, clock_ticks}); }

void ScriptedBackend::beep() {
  ++beeps_;
  tones_.push_back({tones::kBeepHz, 1.0});
}

std::string readable_key(const Key& key) {
  static const struct {
    const Key& key;
    const char* name;
  } kNames[] = {
      {keys::kEnter, "Enter"},        {keys::kEsc, "Esc"},   {keys::kTab, "Tab"},     {keys::kBackspace, "Backspace"},
      {keys::kShiftTab, "Shift-Tab"}, {keys::kHome, "Home"}, {keys::kEnd, "End"},     {keys::kUp, "Up"},
      {keys::kDown, "Down"},          {keys::kLeft, "Left"}, {keys::kRight, "Right"}, {keys::kPgUp, "PgUp"},
      {keys::kPgDn, "PgDn"},          {keys::kIns, "Ins"},   {keys::kDel, "Del"},     {keys::kCtrlHome, "Ctrl-Home"},
      {keys::kCtrlEnd, "Ctrl-End"}};
  for (const auto& named : kNames) {
    // The names come first, so Enter shows as <Enter> and not as <Ctrl-M>.
    if (key == named.key) return "<" + std::string(named.name) + ">";
  }
  if (key.size() == 2 && key[0] == '\0') {
    const int scan = static_cast<unsigned char>(key[1]);
    // Scan code 59 gives F1 and 68 gives F10.
    if (scan >= 59 && scan <= 68) return "<F" + std::to_string(scan - 58) + ">";
    return "<scan " + std::to_string(scan) + ">";
  }
  if (key == " ") return "<Space>";
  if (key.size() == 1 && static_cast<unsigned char>(key[0]) < 32) {
    // Adding 64 turns the control code back into its letter: 4 gives <Ctrl-D>.
    return "<Ctrl-" + std::string(1, static_cast<char>(key[0] + 64)) + ">";
  }
  return key;
}

}  // namespace inv::platform
