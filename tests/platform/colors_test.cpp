/*
 * Checks how a PC text attribute byte becomes a terminal cell style. The terminal's colour and
 * pair counts select a depth, the depth selects a table of colour pairs, and a style points into
 * that table by number while its flags carry what the pair cannot show. The tests follow that
 * order, and the two colour depths are run through all 256 attribute values.
 */
#include "platform/colors.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace inv::platform {
namespace {

TEST(Colors, PcColoursSwapRedAndBlueAgainstAnsi) {
  // Bits 0 and 2 trade places while bits 1 and 3 stay: PC 3 (0011) becomes 6 (0110), and 9 (1001)
  // becomes 12 (1100).
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_color(pc), expected[pc]) << pc;
}

TEST(Colors, DepthFollowsColoursAndPairs) {
  // Both counts matter. Eight backgrounds with seven differing foregrounds need 56 pairs, and
  // number 0 is not used for them, so 57 is the least that gives kEight. With fifteen differing
  // foregrounds the sum is 120 + 1 = 121, and a 256-colour terminal with 120 pairs drops to
  // kEight.
  const struct {
    bool has_colors;
    int colors;
    int pairs;
    ColorDepth depth;
  } cases[] = {
      {false, 0, 0, ColorDepth::kMonochrome}, {false, 256, 65536, ColorDepth::kMonochrome},
      {true, 8, 64, ColorDepth::kEight},      {true, 8, 32, ColorDepth::kMonochrome},
      {true, 16, 64, ColorDepth::kEight},     {true, 16, 256, ColorDepth::kSixteen},
      {true, 88, 7744, ColorDepth::kSixteen}, {true, 256, 65536, ColorDepth::kSixteen},
      {true, 256, 120, ColorDepth::kEight},   {true, 256, 121, ColorDepth::kSixteen},
      {true, 8, 56, ColorDepth::kMonochrome}, {true, 8, 57, ColorDepth::kEight},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(color_depth(c.has_colors, c.colors, c.pairs), c.depth) << c.colors << " colours, " << c.pairs;
  }
}

// The pairs a depth defines fit the terminals color_depth() chose it for:
// numbers 1 to the pair count, each defined once.
TEST(Colors, PairsFitTheTerminalsThatGetThem) {
  const struct {
    ColorDepth depth;
    int pairs_available;
  } cases[] = {{ColorDepth::kEight, 57}, {ColorDepth::kSixteen, 121}};
  for (const auto& [depth, available] : cases) {
    std::set<int> numbers;
    for (const auto& pair : color_pairs(depth)) {
      EXPECT_GT(pair.number, 0);
      // The count includes number 0, so the highest usable number is one below it.
      EXPECT_LT(pair.number, available);
      EXPECT_TRUE(numbers.insert(pair.number).second) << pair.number;
      EXPECT_NE(pair.foreground, pair.background);
    }
  }
  EXPECT_TRUE(color_pairs(ColorDepth::kMonochrome).empty());
}

std::map<int, ColorPair> pairs_by_number(ColorDepth depth) {
  std::map<int, ColorPair> by_number;
  // The pairs are stored by value, and emplace would keep the first of two with the same number.
  for (const auto& pair : color_pairs(depth)) by_number.emplace(pair.number, pair);
  return by_number;
}

TEST(Colors, SixteenColoursShowEveryAttributeDirectly) {
  const auto pairs = pairs_by_number(ColorDepth::kSixteen);
  for (int attr = 0; attr < 256; ++attr) {
    SCOPED_TRACE(attr);
    const int foreground = attr & 15;
    // The mask leaves out bit 7: 0x9E is foreground 14 on background 1, the same as 0x1E.
    const int background = (attr >> 4) & 7;
    const CellStyle style = cell_style(static_cast<std::uint8_t>(attr), ColorDepth::kSixteen);
    EXPECT_FALSE(style.bold);
    EXPECT_FALSE(style.reverse);
    EXPECT_EQ(style.hidden, foreground == background);
    ASSERT_TRUE(pairs.contains(style.pair));
    EXPECT_EQ(pairs.at(style.pair).background, ansi_color(background));
    // No pair has equal colours, so a hidden cell can match its background alone.
    if (!style.hidden) {
      EXPECT_EQ(pairs.at(style.pair).foreground, ansi_color(foreground));
    }
  }
}

TEST(Colors, EightColoursDrawBrightForegroundsBold) {
  const auto pairs = pairs_by_number(ColorDepth::kEight);
  for (int attr = 0; attr < 256; ++attr) {
    SCOPED_TRACE(attr);
    const int foreground = attr & 15;
    const int background = (attr >> 4) & 7;
    const CellStyle style = cell_style(static_cast<std::uint8_t>(attr), ColorDepth::kEight);
    ASSERT_TRUE(pairs.contains(style.pair));
    EXPECT_EQ(pairs.at(style.pair).background, ansi_color(background));
    if (style.hidden) {
      EXPECT_EQ(foreground, background);
      continue;
    }
    EXPECT_FALSE(style.reverse);
    EXPECT_EQ(style.bold, foreground >= 8);
    // Bright 9 on 1 has the dark half 1 on 1, for which no pair exists; the next test covers such
    // substitutes.
    if ((foreground & 7) != background) {
      EXPECT_EQ(pairs.at(style.pair).foreground, ansi_color(foreground & 7));
    }
  }
}

TEST(Colors, EightColoursKeepABrightColourOnItsDarkOneReadable) {
  const auto pairs = pairs_by_number(ColorDepth::kEight);
  const struct {
    std::uint8_t attr;
    // Colour 7 stands in, except on background 7, where it would vanish and 0 is used.
    int foreground;  // ANSI colour drawn
  } cases[] = {{0x08, 7}, {0x6E, 7}, {0x19, 7}, {0x7F, 0}};
  for (const auto& [attr, foreground] : cases) {
    const CellStyle style = cell_style(attr, ColorDepth::kEight);
    EXPECT_FALSE(style.hidden) << int(attr);
    EXPECT_TRUE(style.bold) << int(attr);
    EXPECT_EQ(pairs.at(style.pair).foreground, foreground) << int(attr);
  }
}

TEST(Colors, MonochromeUsesReverseForLightBackgrounds) {
  // Pair 0 serves throughout. A bright foreground takes precedence over a light background: 0x30
  // is reversed, but 0x3F is bold without reverse. Equal colours are hidden even on a light
  // background, as 0x77 shows.
  const struct {
    std::uint8_t attr;
    CellStyle style;
  } cases[] = {
      {0x07, {0, false, false, false}}, {0x0F, {0, true, false, false}},  {0x70, {0, false, true, false}},
      {0x30, {0, false, true, false}},  {0x20, {0, false, true, false}},  {0x1F, {0, true, false, false}},
      {0x3F, {0, true, false, false}},  {0x71, {0, false, true, false}},  {0x00, {0, false, false, true}},
      {0x77, {0, false, false, true}},  {0x17, {0, false, false, false}}, {0x4E, {0, true, false, false}},
  };
  for (const auto& [attr, style] : cases) EXPECT_EQ(cell_style(attr, ColorDepth::kMonochrome), style) << int(attr);
}

TEST(Colors, BlinkBitIsIgnored) {
  for (ColorDepth depth : {ColorDepth::kMonochrome, ColorDepth::kEight, ColorDepth::kSixteen}) {
    // Stopping at 127 keeps bit 7 clear in the second call, so each attribute is compared with its
    // blinking twin, such as 0x07 with 0x87.
    for (int attr = 0; attr < 128; ++attr) {
      EXPECT_EQ(cell_style(static_cast<std::uint8_t>(attr | 0x80), depth),
                cell_style(static_cast<std::uint8_t>(attr), depth))
          << attr;
    }
  }
}

}  // namespace
}  // namespace inv::platform
