/*
 * Carries values between the form's fields and the program variables bound to them. Reading goes
 * through bound_text, which turns whatever type is bound into text; store_field goes the other
 * way, from the current field's text to the type of the variable. note_opening_texts records what
 * the fields show when a form opens, and changed_items compares against that record, so it has to
 * run first.
 */
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "forms/engine.h"
#include "forms/formatting.h"

namespace inv::forms {

std::string FormEngine::bound_text(int screen, int field) {
  return std::visit(
      [](auto* item) {
        if constexpr (std::is_same_v<decltype(item), std::string*>) {
          return *item;
        } else {
          // Numbers start with a blank or a minus sign here: a bound 5 reads as " 5".
          return number_to_text(static_cast<double>(*item));
        }
      },
      bindings_.bound_item(screen, field));
}

void FormEngine::read_field(int screen, int field) {
  CurrentField& current = state_.field;
  current.value = bound_text(screen, field);
  current.def = definition(screen, field);
  current.hidden = current.def.codes.find("@H") != std::string::npos;
  current.display_only = current.def.display_only;
}

std::string FormEngine::shown_text(int screen, int field) {
  const FieldDef& def = definition(screen, field);
  const std::string value = bound_text(screen, field);
  return is_number_type(def.type) ? format_number(value, def.picture, def.length)
                                  : format_text(value, def.picture, def.length);
}

std::vector<BoundItem> FormEngine::changed_items() {
  std::vector<BoundItem> changed;
  for (std::size_t i = 0; i < opening_texts_.size(); ++i) {
    const int field = static_cast<int>(i) + 1;
    // The shaped texts are compared, not the stored values, so a change that the picture drops,
    // such as a third decimal in a two-decimal field, does not count.
    if (shown_text(last_screen_, field) != opening_texts_[i]) {
      changed.push_back(bindings_.bound_item(last_screen_, field));
    }
  }
  return changed;
}

void FormEngine::note_opening_texts(int screen) {
  last_screen_ = screen;
  opening_texts_.clear();
  for (int field = 1; field <= state_.field_count; ++field) opening_texts_.push_back(shown_text(screen, field));
}

void FormEngine::store_field(int screen, int field) {
  const std::string& value = state_.field.value;
  std::visit(
      [&](auto* item) {
        using Item = std::remove_pointer_t<decltype(item)>;
        // The bound type decides the conversion. Blank or unreadable text stores 0 in a number,
        // and an integer takes the rounded value, so 2.5 is stored as 2.
        if constexpr (std::is_same_v<Item, std::string>) {
          *item = value;
        } else if constexpr (std::is_same_v<Item, double>) {
          *item = numeric_value(value);
        } else {
          *item = round_to_int16(numeric_value(value));
        }
      },
      bindings_.bound_item(screen, field));
}

void FormEngine::preset_form(int screen) { bindings_.preset(screen); }

}  // namespace inv::forms
