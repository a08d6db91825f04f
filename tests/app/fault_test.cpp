// Faults of the machine while the program runs: a printer that fails, a
// full disk under a data file or a settings file, a data file that turns
// read-only, a screen image that is missing or damaged. Each failure ends
// the program with its message in the message box after Enter; nothing that
// was saved before it is lost, and the data files stay sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

namespace fs = std::filesystem;

// The directory's files, with failures injected by name: from the moment a
// name is set to fail, writing it throws the code, or reading it gives it.
class FaultyFiles : public platform::FileSystem {
 public:
  explicit FaultyFiles(const WorkDir& dir) : real_(dir.path()) {}
  void fail_writes(const std::string& name, platform::FailureCode code) { write_faults_[name] = code; }
  void fail_reads(const std::string& name, platform::FailureCode code) { read_faults_[name] = code; }

  platform::FileRead read(const std::string& name) override {
    if (const auto code = fault(read_faults_, name); code != platform::kNone) return {code, {}};
    return real_.read(name);
  }
  void replace(const std::string& name, std::string_view contents) override {
    if (const auto code = fault(write_faults_, name); code != platform::kNone) throw platform::Failure(code, name);
    real_.replace(name, contents);
  }
  void append(const std::string& name, std::string_view bytes) override {
    if (const auto code = fault(write_faults_, name); code != platform::kNone) throw platform::Failure(code, name);
    real_.append(name, bytes);
  }
  std::string path(const std::string& name) const override { return real_.path(name); }
  std::unique_ptr<platform::FileLock> try_lock(const std::string& name, platform::LockMode mode) override {
    return real_.try_lock(name, mode);
  }

 private:
  static platform::FailureCode fault(const std::map<std::string, platform::FailureCode>& faults,
                                     const std::string& name) {
    auto it = faults.find(name);
    return it == faults.end() ? platform::kNone : it->second;
  }
  platform::DirectoryFiles real_;
  std::map<std::string, platform::FailureCode> write_faults_;
  std::map<std::string, platform::FailureCode> read_faults_;
};

// The message in the message box (row 21), without its trailing blanks.
std::string boxed_message(const Scenario& scenario) {
  std::string text = scenario.text_at(21, 26, 30);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The message box is acknowledged with Enter; then the program ends.
void acknowledge(Scenario& scenario) { scenario.press(keys::kEnter); }

void expect_files_sound(const WorkDir& dir) {
  const std::string check =
      dir.store().command_prefix() + "'" + INVDATA_BINARY + "' check '" + dir.path() + "' >/dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0) << "the data files fail the check";
}

data::ItemRecord stock_item(std::string item_no, double on_hand, double on_order = 0) {
  data::ItemRecord record = item(std::move(item_no));
  record.unit = "EA";
  record.on_hand = on_hand;
  record.unit_cost = 2;
  record.on_order = on_order;
  return record;
}

data::PurchaseRecord purchase(std::string item_no, double quantity, std::string reference) {
  return {std::move(item_no), quantity, 2, std::move(reference), "TEST ITEM", "EA"};
}

// ---------------------------------------------------------------------------
// The printer.

struct PrinterFault {
  platform::FailureCode code;
  const char* message;
};

// A failing printer during the purchases report: the general error
// handling's message, and the report is not taken as printed.
TEST(PrinterFaults, EachCodeShowsItsMessageAndTheReportIsNotMarkedPrinted) {
  const PrinterFault faults[] = {{platform::kPrinterTimeout, "ERROR  24 HAS OCCURRED!"},
                                 {platform::kDeviceFault, "DEVICE NOT READY ERROR!"},
                                 {platform::kOutOfPaper, "PRINTER ERROR DETECTED!"},
                                 {platform::kIoError, "ERROR  57 HAS OCCURRED!"},
                                 {platform::kDiskFull, "DISK FULL ERROR!"},
                                 {platform::kWriteProtected, "ERROR  70 HAS OCCURRED!"},
                                 {platform::kDriveNotReady, "ERROR  71 HAS OCCURRED!"}};
  for (const PrinterFault& fault : faults) {
    SCOPED_TRACE(fault.code);
    WorkDir dir;
    insert_records(dir, std::vector{stock_item("T1", 10)});
    insert_records(dir, std::vector{purchase("T1", 5, "WAITING")});
    const std::string settings = dir.read("MQINVTAS.DAT");
    FaultyFiles files(dir);
    files.fail_writes("PRINTER.TXT", fault.code);
    Scenario scenario(files, dir);
    scenario.enter("1").enter("3").enter();  // purchases report, today's date
    acknowledge(scenario);

    EXPECT_EQ(scenario.run(), 1);
    EXPECT_FALSE(scenario.script_ended());
    EXPECT_EQ(boxed_message(scenario), fault.message);
    EXPECT_EQ(dir.read("MQINVTAS.DAT"), settings) << "the report flag must stay N";
    EXPECT_EQ(read_records<data::PurchaseRecord>(dir).size(), 1u);
    expect_files_sound(dir);
  }
}

// The printer file on a full device, or a directory in its place: the
// supplier listing ends the program with the message, the suppliers kept.
TEST(PrinterFaults, RealPrinterFileThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::function<void(const WorkDir&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"symlink to /dev/full", [](const WorkDir& dir) { fs::create_symlink("/dev/full", dir.file("PRINTER.TXT")); },
       "DISK FULL ERROR!"},
      {"a directory", [](const WorkDir& dir) { fs::create_directory(dir.file("PRINTER.TXT")); },
       "ERROR  75 HAS OCCURRED!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    data::SupplierRecord supplier;
    supplier.supplier_no = "S1";
    supplier.name = "FIRST SUPPLIER";
    insert_records(dir, std::vector{supplier});
    c.spoil(dir);
    Scenario scenario(dir);
    scenario.enter("4").enter("2");  // suppliers menu, supplier listing
    acknowledge(scenario);

    EXPECT_EQ(scenario.run(), 1);
    EXPECT_EQ(boxed_message(scenario), c.message);
    EXPECT_EQ(read_records<data::SupplierRecord>(dir).size(), 1u);
    expect_files_sound(dir);
  }
}

// A printer that fails after several screens and a saved purchase is still
// caught: the purchase saved before is there.
TEST(PrinterFaults, FailureAfterWorkKeepsWhatWasSaved) {
  WorkDir dir;
  insert_records(dir, std::vector{stock_item("T1", 10)});
  FaultyFiles files(dir);
  files.fail_writes("PRINTER.TXT", platform::kOutOfPaper);
  Scenario scenario(files, dir);
  scenario.enter("1").enter("1").enter("T1").enter("5").enter("3").enter("SAVED");
  scenario.press(keys::kF10).enter("3").enter();
  acknowledge(scenario);

  EXPECT_EQ(scenario.run(), 1);
  EXPECT_EQ(boxed_message(scenario), "PRINTER ERROR DETECTED!");
  const auto purchases = read_records<data::PurchaseRecord>(dir);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].reference, data::fit("SAVED", 20));
  EXPECT_EQ(purchases[0].quantity, 5);
}

// ---------------------------------------------------------------------------
// The settings files.

// A settings file that cannot be written when a value changes: the message,
// the end of the program, the old file kept whole, and the record that
// changed the value saved before it.
TEST(SettingsFileFaults, AWriteThatFailsEndsTheProgramAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    const char* file;
    platform::FailureCode code;
    std::function<void(Scenario&)> keys;
    const char* message;
  };
  const Case cases[] = {
      {"a purchase turns the report flag to N", "MQINVTAS.DAT", platform::kDiskFull,
       [](Scenario& s) { s.enter("1").enter("1").enter("T1").enter("5").enter("3").enter("NEW"); }, "DISK FULL ERROR!"},
      {"the tax-rate screen", "MQINVTAS.DAT", platform::kAccessDenied,
       [](Scenario& s) { s.enter("1").enter("1").press(keys::kF8).enter("6"); }, "ERROR  75 HAS OCCURRED!"},
      {"the price-factor screen", "MQINVPCT.DAT", platform::kWriteProtected,
       [](Scenario& s) { s.enter("3").enter("3").enter("1.2").enter("0.8"); }, "ERROR  70 HAS OCCURRED!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    insert_records(dir, std::vector{stock_item("T1", 10)});
    dir.write("MQINVTAS.DAT", " 0.0000 Y  Y \r\n");
    const std::string before = dir.read(c.file);
    FaultyFiles files(dir);
    files.fail_writes(c.file, c.code);
    Scenario scenario(files, dir);
    c.keys(scenario);
    acknowledge(scenario);

    EXPECT_EQ(scenario.run(), 1);
    EXPECT_EQ(boxed_message(scenario), c.message);
    EXPECT_EQ(dir.read(c.file), before);
    expect_files_sound(dir);
  }
}

TEST(SettingsFileFaults, APurchaseSavedBeforeTheFlagCouldBeWrittenIsKept) {
  WorkDir dir;
  insert_records(dir, std::vector{stock_item("T1", 10)});
  dir.write("MQINVTAS.DAT", " 0.0000 Y  Y \r\n");
  FaultyFiles files(dir);
  files.fail_writes("MQINVTAS.DAT", platform::kDiskFull);
  Scenario scenario(files, dir);
  scenario.enter("1").enter("1").enter("T1").enter("5").enter("3").enter("NEW");
  acknowledge(scenario);

  EXPECT_EQ(scenario.run(), 1);
  const auto purchases = read_records<data::PurchaseRecord>(dir);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].reference, data::fit("NEW", 20));
}

// A settings file that exists but cannot be read is not taken for a missing
// one: no tax-rate screen, no defaults written over it. The run ends with
// the failure's message, and the file keeps its values.
TEST(SettingsFileFaults, AFileThatCannotBeReadEndsTheRunAndKeepsItsValues) {
  for (const char* name : {"MQINVTAS.DAT", "MQINVPCT.DAT"}) {
    SCOPED_TRACE(name);
    WorkDir dir;
    dir.write("MQINVTAS.DAT", " 0.0650 Y  N \r\n");
    dir.write("MQINVPCT.DAT", " 1.2500  0.7500\r\n");
    const std::string before = dir.read(name);
    FaultyFiles files(dir);
    files.fail_reads(name, platform::kMediaError);
    Scenario scenario(files, dir);
    acknowledge(scenario);

    EXPECT_EQ(scenario.run(), 1);
    EXPECT_FALSE(scenario.script_ended());
    EXPECT_EQ(boxed_message(scenario), "ERROR  72 HAS OCCURRED!");
    EXPECT_EQ(dir.read(name), before);
  }
}

// ---------------------------------------------------------------------------
// A data file on a full disk, or made read-only, while the program runs.

// A run in a child process, whose file-size limit can be lowered part way
// through the script: past the limit a write fails as on a full disk.
struct ChildRun {
  int status = -2;      // the program's exit status
  std::string message;  // in the message box at the end
  std::string trouble;  // how the child itself failed, if it did
};

ChildRun run_in_child(const std::function<void(Scenario&)>& script, const WorkDir& dir) {
  int channel[2];
  if (::pipe(channel) != 0) return {.trouble = "no pipe"};
  const pid_t child = ::fork();
  if (child < 0) return {.trouble = "no fork"};
  if (child == 0) {
    ::close(channel[0]);
    // A write past the limit fails with EFBIG instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    std::string report;
    try {
      Scenario scenario(dir);
      script(scenario);
      const int status = scenario.run();
      report = std::to_string(status) + "\n" + boxed_message(scenario);
    } catch (const std::exception& e) {
      report = std::string("x\n") + e.what();
    }
    const ssize_t written = ::write(channel[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
  }
  ::close(channel[1]);
  std::string report;
  char chunk[256];
  for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  ChildRun run;
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    run.trouble = "the child ended with wait status " + std::to_string(wait_status);
    return run;
  }
  const std::size_t line_end = report.find('\n');
  if (line_end == std::string::npos || report[0] == 'x') {
    run.trouble = report;
    return run;
  }
  run.status = std::stoi(report.substr(0, line_end));
  run.message = report.substr(line_end + 1);
  return run;
}

// From this point of the script on, no file may grow past `bytes`.
void limit_file_size(Scenario& scenario, rlim_t bytes) {
  scenario.keys().check([bytes](const platform::Video&) {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
}

// Sets the immutable attribute of a file and takes it off again.
class Immutable {
 public:
  explicit Immutable(std::string path) : path_(std::move(path)) {}
  ~Immutable() { clear(); }
  bool set() { return set_ = change("+i"); }
  void clear() {
    if (set_) set_ = !change("-i");
  }

 private:
  bool change(const char* how) const {
    const std::string command = std::string("chattr ") + how + " '" + path_ + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }
  std::string path_;
  bool set_ = false;
};

// The operations whose writes fail, each with what must hold afterwards.
struct DataFault {
  const char* name;
  const char* file;  // the data file written
  std::function<void(const WorkDir&)> fill;
  // Keys up to the write that is to fail; `mark` is called just before the
  // key that starts it.
  std::function<void(Scenario&, const std::function<void()>& mark)> keys;
  std::function<void(const WorkDir&)> expect_kept;
  // What a full disk at the write shows, and whether the program ends with
  // it. A reset first takes a backup, which a full disk stops with its own
  // message before any item is written, and the program goes on.
  const char* disk_full_message = "DISK FULL ERROR!";
  bool disk_full_ends_the_run = true;
};

std::vector<DataFault> data_faults() {
  return {
      {"a purchase inserted", "MQINVPUR.DAT",
       [](const WorkDir& dir) { insert_records(dir, std::vector{stock_item("T1", 10)}); },
       [](Scenario& s, const std::function<void()>& mark) {
         s.enter("1").enter("1");
         s.enter("T1").enter("5").enter("3").enter("FIRST");
         s.enter("T1").enter("7").enter("3").type("SECOND");
         mark();
         s.press(keys::kEnter);
       },
       [](const WorkDir& dir) {
         const auto purchases = read_records<data::PurchaseRecord>(dir);
         ASSERT_EQ(purchases.size(), 1u);
         EXPECT_EQ(purchases[0].reference, data::fit("FIRST", 20));
       }},
      {"an item updated by an on-order entry", "MQINVMAS.DAT",
       [](const WorkDir& dir) { insert_records(dir, std::vector{stock_item("T1", 10, 20)}); },
       [](Scenario& s, const std::function<void()>& mark) {
         s.enter("5");
         s.enter("T1").enter("5");
         s.enter("T1").type("5");
         mark();
         s.press(keys::kEnter);
       },
       [](const WorkDir& dir) {
         const auto items = read_records<data::ItemRecord>(dir);
         ASSERT_EQ(items.size(), 1u);
         EXPECT_EQ(items[0].on_order, 25) << "the first entry is kept, the second not made";
       }},
      {"purchases posted", "MQINVMAS.DAT",
       [](const WorkDir& dir) {
         insert_records(dir, std::vector{stock_item("T1", 10), stock_item("T2", 0)});
         std::vector<data::PurchaseRecord> purchases;
         for (int i = 0; i < 40; ++i) purchases.push_back(purchase(i % 2 ? "T1" : "T2", 1, "P" + std::to_string(i)));
         insert_records(dir, purchases);
         dir.write("MQINVTAS.DAT", " 0.0000 Y  N \r\n");
       },
       [](Scenario& s, const std::function<void()>& mark) {
         s.enter("1").type("4");
         mark();
         s.press(keys::kEnter);
       },
       [](const WorkDir& dir) {
         // Whatever was posted left the purchases file: the stock on hand
         // and the purchases still waiting add up to all that was bought.
         double on_hand = 0;
         for (const auto& item : read_records<data::ItemRecord>(dir)) on_hand += item.on_hand;
         double waiting = 0;
         for (const auto& purchase : read_records<data::PurchaseRecord>(dir)) waiting += purchase.quantity;
         EXPECT_EQ(on_hand + waiting, 10 + 40);
       }},
      {"the period reset", "MQINVMAS.DAT",
       [](const WorkDir& dir) {
         std::vector<data::ItemRecord> items;
         for (int i = 0; i < 30; ++i) {
           data::ItemRecord record = stock_item("R" + std::to_string(100 + i), 1);
           record.period_sales_qty = 3;
           record.period_sales_amount = 30;
           record.period_purchases_qty = 4;
           record.period_purchases_cost = 8;
           record.period_cost_of_sales = 6;
           items.push_back(record);
         }
         insert_records(dir, items);
       },
       [](Scenario& s, const std::function<void()>& mark) {
         s.enter("6").enter("6").type("Y");
         mark();
         s.press(keys::kEnter);
       },
       [](const WorkDir& dir) {
         // No item is left half reset.
         for (const auto& item : read_records<data::ItemRecord>(dir)) {
           const double figures[] = {item.period_sales_qty, item.period_sales_amount, item.period_purchases_qty,
                                     item.period_purchases_cost, item.period_cost_of_sales};
           const bool reset = item.period_sales_qty == 0;
           for (double figure : figures) EXPECT_EQ(figure == 0, reset) << item.item_no;
           EXPECT_EQ(item.on_hand, 1) << item.item_no;
         }
       },
       "NO BACKUP, ITEMS NOT RESET!", false},
  };
}

// A file-size limit stops the write as a full disk would: the journal of
// the write cannot grow.
TEST(SqliteDataFileFaults, AFileSizeLimitDuringAWriteEndsTheRunAndLosesNothingSaved) {
  for (const DataFault& fault : data_faults()) {
    SCOPED_TRACE(fault.name);
    WorkDir dir;
    fault.fill(dir);
    const ChildRun run = run_in_child(
        [&](Scenario& scenario) {
          fault.keys(scenario, [&] { limit_file_size(scenario, 2048); });
          // A program that goes on is left at the message.
          if (fault.disk_full_ends_the_run) acknowledge(scenario);
        },
        dir);
    ASSERT_EQ(run.trouble, "");
    EXPECT_EQ(run.status, fault.disk_full_ends_the_run ? 1 : -1);
    EXPECT_EQ(run.message, fault.disk_full_message);
    fault.expect_kept(dir);
    expect_files_sound(dir);
  }
}

// A small file system of its own mounted over a directory, holding what the
// directory held (root only): a real disk, to be filled up at a point of the
// script. Unmounted, with its files, when it goes.
class SmallDisk {
 public:
  explicit SmallDisk(const WorkDir& dir) : path_(dir.path()) {
    const std::string staging = dir.path() + ".staging";
    fs::rename(path_, staging);
    fs::create_directory(path_);
    mounted_ = std::system(("mount -t tmpfs -o size=4m tmpfs '" + dir.path() + "' 2>/dev/null").c_str()) == 0;
    for (const auto& entry : fs::directory_iterator(staging)) fs::copy(entry.path(), path_ / entry.path().filename());
    fs::remove_all(staging);
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount '" + path_.string() + "'").c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Takes all the room but `free_bytes`.
  void fill(std::size_t free_bytes) {
    const std::string filler = (path_ / "FILLER").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const std::vector<char> zeros(65536, 0);
    std::size_t written = 0;
    for (ssize_t n; (n = ::write(fd, zeros.data(), zeros.size())) > 0;) written += static_cast<std::size_t>(n);
    ::close(fd);
    fs::resize_file(filler, written > free_bytes ? written - free_bytes : 0);
  }
  void make_room() { fs::remove(path_ / "FILLER"); }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// The disk fills up under a write, with no room left at all or a few pages
// left for the journal.
TEST(SqliteDataFileFaults, AFullDiskDuringAWriteEndsTheRunAndLosesNothingSaved) {
  for (const DataFault& fault : data_faults()) {
    for (std::size_t free_bytes : {std::size_t{0}, std::size_t{4096}, std::size_t{8192}}) {
      SCOPED_TRACE(std::string(fault.name) + ", " + std::to_string(free_bytes) + " bytes left");
      WorkDir dir;
      fault.fill(dir);
      SmallDisk disk(dir);
      if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
      Scenario scenario(dir);
      fault.keys(scenario, [&] { scenario.keys().check([&](const platform::Video&) { disk.fill(free_bytes); }); });
      if (fault.disk_full_ends_the_run) acknowledge(scenario);

      EXPECT_EQ(scenario.run(), fault.disk_full_ends_the_run ? 1 : -1);
      EXPECT_EQ(boxed_message(scenario), fault.disk_full_message);
      disk.make_room();
      fault.expect_kept(dir);
      expect_files_sound(dir);
    }
  }
}

// The data file turns read-only under the running program (immutable, which
// stops root too): the write fails with its message and the file, once
// writable again, holds everything saved before.
TEST(SqliteDataFileFaults, AFileMadeReadOnlyWhileTheProgramRunsLosesNothingSaved) {
  for (const DataFault& fault : data_faults()) {
    SCOPED_TRACE(fault.name);
    WorkDir dir;
    fault.fill(dir);
    Immutable immutable(dir.file(fault.file));
    bool made_immutable = false;
    Scenario scenario(dir);
    fault.keys(scenario,
               [&] { scenario.keys().check([&](const platform::Video&) { made_immutable = immutable.set(); }); });
    acknowledge(scenario);
    const int status = scenario.run();
    if (!made_immutable) GTEST_SKIP() << "chattr +i does not work here";

    EXPECT_EQ(status, 1);
    EXPECT_EQ(boxed_message(scenario), "ERROR  75 HAS OCCURRED!");
    immutable.clear();
    fault.expect_kept(dir);
    expect_files_sound(dir);
  }
}

// ---------------------------------------------------------------------------
// Screen images.

// A screen image that is missing or damaged: its message on row 24, and the
// form over the blank screen still works.
TEST(ScreenImageFaults, AMissingOrDamagedImageLeavesItsMessageAndTheFormWorks) {
  struct Case {
    const char* name;
    std::function<void(const WorkDir&, FaultyFiles&)> spoil;
    const char* row_24;
  };
  const std::string image_name = "PURMENU.SCR";
  const Case cases[] = {
      {"missing", [&](const WorkDir& dir, FaultyFiles&) { dir.remove(image_name); },
       " File PURMENU.SCR not found in current directory "},
      {"not an image", [&](const WorkDir& dir, FaultyFiles&) { dir.write(image_name, "this is no screen image"); },
       "Error !!! 54 at line 120"},
      {"header cut short", [&](const WorkDir& dir, FaultyFiles&) { dir.write(image_name, "\xFD\x00\xB8"); },
       "Error !!! 62 at line 110"},
      {"data cut short",
       [&](const WorkDir& dir, FaultyFiles&) { dir.write(image_name, dir.read(image_name).substr(0, 1000)); },
       "Error !!! 62 at line 130"},
      {"unreadable", [&](const WorkDir&, FaultyFiles& files) { files.fail_reads(image_name, platform::kMediaError); },
       "Error !!! 72 at line 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    FaultyFiles files(dir);
    c.spoil(dir, files);
    Scenario scenario(files, dir);
    bool message_shown = false;
    scenario.enter("1");
    scenario.keys().check([&](const platform::Video& video) {
      const std::string row = screen_text(video, 24, 1, 80);
      const std::string rest = row.substr(std::string_view(c.row_24).size());
      message_shown = row.starts_with(c.row_24) && rest.find_first_not_of(' ') == std::string::npos;
    });
    // The choice field still takes a choice: 5 is back to the main menu.
    scenario.enter("5").enter("7");

    EXPECT_EQ(scenario.run(), 0);
    EXPECT_TRUE(message_shown) << "row 24 should read: " << c.row_24;
    EXPECT_FALSE(scenario.script_ended());
  }
}

}  // namespace
}  // namespace inv::test
