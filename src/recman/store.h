// What the record manager asks of the place where records are kept. The
// record manager itself keeps everything a position block knows (its file,
// its current record, the records it has read ahead) and the checks of the
// caller's buffers; a store keeps files of (sequence, key, record) rows in
// (key, sequence) order and the transactions over them.
//
// Keys compare as unsigned bytes, a shorter one first. A sequence numbers a
// file's records in the order they were inserted and is never reused, so
// that records with equal keys keep that order and a deleted record's place
// stays a place to go on from.
//
// A file may keep a text index over one stretch of every record
// (definition().text_offset and text_length): its store writes the index
// with each record in the same transaction, and searches the records by the
// words of their stretch as text_search.h says.
//
// A write that fails for a reason of the disk, the file or the server
// throws platform::Failure with its code; inside a transaction the store has
// undone the whole transaction before it throws. A read that fails returns
// kIoError, or kFileLocked when another process held its lock past the wait,
// but a server that is gone throws on any call; every such
// status (and every failed open) leaves its failure in last_failure().
//
// A call that meets another process's lock waits while the LockWaits it was
// given say so. Inside a transaction every record the transaction reads
// stays as read until it ends: no other process may change it meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "recman/check.h"
#include "recman/record_manager.h"

namespace inv::recman {

using Bytes = std::span<const std::uint8_t>;

// Record lengths travel in a 16-bit data length.
inline constexpr int kLongestRecord = 65535;
inline constexpr int kLongestKey = 255;

// True for a definition some file can have.
inline bool sound_definition(const FileDefinition& d) {
  const bool sound_text =
      (d.text_offset == 0 && d.text_length == 0) ||
      (d.text_length >= 1 && d.text_offset >= 0 && d.text_offset <= d.record_length - d.text_length);
  return d.record_length >= 1 && d.record_length <= kLongestRecord && d.key_length >= 1 &&
         d.key_length <= kLongestKey && d.key_offset >= 0 && d.key_offset <= d.record_length - d.key_length &&
         sound_text;
}

// Takes the rows a store reads, one at a time. A column that holds no bytes
// comes as an empty span, which no record or key of a file has.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // False to stop the read.
  virtual bool take(std::int64_t seq, Bytes key, Bytes record) = 0;
};

// Which record a keyed Get finds.
enum class Find { kFirst, kEqual, kGreaterOrEqual, kLessOrEqual };

// One data file of a store, open for as long as the store keeps it.
class StoredFile {
 public:
  virtual ~StoredFile() = default;

  virtual const FileDefinition& definition() const = 0;

  // Gives sink the one record `which` names (key is ignored for kFirst):
  // kOk, kEndOfFile when there is none, or kIoError.
  virtual Status find(Find which, Bytes key, RowSink& sink) = 0;
  // Gives sink the record with this sequence: kOk, kEndOfFile when there is
  // none (any more), or kIoError.
  virtual Status read(std::int64_t seq, RowSink& sink) = 0;
  // Gives sink up to `count` records after (key, seq) in order: kOk, also
  // when there are none, or kIoError.
  virtual Status read_after(Bytes key, std::int64_t seq, std::size_t count, RowSink& sink) = 0;

  // kOk with the new record's sequence, or kDuplicateKey in a file without
  // duplicates.
  virtual Status insert(Bytes key, Bytes record, std::int64_t& seq) = 0;
  // kOk, or kNoCurrentRecord when no record has that sequence any more.
  virtual Status update(std::int64_t seq, Bytes record) = 0;
  virtual Status remove(std::int64_t seq) = 0;

  // Gives sink the records `search` asks for, from the place and in the
  // order it says, until the sink says stop: all of them, or with words
  // only those whose stretch holds every word (the sink keeps the limit and
  // checks the words once more). The records are read as one transaction
  // sees them. kOk, or kIoError. Words are only asked of a file with a text
  // stretch.
  virtual Status search(const Search& search, RowSink& sink) = 0;

  // Gives the file a text index over `length` bytes at `offset` of every
  // record, built from its records, unless it has that one already: kOk;
  // kInvalidOperation for another stretch or one that does not fit the
  // record; kTransactionError inside a transaction; kAccessDenied when the
  // file may not be changed, in which case it keeps the stretch without an
  // index and searches by reading its records. A build tells `progress` of
  // every record it indexes, when there is one.
  virtual Status index_text(int offset, int length, const IndexProgress& progress) = 0;

  // How many records the file holds, all of them or those with keys from
  // low to high, both included: kOk or kIoError.
  virtual Status count(std::int64_t& records) = 0;
  virtual Status count(Bytes low, Bytes high, std::int64_t& records) = 0;

  // Outside a transaction: hands the pages the file no longer uses back to
  // the file system once they are most of it (after a posting empties a
  // transaction file), all or nothing whatever happens meanwhile. kOk, also
  // when there was little to give back; kTransactionError inside a
  // transaction; kIoError.
  virtual Status give_back_free_pages() = 0;
};

class Store {
 public:
  virtual ~Store() = default;

  // Opens the data file of that bare name; the same file opened again gives
  // the same StoredFile. Returns a status: kFileNotFound, kNotADataFile,
  // kIoError, or kTransactionError when the file cannot be opened inside a
  // transaction.
  virtual Status open(const std::string& name, StoredFile*& file) = 0;
  // Makes a new, empty data file of that bare name. Never overwrites: kOk,
  // kFileExists, kFileNotFound (nowhere to put it), kInvalidOperation (a
  // definition no file can have) or kTransactionError (inside a
  // transaction); a disk or server failure throws and leaves nothing.
  virtual Status create(const std::string& name, const FileDefinition& definition) = 0;
  // Reads a data file's definition without opening it: kOk, kFileNotFound,
  // kNotADataFile or kIoError.
  virtual Status read_definition(const std::string& name, FileDefinition& definition) = 0;
  // Examines a data file through and through, for the data-file utility;
  // far slower than opening it.
  virtual FileReport check(const std::string& name, const CheckProgress& progress = {}) = 0;
  // No position block uses the file any more. The store may keep it (until
  // a transaction ends, or for good) or let it go at once.
  virtual void release(StoredFile& file) = 0;

  // A transaction over every file: kOk; kTransactionError when one is
  // already running (begin) or none is (commit, roll_back); kFileLocked when
  // another process held its lock past the wait (a commit is then undone);
  // kIoError. A commit that fails otherwise throws.
  virtual Status begin() = 0;
  virtual Status commit() = 0;
  virtual Status roll_back() = 0;

  // Writes a copy of every open file into `directory`, each a new data file
  // under the bare name the file was opened by, all as they stood at one
  // moment: what was committed, without the running transaction's own
  // changes. Other writers wait until the copy is made. kOk, kFileExists
  // when a copy's name is taken, kFileNotFound when the directory is
  // missing, kTransactionError when another writer's lock outlasts the wait;
  // a failure of the disk throws.
  virtual Status copy_files(const std::string& directory) = 0;

  // The business's settings lines (each the text of a settings file): true
  // where the store keeps them beside the data files, the database; on the
  // files each is a file of its own that the program reads and writes
  // itself, and the two calls below give kInvalidOperation. Where the store
  // keeps them, copy_files writes them too, as files, from the same moment.
  virtual bool keeps_settings() const = 0;
  // The text kept under that name, or nothing when none is: kOk. A failure
  // of the server throws.
  virtual Status read_setting(const std::string& name, std::optional<std::string>& text) = 0;
  // Under the files' write lock, so that no other station changes the
  // setting meanwhile: in a transaction of its own, or as part of the one
  // running. `change` (which may read the setting) gives the text to keep,
  // or nothing to leave it as it is. kOk; kFileLocked when another station
  // held the lock past the wait (the failure is kept). A failure of the
  // server throws, and its own transaction changes nothing.
  virtual Status change_setting(const std::string& name, const std::function<std::optional<std::string>()>& change) = 0;

  // True while a call of another process waits for a lock of these files:
  // long work that holds them ends its transaction soon.
  virtual bool others_waiting() = 0;
  // After long work has ended a transaction for them: waits, briefly at
  // most, until no other process waits for the files, so that they take
  // their turn before the work begins its next transaction.
  virtual void let_others_in() = 0;
  // A record manager call has ended: whatever it waited for, it waits no
  // more.
  virtual void call_over() = 0;
  // For long work that changes pages all over the files: while on, the
  // pages a transaction changes are held in memory, up to a limit, and
  // written once at its commit instead of a few at a time as memory fills.
  virtual void hold_changed_pages(bool hold) = 0;

  // Whom a call that waits for another process's lock asks whether to go
  // on waiting; never null once set.
  virtual void watch_lock_waits(LockWaits& waits) = 0;
  // The failure behind the last status of the kinds above.
  virtual const platform::Failure& last_failure() const = 0;

  // Undoes a transaction left running and lets every file go.
  virtual void shut_down() = 0;
};

}  // namespace inv::recman
