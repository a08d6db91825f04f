// Windows and line prompts: double-line frames drawn over the screen
// (joined to frames already there), text written at a cell, and one-line
// prompts with a small line editor.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace inv::ui {

// A list to choose a field's value from, opened with F1: given what the
// field shows, it returns the text to put into the field as if typed, or
// nothing when the operator left the list without a choice. It puts the
// screen back as it found it.
using FieldList = std::function<std::optional<std::string>(std::string_view shown)>;

// One input field of a prompt. Neighbour numbers are field numbers of the
// same prompt, counted from 1; 0 means none.
struct PromptField {
  int row = 0;
  int column = 0;
  int length = 1;
  char type = 'A';      // 'A': any printable text; 'N': digits, point and minus sign
  std::string prefill;  // shown, and taken, when nothing is typed
  int left = 0;
  int right = 0;
  int up = 0;
  FieldList list;      // what F1 offers; F1 is dropped when there is none
  std::string answer;  // output
};

// Exit codes of a prompt field.
enum PromptExit : int {
  kExitNext = 0,  // Enter, Ctrl-D, Right or Down inside the field
  kExitF10 = 1,
  kExitPgDn = 3,
  kExitLeft = 4,
  kExitEnd = 5,
  kExitRight = 6,
  kExitHome = 7,
  kExitUp = 8,
  kExitPgUp = 9,
  kExitF4 = 12,
  kExitF8 = 16,
};

inline constexpr int kMaxPromptFields = 20;

class Ui {
 public:
  explicit Ui(platform::Machine& machine) : machine_(machine) {}

  // Draws a frame in the colours in force, joining frames already shown.
  void draw_box(int top, int left, int width, int height);
  // Writes text at the cell in the colours in force; the cursor stays after it.
  void print_at(int row, int column, std::string_view text);
  // Runs a prompt over fields (1 to 20 of them); returns the exit code of the
  // last field edited. Answers are left in the fields, pre-fills are emptied.
  // Colours are 7 on 0 afterwards.
  int run_prompt(std::span<PromptField> fields);
  // Edits one field; returns the exit code and leaves the text in answer.
  int edit_prompt_field(PromptField& field);

  // The one-field prompt most callers need.
  struct Answer {
    std::string text;
    int exit;
  };
  Answer prompt(int row, int column, int length, char type = 'A', std::string prefill = {}, FieldList list = {});

  // F4, F8 and F10 end a prompt only while this is on; taking one of them
  // turns it off.
  bool function_keys_enabled = false;

  platform::Machine& machine() { return machine_; }

 private:
  platform::Machine& machine_;
};

}  // namespace inv::ui
