// Search: records in key order from a key, by words through the text index or
// by reading the records; the index kept with the records through writes,
// transactions and other stations; files made before the index; the check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "recman/check.h"
#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// 20-byte records: a 5-byte key, ten bytes of indexed text, five bytes that
// are not indexed.
constexpr FileDefinition kText{20, 0, 5, false, 5, 10};
// The same records in a file made before text indexes existed.
constexpr FileDefinition kPlain{20, 0, 5, false};

// Blanks are added on the right up to `width`, and text longer than `width` is cut: "C" at width 5
// becomes "C" and four blanks. Keys need this before they are compared byte for byte with a stored
// key.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Takes records laid end to end, so the size must be a multiple of the 20-byte record length.
// Forty bytes give two keys, from bytes 0 to 4 and 20 to 24, in the order they were read.
std::vector<std::string> keys_of(const std::vector<std::uint8_t>& records) {
  std::vector<std::string> keys;
  for (std::size_t at = 0; at < records.size(); at += static_cast<std::size_t>(kText.record_length)) {
    std::string key(records.begin() + static_cast<std::ptrdiff_t>(at),
                    records.begin() + static_cast<std::ptrdiff_t>(at) + kText.key_length);
    // For a key that is all blanks find_last_not_of returns npos, and adding 1 wraps it to 0, so
    // the key comes back as an empty string.
    keys.push_back(key.substr(0, key.find_last_not_of(' ') + 1));
  }
  return keys;
}

// A key to start a search from is given at the full stored width, so "B" is passed as five bytes
// with its blanks.
std::vector<std::uint8_t> key_bytes(std::string_view key) {
  const std::string full = padded(std::string(key), static_cast<std::size_t>(kText.key_length));
  return {full.begin(), full.end()};
}

// An empty list asks for records in key order with no condition on their text. The default limit
// of 100 lies well above the nine rows of kRows, so the words cases get all their matches in one
// call.
Search words(std::vector<std::string> list, std::size_t limit = 100) {
  Search search;
  search.words = std::move(list);
  search.limit = limit;
  return search;
}

// The keys of what Search reads, trailing blanks left off; a status other
// than kOk fails the test.
std::vector<std::string> found(Block& file, const Search& search) {
  std::vector<std::uint8_t> records;
  // This must be EXPECT and not ASSERT, as ASSERT returns without a value and cannot stand in a
  // function that returns one. After a failure the caller still gets the keys of whatever
  // `records` holds.
  EXPECT_EQ(file.manager.search(file.position, search, records), kOk);
  return keys_of(records);
}

// The records of the words cases: key, then the ten indexed bytes and the
// five after them.
struct Row {
  const char* key;
  // A std::string and not a literal, because one row builds its text with padded().
  std::string text;
};
// The rows stand in key order and go in as records 1 to 9, numbers the check test relies on. The
// place of a row here is also its bit in the mask below. C3 holds SCREW in bytes 15 to 19, past
// the indexed bytes 5 to 14, so a search for SCREW must not give it.
const std::vector<Row> kRows = {
    {"A1", "WOOD SCREW"},
    {"A2", "wood glue"},
    {"B1", "SCREWDRIVE"},
    {"B2", "LAG SCREW"},
    {"C1", "12\" SAW"},
    {"C2", "CAF\xE9 MUG"},
    {"C3", padded("M6 BOLT", 10) + "SCREW"},
    {"D1", "AND OR NOT"},
    {"D2", "A*B (C)-D"},
};

// Also fills a kPlain block, since kText and kPlain agree on record length and key. An ASSERT that
// fails here leaves this function but not the test that called it.
void fill(Block& file) {
  ASSERT_EQ(file.call(kBeginTransaction), kOk);
  for (const auto& row : kRows) ASSERT_EQ(file.insert(make_record(kText, row.key, padded(row.text, 15))), kOk);
  ASSERT_EQ(file.call(kEndTransaction), kOk);
}

class TextIndexTest : public RecmanTest {
 protected:
  using RecmanTest::RecmanTest;
  // A file made before text indexes existed, holding the records of kRows.
  void make_old_file(const std::string& name) {
    // With kPlain the text length is 0, so the file is made with no stretch of text to index. It
    // is closed at the end so that the tests open it afresh with another definition.
    make(name, kPlain);
    Block& file = block(kPlain);
    ASSERT_EQ(file.open(name), kOk);
    fill(file);
    ASSERT_EQ(file.close(), kOk);
  }
};

struct WordsCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<std::string> keys;
};

// GoogleTest finds this by the type of its argument and prints the case's name in messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.name; }

// The keys are those a forward search gives. "D SC" finds A1 because the blank in "WOOD SCREW"
// counts as text like any other byte, and "REW" finds SCREW and SCREWDRIVE alike. AND, NOT, the
// star and the brackets must be matched as text, not obeyed as parts of a query.
const WordsCase kWordsCases[] = {
    {"OneWord", {"SCREW"}, {"A1", "B1", "B2"}},
    {"SmallLettersFindCapitals", {"screw", "wood"}, {"A1"}},
    {"CapitalsFindSmallLetters", {"WOOD"}, {"A1", "A2"}},
    {"AnyOrder", {"GLUE", "wood"}, {"A2"}},
    {"PartOfAWord", {"REW"}, {"A1", "B1", "B2"}},
    {"ShortWordAlone", {"M6"}, {"C3"}},
    {"ShortWordWithLongOne", {"m6", "bolt"}, {"C3"}},
    {"ShortWordsAlone", {"OR", "AN"}, {"D1"}},
    {"AcrossABlank", {"D SC"}, {"A1"}},
    {"QuoteMark", {"12\""}, {"C1"}},
    {"ByteOutsideAscii", {"caf\xE9"}, {"C2"}},
    {"QueryWordsAreText", {"AND", "NOT"}, {"D1"}},
    {"QuerySignsAreText", {"A*B", "(C)-D"}, {"D2"}},
    {"SameWordTwice", {"GLUE", "glue"}, {"A2"}},
    {"EmptyWordsAreNone", {"", ""}, {"A1", "A2", "B1", "B2", "C1", "C2", "C3", "D1", "D2"}},
    {"NotInTheText", {"XYZ"}, {}},
    {"NoRecordHoldsBoth", {"SCREW", "GLUE"}, {}},
    {"BeyondTheIndexedBytes", {"BOLTS"}, {}},
};

class FindWordsTest : public TextIndexTest, public ::testing::WithParamInterface<WordsCase> {
 protected:
  using TextIndexTest::TextIndexTest;
};
// The same words on a file of the files that may not be changed.
class SqliteFindWordsTest : public FindWordsTest {
 protected:
  // The argument reaches RecmanTest through the constructors that FindWordsTest and TextIndexTest
  // inherit, which is what their using lines are for.
  SqliteFindWordsTest() : FindWordsTest(false) {}
};

TEST_P(FindWordsTest, FindsRecordsHoldingEveryWordInKeyOrder) {
  Block& file = make_open("TEXT.DAT", kText);
  fill(file);
  EXPECT_THAT(found(file, words(GetParam().words)), ElementsAreArray(GetParam().keys));
  // Backward gives the same records the other way round.
  Search backward = words(GetParam().words);
  backward.backward = true;
  // For the keys A1, B1, B2 the backward search must give B2, B1, A1: the order turns round and
  // the set stays the same.
  std::vector<std::string> reversed(GetParam().keys.rbegin(), GetParam().keys.rend());
  EXPECT_THAT(found(file, backward), ElementsAreArray(reversed));
}

// Without its index (a file made before it, that may not be changed) the
// same words find the same records by reading them all.
TEST_P(SqliteFindWordsTest, FindsTheSameWithoutTheIndex) {
  make_old_file("PLAIN.DAT");
  // The file is filled first, as it cannot be written to once its mode is 0444. Mode 0755 on the
  // directory lets another user reach the file but not create or change anything beside it.
  ASSERT_EQ(::chmod(dir.file("PLAIN.DAT").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  Signal matched;
  // Mode bits do not hold back root, so the search runs in a child that gives up its privileges
  // first. A failed expectation in the child would not reach this process, so each step that can
  // fail has an exit code of its own.
  const int code = run_in_child([&] {
    if (!drop_privileges()) return 1;
    RecordManager reader(files);
    Block file(reader, kText);
    if (file.open("PLAIN.DAT") != kOk) return 2;
    // Being refused here proves that no index could be built, so the search that follows has to
    // read the records.
    if (reader.index_text(file.position, 5, 10) != kAccessDenied) return 3;
    std::vector<std::uint8_t> records;
    if (reader.search(file.position, words(GetParam().words), records) != kOk) return 4;
    // Bit n stands for kRows[n]: A1, B1 and B2 are rows 0, 2 and 3 and give 1 + 4 + 8 = 13. Nine
    // rows need nine bits, more than the eight of an exit status, so the mask goes through the
    // signal. It tells which records matched, not their order.
    std::int64_t mask = 0;
    for (const auto& key : keys_of(records)) {
      for (std::size_t n = 0; n < kRows.size(); ++n) {
        if (key == kRows[n].key) mask |= std::int64_t{1} << n;
      }
    }
    matched.send(mask);
    return 0;
  });
  std::int64_t mask = 0;
  const bool sent = matched.wait(&mask);
  // The exit code is checked before the signal, so a child that stopped early is reported by the
  // step it failed at and not just by a missing mask.
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(sent);
  std::int64_t expected = 0;
  for (const auto& key : GetParam().keys) {
    for (std::size_t n = 0; n < kRows.size(); ++n) {
      if (key == kRows[n].key) expected |= std::int64_t{1} << n;
    }
  }
  EXPECT_EQ(mask, expected);
}

// The case's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Words, FindWordsTest, ::testing::ValuesIn(kWordsCases),
                         [](const auto& test) { return test.param.name; });
INSTANTIATE_TEST_SUITE_P(Words, SqliteFindWordsTest, ::testing::ValuesIn(kWordsCases),
                         [](const auto& test) { return test.param.name; });

// Pages walked forward and back give every record once, in order, whether
// the index finds them, the records are read for a short word or no word is
// asked for, with few matches or more than are read at once.
struct PagesCase {
  const char* name;
  std::vector<std::string> words;
  int records;
  int first_match;  // records before it hold no match; after it two in three do
  std::size_t page;
};

void PrintTo(const PagesCase& c, std::ostream* out) { *out << c.name; }

class FindPagesTest : public RecmanTest, public ::testing::WithParamInterface<PagesCase> {};

// Each next page starts beyond the last key of the page before, and a page that is not full ends
// the walk. The joined pages must equal the expected list, so a record skipped or given twice at a
// page boundary fails the test.
TEST_P(FindPagesTest, PagesForwardAndBackCoverEveryRecordOnce) {
  const PagesCase& c = GetParam();
  Block& file = make_open("TEXT.DAT", kText);
  std::vector<std::string> expected;
  ASSERT_EQ(file.call(kBeginTransaction), kOk);
  for (int n = 0; n < c.records; ++n) {
    // Counting from 10000 keeps the keys at five digits, so their order as text is their order as
    // numbers. Plain counting would put "10" before "9".
    const std::string key = std::to_string(10000 + n);
    const bool screw = n >= c.first_match && n % 3 != 1;
    ASSERT_EQ(file.insert(make_record(kText, key, screw ? "SCREW" : "NAIL")), kOk);
    // With no words asked for, the NAIL records are expected as well.
    if (screw || c.words.empty()) expected.push_back(key);
  }
  ASSERT_EQ(file.call(kEndTransaction), kOk);

  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    std::vector<std::string> keys;
    Search page = words(c.words, c.page);
    page.backward = backward;
    for (;;) {
      const std::vector<std::string> found_keys = found(file, page);
      ASSERT_LE(found_keys.size(), c.page);
      keys.insert(keys.end(), found_keys.begin(), found_keys.end());
      // When the matches fill the last page exactly, one more search is needed, and it comes back
      // empty: 27 matches by threes are nine full pages and an empty tenth. A search that fails
      // and reads nothing ends the loop here too.
      if (found_keys.size() < c.page) break;
      page.from = key_bytes(found_keys.back());
      // Without this the next page would begin with the record that ended the last one. The page
      // is known to be full here, so back() has a key to give.
      page.after = true;
    }
    if (backward) std::reverse(keys.begin(), keys.end());
    EXPECT_THAT(keys, ElementsAreArray(expected));
  }
}

// Two in three records match from first_match on. Of the 5000 records, 4000 lie at or after 1000
// and 2666 of them match, which makes 53 pages of 50 and a last one of 16. By number, 40 records
// make 13 pages of three and one of a single record.
INSTANTIATE_TEST_SUITE_P(Searches, FindPagesTest,
                         ::testing::Values(PagesCase{"IndexedWordFewMatches", {"screw"}, 40, 0, 3},
                                           PagesCase{"IndexedWordManyMatches", {"screw"}, 5000, 1000, 50},
                                           PagesCase{"ShortWordFewMatches", {"SC"}, 40, 0, 3},
                                           PagesCase{"ShortWordManyMatchesFarOn", {"SC"}, 8000, 2500, 50},
                                           PagesCase{"ByNumber", {}, 40, 0, 3}),
                         [](const auto& test) { return test.param.name; });

struct FromCase {
  const char* name;
  const char* from;  // nullptr: no key
  // "After" follows the direction of the search: with `backward` set it means the keys below
  // `from`, so from F backward the first record is D.
  bool after;
  bool backward;
  std::size_t limit;
  std::vector<std::string> keys;
};

void PrintTo(const FromCase& c, std::ostream* out) { *out << c.name; }

class FindFromTest : public RecmanTest, public ::testing::WithParamInterface<FromCase> {};

TEST_P(FindFromTest, StartsAtOrBeyondTheKeyEitherWay) {
  const FromCase& c = GetParam();
  Block& file = make_open("TEXT.DAT", kText);
  // The keys leave gaps, so that C and E can be asked for as keys that fall between records.
  for (const char* key : {"B", "D", "F", "H"}) ASSERT_EQ(file.insert(make_record(kText, key, "TEXT")), kOk);
  // TEXT stands in all four records, so the search by words must give the same keys as the one by
  // number, and one list of expected keys serves both.
  for (const auto& search : {std::vector<std::string>{}, std::vector<std::string>{"TEXT"}}) {
    SCOPED_TRACE(search.empty() ? "by number" : "by words");
    Search from = words(search, c.limit);
    if (c.from != nullptr) from.from = key_bytes(c.from);
    from.after = c.after;
    from.backward = c.backward;
    EXPECT_THAT(found(file, from), ElementsAreArray(c.keys));
  }
}

// A start past the last key, a start before the first and a limit of 0 are no errors: found()
// still expects kOk, with no records.
INSTANTIATE_TEST_SUITE_P(Keys, FindFromTest,
                         ::testing::Values(FromCase{"FromTheFirst", nullptr, false, false, 10, {"B", "D", "F", "H"}},
                                           FromCase{"FromTheLast", nullptr, false, true, 10, {"H", "F", "D", "B"}},
                                           FromCase{"AtAKey", "D", false, false, 10, {"D", "F", "H"}},
                                           FromCase{"AfterAKey", "D", true, false, 10, {"F", "H"}},
                                           FromCase{"BetweenKeys", "E", false, false, 10, {"F", "H"}},
                                           FromCase{"BackFromAKey", "F", false, true, 10, {"F", "D", "B"}},
                                           FromCase{"BeforeAKey", "F", true, true, 10, {"D", "B"}},
                                           FromCase{"BackFromBetween", "E", true, true, 10, {"D", "B"}},
                                           FromCase{"PastTheLast", "Z", false, false, 10, {}},
                                           FromCase{"BeforeTheFirst", "B", true, true, 10, {}},
                                           FromCase{"AtMostTwo", "C", false, false, 2, {"D", "F"}},
                                           FromCase{"NoneAsked", nullptr, false, false, 0, {}}),
                         [](const auto& test) { return test.param.name; });

// Search reads into a vector of its own. The block is placed on B, searched past in both ways, and
// must then have the same record in its buffer, the same record to update and the same next
// record.
TEST_F(RecmanTest, FindLeavesThePositionAndCurrentRecordAlone) {
  Block& file = make_open("TEXT.DAT", kText);
  for (const char* key : {"A", "B", "C", "D"}) ASSERT_EQ(file.insert(make_record(kText, key, "SAME")), kOk);
  ASSERT_EQ(file.get(kGetEqual, "B"), kOk);
  const std::string current = file.record();
  EXPECT_THAT(found(file, words({"SAME"})), ElementsAre("A", "B", "C", "D"));
  EXPECT_THAT(found(file, words({})), ElementsAre("A", "B", "C", "D"));
  EXPECT_EQ(file.record(), current);
  // Update still acts on B, and Get Next goes on to C.
  ASSERT_EQ(file.update(make_record(kText, "B", "CHANGED")), kOk);
  ASSERT_EQ(file.call(kGetNext), kOk);
  EXPECT_EQ(file.record_key(), padded("C", 5));
  EXPECT_THAT(found(file, words({"CHANGED"})), ElementsAre("B"));
}

// The two searches that are refused share `records`, which must still be empty at the end. The one
// that succeeds between them reads into found()'s own vector.
TEST_F(RecmanTest, FindAsksWhatTheFileCanAnswer) {
  Block& plain = make_open("PLAIN.DAT", kPlain);
  ASSERT_EQ(plain.insert(make_record(kPlain, "A", "SCREW")), kOk);
  std::vector<std::uint8_t> records;
  // Words need a text stretch; number order needs none.
  EXPECT_EQ(manager.search(plain.position, words({"SCREW"}), records), kInvalidOperation);
  EXPECT_THAT(found(plain, words({})), ElementsAre("A"));
  Block& closed = block(kText);
  EXPECT_EQ(manager.search(closed.position, words({}), records), kFileNotOpen);
  EXPECT_TRUE(records.empty());
}

// Every write changes what Search finds at once, also when the last search
// by the same words is kept.
TEST_F(RecmanTest, IndexFollowsEveryWriteAndEveryTransaction) {
  Block& file = make_open("TEXT.DAT", kText);
  fill(file);
  // The same Search is used again after each write, so an answer kept from an earlier call would
  // show up as a wrong list.
  const Search screws = words({"SCREW"});
  ASSERT_THAT(found(file, screws), ElementsAre("A1", "B1", "B2"));

  ASSERT_EQ(file.insert(make_record(kText, "A0", "SCREW EYE")), kOk);
  EXPECT_THAT(found(file, screws), ElementsAre("A0", "A1", "B1", "B2"));

  // A change of the indexed text moves the record from one search to another.
  ASSERT_EQ(file.get(kGetEqual, "B2"), kOk);
  // B2 must leave the SCREW list and join C3 under BOLT, so the old text has to go from the index
  // as well as the new text come in.
  ASSERT_EQ(file.update(make_record(kText, "B2", "LAG BOLT")), kOk);
  EXPECT_THAT(found(file, screws), ElementsAre("A0", "A1", "B1"));
  EXPECT_THAT(found(file, words({"BOLT"})), ElementsAre("B2", "C3"));
  // A change beside the text leaves the record where it was found.
  ASSERT_EQ(file.get(kGetEqual, "B1"), kOk);
  // The ten indexed bytes stay SCREWDRIVE and just the five after them change.
  ASSERT_EQ(file.update(make_record(kText, "B1", padded("SCREWDRIVE", 10) + "12345")), kOk);
  EXPECT_THAT(found(file, screws), ElementsAre("A0", "A1", "B1"));

  ASSERT_EQ(file.get(kGetEqual, "A1"), kOk);
  ASSERT_EQ(file.call(kDelete), kOk);
  EXPECT_THAT(found(file, screws), ElementsAre("A0", "B1"));

  // Inside a transaction its own writes are found; an abort undoes them in
  // the index as in the records.
  ASSERT_EQ(file.call(kBeginTransaction), kOk);
  ASSERT_EQ(file.insert(make_record(kText, "E1", "SCREW HOOK")), kOk);
  ASSERT_EQ(file.get(kGetEqual, "A0"), kOk);
  ASSERT_EQ(file.call(kDelete), kOk);
  // E1 is in and A0 is out before anything is committed. After the abort both must be turned back,
  // which gives A0 and B1 again.
  EXPECT_THAT(found(file, screws), ElementsAre("B1", "E1"));
  ASSERT_EQ(file.call(kAbortTransaction), kOk);
  EXPECT_THAT(found(file, screws), ElementsAre("A0", "B1"));

  // A key the file holds already is refused, and leaves the index as it was.
  EXPECT_EQ(file.insert(make_record(kText, "C1", "SCREW")), kDuplicateKey);
  EXPECT_THAT(found(file, screws), ElementsAre("A0", "B1"));
  ASSERT_EQ(file.close(), kOk);
  EXPECT_THAT(check_data_file(dir.file("TEXT.DAT")).faults, IsEmpty());
}

TEST_F(RecmanTest, FindSeesWhatAnotherStationChanged) {
  Block& file = make_open("TEXT.DAT", kText);
  fill(file);
  const Search screws = words({"SCREW"});
  // This search comes before the other station's writes on purpose: the one at the end repeats it
  // on the same open block, and must show A0 added and B1 gone.
  ASSERT_THAT(found(file, screws), ElementsAre("A1", "B1", "B2"));
  const int code = run_in_child([&] {
    RecordManager other(connect());
    Block station(other, kText);
    if (station.open("TEXT.DAT") != kOk) return 1;
    if (station.insert(make_record(kText, "A0", "SCREW EYE")) != kOk) return 2;
    if (station.get(kGetEqual, "B1") != kOk || station.call(kDelete) != kOk) return 3;
    return 0;
  });
  ASSERT_EQ(code, 0);
  EXPECT_THAT(found(file, screws), ElementsAre("A0", "A1", "B2"));
}

TEST_F(TextIndexTest, FileMadeBeforeTheIndexGetsItWhenAsked) {
  make_old_file("OLD.DAT");
  FileDefinition before;
  ASSERT_EQ(connect()->read_definition("OLD.DAT", before), kOk);
  // A text length of 0 is how a definition says that the file has no text index.
  EXPECT_EQ(before.text_length, 0);

  Block& file = block(kText);
  // Opening with a definition that has a text stretch succeeds on a file without one. The index
  // comes from the index_text call below.
  ASSERT_EQ(file.open("OLD.DAT"), kOk);
  // The build tells of every record it indexes, out of all of them.
  std::vector<std::pair<std::int64_t, std::int64_t>> told;
  const IndexProgress progress = [&](std::int64_t done, std::int64_t total) { told.emplace_back(done, total); };
  ASSERT_EQ(manager.index_text(file.position, 5, 10, progress), kOk);
  // Nine records give nine calls, from (1, 9) to (9, 9): the count includes the record just done,
  // and the total is the same throughout.
  ASSERT_EQ(told.size(), 9u);
  for (std::size_t n = 0; n < told.size(); ++n) {
    EXPECT_EQ(told[n], std::make_pair(static_cast<std::int64_t>(n + 1), std::int64_t{9}));
  }
  EXPECT_THAT(found(file, words({"screw"})), ElementsAre("A1", "B1", "B2"));
  // Asked again, it is there already, and nothing is built; the index is
  // kept from now on.
  EXPECT_EQ(manager.index_text(file.position, 5, 10, progress), kOk);
  EXPECT_EQ(told.size(), 9u);
  ASSERT_EQ(file.insert(make_record(kText, "A0", "SCREW EYE")), kOk);
  EXPECT_THAT(found(file, words({"screw"})), ElementsAre("A0", "A1", "B1", "B2"));
  ASSERT_EQ(file.close(), kOk);

  FileDefinition after;
  ASSERT_EQ(connect()->read_definition("OLD.DAT", after), kOk);
  EXPECT_EQ(after.text_offset, 5);
  EXPECT_EQ(after.text_length, 10);
  const FileReport report = connect()->check("OLD.DAT");
  // The nine rows of kRows and A0, which was inserted after the index was built.
  EXPECT_EQ(report.records, 10);
  EXPECT_THAT(report.faults, IsEmpty());
}

TEST_F(RecmanTest, IndexTextRefusesWhatItCannotDo) {
  Block& file = make_open("TEXT.DAT", kText);
  Block& plain = make_open("PLAIN.DAT", kPlain);
  // A record has 20 bytes, so offset 15 with length 6 would end at 21. TEXT.DAT already has an
  // index of ten bytes from offset 5, and asking for nine from there is refused, where asking for
  // the same ten again would succeed.
  const struct {
    const char* name;
    Block& block;
    int offset, length;
    Status status;
  } cases[] = {
      {"another stretch than the file has", file, 5, 9, kInvalidOperation},
      {"beyond the record", plain, 15, 6, kInvalidOperation},
      {"before the record", plain, -1, 4, kInvalidOperation},
      {"no text", plain, 5, 0, kInvalidOperation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager.index_text(c.block.position, c.offset, c.length), c.status);
  }
  ASSERT_EQ(plain.call(kBeginTransaction), kOk);
  // The stretch itself is a valid one for this file, so it is the running transaction that gets
  // the call refused.
  EXPECT_EQ(manager.index_text(plain.position, 5, 10), kTransactionError);
  ASSERT_EQ(plain.call(kEndTransaction), kOk);
  Block& closed = block(kText);
  EXPECT_EQ(manager.index_text(closed.position, 5, 10), kFileNotOpen);
  // Nothing of this gave the plain file an index.
  ASSERT_EQ(plain.close(), kOk);
  FileDefinition definition;
  ASSERT_EQ(connect()->read_definition("PLAIN.DAT", definition), kOk);
  EXPECT_EQ(definition.text_length, 0);
}

// Both children have the file open, still without an index, before either is let go, so their two
// calls to index_text compete. Both must return kOk, whichever of them does the building.
TEST_F(RecmanTest, TwoStationsOpeningAnOldFileBuildOneIndex) {
  make("OLD.DAT", kPlain);
  {
    Block& old = block(kPlain);
    ASSERT_EQ(old.open("OLD.DAT"), kOk);
    ASSERT_EQ(old.call(kBeginTransaction), kOk);
    for (int n = 0; n < 2000; ++n) ASSERT_EQ(old.insert(make_record(kPlain, std::to_string(n), "SCREW")), kOk);
    ASSERT_EQ(old.call(kEndTransaction), kOk);
    ASSERT_EQ(old.close(), kOk);
  }
  // Each child has a signal of its own to say it is ready, so the parent knows that both have
  // opened the file and not that one has told it twice.
  Signal ready[2];
  Signal go;
  pid_t children[2];
  for (int n = 0; n < 2; ++n) {
    children[n] = start_child([&, n] {
      RecordManager station(connect());
      Block file(station, kText);
      if (file.open("OLD.DAT") != kOk) return 1;
      ready[n].send();
      if (!go.wait()) return 2;
      if (station.index_text(file.position, 5, 10) != kOk) return 3;
      std::vector<std::uint8_t> records;
      if (station.search(file.position, words({"SCREW"}, 5000), records) != kOk) return 4;
      // All 2000 records of 20 bytes must be found, 40000 bytes in all. The limit of 5000 is set
      // above that, so it cannot hide records given twice.
      return records.size() == 2000u * 20 ? 0 : 5;
    });
  }
  for (auto& signal : ready) ASSERT_TRUE(signal.wait());
  // Sent twice, once for each child that waits on it.
  go.send();
  go.send();
  for (pid_t child : children) EXPECT_EQ(wait_child(child), 0);
  const FileReport report = connect()->check("OLD.DAT");
  EXPECT_EQ(report.definition.text_length, 10);
  EXPECT_THAT(report.faults, IsEmpty());
}

TEST_F(SqliteFileTest, CheckFindsAnIndexThatDiffersFromTheRecords) {
  const auto fill_file = [&](const std::string& name) {
    Block& file = make_open(name, kText);
    fill(file);
    ASSERT_EQ(file.close(), kOk);
  };
  // The row numbers follow the order of kRows: 1 is A1 with "WOOD SCREW", 2 is A2, 4 is B2. Moving
  // record 4 to 10 parts it from its entry, so the check must miss an entry for 10.
  const struct {
    const char* name;
    const char* sql;
    const char* fault;
  } cases[] = {
      {"entry missing", "DELETE FROM records_text WHERE rowid = 2", "text index: record 2 is missing"},
      {"other text", "UPDATE records_text SET text = 'WRONG' WHERE rowid = 1",
       "text index: record 1 is indexed as \"WRONG\" where it holds \"WOOD SCREW\""},
      {"other key", "UPDATE records_text SET key = x'00' WHERE rowid = 3", "text index: record 3 is indexed under"},
      {"entry without a record", "INSERT INTO records_text(rowid, text, key) VALUES (99, 'GHOST', x'00')",
       "text index: entry 99 has no record"},
      {"record moved away from its entry", "UPDATE records SET seq = 10 WHERE seq = 4",
       "text index: record 10 is missing"},
      {"index pages damaged", "UPDATE records_text_data SET block = x'0000000000' WHERE id > 10",
       "text index: damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The place in the table numbers the files, BAD0.DAT onward, so that each case damages a fresh
    // file. It is worked out from the address of `c`, which must therefore stay a reference.
    const std::string name = "BAD" + std::to_string(&c - cases) + ".DAT";
    fill_file(name);
    run_sql(dir.file(name), c.sql);
    const FileReport report = check_data_file(dir.file(name));
    // The check itself succeeds on a damaged index and tells of the damage in `faults`. One change
    // may cause several faults, so the test asks just that the expected one is among them.
    EXPECT_EQ(report.status, kOk);
    EXPECT_THAT(report.faults, Contains(HasSubstr(c.fault)));
  }
}

TEST_F(SqliteFileTest, OpenRefusesAnIndexOfAnotherShape) {
  // Each change leaves the file's account of its text index at odds with the index or the record.
  // A text length of 16 from offset 5 ends at 21, one byte past the 20-byte record.
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"another tokenizer",
       "DROP TABLE records_text; CREATE VIRTUAL TABLE records_text USING fts5(text, key UNINDEXED, detail=none, "
       "columnsize=0)"},
      {"stretch beyond the record", "UPDATE text_index SET text_length = 16"},
      {"two stretches", "INSERT INTO text_index VALUES (0, 5)"},
      {"stretch without its index", "DROP TABLE records_text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "ODD" + std::to_string(&c - cases) + ".DAT";
    make(name, kText);
    run_sql(dir.file(name), c.sql);
    FileDefinition definition;
    // Reading the definition and opening the file must agree, so a file refused by one is not let
    // in by the other.
    EXPECT_EQ(read_definition(dir.file(name), definition), kNotADataFile);
    Block& file = block(kText);
    EXPECT_EQ(file.open(name), kNotADataFile);
  }
}

}  // namespace
}  // namespace inv::recman::testing
