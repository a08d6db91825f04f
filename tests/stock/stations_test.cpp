// Two stations on one set of files: the test's scenario is one station, and
// at a point of its script a second copy of the program, in a process of
// its own, does its work to the end; then the first goes on. What the second
// did must be in force at the first.
#include "support/stations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

data::ItemRecord stock_item(const std::string& item_no, double on_hand, double unit_cost) {
  data::ItemRecord record = item(item_no);
  record.unit = "EA";
  record.on_hand = on_hand;
  record.unit_cost = unit_cost;
  return record;
}

// --- the settings --------------------------------------------------------------

// Both final reports printed when the first station starts; the second then
// enters a transaction. The first station's processing must ask.
TEST(Stations, ProcessingAsksWhenAnotherStationEnteredATransactionSinceTheReport) {
  struct Case {
    const char* name;
    void (*open)(Scenario&, const char*);
    const char* question;
  };
  const Case cases[] = {
      {"purchases", open_purchases, "DO YOU WISH TO PROCESS PURCHASES ANYWAY? (Y/N)"},
      {"sales", open_sales, "DO YOU WISH TO PROCESS SALES ANYWAY? (Y/N)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
    insert_records(dir, std::vector{stock_item("T1", 10, 2)});
    Scenario first(dir);
    meanwhile(first, [&] {
      const int status = run_station(dir, [&](Scenario& second) {
        c.open(second, "1");
        second.enter("T1").enter("3").enter("4").enter("SECOND STATION");
        second.press(keys::kF10);
        leave_menus(second);
      });
      EXPECT_EQ(status, 0);
    });
    c.open(first, "4");
    const auto asked = note_shown(first, c.question);
    first.enter("N");
    leave_menus(first);
    EXPECT_EQ(first.run(), 0);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(read_records<data::PurchaseRecord>(dir).size() + read_records<data::SaleRecord>(dir).size(), 1u)
        << "the answer N leaves the transaction waiting";
  }
}

// The second station changes the tax rate; the first station's next purchase
// is taxed at the new rate.
TEST(Stations, APurchaseIsTaxedAtTheRateAnotherStationSet) {
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'N', 'N'));
  insert_records(dir, std::vector{stock_item("T1", 10, 2)});
  Scenario first(dir);
  open_purchases(first, "1");
  meanwhile(first, [&] {
    const int status = run_station(dir, [](Scenario& second) {
      open_purchases(second, "1");
      second.press(keys::kF8).enter("6.5").press(keys::kF10);
      leave_menus(second);
    });
    EXPECT_EQ(status, 0);
  });
  first.enter("T1").enter("1").enter("10").enter("AFTER THE CHANGE");
  first.press(keys::kF10);
  leave_menus(first);
  EXPECT_EQ(first.run(), 0);
  const auto purchases = read_records<data::PurchaseRecord>(dir);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_DOUBLE_EQ(purchases[0].unit_cost, 10 * (1 + 0.065));
}

// --- saves ----------------------------------------------------------------------

const char* const kDataFiles[] = {"MQINVMAS.DAT", "MQINVPUR.DAT", "MQINVSAL.DAT", "MQINVSPL.DAT"};

// Every record of the four data files, as bytes, by file.
using RawFiles = std::map<std::string, std::vector<std::string>>;

RawFiles read_raw(const WorkDir& dir) {
  RawFiles files;
  for (const char* name : kDataFiles) files[name] = read_raw_records(dir, name);
  return files;
}

// Sets one field of a record held as bytes: the change the first station
// makes, applied by hand.
template <class Record, class Member>
void set_field(std::string& raw, Member Record::*member, Member value) {
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(raw.data()), raw.size());
  Record record = data::decode<Record>(bytes);
  record.*member = std::move(value);
  data::store(bytes, record, member);
}

// Figures the forms' pictures do not all show exactly, so that a field
// passed over and written back would show.
void fill_shop(const WorkDir& dir) {
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  data::ItemRecord t1 = stock_item("T1", 10, 2.3456);
  t1.description = "HEX BOLTS";
  t1.price = 4.5;
  t1.last_cost = 2.5;
  t1.on_order = 3;
  t1.period_purchases_qty = 1;
  t1.period_purchases_cost = 2.5;
  t1.to_date_sales_qty = 30;
  t1.to_date_sales_amount = 150.25;
  insert_records(dir, std::vector{t1, stock_item("T2", 5, 1)});
  insert_records(dir,
                 std::vector{purchase("T1", 4, 3.25, "P1"), purchase("T1", 2, 3.5, "P2"), purchase("T2", 1, 1, "P3")});
  insert_records(dir, std::vector{sale("T1", 1, 6, "S1"), sale("T2", 2, 3, "S2")});
  insert_records(dir,
                 std::vector{data::SupplierRecord{"S1", "ACME", "1 MAIN ST", "SPRINGFIELD", "(555)000-1111", "OK"}});
}

void post_purchases(Scenario& s) {
  open_purchases(s, "4");
  leave_menus(s);
}
void post_both(Scenario& s) {
  open_purchases(s, "4");
  s.enter("5");
  open_sales(s, "4");
  leave_menus(s);
}

// The first station opens a form and types its change; before the key
// that saves, the second station does its work to the end. What the first
// station wrote must be its change alone, onto what the second left.
struct ChangeRace {
  const char* name;
  std::function<void(Scenario&)> open_and_change;  // from the main menu
  platform::Key save;
  std::function<void(Scenario&)> second;  // from the main menu to the exit
  // The first station's change, made by hand to what the second left.
  std::function<void(RawFiles&)> change;
};

// The first station changes the quantity of the first waiting transaction;
// the second changes its reference meanwhile.
template <class Transaction>
ChangeRace transaction_change_race(const char* name, void (*open)(Scenario&, const char*), const char* file) {
  return {name,
          [open](Scenario& s) {
            open(s, "2");
            s.enter("T1").type("9");
          },
          keys::kF10,
          [open](Scenario& s) {
            open(s, "2");
            s.enter("T1").enter("").enter("").enter("FROM B").press(keys::kF10);
            leave_menus(s);
          },
          [file](RawFiles& f) { set_field(f[file][0], &Transaction::quantity, 9.0); }};
}

std::vector<ChangeRace> change_races() {
  return {
      {"price change, purchases posted meanwhile",
       [](Scenario& s) { s.enter("3").enter("2").enter("T1").type("7.25"); }, keys::kF10, post_purchases,
       [](RawFiles& f) { set_field(f["MQINVMAS.DAT"][0], &data::ItemRecord::price, 7.25); }},
      {"on-order entry, another entry and purchases posted meanwhile",
       [](Scenario& s) { s.enter("5").enter("T1").type("6"); }, keys::kEnter,
       [](Scenario& s) {
         s.enter("5").enter("T1").enter("2").press(keys::kF10);
         post_purchases(s);
       },
       [](RawFiles& f) {
         std::string& t1 = f["MQINVMAS.DAT"][0];
         const double on_order =
             data::decode<data::ItemRecord>(std::span(reinterpret_cast<const std::uint8_t*>(t1.data()), t1.size()))
                 .on_order;
         set_field(t1, &data::ItemRecord::on_order, on_order + 6);
       }},
      {"sales-to-date change, sales posted meanwhile",
       [](Scenario& s) { s.enter("3").enter("4").enter("T1").enter("41").type("612.5"); }, keys::kEnter,
       [](Scenario& s) {
         open_sales(s, "4");
         leave_menus(s);
       },
       [](RawFiles& f) {
         set_field(f["MQINVMAS.DAT"][0], &data::ItemRecord::to_date_sales_qty, 41.0);
         set_field(f["MQINVMAS.DAT"][0], &data::ItemRecord::to_date_sales_amount, 612.5);
       }},
      {"item form passed to the price, purchases and sales posted meanwhile",
       [](Scenario& s) {
         // Description, unit, on hand and unit cost passed, the price typed.
         s.enter("3").enter("1").enter("T1").enter("NEW BOLTS").enter("").enter("").enter("").type("8.25");
       },
       keys::kF10, post_both,
       [](RawFiles& f) {
         set_field(f["MQINVMAS.DAT"][0], &data::ItemRecord::description, data::fit("NEW BOLTS", 25));
         set_field(f["MQINVMAS.DAT"][0], &data::ItemRecord::price, 8.25);
       }},
      transaction_change_race<data::PurchaseRecord>("purchase change, its reference changed meanwhile", open_purchases,
                                                    "MQINVPUR.DAT"),
      transaction_change_race<data::SaleRecord>("sale change, its reference changed meanwhile", open_sales,
                                                "MQINVSAL.DAT"),
      {"supplier change, its name changed meanwhile",
       [](Scenario& s) { s.enter("4").enter("1").enter("S1").enter("").enter("").enter("").enter("").type("A NOTE"); },
       keys::kF10,
       [](Scenario& s) {
         s.enter("4").enter("1").enter("S1").type("ACME WEST").press(keys::kF10).press(keys::kF10);
         s.enter("3").enter("7");
       },
       [](RawFiles& f) { set_field(f["MQINVSPL.DAT"][0], &data::SupplierRecord::comments, data::fit("A NOTE", 20)); }},
  };
}

TEST(Stations, ASaveWritesOnlyWhatTheOperatorChangedOntoWhatTheFileHoldsNow) {
  for (const ChangeRace& c : change_races()) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    fill_shop(dir);
    // What the second station's work leaves, done alone.
    WorkDir second_alone;
    second_alone.copy_data_from(dir);
    Scenario alone(second_alone);
    c.second(alone);
    ASSERT_EQ(alone.run(), 0);
    RawFiles expected = read_raw(second_alone);
    ASSERT_NE(expected, read_raw(dir)) << "the second station changes something";
    c.change(expected);

    Scenario first(dir);
    c.open_and_change(first);
    meanwhile(first, [&] { EXPECT_EQ(run_station(dir, c.second), 0); });
    first.press(c.save);
    const auto message = note_shown(first, "MEANWHILE!");
    first.run();
    EXPECT_FALSE(*message);
    EXPECT_EQ(read_raw(dir), expected);
  }
}

// The record the form showed is gone, or its number was taken, when the
// first station saves: nothing is written, and the message box says why.
TEST(Stations, ASaveFindingItsRecordDeletedOrItsNumberTakenWritesNothingAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void(Scenario&)> open_and_change;
    platform::Key save;
    std::function<void(Scenario&)> second;
    const char* message;
  };
  const Case cases[] = {
      {"a purchase posted meanwhile",
       [](Scenario& s) {
         open_purchases(s, "2");
         s.enter("T1").type("9");
       },
       keys::kF10, post_purchases, "RECORD DELETED MEANWHILE!"},
      {"a sale deleted meanwhile",
       [](Scenario& s) {
         open_sales(s, "2");
         s.enter("T1").type("3");
       },
       keys::kF10,
       [](Scenario& s) {
         open_sales(s, "2");
         s.enter("T1").press(keys::kF4).type("Y").press(keys::kF10);
         leave_menus(s);
       },
       "RECORD DELETED MEANWHILE!"},
      {"an item deleted meanwhile", [](Scenario& s) { s.enter("3").enter("2").enter("T1").type("7.25"); }, keys::kF10,
       [](Scenario& s) {
         s.enter("3").enter("1").enter("T1").press(keys::kF4).type("Y").press(keys::kEsc);
         s.enter("9").enter("7");
       },
       "RECORD DELETED MEANWHILE!"},
      {"a new item's number added meanwhile", [](Scenario& s) { s.enter("3").enter("1").enter("T9").type("MINE"); },
       keys::kF10,
       [](Scenario& s) {
         s.enter("3").enter("1").enter("T9").type("THEIRS").press(keys::kF10).press(keys::kEsc);
         s.enter("9").enter("7");
       },
       "RECORD ADDED MEANWHILE!"},
      {"a new supplier's number added meanwhile", [](Scenario& s) { s.enter("4").enter("1").enter("S9").type("MINE"); },
       keys::kF10,
       [](Scenario& s) {
         s.enter("4").enter("1").enter("S9").type("THEIRS").press(keys::kF10).press(keys::kF10);
         s.enter("3").enter("7");
       },
       "RECORD ADDED MEANWHILE!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    fill_shop(dir);
    WorkDir second_alone;
    second_alone.copy_data_from(dir);
    Scenario alone(second_alone);
    c.second(alone);
    ASSERT_EQ(alone.run(), 0);

    Scenario first(dir);
    c.open_and_change(first);
    meanwhile(first, [&] { EXPECT_EQ(run_station(dir, c.second), 0); });
    first.press(c.save);
    const auto told = note_shown(first, c.message);
    first.press(keys::kEnter);
    first.run();
    EXPECT_TRUE(*told);
    EXPECT_EQ(read_raw(dir), read_raw(second_alone));
  }
}

// --- waits for another station -------------------------------------------------

using namespace std::chrono_literals;

bool shows_waiting(const platform::Video& video) {
  return screen_text(video, 25, 1, 80).find("Waiting for another station to finish...") != std::string::npos;
}

// The second station holds the files for a second and a half while the
// first saves: the first waits, row 25 says so after half a second, and
// when the wait is over the row is as it was and the change is saved.
TEST(Stations, AWaitForAnotherStationShowsOnRow25UntilItEnds) {
  WorkDir dir;
  fill_shop(dir);
  Scenario first(dir);
  first.enter("3").enter("2").enter("T1").type("7.25");
  std::unique_ptr<LockHolder> holder;
  meanwhile(first, [&] { holder = std::make_unique<LockHolder>(dir, 1500ms); });
  first.press(keys::kF10);
  bool row_25_clear = false;
  first.keys().check([&](const platform::Video& video) { row_25_clear = !shows_waiting(video); });
  first.run();
  holder.reset();

  int shown_waiting = 0;
  for (const platform::Video& video : first.keys().shown()) shown_waiting += shows_waiting(video) ? 1 : 0;
  EXPECT_GE(shown_waiting, 1) << "of " << first.keys().shown().size() << " screens shown";
  EXPECT_TRUE(row_25_clear);
  EXPECT_DOUBLE_EQ(read_records<data::ItemRecord>(dir).at(0).price, 7.25);
}

// The second station holds the files past the first one's wait limit: the
// first gives up, says so, and has written nothing of the work that waited.
TEST(Stations, AWaitPastTheLimitStopsTheWorkWithNothingOfItWritten) {
  struct Case {
    const char* name;
    std::function<void(Scenario&)> keys;  // up to the key that starts the write
    platform::Key start;
    const char* message;
  };
  const Case cases[] = {
      {"a price change", [](Scenario& s) { s.enter("3").enter("2").enter("T1").type("7.25"); }, keys::kF10,
       "FILES BUSY AT ANOTHER STATION!"},
      {"a new purchase", [](Scenario& s) { s.enter("1").enter("1").enter("T1").enter("3").enter("4").type("NEW"); },
       keys::kEnter, "FILES BUSY AT ANOTHER STATION!"},
      {"a deletion", [](Scenario& s) { s.enter("2").enter("2").enter("T1").press(keys::kF4); }, platform::Key("Y"),
       "FILES BUSY AT ANOTHER STATION!"},
      {"processing purchases", [](Scenario& s) { s.enter("1").type("4"); }, keys::kEnter,
       "FILES BUSY AT ANOTHER STATION!"},
      {"processing sales", [](Scenario& s) { s.enter("2").type("4"); }, keys::kEnter, "FILES BUSY AT ANOTHER STATION!"},
      {"a period reset", [](Scenario& s) { s.enter("6").enter("6").type("Y"); }, keys::kEnter, "ITEMS NOT RESET!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    fill_shop(dir);
    const RawFiles before = read_raw(dir);
    Scenario first(dir);
    first.set_lock_wait_limit(700ms);
    c.keys(first);
    std::unique_ptr<LockHolder> holder;
    meanwhile(first, [&] { holder = std::make_unique<LockHolder>(dir, 1500ms); });
    first.press(c.start);
    const auto told = note_shown(first, c.message);
    first.press(keys::kEnter);
    first.run();
    holder.reset();
    EXPECT_TRUE(*told);
    EXPECT_EQ(read_raw(dir), before);
  }
}

}  // namespace
}  // namespace inv::test
