#include "platform/scripted.h"

#include <utility>

namespace inv::platform {

void ScriptedBackend::press(const Key& key) { script_.push_back({key, Arrival::kWhenAsked, 0, {}}); }

void ScriptedBackend::type(std::string_view text) {
  for (char c : text) press(Key(1, c));
}

void ScriptedBackend::type_ahead(const Key& key) { script_.push_back({key, Arrival::kTypedAhead, 0, {}}); }

void ScriptedBackend::arrive_after_polls(const Key& key, int polls) {
  script_.push_back({key, Arrival::kAfterPolls, polls, {}});
}

void ScriptedBackend::check(std::function<void(const Video&)> check) {
  script_.push_back({{}, Arrival::kWhenAsked, 0, std::move(check)});
}

std::size_t ScriptedBackend::keys_left() const {
  std::size_t n = 0;
  for (const auto& entry : script_) n += entry.check ? 0 : 1;
  return n;
}

void ScriptedBackend::run_checks(const Video& video) {
  while (!script_.empty() && script_.front().check) {
    auto check = std::move(script_.front().check);
    script_.pop_front();
    check(video);
  }
}

Key ScriptedBackend::read_key(const Video& video) {
  ++reads_;
  run_checks(video);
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
    case Arrival::kWhenAsked: return false;
  }
  return false;
}

void ScriptedBackend::tone(int frequency_hz, double clock_ticks) { tones_.push_back({frequency_hz, clock_ticks}); }

void ScriptedBackend::beep() {
  ++beeps_;
  tones_.push_back({800, 1.0});
}

}  // namespace inv::platform
