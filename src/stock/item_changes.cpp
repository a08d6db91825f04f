/*
 * Runs three small change screens, each a loop: ask for an item number, run a form on the item
 * found, save, ask again. find_item leaves the item in the record buffer of the item file, and the
 * form and the save that follow both work on that item, so nothing may read another item in
 * between. The forms return the key that ended them, and each function decides from it whether to
 * save, drop the entry or leave. The keys do not mean the same on all three screens.
 */
#include "stock/item_changes.h"

#include <string>

#include "data/messages.h"
#include "data/saves.h"
#include "lookup/lists.h"
#include "stock/transactions.h"

namespace inv::stock {
namespace {

namespace keys = platform::keys;
using data::ItemRecord;

// A piece of fixed text and the place where it is printed.
struct Text {
  int row, column;
  const char* text;
};

// The small screen in front of each change form: two joined boxes with the
// title in the upper one and the item-number prompt in the lower one.
struct LookupScreen {
  int frame_color;  // boxes and labels
  int title_color;
  // The upper box; the lower one is placed from it, so moving the box also means moving the title,
  // the label and the prompt, which have positions of their own.
  int box_row, box_column, box_width;
  Text title;
  Text number_label;
  Text menu_label;
  int prompt_row, prompt_column;
  const char* not_found;
  // After a refused number the on-order screen asks again as it stands; the
  // others are drawn again first.
  bool redraw_after_refusal;
};

using namespace platform::colors;

const LookupScreen kOnOrderScreen{.frame_color = kBrown,
                                  .title_color = kGreen,
                                  .box_row = 10,
                                  .box_column = 22,
                                  .box_width = 36,
                                  .title = {11, 32, "ON ORDER ENTRIES"},
                                  .number_label = {13, 24, "Inventory Item No."},
                                  .menu_label = {17, 35, "F10 = Menu"},
                                  .prompt_row = 13,
                                  .prompt_column = 44,
                                  .not_found = "ITEM NUMBER NOT FOUND!",
                                  .redraw_after_refusal = false};

const LookupScreen kPriceScreen{.frame_color = kCyan,
                                .title_color = kBrown,
                                .box_row = 6,
                                .box_column = 26,
                                .box_width = 27,
                                .title = {7, 28, "INVENTORY PRICE CHANGES"},
                                .number_label = {9, 29, "Item No."},
                                .menu_label = {21, 34, "F10 = MENU"},
                                .prompt_row = 9,
                                .prompt_column = 39,
                                .not_found = "RECORD NOT FOUND!",
                                .redraw_after_refusal = true};

// Drawn as the price screen, with its own title and menu line.
const LookupScreen kSalesToDateScreen{.frame_color = kCyan,
                                      .title_color = kBrown,
                                      .box_row = 6,
                                      .box_column = 26,
                                      .box_width = 27,
                                      .title = {7, 29, "SALES TO DATE CHANGES"},
                                      .number_label = {9, 29, "Item No."},
                                      .menu_label = {22, 34, "F10 = MENU"},
                                      .prompt_row = 9,
                                      .prompt_column = 39,
                                      .not_found = "RECORD NOT FOUND!",
                                      .redraw_after_refusal = true};

// Clears the whole screen first, so it also removes what a form or a message left behind.
void draw(data::Session& session, const LookupScreen& screen) {
  platform::Video& video = session.video();
  ui::Ui& ui = session.ui;
  video.clear(7, 0);
  video.set_colors(screen.frame_color, 0);
  ui.draw_box(screen.box_row, screen.box_column, screen.box_width, 3);
  // Two rows down with a height of three, so the boxes share a border: from row 10 they take rows
  // 10 to 12 and 12 to 14, with the title on row 11 and the prompt on row 13.
  ui.draw_box(screen.box_row + 2, screen.box_column, screen.box_width, 3);
  video.set_colors(screen.title_color, 0);
  ui.print_at(screen.title.row, screen.title.column, screen.title.text);
  video.set_colors(screen.frame_color, 0);
  ui.print_at(screen.number_label.row, screen.number_label.column, screen.number_label.text);
  ui.print_at(screen.menu_label.row, screen.menu_label.column, screen.menu_label.text);
}

// Draws the screen and asks for item numbers until one is found in the item
// master, which then stands in its record buffer. False when the operator
// leaves for the menu.
bool find_item(data::Session& session, const LookupScreen& screen) {
  draw(session, screen);
  for (;;) {
    // Set again before each prompt, because F4, F8 and F10 are the ways out of this loop.
    session.ui.function_keys_enabled = true;
    const ui::Ui::Answer answer =
        session.ui.prompt(screen.prompt_row, screen.prompt_column, 12, 'A', {}, lookup::item_list(session));
    // Tested before the text, so a number already typed is ignored when the operator leaves.
    if (answer.exit == ui::kExitF10 || answer.exit == ui::kExitF4 || answer.exit == ui::kExitF8) return false;
    if (answer.text.empty()) {
      session.machine.beep();
    } else if (session.files.found(session.files.get_equal(session.files.items, data::capitals(answer.text)))) {
      return true;
    } else {
      data::message_box(session, screen.not_found);
    }
    // Reached after an empty answer as well as after a number not found.
    if (screen.redraw_after_refusal) draw(session, screen);
  }
}

}  // namespace

void on_order_entries(data::Session& session) {
  auto& items = session.files.items;
  while (find_item(session, kOnOrderScreen)) {
    const platform::Key key = session.forms.run_form(forms::kInvonrd);
    // F10 leaves for the menu without saving here, whereas the other two screens save on it. Esc,
    // F4 and F8 drop the entry and ask for the next number; any other key saves.
    if (key == keys::kF10) return;
    if (key == keys::kEsc || key == keys::kF4 || key == keys::kF8) continue;
    // Added to what is on order now, whatever another station added meanwhile.
    const double quantity = session.values.quantity_to_add;
    data::saved_or_told(session, data::save_changes(
                                     session.files, items,
                                     [&] {
                                       // The sum is taken from the record inside the save, not
                                       // from the figure the form started with. If 5 were on
                                       // order, 3 are typed and another station adds 2 meanwhile,
                                       // the result is 7 + 3 = 10, not 8. Only this one field is
                                       // stored, and the ledger entry carries the quantity added,
                                       // not the new sum.
                                       items.working.on_order = quantity + items.record().on_order;
                                       items.store(&ItemRecord::on_order);
                                     },
                                     data::item_entry(session, data::LedgerKind::kOnOrder, quantity)));
  }
}

void price_changes(data::Session& session) {
  while (find_item(session, kPriceScreen)) {
    const platform::Key key = session.forms.run_form(forms::kInvprcg);
    // Esc leaves for the menu and F8 drops the change and asks for another item; any other key, F4
    // and F10 included, goes on to the save.
    if (key == keys::kEsc) return;
    if (key == keys::kF8) continue;
    data::save_form_changes(session, session.files.items, data::item_entry(session, data::LedgerKind::kPrice));
  }
}

void sales_to_date_changes(data::Session& session) {
  while (find_item(session, kSalesToDateScreen)) {
    const platform::Key key = session.forms.run_form(forms::kSalhist);
    if (key == keys::kEsc) return;
    // Unlike on the price screen, F4 drops the change here, as F8 does.
    if (key == keys::kF4 || key == keys::kF8) continue;
    data::save_form_changes(session, session.files.items, data::item_entry(session, data::LedgerKind::kSalesToDate));
  }
}

}  // namespace inv::stock
