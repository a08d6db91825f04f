// What a search by words means, the same in every store: a record matches
// when its indexed text contains every word, anywhere and in any order,
// letters compared without regard to case. Both sides are folded first:
// the letters a to z become capitals, and the text becomes UTF-8 with one
// character for each byte, so that every byte compares as itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recman/record_manager.h"

namespace inv::recman {

// Bytes folded for comparing: a to z as capitals, the other printable ASCII
// characters as they are, every other byte as a character of its own
// outside ASCII (two bytes of UTF-8).
std::string fold_text(std::span<const std::uint8_t> bytes);
std::string fold_text(std::string_view bytes);

// The stretch of a record the definition's text index covers, folded.
std::string indexed_text(const FileDefinition& definition, std::span<const std::uint8_t> record);

// The words of a search, folded, without duplicates or empty ones, in a
// fixed order, so that the same words in any order give the same list.
std::vector<std::string> fold_words(std::span<const std::string> words);

// True when the folded text contains every folded word.
bool contains_every(std::string_view folded_text, std::span<const std::string> folded_words);

// A trigram index finds words of at least this many characters; shorter
// ones can only be checked against the text of records found otherwise.
inline constexpr std::size_t kShortestIndexedWord = 3;

// The number of characters a folded word stands for.
std::size_t characters_of(std::string_view folded_word);

}  // namespace inv::recman
