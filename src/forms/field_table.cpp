/*
 * Builds one flat table of the field definitions of all screens on first use and gives read-only
 * views of it. Small makers turn colours, position and picture into a FieldDef, two helpers append
 * the forms that occur twice, and build_table appends everything in screen order. A definition
 * carries neither screen nor field number: its place in the table stands for both, so adding,
 * removing or moving one renumbers what follows.
 */
#include "forms/field_table.h"

#include <vector>

#include "forms/engine.h"

namespace inv::forms {
namespace {

// The text colours of the table.
using namespace platform::colors;

enum Access { kEntered, kShown };
enum Need { kOptional, kRequired };

// The field is exactly as wide as its picture, literal characters included: the phone picture
// makes a field of 13 columns.
FieldDef text(int fg, int bg, int row, int column, std::string picture, Access access = kEntered,
              Need need = kOptional) {
  // Taken before the return because the braces are evaluated from left to right: by the time the
  // length is reached there, the picture has been moved away.
  const int length = static_cast<int>(picture.size());
  return FieldDef{fg, bg, row, column, 'S', std::move(picture), length, "", access == kShown, 0, need == kRequired};
}

// Only the type differs from a text field, but it decides how the value is formatted and whether
// the editor treats "." as a jump to the decimals. It must be a type that is_number_type knows.
FieldDef number(int fg, int bg, int row, int column, std::string picture, Access access = kEntered,
                Need need = kOptional, char type = 'B') {
  FieldDef def = text(fg, bg, row, column, std::move(picture), access, need);
  def.type = type;
  return def;
}

// Two places limit a choice to 99; "#" also lets blanks and signs through, so the value still has
// to be checked against the menu.
FieldDef menu_choice(int row, int column) {
  return number(kBlack, kWhite, row, column, "##", kEntered, kRequired, 'I');
}

// The count must not be negative: the cast would turn it into a huge size and the string
// constructor would throw.
std::string xs(int count) { return std::string(static_cast<std::size_t>(count), 'X'); }
// "!" accepts the same characters as "X" but stores a to z as capitals.
std::string capitals(int count) { return std::string(static_cast<std::size_t>(count), '!'); }

// Seven places, the point and two decimals make 10 columns. The point is position 8, so typing "."
// before it moves the cursor to position 9.
const std::string kQty = "#######.##";
const std::string kCost = "######.###";
const std::string kAmount = "########.##";
// The largest value that fits is 99.999, and a sign takes one of the two places before the point.
const std::string kFactor = "##.###";
// The brackets and the dash are skipped while typing: after position 4 the cursor goes to 6, and
// after 8 to 10. "X" takes any printable character, so the digits are not enforced.
const std::string kPhone = "(XXX)XXX-XXXX";

// The item forms differ only in the colours of their first and last rows.
void add_item_form(std::vector<FieldDef>& table, int period_bg) {
  // The order of these calls gives the field numbers, starting at 1. The bound items are asked for
  // by the same numbers, so a field inserted here shifts the binding of those after it.
  table.push_back(text(kBlack, kCyan, 4, 39, xs(12), kShown));
  table.push_back(text(kBlack, kWhite, 6, 16, capitals(25), kEntered, kRequired));
  table.push_back(text(kBlack, kWhite, 6, 50, xs(3)));
  table.push_back(number(kBlack, kWhite, 8, 16, kQty));
  table.push_back(number(kBlack, kWhite, 8, 43, kCost));
  table.push_back(number(kBlack, kWhite, 8, 68, kCost));
  table.push_back(text(kBlack, kWhite, 10, 16, xs(15)));
  table.push_back(number(kBlack, kWhite, 10, 43, kQty));
  table.push_back(number(kBlack, kWhite, 10, 68, kQty));
  table.push_back(text(kBlack, kWhite, 12, 23, xs(5)));
  table.push_back(text(kBlack, kWhite, 12, 43, xs(5)));
  table.push_back(text(kBlack, kWhite, 12, 68, xs(5)));
  // Fields 13 to 18 take the caller's background, green on the first screen and white on the
  // second.
  table.push_back(number(kBlack, period_bg, 17, 26, kQty));
  table.push_back(number(kBlack, period_bg, 17, 67, kAmount));
  // One column further right than the amounts around it because this picture is one shorter: 68 +
  // 10 and 67 + 11 both end in column 77.
  table.push_back(number(kBlack, period_bg, 18, 68, kQty));
  table.push_back(number(kBlack, period_bg, 20, 26, kQty));
  table.push_back(number(kBlack, period_bg, 20, 67, kAmount));
  table.push_back(number(kBlack, period_bg, 21, 67, kAmount));
}

// Six fields, shared by both supplier screens; the first background is for the display-only number
// and the second for the fields that are typed in.
void add_supplier_form(std::vector<FieldDef>& table, int number_bg, int entry_bg) {
  table.push_back(text(kBlack, number_bg, 7, 43, xs(5), kShown));
  table.push_back(text(kBlack, entry_bg, 11, 30, xs(30), kEntered, kRequired));
  table.push_back(text(kBlack, entry_bg, 13, 30, xs(30)));
  table.push_back(text(kBlack, entry_bg, 15, 30, xs(40)));
  table.push_back(text(kBlack, entry_bg, 17, 30, kPhone));
  table.push_back(text(kBlack, entry_bg, 19, 30, xs(20)));
}

// Calls must follow the Screen numbers from 1 to 18, since nothing in a definition tells which
// screen it belongs to.
std::vector<FieldDef> build_table() {
  std::vector<FieldDef> t;
  add_item_form(t, kGreen);                                                      // MQINVINS
  add_item_form(t, kWhite);                                                      // MQINVCGE
  // Screens 3 to 7 have one field each. After two item forms of 18 fields this one stands at index
  // 36, and SALINS begins at index 41.
  t.push_back(menu_choice(20, 42));                                              // INVMAIN
  t.push_back(menu_choice(21, 41));                                              // INVMENU
  t.push_back(text(kBlack, kWhite, 12, 43, capitals(12), kEntered, kRequired));  // INVITEM
  t.push_back(menu_choice(18, 42));                                              // PURMENU
  t.push_back(menu_choice(19, 44));                                              // SALMENU

  // SALINS
  t.push_back(text(kBlack, kGreen, 9, 24, xs(12), kShown));
  // SALCGE has no such amount, so the typed fields are numbers 5 to 7 here and 4 to 6 there,
  // although they stand at the same places.
  t.push_back(number(kBlack, kGreen, 9, 48, kAmount, kShown));
  t.push_back(text(kBlack, kGreen, 12, 20, xs(25), kShown));
  t.push_back(text(kBlack, kGreen, 12, 55, xs(3), kShown));
  t.push_back(number(kBlack, kWhite, 17, 49, kQty));
  t.push_back(number(kBlack, kWhite, 18, 49, kCost, kEntered, kRequired));
  t.push_back(text(kBlack, kWhite, 19, 39, xs(20)));

  // SALCGE
  t.push_back(text(kGreen, kBlack, 9, 24, xs(12), kShown));
  t.push_back(text(kGreen, kBlack, 12, 20, xs(25), kShown));
  t.push_back(text(kGreen, kBlack, 12, 55, xs(3), kShown));
  t.push_back(number(kBlack, kWhite, 17, 49, kQty));
  t.push_back(number(kBlack, kWhite, 18, 49, kCost));
  t.push_back(text(kBlack, kWhite, 19, 39, xs(20)));

  // PURINS
  t.push_back(text(kBlack, kBrown, 9, 24, xs(12), kShown));
  // PURINS repeats the positions, pictures and order of SALINS, with brown in place of green.
  t.push_back(number(kBlack, kBrown, 9, 48, kAmount, kShown));
  t.push_back(text(kBlack, kBrown, 12, 20, xs(25), kShown));
  t.push_back(text(kBlack, kBrown, 12, 55, xs(3), kShown));
  t.push_back(number(kBlack, kWhite, 17, 49, kQty));
  t.push_back(number(kBlack, kWhite, 18, 49, kCost, kEntered, kRequired));
  t.push_back(text(kBlack, kWhite, 19, 39, xs(20)));

  // PURCGE
  t.push_back(text(kCyan, kBlack, 9, 24, xs(12), kShown));
  // PURCGE likewise follows SALCGE, with cyan in place of green.
  t.push_back(text(kCyan, kBlack, 12, 20, xs(25), kShown));
  t.push_back(text(kCyan, kBlack, 12, 55, xs(3), kShown));
  t.push_back(number(kBlack, kWhite, 17, 49, kQty));
  t.push_back(number(kBlack, kWhite, 18, 49, kCost));
  t.push_back(text(kBlack, kWhite, 19, 39, xs(20)));

  // INVONRD
  t.push_back(text(kBlack, kCyan, 10, 41, xs(12), kShown));
  t.push_back(text(kBlack, kCyan, 13, 21, xs(25), kShown));
  t.push_back(text(kBlack, kCyan, 13, 54, xs(3), kShown));
  // Same picture and column as the entry field below it, so both decimal points fall in column 54.
  t.push_back(number(kBlack, kCyan, 15, 47, kQty, kShown));
  t.push_back(number(kBlack, kWhite, 18, 47, kQty));

  // INVPRCG
  t.push_back(text(kCyan, kBlack, 9, 39, xs(12), kShown));
  t.push_back(text(kCyan, kBlack, 12, 24, xs(25), kShown));
  t.push_back(text(kCyan, kBlack, 12, 52, xs(3), kShown));
  t.push_back(number(kBlack, kCyan, 15, 45, kCost, kShown));
  t.push_back(number(kBlack, kWhite, 17, 45, kCost));

  // INVPCNT, INVPTAX
  t.push_back(number(kBlack, kWhite, 13, 43, kFactor));
  t.push_back(number(kBlack, kWhite, 15, 43, kFactor));
  t.push_back(number(kBlack, kWhite, 14, 43, kFactor));

  // SALHIST
  t.push_back(text(kBlack, kGreen, 9, 38, xs(12), kShown));
  t.push_back(text(kBlack, kGreen, 12, 24, xs(25), kShown));
  t.push_back(text(kBlack, kGreen, 12, 52, xs(3), kShown));
  t.push_back(number(kBlack, kWhite, 15, 44, kAmount));
  // One place wider than the amount above and one column further left, which puts both points in
  // column 52: 44 + 8 and 43 + 9.
  t.push_back(number(kBlack, kWhite, 17, 43, "#########.##"));

  add_supplier_form(t, kGreen, kWhite);  // SUPLINS
  add_supplier_form(t, kCyan, kBrown);   // SUPLCGE
  return t;
}

const std::vector<FieldDef>& table() {
  // Built once, at the first call, and not changed afterwards, so spans and references into it
  // stay valid while the program runs. The picture constants above must be initialised by then, so
  // the first call should not come from the initialiser of a global elsewhere.
  static const std::vector<FieldDef> definitions = build_table();
  return definitions;
}

}  // namespace

std::span<const FieldDef> all_field_definitions() { return table(); }

std::span<const FieldDef> screen_fields(int screen) {
  // An unknown screen gives an empty span where catalogue would throw; a lookup of any field in it
  // then fails in FormEngine::definition.
  if (screen < kFirstScreen || screen > kLastScreen) return {};
  std::size_t first = 0;
  for (int s = kFirstScreen; s < screen; ++s) first += static_cast<std::size_t>(catalogue(s).field_count);
  return all_field_definitions().subspan(first, static_cast<std::size_t>(catalogue(screen).field_count));
}

}  // namespace inv::forms
