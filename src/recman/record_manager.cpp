#include "recman/record_manager.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "recman/sqlite_store.h"
#include "recman/store.h"
#include "recman/text_search.h"

namespace inv::recman {

std::ostream& operator<<(std::ostream& out, Status status) { return out << number(status); }

namespace {

// Get Next reads the following records in batches: small after a position
// change or a write, doubling while a scan goes on undisturbed.
constexpr std::size_t kFirstBatch = 4;
constexpr std::size_t kLargestBatch = 512;

// What Open leaves in the position block: the manager's token, so that a
// block of another manager or a blank one is not taken for an open file,
// and the slot of the open file with the slot's generation, so that a block
// kept after its Close is not taken for a later Open that reused the slot.
struct Handle {
  std::uint64_t token;
  std::uint32_t slot;
  std::uint32_t generation;
};
constexpr std::size_t kHandleBytes = sizeof(std::uint64_t) + 2 * sizeof(std::uint32_t);

Handle read_handle(std::span<const std::uint8_t> block) {
  Handle handle{};
  std::memcpy(&handle.token, block.data(), sizeof handle.token);
  std::memcpy(&handle.slot, block.data() + 8, sizeof handle.slot);
  std::memcpy(&handle.generation, block.data() + 12, sizeof handle.generation);
  return handle;
}

void write_handle(std::span<std::uint8_t> block, const Handle& handle) {
  std::memcpy(block.data(), &handle.token, sizeof handle.token);
  std::memcpy(block.data() + 8, &handle.slot, sizeof handle.slot);
  std::memcpy(block.data() + 12, &handle.generation, sizeof handle.generation);
}

std::uint64_t make_token() {
  std::random_device random;
  std::uint64_t token = 0;
  // Never the bytes of a block that was blanked or zeroed.
  while (token == 0 || token == 0x2020202020202020ULL) {
    token = static_cast<std::uint64_t>(random()) << 32 | random();
  }
  return token;
}

bool is_known(int operation) {
  switch (operation) {
    case kOpen:
    case kClose:
    case kInsert:
    case kUpdate:
    case kDelete:
    case kGetEqual:
    case kGetNext:
    case kGetGreaterOrEqual:
    case kGetLessOrEqual:
    case kGetFirst:
    case kGetCurrent:
    case kBeginTransaction:
    case kEndTransaction:
    case kAbortTransaction:
    case kStop: return true;
    default: return false;
  }
}

}  // namespace

// One data file as the record manager sees it, shared by every position
// block that opened it.
struct OpenFile {
  StoredFile* stored = nullptr;
  std::string name;  // as it was opened
  FileDefinition definition;
  int users = 0;
  std::uint64_t writes = 0;  // changes made to it through this manager

  std::size_t record_length() const { return static_cast<std::size_t>(definition.record_length); }
  std::size_t key_length() const { return static_cast<std::size_t>(definition.key_length); }
  std::size_t key_offset() const { return static_cast<std::size_t>(definition.key_offset); }
  // True when a row's key and record have the file's lengths; a row that
  // does not is damaged and is never handed out.
  bool fits(Bytes key, Bytes record) const { return key.size() == key_length() && record.size() == record_length(); }
};

// What one open position block knows: the file, the record it stands on
// (key and sequence) and the records read ahead of it.
struct Cursor {
  OpenFile* file = nullptr;
  bool positioned = false;  // Get Next has a place to go on from
  bool current = false;     // Update and Delete have a record to act on
  std::vector<std::uint8_t> key;
  std::int64_t seq = 0;

  // Records after the position: each row is the key then the record bytes.
  std::vector<std::uint8_t> ahead;
  std::vector<std::int64_t> ahead_seq;
  std::size_t ahead_used = 0;
  std::uint64_t ahead_writes = 0;  // the file's write count when they were read
  std::size_t batch = kFirstBatch;

  void forget_ahead() {
    ahead.clear();
    ahead_seq.clear();
    ahead_used = 0;
  }
  void lose_position() {
    positioned = false;
    current = false;
    forget_ahead();
  }
};

// What the store asks while a call waits for another process's lock: the
// watcher's answer, or the default wait. Remembers that the call waited, so
// that the watcher hears when it is over.
class CallWaits final : public LockWaits {
 public:
  bool keep_waiting(std::chrono::milliseconds waited) override {
    waited_ = true;
    return watcher != nullptr ? watcher->keep_waiting(waited) : waited < kDefaultLockWait;
  }
  void wait_over() override {}
  // At the end of every call.
  void call_over() {
    if (waited_ && watcher != nullptr) watcher->wait_over();
    waited_ = false;
  }

  LockWaits* watcher = nullptr;

 private:
  bool waited_ = false;
};

class RecordManager::Impl {
 public:
  explicit Impl(std::unique_ptr<Store> store) : store_(std::move(store)), token_(make_token()) {
    store_->watch_lock_waits(waits_);
  }
  ~Impl() { shut_down(); }

  // One call; a wait it made ends with it, and its failure is kept.
  Status call(int operation, std::span<std::uint8_t> block, std::span<std::uint8_t> data, std::uint16_t& length,
              std::span<std::uint8_t> key, int key_number) {
    if (stopped_) return kNotLoaded;
    const CallOver over{*store_, waits_};
    own_failure_.reset();
    const Status status = dispatch(operation, block, data, length, key, key_number);
    keep_failure(status);
    return status;
  }
  Status create(const std::string& name, const FileDefinition& definition) {
    if (stopped_) return kNotLoaded;
    const CallOver over{*store_, waits_};
    return store_->create(name, definition);
  }
  Status read_definition(const std::string& name, FileDefinition& definition) {
    if (stopped_) return kNotLoaded;
    return store_->read_definition(name, definition);
  }
  // Runs `counting` on the file open in the block (counts, and other calls
  // about the file as a whole): a status.
  template <class Counting>
  Status count(std::span<const std::uint8_t> block, Counting counting) {
    if (stopped_) return kNotLoaded;
    if (block.size() < kPositionBlockSize) return kShortPositionBlock;
    Cursor* cursor = cursor_of(block);
    const CallOver over{*store_, waits_};
    return cursor == nullptr ? kFileNotOpen : counting(*cursor->file->stored);
  }
  Status back_up(const std::string& directory) {
    if (stopped_) return kNotLoaded;
    const CallOver over{*store_, waits_};
    return store_->copy_files(directory);
  }
  bool keeps_settings() const { return !stopped_ && store_->keeps_settings(); }
  Status read_setting(const std::string& name, std::optional<std::string>& text) {
    if (stopped_) return kNotLoaded;
    const CallOver over{*store_, waits_};
    return store_->read_setting(name, text);
  }
  Status change_setting(const std::string& name, const std::function<std::optional<std::string>()>& change) {
    if (stopped_) return kNotLoaded;
    const CallOver over{*store_, waits_};
    own_failure_.reset();
    const Status status = store_->change_setting(name, change);
    keep_failure(status);
    return status;
  }
  bool others_waiting() { return !stopped_ && store_->others_waiting(); }
  void hold_changed_pages(bool hold) {
    if (!stopped_) store_->hold_changed_pages(hold);
  }
  void let_others_in() {
    if (!stopped_) store_->let_others_in();
  }

  void watch_lock_waits(LockWaits* waits) { waits_.watcher = waits; }
  const platform::Failure& last_failure() const { return last_failure_; }

  // Tells the store and the watcher, however a call ends, that it waits for
  // nothing more.
  struct CallOver {
    Store& store;
    CallWaits& waits;
    ~CallOver() {
      store.call_over();
      waits.call_over();
    }
  };

  Status search(std::span<const std::uint8_t> block, const Search& search, std::vector<std::uint8_t>& records);
  Status index_text(std::span<const std::uint8_t> block, int offset, int length, const IndexProgress& progress);

 private:
  Status dispatch(int operation, std::span<std::uint8_t> block, std::span<std::uint8_t> data, std::uint16_t& length,
                  std::span<std::uint8_t> key, int key_number);
  Status open(std::span<std::uint8_t> block, std::uint16_t& length, std::span<const std::uint8_t> key);
  Status close(std::span<std::uint8_t> block);
  Status insert(Cursor& cursor, std::span<const std::uint8_t> data, std::uint16_t length, std::span<std::uint8_t> key);
  Status update(Cursor& cursor, std::span<const std::uint8_t> data, std::uint16_t length);
  Status remove(Cursor& cursor);
  Status get(Cursor& cursor, int operation, std::span<std::uint8_t> data, std::uint16_t& length,
             std::span<std::uint8_t> key);
  Status get_next(Cursor& cursor, std::span<std::uint8_t> data, std::uint16_t& length, std::span<std::uint8_t> key);
  Status get_current(Cursor& cursor, std::span<std::uint8_t> data, std::uint16_t& length, std::span<std::uint8_t> key);
  Status end_transaction();
  Status abort_transaction();

  Cursor* cursor_of(std::span<const std::uint8_t> block);
  OpenFile& file_for(StoredFile& stored, const std::string& name);
  Status read_ahead(Cursor& cursor);
  void shut_down();

  // Runs a write of the store. A store that throws has undone the write, and
  // the transaction it was part of, in every file.
  template <class Write>
  Status written(Write write) {
    try {
      return write();
    } catch (...) {
      forget_all_reads_ahead();
      throw;
    }
  }

  // Records read ahead stay good while nothing changes their file. Changing
  // the record a position block stands on leaves the records after it as
  // they were, so that block's read-ahead survives (posting deletes record
  // after record and reads on); any other change of the file drops it.
  static void changed_current_record(Cursor& cursor) {
    const bool ahead_was_good = cursor.ahead_writes == cursor.file->writes;
    ++cursor.file->writes;
    if (ahead_was_good) cursor.ahead_writes = cursor.file->writes;
  }
  // After a rollback any file may hold what it held before.
  void forget_all_reads_ahead() {
    for (auto& file : open_files_) ++file->writes;
  }

  // A record of the file that is not the file's shape: a failure of the
  // record manager's own finding, not the store's.
  Status damaged(const OpenFile& file) {
    own_failure_ = platform::Failure(platform::kIoError, file.name + ": a damaged record");
    return kIoError;
  }
  void keep_failure(Status status) {
    switch (status) {
      case kIoError:
      case kFileLocked:
      case kFileNotFound:
      case kNotADataFile: last_failure_ = own_failure_ ? *own_failure_ : store_->last_failure(); break;
      default: break;
    }
  }

  std::unique_ptr<Store> store_;
  CallWaits waits_;
  std::optional<platform::Failure> own_failure_;
  platform::Failure last_failure_{platform::kIoError};
  const std::uint64_t token_;
  bool stopped_ = false;
  std::vector<std::unique_ptr<OpenFile>> open_files_;
  std::vector<std::unique_ptr<Cursor>> cursors_;  // by slot
  std::vector<std::uint32_t> generations_;        // by slot
};

namespace {

// The buffer checks every record operation makes before it does anything.
bool buffer_holds_record(const OpenFile& file, std::span<const std::uint8_t> data, std::uint16_t length) {
  return length >= file.record_length() && data.size() >= file.record_length();
}

void return_key(const Cursor& cursor, std::span<std::uint8_t> key) {
  if (key.size() >= cursor.key.size()) std::copy(cursor.key.begin(), cursor.key.end(), key.begin());
}

Find find_of(int operation) {
  switch (operation) {
    case kGetEqual: return Find::kEqual;
    case kGetGreaterOrEqual: return Find::kGreaterOrEqual;
    case kGetLessOrEqual: return Find::kLessOrEqual;
    default: return Find::kFirst;
  }
}

// Takes the one record a Get finds into the caller's buffer and the
// cursor's position.
class FoundRecord final : public RowSink {
 public:
  FoundRecord(Cursor& cursor, std::span<std::uint8_t> data) : cursor_(cursor), data_(data) {}
  bool take(std::int64_t seq, Bytes key, Bytes record) override {
    damaged = !cursor_.file->fits(key, record);
    if (damaged) return false;
    std::memcpy(data_.data(), record.data(), record.size());
    cursor_.key.assign(key.begin(), key.end());
    cursor_.seq = seq;
    return false;
  }
  bool damaged = false;

 private:
  Cursor& cursor_;
  std::span<std::uint8_t> data_;
};

// Appends the records a search finds, up to its limit. Each is checked
// against the words once more, so that a store whose index finds too much
// still hands out only records that hold every word.
class FoundRecords final : public RowSink {
 public:
  FoundRecords(const OpenFile& file, const Search& search, std::vector<std::uint8_t>& records)
      : file_(file),
        definition_(file.stored->definition()),
        words_(fold_words(search.words)),
        limit_(search.limit),
        records_(records) {}
  bool take(std::int64_t, Bytes key, Bytes record) override {
    damaged = !file_.fits(key, record);
    if (damaged) return false;
    if (!words_.empty() && !contains_every(indexed_text(definition_, record), words_)) return true;
    records_.insert(records_.end(), record.begin(), record.end());
    return ++taken_ < limit_;
  }
  bool damaged = false;

 private:
  const OpenFile& file_;
  const FileDefinition& definition_;
  std::vector<std::string> words_;
  std::size_t limit_;
  std::size_t taken_ = 0;
  std::vector<std::uint8_t>& records_;
};

// Appends the records a read ahead finds to the cursor's rows.
class RecordsAhead final : public RowSink {
 public:
  explicit RecordsAhead(Cursor& cursor) : cursor_(cursor) {}
  bool take(std::int64_t seq, Bytes key, Bytes record) override {
    damaged = !cursor_.file->fits(key, record);
    if (damaged) return false;
    cursor_.ahead_seq.push_back(seq);
    cursor_.ahead.insert(cursor_.ahead.end(), key.begin(), key.end());
    cursor_.ahead.insert(cursor_.ahead.end(), record.begin(), record.end());
    return true;
  }
  bool damaged = false;

 private:
  Cursor& cursor_;
};

}  // namespace

Status RecordManager::Impl::dispatch(int operation, std::span<std::uint8_t> block, std::span<std::uint8_t> data,
                                     std::uint16_t& length, std::span<std::uint8_t> key, int key_number) {
  if (block.size() < kPositionBlockSize) return kShortPositionBlock;
  if (!is_known(operation)) return kInvalidOperation;
  switch (operation) {
    case kBeginTransaction: return store_->begin();
    case kEndTransaction: return end_transaction();
    case kAbortTransaction: return abort_transaction();
    case kStop:
      shut_down();
      stopped_ = true;
      return kOk;
    default: break;
  }
  if (key_number != 0) return kInvalidKeyNumber;
  if (operation == kOpen) return open(block, length, key);
  if (operation == kClose) return close(block);

  Cursor* cursor = cursor_of(block);
  if (cursor == nullptr) return kFileNotOpen;
  switch (operation) {
    case kInsert: return insert(*cursor, data, length, key);
    case kUpdate: return update(*cursor, data, length);
    case kDelete: return remove(*cursor);
    case kGetNext: return get_next(*cursor, data, length, key);
    case kGetCurrent: return get_current(*cursor, data, length, key);
    default: return get(*cursor, operation, data, length, key);
  }
}

Cursor* RecordManager::Impl::cursor_of(std::span<const std::uint8_t> block) {
  const Handle handle = read_handle(block);
  if (handle.token != token_ || handle.slot >= cursors_.size()) return nullptr;
  if (!cursors_[handle.slot] || generations_[handle.slot] != handle.generation) return nullptr;
  return cursors_[handle.slot].get();
}

OpenFile& RecordManager::Impl::file_for(StoredFile& stored, const std::string& name) {
  for (const auto& file : open_files_) {
    if (file->stored == &stored) return *file;
  }
  auto file = std::make_unique<OpenFile>();
  file->stored = &stored;
  file->name = name;
  file->definition = stored.definition();
  return *open_files_.emplace_back(std::move(file));
}

Status RecordManager::Impl::open(std::span<std::uint8_t> block, std::uint16_t& length,
                                 std::span<const std::uint8_t> key) {
  if (cursor_of(block) != nullptr) return kInvalidOperation;  // this block has a file open
  const auto end = std::find_if(key.begin(), key.end(), [](std::uint8_t c) { return c == ' ' || c == 0; });
  const std::string name(key.begin(), end);
  if (name.empty()) {
    own_failure_ = platform::Failure(platform::kFileNotFound, "a data file without a name");
    return kFileNotFound;
  }

  StoredFile* stored = nullptr;
  if (const Status status = store_->open(name, stored); status != kOk) return status;
  OpenFile& file = file_for(*stored, name);
  ++file.users;

  auto cursor = std::make_unique<Cursor>();
  cursor->file = &file;
  const auto free_slot = std::find(cursors_.begin(), cursors_.end(), nullptr);
  const auto slot = static_cast<std::uint32_t>(free_slot - cursors_.begin());
  if (free_slot == cursors_.end()) {
    cursors_.push_back(std::move(cursor));
    generations_.push_back(0);
  } else {
    *free_slot = std::move(cursor);
  }
  write_handle(block, {token_, slot, generations_[slot]});
  length = static_cast<std::uint16_t>(file.definition.record_length);
  return kOk;
}

Status RecordManager::Impl::close(std::span<std::uint8_t> block) {
  Cursor* cursor = cursor_of(block);
  if (cursor == nullptr) return kFileNotOpen;
  const Handle handle = read_handle(block);
  OpenFile* file = cursor->file;
  cursors_[handle.slot].reset();
  ++generations_[handle.slot];
  std::fill_n(block.begin(), kHandleBytes, ' ');
  if (--file->users == 0) {
    StoredFile& stored = *file->stored;
    std::erase_if(open_files_, [&](const auto& open_file) { return open_file.get() == file; });
    store_->release(stored);
  }
  return kOk;
}

void RecordManager::Impl::shut_down() {
  cursors_.clear();
  open_files_.clear();
  store_->shut_down();
}

Status RecordManager::Impl::insert(Cursor& cursor, std::span<const std::uint8_t> data, std::uint16_t length,
                                   std::span<std::uint8_t> key) {
  OpenFile& file = *cursor.file;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  const auto record = data.first(file.record_length());
  const auto record_key = record.subspan(file.key_offset(), file.key_length());
  std::int64_t seq = 0;
  const Status status = written([&] { return file.stored->insert(record_key, record, seq); });
  if (status != kOk) return status;
  ++file.writes;
  cursor.key.assign(record_key.begin(), record_key.end());
  cursor.seq = seq;
  cursor.positioned = true;
  cursor.current = true;
  cursor.forget_ahead();
  return_key(cursor, key);
  return kOk;
}

Status RecordManager::Impl::update(Cursor& cursor, std::span<const std::uint8_t> data, std::uint16_t length) {
  const OpenFile& file = *cursor.file;
  if (!cursor.current) return kNoCurrentRecord;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  const auto record = data.first(file.record_length());
  const auto record_key = record.subspan(file.key_offset(), file.key_length());
  // A record keeps its key, so that its place in the file stays where it was read.
  if (!std::equal(record_key.begin(), record_key.end(), cursor.key.begin(), cursor.key.end())) {
    return kKeyNotModifiable;
  }
  const Status status = written([&] { return file.stored->update(cursor.seq, record); });
  changed_current_record(cursor);
  if (status != kOk) cursor.current = false;
  return status;
}

Status RecordManager::Impl::remove(Cursor& cursor) {
  if (!cursor.current) return kNoCurrentRecord;
  const Status status = written([&] { return cursor.file->stored->remove(cursor.seq); });
  changed_current_record(cursor);
  // The position stays on the deleted record's key and sequence, so that
  // Get Next goes on with the record that followed it.
  cursor.current = false;
  return status;
}

Status RecordManager::Impl::get(Cursor& cursor, int operation, std::span<std::uint8_t> data, std::uint16_t& length,
                                std::span<std::uint8_t> key) {
  const OpenFile& file = *cursor.file;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  const Find which = find_of(operation);
  const bool keyed = which != Find::kFirst;
  if (keyed && key.size() < file.key_length()) return kKeyBufferTooShort;
  FoundRecord found(cursor, data);
  const Status status = file.stored->find(which, keyed ? Bytes(key.first(file.key_length())) : Bytes{}, found);
  if (status == kEndOfFile) {
    cursor.lose_position();
    return which == Find::kEqual ? kKeyNotFound : kEndOfFile;
  }
  if (status != kOk) return status;
  if (found.damaged) return damaged(file);
  length = static_cast<std::uint16_t>(file.record_length());
  cursor.positioned = true;
  cursor.current = true;
  cursor.forget_ahead();
  return_key(cursor, key);
  return kOk;
}

Status RecordManager::Impl::get_current(Cursor& cursor, std::span<std::uint8_t> data, std::uint16_t& length,
                                        std::span<std::uint8_t> key) {
  const OpenFile& file = *cursor.file;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  if (!cursor.current) return kNoCurrentRecord;
  // The position and the records read ahead stay: the record is the one
  // the block already stands on.
  const std::int64_t seq = cursor.seq;
  FoundRecord found(cursor, data);
  const Status status = file.stored->read(seq, found);
  if (status == kEndOfFile) {
    cursor.current = false;
    return kKeyNotFound;
  }
  if (status != kOk) return status;
  if (found.damaged) return damaged(file);
  length = static_cast<std::uint16_t>(file.record_length());
  return_key(cursor, key);
  return kOk;
}

Status RecordManager::Impl::read_ahead(Cursor& cursor) {
  const OpenFile& file = *cursor.file;
  cursor.forget_ahead();
  cursor.ahead_writes = file.writes;
  cursor.ahead.reserve(cursor.batch * (file.key_length() + file.record_length()));
  RecordsAhead rows(cursor);
  if (const Status status = file.stored->read_after(cursor.key, cursor.seq, cursor.batch, rows); status != kOk) {
    cursor.forget_ahead();
    return status;
  }
  // Good records before a damaged one are still handed out; the damaged one
  // stops the scan when it is reached.
  if (rows.damaged && cursor.ahead_seq.empty()) return damaged(file);
  return kOk;
}

Status RecordManager::Impl::get_next(Cursor& cursor, std::span<std::uint8_t> data, std::uint16_t& length,
                                     std::span<std::uint8_t> key) {
  const OpenFile& file = *cursor.file;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  if (!cursor.positioned) return kNoCurrentRecord;
  const bool still_valid = cursor.ahead_writes == file.writes;
  if (!still_valid || cursor.ahead_used >= cursor.ahead_seq.size()) {
    const bool ran_out = still_valid && !cursor.ahead_seq.empty();
    cursor.batch = ran_out ? std::min(cursor.batch * 2, kLargestBatch) : kFirstBatch;
    if (const Status status = read_ahead(cursor); status != kOk) return status;
    if (cursor.ahead_seq.empty()) {
      cursor.current = false;
      return kEndOfFile;
    }
  }
  const std::size_t row_size = file.key_length() + file.record_length();
  const std::uint8_t* row = cursor.ahead.data() + cursor.ahead_used * row_size;
  cursor.key.assign(row, row + file.key_length());
  cursor.seq = cursor.ahead_seq[cursor.ahead_used];
  ++cursor.ahead_used;
  std::memcpy(data.data(), row + file.key_length(), file.record_length());
  length = static_cast<std::uint16_t>(file.record_length());
  cursor.current = true;
  return_key(cursor, key);
  return kOk;
}

Status RecordManager::Impl::search(std::span<const std::uint8_t> block, const Search& search,
                                   std::vector<std::uint8_t>& records) {
  if (stopped_) return kNotLoaded;
  if (block.size() < kPositionBlockSize) return kShortPositionBlock;
  Cursor* cursor = cursor_of(block);
  if (cursor == nullptr) return kFileNotOpen;
  const CallOver over{*store_, waits_};
  const OpenFile& file = *cursor->file;
  const bool by_words = !fold_words(search.words).empty();
  if (by_words && file.stored->definition().text_length == 0) return kInvalidOperation;
  if (search.limit == 0) return kOk;
  const std::size_t size_before = records.size();
  FoundRecords found(file, search, records);
  const Status status = file.stored->search(search, found);
  if (status == kOk && !found.damaged) return kOk;
  records.resize(size_before);
  return status != kOk ? status : kIoError;
}

Status RecordManager::Impl::index_text(std::span<const std::uint8_t> block, int offset, int length,
                                       const IndexProgress& progress) {
  if (stopped_) return kNotLoaded;
  if (block.size() < kPositionBlockSize) return kShortPositionBlock;
  Cursor* cursor = cursor_of(block);
  if (cursor == nullptr) return kFileNotOpen;
  const CallOver over{*store_, waits_};
  OpenFile& file = *cursor->file;
  const Status status = written([&] { return file.stored->index_text(offset, length, progress); });
  file.definition = file.stored->definition();
  return status;
}

Status RecordManager::Impl::end_transaction() {
  const Status status = written([&] { return store_->commit(); });
  // A commit that could not be had has been undone.
  if (status == kFileLocked) forget_all_reads_ahead();
  return status;
}

Status RecordManager::Impl::abort_transaction() {
  const Status status = written([&] { return store_->roll_back(); });
  if (status == kOk) forget_all_reads_ahead();
  return status;
}

RecordManager::RecordManager(platform::FileSystem& files) : RecordManager(make_sqlite_store(files)) {}
RecordManager::RecordManager(std::unique_ptr<Store> store) : impl_(std::make_unique<Impl>(std::move(store))) {}
RecordManager::~RecordManager() = default;

Status RecordManager::give_back_free_pages(std::span<const std::uint8_t> position_block) {
  return impl_->count(position_block, [](StoredFile& file) { return file.give_back_free_pages(); });
}

bool RecordManager::others_waiting() { return impl_->others_waiting(); }
void RecordManager::watch_lock_waits(LockWaits* waits) { impl_->watch_lock_waits(waits); }
const platform::Failure& RecordManager::last_failure() const { return impl_->last_failure(); }
void RecordManager::hold_changed_pages(bool hold) { impl_->hold_changed_pages(hold); }
void RecordManager::let_others_in() { impl_->let_others_in(); }
Status RecordManager::create(const std::string& name, const FileDefinition& definition) {
  return impl_->create(name, definition);
}
Status RecordManager::read_definition(const std::string& name, FileDefinition& definition) {
  return impl_->read_definition(name, definition);
}

Status RecordManager::count(std::span<const std::uint8_t> position_block, std::int64_t& records) {
  return impl_->count(position_block, [&](StoredFile& file) { return file.count(records); });
}

Status RecordManager::count(std::span<const std::uint8_t> position_block, std::span<const std::uint8_t> low,
                            std::span<const std::uint8_t> high, std::int64_t& records) {
  return impl_->count(position_block, [&](StoredFile& file) { return file.count(low, high, records); });
}

Status RecordManager::back_up(const std::string& directory) { return impl_->back_up(directory); }
bool RecordManager::keeps_settings() const { return impl_->keeps_settings(); }
Status RecordManager::read_setting(const std::string& name, std::optional<std::string>& text) {
  return impl_->read_setting(name, text);
}
Status RecordManager::change_setting(const std::string& name,
                                     const std::function<std::optional<std::string>()>& change) {
  return impl_->change_setting(name, change);
}

Status RecordManager::search(std::span<const std::uint8_t> position_block, const Search& search,
                             std::vector<std::uint8_t>& records) {
  return impl_->search(position_block, search, records);
}

Status RecordManager::index_text(std::span<const std::uint8_t> position_block, int offset, int length,
                                 const IndexProgress& progress) {
  return impl_->index_text(position_block, offset, length, progress);
}

Status RecordManager::call(int operation, std::span<std::uint8_t> position_block, std::span<std::uint8_t> data_buffer,
                           std::uint16_t& data_length, std::span<std::uint8_t> key_buffer, int key_number) {
  return impl_->call(operation, position_block, data_buffer, data_length, key_buffer, key_number);
}

}  // namespace inv::recman
