// The inventory listing and the inventory report over 10,000 and 100,000
// items, printed by the program (a Program over the scripted keyboard:
// Enter for both range defaults, Enter for the date), beside a floor that
// reads the same records with the SQLite API and prints the same lines,
// built with snprintf, to a file of its own. Both printouts are compared
// byte for byte. Each run is a process of its own, so that its peak
// resident memory is its own. Goal: the program within 1.5 times the
// floor, with memory that does not grow with the number of items.
//
//   bench_reports               runs everything and prints the figures
//   bench_reports fill DIR N    (internal) makes DIR's data files with N items
//   bench_reports program|floor listing|inventory DIR
//                               (internal) prints once; writes the seconds
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "data/data_files.h"
#include "data/records.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "reports/inventory_reports.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using Clock = std::chrono::steady_clock;

constexpr const char* kFloorFile = "FLOOR.TXT";
constexpr const char* kToday = "12-20-2026";
constexpr int kRuns = 3;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_reports: %s\n", what.c_str());
  std::exit(1);
}

// Figures in halves and quarters, so that no printed figure (extensions
// included) is a rounding tie: the floor's printf and the program's
// templates settle ties differently.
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
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double run_program(const std::string& dir, bool inventory_report) {
  platform::ScriptedBackend backend(kToday);
  for (int i = 0; i < (inventory_report ? 3 : 2); ++i) backend.press(platform::keys::kEnter);
  platform::DirectoryFiles files(dir);
  app::Program program(backend, files);
  data::Session& session = program.session();
  session.start_date = session.report_date = kToday;
  if (session.files.open(session.files.items) != 0) die("cannot open the item master");
  const auto start = Clock::now();
  if (inventory_report) {
    reports::inventory_report(session);
  } else {
    reports::inventory_listing(session);
  }
  const double seconds = seconds_since(start);
  session.files.close(session.files.items);
  session.files.stop();
  return seconds;
}

// --- The floor -----------------------------------------------------------------

// A number as the report prints it: rounded by printf, commas put in by hand,
// right-aligned in its field.
void put_number(std::string& line, double value, int width, int decimals, bool commas) {
  char plain[64];
  std::snprintf(plain, sizeof plain, "%.*f", decimals, value);
  // A value that rounds to zero prints without its sign.
  const bool negative = plain[0] == '-' && std::strspn(plain + 1, "0.") != std::strlen(plain + 1);
  const char* digits = plain[0] == '-' ? plain + 1 : plain;
  const char* point = std::strchr(digits, '.');
  const int integers = static_cast<int>(point != nullptr ? point - digits : std::strlen(digits));
  char grouped[96];
  int n = 0;
  if (negative) grouped[n++] = '-';
  for (int i = 0; i < integers; ++i) {
    if (commas && i > 0 && (integers - i) % 3 == 0) grouped[n++] = ',';
    grouped[n++] = digits[i];
  }
  for (const char* p = point; p != nullptr && *p != '\0'; ++p) grouped[n++] = *p;
  if (n > width) {
    line += '%';
  } else {
    line.append(static_cast<std::size_t>(width - n), ' ');
  }
  line.append(grouped, static_cast<std::size_t>(n));
}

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

double run_floor(const std::string& dir, bool inventory_report) {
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
      put_number(line, double_at(r, 126), 14, 2, true);
      if (inventory_report) {
        printer.print(line);
        const double extension = double_at(r, 63) * double_at(r, 126);
        total += extension;
        line.assign(47, ' ');
        put_number(line, double_at(r, 63), 15, 3, true);
        put_blanks(line, 2);
        put_number(line, extension, 14, 2, true);
        printer.print(line);
      } else {
        put_blanks(line, 4);
        put_number(line, double_at(r, 71), 12, 2, true);
        printer.print(line);
        line.assign(17, ' ');
        put_text(line, text + 40, 15);
        put_blanks(line, 16);
        put_number(line, double_at(r, 142), 14, 2, true);
        put_blanks(line, 1);
        put_number(line, double_at(r, 150), 15, 3, true);
        printer.print(line);
        line.assign(17, ' ');
        put_text(line, text + 111, 5);
        put_blanks(line, 2);
        put_text(line, text + 116, 5);
        put_blanks(line, 2);
        put_text(line, text + 121, 5);
        put_blanks(line, 11);
        put_number(line, double_at(r, 63), 15, 3, true);
        put_blanks(line, 1);
        put_number(line, double_at(r, 55), 15, 3, true);
        printer.print(line);
      }
      printer.print("");
      printer.after_item();
    }
    if (inventory_report) {
      printer.print("");
      line = std::string(17, ' ') + "INVENTORY TOTAL";
      line.resize(63, ' ');
      put_number(line, total, 15, 2, true);
      printer.print(line);
    }
  }
  sqlite3_finalize(scan);
  sqlite3_close(db);
  return seconds_since(start);
}

// --- The driver ----------------------------------------------------------------

struct Run {
  double seconds;
  long peak_kib;
};

// Runs this program again with the arguments; returns the seconds it wrote
// and its peak resident memory.
Run run_child(const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) die("pipe");
  const pid_t child = ::fork();
  if (child < 0) die("fork");
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    std::vector<char*> argv;
    static char self[] = "/proc/self/exe";
    argv.push_back(self);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(self, argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  std::string output;
  char chunk[256];
  for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
    output.append(chunk, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die("a run failed: " + arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
  }
  return {std::atof(output.c_str()), usage.ru_maxrss};
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

Run best(const std::vector<std::string>& arguments) {
  Run best{1e9, 0};
  for (int run = 0; run < kRuns; ++run) {
    const Run r = run_child(arguments);
    best.seconds = std::min(best.seconds, r.seconds);
    best.peak_kib = std::max(best.peak_kib, r.peak_kib);
  }
  return best;
}

int drive() {
  std::printf("%-10s %8s %10s %10s %6s %14s %14s %s\n", "report", "items", "program", "floor", "ratio", "program peak",
              "floor peak", "same lines");
  bool met = true;
  for (int items : {10'000, 100'000}) {
    std::string dir = (fs::temp_directory_path() / "bench_reports-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) die("mkdtemp");
    run_child({"fill", dir, std::to_string(items)});
    for (const char* report : {"listing", "inventory"}) {
      fs::remove(dir + "/PRINTER.TXT");
      run_child({"program", report, dir});  // warms the file's pages in the page cache
      fs::remove(dir + "/PRINTER.TXT");
      // Each run appends; the best of kRuns is taken, and one printout compared.
      const Run program = best({"program", report, dir});
      const Run floor = best({"floor", report, dir});
      const std::string printed = read_file(dir + "/PRINTER.TXT");
      const std::string floor_lines = read_file(dir + "/" + kFloorFile);
      const bool same =
          printed.size() == kRuns * floor_lines.size() && printed.compare(0, floor_lines.size(), floor_lines) == 0;
      const double ratio = program.seconds / floor.seconds;
      met = met && ratio <= 1.5;
      std::printf("%-10s %8d %8.3f s %8.3f s %6.2f %10ld KiB %10ld KiB %s\n", report, items, program.seconds,
                  floor.seconds, ratio, program.peak_kib, floor.peak_kib, same ? "yes" : "NO");
      if (!same) met = false;
    }
    fs::remove_all(dir);
  }
  std::printf("goal: the program within 1.5x of the floor, the same lines: %s\n", met ? "met" : "MISSED");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return drive();
  const std::string what = argv[1];
  if (what == "fill" && argc == 4) {
    fill(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if ((what == "program" || what == "floor") && argc == 4) {
    const bool inventory_report = std::string(argv[2]) == "inventory";
    const double seconds =
        what == "program" ? run_program(argv[3], inventory_report) : run_floor(argv[3], inventory_report);
    std::printf("%.6f\n", seconds);
    return 0;
  }
  die("usage: bench_reports [fill DIR N | program|floor listing|inventory DIR]");
}
