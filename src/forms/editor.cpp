// The field editor: edits the current field's value text in place under
// its picture, one key at a time, until a key leaves the field.
#include <algorithm>
#include <optional>
#include <string>

#include "forms/checks.h"
#include "forms/engine.h"
#include "forms/formatting.h"

namespace inv::forms {

namespace keys = platform::keys;

class FieldEditor {
 public:
  FieldEditor(FormEngine& engine, int screen, int field) : engine_(engine), screen_(screen), field_(field) {}

  void run();

 private:
  CurrentField& field() { return engine_.state_.field; }
  int length() { return field().def.length; }
  // The picture character at a position from 1; a position past the
  // picture counts as one where anything is typed.
  char picture_at(int position) {
    const std::string& picture = field().def.picture;
    return position >= 1 && position <= static_cast<int>(picture.size()) ? picture[position - 1] : 'X';
  }
  bool is_literal(int position) { return !is_input_character(picture_at(position)); }
  int cursor_column() { return field().def.column + position_ - 1; }
  void place_cursor() { engine_.place_cursor(field().def.row, cursor_column()); }
  void set_cursor_shape() {
    at_end_ = false;
    engine_.set_cursor_shape();
  }

  void act_on_special_key(const Key& key);
  bool offers_list() { return field().def.offers != OfferedList::kNone && engine_.list_opener_; }
  void choose_from_list();
  void type_point();
  void type_character(char c);
  void finish();
  void store();

  void advance();
  void back();
  void end();
  void delete_character();
  void put(char c);

  FormEngine& engine_;
  int screen_;
  int field_;
  int position_ = 1;
  int decimal_position_ = 0;
  bool at_end_ = false;
  bool exit_ = false;
  std::string shown_;  // the formatted text the field was entered with
  std::string starting_value_;
};

void FieldEditor::run() {
  EngineState& state = engine_.state_;
  at_end_ = false;
  engine_.read_field(screen_, field_);
  engine_.display_formatted();
  shown_ = field().value;
  if (field().display_only) {
    store();
    return;
  }

  field().value.resize(static_cast<std::size_t>(length()), ' ');
  position_ = 1;
  if (is_number_type(field().def.type)) {
    const std::size_t point = field().def.picture.find('.');
    decimal_position_ = point == std::string::npos ? length() + 1 : static_cast<int>(point) + 1;
  }
  while (position_ < length() && is_literal(position_)) ++position_;
  set_cursor_shape();
  starting_value_ = field().value;
  place_cursor();

  while (!exit_) {
    state.last_key = engine_.machine_.read_key();
    const Key& key = state.last_key;
    if (state.error_flag) {
      state.error_flag = false;
      engine_.clear_message_line();
      // Clearing row 25 took the cursor there; a key that does not move it
      // (Ins, an ignored key) would leave it standing under the message.
      place_cursor();
    }
    if (engine_.is_special_key(key)) {
      act_on_special_key(key);
    } else if (key.size() == 1 && key[0] >= 32 && key[0] <= 126) {
      if (key[0] == '.' && is_number_type(field().def.type)) {
        type_point();
      } else {
        type_character(key[0]);
      }
    }
    // Any other key is ignored.
  }
  finish();
}

void FieldEditor::act_on_special_key(const Key& key) {
  if (key == keys::kRight) {
    advance();
  } else if (key == keys::kLeft) {
    back();
  } else if (key == keys::kHome) {
    at_end_ = false;
    position_ = 1;
    while (position_ < length() && is_literal(position_)) ++position_;
    place_cursor();
  } else if (key == keys::kEnd) {
    end();
  } else if (key == keys::kIns) {
    engine_.state_.insert_mode = !engine_.state_.insert_mode;
    set_cursor_shape();
  } else if (key == keys::kDel) {
    delete_character();
  } else if (key == keys::kBackspace) {
    at_end_ = false;
    back();
    if (!exit_) delete_character();
  } else if (key == keys::kF1 && offers_list()) {
    choose_from_list();
  } else {
    exit_ = true;
  }
}

// The value chosen goes into the field as if typed from its first position,
// the rest of the field blank, and the field goes on being edited with the
// cursor after it.
void FieldEditor::choose_from_list() {
  std::string& value = field().value;
  const std::optional<std::string> chosen =
      engine_.list_opener_(field().def.offers, std::string_view(value).substr(0, value.find_last_not_of(' ') + 1));
  if (chosen) {
    value.assign(static_cast<std::size_t>(length()), ' ');
    int at = 1;
    for (char c : *chosen) {
      while (at <= length() && is_literal(at)) ++at;
      if (at > length()) break;
      // What the picture refuses is left out, as it would be when typed.
      const auto verdict = check_typed_character(c, picture_at(at), field().def.type);
      if (!verdict || !verdict->accepted) continue;
      value[static_cast<std::size_t>(at - 1)] = verdict->character;
      ++at;
    }
    engine_.display_formatted();
    value.resize(static_cast<std::size_t>(length()), ' ');
    end();
  } else {
    place_cursor();
  }
  engine_.set_cursor_shape();
}

void FieldEditor::type_point() {
  if (decimal_position_ > position_) {
    std::string& value = field().value;
    const std::string tail =
        decimal_position_ <= length() ? value.substr(static_cast<std::size_t>(decimal_position_ - 1)) : "";
    // What stands before the cursor, and the last position too when the
    // cursor stopped there after typing (as Enter keeps it).
    const int kept = at_end_ ? position_ : position_ - 1;
    value = (kept == 0 ? std::string("0") : value.substr(0, static_cast<std::size_t>(kept))) + tail;
    engine_.display_formatted();
    value.resize(static_cast<std::size_t>(length()), ' ');
    position_ = decimal_position_ + 1;
    if (position_ <= length()) place_cursor();
  } else {
    engine_.machine_.beep();
  }
  if (position_ > length()) exit_ = true;
}

void FieldEditor::type_character(char c) {
  const std::optional<char> accepted = engine_.check_character(c, position_, cursor_column());
  if (!accepted) return;
  put(*accepted);
  engine_.display_plain();
  advance();
}

void FieldEditor::finish() {
  EngineState& state = engine_.state_;
  std::string& value = field().value;
  if (is_number_type(field().def.type)) {
    if (state.last_key == keys::kEnter && value != starting_value_) {
      // Enter keeps what stands before the cursor, and the last position
      // too when the cursor stopped there after typing.
      const int kept = at_end_ ? position_ : position_ - 1;
      value.resize(static_cast<std::size_t>(std::max(kept, 0)));
    }
    engine_.display_formatted();
  }
  if (field().def.type != 'D') value.erase(value.find_last_not_of(' ') + 1);
  state.saved_cursor_position = position_;
  store();
}

// The text of a number field shows its number only as far as the picture
// can (decimals cut, digits past the field dropped or starred), so a number
// field that is left as it was shown keeps its bound number exactly.
void FieldEditor::store() {
  if (is_number_type(field().def.type) && field().value == shown_) return;
  engine_.store_field(screen_, field_);
}

void FieldEditor::advance() {
  if (at_end_) engine_.machine_.tone(platform::tones::kAlertHz, 0.1);
  at_end_ = false;
  for (;;) {
    if (position_ < length()) {
      ++position_;
      if (!is_literal(position_)) break;
    } else {
      if (is_literal(position_)) {
        back();
        return;
      }
      at_end_ = true;
      break;
    }
  }
  place_cursor();
}

void FieldEditor::back() {
  at_end_ = false;
  for (;;) {
    if (position_ <= 1) {
      exit_ = true;
      break;
    }
    --position_;
    if (!is_literal(position_)) break;
  }
  place_cursor();
}

void FieldEditor::end() {
  const std::string& value = field().value;
  position_ = length();
  while (position_ > 1 && is_literal(position_)) {
    at_end_ = false;
    --position_;
  }
  bool passed_blank = false;
  while (position_ > 1 && value[static_cast<std::size_t>(position_ - 1)] == ' ') {
    --position_;
    passed_blank = true;
  }
  if (position_ > 1 && passed_blank) {
    at_end_ = false;
    ++position_;
  }
  place_cursor();
}

void FieldEditor::delete_character() {
  const int n = length();
  const int p = position_;
  int k = 0;
  while (n - p > k && !is_literal(p + 1 + k)) ++k;
  const std::string& old = field().value;
  field().value = old.substr(0, static_cast<std::size_t>(p - 1)) +
                  old.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(k)) + " " +
                  old.substr(static_cast<std::size_t>(p + k));
  --position_;
  engine_.display_plain();
  advance();
}

void FieldEditor::put(char c) {
  std::string& value = field().value;
  const auto p = static_cast<std::size_t>(position_);
  if (!engine_.state_.insert_mode) {
    value[p - 1] = c;
    return;
  }
  std::string inserted = value.substr(0, p - 1) + c;
  for (int j = position_ + 1; j <= length(); ++j) {
    if (is_literal(j)) {
      inserted += value.substr(static_cast<std::size_t>(j - 1));
      break;
    }
    inserted += value[static_cast<std::size_t>(j - 2)];
  }
  value = inserted;
}

void FormEngine::edit_field(int screen, int field) { FieldEditor(*this, screen, field).run(); }

}  // namespace inv::forms
