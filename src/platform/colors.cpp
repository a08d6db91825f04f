#include "platform/colors.h"

namespace inv::platform {
namespace {

// Pairs exist for every foreground that differs from the background; a
// hidden cell borrows a pair of its background, as only the background shows.
int foreground_count(ColorDepth depth) { return depth == ColorDepth::kSixteen ? 16 : 8; }

int pair_number(int foreground, int background, ColorDepth depth) {
  const int index =
      background * (foreground_count(depth) - 1) + (foreground < background ? foreground : foreground - 1);
  return index + 1;
}

// Luminance of a PC colour in its usual palette (brown is dark yellow with
// half green), to tell light from dark on a monochrome terminal.
int luminance(int pc_color) {
  const int base = (pc_color & 8) ? 0x55 : 0;
  int red = base + ((pc_color & 4) ? 0xAA : 0);
  int green = base + ((pc_color & 2) ? 0xAA : 0);
  const int blue = base + ((pc_color & 1) ? 0xAA : 0);
  if (pc_color == 6) green = 0x55;
  return 299 * red + 587 * green + 114 * blue;
}

}  // namespace

ColorDepth color_depth(bool has_colors, int colors, int color_pairs) {
  if (!has_colors) return ColorDepth::kMonochrome;
  // Pair 0 is the terminal's own default and cannot be defined.
  const auto enough = [&](ColorDepth depth) {
    return colors >= foreground_count(depth) && color_pairs > 8 * (foreground_count(depth) - 1);
  };
  if (enough(ColorDepth::kSixteen)) return ColorDepth::kSixteen;
  if (enough(ColorDepth::kEight)) return ColorDepth::kEight;
  return ColorDepth::kMonochrome;
}

int ansi_color(int pc_color) {
  const int c = pc_color & 0x0F;
  return (c & 0x0A) | ((c & 1) << 2) | ((c & 4) >> 2);
}

CellStyle cell_style(std::uint8_t attribute, ColorDepth depth) {
  int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  CellStyle style;
  if (foreground == background) {
    style.hidden = true;
    if (depth != ColorDepth::kMonochrome) style.pair = pair_number(background ^ 7, background, depth);
    return style;
  }
  switch (depth) {
    case ColorDepth::kMonochrome:
      style.reverse = luminance(background) > luminance(foreground);
      style.bold = foreground >= 8;
      return style;
    case ColorDepth::kEight:
      style.bold = foreground >= 8;
      foreground &= 7;
      if (foreground == background) foreground = background == 7 ? 0 : 7;
      break;
    case ColorDepth::kSixteen: break;
  }
  style.pair = pair_number(foreground, background, depth);
  return style;
}

std::vector<ColorPair> color_pairs(ColorDepth depth) {
  std::vector<ColorPair> pairs;
  if (depth == ColorDepth::kMonochrome) return pairs;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foreground_count(depth); ++foreground) {
      if (foreground == background) continue;
      pairs.push_back({pair_number(foreground, background, depth), ansi_color(foreground), ansi_color(background)});
    }
  }
  return pairs;
}

}  // namespace inv::platform
