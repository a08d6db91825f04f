// The readable source of a screen image (described in screens/README.md):
// directives, a block of 25 text rows in UTF-8 whose characters are code
// page 437 glyphs, and a block of 25 rows of colour symbols explained by
// `colour` lines. parse_source turns a source into an image; write_source
// turns any image back into a source that parses to the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "scrc/screen_image.h"

namespace inv::scrc {

// Reads a source. Throws ScreenError with a message that starts with
// "FILE:LINE:" (and the column where one helps).
ScreenImage parse_source(std::string_view text, std::string_view file_name);
// Writes an image as a source; parse_source(write_source(x)) encodes to the
// same file as x.
std::string write_source(const ScreenImage& image);

}  // namespace inv::scrc
