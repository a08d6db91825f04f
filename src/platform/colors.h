// How a video attribute byte is shown on a terminal with no colours, with 8,
// or with 16 or more. Pure: the terminal backend asks it for every cell it
// draws, and defines the colour pairs it lists once at start.
//
// The attribute holds the foreground in its low four bits and the background
// in bits 4-6. Bit 7 (blink on the PC) is ignored: backgrounds are the eight
// dark colours, as on a PC in its default blinking mode, and nothing blinks.
#pragma once

#include <cstdint>
#include <vector>

namespace inv::platform {

enum class ColorDepth {
  kMonochrome,  // no colours: normal, bold and reverse video only
  kEight,       // eight colours: bright foregrounds are drawn bold
  kSixteen,     // sixteen colours or more: every PC colour directly
};

// The depth a terminal can show: 16 colours when it has them and enough
// colour pairs for every foreground on every background, else 8, else none.
ColorDepth color_depth(bool has_colors, int colors, int color_pairs);

// The ANSI colour number of a PC colour (0-15). The PC counts blue as 1 and
// red as 4, ANSI the other way round; bright colours are 8-15 in both.
int ansi_color(int pc_color);

struct CellStyle {
  int pair = 0;  // colour pair number; 0 on a monochrome terminal
  bool bold = false;
  bool reverse = false;
  bool hidden = false;  // foreground equals background: drawn as a blank
  bool operator==(const CellStyle&) const = default;
};

// The style of a cell with this attribute. On 8 colours a bright foreground
// is its dark colour in bold; a bright colour on its own dark colour cannot
// be told apart there and is drawn light grey (black on grey) in bold. On a
// monochrome terminal a background lighter than the foreground is reverse
// video and a bright foreground is bold.
CellStyle cell_style(std::uint8_t attribute, ColorDepth depth);

struct ColorPair {
  int number;
  int foreground;  // ANSI colour numbers
  int background;
  bool operator==(const ColorPair&) const = default;
};

// Every colour pair cell_style() can name at this depth; none on monochrome.
std::vector<ColorPair> color_pairs(ColorDepth depth);

}  // namespace inv::platform
