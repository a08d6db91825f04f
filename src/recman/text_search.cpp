/*
 * Folds record text and search words into one common form, so that a plain substring test decides
 * a match. Both sides go through append_folded byte by byte. No state is kept between calls.
 */
#include "recman/text_search.h"

#include <algorithm>

namespace inv::recman {
namespace {

// Bytes outside printable ASCII become U+0100 plus the byte: a letter-like
// character that no ASCII text can fold into.
constexpr char32_t kOutsideAscii = 0x100;

void append_folded(std::string& out, std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') {
    out += static_cast<char>(byte - 'a' + 'A');
  } else if (byte >= 0x20 && byte <= 0x7E) {
    out += static_cast<char>(byte);
  } else {
    // Codes run from 0x100 to 0x1FF, so two UTF-8 bytes are enough: 0xE9 becomes 0x1E9, written as
    // C7 A9.
    const char32_t code = kOutsideAscii + byte;
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string fold_text(std::span<const std::uint8_t> bytes) {
  std::string folded;
  folded.reserve(bytes.size());
  for (std::uint8_t byte : bytes) append_folded(folded, byte);
  return folded;
}

std::string fold_text(std::string_view bytes) {
  return fold_text(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string indexed_text(const FileDefinition& definition, std::span<const std::uint8_t> record) {
  // The record must hold at least text_offset + text_length bytes, a precondition of subspan.
  return fold_text(record.subspan(static_cast<std::size_t>(definition.text_offset),
                                  static_cast<std::size_t>(definition.text_length)));
}

std::vector<std::string> fold_words(std::span<const std::string> words) {
  std::vector<std::string> folded;
  for (const auto& word : words) {
    if (!word.empty()) folded.push_back(fold_text(word));
  }
  // unique drops only neighbouring duplicates, so the sort comes first.
  std::sort(folded.begin(), folded.end());
  folded.erase(std::unique(folded.begin(), folded.end()), folded.end());
  return folded;
}

bool contains_every(std::string_view folded_text, std::span<const std::string> folded_words) {
  return std::all_of(folded_words.begin(), folded_words.end(),
                     [&](const std::string& word) { return folded_text.find(word) != std::string_view::npos; });
}

std::size_t characters_of(std::string_view folded_word) {
  // Continuation bytes are skipped: A followed by 0xE9 folds to three bytes but counts as two, too
  // short for a trigram.
  return static_cast<std::size_t>(
      std::count_if(folded_word.begin(), folded_word.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace inv::recman
