// The form loop: shows a form, moves from field to field as the keys say,
// and validates the whole form before it may end.
#include "forms/engine.h"

namespace inv::forms {

namespace keys = platform::keys;

namespace {

// Fills row, column and length of a display-only field. editable() tests the row alone, so no real
// field may stand at this row.
constexpr int kNotEditable = 255;

}  // namespace

// Runs one form for run_form. The geometry, the current field and the last key live in the
// engine's shared state, where the engine's own methods see them too; the flags below last for a
// single run. Fields and their geometry entries are both counted from 1.
class FormLoop {
 public:
  FormLoop(FormEngine& engine, int screen) : engine_(engine), state_(engine.state_), screen_(screen) {}

  Key run();

 private:
  using Geometry = EngineState::Geometry;
  const Geometry& geometry(int field) const { return state_.geometry[static_cast<std::size_t>(field)]; }
  bool editable(int field) const { return geometry(field).row != kNotEditable; }
  int field_count() const { return state_.field_count; }

  void show_fields();
  void move_after_field();
  void move_to_previous();
  void move_to_next();
  void move_up();
  void move_down();
  void validate_form();

  FormEngine& engine_;
  EngineState& state_;
  int screen_;
  bool done_ = false;
  // Set when the form has an editable field; Esc and F8 clear it to stop the loop.
  bool any_entry_ = false;
  bool left_by_escape_ = false;
  // Outcome of the latest field check. validate_form reads it on entry to choose between a full
  // pass and the failure handling.
  bool field_ok_ = false;
  int saved_field_ = 1;
};

Key FormLoop::run() {
  state_.remembered_screen = 0;
  engine_.look_up_screen(screen_);
  state_.current_field = 1;
  state_.last_key.clear();
  if (screen_ != state_.remembered_screen) {
    if (!state_.image_name.empty()) engine_.load_screen_image(state_.image_name);
    engine_.preset_form(screen_);
    state_.remembered_screen = screen_;
  }
  // Has to follow the preset, since it reads the bound values, and precede the loop, which needs
  // its any_entry_ and geometry.
  show_fields();

  done_ = false;
  left_by_escape_ = false;
  while (!done_ && any_entry_) {
    engine_.edit_field(screen_, state_.current_field);
    // These two keys leave before the field is checked, so an invalid field cannot hold the
    // operator in the form.
    if (platform::is_any_of(state_.last_key, {keys::kEsc, keys::kF8})) {
      any_entry_ = false;
      left_by_escape_ = true;
      continue;
    }
    field_ok_ = engine_.check_after_field();
    if (field_ok_) move_after_field();
    // F10 goes on to validation even when the field has just failed; field_ok_ is then false and
    // the error prompt comes up at once.
    if (done_ || state_.last_key == keys::kF10) validate_form();
  }
  // Restored so that the prompt below appears only on forms without an editable field, not after
  // Esc or F8.
  if (left_by_escape_) any_entry_ = true;

  if (!any_entry_) {
    engine_.show_field_message(25, 1, " Press any key for next screen ");
    engine_.machine_.video().show_cursor(false);
    state_.last_key = engine_.machine_.read_key();
    engine_.clear_message_line();
    state_.error_flag = false;
  }
  return state_.last_key;
}

void FormLoop::show_fields() {
  any_entry_ = false;
  for (int i = 1; i <= field_count(); ++i) {
    engine_.read_field(screen_, i);
    const CurrentField& field = state_.field;
    Geometry& place = state_.geometry[static_cast<std::size_t>(i)];
    if (field.display_only) {
      // The place is overwritten on every run, so the moves skip this field whatever the geometry
      // held before.
      place = Geometry{kNotEditable, kNotEditable, kNotEditable};
    } else {
      place = Geometry{field.def.row, field.def.column, field.def.length};
      any_entry_ = true;
    }
    if (!field.hidden) engine_.display_formatted();
  }
  engine_.note_opening_texts(screen_);
}

void FormLoop::move_after_field() {
  const Key& key = state_.last_key;
  int& current = state_.current_field;
  if (platform::is_any_of(key, {keys::kUp, keys::kPgUp})) {
    move_up();
  } else if (platform::is_any_of(key, {keys::kDown, keys::kPgDn})) {
    move_down();
  } else if (platform::is_any_of(key, {keys::kLeft, keys::kCtrlLeft, keys::kBackspace, keys::kShiftTab})) {
    move_to_previous();
  } else if (platform::is_any_of(key, {keys::kRight, keys::kCtrlRight, keys::kTab})) {
    move_to_next();
  } else if (platform::is_any_of(key, {keys::kCtrlPgUp, keys::kCtrlHome})) {
    current = 1;
    state_.last_key.clear();
  } else if (platform::is_any_of(key, {keys::kCtrlPgDn, keys::kCtrlEnd})) {
    current = field_count();
    state_.last_key = keys::kLeft;
  } else if (key == keys::kF1) {
    // The same field is edited again.
  } else if (platform::is_any_of(key, {keys::kF2, keys::kF3, keys::kF4, keys::kF5, keys::kF6, keys::kF7, keys::kF8,
                                       keys::kF9, keys::kF10})) {
    // Only a request to end: validate_form, which run() calls next, takes it back when a field
    // fails.
    done_ = true;
  } else {
    ++current;  // Enter, the empty key, "." leaving a number field, any other
  }
  // Enter on the last field finishes the form: with 5 fields, 6 goes back to 5 and validation
  // follows. The reset also keeps the geometry index in range.
  if (current > field_count()) {
    done_ = true;
    current = field_count();
  }
}

// Reading order: row first, then column. A display-only current field
// (row and column 255) comes after every editable one.
void FormLoop::move_to_previous() {
  const Geometry& here = geometry(state_.current_field);
  int best = 0;
  for (int i = 1; i <= field_count(); ++i) {
    if (!editable(i)) continue;
    const Geometry& g = geometry(i);
    const bool before = g.row < here.row || (g.row == here.row && g.column < here.column);
    if (!before) continue;
    // Keeps the latest of the earlier fields. From row 5, column 20, a field at row 5, column 3
    // beats one at row 4, column 60.
    if (best == 0 || g.row > geometry(best).row || (g.row == geometry(best).row && g.column > geometry(best).column)) {
      best = i;
    }
  }
  // With nothing earlier, best is still 0 and the field stays current; there is no wrap to the
  // end.
  if (best != 0) state_.current_field = best;
}

// Mirror of move_to_previous: the earliest of the later fields wins. From a display-only field
// nothing comes later, so the position does not change.
void FormLoop::move_to_next() {
  const Geometry& here = geometry(state_.current_field);
  int best = 0;
  for (int i = 1; i <= field_count(); ++i) {
    if (!editable(i)) continue;
    const Geometry& g = geometry(i);
    const bool after = g.row > here.row || (g.row == here.row && g.column > here.column);
    if (!after) continue;
    if (best == 0 || g.row < geometry(best).row || (g.row == geometry(best).row && g.column < geometry(best).column)) {
      best = i;
    }
  }
  if (best != 0) state_.current_field = best;
}

// Looks for the nearest row above that has an editable field, then for the field in it that suits
// the cursor column. Each field is weighed against the best so far.
void FormLoop::move_up() {
  const Geometry& here = geometry(state_.current_field);
  const int r0 = here.row;
  // Screen column of the cursor: a field at column 20 with cursor position 4 gives 23.
  const int c0 = here.column + state_.saved_cursor_position - 1;
  const int e0 = here.column + here.length - 1;
  int best = 0;
  for (int i = 1; i <= field_count(); ++i) {
    if (!editable(i)) continue;
    const int r = geometry(i).row, c = geometry(i).column, l = geometry(i).length;
    if (best == 0) {
      // The first field above is taken whatever its column; the comparisons below replace it when
      // a better one follows.
      if (r < r0) best = i;
      continue;
    }
    const int rb = geometry(best).row, cb = geometry(best).column, lb = geometry(best).length;
    if (rb < r && r < r0) {
      best = i;
    } else if (r == rb) {
      // Both start on the same side of the cursor, here and in the next case, so the start nearer
      // to the cursor wins.
      if (c <= c0 && cb <= c0) {
        if (c > cb) best = i;
      } else if (c >= c0 && cb >= c0) {
        if (c < cb) best = i;
      } else if (cb > c) {
        // The best starts right of the cursor and this field left of it. This one wins if it
        // reaches the cursor (column 10, length 14 covers column 23) or if the best starts beyond
        // the current field's end.
        if (c + l > c0 || cb > e0) best = i;
      } else {
        // The sides are swapped: the best must end short of the cursor and this field must start
        // before the current field's last column.
        if (cb + lb - 1 < c0 && c < e0) best = i;
      }
    }
  }
  if (best != 0) state_.current_field = best;
}

// Unlike Up, the mixed case (one field each side of the cursor column)
// does not weigh the extent of the current field.
void FormLoop::move_down() {
  const Geometry& here = geometry(state_.current_field);
  const int r0 = here.row;
  const int c0 = here.column + state_.saved_cursor_position - 1;
  int best = 0;
  for (int i = 1; i <= field_count(); ++i) {
    if (!editable(i)) continue;
    const int r = geometry(i).row, c = geometry(i).column, l = geometry(i).length;
    if (best == 0) {
      if (r > r0) best = i;
      continue;
    }
    const int rb = geometry(best).row, cb = geometry(best).column, lb = geometry(best).length;
    // A nearer row wins regardless of column; only fields in the same row are compared by column.
    if (r0 < r && r < rb) {
      best = i;
    } else if (r == rb) {
      if (c >= c0 && cb >= c0) {
        if (c < cb) best = i;
      } else if (c <= c0 && cb <= c0) {
        if (c > cb) best = i;
      } else if (cb > c && c + l - 1 >= c0) {
        best = i;
      } else if (cb + lb - 1 < c0) {
        // The best ends left of the cursor, so the field on the right replaces it: column 10 with
        // length 5 ends at 14, short of a cursor at 20.
        best = i;
      }
    }
  }
  if (best != 0) state_.current_field = best;
}

// Checks every field from the first on. On a failure current stays at the failing field, so that
// editing resumes there.
void FormLoop::validate_form() {
  int& current = state_.current_field;
  if (field_ok_) {
    saved_field_ = current;
    current = 1;
  }
  for (;;) {
    while (field_ok_ && current <= field_count()) {
      // The check looks only at the current field's copy, so each field has to be loaded before
      // it.
      engine_.read_field(screen_, current);
      field_ok_ = engine_.check_after_field();
      if (field_ok_) ++current;
    }
    if (field_ok_) {
      // The pass has run current one past the last field; the operator's own field is put back.
      current = saved_field_;
      done_ = true;
      return;
    }
    done_ = false;
    // Any other way of finishing, such as Enter on the last field, goes straight back to editing
    // the failing field.
    if (state_.last_key != keys::kF10) return;
    engine_.clear_message_line();
    engine_.show_field_message(25, 1, "Validation error: Esc to abort, any other key to continue.");
    state_.last_key = engine_.machine_.read_key();
    engine_.clear_message_line();
    // check_after_field returns the opposite of this flag; left set, it would fail the next field
    // too.
    state_.error_flag = false;
    if (state_.last_key == keys::kEsc) {
      done_ = true;
      return;
    }
    // Checks the same field again. If it still fails, the key just read decides: F10 brings the
    // prompt back, any other key returns to editing.
    field_ok_ = true;
  }
}

Key FormEngine::run_form(int screen) { return FormLoop(*this, screen).run(); }

}  // namespace inv::forms
