/*
 * Draws a framed message and holds it on screen with a one-character prompt; the error path clears
 * the screen first and picks the text by failure code, falling back to the bare number for codes
 * without one.
 */
#include "data/messages.h"

#include "data/records.h"
#include "platform/failure.h"

namespace inv::data {

void message_box(Session& session, std::string_view message) {
  session.machine.beep();
  session.video().set_colors(7, 0);
  session.ui.draw_box(20, 24, 33, 4);
  // The leading blank and the 30 characters fill columns 25 to 55; fit cuts a longer message so
  // that it cannot overwrite the frame.
  session.ui.print_at(21, 25, " " + fit(message, 30));
  session.ui.print_at(22, 25, " Press  ENTER  to continue... ");
  // The answer is not used; the box is left when the prompt ends.
  ui::PromptField field{.row = 22, .column = 55, .length = 1, .type = 'A'};
  session.ui.run_prompt({&field, 1});
}

std::string failure_message(platform::FailureCode code) {
  switch (code) {
    case platform::kDeviceFault: return "DEVICE NOT READY ERROR!";
    case platform::kOutOfPaper: return "PRINTER ERROR DETECTED!";
    case platform::kFileNotFound: return "FILE NOT FOUND!";
    case platform::kDiskFull: return "DISK FULL ERROR!";
    default: return "ERROR  " + std::to_string(platform::number(code)) + " HAS OCCURRED!";
  }
}

void general_error_handling(Session& session, platform::FailureCode code) {
  session.video().clear();
  message_box(session, failure_message(code));
}

}  // namespace inv::data
