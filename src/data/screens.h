// The eighteen screens, each in one table: its fields in screen order, each
// with its definition (colours, place, type, picture, flags) and the value
// it is bound to, and the preset that gives those values their starting
// values. The form engine's field definitions and field counts and the
// forms' bindings all come from these tables.
#pragma once

#include <span>
#include <vector>

#include "data/data_files.h"
#include "data/session.h"
#include "data/settings.h"
#include "forms/bindings.h"
#include "forms/engine.h"
#include "forms/field_def.h"

namespace inv::data {

// What the fields of the forms are bound to.
struct FormTargets {
  DataFiles& files;
  Settings& settings;
  FormValues& values;
};

struct ScreenField {
  forms::FieldDef def;
  forms::BoundItem (*bound)(FormTargets& targets);
};

struct ScreenTable {
  forms::Screen screen;
  std::vector<ScreenField> fields;  // field 1 first
  void (*preset)(FormTargets& targets);
};

// The table of a screen, 1 to 18; throws std::out_of_range for another.
const ScreenTable& screen_table(int screen);

// The field definitions of a screen, field 1 first, for the form engine;
// none for a screen that does not exist.
std::span<const forms::FieldDef> screen_fields(int screen);
// All 97 definitions, screen after screen.
std::span<const forms::FieldDef> all_field_definitions();

}  // namespace inv::data
