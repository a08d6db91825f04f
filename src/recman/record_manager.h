// The record manager: keyed files of fixed-length records, reached through
// one call with an operation code, a position block, a data buffer, its
// length, a key buffer and a key number. Status 0 is success.
//
// The records are kept by a store (store.h): by default one SQLite database
// per data file in the working directory (sqlite_store.h). Keys order as
// unsigned bytes, a shorter one first; records with equal keys keep the
// order they were inserted in; a transaction spans every open file and
// commits as a set. A write that fails for a disk reason (disk full, I/O
// error, a read-only or write-protected file) throws platform::Failure with
// its code instead of returning a status: nothing may be lost in silence.
//
// A file may also keep a text index over one stretch of every record (the
// description of an item, the name of a supplier): Search then reads the
// records whose text holds every word asked for, in key order. The index is
// written in the same transaction as the record it follows, so no reader
// ever sees a record without its index entry or an entry without its record.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"

namespace inv::recman {

enum Operation : int {
  kOpen = 0,
  kClose = 1,
  kInsert = 2,
  kUpdate = 3,
  kDelete = 4,
  kGetEqual = 5,
  kGetNext = 6,
  kGetGreaterOrEqual = 9,
  kGetLessOrEqual = 11,
  kGetFirst = 12,
  // Reads the position block's current record again, by its identity rather
  // than its key (in a file with duplicates the very record read before):
  // kKeyNotFound, and no current record, when it has been deleted since.
  kGetCurrent = 18,
  kBeginTransaction = 19,
  kEndTransaction = 20,
  kAbortTransaction = 21,
  kStop = 25,
};

// The status of a call. A type of its own: the failure codes of
// platform::Failure share some of the names with other numbers, and one is
// never taken for the other. Callers test a status against zero.
enum class Status : int {
  kOk = 0,
  kInvalidOperation = 1,
  kIoError = 2,
  kFileNotOpen = 3,
  kKeyNotFound = 4,
  kDuplicateKey = 5,
  kInvalidKeyNumber = 6,
  kNoCurrentRecord = 8,
  kEndOfFile = 9,
  kKeyNotModifiable = 10,  // an Update that would change the record's key
  kFileNotFound = 12,
  kNotLoaded = 20,
  kKeyBufferTooShort = 21,
  kDataBufferTooShort = 22,
  kShortPositionBlock = 23,
  kNotADataFile = 30,
  kTransactionError = 37,
  kAccessDenied = 46,  // a change the file does not allow: it is read-only
  kFileExists = 59,
  kFileLocked = 85,  // another process held the lock past the wait
};
// The names stand in the namespace as well; their type stays Status.
using enum Status;

constexpr int number(Status status) { return static_cast<int>(status); }
constexpr bool operator==(Status status, int value) { return number(status) == value; }
std::ostream& operator<<(std::ostream& out, Status status);

inline constexpr std::size_t kPositionBlockSize = 128;

// The shape of a data file, fixed when it is created.
struct FileDefinition {
  int record_length = 0;
  int key_offset = 0;
  int key_length = 0;
  bool duplicates = false;
  // The stretch of every record a text index covers; no index when the
  // length is 0.
  int text_offset = 0;
  int text_length = 0;
};

// What a Search reads: records in key order from a key on, at most `limit`
// of them, only those whose indexed text contains every word when words are
// given (case aside, anywhere in the text, in any order: text_search.h).
struct Search {
  std::vector<std::uint8_t> from;  // a key; empty: from the first record (the last, backward)
  bool after = false;              // leave out a record whose key is `from` itself
  bool backward = false;           // descending key order
  std::vector<std::string> words;
  std::size_t limit = 0;
};

// Told how far the building of a text index has come: the records indexed
// so far out of all of them, after every record.
using IndexProgress = std::function<void(std::int64_t done, std::int64_t total)>;

class Store;

// How long a call waits for a lock another process holds, unless told.
inline constexpr std::chrono::milliseconds kDefaultLockWait{60'000};

// Told while a call waits for a lock another process holds.
class LockWaits {
 public:
  virtual ~LockWaits() = default;
  // Asked again and again while the wait lasts, with the time waited so far;
  // false gives the wait up, and the call then returns kFileLocked.
  virtual bool keep_waiting(std::chrono::milliseconds waited) = 0;
  // The call that waited has ended (it had its lock, or gave up).
  virtual void wait_over() = 0;
};

class RecordManager {
 public:
  // Over the data files in the working directory: bare file names given to
  // Open are resolved through files.path().
  explicit RecordManager(platform::FileSystem& files);
  explicit RecordManager(std::unique_ptr<Store> store);
  ~RecordManager();
  RecordManager(const RecordManager&) = delete;
  RecordManager& operator=(const RecordManager&) = delete;

  // One call. For Open the key buffer holds the file name, ended by the
  // first blank or NUL, and data_length comes back as the record length. For
  // Insert and Update data_length is the number of bytes to write; for the
  // Get operations it is the buffer size on entry and the record length on
  // return. key_number must be 0.
  //
  // A successful Get or Insert makes its record the current one of the
  // position block and copies the record's key into the key buffer; Update
  // and Delete act on the current record, and Get Next goes on from it (from
  // where it stood, after a Delete). A Get that finds nothing leaves the
  // buffers as they were and the position block without a current record. A
  // write that fails inside a transaction undoes the whole transaction
  // before the failure is thrown.
  Status call(int operation, std::span<std::uint8_t> position_block, std::span<std::uint8_t> data_buffer,
              std::uint16_t& data_length, std::span<std::uint8_t> key_buffer, int key_number);

  // True while a call of another process waits for a lock of the files:
  // long work ends its transaction soon, then calls let_others_in(), which
  // waits briefly for them to take their turn.
  bool others_waiting();
  void let_others_in();
  // For long work that changes pages all over the files: while on, the
  // pages a transaction changes are held in memory (up to 32 MiB a file)
  // and written once at its commit.
  void hold_changed_pages(bool hold);

  // Outside a transaction: hands the pages the file open in the position
  // block no longer uses back to the file system, once they are most of it
  // (after a posting emptied it). Returns a status.
  Status give_back_free_pages(std::span<const std::uint8_t> position_block);

  // Makes a new, empty data file of that bare name where the store keeps
  // its files: a status, as Store::create gives it.
  Status create(const std::string& name, const FileDefinition& definition);
  // Reads the definition of the data file of that bare name without
  // opening it: a status, as Store::read_definition gives it.
  Status read_definition(const std::string& name, FileDefinition& definition);

  // How many records the file open in the position block holds: all of
  // them, or those whose keys lie from `low` to `high`, both included, in
  // the order keys sort (so a key that `high` only begins sorts after it).
  // Leaves the position block as it was. Returns a status.
  Status count(std::span<const std::uint8_t> position_block, std::int64_t& records);
  Status count(std::span<const std::uint8_t> position_block, std::span<const std::uint8_t> low,
               std::span<const std::uint8_t> high, std::int64_t& records);

  // Writes a copy of every open data file into `directory` (which exists),
  // each a new file under the name it was opened by, all as they stood at
  // one moment: what was committed, so that a transaction that is to follow
  // the copy takes it first, before it changes anything. Other stations'
  // writes wait until it is done. Returns kOk, kFileExists when a copy's
  // name is taken, kFileNotFound when the directory is missing, or
  // kTransactionError when another station's lock outlasts the wait; a
  // failure of the disk throws platform::Failure.
  Status back_up(const std::string& directory);

  // The settings lines, where the store keeps them beside the data files
  // (see Store::keeps_settings): false on the files.
  bool keeps_settings() const;
  Status read_setting(const std::string& name, std::optional<std::string>& text);
  Status change_setting(const std::string& name, const std::function<std::optional<std::string>()>& change);

  // Whom a call that waits for another process's lock tells; null: nobody,
  // and every wait is given up after kDefaultLockWait.
  void watch_lock_waits(LockWaits* waits);

  // Why the last call failed, when it returned kIoError, kFileLocked,
  // kFileNotFound or kNotADataFile: the failure code for the general error
  // handling and the file with the reason ("MQINVMAS.DAT: database disk
  // image is malformed").
  const platform::Failure& last_failure() const;

  // Reads the records `search` asks for from the file open in the position
  // block, appending their bytes one record after another to `records`.
  // The block keeps its position and current record. The records are read
  // at one moment, as one transaction sees them. Words need a text stretch
  // (index_text, or one the file was made with): kInvalidOperation without.
  // Returns kOk, also when no record fits; kFileNotOpen; kIoError.
  Status search(std::span<const std::uint8_t> position_block, const Search& search, std::vector<std::uint8_t>& records);

  // Makes sure the file open in the position block has a text index over
  // `length` bytes at `offset` of every record, building it from the
  // records when the file has none (a file made before text indexes
  // existed). kInvalidOperation when the file has an index over other bytes
  // or the stretch does not fit the record; kTransactionError inside a
  // transaction; kAccessDenied when the file may not be changed, in which
  // case Search still looks for words in its records, only slower. A disk
  // failure while it is built throws, and leaves the file as it was. While
  // it is built, `progress` is told of every record indexed.
  Status index_text(std::span<const std::uint8_t> position_block, int offset, int length,
                    const IndexProgress& progress = {});

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes a new, empty data file at path with the given definition. Never
// overwrites: an existing file gives kFileExists and is left as it was.
// Returns a status (kFileNotFound when the directory is missing,
// kInvalidOperation for a definition no file can have); a disk or permission
// failure throws platform::Failure and leaves nothing behind.
Status create_data_file(const std::string& path, const FileDefinition& definition);

// Reads a data file's definition without opening it for the program.
// Returns a status; kNotADataFile when the file is not one of ours.
Status read_definition(const std::string& path, FileDefinition& definition);

}  // namespace inv::recman
