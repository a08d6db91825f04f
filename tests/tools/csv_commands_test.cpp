// invdata export, import and generate, run as the built program over data
// files made through the record manager.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/ledger.h"
#include "data/records.h"
#include "invdata/csv.h"
#include "invdata/csv_records.h"
#include "platform/files.h"
#include "recman/record_manager.h"

namespace inv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using Bytes = std::vector<std::uint8_t>;

// The stream is binary, so CR LF pairs and bytes above 127 arrive unchanged, which the exact text
// comparisons below rely on. A file that cannot be opened reads as an empty string rather than an
// error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
  // The stream is a temporary: it is flushed and closed at the end of this statement, so a program
  // started next finds the whole file. Binary mode keeps the line ends exactly as the test spelled
  // them.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What one run of the program left behind. The status is the exit code, or -1 when the program was
// ended by a signal.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Picks the data file that holds a record type, at compile time, so that insert() and
// raw_records() can be written once for all the types. The choice needs `if constexpr`: the
// members have different types, and a plain `if` would have to convert each of them to the one
// return type.
template <class Record>
data::RecordFile<Record>& file_in(data::DataFiles& files) {
  if constexpr (std::is_same_v<Record, data::ItemRecord>) return files.items;
  if constexpr (std::is_same_v<Record, data::SaleRecord>) return files.sales;
  if constexpr (std::is_same_v<Record, data::PurchaseRecord>) return files.purchases;
  if constexpr (std::is_same_v<Record, data::SupplierRecord>) return files.suppliers;
  if constexpr (std::is_same_v<Record, data::LedgerRecord>) return files.ledger;
}

// Gives each test a temporary directory of its own and two ways into it: the program, run as a
// separate process, and the record manager, used in this process to prepare files and look at
// results. insert() and raw_records() each open a manager of their own and close it again, so the
// test and the program take turns on a file.
class CsvCommandsTest : public ::testing::Test {
 protected:
  CsvCommandsTest() {
    // mkdtemp replaces the six X's in place with a unique name, so it needs a writable string, and
    // the directory's name is read back from the same string.
    std::string pattern = (fs::temp_directory_path() / "invdata-csv-XXXXXX").string();
    // A constructor cannot use ASSERT, so a failure is thrown. The destructor does not run then,
    // and there is no directory to remove.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    top_ = pattern;
  }
  // Takes everything below the directory with it, so tests need not delete the files they make.
  ~CsvCommandsTest() override { fs::remove_all(top_); }

  std::string path(const std::string& name) const { return top_ + "/" + name; }

  // A directory of the four empty data files.
  std::string data_dir(const std::string& name) const {
    const std::string dir = path(name);
    // Makes missing parents too and accepts a directory that is already there.
    fs::create_directories(dir);
    platform::DirectoryFiles files(dir);
    for (const auto& created : data::create_data_files(files)) {
      // Each file reports its own status. The function returns a value, which rules out ASSERT, so
      // the first failure is thrown with the file's name.
      if (created.status != recman::kOk) throw std::runtime_error("cannot create " + created.name);
    }
    return dir;
  }

  // Runs the program through the shell with both outputs sent to files, then reads those back. The
  // shell splits `arguments` at blanks and nothing is quoted, so paths and values passed here must
  // hold no blanks or characters special to the shell. The two files are truncated by each run;
  // the strings returned are copies and outlive the next one.
  Outcome invdata(const std::string& arguments) const {
    const std::string out = path("out"), err = path("err");
    // system() returns a wait status, not an exit code, so it has to go through WIFEXITED and
    // WEXITSTATUS before it can be compared with 0, 1 or 2.
    const int status = std::system((std::string(INVDATA_BINARY) + " " + arguments + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  // Runs invdata with its standard error on a terminal; `err` is what the
  // terminal got.
  Outcome invdata_on_terminal(const std::vector<std::string>& arguments) const {
    // Standard output still goes to a file, which keeps the program's results apart from what it
    // draws on the terminal.
    const std::string out = path("out");
    int master = -1;
    // The child starts with the new terminal as its standard input, output and error; the parent
    // keeps the master end and reads there what the child writes.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("forkpty");
    if (child == 0) {
      // Takes standard output off the terminal again, leaving the error stream there alone.
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, STDOUT_FILENO);
      // execv wants an array of non-const pointers closed by a null one. It does not write through
      // them, so the casts are harmless, and the strings stay alive because `arguments` outlives
      // the call.
      std::vector<char*> argv{const_cast<char*>(INVDATA_BINARY)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      // Without this end mark execv would read past the array. If execv fails it returns, and
      // _exit(127) then ends the child at once, without running the test program's own exit
      // handlers or flushing its copied buffers.
      argv.push_back(nullptr);
      ::execv(INVDATA_BINARY, argv.data());
      ::_exit(127);
    }
    // The terminal is read to its end before waitpid. The other way round, a child that wrote more
    // than the terminal can hold would block while the parent waited for it.
    std::string terminal;
    char chunk[4096];
    // The end may show as 0 or as -1: Linux reports EIO on the master once the child's side is
    // closed. Both stop the loop.
    for (ssize_t n; (n = ::read(master, chunk, sizeof chunk)) > 0;) terminal.append(chunk, static_cast<std::size_t>(n));
    ::close(master);
    // Collects the child, which gives its status and leaves no zombie behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), terminal};
  }

  // Inserts records whose reserved bytes hold `reserved`, so that a copy
  // that made them up could not pass for the original.
  template <class Record>
  void insert(const std::string& dir, const std::vector<Record>& records, std::uint8_t reserved = 0xA5) const {
    // These three build on one another: the manager works over the directory, the data files over
    // the manager, and `file` is a reference into the data files. They have to be declared in this
    // order and stay in scope together.
    platform::DirectoryFiles files(dir);
    recman::RecordManager manager(files);
    data::DataFiles data_files(manager);
    auto& file = file_in<Record>(data_files);
    // A failed ASSERT leaves only this helper; the calling test goes on and is marked as failed.
    ASSERT_EQ(data_files.open(file), recman::kOk);
    for (const Record& record : records) {
      // The fill has to come before store_all(), which lays the fields over it. Only bytes that
      // belong to no field then keep the filler. Filling last would wipe the record, and not
      // filling at all would let leftovers of the previous record through.
      std::fill(file.buffer.begin(), file.buffer.end(), reserved);
      file.working = record;
      file.store_all();
      ASSERT_EQ(data_files.insert(file), recman::kOk);
    }
    // Closes the file and stops the manager before returning, so that the program run next does
    // not meet a file still open here.
    data_files.close(file);
    data_files.stop();
  }

  // The records as stored, bytes between the fields included, in the order the file returns them,
  // which the tests take to be key order with equal keys in order of arrival. It returns a value
  // and so throws when the file cannot be opened.
  template <class Record>
  std::vector<Bytes> raw_records(const std::string& dir) const {
    platform::DirectoryFiles files(dir);
    recman::RecordManager manager(files);
    data::DataFiles data_files(manager);
    auto& file = file_in<Record>(data_files);
    std::vector<Bytes> records;
    if (data_files.open(file) != recman::kOk) throw std::runtime_error("cannot open " + file.name);
    // Any status but kOk ends the walk, the end of the file among them. An empty file ends it at
    // get_first and gives an empty vector.
    for (recman::Status status = data_files.get_first(file); status == recman::kOk;
         status = data_files.get_next(file)) {
      // Pushes a copy, since the next get reuses the same buffer.
      records.push_back(file.buffer);
    }
    data_files.close(file);
    data_files.stop();
    return records;
  }

  // The same walk with each record decoded into its fields. Texts come back at full field width,
  // so a test compares with a padded value: \"HAMMER\" reads as twelve characters, six of them
  // blanks.
  template <class Record>
  std::vector<Record> records(const std::string& dir) const {
    std::vector<Record> decoded;
    for (const Bytes& bytes : raw_records<Record>(dir)) decoded.push_back(data::decode<Record>(bytes));
    return decoded;
  }

 private:
  std::string top_;
};

// The bytes of the named fields only.
template <class Record>
Bytes named_bytes(const Bytes& record) {
  // Gathers the fields one after another and drops what lies between and behind them. The round
  // trip needs this: its originals carry A5h in the reserved bytes, while import writes values of
  // its own there, so whole records would differ even when every field agrees.
  Bytes named;
  for (const auto& field : data::Layout<Record>::fields()) {
    named.insert(named.end(), record.begin() + field.offset, record.begin() + field.offset + field.width);
  }
  return named;
}

// A NaN is not equal even to itself, so records that hold one are compared as bytes or as exported
// text, never as numbers.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Texts a CSV file must take care of: separators, quotes, blanks at either
// end, bytes above 127, FF, the last byte before DEL. (A control byte is
// exported but refused on import.)
const std::string kAwkward[] = {
    "COMMA, INSIDE", "\"QUOTED\" AND \"\"", "  LEADING", "\x80\x9B\xE1\xFE\xFF",
    "\xFF\xFF",      "~ TILDE ~",           "",          "=SUM(A1)",
};
// Values that a careless number format loses: the sign of minus zero, the smallest and the largest
// double, infinities, NaN and fractions with no exact binary form. The round-trip test indexes
// this table with positions in kAwkward, so it must not be the shorter of the two.
const double kDoubles[] = {0.1,       1e-300,     -0.0, 5e-324, -123.456, std::numeric_limits<double>::max(),
                           kInfinity, -kInfinity, kNan, 1.1};

// Builds items in which texts and numbers are shifted by one place per row, so that each of the
// rotated fields meets every awkward text over the rows. Some texts are longer than their field;
// this does no harm, as the round trip compares with what the first file stored and not with these
// strings.
std::vector<data::ItemRecord> awkward_items() {
  std::vector<data::ItemRecord> items;
  for (std::size_t i = 0; i < std::size(kAwkward); ++i) {
    data::ItemRecord item;
    // At most eight characters of text and one digit, which fits the twelve of the key. The digit
    // keeps the keys distinct, as import refuses a repeated item number: the empty text at index 6
    // becomes \"6\".
    item.item_no = kAwkward[i].substr(0, 8) + std::to_string(i);
    item.description = kAwkward[(i + 1) % std::size(kAwkward)];
    item.unit = kAwkward[(i + 2) % std::size(kAwkward)];
    item.location = kAwkward[(i + 3) % std::size(kAwkward)];
    item.supplier_1 = kAwkward[(i + 4) % std::size(kAwkward)];
    // Five bytes fill this field completely, leaving no blank at the end to be trimmed.
    item.supplier_3 = "\xDB\xDB\xDB\xDB\xDB";
    // Eight fields take eight neighbouring values of the ten, wrapping round. Row 1 starts at
    // 1e-300 and so puts the NaN, index 8, in its last field; row 7 starts at minus infinity and
    // wraps to 0.1 in its fourth.
    double* numbers[] = {&item.price,   &item.unit_cost,           &item.minimum,  &item.period_purchases_qty,
                         &item.on_hand, &item.period_sales_amount, &item.on_order, &item.to_date_sales_amount};
    for (std::size_t n = 0; n < std::size(numbers); ++n) *numbers[n] = kDoubles[(i + n) % std::size(kDoubles)];
    items.push_back(item);
  }
  // A number that fills its field, and the key of twelve blanks.
  items.push_back({.item_no = "ABCDEFGHIJKL", .description = std::string(25, '\xB1')});
  // An item number of nothing but blanks is a key like any other here, and has to survive the trip
  // through an empty CSV cell.
  items.push_back({.item_no = "", .description = "BLANK KEY"});
  return items;
}

TEST_F(CsvCommandsTest, ExportThenImportGivesTheSameRecordsInEveryFile) {
  const std::string from = data_dir("from"), to = data_dir("to");
  insert(from, awkward_items());
  std::vector<data::SupplierRecord> suppliers;
  std::vector<data::PurchaseRecord> purchases;
  std::vector<data::SaleRecord> sales;
  for (std::size_t i = 0; i < std::size(kAwkward); ++i) {
    const std::string& text = kAwkward[i];
    const double number = kDoubles[i];
    // Four characters and a digit fill the five of a supplier number, and the digit keeps the
    // numbers distinct. The doubled text tries a longer value in one field.
    suppliers.push_back({text.substr(0, 4) + std::to_string(i), text, text, text + text, text, text});
    // Purchases and sales of one item several times over keep their order.
    purchases.push_back({i % 3 == 0 ? "SAME" : text, number, -number, text, text, text});
    // Here the even indexes share it, which makes four equal keys.
    sales.push_back({i % 2 == 0 ? "SAME" : text, -number, number, text, text, text});
  }
  insert(from, suppliers);
  insert(from, purchases);
  insert(from, sales);

  // Takes one kind of file from export to import to export again. No parameter mentions Record, so
  // the calls below must name it through operator(). An ASSERT that fails in here leaves only the
  // lambda, and the remaining files are still tried.
  const auto round_trip = [&]<class Record>(const char* file_name, std::size_t expected) {
    SCOPED_TRACE(file_name);
    const std::string csv = path(std::string(file_name) + ".csv");
    Outcome run = invdata("export " + from + "/" + file_name + " " + csv);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::to_string(expected) + " records written to " + csv + "\n");
    run = invdata("import " + to + "/" + file_name + " " + csv);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::to_string(expected) + " records added to " + to + "/" + file_name + "\n");

    const auto original = raw_records<Record>(from), copy = raw_records<Record>(to);
    // Both sizes are settled before the loop, which would otherwise index past the shorter vector.
    ASSERT_EQ(copy.size(), expected);
    ASSERT_EQ(original.size(), expected);
    for (std::size_t i = 0; i < expected; ++i) {
      // Comparing place by place also proves the order, including that of records with equal keys.
      EXPECT_EQ(named_bytes<Record>(copy[i]), named_bytes<Record>(original[i])) << "record " << i;
    }
    // And the copy exports to the same text.
    run = invdata("export " + to + "/" + file_name);
    // With no output name the CSV itself goes to standard output, where the first export printed
    // its count. Comparing whole texts covers number formatting and quoting at once.
    EXPECT_EQ(run.out, read_file(csv));
  };
  round_trip.operator()<data::ItemRecord>("MQINVMAS.DAT", awkward_items().size());
  round_trip.operator()<data::SupplierRecord>("MQINVSPL.DAT", suppliers.size());
  round_trip.operator()<data::PurchaseRecord>("MQINVPUR.DAT", purchases.size());
  round_trip.operator()<data::SaleRecord>("MQINVSAL.DAT", sales.size());
}

// A file of several pieces as import reads it: every row added, and a row
// refused far into it named by its own line and nothing added.
TEST_F(CsvCommandsTest, ImportReadsALargeFileInPiecesAndNamesARefusalFarIntoIt) {
  // Only a path: generate creates the directory and its files itself.
  const std::string from = path("generated"), to = data_dir("to");
  ASSERT_EQ(invdata("generate " + from + " 12000").status, 0);
  const std::string csv = path("items.csv");
  ASSERT_EQ(invdata("export " + from + "/MQINVMAS.DAT " + csv).status, 0);
  ASSERT_GT(fs::file_size(csv), 1u << 20);  // more than one piece
  Outcome run = invdata("import " + to + "/MQINVMAS.DAT " + csv);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "12000 records added to " + to + "/MQINVMAS.DAT\n");
  // Whole records are compared here, reserved bytes included, since generate and import fill those
  // alike.
  EXPECT_EQ(raw_records<data::ItemRecord>(to), raw_records<data::ItemRecord>(from));

  // The last row again, and a bad number before it.
  std::string text = read_file(csv);
  // Finds where the last row starts. The text ends in CR LF, and starting the search at size - 3
  // skips that pair and finds the one before. In \"h\\r\\nA\\r\\n\", six characters long, the
  // search starts at 3, finds the pair at 1 and gives 3, the place of A.
  const std::size_t last_row = text.rfind("\r\n", text.size() - 3) + 2;
  text += text.substr(last_row);
  text.insert(text.find("\r\n", text.size() / 2) + 2, "BAD-1,,,,,,,,,,,,,,,,,,,TEN\r\n");
  write_file(csv, text);
  // A fresh directory, because the keys are all in `to` by now and would be refused for that
  // reason instead.
  const std::string empty = data_dir("empty");
  run = invdata("import " + empty + "/MQINVMAS.DAT " + csv);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("to_date_sales_amount \"TEN\" is not a number"));
  EXPECT_THAT(run.err, HasSubstr("line 12003: item_no"));
  EXPECT_THAT(run.err, HasSubstr("repeats line 12002"));  // moved down by the bad row
  EXPECT_TRUE(raw_records<data::ItemRecord>(empty).empty());
}

TEST_F(CsvCommandsTest, ExportWritesTheFieldNamesAndOneRowPerRecordInKeyOrder) {
  const std::string dir = data_dir("data");
  // Inserted out of order on purpose: the export has to list V100 before V200, and the key 80h
  // after both, as keys compare by unsigned bytes.
  insert<data::SupplierRecord>(dir, {{"V200", "SECOND, INC.", "", "", "(555)555-0100", ""},
                                     {"V100", "FIRST \"BEST\"", " 1 MAIN ST.", "SALEM", "", "NET 30"},
                                     {"\x80", "\x82T\x82", "", "", "", ""}});
  const Outcome run = invdata("export " + dir + "/MQINVSPL.DAT");
  ASSERT_EQ(run.status, 0) << run.err;
  // Shows the quoting rules side by side: a quote is doubled inside a quoted field, a comma or a
  // leading blank forces quotes, and the padding of a field is dropped. Bytes 80h and 82h come out
  // as the two-byte UTF-8 forms of Ç and é.
  EXPECT_EQ(run.out,
            "supplier_no,name,address,city_state_zip,phone,comments\r\n"
            "V100,\"FIRST \"\"BEST\"\"\",\" 1 MAIN ST.\",SALEM,,NET 30\r\n"
            "V200,\"SECOND, INC.\",,,(555)555-0100,\r\n"
            "\xC3\x87,\xC3\xA9T\xC3\xA9,,,,\r\n");

  const Outcome items = invdata("export " + dir + "/MQINVMAS.DAT");
  ASSERT_EQ(items.status, 0) << items.err;
  // A file without records still gives its header line, and that is no error.
  EXPECT_EQ(items.out,
            "item_no,description,unit,location,price,unit_cost,minimum,period_purchases_qty,period_purchases_cost,"
            "period_sales_qty,period_sales_amount,supplier_1,supplier_2,supplier_3,on_hand,period_cost_of_sales,"
            "on_order,last_cost,to_date_sales_qty,to_date_sales_amount\r\n");
}

TEST_F(CsvCommandsTest, ExportAndImportRefuseWhatTheyCannotUse) {
  const std::string dir = data_dir("data");
  write_file(path("text.DAT"), "not a data file\n");
  // A proper data file whose records match none of the program's layouts, so it gets past the test
  // for a data file and fails at the next one.
  ASSERT_EQ(recman::create_data_file(path("OTHER.DAT"), {50, 0, 4, false}), recman::kOk);
  // A usable CSV, so that the import into a missing file can fail only because of that file.
  write_file(path("good.csv"), "item_no\r\nA\r\n");
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  // Status 2 means the command line was wrong and brings the usage text; status 1 means the
  // command was understood but a file could not be used.
  const Case cases[] = {
      {"export", 2, "usage: invdata export FILE [OUT.csv]"},
      {"export a b c", 2, "usage"},
      {"import " + dir + "/MQINVMAS.DAT", 2, "usage: invdata import FILE CSV"},
      {"export " + path("missing.DAT"), 1, "missing.DAT: no such file"},
      {"export " + path("text.DAT"), 1, "text.DAT: not a data file"},
      {"export " + path("OTHER.DAT"), 1, "OTHER.DAT: a data file of none of the five record types"},
      {"export " + dir + "/MQINVMAS.DAT " + path("no/such/dir/out.csv"), 1, "out.csv: cannot be written"},
      {"import " + path("missing.DAT") + " " + path("good.csv"), 1, "missing.DAT: no such file"},
      {"import " + dir + "/MQINVMAS.DAT " + path("missing.csv"), 1, "missing.csv: cannot be read"},
  };
  for (const Case& c : cases) {
    const Outcome run = invdata(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments;
  }
  // The refused commands must not have touched what they were pointed at.
  EXPECT_EQ(read_file(path("text.DAT")), "not a data file\n");
  EXPECT_TRUE(raw_records<data::ItemRecord>(dir).empty());
}

TEST_F(CsvCommandsTest, ImportTakesColumnsInAnyOrderAndLeavesTheOthersBlankOrZero) {
  const std::string dir = data_dir("data");
  insert<data::PurchaseRecord>(dir, {{"HAMMER", 1, 2, "KEPT", "", ""}});
  // One file with several liberties in it: a byte order mark, lines ended by LF alone, columns out
  // of order and most of them absent, a plus sign, and an empty number.
  write_file(path("purchases.csv"),
             "\xEF\xBB\xBFreference,quantity,item_no\n"
             "PO 1,12,HAMMER\n"
             "\"PO 2, LATE\",+3.5,HAMMER\n"
             "PO 3,,\xC3\x87LE\n");
  const Outcome run = invdata("import " + dir + "/MQINVPUR.DAT " + path("purchases.csv"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "3 records added to " + dir + "/MQINVPUR.DAT\n");
  const auto purchases = records<data::PurchaseRecord>(dir);
  ASSERT_EQ(purchases.size(), 4u);
  // Equal keys stay in the order they came in: the one already there first.
  EXPECT_EQ(purchases[0].item_no, "HAMMER      ");
  // fit() pads the expected text to the width of the field, which is how decoded texts come back.
  EXPECT_EQ(purchases[0].reference, data::fit("KEPT", 20));
  EXPECT_EQ(purchases[1].reference, data::fit("PO 1", 20));
  EXPECT_EQ(purchases[1].quantity, 12);
  EXPECT_EQ(purchases[2].reference, data::fit("PO 2, LATE", 20));
  EXPECT_EQ(purchases[2].quantity, 3.5);
  // The two UTF-8 bytes of Ç become the single byte 80h, so this key sorts last.
  EXPECT_EQ(purchases[3].item_no, data::fit("\x80LE", 12));
  // The empty cell counts as zero, not as a bad number.
  EXPECT_EQ(purchases[3].quantity, 0);
  // Starts at 1, since record 0 was put there by insert() and not by the import.
  for (std::size_t i = 1; i < purchases.size(); ++i) {
    EXPECT_EQ(purchases[i].unit_cost, 0);
    EXPECT_EQ(purchases[i].description, std::string(25, ' '));
    EXPECT_EQ(purchases[i].unit, "   ");
  }
  // The reserved bytes are those of a purchase the program enters.
  const Bytes added = raw_records<data::PurchaseRecord>(dir)[1];
  // Record 1 is the first imported one; record 0 would show the A5h filler of insert(). Byte 48
  // and the four from 77 on belong to no field.
  EXPECT_EQ(added[48], ' ');
  EXPECT_EQ(Bytes(added.begin() + 77, added.end()), Bytes(4, 0));
}

TEST_F(CsvCommandsTest, ImportRefusesBadRowsWithTheirLineAndAddsNothing) {
  const std::string dir = data_dir("data");
  insert<data::ItemRecord>(dir, {{.item_no = "OLD-1", .description = "ALREADY THERE"}});
  insert<data::SupplierRecord>(dir, {{"V1", "ALREADY THERE", "", "", "", ""}});
  // The decoded view and the file's own bytes are both kept: the second also catches a file that
  // was rewritten although its records are the same.
  const auto items_before = raw_records<data::ItemRecord>(dir);
  const auto items_file_before = read_file(dir + "/MQINVMAS.DAT");
  const std::string header = "item_no,description,price\r\n";
  // Correct in itself, so it proves that one bad row keeps good ones out as well.
  const std::string good = "NEW-1,GOOD ROW,1.5\r\n";  // line 2 of every case
  // One CSV text and the complaints it must bring. Each message begins at the line number, because
  // the check puts the path of the CSV file in front of it.
  struct Case {
    const char* file;
    std::string csv;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"MQINVMAS.DAT", header + good + "NEW-2,\"QUOTE\"D,2\r\n", {"line 3: text after the closing quote"}},
      {"MQINVMAS.DAT", header + good + "NEW-2,BAD \"QUOTE,2\r\n", {"line 3: a quote inside a field that is not"}},
      {"MQINVMAS.DAT", header + good + "NEW-2,\"NEVER CLOSED,2\r\nNEW-3,X,1\r\n", {"line 3: a quoted field is not"}},
      {"MQINVMAS.DAT", header + good + "NEW-2,TWO FIELDS\r\n", {"line 3: 2 fields, the header has 3"}},
      {"MQINVMAS.DAT", header + good + "NEW-2,X,1,EXTRA\r\n", {"line 3: 4 fields, the header has 3"}},
      {"MQINVMAS.DAT", header + good + "NEW-2,X,TEN\r\n", {"line 3: price \"TEN\" is not a number"}},
      {"MQINVMAS.DAT", header + good + "NEW-2,X,1e999\r\n", {"line 3: price \"1e999\" is beyond the range"}},
      {"MQINVMAS.DAT",
       header + good + "NEW-2," + std::string(26, 'D') + ",1\r\n",
       {"line 3: description is 26 characters long, the field holds 25"}},
      {"MQINVMAS.DAT", header + good + "NEW-1234567890,X,1\r\n", {"line 3: item_no is 14 characters long"}},
      {"MQINVMAS.DAT",
       header + good +
           "NEW-2,\xE2\x82\xAC"
           "5,1\r\n",
       {"line 3: description holds a character"}},
      {"MQINVMAS.DAT", header + good + "NEW-2,\xE9,1\r\n", {"line 3: description is not UTF-8 text"}},
      {"MQINVMAS.DAT", header + good + "NEW-2,X,1\r\nNEW-1,AGAIN,1\r\n", {"line 4: item_no \"NEW-1\" repeats line 2"}},
      {"MQINVMAS.DAT",
       header + good + "OLD-1,AGAIN,1\r\n",
       {"line 3: item_no \"OLD-1\" is in " + dir + "/MQINVMAS.DAT already"}},
      // Every refused row is named, in a file with line ends of any kind.
      {"MQINVMAS.DAT",
       header + good + "A,X,X\nB,\"Y\r\nZ\",Y\rOLD-1,X,1\r\n",
       {"line 3: price \"X\" is not a number", "line 4: description holds a control character (U+000D)",
        "line 6: item_no \"OLD-1\" is in"}},
      {"MQINVMAS.DAT", "item_no,colour\r\n" + good, {"line 1: column \"colour\" is not a field of MQINVMAS.DAT"}},
      {"MQINVMAS.DAT", "item_no,price,price\r\n" + good, {"line 1: column \"price\" is named twice"}},
      {"MQINVMAS.DAT", "", {"line 1: no header line"}},
      // Keys in the file and keys an earlier row brings, named together in line order.
      {"MQINVMAS.DAT",
       header + good + "OLD-1,X,1\r\nNEW-2,X,1\r\nOLD-1,Y,1\r\nNEW-1,Z,1\r\nNEW-2,W,1\r\n",
       {"line 3: item_no \"OLD-1\" is in", "line 5: item_no \"OLD-1\" is in",
        "line 6: item_no \"NEW-1\" repeats line 2", "line 7: item_no \"NEW-2\" repeats line 4"}},
      {"MQINVSPL.DAT", "supplier_no,name\r\nV2,NEW\r\nV1,AGAIN\r\n", {"line 3: supplier_no \"V1\" is in"}},
      {"MQINVSPL.DAT",
       "supplier_no,name\r\nV2,NEW\r\nV3,NEW\r\nV2,AGAIN\r\n",
       {"line 4: supplier_no \"V2\" repeats line 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    write_file(path("bad.csv"), c.csv);
    const Outcome run = invdata("import " + dir + "/" + c.file + " " + path("bad.csv"));
    EXPECT_EQ(run.status, 1);
    for (const std::string& message : c.messages) EXPECT_THAT(run.err, HasSubstr(path("bad.csv") + " " + message));
    EXPECT_THAT(run.err, HasSubstr("nothing was added to " + dir + "/" + c.file));
    EXPECT_THAT(run.err, Not(HasSubstr("line 2:")));
    // No count of added records may appear for an import that added none.
    EXPECT_EQ(run.out, "");
  }
  // Checked once after all the cases, as they share the directory: a row let in by any of them
  // would still be there.
  EXPECT_EQ(raw_records<data::ItemRecord>(dir), items_before);
  EXPECT_EQ(read_file(dir + "/MQINVMAS.DAT"), items_file_before);
  EXPECT_EQ(raw_records<data::SupplierRecord>(dir).size(), 1u);
}

// A control byte in a text, typed as itself or as the glyph an export
// writes for it, would break the lines and pages of a printed report.
TEST_F(CsvCommandsTest, ImportRefusesEveryControlByteWithItsLineAndField) {
  const std::string dir = data_dir("data");
  std::string csv;
  // The line the next row starts on: CR LF, CR and LF each end a line.
  const auto next_line = [&csv] {
    // Counts from the start of the text at each call, seeing rows added since because csv is
    // captured by reference. The count matters since the control bytes under test include CR and
    // LF, which add lines inside a row.
    int line = 1;
    for (std::size_t i = 0; i < csv.size(); ++i) {
      // A CR followed by LF is passed over and counted at its LF, so the pair makes one line:
      // \"a\\r\\nb\\n\" gives 3.
      if (csv[i] == '\n' || (csv[i] == '\r' && (i + 1 == csv.size() || csv[i + 1] != '\n'))) ++line;
    }
    return std::to_string(line);
  };
  // Rows go through the program's own CSV writer, so a raw CR or LF is quoted properly and the row
  // is refused for its content, not for broken quoting.
  const auto add_row = [&csv](std::vector<std::string> cells) { invdata::append_csv_row(csv, cells); };
  add_row({"item_no", "description", "unit"});
  // The first and the last byte of the permitted range below 80h, which must not be refused.
  add_row({"GOOD", "SPACE TO TILDE \x20\x7E", "EA"});
  std::vector<std::string> patterns;
  for (int byte = 0; byte < 0x80; ++byte) {
    // Leaves 00h to 1Fh and 7Fh, 33 bytes with two rows each.
    if (byte >= 0x20 && byte != 0x7F) continue;
    // The constructor with a count keeps the zero byte; building from a C string would give an
    // empty text.
    const std::string id = std::to_string(byte), control(1, static_cast<char>(byte));
    char code[16];
    // The plus is escaped because the text is used as a regular expression: byte 9 gives U\\+0009.
    std::snprintf(code, sizeof code, "U\\+%04X", byte);
    // next_line() has to be asked before the row is added, while the end of the text is still
    // where that row will start.
    patterns.push_back("line " + next_line() + ": description holds a control character \\(" + code + "\\)");
    add_row({"T" + id, "A" + control + "B", "EA"});
    std::snprintf(code, sizeof code, "%02Xh", byte);
    // The pattern leaves the glyph's code point open and pins down the byte it stands for, for
    // example 09h.
    patterns.push_back("line " + next_line() + ": unit holds U\\+[0-9A-F]{4}, the glyph of control byte " + code);
    add_row({"G" + id, "GLYPH", invdata::text_to_utf8(control)});
  }
  write_file(path("control.csv"), csv);
  const Outcome run = invdata("import " + dir + "/MQINVMAS.DAT " + path("control.csv"));
  EXPECT_EQ(run.status, 1);
  // The 66 refused rows stay below the hundred that import names one by one, so each must appear
  // in the output.
  for (const std::string& pattern : patterns) EXPECT_THAT(run.err, testing::ContainsRegex(pattern));
  EXPECT_THAT(run.err, Not(HasSubstr("line 2:")));
  EXPECT_THAT(run.err, HasSubstr("nothing was added"));
  EXPECT_TRUE(raw_records<data::ItemRecord>(dir).empty());
}

// Ledger entries written as a station writes them, numbered on from the
// ledger's last number.
void add_entries(const std::string& dir, const std::vector<std::string>& item_numbers) {
  platform::DirectoryFiles files(dir);
  recman::RecordManager manager(files);
  data::DataFiles data_files(manager);
  ASSERT_EQ(data_files.open(data_files.ledger), recman::kOk);
  // The entries are written inside one transaction, which is ended only after the writer has
  // finished.
  ASSERT_EQ(data_files.begin_transaction(), recman::kOk);
  data::LedgerWriter writer(data_files, {"03-04-2027", "05:06:07"}, {"clerk", "pts/2"});
  data::ItemRecord before;
  // Each entry starts from the state the previous one left: on_order goes 0, 1.25, 2.5 and so on,
  // also when the item number changes in between.
  for (const std::string& item_no : item_numbers) {
    before.item_no = item_no;
    data::ItemRecord after = before;
    after.on_order = before.on_order + 1.25;
    // Images of the item before and after the change, zeroed first so that bytes no field covers
    // are the same in both.
    std::vector<std::uint8_t> was(174), now(174);
    data::store_all(std::span<std::uint8_t>(was), before);
    data::store_all(std::span<std::uint8_t>(now), after);
    writer.add(data::LedgerKind::kOnOrder, item_no, was, now, {.quantity = 1.25});
    before = after;
  }
  // Comes after the last add() and before the transaction ends, so what it writes belongs to the
  // same transaction as the entries.
  writer.finish();
  ASSERT_EQ(data_files.end_transaction(), recman::kOk);
  data_files.close(data_files.ledger);
  data_files.stop();
}

// The ledger goes through CSV and back byte for byte, its own record too; the
// numbers stay its own: a second import of the same entries is refused, and
// entries from elsewhere come in only above the last number issued, which
// the import then raises past them.
TEST_F(CsvCommandsTest, TheLedgerExportsAndImportsUnderNumbersNotIssuedYet) {
  const std::string from = data_dir("from"), to = data_dir("to");
  add_entries(from, {"A1", "B2", "A1"});
  const std::string csv = path("ledger.csv");
  ASSERT_EQ(invdata("export " + from + "/MQINVLED.DAT " + csv).status, 0);
  Outcome run = invdata("import " + to + "/MQINVLED.DAT " + csv);
  ASSERT_EQ(run.status, 0) << run.err;
  // Three entries and the ledger's own record.
  EXPECT_EQ(run.out, "4 records added to " + to + "/MQINVLED.DAT\n");
  EXPECT_EQ(raw_records<data::LedgerRecord>(to), raw_records<data::LedgerRecord>(from));

  run = invdata("import " + to + "/MQINVLED.DAT " + csv);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("ledger.csv line 3: sequence 000000000001 was issued already"));
  EXPECT_EQ(raw_records<data::LedgerRecord>(to), raw_records<data::LedgerRecord>(from));

  // Entries 4 and 5 made elsewhere, without the own record of their ledger.
  const std::string elsewhere = data_dir("elsewhere");
  // Five entries in a new ledger are numbered 1 to 5, of which only 4 and 5 lie above the 3
  // already issued in `to`.
  add_entries(elsewhere, {"C1", "C1", "C1", "C1", "C1"});
  const std::string all = invdata("export " + elsewhere + "/MQINVLED.DAT").out;
  std::vector<std::string> lines;
  // Cuts the export at each CR LF. This works because none of these entries has a line break
  // inside a cell.
  for (std::size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(all.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 7u);  // the header, the own record, five entries
  write_file(path("later.csv"), lines[0] + "\r\n" + lines[5] + "\r\n" + lines[6] + "\r\n" + lines[6] + "\r\n");
  run = invdata("import " + to + "/MQINVLED.DAT " + path("later.csv"));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("later.csv line 4: sequence 000000000005 repeats line 3"));
  // The refused import added nothing, so the same two entries can be offered again without the
  // repeat.
  write_file(path("later.csv"), lines[0] + "\r\n" + lines[5] + "\r\n" + lines[6] + "\r\n");
  run = invdata("import " + to + "/MQINVLED.DAT " + path("later.csv"));
  ASSERT_EQ(run.status, 0) << run.err;
  // A new entry shows which number comes next. Had the import not raised the last number from 3 to
  // 5, this one would clash with an imported entry.
  add_entries(to, {"D1"});
  const auto entries = records<data::LedgerRecord>(to);
  // The own record, three entries from the first import, two from the second and the one just
  // written.
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries.front().quantity, 6) << "the own record holds the last number";
  EXPECT_EQ(entries.back().item_no, data::fit("D1", 12));
  EXPECT_EQ(entries.back().sequence, "000000000006");
  EXPECT_EQ(invdata("check " + to).status, 0);
}

TEST_F(CsvCommandsTest, ImportOfManyRefusedRowsNamesTheFirstHundred) {
  const std::string dir = data_dir("data");
  std::string csv = "item_no,price\r\n";
  for (int i = 0; i < 150; ++i) csv += "I" + std::to_string(i) + ",X\r\n";
  write_file(path("bad.csv"), csv);
  const Outcome run = invdata("import " + dir + "/MQINVMAS.DAT " + path("bad.csv"));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("line 101: price"));
  EXPECT_THAT(run.err, Not(HasSubstr("line 102:")));
  EXPECT_THAT(run.err, HasSubstr("and 50 more refused rows"));
  EXPECT_TRUE(raw_records<data::ItemRecord>(dir).empty());
}

TEST_F(CsvCommandsTest, GenerateFillsADirectoryTheSameWayEveryTime) {
  // The second path has a missing parent, which generate has to create as well.
  const std::string first = path("first"), second = path("second/deeper");
  Outcome run = invdata("generate " + first + " 1234");
  ASSERT_EQ(run.status, 0) << run.err;
  // One supplier per hundred items and one purchase and one sale per ten, rounded down: 1234 gives
  // 12 and 123.
  EXPECT_EQ(run.out, "1234 items, 12 suppliers, 123 purchases and 123 sales added in " + first + "\n");
  ASSERT_EQ(invdata("generate " + second + " 1234").status, 0);
  for (const char* name : {"MQINVMAS.DAT", "MQINVSPL.DAT", "MQINVPUR.DAT", "MQINVSAL.DAT"}) {
    // The CSV text is compared, so a difference would show up in terms of fields and rows.
    const Outcome a = invdata(std::string("export ") + first + "/" + name);
    const Outcome b = invdata(std::string("export ") + second + "/" + name);
    EXPECT_EQ(a.out, b.out) << name;
  }
  run = invdata("check " + first);
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  const auto items = records<data::ItemRecord>(first);
  const auto suppliers = records<data::SupplierRecord>(first);
  const auto purchases = records<data::PurchaseRecord>(first);
  const auto sales = records<data::SaleRecord>(first);
  ASSERT_EQ(items.size(), 1234u);
  ASSERT_EQ(suppliers.size(), 12u);
  ASSERT_EQ(purchases.size(), 123u);
  ASSERT_EQ(sales.size(), 123u);
  std::set<std::string> supplier_numbers;
  for (const auto& supplier : suppliers) supplier_numbers.insert(supplier.supplier_no);
  // Holds pointers into `items`, which must not grow or move while the map is in use.
  std::map<std::string, const data::ItemRecord*> by_number;
  std::size_t below_minimum = 0;
  for (const auto& item : items) {
    by_number[item.item_no] = &item;
    EXPECT_NE(item.item_no, std::string(12, ' '));
    EXPECT_NE(item.description, std::string(25, ' '));
    EXPECT_GT(item.price, item.unit_cost) << item.item_no;
    EXPECT_GT(item.unit_cost, 0) << item.item_no;
    EXPECT_GE(item.on_hand, 0) << item.item_no;
    // The first supplier is required and must exist; the other two may be blank, which is five
    // spaces once decoded.
    EXPECT_TRUE(supplier_numbers.count(item.supplier_1)) << item.item_no << " names " << item.supplier_1;
    for (const std::string* other : {&item.supplier_2, &item.supplier_3}) {
      EXPECT_TRUE(*other == "     " || supplier_numbers.count(*other)) << item.item_no << " names " << *other;
    }
    if (item.on_hand < item.minimum) ++below_minimum;
  }
  // Some items for the minimum report, not all of them.
  EXPECT_GT(below_minimum, 0u);
  EXPECT_LT(below_minimum, items.size() / 2);
  for (const auto& purchase : purchases) {
    // Has to stop the test: operator[] on a missing key would insert a null pointer, and the next
    // line would follow it.
    ASSERT_TRUE(by_number.count(purchase.item_no)) << purchase.item_no;
    EXPECT_EQ(purchase.description, by_number[purchase.item_no]->description);
    EXPECT_EQ(purchase.unit, by_number[purchase.item_no]->unit);
    EXPECT_GT(purchase.quantity, 0);
  }
  for (const auto& sale : sales) {
    ASSERT_TRUE(by_number.count(sale.item_no)) << sale.item_no;
    EXPECT_EQ(sale.unit_price, by_number[sale.item_no]->price);
  }
}

// A command that goes through many records shows how far it is on a
// terminal, and wipes the line when it ends; a log gets nothing of it.
TEST_F(CsvCommandsTest, LongCommandsShowAProgressLineOnATerminalOnly) {
  const std::string dir = path("generated");
  // The order is part of the test, as each command needs what earlier ones made: generate fills
  // the directory, export and check read it, and import takes the CSV that export wrote. The
  // directory for the import is created while this table is built.
  const struct {
    std::vector<std::string> arguments;
    std::string first_line;  // the count before the first record
  } commands[] = {
      {{"generate", dir, "2000"}, "MQINVMAS.DAT: 0 of 2,000"},
      {{"export", dir + "/MQINVMAS.DAT", path("items.csv")}, "MQINVMAS.DAT: 0 of 2,000"},
      {{"check", dir}, "MQINVMAS.DAT records: 0 of 2,000"},
      {{"import", data_dir("imported") + "/MQINVMAS.DAT", path("items.csv")}, path("items.csv") + " adding: 0 of "},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.arguments.front());
    const Outcome shown = invdata_on_terminal(command.arguments);
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The carriage return in front shows that the line is drawn over itself. The import line is
    // matched only up to \"of\", as its total is left open.
    EXPECT_THAT(shown.err, HasSubstr("\r" + command.first_line));
    // What the command prints afterwards starts on a wiped line.
    EXPECT_TRUE(shown.err.ends_with("\r")) << shown.err;
    EXPECT_THAT(shown.out, Not(HasSubstr(" of ")));
  }
  // The same commands run again below, and generate refuses files that hold records while import
  // refuses keys already present. Both directories therefore go back to their first state; the CSV
  // file may stay, as the export writes it anew.
  fs::remove_all(dir);
  fs::remove_all(path("imported"));
  data_dir("imported");
  std::string logged;
  for (const auto& command : commands) {
    std::string arguments;
    for (const std::string& argument : command.arguments) arguments += " " + argument;
    // This run has its standard error in a file, so no progress may be shown.
    const Outcome run = invdata(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    logged += run.err;
  }
  EXPECT_EQ(logged, "");
}

TEST_F(CsvCommandsTest, GenerateRefusesFilesThatHoldRecordsAndNumbersItCannotUse) {
  const std::string dir = data_dir("data");
  // The sales file alone holds a record. The items and suppliers must still be empty afterwards,
  // which shows that the refusal comes before anything is written to them.
  insert<data::SaleRecord>(dir, {{"KEPT", 1, 2, "", "", ""}});
  const auto before = raw_records<data::SaleRecord>(dir);
  Outcome run = invdata("generate " + dir + " 100");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("MQINVSAL.DAT holds records already"));
  EXPECT_TRUE(raw_records<data::ItemRecord>(dir).empty());
  EXPECT_TRUE(raw_records<data::SupplierRecord>(dir).empty());
  EXPECT_EQ(raw_records<data::SaleRecord>(dir), before);

  // The empty text disappears in the shell, so that run has no count at all. The others are a
  // negative number, digits with a letter behind them, a word, and a number above what the command
  // accepts; all are command line errors with status 2.
  for (const char* count : {"", "-5", "12x", "ten", "10000000"}) {
    run = invdata("generate " + path("fresh") + " " + count);
    EXPECT_EQ(run.status, 2) << count;
    EXPECT_THAT(run.err, HasSubstr("invdata generate")) << count;
  }
  // Zero is a valid count: it leaves usable files without records, and check accepts them.
  run = invdata("generate " + path("empty") + " 0");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0 items, 0 suppliers, 0 purchases and 0 sales added in " + path("empty") + "\n");
  EXPECT_EQ(invdata("check " + path("empty")).status, 0);
}

}  // namespace
}  // namespace inv
