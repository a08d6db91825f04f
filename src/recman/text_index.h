// The text index of one attached data file (its format is in
// data_file_format.h): the index row written beside each change of a
// record, and the search by words through it. Private to the record
// manager.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recman/record_manager.h"
#include "recman/sqlite_support.h"
#include "recman/store.h"

namespace inv::recman {

// The key of each record by its seq, learnt as records are read. A record
// keeps its key and its seq for as long as it lives, and no seq that was
// committed is ever given to another record, so what is learnt holds; only
// an undone transaction can give a seq it read out again.
class KeysBySeq {
 public:
  explicit KeysBySeq(std::size_t key_length) : key_length_(key_length) {}
  // The key learnt for seq, or null.
  const std::uint8_t* find(std::int64_t seq) const;
  void learn(std::int64_t seq, std::span<const std::uint8_t> key);
  void forget() {
    keys_.clear();
    known_.clear();
  }

 private:
  std::size_t key_length_;
  std::vector<std::uint8_t> keys_;  // key_length_ bytes for each seq from 0
  std::vector<bool> known_;
};

class TextIndex {
 public:
  TextIndex(sqlite3* db, const std::string& schema, const FileDefinition& definition);

  // The index row of a record just inserted, updated or deleted; SQLite's
  // result code (SQLITE_DONE when it went well). An update whose text did
  // not change writes nothing.
  int add(std::int64_t seq, std::span<const std::uint8_t> key, std::span<const std::uint8_t> record);
  int change(std::int64_t seq, std::span<const std::uint8_t> record);
  int remove(std::int64_t seq);

  // Gives sink the records `search` asks for whose indexed text holds every
  // folded word, each checked against the record itself, up to the
  // search's limit or until the sink says stop. `writes` counts this
  // connection's changes of the file: what was learnt for the same words is
  // used again while neither it nor another connection has changed the
  // file. Returns a status (kOk or kIoError).
  Status find(const Search& search, std::span<const std::string> folded_words, std::uint64_t writes, RowSink& sink);
  // True when the last search was for these words and still holds.
  bool remembers(std::span<const std::string> folded_words, std::uint64_t writes);
  // After a transaction was undone: nothing read during it holds.
  void forget() {
    last_ = {};
    keys_.forget();
  }

 private:
  // A record that may hold the words, by its place in key order.
  struct Match {
    std::string key;
    std::int64_t seq;
  };
  // The records that may hold the last search's words, in (key, seq) order,
  // kept while the file does not change.
  struct Learnt {
    bool valid = false;
    std::vector<std::string> words;
    std::uint64_t writes = 0;
    std::int64_t data_version = 0;
    std::vector<Match> matches;
  };

  Status learn(std::span<const std::string> folded_words, std::uint64_t writes);
  // The seqs of the records that may hold every word: all that do, and a
  // few whose text only has the words' trigrams.
  int candidates(std::span<const std::string> folded_words, std::vector<std::int64_t>& seqs);
  // Learns the keys of the seqs not known yet: one by one when they are
  // few, else every key of the file in one pass.
  int learn_keys(const std::vector<std::int64_t>& seqs);
  bool read_data_version(std::int64_t& version);
  Status take(const Search& search, std::span<const std::string> folded_words, RowSink& sink);

  FileDefinition definition_;
  LazyStatement add_, change_, remove_, match_, all_texts_, data_version_, by_seq_, key_of_, all_keys_;
  Learnt last_;
  KeysBySeq keys_;
};

// The full-text query that finds the records that may hold every word:
// each trigram of every word long enough, quoted.
std::string trigram_query(std::span<const std::string> folded_words);

}  // namespace inv::recman
