// The inventory listing and the inventory report at 10,000, 100,000 and
// 1,000,000 items, printed by the program two ways and beside one floor:
//
//   in-process: a Program over the scripted keyboard (Enter for both range
//     defaults, Enter for the date), from opening the item master until it
//     is closed again with the report written;
//   terminal: the built program on an 80 x 25 pseudo-terminal, from the
//     Enter that starts the report until the inventory menu is back on the
//     screen;
//   floor: the same records read with the SQLite API in key order and the
//     same lines built with std::to_chars, written to a file of its own,
//     from opening the item master until the file is closed.
//
// Every printout is compared byte for byte with the floor's. Each in-process
// run and each floor run is a process of its own, so that its peak resident
// memory is its own; the program's terminal runs share one process. The
// figures are medians of interleaved pairs with the spread of their ratios.
//
// Goals: the program within 1.2 times the floor on both ways at every size;
// the cost per item at the largest size within 1.25 times the one at the
// smallest; peak memory that does not grow with the number of items.
//
//   bench_reports [LARGEST] [PAIRS]   sizes from 10,000 up to LARGEST (1,000,000)
//   bench_reports fill DIR N          (internal) makes DIR's data files with N items
//   bench_reports program|floor listing|inventory DIR
//                                     (internal) prints once; writes the seconds
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench_support.h"
#include "data/data_files.h"
#include "data/records.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "reports/inventory_reports.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using bench::Clock;
using bench::die;

constexpr const char* kFloorFile = "FLOOR.TXT";
constexpr const char* kToday = "12-20-2026";
constexpr int kDefaultPairs = 5;

// Figures in halves and quarters, so that no printed figure (extensions
// included) is a rounding tie: std::to_chars settles a tie by the binary
// value, the program's templates by its 15 significant digits.
data::ItemRecord item_at(int i) {
  data::ItemRecord item;
  char number[16];
  std::snprintf(number, sizeof number, "I%09d", i);
  item.item_no = number;
  item.description = "BENCH ITEM " + std::to_string(i % 977);
  item.unit = "EA";
  item.location = "ROW " + std::to_string(i % 40);
  item.supplier_1 = "S" + std::to_string(i % 300);
  item.supplier_3 = "S" + std::to_string(i % 7);
  item.price = 4.75 + i % 250;
  item.unit_cost = 0.5 + i % 17;
  item.minimum = i % 20;
  item.on_hand = (i % 1000) + 0.5 - (i % 9 == 0 ? 700 : 0);
  item.on_order = i % 11 * 12.0;
  item.last_cost = i % 5 == 0 ? 0 : 1.25 + i % 13;
  return item;
}

void fill(const std::string& dir, int items) {
  platform::DirectoryFiles files(dir);
  for (const auto& created : data::create_data_files(files)) {
    if (created.status != 0) die("cannot create " + created.name);
  }
  recman::RecordManager manager(files);
  data::DataFiles data(manager);
  if (data.open(data.items) != 0) die("cannot open the item master");
  data.begin_transaction();
  for (int i = 0; i < items; ++i) {
    data.items.working = item_at(i);
    data.items.store_all();
    if (data.insert(data.items) != 0) die("insert");
  }
  data.end_transaction();
  data.close(data.items);
  data.stop();
  // What the program needs to start straight into its main menu.
  for (const auto& image : fs::directory_iterator(INVENTORY_SCREEN_DIR)) {
    if (image.path().extension() == ".SCR") fs::copy_file(image.path(), dir + "/" + image.path().filename().string());
  }
  std::ofstream(dir + "/MQINVTAS.DAT", std::ios::binary) << " 0.0000 N  N \r\n";
  std::ofstream(dir + "/MQINVPCT.DAT", std::ios::binary) << " 1.1000  0.9000\r\n";
}

double run_program(const std::string& dir, bool inventory_report) {
  bench::RealClockBackend backend(kToday);
  for (int i = 0; i < (inventory_report ? 3 : 2); ++i) backend.press(platform::keys::kEnter);
  platform::DirectoryFiles files(dir);
  app::Program program(backend, files);
  data::Session& session = program.session();
  session.start_date = session.report_date = kToday;
  const auto start = Clock::now();
  if (session.files.open(session.files.items) != 0) die("cannot open the item master");
  if (inventory_report) {
    reports::inventory_report(session);
  } else {
    reports::inventory_listing(session);
  }
  session.files.close(session.files.items);
  session.files.stop();
  return bench::seconds_since(start);
}

// --- The floor -----------------------------------------------------------------

void put_text(std::string& line, const char* bytes, std::size_t width) { line.append(bytes, width); }
void put_blanks(std::string& line, std::size_t count) { line.append(count, ' '); }

class FloorPrinter {
 public:
  FloorPrinter(const std::string& path, std::vector<std::string> first, std::vector<std::string> later)
      : out_(std::fopen(path.c_str(), "wb")), first_(std::move(first)), later_(std::move(later)) {
    if (out_ == nullptr) die("cannot write " + path);
    std::setvbuf(out_, nullptr, _IOFBF, 1 << 16);
    header(first_);
  }
  ~FloorPrinter() {
    while (lines_ < 66) print("");
    std::fclose(out_);
  }
  void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fwrite("\r\n", 1, 2, out_);
    ++lines_;
  }
  void after_item() {
    if (lines_ <= 60) return;
    while (lines_ < 66) print("");
    header(later_);
  }

 private:
  void header(const std::vector<std::string>& lines) {
    lines_ = 0;
    for (const auto& line : lines) print(line);
  }
  std::FILE* out_;
  std::vector<std::string> first_, later_;
  int lines_ = 0;
};

double double_at(const unsigned char* record, std::size_t offset) {
  double value;
  std::memcpy(&value, record + offset, 8);
  return value;
}

// The floor's seconds from opening the item master, and from its first read
// on: the program on the terminal has its files open before the report.
struct FloorSeconds {
  double with_open, after_open;
};

FloorSeconds run_floor(const std::string& dir, bool inventory_report) {
  const std::string separator(78, '=');
  const std::string title = inventory_report ? "                        * * *  INVENTORY REPORT  * * *              "
                                             : "                       * * *  INVENTORY LISTING  * * *              ";
  const std::vector<std::string> headings =
      inventory_report
          ? std::vector<std::string>{"Item No.       Description                Unit         On-Hand",
                                     "                                                     Unit Cost       Extension"}
          : std::vector<std::string>{"Item No.       Description                Unit         On-Hand         Minimum",
                                     "                 Location                             On-Order       Last-Cost",
                                     "                 Suppliers                           Unit Cost           Price"};
  std::vector<std::string> first{"   ", "", separator, title + kToday};
  std::vector<std::string> later{"   ", "", separator};
  for (auto* header : {&first, &later}) {
    header->insert(header->end(), headings.begin(), headings.end());
    header->push_back(separator);
    header->push_back("");
  }

  const auto start = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dir + "/MQINVMAS.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    die("floor cannot open the item master");
  }
  sqlite3_stmt* scan = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT data FROM records ORDER BY key", -1, &scan, nullptr) != SQLITE_OK) {
    die(sqlite3_errmsg(db));
  }
  const auto opened = Clock::now();
  double total = 0;
  {
    FloorPrinter printer(dir + "/" + kFloorFile, first, later);
    std::string line;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      const auto* r = static_cast<const unsigned char*>(sqlite3_column_blob(scan, 0));
      const char* text = reinterpret_cast<const char*>(r);
      line.clear();
      put_text(line, text, 12);
      put_blanks(line, 3);
      put_text(line, text + 12, 25);
      put_blanks(line, 3);
      put_text(line, text + 37, 3);
      put_blanks(line, 2);
      bench::put_number(line, double_at(r, 126), 14, 2);
      if (inventory_report) {
        printer.print(line);
        const double extension = double_at(r, 63) * double_at(r, 126);
        total += extension;
        line.assign(47, ' ');
        bench::put_number(line, double_at(r, 63), 15, 3);
        put_blanks(line, 2);
        bench::put_number(line, extension, 14, 2);
        printer.print(line);
      } else {
        put_blanks(line, 4);
        bench::put_number(line, double_at(r, 71), 12, 2);
        printer.print(line);
        line.assign(17, ' ');
        put_text(line, text + 40, 15);
        put_blanks(line, 16);
        bench::put_number(line, double_at(r, 142), 14, 2);
        put_blanks(line, 1);
        bench::put_number(line, double_at(r, 150), 15, 3);
        printer.print(line);
        line.assign(17, ' ');
        put_text(line, text + 111, 5);
        put_blanks(line, 2);
        put_text(line, text + 116, 5);
        put_blanks(line, 2);
        put_text(line, text + 121, 5);
        put_blanks(line, 11);
        bench::put_number(line, double_at(r, 63), 15, 3);
        put_blanks(line, 1);
        bench::put_number(line, double_at(r, 55), 15, 3);
        printer.print(line);
      }
      printer.print("");
      printer.after_item();
    }
    if (inventory_report) {
      printer.print("");
      line = std::string(17, ' ') + "INVENTORY TOTAL";
      line.resize(63, ' ');
      bench::put_number(line, total, 15, 2);
      printer.print(line);
    }
  }
  sqlite3_finalize(scan);
  sqlite3_close(db);
  return {bench::seconds_since(start), bench::seconds_since(opened)};
}

// --- The driver ----------------------------------------------------------------

struct Report {
  const char* name;    // as the internal runs take it
  const char* choice;  // on the inventory menu
};
constexpr Report kReports[] = {{"listing", "7"}, {"inventory", "5"}};
// The title of the inventory menu: the terminal is sent only what changed,
// and the title stands where the screens before it are blank.
constexpr const char* kInventoryMenu = "INVENTORY MENU";

// A run of the program or the floor as a process of its own. The floor
// writes two figures; `after_open` takes its second.
bench::Timing child_run(const char* who, const Report& report, const std::string& dir, bool after_open = false) {
  const bench::ChildRun run = bench::run_child({bench::self(), who, report.name, dir});
  const char* figure = run.output.c_str();
  if (after_open) figure = std::strchr(figure, ' ') + 1;
  return {std::atof(figure), run.peak_kib};
}

// The program's printout against the floor's last one.
bool same_printout(const std::string& dir) {
  const bool same = bench::read_file(dir + "/PRINTER.TXT") == bench::read_file(dir + "/" + kFloorFile);
  fs::remove(dir + "/PRINTER.TXT");
  return same;
}

// The report printed from the inventory menu of the program on the
// terminal: from the Enter that starts it until the menu is back.
bench::Timing terminal_run(bench::PtyProgram& program, const Report& report) {
  program.mark();
  program.type(std::string(report.choice) + "\r");
  program.wait_for("INVENTORY ITEMS TO PRINT");
  program.mark();
  program.type("\r");  // the first item as offered; the second follows
  if (std::string(report.name) == "inventory") {
    program.type("\r");
    program.wait_for("Date of Report:");
  }
  program.mark();
  const auto start = Clock::now();
  program.type("\r");
  const auto end = program.wait_for(kInventoryMenu);
  return {std::chrono::duration<double>(end - start).count(), 0};
}

struct Row {
  int items;
  const char* report;
  const char* way;
  bench::Pairs pairs;
  bool same;
};

void print_row(const Row& row) {
  // The program on the terminal is not a process of the benchmark's own.
  const long program_peak = row.pairs.program_peak_kib();
  const std::string peak = program_peak > 0 ? std::to_string(program_peak) + " KiB" : "-";
  std::printf("%-10s %9d %-10s %9.3f s %9.3f s %-18s %13s %9ld KiB %s\n", row.report, row.items, row.way,
              row.pairs.program_median(), row.pairs.floor_median(), bench::ratio_text(row.pairs).c_str(), peak.c_str(),
              row.pairs.floor_peak_kib(), row.same ? "yes" : "NO");
  std::fflush(stdout);
}

int drive(long largest, int pairs) {
  std::vector<int> sizes;
  for (int items = 10'000; items <= largest; items *= 10) sizes.push_back(items);
  if (sizes.empty()) die("usage: bench_reports [LARGEST] [PAIRS], LARGEST at least 10000");
  std::printf("inventory reports, medians of %d interleaved pairs; %s at the start\n", pairs,
              bench::machine_load().c_str());
  std::printf("%-10s %9s %-10s %11s %11s %-18s %13s %13s %s\n", "report", "items", "way", "program", "floor",
              "ratio (spread)", "program peak", "floor peak", "same bytes");
  const std::string top = bench::temporary_directory("bench_reports");
  std::vector<Row> rows;
  for (const int items : sizes) {
    const std::string dir = top + "/items-" + std::to_string(items);
    fs::create_directories(dir);
    bench::run_child({bench::self(), "fill", dir, std::to_string(items)});
    for (const Report& report : kReports) {
      // Warms the file's pages in the page cache.
      child_run("program", report, dir);
      fs::remove(dir + "/PRINTER.TXT");
      bool same = true;
      auto check = [&] { same = same_printout(dir) && same; };
      Row in_process{items, report.name, "in-process", {}, true};
      in_process.pairs = bench::run_pairs(
          pairs, [&] { return child_run("program", report, dir); }, [&] { return child_run("floor", report, dir); },
          check);
      in_process.same = same;
      print_row(in_process);
      rows.push_back(in_process);

      bench::PtyProgram program(INVENTORY_BINARY, dir);
      program.wait_for("MAIN");
      program.mark();
      program.type("3\r");
      program.wait_for(kInventoryMenu);
      same = true;
      Row terminal{items, report.name, "terminal", {}, true};
      terminal.pairs = bench::run_pairs(
          pairs, [&] { return terminal_run(program, report); }, [&] { return child_run("floor", report, dir, true); },
          check);
      terminal.same = same;
      print_row(terminal);
      rows.push_back(terminal);
      program.mark();
      program.type("9\r");
      program.wait_for("MAIN");
      program.type("7\r");
      program.wait_for_end();
    }
    fs::remove_all(dir);
  }
  std::printf("%s at the end\n", bench::machine_load().c_str());

  bool within = true, same = true;
  for (const Row& row : rows) {
    within = within && row.pairs.ratio() <= 1.2;
    same = same && row.same;
  }
  std::printf("goal: within 1.2x of the floor at every size, both ways, the same bytes: %s\n",
              bench::verdict(within && same));
  for (const Report& report : kReports) {
    const Row* smallest = nullptr;
    const Row* largest_row = nullptr;
    for (const Row& row : rows) {
      if (std::string(row.report) != report.name || std::string(row.way) != "in-process") continue;
      if (smallest == nullptr) smallest = &row;
      largest_row = &row;
    }
    const double growth = (largest_row->pairs.program_median() / largest_row->items) /
                          (smallest->pairs.program_median() / smallest->items);
    const double memory = static_cast<double>(largest_row->pairs.program_peak_kib()) /
                          static_cast<double>(smallest->pairs.program_peak_kib());
    std::printf(
        "%s: cost per item at %d items %.2fx the one at %d (goal 1.25x: %s); peak memory %.2fx (goal 1.10x: %s)\n",
        report.name, largest_row->items, growth, smallest->items, bench::verdict(growth <= 1.25), memory,
        bench::verdict(memory <= 1.10));
  }
  fs::remove_all(top);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "fill" && argc == 4) {
    fill(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if ((what == "program" || what == "floor") && argc == 4) {
    const bool inventory_report = std::string(argv[2]) == "inventory";
    if (what == "program") {
      std::printf("%.6f\n", run_program(argv[3], inventory_report));
    } else {
      const FloorSeconds seconds = run_floor(argv[3], inventory_report);
      std::printf("%.6f %.6f\n", seconds.with_open, seconds.after_open);
    }
    return 0;
  }
  if (argc > 3) die("usage: bench_reports [LARGEST] [PAIRS]");
  return drive(argc > 1 ? std::atol(argv[1]) : 1'000'000, argc > 2 ? std::atoi(argv[2]) : kDefaultPairs);
}
