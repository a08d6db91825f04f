/*
 * Draws frames and text on the character screen and runs prompts of one or more fields. run_prompt
 * keeps the current field number and makes a fresh FieldEditor for each visit; the editor reads
 * keys until one ends the edit, leaves the text in the field's answer and returns an exit code,
 * from which run_prompt picks the next field or stops. The editor shares function_keys_enabled
 * with Ui: callers switch it on before a prompt, and the function key that ends one switches it
 * off.
 */
#include "ui/ui.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/keys.h"

namespace inv::ui {
namespace {

namespace keys = platform::keys;

// Double-line frame characters of code page 437.
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kTopLeft = 0xC9;
constexpr std::uint8_t kTopRight = 0xBB;
constexpr std::uint8_t kBottomLeft = 0xC8;
constexpr std::uint8_t kBottomRight = 0xBC;
constexpr std::uint8_t kHorizontal = 0xCD;
constexpr std::uint8_t kVertical = 0xBA;
constexpr std::uint8_t kLeftTee = 0xCC;
constexpr std::uint8_t kRightTee = 0xB9;
constexpr std::uint8_t kTopTee = 0xCB;
constexpr std::uint8_t kBottomTee = 0xCA;
constexpr std::uint8_t kCross = 0xCE;

// The corner to draw over what a cell already shows, so that a new frame
// joins the frames it touches.
std::uint8_t top_left_over(std::uint8_t shown) {
  // A shape not listed stays as it is, so a corner landing on text or on a plain horizontal line
  // leaves it alone.
  switch (shown) {
    case kBlank: return kTopLeft;
    case kTopRight: return kTopTee;
    case kVertical:
    case kBottomLeft: return kLeftTee;
    case kBottomRight:
    case kCross: return kCross;
    default: return shown;
  }
}

std::uint8_t top_right_over(std::uint8_t shown) {
  switch (shown) {
    case kBlank: return kTopRight;
    case kBottomRight: return kRightTee;
    case kBottomTee:
    case kCross: return kCross;
    default: return shown;
  }
}

std::uint8_t bottom_left_over(std::uint8_t shown) {
  switch (shown) {
    case kBlank: return kBottomLeft;
    case kBottomRight: return kBottomTee;
    default: return shown;
  }
}

bool on_screen(int row, int column) {
  return row >= 1 && row <= platform::kRows && column >= 1 && column <= platform::kColumns;
}

// A frame that runs past an edge of the screen is clipped: cells off the
// screen read as blanks and are never written.
std::uint8_t shown_at(const platform::Video& video, int row, int column) {
  return on_screen(row, column) ? video.char_at(row, column) : kBlank;
}

void put_cell(platform::Video& video, int row, int column, std::uint8_t ch) {
  if (on_screen(row, column)) video.put(row, column, ch, video.colors());
}

void put_border_row(platform::Video& video, int row, int left, int width, std::uint8_t first, std::uint8_t last) {
  put_cell(video, row, left, first);
  for (int column = left + 1; column < left + width - 1; ++column) put_cell(video, row, column, kHorizontal);
  if (width > 1) put_cell(video, row, left + width - 1, last);
}

// Extended keys arrive as NUL followed by the scan code.
bool is_extended(const platform::Key& key) { return key.size() == 2 && key[0] == '\0'; }

bool is_number_character(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// One edit of one prompt field: the buffer starts blank and what is typed
// replaces the value shown rather than editing it.
class FieldEditor {
 public:
  // On a return to a field its earlier answer is shown, on a first visit its prefill. A length
  // below 1 is raised to 1, so the buffer is never empty.
  FieldEditor(platform::Machine& machine, bool& function_keys_enabled, PromptField& field)
      : machine_(machine),
        video_(machine.video()),
        function_keys_enabled_(function_keys_enabled),
        field_(field),
        length_(std::max(field.length, 1)),
        buffer_(static_cast<std::size_t>(length_), ' '),
        entry_value_(field.answer.empty() ? field.prefill : field.answer) {}

  int run() {
    video_.set_colors(0, 7);
    write_at_start(blanks());
    if (!entry_value_.empty()) write_at_start(entry_value_);
    video_.locate(field_.row, field_.column);
    video_.show_cursor(true);
    for (;;) {
      if (auto exit = handle(machine_.read_key())) return *exit;
    }
  }

 private:
  // Handles one key; returns the exit code when the edit is over.
  std::optional<int> handle(const platform::Key& key) {
    if (key.size() == 1) return handle_character(static_cast<unsigned char>(key[0]));
    if (!is_extended(key)) return std::nullopt;
    if (key == keys::kF10) return function_key(kExitF10);
    if (key == keys::kF4) return function_key(kExitF4);
    if (key == keys::kF8) return function_key(kExitF8);
    if (key == keys::kHome) return complete(kExitHome);
    if (key == keys::kUp) return complete(kExitUp);
    if (key == keys::kPgUp) return complete(kExitPgUp);
    if (key == keys::kEnd) return complete(kExitEnd);
    if (key == keys::kPgDn) return complete(kExitPgDn);
    // With the cursor past the last cell of the field these keys go to the right-hand neighbour;
    // before that they act like Enter.
    if (key == keys::kRight || key == keys::kDown) return complete(position_ == length_ ? kExitRight : kExitNext);
    if (key == keys::kLeft) return left();
    if (key == keys::kF1 && field_.list) {
      choose_from_list();
      return std::nullopt;
    }
    if (key == keys::kIns) {
      insert_mode_ = !insert_mode_;
    } else if (key == keys::kDel) {
      del();
    }
    return std::nullopt;
  }

  std::optional<int> handle_character(unsigned char c) {
    if (c == 0x0D) return complete(kExitNext);
    // Ctrl-D empties the field. The value shown is cleared too, or complete would hand it back in
    // place of the missing text.
    if (c == 0x04) {
      std::fill(buffer_.begin(), buffer_.end(), ' ');
      typed_ = 0;
      entry_value_.clear();
      return complete(kExitNext);
    }
    if (c == 0x08) {
      backspace();
    } else if (c >= 0x20 && c <= 0x7D) {
      type_character(static_cast<char>(c));
    }
    return std::nullopt;
  }

  void type_character(char c) {
    // The limit is on the characters typed, not on the cursor: once the field is full, moving left
    // does not make room.
    if (typed_ >= length_) {
      machine_.tone(platform::tones::kAlertHz, 1.0);
      return;
    }
    if (field_.type == 'N' && !is_number_character(c)) return;
    if (insert_mode_) {
      // Dropping the last character keeps the buffer at length_; it is a blank, as typed_ is below
      // length_. In a field of 5, B typed at position 1 of AC gives ABC and two blanks.
      buffer_.insert(buffer_.begin() + position_, c);
      buffer_.pop_back();
      ++position_;
      ++typed_;
      write_at_start(buffer_);
      locate_cursor();
    } else {
      video_.set_colors(15, 0);
      locate_cursor();
      video_.write(std::string(1, c));
      buffer_[static_cast<std::size_t>(position_)] = c;
      ++position_;
      typed_ = std::max(typed_, position_);
    }
  }

  void backspace() {
    if (position_ > 0) {
      --position_;
      --typed_;
      std::fill(buffer_.begin() + position_, buffer_.end(), ' ');
    }
    // The blank rubs out the character on the screen, and the second call puts the cursor back on
    // its cell. At the start of the field only the screen cell is blanked.
    locate_cursor();
    video_.write(" ");
    locate_cursor();
  }

  std::optional<int> left() {
    // Leaving to the left gives up what was typed, so the answer becomes the value the edit began
    // with.
    if (position_ == 0) {
      std::fill(buffer_.begin(), buffer_.end(), ' ');
      typed_ = 0;
      return complete(kExitLeft);
    }
    --position_;
    locate_cursor();
    return std::nullopt;
  }

  void del() {
    if (position_ == typed_) return;
    auto first = buffer_.begin() + position_;
    auto end_of_typed = buffer_.begin() + typed_;
    // The deleted character is turned round to the end of the typed part and blanked there: ABCD
    // at position 1 becomes ACDB, then ACD.
    std::rotate(first, first + 1, end_of_typed);
    *(end_of_typed - 1) = ' ';
    --typed_;
    write_at_start(buffer_);
    locate_cursor();
  }

  // The field is edited on with the text chosen, as if the edit had begun
  // afresh and the text been typed.
  void choose_from_list() {
    const std::string shown = typed_ > 0 ? buffer_.substr(0, static_cast<std::size_t>(typed_)) : entry_value_;
    // For a text of blanks find_last_not_of gives npos, and npos + 1 is 0, so the list gets an
    // empty string.
    const std::optional<std::string> chosen = field_.list(shown.substr(0, shown.find_last_not_of(' ') + 1));
    if (chosen) {
      const std::string text = chosen->substr(0, static_cast<std::size_t>(length_));
      video_.set_colors(0, 7);
      write_at_start(blanks());
      write_at_start(entry_value_);
      video_.set_colors(15, 0);
      write_at_start(text);
      buffer_ = text + std::string(static_cast<std::size_t>(length_) - text.size(), ' ');
      typed_ = position_ = static_cast<int>(text.size());
      insert_mode_ = false;
    }
    locate_cursor();
    video_.show_cursor(true);
  }

  // While the switch is off the key is ignored and the edit goes on. The answer is the whole
  // buffer, padding included and without falling back to the value shown: AB in a field of 5 comes
  // back with three blanks, an untouched field as five.
  std::optional<int> function_key(int exit) {
    if (!function_keys_enabled_) return std::nullopt;
    function_keys_enabled_ = false;
    video_.set_colors(7, 0);
    field_.answer = buffer_;
    return exit;
  }

  // Takes the first typed_ characters, so blanks typed at the end stay in the answer but the
  // padding does not.
  int complete(int exit) {
    write_at_start(blanks());
    std::string answer = buffer_.substr(0, static_cast<std::size_t>(typed_));
    if (answer.empty()) answer = entry_value_;
    video_.set_colors(7, 0);
    write_at_start(blanks());
    write_at_start(answer);
    field_.answer = std::move(answer);
    return exit;
  }

  std::string blanks() const { return std::string(static_cast<std::size_t>(length_), ' '); }

  void write_at_start(std::string_view text) {
    video_.locate(field_.row, field_.column);
    video_.write(text);
  }

  void locate_cursor() { video_.locate(field_.row, field_.column + position_); }

  platform::Machine& machine_;
  platform::Video& video_;
  bool& function_keys_enabled_;
  PromptField& field_;
  int length_;
  // Holds length_ characters between keys, with 0 <= position_ <= typed_ <= length_.
  std::string buffer_;
  std::string entry_value_;
  int position_ = 0;  // characters before the cursor
  int typed_ = 0;     // leading buffer characters that make up the answer
  bool insert_mode_ = false;
};

}  // namespace

// The top corners are read before the top row is written over them. The bottom right corner is
// drawn without looking at what is there. A height of 1 leaves just the top row.
void Ui::draw_box(int top, int left, int width, int height) {
  platform::Video& video = machine_.video();
  const int right = left + width - 1;
  const int bottom = top + height - 1;
  const std::uint8_t top_left = top_left_over(shown_at(video, top, left));
  const std::uint8_t top_right = top_right_over(shown_at(video, top, right));
  put_border_row(video, top, left, width, top_left, top_right);
  for (int row = top + 1; row < bottom; ++row) {
    put_cell(video, row, left, kVertical);
    put_cell(video, row, right, kVertical);
  }
  if (height > 1) {
    const std::uint8_t bottom_left = bottom_left_over(shown_at(video, bottom, left));
    put_border_row(video, bottom, left, width, bottom_left, kBottomRight);
  }
}

void Ui::print_at(int row, int column, std::string_view text) {
  machine_.video().locate(row, column);
  machine_.video().write(text);
}

int Ui::edit_prompt_field(PromptField& field) { return FieldEditor(machine_, function_keys_enabled, field).run(); }

// Fields beyond kMaxPromptFields are never visited, though their answers and prefills are cleared
// with the rest. With no field at all it returns kExitNext at once.
int Ui::run_prompt(std::span<PromptField> fields) {
  const int count = static_cast<int>(std::min<std::size_t>(fields.size(), kMaxPromptFields));
  for (auto& field : fields) field.answer.clear();
  // A neighbour outside the prompt is treated as none.
  auto neighbour_or_same = [count](int neighbour, int same) {
    return neighbour >= 1 && neighbour <= count ? neighbour : same;
  };
  int exit = kExitNext;
  // Field numbers count from 1; 0 ends the loop.
  int current = count > 0 ? 1 : 0;
  while (current > 0) {
    PromptField& field = fields[static_cast<std::size_t>(current - 1)];
    exit = edit_prompt_field(field);
    switch (exit) {
      case kExitNext: current = current < count ? current + 1 : 0; break;
      case kExitF10:
      case kExitF4:
      case kExitF8: current = 0; break;
      case kExitLeft: current = neighbour_or_same(field.left, current); break;
      case kExitRight: current = neighbour_or_same(field.right, current); break;
      case kExitUp: current = neighbour_or_same(field.up, current); break;
      // Home, End, PgUp and PgDn stay on the field, which is edited again with its answer as the
      // value shown.
      default: break;
    }
  }
  // A prefill serves one run; a caller that runs the same fields again must set it anew.
  for (auto& field : fields) field.prefill.clear();
  machine_.video().set_colors(7, 0);
  return exit;
}

// With a single field no direction leads elsewhere, so the exit is kExitNext, kExitF10, kExitF4 or
// kExitF8.
Ui::Answer Ui::prompt(int row, int column, int length, char type, std::string prefill, FieldList list) {
  PromptField field{.row = row,
                    .column = column,
                    .length = length,
                    .type = type,
                    .prefill = std::move(prefill),
                    .list = std::move(list)};
  int exit = run_prompt({&field, 1});
  return {std::move(field.answer), exit};
}

}  // namespace inv::ui
