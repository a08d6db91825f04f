// The data-file utility, run as the built program: create, dump and check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/records.h"
#include "platform/files.h"
#include "recman/record_manager.h"

namespace inv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A file that cannot be opened reads as an empty string, because the iterators are at their end at
// once; a missing file and an empty one look alike here.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// utility is run on the file.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Only text closed by a line feed counts as a line: "a\nb" gives just "a". Output whose last line
// lacks its line end therefore fails the comparisons, and an empty line comes back as an empty
// string.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// What one run of the utility left behind: its exit status, or -1 if it did not exit normally, and
// its two output streams kept apart.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Gives each test a directory of its own. The data files go into data/ below it, while the
// captured output lies beside that, so it is not among the files the utility looks at.
class InvdataTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the X's in place, so the pattern has to be a string that
  // can be changed. A failure throws because the ASSERT macros cannot be used in a constructor.
  InvdataTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "invdata-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    top_ = pattern;
    std::filesystem::create_directory(data_dir());
  }
  ~InvdataTest() override { std::filesystem::remove_all(top_); }

  std::string data_dir() const { return top_ + "/data"; }
  std::string data_file(const std::string& name) const { return data_dir() + "/" + name; }

  // Runs the utility through the shell and waits for it. Each run overwrites the out and err files
  // of the one before, so their contents are read into the Outcome before returning.
  Outcome invdata(const std::string& arguments) {
    const std::string out = top_ + "/out", err = top_ + "/err";
    const int status = std::system((std::string(INVDATA_BINARY) + " " + arguments + " >" + out + " 2>" + err).c_str());
    // std::system returns a wait status, not the exit code itself; WEXITSTATUS takes the code out,
    // but means something only if WIFEXITED holds.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  // Inserts records through the record manager, as the program would.
  template <class Record>
  void insert(const std::vector<std::vector<std::uint8_t>>& records) {
    // Each object is built on the one above it, and they are destroyed in the reverse order when
    // the function returns, before a test runs the utility on the same files.
    platform::DirectoryFiles files(data_dir());
    recman::RecordManager manager(files);
    data::DataFiles data_files(manager);
    data::RecordFile<Record> file;
    // The file is opened even if there is nothing to insert; the last test uses an empty list for
    // just that. A failing ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(data_files.open(file), recman::kOk);
    for (const auto& record : records) {
      // The bytes go in as they are, reserved ones included, so a test can choose what those hold.
      file.buffer = record;
      ASSERT_EQ(data_files.insert(file), recman::kOk);
    }
  }

 private:
  std::string top_;
};

// Builds the bytes of a sale. They start as zeros and store_all then writes the named fields over
// them, so the reserved bytes stay zero, as the dump test expects.
std::vector<std::uint8_t> sale(const char* item, double quantity, double price, const char* reference) {
  std::vector<std::uint8_t> bytes(data::Layout<data::SaleRecord>::length, 0);
  data::SaleRecord record;
  record.item_no = item;
  record.quantity = quantity;
  record.unit_price = price;
  record.reference = reference;
  record.description = "WIDGET";
  record.unit = "EA";
  data::store_all(std::span<std::uint8_t>(bytes), record);
  return bytes;
}

// Runs create twice on one directory. The second run must succeed too and say for each file that
// it was left alone.
TEST_F(InvdataTest, CreateMakesTheFiveFilesAndNeverOverwrites) {
  Outcome run = invdata("create " + data_dir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(lines_of(run.out),
              ElementsAre("MQINVMAS.DAT: created, 174-byte records, key bytes 0-11, unique, text index on bytes 12-36",
                          "MQINVSAL.DAT: created, 89-byte records, key bytes 0-11, duplicates allowed",
                          "MQINVPUR.DAT: created, 81-byte records, key bytes 0-11, duplicates allowed",
                          "MQINVSPL.DAT: created, 139-byte records, key bytes 0-4, unique, text index on bytes 5-34",
                          "MQINVLED.DAT: created, 492-byte records, key bytes 0-23, unique"));
  // Puts a record in first: a file made anew would be empty, so its bytes could not match those
  // kept below.
  insert<data::SaleRecord>({sale("A1", 1, 2, "kept")});
  const char* names[] = {"MQINVMAS.DAT", "MQINVSAL.DAT", "MQINVPUR.DAT", "MQINVSPL.DAT", "MQINVLED.DAT"};
  std::vector<std::string> before;
  for (const char* name : names) before.push_back(read_file(data_file(name)));

  run = invdata("create " + data_dir());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(lines_of(run.out),
              ElementsAre("MQINVMAS.DAT: already there, left as it is", "MQINVSAL.DAT: already there, left as it is",
                          "MQINVPUR.DAT: already there, left as it is", "MQINVSPL.DAT: already there, left as it is",
                          "MQINVLED.DAT: already there, left as it is"));
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(read_file(data_file(names[i])), before[i]) << names[i];
}

// Puts two different obstacles in the way: a proper data file with the wrong definition, and a
// file that is no data file. create reports both, still makes the other three and exits 1.
TEST_F(InvdataTest, CreateReportsFilesInTheWay) {
  write_file(data_file("MQINVSPL.DAT"), "a text file in the way\n");
  // A file made with the definition of sales, under the name of the item master.
  ASSERT_EQ(recman::create_data_file(data_file("MQINVMAS.DAT"), data::definition_of<data::SaleRecord>()), recman::kOk);
  const Outcome run = invdata("create " + data_dir());
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(lines_of(run.out),
              ElementsAre("MQINVMAS.DAT: already there but not a data file of item records (89-byte records, key "
                          "bytes 0-11, duplicates allowed), left as it is",
                          "MQINVSAL.DAT: created, 89-byte records, key bytes 0-11, duplicates allowed",
                          "MQINVPUR.DAT: created, 81-byte records, key bytes 0-11, duplicates allowed",
                          "MQINVSPL.DAT: already there but not a data file of supplier records (not a data file), "
                          "left as it is",
                          "MQINVLED.DAT: created, 492-byte records, key bytes 0-23, unique"));
  // The text file must come through byte for byte. A directory that does not exist is an error as
  // well, and create does not make it.
  EXPECT_EQ(read_file(data_file("MQINVSPL.DAT")), "a text file in the way\n");
  EXPECT_EQ(invdata("create " + data_dir() + "/missing").status, 1);
}

TEST_F(InvdataTest, DumpPrintsEveryFieldOfEveryRecordInKeyOrder) {
  ASSERT_EQ(invdata("create " + data_dir()).status, 0);
  // Two sales of one item stay in the order they were made; texts keep
  // their blanks, odd bytes are escaped, doubles read back exactly.
  insert<data::SaleRecord>(
      {sale("B2", 0.1, 1e300, "second \"B\""), sale("A1", -2.5, 1.1, "caf\xE9"), sale("B2", 3, 0, "third")});
  // Filled with blanks first, so the fields that are not set below show as blanks in the dump.
  std::vector<std::uint8_t> supplier(data::Layout<data::SupplierRecord>::length, ' ');
  data::SupplierRecord record;
  record.supplier_no = "S1";
  record.name = "ACME\\TOOLS";
  record.phone = "(555)123-4567";
  data::store_all(std::span<std::uint8_t>(supplier), record);
  // Byte 138 is the last of the 139 and belongs to no named field. It is set after store_all and
  // comes out in hex as reserved_138=7F.
  supplier[138] = 0x7F;
  insert<data::SupplierRecord>({supplier});
  // The filler 0xAB differs from blank and zero, so the dump shows which bytes store_all leaves
  // alone: byte 48 and the four from 77 on.
  std::vector<std::uint8_t> purchase(data::Layout<data::PurchaseRecord>::length, 0xAB);
  data::PurchaseRecord bought;
  bought.item_no = "P1";
  bought.quantity = 12;
  bought.unit_cost = 0.3;
  bought.reference = "order 7";
  bought.description = "NUT";
  bought.unit = "BOX";
  data::store_all(std::span<std::uint8_t>(purchase), bought);
  insert<data::PurchaseRecord>({purchase});

  // The reserved bytes of a sale run from 76 to 88. Those are 13 bytes at two hex digits each,
  // hence 26 zeros.
  const std::string sale_reserved = " reserved_76=00000000000000000000000000";
  // A1 was inserted second but has the lower key and comes first; the two B2 sales follow as they
  // were made, 0.1 before 3. Texts keep their full width: the 4 characters of the first reference
  // are followed by 16 blanks to make 20. A quote is written \x22, a backslash \x5C and the byte
  // E9 \xE9, so a quote within a text cannot be taken for its end.
  const struct {
    const char* file;
    std::vector<std::string> lines;
  } cases[] = {
      {"MQINVSAL.DAT",
       {"item_no=\"A1          \" quantity=-2.5 unit_price=1.1 reference=\"caf\\xE9" + std::string(16, ' ') +
            "\" "
            "description=\"WIDGET                   \" unit=\"EA \"" +
            sale_reserved,
        "item_no=\"B2          \" quantity=0.1 unit_price=1e+300 reference=\"second \\x22B\\x22" +
            std::string(10, ' ') +
            "\" "
            "description=\"WIDGET                   \" unit=\"EA \"" +
            sale_reserved,
        "item_no=\"B2          \" quantity=3 unit_price=0 reference=\"third               \" "
        "description=\"WIDGET                   \" unit=\"EA \"" +
            sale_reserved}},
      {"MQINVSPL.DAT",
       {"supplier_no=\"S1   \" name=\"ACME\\x5CTOOLS                    \" address=\"" + std::string(30, ' ') +
        "\" city_state_zip=\"" + std::string(40, ' ') + "\" phone=\"(555)123-4567\" comments=\"" +
        std::string(20, ' ') + "\" reserved_138=7F"}},
      {"MQINVPUR.DAT",
       {"item_no=\"P1          \" quantity=12 unit_cost=0.3 reference=\"order 7" + std::string(13, ' ') +
        "\" reserved_48=AB description=\"NUT" + std::string(22, ' ') + "\" unit=\"BOX\" reserved_77=ABABABAB"}},
      {"MQINVMAS.DAT", {}},
  };
  // The item master holds no records: its dump prints nothing and still exits 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome run = invdata("dump " + data_file(c.file));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(run.out), c.lines);
  }
}

// A file that cannot be read gives exit status 1, with the message on stderr and nothing on
// stdout. Leaving out the file name is a mistake in the command itself and gives 2.
TEST_F(InvdataTest, DumpRefusesWhatItCannotRead) {
  write_file(data_file("TEXT.DAT"), std::string(5000, 't'));
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{"TEXT.DAT", "not a data file"}, {"NONE.DAT", "no such file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = invdata(std::string("dump ") + data_file(c.name));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  EXPECT_EQ(invdata("dump").status, 2);
}

// Changes a data file directly through SQLite, past the record manager, to make damage that the
// manager itself would not. The database is closed before the result is checked, so a failed
// statement does not leave the file open.
void run_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(result, SQLITE_OK);
}

// Turns a record into its stored bytes. The bytes between the fields are blanks here, where sale()
// leaves zeros.
template <class Record>
std::vector<std::uint8_t> bytes_of(const Record& record) {
  std::vector<std::uint8_t> bytes(data::Layout<Record>::length, ' ');
  data::store_all(std::span<std::uint8_t>(bytes), record);
  return bytes;
}

// First checks sound files, both empty and filled, then one kind of damage at a time. A fault
// gives exit status 1 and must be reported under the file it is in.
TEST_F(InvdataTest, CheckPassesSoundFilesAndNamesEachFault) {
  ASSERT_EQ(invdata("create " + data_dir()).status, 0);
  insert<data::SaleRecord>({sale("A1", 1, 2, "r1"), sale("A2", 1, 2, "r2")});
  Outcome run = invdata("check " + data_dir());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_THAT(lines_of(run.out),
              ElementsAre("MQINVMAS.DAT: 0 records, 174-byte records, key bytes 0-11, unique, text index on bytes "
                          "12-36, sound",
                          "MQINVSAL.DAT: 2 records, 89-byte records, key bytes 0-11, duplicates allowed, sound",
                          "MQINVPUR.DAT: 0 records, 81-byte records, key bytes 0-11, duplicates allowed, sound",
                          "MQINVSPL.DAT: 0 records, 139-byte records, key bytes 0-4, unique, text index on bytes 5-34, "
                          "sound",
                          "MQINVLED.DAT: 0 records, 492-byte records, key bytes 0-23, unique, sound"));

  const auto in_dir = [&](const char* name) { return data_file(name); };
  // damage is run once the files are filled; report is the damaged file's own line with the fault
  // lines under it, compared in full.
  const struct {
    const char* name;
    std::function<void()> damage;
    const char* file;
    std::vector<std::string> report;
  } cases[] = {
      {"missing file",
       [&] { std::filesystem::remove(in_dir("MQINVPUR.DAT")); },
       "MQINVPUR.DAT",
       {"MQINVPUR.DAT: missing"}},
      {"sales file under the item master's name",
       [&] {
         // The copy is a sound data file with its two sales, so check can still count them. Only
         // its definition shows that it does not belong under this name.
         std::filesystem::copy_file(in_dir("MQINVSAL.DAT"), in_dir("MQINVMAS.DAT"),
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "MQINVMAS.DAT",
       {"MQINVMAS.DAT: 2 records, 89-byte records, key bytes 0-11, duplicates allowed, 1 fault:",
        "  definition: 89-byte records, key bytes 0-11, duplicates allowed where item records need 174-byte "
        "records, key bytes 0-11, unique, text index on bytes 12-36"}},
      {"text file",
       [&] { write_file(in_dir("MQINVSPL.DAT"), std::string(6000, 'x')); },
       "MQINVSPL.DAT",
       {"MQINVSPL.DAT: not a data file"}},
      {"truncated file",
       [&] { std::filesystem::resize_file(in_dir("MQINVSPL.DAT"), 4096); },
       "MQINVSPL.DAT",
       {"MQINVSPL.DAT: not a data file"}},
      {"key apart from its record",
       [&] { run_sql(in_dir("MQINVSAL.DAT"), "UPDATE records SET key = CAST('ZZZZZZZZZZZZ' AS BLOB) WHERE seq = 2"); },
       "MQINVSAL.DAT",
       {"MQINVSAL.DAT: 2 records, 89-byte records, key bytes 0-11, duplicates allowed, 1 fault:",
        "  record 2: key differs from the record's bytes 0-11"}},
      {"text index behind its record",
       [&] { run_sql(in_dir("MQINVSPL.DAT"), "UPDATE records_text SET text = 'OLD NAME' WHERE rowid = 1"); },
       "MQINVSPL.DAT",
       {"MQINVSPL.DAT: 1 records, 139-byte records, key bytes 0-4, unique, text index on bytes 5-34, 1 fault:",
        "  text index: record 1 is indexed as \"OLD NAME\" where it holds \"NORTHERN SUPPLY CO.           \""}},
      {"item left out of the text index",
       [&] { run_sql(in_dir("MQINVMAS.DAT"), "DELETE FROM records_text"); },
       "MQINVMAS.DAT",
       {"MQINVMAS.DAT: 1 records, 174-byte records, key bytes 0-11, unique, text index on bytes 12-36, 1 fault:",
        "  text index: record 1 is missing"}},
  };
  // Each case builds the directory anew, so the damage of one cannot show up in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_dir());
    std::filesystem::create_directory(data_dir());
    ASSERT_EQ(invdata("create " + data_dir()).status, 0);
    insert<data::SaleRecord>({sale("A1", 1, 2, "r1"), sale("A2", 1, 2, "r2")});
    // The name is given here in mixed case, but the report has it in upper case and padded to the
    // field's 30 characters, so the fault line above has to be written that way.
    insert<data::SupplierRecord>(
        {bytes_of(data::SupplierRecord{.supplier_no = "V0001", .name = "Northern Supply Co."})});
    insert<data::ItemRecord>({bytes_of(data::ItemRecord{.item_no = "HNG-1", .description = "Brass hinge"})});
    // The inserts have closed their files by now, so the damage meets files that nobody holds
    // open.
    c.damage();
    run = invdata("check " + data_dir());
    EXPECT_EQ(run.status, 1);
    // The file's own line and the fault lines under it.
    std::vector<std::string> about_file;
    // Picks one file's part out of the report: the line that starts with its name, then the lines
    // indented by two blanks. An indented line counts only once the file's own line has been
    // found, so the faults of a file reported earlier are not taken in.
    for (const auto& line : lines_of(run.out)) {
      const bool continues = !about_file.empty() && line.starts_with("  ");
      if (line.starts_with(c.file) || continues) {
        about_file.push_back(line);
      } else if (!about_file.empty()) {
        // The next line that is not indented belongs to another file and ends the part.
        break;
      }
    }
    EXPECT_EQ(about_file, c.report) << run.out;
    // The other four files are reported sound.
    const auto lines = lines_of(run.out);
    // Five files less the damaged one leaves 4. This shows that a fault in one file neither stops
    // the check nor spills over to the others.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.ends_with(", sound"); }), 4)
        << run.out;
  }
}

// A directory made before the ledger existed gets an empty one from check,
// which then reads the ledger's entries like the other files' records.
TEST_F(InvdataTest, CheckMakesTheLedgerOfAnOlderDirectoryAndChecksItsEntries) {
  ASSERT_EQ(invdata("create " + data_dir()).status, 0);
  // create makes the ledger along with the others, so it is removed to give the directory the look
  // of an older one.
  std::filesystem::remove(data_file("MQINVLED.DAT"));
  Outcome run = invdata("check " + data_dir());
  EXPECT_EQ(run.status, 0) << run.out;
  const auto lines = lines_of(run.out);
  // One line tells of the new ledger and five are the usual ones. The count is asserted because
  // lines[0] and lines[5] are read next.
  ASSERT_EQ(lines.size(), 6u) << run.out;
  EXPECT_EQ(lines[0], "MQINVLED.DAT: was missing, made empty");
  EXPECT_EQ(lines[5], "MQINVLED.DAT: 0 records, 492-byte records, key bytes 0-23, unique, sound");

  // An entry of a kind no entry has: the file is sound, its entries are not.
  data::LedgerRecord entry;
  entry.item_no = "A1";
  // The sequence is text of 12 digits. With the 12 characters of item_no before it, it makes up
  // the 24 key bytes 0-23, and the fault line names the entry by these two.
  entry.sequence = "000000000001";
  entry.date = "01-02-2027";
  entry.time = "03:04:05";
  entry.kind = "MISLAID";
  // The vector starts as zeros, so bytes that store_all does not write are zero.
  std::vector<std::uint8_t> bytes(data::Layout<data::LedgerRecord>::length);
  data::store_all(std::span<std::uint8_t>(bytes), entry);
  insert<data::LedgerRecord>({bytes});
  // The fault in an entry is counted in the ledger's own line and makes check exit 1, just as
  // damage to a file does.
  run = invdata("check " + data_dir());
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(lines_of(run.out),
              ::testing::Contains("MQINVLED.DAT: 1 records, 492-byte records, key bytes 0-23, unique, 1 fault:"));
  // The expected text stops after the word, so the blanks that pad the kind in the message are not
  // part of the comparison.
  EXPECT_THAT(run.out, HasSubstr("  entry \"A1          \" 000000000001: no entry is of the kind \"MISLAID"));

  // dump names the fields of both item images.
  run = invdata("dump " + data_file("MQINVLED.DAT"));
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr(" kind=\"MISLAID         \" "));
  EXPECT_THAT(run.out, HasSubstr(" before_item_no=\"            \" "));
  // The line feed in the expected text shows that this field is the last one on the line.
  EXPECT_THAT(run.out, HasSubstr(" after_to_date_sales_amount=0\n"));
}

TEST_F(InvdataTest, CheckNotesAnItemMasterMadeBeforeTextIndexes) {
  ASSERT_EQ(invdata("create " + data_dir()).status, 0);
  std::filesystem::remove(data_file("MQINVMAS.DAT"));
  recman::FileDefinition old = data::definition_of<data::ItemRecord>();
  // With offset and length both 0 the definition has no text index; length, key and uniqueness
  // stay those of today's item master.
  old.text_offset = old.text_length = 0;
  // Made through the record manager's own function, because the create command would give the file
  // its text index.
  ASSERT_EQ(recman::create_data_file(data_file("MQINVMAS.DAT"), old), recman::kOk);
  Outcome run = invdata("check " + data_dir());
  // A missing text index is only noted: the file still counts as sound and the exit status stays
  // 0, unlike an index that disagrees with its records.
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(lines_of(run.out).front(),
              "MQINVMAS.DAT: 0 records, 174-byte records, key bytes 0-11, unique, no text "
              "index yet (the program adds it when it opens the file), sound");
  // Opened as the program opens it, the file gets its index.
  insert<data::ItemRecord>({});
  // The list was empty, so opening the file was the only thing done to it: the record count is
  // still 0, but the line now names the text index.
  run = invdata("check " + data_dir());
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(lines_of(run.out).front(),
              "MQINVMAS.DAT: 0 records, 174-byte records, key bytes 0-11, unique, text index on bytes 12-36, sound");
}

}  // namespace
}  // namespace inv
