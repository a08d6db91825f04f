// Loading a screen image into video memory, and what the operator sees
// when an image cannot be loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "forms/form_rig.h"
#include "platform/video.h"

namespace inv::test {
namespace {

using namespace std::string_literals;

// An image file: the header, then the data bytes (as many as given, which
// need not be as many as the length field says).
std::string image_file(std::size_t length_field, const std::string& data, unsigned char signature = 0xFD) {
  std::string file;
  file += static_cast<char>(signature);
  file += "\x00\xB8\x00\x00"s;  // saved from B800:0000
  file += static_cast<char>(length_field & 0xFF);
  file += static_cast<char>((length_field >> 8) & 0xFF);
  return file + data;
}

// Cells of one character in one attribute.
std::string cells(std::size_t count, char character, unsigned char attribute) {
  std::string data;
  for (std::size_t i = 0; i < count; ++i) {
    data += character;
    data += static_cast<char>(attribute);
  }
  return data;
}

bool screen_is_blank(const platform::Video& video, int from_row = 1) {
  for (int row = from_row; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      if (video.char_at(row, column) != ' ' || video.attr_at(row, column) != 0x07) return false;
    }
  }
  return true;
}

TEST(ScreenImage, FullImageFillsTheScreen) {
  FormRig rig;
  rig.dir.write("FULL.SCR", image_file(4000, cells(2000, 'a', 0x1E) + "\x1A"));
  rig.engine.load_screen_image("FULL");
  EXPECT_EQ(rig.text_at(1, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(rig.text_at(25, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(rig.attr_at(25, 80), 0x1E);
}

TEST(ScreenImage, ShortImageFillsOnlyItsBytes) {
  FormRig rig;
  rig.machine.video().set_colors(4, 1);
  rig.machine.video().clear();
  // Four data bytes, then bytes past the length that must not be read.
  rig.dir.write("PART.SCR", image_file(4,
                                       "A\x1E"
                                       "B\x4F"
                                       "Z\x70"));
  rig.engine.load_screen_image("PART");
  EXPECT_EQ(rig.text_at(1, 1, 3), "AB ");
  EXPECT_EQ(rig.attr_at(1, 1), 0x1E);
  EXPECT_EQ(rig.attr_at(1, 2), 0x4F);
  EXPECT_EQ(rig.attr_at(1, 3), 0x07);
  EXPECT_TRUE(screen_is_blank(rig.video(), 2));  // cleared white on black first
}

TEST(ScreenImage, EmptyNameOnlyClears) {
  FormRig rig;
  rig.machine.video().write("something");
  rig.engine.load_screen_image("");
  EXPECT_TRUE(screen_is_blank(rig.video()));
}

// Any failure leaves a blank screen and one line at row 24.
TEST(ScreenImage, FailuresAreReportedOnRow24) {
  const struct {
    const char* what;
    std::string bytes;  // empty: no file at all
    std::string row_24;
    bool line_ended;
  } cases[] = {
      {"missing", "", " File TEST.SCR not found in current directory ", false},
      {"bad signature", image_file(2, "A\x07", 0xFE), "Error !!! 54 at line 120", true},
      {"no whole header", "\xFD\x00\xB8"s, "Error !!! 62 at line 110", true},
      {"data shorter than the length field", image_file(10, cells(3, 'A', 0x07)), "Error !!! 62 at line 130", true},
      {"length field past the screen and the data", image_file(0xFFFF, cells(2000, 'A', 0x07)),
       "Error !!! 62 at line 130", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FormRig rig;
    if (!c.bytes.empty()) rig.dir.write("TEST.SCR", c.bytes);
    rig.machine.video().set_colors(2, 3);
    rig.engine.load_screen_image("TEST");
    const std::string expected = c.row_24 + std::string(80 - c.row_24.size(), ' ');
    EXPECT_EQ(rig.text_at(24, 1, 80), expected);
    EXPECT_EQ(rig.attr_at(24, 1), 0x07);
    EXPECT_TRUE(screen_is_blank(rig.video(), 25));
    for (int row = 1; row < 24; ++row) EXPECT_EQ(rig.text_at(row, 1, 80), std::string(80, ' ')) << row;
    EXPECT_EQ(rig.video().cursor_row(), c.line_ended ? 25 : 24);
    EXPECT_EQ(rig.video().cursor_column(), c.line_ended ? 1 : static_cast<int>(c.row_24.size()) + 1);
  }
}

TEST(ScreenImage, UnreadableFileGivesItsFailureCode) {
  FormRig rig;
  // A directory in the image's place is there but cannot be read: access denied.
  std::filesystem::create_directory(rig.dir.path() + "/TEST.SCR");
  rig.engine.load_screen_image("TEST");
  EXPECT_EQ(rig.text_at(24, 1, 24), "Error !!! 75 at line 100");
}

// A length field larger than video memory, with the data to match: the
// screen takes what fits.
TEST(ScreenImage, LongerImageIsCutAtTheLastCell) {
  FormRig rig;
  rig.dir.write("LONG.SCR", image_file(4096, cells(2048, 'L', 0x2F)));
  rig.engine.load_screen_image("LONG");
  EXPECT_EQ(rig.text_at(24, 1, 80), std::string(80, 'L'));
  EXPECT_EQ(rig.text_at(25, 1, 80), std::string(80, 'L'));
  EXPECT_EQ(rig.attr_at(25, 80), 0x2F);
}

TEST(ScreenImage, MissingMenuImageStillRunsTheMenu) {
  FormRig rig;
  rig.backend.check([](const platform::Video& v) {
    const std::string message = " File PURMENU.SCR not found in current directory ";
    EXPECT_EQ(shown(v, 24, 1, static_cast<int>(message.size()) + 1), message + " ");
    EXPECT_EQ(shown(v, 18, 42, 2), " 0");
  });
  rig.backend.type("2");
  rig.backend.press(keys::kEnter);
  EXPECT_EQ(rig.engine.run_form(forms::kPurmenu), keys::kEnter);
  EXPECT_EQ(rig.bindings.integer(forms::kPurmenu, 1), 2);
}

TEST(ScreenImage, FormsLoadTheirImageOnEveryEntry) {
  FormRig rig;
  rig.dir.write("INVMAIN.SCR", image_file(6,
                                          "M\x07"
                                          "A\x07"
                                          "I\x07"));
  rig.backend.press(keys::kEsc);
  rig.backend.press(keys::kEsc);
  rig.engine.run_form(forms::kInvmain);
  rig.machine.video().locate(1, 1);
  rig.machine.video().write("xxx");
  rig.engine.run_form(forms::kInvmain);
  EXPECT_EQ(rig.text_at(1, 1, 3), "MAI");
  EXPECT_EQ(rig.engine.state().remembered_screen, forms::kInvmain);
}

}  // namespace
}  // namespace inv::test
