// A small business with a few hundred purchases and sales waiting, and the
// program run over it in a child process, for the tests that kill the
// program at some moment or copy its files while it works; and the check
// that the ledger agrees with the items and the transactions left waiting.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/scenario.h"

namespace inv::test {

inline constexpr int kRunItems = 40;
inline constexpr int kRunPurchases = 300;
inline constexpr int kRunSales = 300;

// Items with stock, without stock and without a last cost, and purchases
// (references P0, P1...) and sales (S0, S1...) spread over them, some sales
// beyond the stock: `scale` times kRunPurchases and kRunSales. Both report
// flags are "Y".
void fill_business(const WorkDir& dir, int scale = 1);
// Copies the data and settings files of one directory into another.
void copy_business(const WorkDir& from, const WorkDir& to);

// The keys a child runs; `mark` places a point in them at which the child
// tells the parent that it has come so far.
using ChildScript = std::function<void(Scenario&, const std::function<void()>& mark)>;
// Processes purchases, then sales; marks as the posting of purchases starts
// and after each posting has ended.
void script_processing(Scenario& scenario, const std::function<void()>& mark);

// Runs the program over the script in a child process of its own, which
// signals at each mark.
std::unique_ptr<ChildProcess> start_child(const WorkDir& dir, const ChildScript& script);
// How long a child left alone takes from its first mark to its last, of
// `marks` in all. The child must end well.
std::chrono::steady_clock::duration time_between_marks(const WorkDir& dir, const ChildScript& script, int marks);
// Starts a child and kills it (SIGKILL) `delay` after its first mark.
void kill_after(const WorkDir& dir, const ChildScript& script, std::chrono::steady_clock::duration delay);

// How many entries of other kinds than the posting's the work made besides
// it, by kind ("PRICE", "PERIOD RESET").
using OtherEntries = std::map<std::string, int>;

// Every transaction of fill_business is either still waiting or has exactly
// one ledger entry, never both and never neither; the ledger holds exactly
// the other entries given besides; and the last entry of each item holds the
// item as it is.
void expect_ledger_agrees(const WorkDir& dir, int scale = 1, const OtherEntries& other_entries = {});
void expect_ledger_agrees(const std::string& directory, int scale = 1);

}  // namespace inv::test
