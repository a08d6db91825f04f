// Start-up of the form engine: its key table, start values and the adapter.
#include <gtest/gtest.h>

#include "forms/form_rig.h"

namespace inv::test {
namespace {

// Looks at the engine before any form runs: which keys it counts as special, which video segment
// it picks for a video mode, and which values its state starts with. The last test spoils the
// state and the screen and then calls init_form_engine, so what it finds afterwards must come from
// that call.
TEST(FormEngineStart, KeyTableHoldsTheThirtyOneSpecialKeys) {
  FormRig rig;
  const platform::Key special[] = {keys::kEsc,      keys::kTab,     keys::kBackspace, keys::kHome,      keys::kEnd,
                                   keys::kDel,      keys::kIns,     keys::kShiftTab,  keys::kEnter,     keys::kPgDn,
                                   keys::kPgUp,     keys::kLeft,    keys::kRight,     keys::kUp,        keys::kDown,
                                   keys::kCtrlHome, keys::kCtrlEnd, keys::kCtrlLeft,  keys::kCtrlRight, keys::kCtrlPgUp,
                                   keys::kCtrlPgDn, keys::kF1,      keys::kF2,        keys::kF3,        keys::kF4,
                                   keys::kF5,       keys::kF6,      keys::kF7,        keys::kF8,        keys::kF9,
                                   keys::kF10};
  for (const auto& key : special) EXPECT_TRUE(rig.engine.is_special_key(key)) << testing::PrintToString(key);
  // Being an extended key is not enough to be special: kGreyPlus is one and is still ordinary. The
  // empty key, which is also the start value of last_key, must not match an entry either.
  const platform::Key ordinary[] = {
      "a", " ", ".", "\x01", std::string(1, '\0'), keys::kGreyPlus, keys::kKeypad5, platform::extended_key(133), ""};
  for (const auto& key : ordinary) EXPECT_FALSE(rig.engine.is_special_key(key)) << testing::PrintToString(key);
}

TEST(FormEngineStart, StartValuesAndAdapter) {
  const struct {
    int video_mode;
    std::uint16_t segment;
  } cases[] = {{7, 0xB000}, {3, 0xB800}, {2, 0xB800}};
  // Mode 7 is the monochrome text mode with its memory at 0xB000; the colour text modes use
  // 0xB800. Asking for the adapter again must agree with the segment already stored in the state.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video_mode);
    FormRig rig(data::screen_fields, c.video_mode);
    const forms::EngineState& state = rig.engine.state();
    EXPECT_EQ(state.video_segment, c.segment);
    EXPECT_EQ(rig.engine.detect_video_adapter(), c.segment);
    EXPECT_TRUE(state.last_key.empty());
    EXPECT_EQ(state.remembered_screen, 0);
    EXPECT_EQ(state.current_field, 1);
    EXPECT_FALSE(state.insert_mode);
    EXPECT_FALSE(state.error_flag);
    EXPECT_EQ(state.blank_line, std::string(79, ' '));
  }
}

TEST(FormEngineStart, StartUpClearsTheScreenAndResetsTheState) {
  FormRig rig;
  rig.engine.state().insert_mode = true;
  rig.engine.state().error_flag = true;
  rig.machine.video().write("left over");
  rig.engine.init_form_engine();
  EXPECT_FALSE(rig.engine.state().insert_mode);
  EXPECT_FALSE(rig.engine.state().error_flag);
  EXPECT_EQ(rig.text_at(1, 1, 80), std::string(80, ' '));
}

}  // namespace
}  // namespace inv::test
