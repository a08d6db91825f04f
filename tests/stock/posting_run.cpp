/*
 * Builds a repeatable business, posts it with scripted keys, and checks that its ledger, waiting
 * transactions and items agree. Purchases are numbered P0, P1 and so on, sales S0, S1 and so on,
 * and the ledger check rebuilds those references, so it needs the scale the business was filled
 * with. A script calls its mark function at chosen points, and a child process signals its parent
 * when it reaches them. The parent can thus time the work or kill it midway and then check what is
 * left.
 */
#include "stock/posting_run.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "stock/transaction_scripts.h"

namespace inv::test {
namespace {

std::string trimmed(std::string text) {
  // For a text of blanks alone the search gives npos, and adding 1 wraps it to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

// Quantities and prices are binary fractions, but nothing relies on that:
// the order of posting is the same in every run, so the figures of two runs
// match to the bit.
void fill_business(const WorkDir& dir, int scale) {
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  std::vector<data::ItemRecord> items;
  for (int i = 0; i < kRunItems; ++i) {
    data::ItemRecord record = item("K" + std::to_string(1000 + i));
    // Runs through -5, 2.5, 10 and 17.5, so that some items start below zero.
    record.on_hand = (i % 4) * 7.5 - 5;
    record.unit_cost = 1 + (i % 3) * 0.5;
    record.last_cost = (i % 5 == 0) ? 0 : 2.25;
    record.price = 9.99;
    items.push_back(record);
  }
  std::vector<data::PurchaseRecord> purchases;
  for (int i = 0; i < kRunPurchases * scale; ++i) {
    // The remainder keeps the number among the items made above, and the step of 7 scatters
    // neighbouring purchases over them.
    purchases.push_back(purchase("K" + std::to_string(1000 + (i * 7) % kRunItems), 1 + i % 5, 1.1 + (i % 7) * 0.3,
                                 "P" + std::to_string(i)));
  }
  std::vector<data::SaleRecord> sales;
  for (int i = 0; i < kRunSales * scale; ++i) {
    sales.push_back(
        sale("K" + std::to_string(1000 + (i * 11) % kRunItems), 0.5 + i % 9, 3.3 + (i % 4), "S" + std::to_string(i)));
  }
  insert_records(dir, items);
  insert_records(dir, purchases);
  insert_records(dir, sales);
}

void copy_business(const WorkDir& from, const WorkDir& to) { to.copy_data_from(from); }

void script_processing(Scenario& scenario, const std::function<void()>& mark) {
  scenario.enter("1").type("4");
  // The 4 waits for its Enter, so this mark comes just before the purchases are posted and the
  // next one just after.
  mark();
  scenario.press(keys::kEnter);
  mark();
  scenario.enter("5").enter("2").enter("4");
  // Reached when the program asks for a key again, with the sales posted.
  mark();
  leave_menus(scenario);
}

std::unique_ptr<ChildProcess> start_child(const WorkDir& dir, const ChildScript& script) {
  return std::make_unique<ChildProcess>([&dir, &script](ChildProcess::Link& link) {
    Scenario scenario(dir);
    // Marking puts a check in the key script, so the signal is sent when the running program gets
    // there and not while the script is being written.
    script(scenario, [&scenario, &link] { scenario.keys().check([&link](const platform::Video&) { link.signal(); }); });
    return scenario.run();
  });
}

std::chrono::steady_clock::duration time_between_marks(const WorkDir& dir, const ChildScript& script, int marks) {
  const std::unique_ptr<ChildProcess> child = start_child(dir, script);
  EXPECT_TRUE(child->wait_for_signal());
  const auto start = std::chrono::steady_clock::now();
  // The first mark started the clock, so three marks mean two more waits.
  for (int mark = 1; mark < marks; ++mark) EXPECT_TRUE(child->wait_for_signal());
  // Taken before the child is waited for, so leaving the menus is not counted.
  const auto taken = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(child->succeeded()) << "status " << child->finish();
  return taken;
}

void kill_after(const WorkDir& dir, const ChildScript& script, std::chrono::steady_clock::duration delay) {
  const std::unique_ptr<ChildProcess> child = start_child(dir, script);
  EXPECT_TRUE(child->wait_for_signal());
  sleep_for(delay);
  child->kill();
  child->finish();
}

namespace {

// The records of a data file by its name, wherever they are kept.
using RecordsOf = std::function<std::vector<std::string>(const std::string& file_name)>;

void expect_ledger_agrees_with(const std::vector<data::LedgerRecord>& ledger, const RecordsOf& records_of, int scale,
                               const OtherEntries& other_entries) {
  const int purchases = kRunPurchases * scale, sales = kRunSales * scale;
  std::multiset<std::string> entered, waiting;
  std::map<std::string, std::string> last_after;
  OtherEntries others;
  for (const data::LedgerRecord& entry : ledger) {
    // Kinds the caller names are counted apart; other entries must carry the reference of a
    // purchase or sale.
    if (other_entries.contains(trimmed(entry.kind))) {
      ++others[trimmed(entry.kind)];
    } else {
      entered.insert(trimmed(entry.reference));
    }
    // A later entry replaces an earlier one, leaving the image of the last change to each item.
    last_after[entry.item_no] = item_bytes(entry.after);
  }
  for (const auto& [kind, count] : other_entries) EXPECT_EQ(others[kind], count) << kind << " entries";
  for (const std::string& bytes : records_of("MQINVPUR.DAT")) {
    waiting.insert(trimmed(data::decode<data::PurchaseRecord>(as_bytes(bytes)).reference));
  }
  for (const std::string& bytes : records_of("MQINVSAL.DAT")) {
    waiting.insert(trimmed(data::decode<data::SaleRecord>(as_bytes(bytes)).reference));
  }
  int both = 0, neither = 0, twice = 0;
  for (int i = 0; i < purchases + sales; ++i) {
    const bool purchase = i < purchases;
    // Purchases come first: with 10 of them, i = 12 is S2.
    const std::string reference = (purchase ? "P" : "S") + std::to_string(purchase ? i : i - purchases);
    const std::size_t entries = entered.count(reference);
    twice += entries > 1 ? 1 : 0;
    both += entries > 0 && waiting.count(reference) > 0 ? 1 : 0;
    neither += entries == 0 && waiting.count(reference) == 0 ? 1 : 0;
  }
  // With the three counts below at zero, equal totals also rule out unknown references and one
  // waiting twice.
  EXPECT_EQ(entered.size() + waiting.size(), static_cast<std::size_t>(purchases + sales));
  EXPECT_EQ(twice, 0) << "transactions with more than one entry";
  EXPECT_EQ(both, 0) << "transactions waiting with an entry";
  EXPECT_EQ(neither, 0) << "transactions gone without an entry";
  for (const std::string& bytes : records_of("MQINVMAS.DAT")) {
    const auto last = last_after.find(bytes.substr(0, 12));
    // An item without entries has no image to compare.
    if (last != last_after.end()) {
      EXPECT_EQ(last->second, bytes) << "item " << bytes.substr(0, 12);
    }
  }
}

}  // namespace

void expect_ledger_agrees(const WorkDir& dir, int scale, const OtherEntries& other_entries) {
  expect_ledger_agrees_with(
      ledger_entries(dir), [&](const std::string& name) { return read_raw_records(dir, name); }, scale, other_entries);
}

void expect_ledger_agrees(const std::string& directory, int scale) {
  expect_ledger_agrees_with(ledger_entries_at(directory),
                            [&](const std::string& name) { return read_raw_records_at(directory, name); }, scale, {});
}

}  // namespace inv::test
