#include "recman/text_index.h"

#include <algorithm>
#include <set>

#include "recman/text_search.h"

namespace inv::recman {
namespace {

// Where each character of a folded word starts, and where the word ends.
std::vector<std::size_t> character_starts(std::string_view word) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(word.size());
  return starts;
}

std::string quoted_term(std::string_view term) {
  std::string quoted = "\"";
  for (char c : term) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool long_enough(const std::string& word) { return characters_of(word) >= kShortestIndexedWord; }

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace

std::string trigram_query(std::span<const std::string> folded_words) {
  // The index holds trigrams without their places, so a word is asked for
  // as all of its trigrams; the records found are then checked for the
  // whole words.
  std::set<std::string> trigrams;
  for (const auto& word : folded_words) {
    const std::vector<std::size_t> starts = character_starts(word);
    for (std::size_t i = 0; i + 3 < starts.size(); ++i) {
      trigrams.insert(word.substr(starts[i], starts[i + 3] - starts[i]));
    }
  }
  std::string query;
  for (const auto& trigram : trigrams) {
    if (!query.empty()) query += ' ';
    query += quoted_term(trigram);
  }
  return query;
}

// Seqs beyond this are not kept: the keys would take too much memory.
constexpr std::int64_t kMostSeqsKept = std::int64_t{1} << 24;

const std::uint8_t* KeysBySeq::find(std::int64_t seq) const {
  const auto at = static_cast<std::size_t>(seq);
  if (seq < 0 || at >= known_.size() || !known_[at]) return nullptr;
  return keys_.data() + at * key_length_;
}

void KeysBySeq::learn(std::int64_t seq, std::span<const std::uint8_t> key) {
  if (seq < 0 || seq >= kMostSeqsKept || key.size() != key_length_) return;
  const auto at = static_cast<std::size_t>(seq);
  if (at >= known_.size()) {
    const std::size_t size = std::max(at + 1, known_.size() * 2);
    known_.resize(size, false);
    keys_.resize(size * key_length_);
  }
  std::copy(key.begin(), key.end(), keys_.begin() + static_cast<std::ptrdiff_t>(at * key_length_));
  known_[at] = true;
}

TextIndex::TextIndex(sqlite3* db, const std::string& schema, const FileDefinition& definition)
    : definition_(definition), keys_(static_cast<std::size_t>(definition.key_length)) {
  const std::string prefix = quoted(schema) + ".";
  const std::string table = prefix + "records_text";
  add_.define(db, "INSERT INTO " + table + "(rowid, text, key) VALUES (?1, ?2, ?3)");
  // Most updates (postings, price changes) leave the text alone.
  change_.define(db, "UPDATE " + table + " SET text = ?1 WHERE rowid = ?2 AND text IS NOT ?1");
  remove_.define(db, "DELETE FROM " + table + " WHERE rowid = ?1");
  match_.define(db, "SELECT rowid FROM " + table + " WHERE records_text MATCH ?1");
  // Every text with its key as the index keeps them, a fraction of the
  // records' bytes: what words too short for trigrams are looked for in.
  all_texts_.define(db, "SELECT id, c0, c1 FROM " + prefix + "records_text_content");
  data_version_.define(db, "PRAGMA " + quoted(schema) + ".data_version");
  const std::string records = prefix + "records";
  by_seq_.define(db, "SELECT key, data FROM " + records + " WHERE seq = ?1");
  // The index's copy of a key: its rows are a fraction of the records', so
  // the records found share more of the pages read.
  key_of_.define(db, "SELECT c1 FROM " + prefix + "records_text_content WHERE id = ?1");
  // In key order, so that only the index of the keys is read.
  all_keys_.define(db, "SELECT seq, key FROM " + records + " ORDER BY key");
}

int TextIndex::add(std::int64_t seq, std::span<const std::uint8_t> key, std::span<const std::uint8_t> record) {
  const std::string text = indexed_text(definition_, record);
  Running row(add_.get());
  row.bind(1, seq);
  bind_text(add_.get(), 2, text);
  row.bind(3, key);
  return row.step();
}

int TextIndex::change(std::int64_t seq, std::span<const std::uint8_t> record) {
  const std::string text = indexed_text(definition_, record);
  Running row(change_.get());
  bind_text(change_.get(), 1, text);
  row.bind(2, seq);
  return row.step();
}

int TextIndex::remove(std::int64_t seq) {
  Running row(remove_.get());
  row.bind(1, seq);
  return row.step();
}

Status TextIndex::find(const Search& search, std::span<const std::string> folded_words, std::uint64_t writes,
                       RowSink& sink) {
  if (const Status status = learn(folded_words, writes); status != kOk) return status;
  return take(search, folded_words, sink);
}

bool TextIndex::read_data_version(std::int64_t& version) {
  Running row(data_version_.get());
  if (row.step() != SQLITE_ROW) return false;
  version = row.integer(0);
  return true;
}

bool TextIndex::remembers(std::span<const std::string> folded_words, std::uint64_t writes) {
  std::int64_t version = 0;
  const bool same_words = std::equal(folded_words.begin(), folded_words.end(), last_.words.begin(), last_.words.end());
  return last_.valid && same_words && last_.writes == writes && read_data_version(version) &&
         last_.data_version == version;
}

Status TextIndex::learn(std::span<const std::string> folded_words, std::uint64_t writes) {
  if (remembers(folded_words, writes)) return kOk;
  std::int64_t version = 0;
  if (!read_data_version(version)) return kIoError;
  last_ = {};
  std::vector<std::int64_t> seqs;
  if (candidates(folded_words, seqs) != SQLITE_DONE || learn_keys(seqs) != SQLITE_DONE) return kIoError;
  last_.matches.reserve(seqs.size());
  const auto key_length = static_cast<std::size_t>(definition_.key_length);
  for (std::int64_t seq : seqs) {
    // A record without a key to be had is gone, or is a damaged one.
    if (const std::uint8_t* key = keys_.find(seq)) {
      last_.matches.push_back({std::string(reinterpret_cast<const char*>(key), key_length), seq});
    }
  }
  std::sort(last_.matches.begin(), last_.matches.end(),
            [](const Match& a, const Match& b) { return a.key != b.key ? a.key < b.key : a.seq < b.seq; });
  last_.words.assign(folded_words.begin(), folded_words.end());
  last_.writes = writes;
  last_.data_version = version;
  last_.valid = true;
  return kOk;
}

int TextIndex::candidates(std::span<const std::string> folded_words, std::vector<std::int64_t>& seqs) {
  int result = SQLITE_OK;
  if (std::any_of(folded_words.begin(), folded_words.end(), long_enough)) {
    const std::string query = trigram_query(folded_words);
    Running row(match_.get());
    bind_text(match_.get(), 1, query);
    while ((result = row.step()) == SQLITE_ROW) seqs.push_back(row.integer(0));
    return result;
  }
  Running row(all_texts_.get());
  while ((result = row.step()) == SQLITE_ROW) {
    const std::int64_t seq = row.integer(0);
    if (row.type(2) == SQLITE_BLOB && !keys_.find(seq)) keys_.learn(seq, row.blob(2));
    if (contains_every(row.text(1), folded_words)) seqs.push_back(seq);
  }
  return result;
}

int TextIndex::learn_keys(const std::vector<std::int64_t>& seqs) {
  const auto missing = std::count_if(seqs.begin(), seqs.end(), [&](std::int64_t seq) { return !keys_.find(seq); });
  int result = SQLITE_DONE;
  // One look-up costs about as much as reading ten keys in order.
  if (missing * 10 > static_cast<std::ptrdiff_t>(seqs.empty() ? 0 : *std::max_element(seqs.begin(), seqs.end()))) {
    Running row(all_keys_.get());
    while ((result = row.step()) == SQLITE_ROW) keys_.learn(row.integer(0), row.blob(1));
    return result;
  }
  for (std::int64_t seq : seqs) {
    if (keys_.find(seq)) continue;
    Running row(key_of_.get());
    row.bind(1, seq);
    result = row.step();
    if (result == SQLITE_ROW) {
      keys_.learn(seq, row.blob(0));
    } else if (result != SQLITE_DONE) {
      return result;
    }
  }
  return SQLITE_DONE;
}

Status TextIndex::take(const Search& search, std::span<const std::string> folded_words, RowSink& sink) {
  const std::vector<Match>& matches = last_.matches;
  const std::string from(search.from.begin(), search.from.end());
  const auto first_at_or_after = std::lower_bound(matches.begin(), matches.end(), from,
                                                  [](const Match& m, const std::string& key) { return m.key < key; });
  const auto first_after = std::upper_bound(matches.begin(), matches.end(), from,
                                            [](const std::string& key, const Match& m) { return key < m.key; });
  std::ptrdiff_t at = 0, end = 0, step = 1;
  if (!search.backward) {
    at = (search.from.empty() ? matches.begin() : search.after ? first_after : first_at_or_after) - matches.begin();
    end = static_cast<std::ptrdiff_t>(matches.size());
  } else {
    at = (search.from.empty() ? matches.end() : search.after ? first_at_or_after : first_after) - matches.begin() - 1;
    end = -1;
    step = -1;
  }
  for (std::size_t taken = 0; at != end && taken < search.limit; at += step) {
    Running row(by_seq_.get());
    row.bind(1, matches[static_cast<std::size_t>(at)].seq);
    const int result = row.step();
    if (result == SQLITE_DONE) continue;
    if (result != SQLITE_ROW) return kIoError;
    const Bytes key = row.type(0) == SQLITE_BLOB ? row.blob(0) : Bytes{};
    const Bytes record = row.type(1) == SQLITE_BLOB ? row.blob(1) : Bytes{};
    // The record itself has the last word, so that an index that fell behind
    // could only ever leave a record out, never show one that does not fit.
    const bool whole = record.size() == static_cast<std::size_t>(definition_.record_length);
    if (whole && !contains_every(indexed_text(definition_, record), folded_words)) continue;
    ++taken;
    if (!sink.take(matches[static_cast<std::size_t>(at)].seq, key, record)) break;
  }
  return kOk;
}

}  // namespace inv::recman
