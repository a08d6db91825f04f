// The screen catalogue and the screens' tables every form is built from:
// their field definitions, the values the fields are bound to.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "data/screens.h"
#include "forms/engine.h"
#include "forms/field_def.h"
#include "forms/formatting.h"
#include "platform/files.h"
#include "recman/record_manager.h"

namespace inv::forms {
namespace {

using data::all_field_definitions;
using data::screen_fields;

TEST(Catalogue, NamesFieldCountsAndColoursOfTheEighteenScreens) {
  // Listed in order of screen number from 1, so screen n is entry n - 1.
  const struct {
    const char* name;
    int fields;
  } expected[] = {{"MQINVINS", 18}, {"MQINVCGE", 18}, {"INVMAIN", 1}, {"INVMENU", 1}, {"INVITEM", 1}, {"PURMENU", 1},
                  {"SALMENU", 1},   {"SALINS", 7},    {"SALCGE", 6},  {"PURINS", 7},  {"PURCGE", 6},  {"INVONRD", 5},
                  {"INVPRCG", 5},   {"INVPCNT", 2},   {"INVPTAX", 1}, {"SALHIST", 5}, {"SUPLINS", 6}, {"SUPLCGE", 6}};
  for (int screen = kFirstScreen; screen <= kLastScreen; ++screen) {
    SCOPED_TRACE(screen);
    const CatalogueEntry& entry = catalogue(screen);
    EXPECT_STREQ(entry.name, expected[screen - 1].name);
    EXPECT_EQ(entry.border_color, 0);
    EXPECT_EQ(entry.background_color, 0);
    EXPECT_EQ(screen_fields(screen).size(), static_cast<std::size_t>(expected[screen - 1].fields));
    EXPECT_EQ(data::screen_table(screen).screen, screen);
  }
  // Numbers outside 1 to 18 are treated in two ways: catalogue and screen_table throw, while
  // screen_fields gives an empty list that a caller can loop over without a check.
  EXPECT_THROW(catalogue(0), std::out_of_range);
  EXPECT_THROW(catalogue(19), std::out_of_range);
  EXPECT_TRUE(screen_fields(0).empty());
  EXPECT_TRUE(screen_fields(19).empty());
  EXPECT_THROW(data::screen_table(19), std::out_of_range);
}

// A field's value is of the kind its type asks for: a 16-bit integer for
// 'I', a double for the other number types, a text else; and no two fields
// share a value but the two prices of INVPRCG.
TEST(ScreenTable, EveryFieldIsBoundToAValueOfItsOwnKind) {
  platform::DirectoryFiles files(".");  // nothing is opened
  recman::RecordManager manager(files);
  data::DataFiles records(manager);
  data::Settings settings;
  data::FormValues values;
  // The tables hold no values themselves. Each field's bound() picks its value out of these
  // targets, which must therefore outlive the items it returns.
  data::FormTargets targets{records, settings, values};
  for (int screen = kFirstScreen; screen <= kLastScreen; ++screen) {
    SCOPED_TRACE(catalogue(screen).name);
    // Two fields bound to the same value give equal items, so the set's size is the number of
    // distinct values on the screen.
    std::set<BoundItem> bound;
    for (const data::ScreenField& field : data::screen_table(screen).fields) {
      const BoundItem item = field.bound(targets);
      // The figures are positions of the alternatives in BoundItem: text 0, double 1, 16-bit
      // integer 2. 'I' has to be asked first, because is_number_type holds for it as well and
      // would make it a double.
      const std::size_t kind = field.def.type == 'I' ? 2 : is_number_type(field.def.type) ? 1 : 0;
      EXPECT_EQ(item.index(), kind) << "field at row " << field.def.row << ", column " << field.def.column;
      bound.insert(item);
    }
    // INVPRCG has five fields but four values, as its two prices share one.
    EXPECT_EQ(bound.size(), screen_fields(screen).size() - (screen == kInvprcg ? 1 : 0));
  }
}

TEST(FieldTable, EachScreenStartsAtItsDefinitionNumber) {
  // Running sums of the field counts: two screens of 18 put the third at 36, and the last starts
  // at 91 and has 6 fields, which makes the 97 below.
  const int first[] = {0, 18, 36, 37, 38, 39, 40, 41, 48, 54, 61, 67, 72, 77, 79, 80, 85, 91};
  const std::span<const FieldDef> all = all_field_definitions();
  ASSERT_EQ(all.size(), 97u);
  for (int screen = kFirstScreen; screen <= kLastScreen; ++screen) {
    SCOPED_TRACE(screen);
    // The difference of the pointers is a position only because each screen's list is a view into
    // the one array of definitions. A screen with a copy of its own would fail here.
    EXPECT_EQ(screen_fields(screen).data() - all.data(), first[screen - 1]);
  }
}

// Properties every definition keeps; a mistyped position or picture breaks one.
TEST(FieldTable, DefinitionsFitTheirScreenAndNeverOverlap) {
  for (int screen = kFirstScreen; screen <= kLastScreen; ++screen) {
    SCOPED_TRACE(screen);
    // Made anew for each screen, since fields on different screens may use the same place.
    std::set<std::pair<int, int>> cells;
    for (const FieldDef& def : screen_fields(screen)) {
      // Puts the position into a failure's trace as one number: row 4, column 39 reads 439.
      SCOPED_TRACE(def.row * 100 + def.column);
      EXPECT_EQ(def.length, static_cast<int>(def.picture.size()));
      EXPECT_TRUE(def.type == 'S' || def.type == 'B' || def.type == 'I');
      EXPECT_EQ(def.picture.find_first_not_of("X!#()-."), std::string::npos);
      // Holds in both directions: a number field needs at least one # in its picture, and a text
      // field may have none.
      EXPECT_EQ(is_number_type(def.type), def.picture.find('#') != std::string::npos);
      EXPECT_TRUE(def.codes.empty());
      // A required field must be filled by the user, who cannot enter anything in one that is only
      // shown; together the two flags would leave a form that cannot be completed.
      EXPECT_FALSE(def.required && def.display_only);
      EXPECT_GE(def.row, 1);
      EXPECT_LE(def.row, 24);
      // The last cell may be in column 79 at most. An 11-character picture at column 67 ends at 67
      // + 11 - 1 = 77.
      EXPECT_LE(def.column + def.length - 1, 79);
      for (int c = def.column; c < def.column + def.length; ++c) {
        // insert reports false for a cell already taken, so overlapping fields are named cell by
        // cell.
        EXPECT_TRUE(cells.insert({def.row, c}).second) << "cell " << def.row << "," << c << " twice";
      }
    }
  }
}

TEST(FieldTable, DefinitionsHoldTheirValues) {
  const struct {
    // Fields are counted from 1, as in the other tables of this test; the lookup below subtracts
    // one.
    int screen, field, fg, bg, row, column;
    char type;
    std::string picture;
    bool display_only, required;
  } cases[] = {
      {1, 1, 0, 3, 4, 39, 'S', std::string(12, 'X'), true, false},
      {1, 2, 0, 7, 6, 16, 'S', std::string(25, '!'), false, true},
      {1, 13, 0, 2, 17, 26, 'B', "#######.##", false, false},
      {1, 18, 0, 2, 21, 67, 'B', "########.##", false, false},
      {2, 5, 0, 7, 8, 43, 'B', "######.###", false, false},
      {2, 15, 0, 7, 18, 68, 'B', "#######.##", false, false},
      {3, 1, 0, 7, 20, 42, 'I', "##", false, true},
      {4, 1, 0, 7, 21, 41, 'I', "##", false, true},
      {5, 1, 0, 7, 12, 43, 'S', std::string(12, '!'), false, true},
      {6, 1, 0, 7, 18, 42, 'I', "##", false, true},
      {7, 1, 0, 7, 19, 44, 'I', "##", false, true},
      {8, 2, 0, 2, 9, 48, 'B', "########.##", true, false},
      {8, 6, 0, 7, 18, 49, 'B', "######.###", false, true},
      {9, 1, 2, 0, 9, 24, 'S', std::string(12, 'X'), true, false},
      {9, 5, 0, 7, 18, 49, 'B', "######.###", false, false},
      {10, 4, 0, 6, 12, 55, 'S', "XXX", true, false},
      {10, 6, 0, 7, 18, 49, 'B', "######.###", false, true},
      {11, 2, 3, 0, 12, 20, 'S', std::string(25, 'X'), true, false},
      {12, 4, 0, 3, 15, 47, 'B', "#######.##", true, false},
      {12, 5, 0, 7, 18, 47, 'B', "#######.##", false, false},
      {13, 4, 0, 3, 15, 45, 'B', "######.###", true, false},
      {13, 5, 0, 7, 17, 45, 'B', "######.###", false, false},
      {14, 2, 0, 7, 15, 43, 'B', "##.###", false, false},
      {15, 1, 0, 7, 14, 43, 'B', "##.###", false, false},
      {16, 5, 0, 7, 17, 43, 'B', "#########.##", false, false},
      {17, 5, 0, 7, 17, 30, 'S', "(XXX)XXX-XXXX", false, false},
      {18, 1, 0, 3, 7, 43, 'S', "XXXXX", true, false},
      {18, 4, 0, 6, 15, 30, 'S', std::string(40, 'X'), false, false},
  };
  for (const auto& c : cases) {
    // Screen and field as one number: 1304 is field 4 of screen 13.
    SCOPED_TRACE(c.screen * 100 + c.field);
    const FieldDef& def = screen_fields(c.screen)[static_cast<std::size_t>(c.field - 1)];
    EXPECT_EQ(def.foreground, c.fg);
    EXPECT_EQ(def.background, c.bg);
    EXPECT_EQ(def.row, c.row);
    EXPECT_EQ(def.column, c.column);
    EXPECT_EQ(def.type, c.type);
    EXPECT_EQ(def.picture, c.picture);
    EXPECT_EQ(def.display_only, c.display_only);
    EXPECT_EQ(def.required, c.required);
  }
}

TEST(FieldTable, RequiredAndDisplayOnlyFieldsPerScreen) {
  // Field numbers from 1, per screen.
  const std::map<int, std::pair<std::set<int>, std::set<int>>> expected = {
      {1, {{1}, {2}}},          {2, {{1}, {2}}},
      {3, {{}, {1}}},           {4, {{}, {1}}},
      {5, {{}, {1}}},           {6, {{}, {1}}},
      {7, {{}, {1}}},           {8, {{1, 2, 3, 4}, {6}}},
      {9, {{1, 2, 3}, {}}},     {10, {{1, 2, 3, 4}, {6}}},
      {11, {{1, 2, 3}, {}}},    {12, {{1, 2, 3, 4}, {}}},
      {13, {{1, 2, 3, 4}, {}}}, {14, {{}, {}}},
      {15, {{}, {}}},           {16, {{1, 2, 3}, {}}},
      {17, {{1}, {2}}},         {18, {{1}, {2}}}};
  for (const auto& [screen, flags] : expected) {
    SCOPED_TRACE(screen);
    std::set<int> shown, required;
    // Counted by hand because a definition is looked up by its place in the list; it must go up
    // for each field, flagged or not.
    int field = 1;
    for (const FieldDef& def : screen_fields(screen)) {
      if (def.display_only) shown.insert(field);
      if (def.required) required.insert(field);
      ++field;
    }
    EXPECT_EQ(shown, flags.first);
    EXPECT_EQ(required, flags.second);
  }
}

TEST(FieldTable, OnlyItemAndSupplierNumberFieldsOfferAList) {
  const std::map<std::pair<int, int>, OfferedList> expected = {
      {{kInvitem, 1}, OfferedList::kItemNumbers},       {{kMqinvins, 10}, OfferedList::kSupplierNumbers},
      {{kMqinvins, 11}, OfferedList::kSupplierNumbers}, {{kMqinvins, 12}, OfferedList::kSupplierNumbers},
      {{kMqinvcge, 10}, OfferedList::kSupplierNumbers}, {{kMqinvcge, 11}, OfferedList::kSupplierNumbers},
      {{kMqinvcge, 12}, OfferedList::kSupplierNumbers}};
  std::map<std::pair<int, int>, OfferedList> offering;
  for (int screen = kFirstScreen; screen <= kLastScreen; ++screen) {
    int field = 1;
    for (const FieldDef& def : screen_fields(screen)) {
      // Only fields that offer something are collected, so comparing the whole maps finds a list
      // that is missing, one of the wrong kind, and one on a field that should have none.
      if (def.offers != OfferedList::kNone) offering[{screen, field}] = def.offers;
      ++field;
    }
  }
  EXPECT_EQ(offering, expected);
}

}  // namespace
}  // namespace inv::forms
