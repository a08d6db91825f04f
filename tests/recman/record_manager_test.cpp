// The record operations: key order, duplicates, the Get family, Update and
// Delete with their position rules, statuses of misuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recman/check.h"
#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// memcmp compares bytes as unsigned, so 0x80 sorts after "z". When one string begins the other,
// the shorter comes first; keys filled to one width never reach that rule unless they are equal.
bool unsigned_less(const std::string& a, const std::string& b) {
  const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return order != 0 ? order < 0 : a.size() < b.size();
}

// The name becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
struct OrderCase {
  const char* name;
  FileDefinition definition;
};

class KeyOrderTest : public RecmanTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(KeyOrderTest, VisitsKeysInUnsignedByteOrder) {
  const FileDefinition definition = GetParam().definition;
  const auto width = static_cast<std::size_t>(definition.key_length);
  // Blanks, digits, capitals, small letters, a NUL below the blank and
  // bytes above 127 that a signed comparison would put first.
  std::vector<std::string> keys = {"zzzzz",
                                   "A",
                                   "",
                                   "00001",
                                   std::string("\x80", 1),
                                   "a",
                                   "9ZZZZ",
                                   std::string("\xFF\xFF\xFF\xFF\xFF", 5),
                                   "AB",
                                   std::string("\0", 1),
                                   "0",
                                   std::string("\xE9t", 2),
                                   "Z",
                                   "   1"};
  // This cuts as well as fills. At the width of 4 in kInnerKey, "00001" becomes "0000" and "0"
  // becomes "0" with three blanks. The keys must stay distinct at either width, or the unique
  // files would refuse an insert.
  for (auto& key : keys) key.resize(width, ' ');
  Block& file = make_open("ORDER.DAT", definition);
  for (const auto& key : keys) ASSERT_EQ(file.insert(make_record(definition, key, "payload")), kOk);

  // The expected order comes from sorting the keys here, not from the order of insertion, which is
  // deliberately mixed.
  std::vector<std::string> expected = keys;
  std::sort(expected.begin(), expected.end(), unsigned_less);
  EXPECT_THAT(scan_keys(file), ElementsAreArray(expected));

  // Every record comes back whole, its key in the key buffer.
  ASSERT_EQ(file.call(kGetFirst), kOk);
  // The first key is the one that begins with a NUL, so this also shows that a zero byte ends
  // neither the key nor the record on its way through the buffers.
  EXPECT_EQ(file.record(), make_record(definition, expected.front(), "payload"));
  EXPECT_EQ(std::string(file.key.begin(), file.key.end()), expected.front());
  EXPECT_EQ(file.length, definition.record_length);
}

INSTANTIATE_TEST_SUITE_P(Files, KeyOrderTest,
                         ::testing::Values(OrderCase{"Unique", kUnique}, OrderCase{"Duplicates", kDuplicates},
                                           OrderCase{"KeyInsideRecord", kInnerKey}),
                         [](const auto& test) { return test.param.name; });

// For a status other than kOk, found and next are left out of the initializer and are null. With
// kOk, a null next means that Get Next must report the end of the file.
struct GetCase {
  int operation;
  const char* search;
  Status status;
  const char* found;  // key found, then the key Get Next goes on to
  const char* next;
};

class GetTest : public RecmanTest, public ::testing::WithParamInterface<FileDefinition> {};

TEST_P(GetTest, FindsAtBetweenAndBeyondKeys) {
  const FileDefinition definition = GetParam();
  // The file holds B, D and F, so A lies below the keys, C in a gap and G above them. "D" and "D
  // " are the same search because Block::get fills the key with blanks.
  const std::vector<GetCase> cases = {
      {kGetEqual, "D", kOk, "D    ", "F    "},
      {kGetEqual, "D    ", kOk, "D    ", "F    "},
      {kGetEqual, "C", kKeyNotFound},
      {kGetEqual, "", kKeyNotFound},
      {kGetGreaterOrEqual, "", kOk, "B    ", "D    "},
      {kGetGreaterOrEqual, "A", kOk, "B    ", "D    "},
      {kGetGreaterOrEqual, "C", kOk, "D    ", "F    "},
      {kGetGreaterOrEqual, "F", kOk, "F    ", nullptr},
      {kGetGreaterOrEqual, "G", kEndOfFile},
      {kGetLessOrEqual, "A", kEndOfFile},
      {kGetLessOrEqual, "C", kOk, "B    ", "D    "},
      {kGetLessOrEqual, "F", kOk, "F    ", nullptr},
      {kGetLessOrEqual, "zzzzz", kOk, "F    ", nullptr},
      {kGetFirst, "", kOk, "B    ", "D    "},
  };
  Block& file = make_open("GET.DAT", definition);
  // The keys go in out of order, so a file that kept insertion order would fail. Each record
  // carries its own letter as payload, which the check on the found record uses.
  for (const char* key : {"F", "B", "D"}) ASSERT_EQ(file.insert(make_record(definition, key, key)), kOk);

  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.operation) + " '" + c.search + "'");
    // The buffer is filled again for each case, so that a Get that fails can be shown to have
    // written nothing, rather than leaving the record of the case before.
    const std::string sentinel(static_cast<std::size_t>(definition.record_length), '#');
    file.data.assign(sentinel.begin(), sentinel.end());
    file.length = static_cast<std::uint16_t>(definition.record_length);
    ASSERT_EQ(file.get(c.operation, c.search), c.status);
    if (c.status != kOk) {
      // The buffer is left as it was, and nothing is current.
      EXPECT_EQ(file.record(), sentinel);
      // A successful case before this one left a current record. A failed Get must drop it, or the
      // Update and Delete below would act on a record the caller did not ask for.
      EXPECT_EQ(file.call(kGetNext), kNoCurrentRecord);
      EXPECT_EQ(file.update(sentinel), kNoCurrentRecord);
      EXPECT_EQ(file.call(kDelete), kNoCurrentRecord);
      continue;
    }
    EXPECT_EQ(file.record(), make_record(definition, c.found, std::string(1, c.found[0])));
    if (c.next == nullptr) {
      // The second call shows that the end is lasting: Get Next neither starts again at the first
      // record nor loses its position and answers kNoCurrentRecord.
      EXPECT_EQ(file.call(kGetNext), kEndOfFile);
      EXPECT_EQ(file.call(kGetNext), kEndOfFile);
    } else {
      ASSERT_EQ(file.call(kGetNext), kOk);
      EXPECT_EQ(file.record_key(), c.next);
    }
  }
  // The refused Updates and Deletes above must have left the three records in place.
  EXPECT_THAT(scan_keys(file), ElementsAre("B    ", "D    ", "F    "));
}

INSTANTIATE_TEST_SUITE_P(Files, GetTest, ::testing::Values(kUnique, kDuplicates),
                         [](const auto& test) { return test.param.duplicates ? "Duplicates" : "Unique"; });

class DuplicatesTest : public RecmanTest {
 protected:
  // The first letter is the key and the whole text the payload, so "B3" is stored under "B" and
  // its digit tells when it went in. ASSERT_EQ can be used here because SetUp returns nothing.
  void SetUp() override {
    for (const char* record : {"B1", "A2", "B3", "C4", "B5"}) {
      ASSERT_EQ(file.insert(make_record(kDuplicates, std::string(1, record[0]), record)), kOk);
    }
  }
  std::vector<std::string> payloads() {
    std::vector<std::string> result;
    // The payload starts right after the five-byte key at the front of the record.
    for (const auto& record : scan(file)) result.push_back(record.substr(5, 2));
    return result;
  }
  // This initializer runs after the base class is built, so the manager exists, and before SetUp,
  // which inserts through the reference.
  Block& file = make_open("SALES.DAT", kDuplicates);
};

TEST_F(DuplicatesTest, EqualKeysKeepInsertionOrder) {
  EXPECT_THAT(payloads(), ElementsAre("A2", "B1", "B3", "B5", "C4"));

  const struct {
    int operation;
    const char* payload;
    const char* next;
  } cases[] = {
      {kGetEqual, "B1", "B3"},
      {kGetGreaterOrEqual, "B1", "B3"},
      {kGetLessOrEqual, "B5", "C4"},  // the last record not above the key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    // An equal or greater search lands on the first of the three B's, so Get Next gives B3. A less
    // or equal search lands on the last, so Get Next leaves the B's altogether.
    ASSERT_EQ(file.get(c.operation, "B"), kOk);
    EXPECT_EQ(file.record().substr(5, 2), c.payload);
    ASSERT_EQ(file.call(kGetNext), kOk);
    EXPECT_EQ(file.record().substr(5, 2), c.next);
  }
}

TEST_F(DuplicatesTest, DeletedRecordsNumberIsNeverReused) {
  ASSERT_EQ(file.get(kGetEqual, "B"), kOk);
  ASSERT_EQ(file.call(kGetNext), kOk);
  ASSERT_EQ(file.call(kDelete), kOk);  // B3
  // The block has no current record after the Delete but still knows its place, so Get Next goes
  // on to B5 instead of starting the B's again.
  ASSERT_EQ(file.call(kGetNext), kOk);
  EXPECT_EQ(file.record().substr(5, 2), "B5");
  // B5 is found because less or equal takes the last of the equal keys. The call uses the key that
  // Get Next left in the buffer; get() would fill it anew.
  ASSERT_EQ(file.call(kGetLessOrEqual), kOk);  // key buffer holds "B    "
  ASSERT_EQ(file.call(kDelete), kOk);          // B5, the last of the B's
  // B5 was the last record inserted, so its number was the highest given out when it was deleted.
  // B6 must still sort after B1 among the equal keys.
  ASSERT_EQ(file.insert(make_record(kDuplicates, "B", "B6")), kOk);
  EXPECT_THAT(payloads(), ElementsAre("A2", "B1", "B6", "C4"));
}

// Counting gives what a scan between the same keys would visit, and moves
// nothing: the next Get Next goes on from where the block stood.
TEST_F(DuplicatesTest, CountsAllRecordsOrThoseBetweenTwoKeys) {
  // Unlike Block::get, this adds no blanks, so a bound can be shorter than the file's key and is
  // compared as it stands.
  const auto key = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  // No count can be -1, so a call that returns kOk without setting the result is noticed.
  std::int64_t records = -1;
  ASSERT_EQ(file.get(kGetEqual, "B"), kOk);
  ASSERT_EQ(manager.count(file.position, records), kOk);
  EXPECT_EQ(records, 5);
  // Both bounds are included: from "B    " to itself gives the three B's. A short upper bound
  // leaves out the padded key that it begins, so up to "C" still gives 3 and not 4. A low bound
  // above the high one gives 0 and kOk, not an error.
  const struct {
    const char* low;
    const char* high;
    std::int64_t records;
  } cases[] = {
      {"B    ", "B    ", 3}, {"A    ", "C    ", 5}, {"B    ", "B", 0},  // "B    " sorts after "B", which only begins it
      {"B    ", "C", 3},     {"C    ", "B    ", 0}, {"", "ZZZZZ", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.low) + " to " + c.high);
    ASSERT_EQ(manager.count(file.position, key(c.low), key(c.high), records), kOk);
    EXPECT_EQ(records, c.records);
  }
  // The block stood on B1 before the counts, so B3 shows that none of them moved it. Deleting B3
  // then takes the total from 5 to 4.
  ASSERT_EQ(file.call(kGetNext), kOk);
  EXPECT_EQ(file.record().substr(5, 2), "B3");
  ASSERT_EQ(file.call(kDelete), kOk);
  ASSERT_EQ(manager.count(file.position, records), kOk);
  EXPECT_EQ(records, 4);

  Block& closed = block(kDuplicates);
  EXPECT_EQ(manager.count(closed.position, records), kFileNotOpen);
  // This block is not open either, yet the short size is what gets reported: the size is checked
  // before the contents.
  EXPECT_EQ(manager.count(std::span(closed.position).first(20), records), kShortPositionBlock);
}

// A file emptied by a posting gives its pages back: it shrinks to the
// size of what it still holds, keeps those records in their order and goes
// on numbering after the highest number it issued. A file that is mostly in
// use, or one inside a transaction, is left as it is.
TEST_F(SqliteFileTest, AFileMostlyFreeGivesItsPagesBackAndKeepsWhatItHolds) {
  Block& sales = make_open("SALES.DAT", kDuplicates);
  // The size is read afresh from the file at each call, so it shows what has reached the disk and
  // not what a connection still holds.
  const auto bytes = [&] { return read_bytes(dir.file("SALES.DAT")).size(); };
  const std::size_t empty = bytes();
  ASSERT_EQ(sales.call(kBeginTransaction), kOk);
  // The keys run from S0 to S49 with 60 records each, so the file has long runs of equal keys to
  // keep in order.
  for (int n = 0; n < 3000; ++n) ASSERT_EQ(sales.insert(make_record(kDuplicates, "S" + std::to_string(n % 50))), kOk);
  ASSERT_EQ(sales.call(kEndTransaction), kOk);
  const std::size_t full = bytes();
  // The later limit of twice the empty size means something only if the full file is well above
  // it.
  ASSERT_GT(full, 5 * empty);
  EXPECT_EQ(manager.give_back_free_pages(sales.position), kOk);
  EXPECT_EQ(bytes(), full) << "nothing is free yet";

  // As a posting does: each record read is deleted, all but the last three.
  ASSERT_EQ(sales.call(kBeginTransaction), kOk);
  Status status = sales.call(kGetFirst);
  // 2997 Deletes leave the last three in key order. "S9" sorts after "S49", so these three all
  // have the key S9, the key of the record inserted later. The final Get Next stands on the first
  // of them.
  for (int n = 0; n < 2997 && status == kOk; ++n) {
    ASSERT_EQ(sales.call(kDelete), kOk);
    status = sales.call(kGetNext);
  }
  // The pages are free by now, but the transaction is still open, so the call must be refused and
  // not put off.
  EXPECT_EQ(manager.give_back_free_pages(sales.position), kTransactionError);
  ASSERT_EQ(sales.call(kEndTransaction), kOk);
  // The scan is kept for comparison, since the records and the order of equal keys must be the
  // same after the file shrinks.
  const std::vector<std::string> left = scan(sales);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(manager.give_back_free_pages(sales.position), kOk);
  EXPECT_LT(bytes(), 2 * empty);
  EXPECT_EQ(scan(sales), left);
  // The new record shares its key with the three survivors, so its number must not clash with
  // theirs after the file has been rewritten.
  ASSERT_EQ(sales.insert(make_record(kDuplicates, "S9", "after")), kOk);
  ASSERT_EQ(sales.close(), kOk);
  // The file is closed before the check reads it by path. Three survivors and the new record make
  // 4.
  const FileReport report = check_data_file(dir.file("SALES.DAT"));
  EXPECT_THAT(report.faults, IsEmpty());
  EXPECT_EQ(report.records, 4);
}

TEST_F(RecmanTest, UniqueFileRefusesSecondRecordWithAKey) {
  Block& file = make_open("ITEMS.DAT", kUnique);
  ASSERT_EQ(file.insert(make_record(kUnique, "K1", "first")), kOk);
  EXPECT_EQ(file.insert(make_record(kUnique, "K1", "second")), kDuplicateKey);
  // make_record fills "K1" with blanks to the key's width, so both spellings give the same key
  // bytes. The scan below shows that a refused insert does not replace the first record either.
  EXPECT_EQ(file.insert(make_record(kUnique, "K1   ", "third")), kDuplicateKey);
  EXPECT_THAT(scan(file), ElementsAre(make_record(kUnique, "K1", "first")));
}

class DeleteWhileScanningTest : public RecmanTest, public ::testing::WithParamInterface<FileDefinition> {
 protected:
  // 60 records: 20 keys, three records to a key where duplicates are allowed;
  // more than any one read-ahead holds.
  std::vector<std::string> fill(Block& file) {
    std::vector<std::string> records;
    const int per_key = GetParam().duplicates ? 3 : 1;
    for (int n = 0; n < 60 / per_key; ++n) {
      for (int copy = 0; copy < per_key; ++copy) {
        // Starting at 100 keeps the keys at one width, so the order of insertion is also key order
        // and the returned list can be compared directly with a scan.
        const std::string key = "K" + std::to_string(100 + n);
        records.push_back(make_record(GetParam(), key, std::to_string(copy)));
        // The function returns a value, so the fatal ASSERT_EQ cannot be used here.
        EXPECT_EQ(file.insert(records.back()), kOk);
      }
    }
    return records;
  }
};

TEST_P(DeleteWhileScanningTest, PostingLoopEmptiesTheFile) {
  Block& file = make_open("POST.DAT", GetParam());
  const std::vector<std::string> records = fill(file);
  std::vector<std::string> visited;
  // Delete takes away the record that Get Next would start from, so the walk relies on the block
  // remembering the place. With three records to a key, that place must tell equal keys apart, or
  // the rest of the B-like group would be skipped or read twice.
  for (Status status = file.call(kGetFirst); status == kOk; status = file.call(kGetNext)) {
    visited.push_back(file.record());
    ASSERT_EQ(file.call(kDelete), kOk);
    // A second Delete must not reach the following record, and must not disturb the place from
    // which Get Next goes on.
    EXPECT_EQ(file.call(kDelete), kNoCurrentRecord);
  }
  EXPECT_EQ(visited, records);
  EXPECT_EQ(file.call(kGetFirst), kEndOfFile);
}

TEST_P(DeleteWhileScanningTest, GetNextAfterDeleteReturnsTheFollowingRecord) {
  Block& file = make_open("POST.DAT", GetParam());
  const std::vector<std::string> records = fill(file);
  std::vector<std::string> kept;
  int index = 0;
  // The index counts the records visited. Since records 0, 2, 4 and so on are deleted, a Get Next
  // that skipped one after a Delete would break the comparison at the very next step.
  for (Status status = file.call(kGetFirst); status == kOk; status = file.call(kGetNext), ++index) {
    ASSERT_EQ(file.record(), records[static_cast<std::size_t>(index)]);
    if (index % 2 == 0) {
      ASSERT_EQ(file.call(kDelete), kOk);
    } else {
      kept.push_back(file.record());
    }
  }
  // The loop also ends on an error, so the count proves that it reached the end. 30 of the 60
  // records are kept.
  EXPECT_EQ(index, 60);
  EXPECT_EQ(scan(file), kept);
}

INSTANTIATE_TEST_SUITE_P(Files, DeleteWhileScanningTest, ::testing::Values(kUnique, kDuplicates),
                         [](const auto& test) { return test.param.duplicates ? "Duplicates" : "Unique"; });

std::string binary_record(std::string_view key) {
  std::string record = make_record(kUnique, key);
  // After the key the bytes fall by 13 each: 191 at offset 5, 178 at 6, down to 22 at 18. The last
  // byte is then set to zero. Values above 127 and a closing NUL show damage from treating a
  // record as text.
  for (std::size_t i = 5; i < record.size(); ++i) record[i] = static_cast<char>(0x100 - 13 * i);
  record[19] = '\0';
  return record;
}

TEST_F(RecmanTest, UpdateWritesTheBufferAndKeepsEveryOtherByte) {
  Block& file = make_open("UPD.DAT", kUnique);
  for (const char* key : {"A", "B", "C"}) ASSERT_EQ(file.insert(binary_record(key)), kOk);

  ASSERT_EQ(file.get(kGetEqual, "B"), kOk);
  std::string changed = file.record();
  ASSERT_EQ(changed, binary_record("B"));
  // Three bytes replace three, at offsets 8 to 10, so the length stays 20 and the key is
  // untouched.
  changed.replace(8, 3, "xyz");
  ASSERT_EQ(file.update(changed), kOk);

  // A second block has buffers of its own, so what it reads comes through the manager and not from
  // what the first block still holds.
  Block& other = block(kUnique);
  ASSERT_EQ(other.open("UPD.DAT"), kOk);
  EXPECT_THAT(scan(other), ElementsAre(binary_record("A"), changed, binary_record("C")));
  // The position stays: Get Next after Update goes on from it.
  ASSERT_EQ(file.call(kGetNext), kOk);
  EXPECT_EQ(file.record(), binary_record("C"));
}

TEST_F(RecmanTest, UpdateRefusesWhatItCannotDo) {
  Block& file = make_open("UPD.DAT", kUnique);
  // The file is open but nothing has been read or inserted, so there is no record to update.
  ASSERT_EQ(file.update(binary_record("A")), kNoCurrentRecord);
  ASSERT_EQ(file.insert(binary_record("A")), kOk);
  ASSERT_EQ(file.insert(binary_record("B")), kOk);
  // Right after an Insert its record is the current one.
  std::string changed = binary_record("B");
  changed[10] = 'i';
  ASSERT_EQ(file.update(changed), kOk);

  // B stays current through the three cases, as a refused Update does not drop the position.
  // Changing the key to A, which exists, gives the same status as changing it to Q: the key is
  // refused as changed, not as a duplicate.
  const struct {
    const char* name;
    std::string record;
    std::uint16_t length;
    Status status;
  } cases[] = {
      {"key changed", binary_record("Q"), 20, kKeyNotModifiable},
      {"key changed to another record's", binary_record("A"), 20, kKeyNotModifiable},
      {"data length short of the record", changed, 19, kDataBufferTooShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffers are set by hand because update() takes the length from the record's size and
    // could not say 19 for a 20-byte buffer.
    file.data.assign(c.record.begin(), c.record.end());
    file.length = c.length;
    EXPECT_EQ(file.call(kUpdate), c.status);
  }
  Block& other = block(kUnique);
  ASSERT_EQ(other.open("UPD.DAT"), kOk);
  EXPECT_THAT(scan(other), ElementsAre(binary_record("A"), changed));
}

TEST_F(RecmanTest, GetIntoShortBufferChangesNothing) {
  Block& file = make_open("SHORT.DAT", kUnique);
  ASSERT_EQ(file.insert(make_record(kUnique, "A")), kOk);
  file.data.assign(20, '#');
  // Either limit alone is enough to refuse: 19 bytes of buffer with a length of 20, or 20 bytes
  // with a length of 19.
  const struct {
    const char* name;
    std::size_t buffer;
    std::uint16_t length;
  } cases[] = {{"short buffer", 19, 20}, {"short data length", 20, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> data(c.buffer, '#');
    std::uint16_t length = c.length;
    // The position and key are the block's own, but the data buffer and length are local, so the
    // two sizes can disagree. The refused Get must leave both as they were.
    EXPECT_EQ(manager.call(kGetFirst, file.position, data, length, file.key, 0), kDataBufferTooShort);
    EXPECT_EQ(data, std::vector<std::uint8_t>(c.buffer, '#'));
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(manager.call(kInsert, file.position, data, length, file.key, 0), kDataBufferTooShort);
  }
  // The key is five bytes wide, so four are too few. In each of the three calls the other
  // arguments are full-sized, so only one thing is wrong at a time.
  std::vector<std::uint8_t> short_key(4, 'A');
  EXPECT_EQ(manager.call(kGetEqual, file.position, file.data, file.length, short_key, 0), kKeyBufferTooShort);
  EXPECT_EQ(manager.call(kGetFirst, file.position, file.data, file.length, file.key, 1), kInvalidKeyNumber);
  EXPECT_EQ(manager.call(7, file.position, file.data, file.length, file.key, 0), kInvalidOperation);
  EXPECT_THAT(scan(file), ElementsAre(make_record(kUnique, "A")));
}

// The two misuse tests that follow walk this list, so an operation missing from it is not covered
// by them.
const int kEveryOperation[] = {kOpen,
                               kClose,
                               kInsert,
                               kUpdate,
                               kDelete,
                               kGetEqual,
                               kGetNext,
                               kGetGreaterOrEqual,
                               kGetLessOrEqual,
                               kGetFirst,
                               kBeginTransaction,
                               kEndTransaction,
                               kAbortTransaction,
                               kStop};

TEST_F(RecmanTest, ShortPositionBlockIsRefusedWithNoEffect) {
  Block& file = make_open("PB.DAT", kUnique);
  ASSERT_EQ(file.insert(make_record(kUnique, "A")), kOk);
  // This puts the block on the only record. Get Next after the loop then gives kEndOfFile; a lost
  // position would give kNoCurrentRecord.
  ASSERT_EQ(file.call(kGetFirst), kOk);
  make("OTHER.DAT", kUnique);
  for (int operation : kEveryOperation) {
    SCOPED_TRACE(operation);
    // Update gets the current key and other operations a new one, so an Update or Insert that went
    // through would change the file and show in the scan below.
    const std::string record = make_record(kUnique, operation == kUpdate ? "A" : "N", "new");
    file.data.assign(record.begin(), record.end());
    std::vector<std::uint8_t> name = {'O', 'T', 'H', 'E', 'R', '.', 'D', 'A', 'T'};
    // The span covers the open block itself, one byte short, so only its size can be the cause of
    // the refusal.
    std::span<std::uint8_t> short_block(file.position.data(), kPositionBlockSize - 1);
    EXPECT_EQ(manager.call(operation, short_block, file.data, file.length, operation == kOpen ? name : file.key, 0),
              kShortPositionBlock);
  }
  // Nothing was written, closed, stopped or opened, and the position held.
  ASSERT_EQ(file.call(kGetNext), kEndOfFile);
  EXPECT_THAT(scan(file), ElementsAre(make_record(kUnique, "A")));
  // The refused Begin must not have started a transaction, so there is none to end.
  EXPECT_EQ(file.call(kEndTransaction), kTransactionError);
}

TEST_F(RecmanTest, EveryCallAfterStopIsNotLoaded) {
  Block& file = make_open("STOP.DAT", kUnique);
  ASSERT_EQ(file.insert(make_record(kUnique, "A")), kOk);
  ASSERT_EQ(file.call(kStop), kOk);
  for (int operation : kEveryOperation) {
    SCOPED_TRACE(operation);
    // Stop is for the whole manager and not for one block: a second Stop, an Open and the Open in
    // a fresh block below get the same answer.
    EXPECT_EQ(file.call(operation), kNotLoaded);
  }
  Block& fresh = block(kUnique);
  EXPECT_EQ(fresh.open("STOP.DAT"), kNotLoaded);
  // The file itself was closed properly and still holds the record.
  RecordManager another(connect());
  // The block holds a reference to its manager, so it is declared after it and goes first.
  Block reopened(another, kUnique);
  ASSERT_EQ(reopened.open("STOP.DAT"), kOk);
  EXPECT_THAT(scan(reopened), ElementsAre(make_record(kUnique, "A")));
}

TEST_F(RecmanTest, PositionBlockMustHoldAnOpenFile) {
  make("PB.DAT", kUnique);
  Block& never = block(kUnique);
  EXPECT_EQ(never.close(), kFileNotOpen);
  EXPECT_EQ(never.call(kGetFirst), kFileNotOpen);
  EXPECT_EQ(never.insert(make_record(kUnique, "A")), kFileNotOpen);

  Block& first = block(kUnique);
  ASSERT_EQ(first.open("PB.DAT"), kOk);
  EXPECT_EQ(first.length, 20);
  EXPECT_EQ(first.open("PB.DAT"), kInvalidOperation);  // already holds an open file
  // The bytes are copied while the file is open, to be put back after the close as a program with
  // an old copy of its block might do.
  const auto kept = first.position;
  ASSERT_EQ(first.close(), kOk);
  EXPECT_EQ(first.close(), kFileNotOpen);
  // A copy of the closed block does not reach a later open file in its place.
  Block& second = block(kUnique);
  ASSERT_EQ(second.open("PB.DAT"), kOk);
  // The same file is open again in the second block, so the old bytes would seem to fit. They must
  // still be refused, or one block could move or write through another's opening.
  first.position = kept;
  EXPECT_EQ(first.call(kGetFirst), kFileNotOpen);
  EXPECT_EQ(first.insert(make_record(kUnique, "A")), kFileNotOpen);
  // Nor does the block of another manager.
  RecordManager another(connect());
  Block foreign(another, kUnique);
  // An exact copy of a valid block means nothing to a manager that did not open it.
  foreign.position = second.position;
  EXPECT_EQ(foreign.call(kGetFirst), kFileNotOpen);
  // The second block still works, and the empty file shows that the refused insert wrote nothing.
  EXPECT_EQ(second.call(kGetFirst), kEndOfFile);
}

TEST_F(RecmanTest, FileOpenedTwiceIsOneFile) {
  make("SHARED.DAT", kDuplicates);
  Block& one = block(kDuplicates);
  Block& two = block(kDuplicates);
  ASSERT_EQ(one.open("SHARED.DAT"), kOk);
  ASSERT_EQ(two.open("./SHARED.DAT   "), kOk);  // another spelling, ended by blanks
  ASSERT_EQ(one.insert(make_record(kDuplicates, "A", "1")), kOk);
  // The two inserts come through different blocks but share one order among equal keys, so "2"
  // follows "1".
  ASSERT_EQ(two.insert(make_record(kDuplicates, "A", "2")), kOk);
  // Each block keeps a position of its own.
  ASSERT_EQ(one.call(kGetFirst), kOk);
  // The second block moves to the last A while the first stays on the first A.
  ASSERT_EQ(two.get(kGetLessOrEqual, "A"), kOk);
  EXPECT_EQ(one.record(), make_record(kDuplicates, "A", "1"));
  EXPECT_EQ(two.record(), make_record(kDuplicates, "A", "2"));
  // Closing one block must leave the file open for the other, which the scan then relies on.
  ASSERT_EQ(one.close(), kOk);
  EXPECT_THAT(scan(two), ElementsAre(make_record(kDuplicates, "A", "1"), make_record(kDuplicates, "A", "2")));
}

TEST_F(RecmanTest, ClosingTheFirstFileOpenedLeavesTheOthersWorking) {
  Block& first = make_open("FIRST.DAT", kUnique);
  Block& second = make_open("SECOND.DAT", kDuplicates);
  Block& third = make_open("THIRD.DAT", kInnerKey);
  ASSERT_EQ(first.insert(make_record(kUnique, "F")), kOk);
  ASSERT_EQ(first.close(), kOk);
  ASSERT_EQ(second.insert(make_record(kDuplicates, "S")), kOk);
  ASSERT_EQ(third.close(), kOk);
  // Only the second file is open here, so the transaction cannot depend on the file that was
  // opened first.
  ASSERT_EQ(second.call(kBeginTransaction), kOk);
  ASSERT_EQ(second.insert(make_record(kDuplicates, "T")), kOk);
  ASSERT_EQ(second.call(kEndTransaction), kOk);
  EXPECT_THAT(scan_keys(second), ElementsAre("S    ", "T    "));
  ASSERT_EQ(first.open("FIRST.DAT"), kOk);
  EXPECT_THAT(scan_keys(first), ElementsAre("F    "));
  ASSERT_EQ(third.open("THIRD.DAT"), kOk);
  EXPECT_EQ(third.call(kGetFirst), kEndOfFile);
  // All closed, then opened again from nothing.
  for (Block* b : {&first, &second, &third}) ASSERT_EQ(b->close(), kOk);
  // With no file left open, this Open starts afresh and must find the records of both the plain
  // insert and the transaction.
  ASSERT_EQ(second.open("SECOND.DAT"), kOk);
  EXPECT_THAT(scan_keys(second), ElementsAre("S    ", "T    "));
}

TEST_F(RecmanTest, ScanSeesChangesMadeAheadOfIt) {
  Block& scanner = make_open("AHEAD.DAT", kUnique);
  Block& writer = block(kUnique);
  ASSERT_EQ(writer.open("AHEAD.DAT"), kOk);
  // Four-digit numbers keep key order the same as number order. Only even numbers are stored at
  // first, so an odd one can be inserted between two neighbours.
  const auto key = [](int n) { return "K" + std::to_string(1000 + n); };
  ASSERT_EQ(writer.call(kBeginTransaction), kOk);
  for (int n = 0; n < 800; n += 2) ASSERT_EQ(writer.insert(make_record(kUnique, key(n))), kOk);
  ASSERT_EQ(writer.call(kEndTransaction), kOk);

  // At points near and far into the scan, so that some fall inside what Get
  // Next has read ahead: another block deletes, inserts and changes records
  // just ahead of the scanner, which must see the file as it now is.
  ASSERT_EQ(scanner.call(kGetFirst), kOk);
  int at = 0;
  for (int steps : {1, 3, 6, 11, 19, 33, 57, 97, 150}) {
    SCOPED_TRACE(steps);
    // Each step moves one record, which is 2 in the key number. When the last round already went
    // past the target, the loop does nothing: at is 10 after the first round, beyond the 6 asked
    // for by 3 steps.
    for (; at < 2 * steps; at += 2) ASSERT_EQ(scanner.call(kGetNext), kOk);
    ASSERT_EQ(scanner.record_key(), key(at));
    // In the first round at is 2: the writer deletes 6, inserts 5 and changes 8. The scanner must
    // then read 4, 5, 8 and 10, with no trace of 6 and with the new text in 8.
    ASSERT_EQ(writer.get(kGetEqual, key(at + 4)), kOk);
    ASSERT_EQ(writer.call(kDelete), kOk);
    ASSERT_EQ(writer.insert(make_record(kUnique, key(at + 3))), kOk);
    ASSERT_EQ(writer.get(kGetEqual, key(at + 6)), kOk);
    const std::string changed = make_record(kUnique, key(at + 6), "changed");
    ASSERT_EQ(writer.update(changed), kOk);

    std::vector<std::string> seen;
    for (int n = 0; n < 4; ++n) {
      ASSERT_EQ(scanner.call(kGetNext), kOk);
      seen.push_back(scanner.record());
    }
    EXPECT_THAT(seen, ElementsAre(make_record(kUnique, key(at + 2)), make_record(kUnique, key(at + 3)), changed,
                                  make_record(kUnique, key(at + 8))));
    // The four reads ended on at + 8, so this keeps the number in step with the scanner.
    at += 8;
  }
}

// Posting walks a file deleting each record as it goes: what Get Next read
// ahead stays good through the walker's own deletes, and still gives way to
// another block's changes ahead of it.
TEST_F(RecmanTest, ScanThatDeletesAsItGoesSeesEveryRecordOnce) {
  Block& walker = make_open("WALK.DAT", kUnique);
  Block& writer = block(kUnique);
  ASSERT_EQ(writer.open("WALK.DAT"), kOk);
  const auto key = [](int n) { return "K" + std::to_string(1000 + n); };
  for (int n = 0; n < 300; n += 2) ASSERT_EQ(writer.insert(make_record(kUnique, key(n))), kOk);

  std::vector<std::string> seen;
  for (Status status = walker.call(kGetFirst); status == kOk; status = walker.call(kGetNext)) {
    seen.push_back(walker.record_key());
    ASSERT_EQ(walker.call(kDelete), kOk);
    // The fortieth record is number 78, already deleted. The changes at 81 and 84 lie just ahead,
    // so the walk must go 80, 81, 82, 86. Records read ahead before this point would miss 81 and
    // still give 84.
    if (seen.size() == 40) {
      ASSERT_EQ(writer.insert(make_record(kUnique, key(81))), kOk);
      ASSERT_EQ(writer.get(kGetEqual, key(84)), kOk);
      ASSERT_EQ(writer.call(kDelete), kOk);
    }
  }
  std::vector<std::string> expected;
  // The list is built from the same two changes: 81 comes just before 82, and 84 is left out. One
  // added and one removed leave 150 records to visit.
  for (int n = 0; n < 300; n += 2) {
    if (n == 82) expected.push_back(key(81));
    if (n != 84) expected.push_back(key(n));
  }
  EXPECT_EQ(seen, expected);
  // The writer's 81 was visited and deleted too, so nothing remains.
  EXPECT_EQ(walker.call(kGetFirst), kEndOfFile);
}

}  // namespace
}  // namespace inv::recman::testing
