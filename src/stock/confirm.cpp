/*
 * Asks for a yes or no with a single key press and only reports the answer; the deletion itself is
 * left to the caller.
 */
#include "stock/confirm.h"

#include <cctype>

namespace inv::stock {

bool confirm_delete(data::Session& session, int row, double tone_ticks) {
  session.machine.tone(platform::tones::kAlertHz, tone_ticks);
  platform::Video& video = session.video();
  video.set_colors(6, 0);
  session.ui.print_at(row, 27, "DELETE THIS RECORD? (Y/N)  ");
  const platform::Key key = session.machine.read_key();
  // Extended keys and control characters have nothing to echo.
  if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32) video.write(key);
  // Enter, Esc and the extended keys all count as no.
  return key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == 'Y';
}

}  // namespace inv::stock
