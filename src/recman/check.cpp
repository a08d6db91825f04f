/*
 * Goes through a data file from the outside in: header, definition, SQLite's own structure check,
 * records, then the text index. check_data_file() sets the order and hands one RecordCheck to the
 * stages, which writes into the FileReport by reference, so records are measured against the
 * definition read into that same report. A fault in one stage does not stop the next, but without
 * an accepted definition the records and the text index are skipped. finish() has to come last.
 */
#include "recman/check.h"

#include <algorithm>

#include "recman/data_file_format.h"
#include "recman/sqlite_support.h"
#include "recman/text_search.h"

namespace inv::recman {
namespace {

// Enough to show what is wrong without burying it.
constexpr std::size_t kMostFaults = 50;

void check_store(sqlite3* db, RecordCheck& faults) {
  int result = SQLITE_OK;
  Statement statement = prepare(db, "PRAGMA integrity_check(100)", result);
  if (!statement) {
    faults.fault(std::string("store: ") + sqlite3_errmsg(db));
    return;
  }
  Running row(statement.get());
  while ((result = row.step()) == SQLITE_ROW) {
    if (row.text(0) != "ok") faults.fault("store: " + std::string(row.text(0)));
  }
  if (result != SQLITE_DONE) faults.fault(std::string("store: ") + sqlite3_errmsg(db));
}

std::int64_t count_records(sqlite3* db) {
  int result = SQLITE_OK;
  Statement statement = prepare(db, "SELECT count(*) FROM records", result);
  if (!statement) return 0;
  Running row(statement.get());
  return row.step() == SQLITE_ROW ? row.integer(0) : 0;
}

void check_records(sqlite3* db, FileReport& report, RecordCheck& check, const CheckProgress& progress) {
  const std::int64_t total = progress ? count_records(db) : 0;
  if (progress) progress("records", 0, total);
  int result = SQLITE_OK;
  Statement statement = prepare(db, "SELECT seq, key, data FROM records ORDER BY seq", result);
  if (!statement) {
    check.fault(std::string("records: ") + sqlite3_errmsg(db));
    return;
  }
  Running row(statement.get());
  while ((result = row.step()) == SQLITE_ROW) {
    // record() counts into the same report, so the progress call below already includes this
    // record. The stored types go along because a text value could hold the right bytes without
    // being a BLOB.
    check.record(row.integer(0), row.blob(1), row.blob(2), row.type(1) == SQLITE_BLOB, row.type(2) == SQLITE_BLOB);
    if (progress) progress("records", report.records, total);
  }
  if (result != SQLITE_DONE) {
    check.fault(std::string("records: ") + sqlite3_errmsg(db));
    return;
  }

  Statement sequence = prepare(db, "SELECT seq FROM sqlite_sequence WHERE name = 'records'", result);
  if (!sequence) {
    check.fault(std::string("sequence: ") + sqlite3_errmsg(db));
    return;
  }
  Running next(sequence.get());
  result = next.step();
  if (result != SQLITE_ROW && result != SQLITE_DONE) {
    check.fault(std::string("sequence: ") + sqlite3_errmsg(db));
    return;
  }
  // AUTOINCREMENT makes the table's row in sqlite_sequence at the first insert. No row therefore
  // means 0: right for a file that never held a record, a fault as soon as there is one, since
  // record 1 is above it.
  check.issued(result == SQLITE_ROW ? next.integer(0) : 0);
}

// The text index against the records: its own structure, then one entry
// for every record, holding the record's text and key, and no other entry.
void check_text_index(sqlite3* db, const FileDefinition& definition, RecordCheck& faults) {
  // Reads the connection's latest error, so it has to be called before any other SQLite call on
  // db.
  const auto fail = [&](const char* what) { faults.fault(std::string("text index: ") + what + sqlite3_errmsg(db)); };
  // This INSERT is an FTS5 command, not a row: the index compares itself with its stored content.
  // Damage does not end the function, so the entries are still compared with the records one by
  // one.
  if (execute(db, "INSERT INTO records_text(records_text) VALUES('integrity-check')") != SQLITE_OK) {
    fail("damaged: ");
  }
  int result = SQLITE_OK;
  Statement entries = prepare(db,
                              "SELECT r.seq, r.data, t.text, t.rowid, t.key FROM records r "
                              "LEFT JOIN records_text t ON t.rowid = r.seq ORDER BY r.seq",
                              result);
  if (!entries) return fail("");
  {
    Running row(entries.get());
    while ((result = row.step()) == SQLITE_ROW) {
      const std::string which = "text index: record " + std::to_string(row.integer(0));
      const auto data = row.blob(1);
      // Records of the wrong length are reported with the records.
      if (data.size() != static_cast<std::size_t>(definition.record_length)) continue;
      if (row.type(3) == SQLITE_NULL) {
        faults.fault(which + " is missing");
        continue;
      }
      const auto key = data.subspan(static_cast<std::size_t>(definition.key_offset),
                                    static_cast<std::size_t>(definition.key_length));
      const auto indexed_key = row.blob(4);
      if (row.type(4) != SQLITE_BLOB || !std::equal(key.begin(), key.end(), indexed_key.begin(), indexed_key.end())) {
        faults.fault(which + " is indexed under another key");
      }
      faults.indexed(row.integer(0), data, row.type(2) == SQLITE_TEXT ? row.text(2) : std::string_view());
    }
  }
  if (result != SQLITE_DONE) return fail("");
  // The join above starts from the records, so an entry without one cannot show up there and needs
  // a query of its own.
  Statement orphans =
      prepare(db, "SELECT rowid FROM records_text WHERE rowid NOT IN (SELECT seq FROM records) ORDER BY rowid", result);
  if (!orphans) return fail("");
  Running row(orphans.get());
  while ((result = row.step()) == SQLITE_ROW) {
    faults.fault("text index: entry " + std::to_string(row.integer(0)) + " has no record");
  }
  if (result != SQLITE_DONE) fail("");
}

}  // namespace

FileReport check_data_file(const std::string& path, const CheckProgress& progress) {
  FileReport report;
  report.status = probe_data_file(path);
  if (report.status != kOk) return report;
  int result = SQLITE_OK;
  // Read-write although no record is meant to change: a journal left behind can be rolled back,
  // and the text index check is an INSERT, which a read-only connection refuses.
  Connection db = open_connection(path, SQLITE_OPEN_READWRITE, result);
  if (!db) {
    report.status = kIoError;
    report.faults.push_back(std::string("open: ") + sqlite3_errstr(result));
    return report;
  }
  RecordCheck check(report);
  report.status = read_schema_definition(db.get(), "main", report.definition);
  if (progress) progress("store", -1, -1);
  check_store(db.get(), check);
  if (report.status == kOk) check_records(db.get(), report, check, progress);
  if (report.status == kOk && report.definition.text_length > 0) {
    if (progress) progress("text index", -1, -1);
    check_text_index(db.get(), report.definition, check);
  }
  check.finish();
  return report;
}

// With 53 faults, 50 are kept and 3 only counted, and finish() then adds "... and 3 more" as entry
// 51.
void RecordCheck::fault(std::string fault) {
  if (report_.faults.size() < kMostFaults) {
    report_.faults.push_back(std::move(fault));
  } else {
    ++dropped_;
  }
}

void RecordCheck::record(std::int64_t seq, std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                         bool key_is_bytes, bool data_is_bytes) {
  const FileDefinition& definition = report_.definition;
  const auto record_length = static_cast<std::size_t>(definition.record_length);
  const auto key_length = static_cast<std::size_t>(definition.key_length);
  const auto key_offset = static_cast<std::size_t>(definition.key_offset);
  // Count and highest number are taken before any check, so a faulty record still counts in the
  // total and in issued().
  ++report_.records;
  highest_seq_ = std::max(highest_seq_, seq);
  const std::string which = "record " + std::to_string(seq) + ": ";
  if (!data_is_bytes || data.size() != record_length) {
    fault(which + std::to_string(data.size()) + " bytes where records have " + std::to_string(record_length));
    return;
  }
  if (!key_is_bytes || key.size() != key_length) {
    fault(which + "key of " + std::to_string(key.size()) + " bytes where keys have " + std::to_string(key_length));
    return;
  }
  // Both lengths must have been checked by now, as this reads key_length bytes from key_offset on.
  // Offset 10 and length 4 are reported as bytes 10-13.
  if (!std::equal(key.begin(), key.end(), data.begin() + static_cast<std::ptrdiff_t>(key_offset))) {
    fault(which + "key differs from the record's bytes " + std::to_string(key_offset) + "-" +
          std::to_string(key_offset + key_length - 1));
  }
}

void RecordCheck::indexed(std::int64_t seq, std::span<const std::uint8_t> data, std::string_view text) {
  if (data.size() != static_cast<std::size_t>(report_.definition.record_length)) return;
  const std::string held = indexed_text(report_.definition, data);
  if (text != held) {
    fault("text index: record " + std::to_string(seq) + " is indexed as \"" + std::string(text) +
          "\" where it holds \"" + held + "\"");
  }
}

// Equal is fine, as in an empty file where both are 0. Ahead is fine too, since deleting the
// highest record leaves the sequence where it was.
void RecordCheck::issued(std::int64_t seq) {
  // A sequence behind the highest record would hand out a number again.
  if (seq < highest_seq_) {
    fault("sequence: " + std::to_string(seq) + " is behind record " + std::to_string(highest_seq_));
  }
}

void RecordCheck::finish() {
  // Added directly, as fault() would drop this line too: the list is already full whenever
  // something was dropped.
  if (dropped_ > 0) report_.faults.push_back("... and " + std::to_string(dropped_) + " more");
  dropped_ = 0;
}

}  // namespace inv::recman
