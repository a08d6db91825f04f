// The terminal key decoder on any bytes, arriving in any pieces at any
// times. Every key it gives is a PC key code, nothing stays pending once its
// delay is over, and input of plain printable characters comes out as the
// same characters. Fed in pieces at one instant, it gives the keys it gives
// for the whole input at once.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "require.h"

namespace {

using inv::platform::Key;
using inv::platform::KeyDecoder;

// The scan codes of the extended keys the decoder may give.
const std::set<int>& scan_codes() {
  static const std::set<int> codes = {15, 59, 60, 61, 62, 63, 64, 65, 66, 67,  68,  71,  72,  73,  74,
                                      75, 76, 77, 78, 79, 80, 81, 82, 83, 115, 116, 117, 118, 119, 132};
  return codes;
}

bool is_pc_key(const Key& key) {
  if (key.size() == 1) return key[0] != '\0';
  return key.size() == 2 && key[0] == '\0' && scan_codes().contains(static_cast<unsigned char>(key[1]));
}

std::vector<Key> drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (decoder.has_key()) keys.push_back(decoder.next_key());
  return keys;
}

std::vector<Key> decode_at_once(const std::string& bytes, KeyDecoder::Clock::time_point when) {
  KeyDecoder decoder;
  decoder.feed(bytes, when);
  decoder.advance(when + KeyDecoder::kEscapeDelay);
  return drain(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const KeyDecoder::Clock::time_point start{};
  KeyDecoder::Clock::time_point now = start;

  // Pieces at times of the input's choosing.
  KeyDecoder timed;
  std::string all;
  std::vector<std::string> pieces;
  std::vector<Key> keys;
  while (input.remaining_bytes() > 0) {
    now += std::chrono::milliseconds(input.ConsumeIntegralInRange(0, 40));
    std::string piece = input.ConsumeRandomLengthString(16);
    timed.feed(piece, now);
    if (input.ConsumeBool()) timed.advance(now + std::chrono::milliseconds(input.ConsumeIntegralInRange(0, 40)));
    for (Key& key : drain(timed)) keys.push_back(std::move(key));
    all += piece;
    pieces.push_back(std::move(piece));
  }
  timed.advance(now + KeyDecoder::kEscapeDelay);
  FUZZ_REQUIRE(!timed.deadline().has_value());
  for (Key& key : drain(timed)) keys.push_back(std::move(key));
  for (const Key& key : keys) FUZZ_REQUIRE(is_pc_key(key));

  bool printable = true;
  for (char c : all) printable = printable && c >= 0x20 && c <= 0x7E;
  if (printable) {
    FUZZ_REQUIRE(keys.size() == all.size());
    for (std::size_t i = 0; i < keys.size(); ++i) FUZZ_REQUIRE(keys[i] == Key(1, all[i]));
  }

  // An unfinished sequence is cut off at a length limit while it waits, so
  // only inputs shorter than the limit decode the same in any pieces.
  if (all.size() < 32) {
    KeyDecoder split;
    for (const std::string& piece : pieces) split.feed(piece, start);
    split.advance(start + KeyDecoder::kEscapeDelay);
    FUZZ_REQUIRE(drain(split) == decode_at_once(all, start));
  }
  return 0;
}
