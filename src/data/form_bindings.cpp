/*
 * Looks up a screen's table and applies its entries to one shared set of targets, for single
 * fields and for presets alike.
 */
#include "data/form_bindings.h"

#include <stdexcept>
#include <string>

namespace inv::data {

forms::BoundItem FormBindings::bound_item(int screen, int field) {
  const std::vector<ScreenField>& fields = screen_table(screen).fields;
  // Fields count from 1: field 1 is fields[0], and 0 throws.
  if (field < 1 || field > static_cast<int>(fields.size())) {
    throw std::out_of_range("no field " + std::to_string(field) + " on screen " + std::to_string(screen));
  }
  return fields[static_cast<std::size_t>(field - 1)].bound(targets_);
}

void FormBindings::preset(int screen) { screen_table(screen).preset(targets_); }

}  // namespace inv::data
