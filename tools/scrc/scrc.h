// The screen-image compiler's command line:
//   scrc compile SOURCE OUTPUT.SCR   writes the image a source describes
//   scrc dump FILE.SCR               prints any image back as a source
// Returns the exit status: 0 done, 1 bad input (the message, on `err`, says
// where and why), 2 a wrong command line.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "platform/files.h"

namespace inv::scrc {

int run_scrc(std::span<const std::string> arguments, platform::FileSystem& files, std::ostream& out, std::ostream& err);

}  // namespace inv::scrc
