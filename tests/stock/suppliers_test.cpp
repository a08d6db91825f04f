// Suppliers: the suppliers menu, supplier entries (add, change, delete) and
// the supplier listing on the printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace inv::test {
namespace {

using data::SupplierRecord;
using platform::Key;

// Tells the screens apart by where the cursor waits, which is cheaper than comparing texts but
// breaks if a field moves. On the suppliers menu "Choice:" starts at column 34 and ends at 40, so
// the cursor waits at 43. An unlisted position comes back as its row and column, which makes a
// failed comparison readable.
std::string place(const platform::Video& video) {
  struct Place {
    const char* name;
    int row, column;
  };
  const Place places[] = {
      {"suppliers menu", 17, 43}, {"supplier number", 13, 44}, {"supplier form", 11, 30}, {"main menu", 20, 42}};
  for (const Place& p : places) {
    if (video.cursor_row() == p.row && video.cursor_column() == p.column) return p.name;
  }
  return "row " + std::to_string(video.cursor_row()) + " column " + std::to_string(video.cursor_column());
}

// Queues a check among the keys, so place is read when the program gets to that point inside
// run(), not when this is called. The string is captured by reference and must outlive the run; it
// is still empty before it.
void note_place(Scenario& scenario, std::string& where) {
  scenario.keys().check([&where](const platform::Video& video) { where = place(video); });
}

void open_supplier_entries(Scenario& scenario) { scenario.enter("4").enter("1"); }

// Stored text fields come back filled with blanks to their full width, so expected values need the
// same filling before they are compared.
std::string pad(std::string_view text, std::size_t width) { return data::fit(text, width); }

// The phone is already 13 characters, the full width of its field, which is why tests compare it
// without pad.
SupplierRecord supplier(std::string number, std::string name) {
  return {std::move(number), std::move(name), "1 MAIN ST", "SPRINGFIELD IL 62701", "(217)555-0100", "NET 30"};
}

TEST(SuppliersMenu, IsDrawnWithItsBoxesAndTexts) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.enter("4");
  std::string where;
  note_place(scenario, where);
  scenario.run();
  EXPECT_EQ(where, "suppliers menu");
  const platform::Video& video = scenario.screen();
  struct Label {
    int row, column;
    std::string text;
    std::uint8_t colors;
  };
  // Each text is checked in full, but its color only at its first character.
  const Label labels[] = {{7, 31, "-  SUPPLIERS MENU  -", platform::attribute(2, 0)},
                          {10, 30, "1.  Supplier Entries", platform::attribute(6, 0)},
                          {12, 30, "2.  Supplier Listing", platform::attribute(6, 0)},
                          {14, 30, "3.  Main Menu", platform::attribute(6, 0)},
                          {17, 34, "Choice:", platform::attribute(6, 0)}};
  for (const Label& label : labels) {
    EXPECT_EQ(scenario.text_at(label.row, label.column, static_cast<int>(label.text.size())), label.text);
    EXPECT_EQ(video.attr_at(label.row, label.column), label.colors) << label.text;
  }
  // Sample cells of the frame, which spans rows 6 to 16 and columns 27 to 53, with a dividing line
  // at row 8.
  const struct {
    int row, column;
    std::uint8_t ch;
  } frame[] = {{6, 27, 0xC9},  {6, 53, 0xBB},  {8, 27, 0xCC}, {8, 53, 0xB9},
               {12, 27, 0xBA}, {16, 27, 0xC8}, {16, 53, 0xBC}};
  for (const auto& cell : frame) {
    EXPECT_EQ(video.char_at(cell.row, cell.column), cell.ch) << "row " << cell.row << " column " << cell.column;
    EXPECT_EQ(video.attr_at(cell.row, cell.column), platform::attribute(6, 0));
  }
  EXPECT_EQ(scenario.row(1), std::string(80, ' ')) << "the screen was cleared";
}

TEST(SuppliersMenu, ChoicesOutsideOneToThreeBeepAndThreeLeaves) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.enter("4");
  std::vector<std::string> seen;
  // Each check is queued before its choice, so an entry in seen shows where the choice before it
  // left the program; the first shows the menu just opened. That the last one, "-", also stayed is
  // shown by the 3 after it still leading to the main menu. The empty choice beeps like the
  // others, giving five beeps.
  for (const char* choice : {"0", "4", "9", "", "-"}) {
    scenario.keys().check([&](const platform::Video& video) { seen.push_back(place(video)); });
    scenario.enter(choice);
  }
  scenario.enter("3");
  std::string where;
  note_place(scenario, where);
  scenario.run();
  EXPECT_EQ(seen, std::vector<std::string>(5, "suppliers menu"));
  EXPECT_EQ(scenario.beeps(), 5);
  EXPECT_EQ(where, "main menu");
}

TEST(SupplierEntries, NumbersAreKeptAsTypedSoA1AndLowerA1AreTwo) {
  WorkDir dir;
  Scenario scenario(dir);
  open_supplier_entries(scenario);
  scenario.enter("a1").type("LOWER").press(keys::kF10);
  scenario.enter("A1").type("UPPER").press(keys::kF10);
  // After F10 the program asks for the next number, so numbers can be typed one after another
  // without going through the menu.
  scenario.enter("a1");
  std::string where;
  note_place(scenario, where);
  scenario.run();
  const auto suppliers = read_records<SupplierRecord>(dir);
  ASSERT_EQ(suppliers.size(), 2u);
  // A1 comes first although it was entered second: the records come back in key order, and
  // upper-case letters sort before lower-case ones.
  EXPECT_EQ(suppliers[0].supplier_no, "A1   ");
  EXPECT_EQ(suppliers[0].name, pad("UPPER", 30));
  EXPECT_EQ(suppliers[1].supplier_no, "a1   ");
  EXPECT_EQ(suppliers[1].name, pad("LOWER", 30));
  // The third look-up finds the lower-case one and shows it for a change.
  EXPECT_EQ(where, "supplier form");
  EXPECT_EQ(scenario.text_at(11, 30, 30), pad("LOWER", 30));
  ASSERT_FALSE(scenario.tones().empty());
  EXPECT_EQ(scenario.tones().back(), (platform::Tone{1350, 0.1}));
}

TEST(SupplierEntries, NewSupplierIsStoredWithTheDefaultPhone) {
  WorkDir dir;
  Scenario scenario(dir);
  open_supplier_entries(scenario);
  scenario.enter("S-7").type("ACME TOOLS").press(keys::kF10);
  std::string where;
  note_place(scenario, where);
  scenario.run();
  EXPECT_EQ(where, "supplier number");
  // Reads the bytes as stored rather than the decoded fields, so a shifted or wrongly filled field
  // shows. The widths 5, 30, 30, 40, 13 and 20 and one closing blank make 139 characters.
  const auto raw = read_raw_records(dir, "MQINVSPL.DAT");
  ASSERT_EQ(raw.size(), 1u);
  const std::string expected =
      pad("S-7", 5) + pad("ACME TOOLS", 30) + pad("", 30) + pad("", 40) + "(000)000-0000" + pad("", 20) + " ";
  EXPECT_EQ(raw[0], expected);
}

// The keys after the name has been typed on a new supplier's form.
TEST(SupplierEntries, NewSupplierFormEndings) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool saved;
  };
  // Five Enters are needed because the cursor is still in the name after typing: they pass name,
  // address, city, phone and comments, and the fifth saves. F4 drops a new supplier without a
  // question, since there is no stored record to delete.
  const Case cases[] = {
      {"Esc", {keys::kEsc}, false},
      {"F4", {keys::kF4}, false},
      {"F6", {keys::kF6}, false},
      {"F8", {keys::kF8}, false},
      {"F10", {keys::kF10}, true},
      {"F2", {keys::kF2}, true},
      {"Enter past the last field", std::vector<Key>(5, keys::kEnter), true},
  };
  // Each case has its own directory, so a record saved by one can't be found by the next. A failed
  // ASSERT_EQ ends the whole test, and the cases after it don't run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    Scenario scenario(dir);
    open_supplier_entries(scenario);
    scenario.enter("B2").type("BOLT WORKS");
    for (const Key& key : c.keys) scenario.press(key);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, "supplier number");
    const auto suppliers = read_records<SupplierRecord>(dir);
    ASSERT_EQ(suppliers.size(), c.saved ? 1u : 0u);
    if (c.saved) {
      EXPECT_EQ(suppliers[0].name, pad("BOLT WORKS", 30));
      EXPECT_EQ(suppliers[0].phone, "(000)000-0000");
    }
  }
}

TEST(SupplierEntries, ExistingSupplierFormEndings) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool saved;
  };
  // F4 is left out here because on a stored supplier it asks about deleting, which has its own
  // test below.
  const Case cases[] = {
      {"Esc", {keys::kEsc}, false}, {"F6", {keys::kF6}, false},
      {"F8", {keys::kF8}, false},   {"F10", {keys::kF10}, true},
      {"F2", {keys::kF2}, true},    {"Enter past the last field", std::vector<Key>(5, keys::kEnter), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    const SupplierRecord before = supplier("B2", "OLD NAME");
    // The second supplier shows that a save touches only the record that was looked up.
    insert_records<SupplierRecord>(dir, {before, supplier("C3", "OTHER")});
    Scenario scenario(dir);
    open_supplier_entries(scenario);
    // The new name is longer than the old one, so no tail of OLD NAME could remain even if typing
    // only writes over what is there.
    scenario.enter("B2").type("NEW NAME INC");
    for (const Key& key : c.keys) scenario.press(key);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, "supplier number");
    const auto suppliers = read_records<SupplierRecord>(dir);
    ASSERT_EQ(suppliers.size(), 2u);
    EXPECT_EQ(suppliers[0].supplier_no, "B2   ");
    // Checked for the endings that save as well: only the name may change, and the fields that
    // were passed over must keep their contents.
    EXPECT_EQ(suppliers[0].name, pad(c.saved ? "NEW NAME INC" : "OLD NAME", 30));
    EXPECT_EQ(suppliers[0].address, pad(before.address, 30));
    EXPECT_EQ(suppliers[0].city_state_zip, pad(before.city_state_zip, 40));
    EXPECT_EQ(suppliers[0].phone, before.phone);
    EXPECT_EQ(suppliers[0].comments, pad(before.comments, 20));
    EXPECT_EQ(suppliers[1].name, pad("OTHER", 30));
  }
}

TEST(SupplierEntries, F4AsksBeforeDeletingAndOnlyYDeletes) {
  struct Case {
    Key answer;
    bool deleted;
  };
  // Y counts in either case. Any other key tried here, a letter or Esc, keeps the record and goes
  // back to the number prompt just as a deletion does.
  const Case cases[] = {{Key("Y"), true}, {Key("y"), true}, {Key("N"), false}, {Key("z"), false}, {keys::kEsc, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("answer " + c.answer);
    WorkDir dir;
    insert_records<SupplierRecord>(dir, {supplier("B2", "GOING"), supplier("C3", "STAYING")});
    Scenario scenario(dir);
    open_supplier_entries(scenario);
    scenario.enter("B2").press(keys::kF4);
    std::string question;
    // Has to be queued between F4 and the answer, while the question still stands on the screen.
    // The 27 characters are the 25 of the question and two blanks.
    scenario.keys().check([&](const platform::Video& video) { question = screen_text(video, 24, 27, 27); });
    scenario.press(c.answer);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(question, "DELETE THIS RECORD? (Y/N)  ");
    ASSERT_FALSE(scenario.tones().empty());
    // Comparing the last tone also shows that nothing sounds after the question, whichever answer
    // is given.
    EXPECT_EQ(scenario.tones().back(), (platform::Tone{1300, 0.1}));
    EXPECT_EQ(where, "supplier number");
    const auto suppliers = read_records<SupplierRecord>(dir);
    ASSERT_EQ(suppliers.size(), c.deleted ? 1u : 2u);
    // back() fits both outcomes: C3 is the last of two records when B2 is kept and the only one
    // when it is deleted.
    EXPECT_EQ(suppliers.back().name, pad("STAYING", 30));
  }
}

TEST(SupplierEntries, EmptyNumberBeepsAndFunctionKeysLeaveForTheMenu) {
  for (const Key& leave : {keys::kF10, keys::kF4, keys::kF8}) {
    // A function key is a two-character string with the scan code second; the first can't be
    // printed in a trace, so the code is shown instead.
    SCOPED_TRACE("scan code " + std::to_string(leave[1]));
    WorkDir dir;
    Scenario scenario(dir);
    open_supplier_entries(scenario);
    scenario.press(keys::kEnter);
    // Two notes are needed because the empty number and the leaving key are judged apart: the
    // first must stay at the prompt with a beep, the second must go to the menu without another.
    std::string asked_again, left_to;
    note_place(scenario, asked_again);
    scenario.press(leave);
    note_place(scenario, left_to);
    scenario.run();
    EXPECT_EQ(scenario.beeps(), 1);
    EXPECT_EQ(asked_again, "supplier number");
    EXPECT_EQ(left_to, "suppliers menu");
    EXPECT_TRUE(scenario.shows("2.  Supplier Listing")) << "the menu is drawn again";
  }
}

// What the listing prints, built here independently of the program.
const std::string kRule(78, '=');
// The parts are 24, 30 and 14 characters; the 10 of the date appended in first_header bring the
// line to 78, the length of the rule.
const std::string kTitle = std::string(24, ' ') + "* * *  SUPPLIER LISTING  * * *" + std::string(14, ' ');
const std::string kHeading1 = "No.   Name                            Phone               Comments ";
const std::string kHeading2 = "      Address                         City-State-Zip ";

// Nine lines, against the seven of later_header, which leaves out the title with its date and the
// blank after it. The page arithmetic below depends on both counts.
std::vector<std::string> first_header(const std::string& date) {
  return {"   ", "", kRule, kTitle + date, "", kHeading1, kHeading2, kRule, ""};
}
std::vector<std::string> later_header() { return {"   ", "", kRule, kHeading1, kHeading2, kRule, ""}; }

// Adds three lines per supplier, the last one blank. Both text lines come to 78 characters:
// 5+1+30+2+13+7+20 and 6+30+2+40.
void add_lines(std::vector<std::string>& page, const SupplierRecord& s) {
  page.push_back(pad(s.supplier_no, 5) + " " + pad(s.name, 30) + "  " + pad(s.phone, 13) + "       " +
                 pad(s.comments, 20));
  page.push_back("      " + pad(s.address, 30) + "  " + pad(s.city_state_zip, 40));
  page.push_back("");
}

// A page is 66 lines. When the count is already a multiple of 66 nothing is added, so filling
// twice never makes an empty page.
void fill(std::vector<std::string>& lines) {
  while (lines.size() % 66 != 0) lines.push_back("");
}

// Numbers have two digits so that key order is also counting order; without the zero, S10 would
// come before S2. This holds up to 99, beyond which the phone would also outgrow its 13
// characters.
std::vector<SupplierRecord> numbered_suppliers(int count) {
  std::vector<SupplierRecord> suppliers;
  for (int i = 1; i <= count; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    suppliers.push_back({"S" + n, "SUPPLIER NUMBER " + n, n + " HIGH STREET", "TOWN " + n + ", ST 0" + n + "00",
                         "(555)010-00" + n, "NOTE " + n});
  }
  return suppliers;
}

TEST(SupplierListing, EmptyFilePrintsTheHeaderAndAFilledPage) {
  WorkDir dir;
  Scenario scenario(dir, "03-04-2027");
  scenario.enter("4").enter("2");
  std::string where;
  note_place(scenario, where);
  scenario.run();
  EXPECT_EQ(where, "suppliers menu");
  std::vector<std::string> expected = first_header("03-04-2027");
  // Guards the expected text itself: a miscounted title is reported here instead of as a
  // difference in the printout.
  ASSERT_EQ(expected[3].size(), 78u);
  fill(expected);
  EXPECT_EQ(dir.printed_lines(), expected);
}

TEST(SupplierListing, PagesBreakAfterTheLineCounterPassesSixty) {
  // 9 header lines and 3 per supplier: 18 suppliers leave 63 lines on the
  // first page, which breaks it; the later pages hold 18 as well (7 + 54).
  struct Case {
    int suppliers;
    int pages;
  };
  // 17 suppliers end at 9 + 51 = 60 lines, which doesn't pass sixty, so one page is enough. 18
  // make 63 and break, leaving a second page with a header only. 37 fill two pages of 18 and put
  // one supplier on the third.
  for (const Case c : {Case{17, 1}, Case{18, 2}, Case{19, 2}, Case{37, 3}}) {
    SCOPED_TRACE(std::to_string(c.suppliers) + " suppliers");
    WorkDir dir;
    const auto suppliers = numbered_suppliers(c.suppliers);
    insert_records(dir, suppliers);
    Scenario scenario(dir, "12-20-2026");
    scenario.enter("4").enter("2");
    scenario.run();

    std::vector<std::string> expected = first_header("12-20-2026");
    int on_page = 0;
    for (const SupplierRecord& s : suppliers) {
      add_lines(expected, s);
      // The break comes right after the 18th supplier, without looking whether another follows.
      if (++on_page == 18) {
        fill(expected);
        const auto header = later_header();
        expected.insert(expected.end(), header.begin(), header.end());
        on_page = 0;
      }
    }
    fill(expected);
    const auto printed = dir.printed_lines();
    // The page count is given by hand for each case, so a mistake shared by the listing and the
    // expected lines built above would still show.
    EXPECT_EQ(printed.size(), static_cast<std::size_t>(66 * c.pages));
    ASSERT_EQ(printed.size(), expected.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
      EXPECT_EQ(printed[i], expected[i]) << "line " << i + 1;
    }
  }
}

TEST(SupplierListing, CancelsOnCOrLowerCaseCOnly) {
  struct Case {
    Key key;
    int printed;  // suppliers printed
  };
  // The key arrives at the second look, so C and c stop after two suppliers, while other keys let
  // all five print.
  const Case cases[] = {{Key("C"), 2}, {Key("c"), 2}, {Key("x"), 5}, {Key(" "), 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + c.key);
    WorkDir dir;
    const auto suppliers = numbered_suppliers(5);
    insert_records(dir, suppliers);
    Scenario scenario(dir);
    scenario.enter("4").enter("2");
    // Waiting when the listing looks for a key after the second supplier.
    scenario.keys().arrive_after_polls(c.key, 1);
    scenario.enter("3");
    std::string where;
    note_place(scenario, where);
    scenario.run();

    std::vector<std::string> expected = first_header("12-20-2026");
    for (int i = 0; i < c.printed; ++i) add_lines(expected, suppliers[static_cast<std::size_t>(i)]);
    // A cancelled listing still fills its page: 9 header lines and 6 for two suppliers make 15,
    // and 51 empty lines follow.
    fill(expected);
    EXPECT_EQ(dir.printed_lines(), expected);
    EXPECT_EQ(where, "main menu") << "the suppliers menu came back after the listing";
  }
}

}  // namespace
}  // namespace inv::test
