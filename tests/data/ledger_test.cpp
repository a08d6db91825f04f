// The stock ledger's numbering and its check: numbers go on from the last
// one issued whichever station wrote it, a ledger without its own record
// counts on from its highest entry, and the check names what is wrong.
#include "data/ledger.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/scenario.h"

namespace inv::data {
namespace {

using test::WorkDir;

// One station's record manager on the directory's ledger.
struct Station {
  // A failed open throws, since gtest's ASSERT macros cannot be used in a constructor. The
  // destructor then does not run, so nothing is closed that was not opened.
  explicit Station(const WorkDir& dir) : manager(dir.connect()), data(manager) {
    if (open_ledger(data) != 0) throw std::runtime_error("cannot open the ledger");
  }
  ~Station() {
    data.close(data.ledger);
    data.stop();
  }
  // Adds entries for the items in one transaction.
  void add(const std::vector<std::string>& item_numbers, std::string user) {
    ASSERT_EQ(data.begin_transaction(), 0);
    LedgerWriter writer(data, {"01-02-2027", "10:11:12"}, {std::move(user), "pts/1"});
    for (const std::string& item_no : item_numbers) writer.add(LedgerKind::kOnOrder, item_no, {}, {});
    writer.finish();
    ASSERT_EQ(data.end_transaction(), 0);
  }
  // data is built on manager, so manager must be declared first: it is then made before data and
  // destroyed after it.
  recman::RecordManager manager;
  DataFiles data;
};

std::vector<std::pair<std::string, std::string>> numbers_and_users(const WorkDir& dir) {
  std::vector<std::pair<std::string, std::string>> seen;
  for (const LedgerRecord& entry : test::ledger_entries(dir)) {
    // The user is stored padded with spaces, so it is cut at the first one; a name without a space
    // is kept whole.
    seen.emplace_back(entry.sequence, entry.user.substr(0, entry.user.find(' ')));
  }
  return seen;
}

TEST(LedgerNumbers, GoOnFromTheLastOneIssuedByAnyStation) {
  WorkDir dir;
  {
    Station a(dir), b(dir);
    a.add({"X1", "X2"}, "anne");
    b.add({"X1"}, "bert");
    // Keys begin with the item number, so after number 3 went to X1 the last key is still that of
    // X2 with number 2. Counting on from that entry would give 3 again, where 4 is due.
    a.add({"A0"}, "anne");
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"000000000001", "anne"}, {"000000000002", "anne"}, {"000000000003", "bert"}, {"000000000004", "anne"}};
  EXPECT_EQ(numbers_and_users(dir), expected);
  const LedgerRecord own = test::read_records<LedgerRecord>(dir).at(0);
  EXPECT_EQ(own.sequence, "000000000000");
  // The own record carries number 0 and keeps the last number issued in its quantity.
  EXPECT_EQ(own.quantity, 4);
}

TEST(LedgerNumbers, ALedgerWithoutItsOwnRecordCountsOnFromItsHighestEntry) {
  WorkDir dir;
  {
    Station a(dir);
    a.add({"X1", "X2", "X3"}, "anne");
    // The own record taken away, as when entries came in through an import.
    ASSERT_EQ(a.data.get_equal(a.data.ledger, ledger_own_key()), 0);
    ASSERT_EQ(a.data.remove(a.data.ledger), 0);
    a.add({"B1"}, "anne");
  }
  const auto seen = numbers_and_users(dir);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.back().first, "000000000004");
  EXPECT_EQ(test::read_records<LedgerRecord>(dir).at(0).quantity, 4);
}

TEST(LedgerNumbers, AnEntryTheLedgerRefusesIsAFailure) {
  WorkDir dir;
  Station a(dir);
  a.add({"X1"}, "anne");
  // The own record set back: the next number is taken by X1's entry.
  ASSERT_EQ(a.data.get_equal(a.data.ledger, ledger_own_key()), 0);
  a.data.ledger.decode();
  a.data.ledger.working.quantity = 0;
  a.data.ledger.store(&LedgerRecord::quantity);
  ASSERT_EQ(a.data.update(a.data.ledger), 0);
  ASSERT_EQ(a.data.begin_transaction(), 0);
  LedgerWriter writer(a.data, {"01-02-2027", "10:11:12"}, {"anne", ""});
  try {
    // With the last number set back to 0, the next one is 1. The item must be X1 again: the key is
    // item number plus sequence number, so X1 with 1 is already there, while another item with 1
    // would make a new key.
    writer.add(LedgerKind::kPrice, "X1", {}, {});
    FAIL() << "the repeated number was taken";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.code(), platform::kBadFileFormat);
  }
  // The refused entry leaves the transaction open, so it is rolled back before the station closes.
  a.data.abort_transaction();
}

TEST(LedgerCheck, NamesWhatIsWrongWithTheEntries) {
  struct Case {
    const char* name;
    std::function<void(LedgerRecord&)> spoil;  // applied to a copy of entry 2
    std::string fault;
  };
  const Case cases[] = {
      {"number not digits", [](LedgerRecord& e) { e.sequence = "00000000000X"; },
       "entry \"X2          \" 00000000000X: the sequence number is not twelve digits"},
      {"number taken twice", [](LedgerRecord& e) { e.item_no = "X9"; },
       "sequence number 000000000002 is taken by more than one entry"},
      {"number past the last issued", [](LedgerRecord& e) { e.sequence = "000000000007"; },
       "the ledger's own record says 000000000003 was the last number issued, but entry 000000000007 exists"},
      {"unknown kind", [](LedgerRecord& e) { e.kind = "STOLEN"; },
       "entry \"X2          \" 000000000002: no entry is of the kind \"STOLEN          \""},
      {"bad date", [](LedgerRecord& e) { e.date = "2027-01-02"; },
       "entry \"X2          \" 000000000002: the date \"2027-01-02\" is not MM-DD-YYYY"},
      {"image of another item", [](LedgerRecord& e) { e.after.item_no = "X1"; },
       "entry \"X2          \" 000000000002: it holds an image of item \"X1          \""},
      {"a number 0 that is no own record", [](LedgerRecord& e) { e.sequence = "000000000000"; },
       "entry \"X2          \" 000000000000: number 0 is the ledger's own record, and this is not one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    Station a(dir);
    a.add({"X1", "X2", "X3"}, "anne");
    EXPECT_TRUE(check_ledger(a.data, a.data.ledger).empty());
    auto& ledger = a.data.ledger;
    const std::string key = fit("X2", 12) + sequence_text(2);
    ASSERT_EQ(a.data.get_equal(ledger, key), 0);
    ledger.decode();
    c.spoil(ledger.working);
    ledger.store_all();
    // The first 24 bytes are the key, twelve for the item number and twelve for the sequence
    // number. If the spoiling left them alone, as with the kind or the date, the entry is updated
    // in place; otherwise it goes in as a new record.
    if (std::string(ledger.buffer.begin(), ledger.buffer.begin() + 24) == key) {
      ASSERT_EQ(a.data.update(ledger), 0);
    } else {
      ASSERT_EQ(a.data.insert(ledger), 0);
      // Moved, or copied under another item number.
      if (std::string(c.name) != "number taken twice") {
        ASSERT_EQ(a.data.get_equal(ledger, key), 0);
        ASSERT_EQ(a.data.remove(ledger), 0);
      }
    }
    // The whole list is compared, so one spoiled field must give one fault and no more. Moving
    // entry 2 to number 7 also leaves a gap at 2, and that gap is not reported.
    EXPECT_EQ(check_ledger(a.data, a.data.ledger), std::vector<std::string>{c.fault});
  }
}

}  // namespace
}  // namespace inv::data
