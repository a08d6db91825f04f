// The message box and the messages of the general error handling.
#include "data/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "support/scenario.h"

namespace inv::data {
namespace {

namespace keys = platform::keys;
using platform::attribute;
using test::screen_text;

// Members are built in declaration order and torn down in reverse, so the order matters: files
// needs dir's path, program is built over backend and files, and session and video only refer to
// objects inside program.
class MessageBoxTest : public testing::Test {
 protected:
  test::WorkDir dir{{.data_files = false, .screens = false, .settings = false}};
  test::Keyboard backend;
  platform::DirectoryFiles files{dir.path()};
  app::Program program{backend, files};
  Session& session = program.session();
  platform::Video& video = session.video();
};

TEST_F(MessageBoxTest, DrawsTheFramedBoxWithTheMessageFilledToThirtyCharacters) {
  // What was under the box's two text lines is overwritten by them.
  for (int row = 21; row <= 22; ++row) session.ui.print_at(row, 20, std::string(40, '#'));
  // Colours that differ from the box's own, so the 7 on 0 checked below must come from the box and
  // not from what was set before it.
  video.set_colors(2, 0);
  bool checked = false;
  // The check is queued ahead of Enter and runs while message_box waits for a key, the only time
  // the open box can be looked at. The flag proves that it ran.
  backend.check([&](const platform::Video& v) {
    checked = true;
    EXPECT_EQ(screen_text(v, 20, 24, 33), "\xC9" + std::string(31, '\xCD') + "\xBB");
    // The box spans columns 24 to 56: a border, a blank, thirty characters of message in 26 to 55,
    // and a border. The 17 letters here are followed by 13 blanks.
    EXPECT_EQ(screen_text(v, 21, 24, 33), "\xBA RECORD NOT FOUND!             \xBA");
    EXPECT_EQ(screen_text(v, 22, 24, 33), "\xBA Press  ENTER  to continue...  \xBA");
    EXPECT_EQ(screen_text(v, 23, 24, 33), "\xC8" + std::string(31, '\xCD') + "\xBC");
    // The frame and texts in 7 on 0; the answer field in 0 on 7, cursor in it.
    EXPECT_EQ(v.attr_at(20, 24), attribute(7, 0));
    EXPECT_EQ(v.attr_at(21, 40), attribute(7, 0));
    EXPECT_EQ(v.attr_at(22, 55), attribute(0, 7));
    EXPECT_EQ(v.cursor_row(), 22);
    EXPECT_EQ(v.cursor_column(), 55);
    // Outside the box nothing changed.
    EXPECT_EQ(screen_text(v, 21, 20, 4), "####");
    // The 40 marks ran from column 20 to 59, so 20 to 23 and 57 to 59 must survive.
    EXPECT_EQ(screen_text(v, 21, 57, 3), "###");
  });
  backend.press(keys::kEnter);
  message_box(session, "RECORD NOT FOUND!");
  EXPECT_TRUE(checked);
  EXPECT_EQ(backend.keys_left(), 0u);
}

TEST_F(MessageBoxTest, LongMessageShowsOnlyItsFirstThirtyCharacters) {
  const std::string message = "THIS MESSAGE IS MUCH TOO LONG TO FIT IN THE BOX!";
  backend.press(keys::kEnter);
  message_box(session, message);
  EXPECT_EQ(screen_text(video, 21, 25, 31), " " + message.substr(0, 30));
  EXPECT_EQ(video.char_at(21, 56), 0xBA) << "the right border stays in place";
}

TEST_F(MessageBoxTest, BeepsWhenItOpensBeforeAnyKeyIsRead) {
  // Starts at -1, a count that cannot occur, so a check that never ran fails instead of passing by
  // chance.
  int beeps_when_asked = -1;
  backend.check([&](const platform::Video&) { beeps_when_asked = backend.beeps(); });
  backend.press(keys::kEnter);
  message_box(session, "FILE NOT FOUND!");
  EXPECT_EQ(beeps_when_asked, 1);
  EXPECT_EQ(backend.beeps(), 1);
}

TEST_F(MessageBoxTest, CharacterTypedFirstIsShownAndIgnored) {
  backend.type("x");
  // Queued between the two keys, so it sees the screen after the x was taken and before Enter
  // closes the box.
  backend.check([&](const platform::Video& v) { EXPECT_EQ(v.char_at(22, 55), 'x'); });
  backend.press(keys::kEnter);
  message_box(session, "RECORD NOT FOUND!");
  EXPECT_EQ(backend.keys_left(), 0u) << "Enter ends the box";
  EXPECT_EQ(video.colors(), attribute(7, 0));
}

TEST_F(MessageBoxTest, FunctionKeySwitchIsLeftAsItWas) {
  // Both states are tried, because a box that always left the switch at one fixed value would pass
  // with that value alone.
  for (bool enabled : {false, true}) {
    session.ui.function_keys_enabled = enabled;
    backend.press(keys::kEnter);
    message_box(session, "RECORD NOT FOUND!");
    EXPECT_EQ(session.ui.function_keys_enabled, enabled);
  }
}

struct FailureCase {
  int code;
  const char* message;
};

class FailureMessageTest : public MessageBoxTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureMessageTest, ClearsTheScreenAndShowsTheMessageInTheBox) {
  const FailureCase& c = GetParam();
  const auto code = static_cast<platform::FailureCode>(c.code);
  EXPECT_EQ(failure_message(code), c.message);

  session.ui.print_at(1, 1, "LEFT OVER FROM THE FEATURE");
  backend.press(keys::kEnter);
  general_error_handling(session, code);
  // A blank row 1 together with the message in row 21 shows the order: the screen is cleared first
  // and the box drawn after, or the box would be wiped too.
  EXPECT_EQ(video.row_text(1), std::string(80, ' '));
  EXPECT_EQ(screen_text(video, 21, 25, 31), " " + fit(c.message, 30));
  EXPECT_EQ(backend.keys_left(), 0u);
}

// Codes without a text of their own get the numbered message, with two blanks before the number
// whether it has two digits or three. The code also names the test, so no code may be listed
// twice.
INSTANTIATE_TEST_SUITE_P(
    Codes, FailureMessageTest,
    testing::Values(FailureCase{24, "ERROR  24 HAS OCCURRED!"}, FailureCase{25, "DEVICE NOT READY ERROR!"},
                    FailureCase{27, "PRINTER ERROR DETECTED!"}, FailureCase{53, "FILE NOT FOUND!"},
                    FailureCase{57, "ERROR  57 HAS OCCURRED!"}, FailureCase{61, "DISK FULL ERROR!"},
                    FailureCase{70, "ERROR  70 HAS OCCURRED!"}, FailureCase{75, "ERROR  75 HAS OCCURRED!"},
                    FailureCase{101, "ERROR  101 HAS OCCURRED!"}),
    [](const testing::TestParamInfo<FailureCase>& param_info) { return std::to_string(param_info.param.code); });

}  // namespace
}  // namespace inv::data
