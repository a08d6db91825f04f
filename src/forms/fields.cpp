#include <string>
#include <type_traits>
#include <variant>

#include "forms/engine.h"
#include "forms/formatting.h"

namespace inv::forms {

void FormEngine::read_field(int screen, int field) {
  CurrentField& current = state_.field;
  std::visit(
      [&](auto* item) {
        if constexpr (std::is_same_v<decltype(item), std::string*>) {
          current.value = *item;
        } else {
          current.value = number_to_text(static_cast<double>(*item));
        }
      },
      bindings_.bound_item(screen, field));
  current.def = definition(screen, field);
  current.hidden = current.def.codes.find("@H") != std::string::npos;
  current.display_only = current.def.display_only;
}

void FormEngine::store_field(int screen, int field) {
  const std::string& value = state_.field.value;
  std::visit(
      [&](auto* item) {
        using Item = std::remove_pointer_t<decltype(item)>;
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
