// The form engine: runs one full-screen form at a time. A screen number (1
// to 18) names a screen image and a set of field definitions; run_form shows
// the image, presets and shows the fields, lets the operator edit them and
// returns the key that ended the form. The values typed are then in the
// bound items.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/bindings.h"
#include "forms/field_def.h"
#include "platform/keys.h"
#include "platform/machine.h"

namespace inv::forms {

using platform::Key;

// Screen numbers.
enum Screen : int {
  kMqinvins = 1,
  kMqinvcge = 2,
  kInvmain = 3,
  kInvmenu = 4,
  kInvitem = 5,
  kPurmenu = 6,
  kSalmenu = 7,
  kSalins = 8,
  kSalcge = 9,
  kPurins = 10,
  kPurcge = 11,
  kInvonrd = 12,
  kInvprcg = 13,
  kInvpcnt = 14,
  kInvptax = 15,
  kSalhist = 16,
  kSuplins = 17,
  kSuplcge = 18,
};
inline constexpr int kFirstScreen = kMqinvins;
inline constexpr int kLastScreen = kSuplcge;

struct CatalogueEntry {
  const char* name;  // image file is name + ".SCR"
  int border_color;
  int background_color;
};
// The catalogue entry of screen 1 to 18.
const CatalogueEntry& catalogue(int screen);

// The current field: its definition, as read by read_field, and its value text.
struct CurrentField {
  FieldDef def;
  bool hidden = false;
  bool display_only = false;
  std::string value;
};

// Engine state shared by all forms.
struct EngineState {
  Key last_key;
  int remembered_screen = 0;
  int current_field = 1;
  int field_count = 0;
  std::string image_name;
  int border_color = 0;
  int background_color = 0;
  bool insert_mode = false;
  bool error_flag = false;
  std::uint16_t video_segment = 0xB800;
  std::string blank_line = std::string(79, ' ');
  int saved_cursor_position = 1;
  struct Geometry {
    int row = 255, column = 255, length = 255;
  };
  std::array<Geometry, 129> geometry{};  // by field number 1..128
  CurrentField field;
};

// Opens the list F1 offers in a field: given what the field holds, returns
// the value chosen, or nothing when the list was left without a choice. It
// puts the screen back as it found it.
using ListOpener = std::function<std::optional<std::string>(OfferedList list, std::string_view shown)>;

// The field definitions of a screen, field 1 first; the screen has as many
// fields as there are definitions. The program hands in its screens'
// (data::screen_fields); a test can hand in other fields.
using FieldTable = std::span<const FieldDef> (*)(int screen);

class FormEngine {
 public:
  FormEngine(platform::Machine& machine, Bindings& bindings, FieldTable fields);

  // Video set-up, key table and engine start values; once at start-up.
  void init_form_engine();
  // Shows and runs a form; returns the key that ended it.
  Key run_form(int screen);

  // The pieces run_form is made of.
  std::uint16_t detect_video_adapter();
  void load_screen_image(std::string_view name);
  void read_field(int screen, int field);
  void store_field(int screen, int field);
  void preset_form(int screen);
  void edit_field(int screen, int field);
  void show_field_message(int row, int column, std::string_view message);
  void clear_message_line();

  // True when the key is one of the key table's special keys.
  bool is_special_key(const Key& key) const;

  // The bound items of the last form's fields whose text, as the form shows
  // it, differs from the text they showed when the form opened: what the
  // operator changed. A field passed over, or typed back to what it showed,
  // is not among them, even where passing it rounded its number.
  std::vector<BoundItem> changed_items();

  // F1 in a field that offers a list opens it through this; without one F1
  // does what it does in any field.
  void set_list_opener(ListOpener opener) { list_opener_ = std::move(opener); }

  EngineState& state() { return state_; }
  const EngineState& state() const { return state_; }

 private:
  friend class FieldEditor;
  friend class FormLoop;

  // Looks a screen up in the catalogue into the engine state.
  void look_up_screen(int screen);
  // The bound value of a field as text, and as the field shows it.
  std::string bound_text(int screen, int field);
  std::string shown_text(int screen, int field);
  // Keeps what every field of the form shows as it opens.
  void note_opening_texts(int screen);
  const FieldDef& definition(int screen, int field) const;
  bool monochrome() const { return state_.video_segment == kMonochromeSegment; }
  // Cursor on and shaped for the insert mode.
  void set_cursor_shape();
  void place_cursor(int row, int column);

  // The current field reshaped to its picture and shown; shown as it stands.
  void display_formatted();
  void display_plain();

  // The character to put for a typed one, or nothing when it is refused
  // (with its message on row 25).
  std::optional<char> check_character(char typed, int position, int cursor_column);
  // The check of the current field's whole value; true when it passes.
  bool check_after_field();

  // Slots after the last key hold this one-character code.
  static inline const Key kEndOfKeyTable{'\0'};
  static constexpr std::uint16_t kMonochromeSegment = 0xB000;
  static constexpr std::uint16_t kColourSegment = 0xB800;

  platform::Machine& machine_;
  Bindings& bindings_;
  FieldTable fields_;
  EngineState state_;
  std::array<Key, 40> key_table_{};
  int last_screen_ = 0;
  std::vector<std::string> opening_texts_;  // by field, field 1 first
  ListOpener list_opener_;
};

// Number-to-text conversion of a bound number (what read_field shows).
std::string number_to_text(double value);
// Numeric value of a text: leading blanks skipped, stops at the first
// character that cannot continue the number; empty or blank gives 0.
double numeric_value(std::string_view text);

}  // namespace inv::forms
