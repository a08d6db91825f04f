/*
 * Turns the number typed on a menu form into a call of the matching stock, report or period
 * screen, through three loops of the same shape. Each pass clears the choice in the session, runs
 * the form, filters out keys that make no choice, and switches on the number. The main loop calls
 * the other two as plain functions, so leaving one of them shows the main form again.
 */
#include "app/menus.h"

#include "data/settings_files.h"
#include "period/period_menu.h"
#include "reports/inventory_reports.h"
#include "stock/item_changes.h"
#include "stock/items.h"
#include "stock/purchases.h"
#include "stock/sales.h"
#include "stock/suppliers.h"

namespace inv::app {
namespace {

namespace keys = platform::keys;

void purchases_menu(data::Session& session) {
  for (;;) {
    session.values.menu_choice = 0;
    const platform::Key key = session.forms.run_form(forms::kPurmenu);
    // These keys show the form again without a beep, whatever number was typed; only choice 5
    // leaves.
    if (platform::is_any_of(key, {keys::kEsc, keys::kF4, keys::kF8, keys::kF10})) continue;
    switch (session.values.menu_choice) {
      case 1: stock::purchases_entry(session); break;
      case 2: stock::purchase_changes(session); break;
      case 3: stock::purchases_report(session); break;
      case 4: stock::process_purchases(session); break;
      case 5: return;
      default: session.machine.beep(); break;
    }
  }
}

void inventory_menu(data::Session& session) {
  for (;;) {
    session.values.inventory_menu_choice = 0;
    const platform::Key key = session.forms.run_form(forms::kInvmenu);
    // Here Esc and F8 leave the menu, while in the other two loops they only show the form again.
    if (platform::is_any_of(key, {keys::kEsc, keys::kF8})) return;
    if (key == keys::kF10) continue;
    switch (session.values.inventory_menu_choice) {
      case 1: stock::item_entries(session); break;
      case 2: stock::price_changes(session); break;
      case 3: data::price_factor_screen(session); break;
      case 4: stock::sales_to_date_changes(session); break;
      case 5: reports::inventory_report(session); break;
      case 6: reports::minimum_report(session); break;
      case 7: reports::inventory_listing(session); break;
      case 8: reports::on_hand_report(session); break;
      case 9: return;
      default: session.machine.beep(); break;
    }
  }
}

}  // namespace

void main_menu(data::Session& session) {
  for (;;) {
    // purchases_menu shares this field and returns with 5 in it; without the reset that 5 could be
    // taken here for the on-order entries.
    session.values.menu_choice = 0;
    const platform::Key key = session.forms.run_form(forms::kInvmain);
    if (platform::is_any_of(key, {keys::kEsc, keys::kF4, keys::kF8, keys::kF10})) continue;
    switch (session.values.menu_choice) {
      case 1: purchases_menu(session); break;
      case 2: stock::sales_menu(session); break;
      case 3: inventory_menu(session); break;
      case 4: stock::suppliers_menu(session); break;
      case 5: stock::on_order_entries(session); break;
      case 6: period::period_menu(session); break;
      case 7: return;
      default: session.machine.beep(); break;
    }
  }
}

}  // namespace inv::app
