// What a form edits: every field is bound to one value of the application
// (a text, a double or a 16-bit integer), and every screen has a preset that
// gives its bound values their starting values. The application supplies
// both; the engine knows no record or setting.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace inv::forms {

using BoundItem = std::variant<std::string*, double*, std::int16_t*>;

class Bindings {
 public:
  virtual ~Bindings() = default;
  // The value bound to field `field` (from 1) of screen `screen` (1 to 18).
  virtual BoundItem bound_item(int screen, int field) = 0;
  // Gives the bound values of a screen their starting values.
  virtual void preset(int screen) = 0;
};

}  // namespace inv::forms
