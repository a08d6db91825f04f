/*
 * Queues keys and checks in a scripted backend, then plays the program's part by polling with
 * key_waiting and taking keys with read_key. How a key was queued decides when a poll sees it:
 * typed ahead at once, late ones after a number of polls, pressed ones not at all until they are
 * read. Checks stand in the same queue and run when a read passes them.
 */
#include "platform/scripted.h"

#include <gtest/gtest.h>

namespace inv::platform {
namespace {

TEST(ScriptedBackend, KeyIsWaitingOnlyOnceTheProgramAsksForIt) {
  ScriptedBackend backend;
  Video video;
  backend.press(keys::kEnter);
  EXPECT_FALSE(backend.key_waiting(video));
  EXPECT_FALSE(backend.key_waiting(video));
  EXPECT_EQ(backend.read_key(video), keys::kEnter);
  EXPECT_EQ(backend.reads(), 1);
  // A read past the end throws and does not wait, so a program that asks for more keys than
  // planned cannot hang the test.
  EXPECT_THROW(backend.read_key(video), ScriptEnded);
}

TEST(ScriptedBackend, TypedAheadAndLateKeys) {
  ScriptedBackend backend;
  Video video;
  backend.type_ahead("a");
  // Polls count for this key only once it is first in the queue. The two polls that see "a" do not
  // count; after "a" is read, two polls say no and the third says yes.
  backend.arrive_after_polls("C", 2);
  backend.press("z");
  EXPECT_TRUE(backend.key_waiting(video));
  EXPECT_TRUE(backend.key_waiting(video)) << "a poll does not take the key";
  EXPECT_EQ(backend.read_key(video), "a");
  EXPECT_FALSE(backend.key_waiting(video));
  EXPECT_FALSE(backend.key_waiting(video));
  EXPECT_TRUE(backend.key_waiting(video));
  EXPECT_EQ(backend.read_key(video), "C");
  EXPECT_FALSE(backend.key_waiting(video));
  EXPECT_EQ(backend.keys_left(), 1u);
}

TEST(ScriptedBackend, DiscardingWaitingKeysStopsAtTheFirstNotYetTyped) {
  ScriptedBackend backend;
  Video video;
  backend.type_ahead("1");
  backend.type_ahead("2");
  // A pressed key does not show in a poll, so it ends the loop below. If it did show, the loop
  // would throw it away with the others.
  backend.press("3");
  while (backend.key_waiting(video)) backend.read_key(video);
  EXPECT_EQ(backend.read_key(video), "3");
}

TEST(ScriptedBackend, ChecksRunWhenTheirPlaceInTheScriptIsReached) {
  ScriptedBackend backend;
  Video video;
  int seen = 0;
  backend.type("A");
  backend.check([&](const Video& v) {
    ++seen;
    EXPECT_EQ(v.char_at(1, 1), 'X');
  });
  backend.press(keys::kEsc);
  EXPECT_EQ(backend.keys_left(), 2u);
  EXPECT_EQ(backend.read_key(video), "A");
  // The check was queued after "A", but reading "A" does not run it. It runs at the start of the
  // next read, when the program has had time to draw its answer to that key.
  EXPECT_EQ(seen, 0);
  EXPECT_FALSE(backend.key_waiting(video)) << "a check is no key";
  video.put(1, 1, 'X', 0x07);
  EXPECT_EQ(backend.read_key(video), keys::kEsc);
  EXPECT_EQ(seen, 1);
}

TEST(ScriptedBackend, WhatIsLeftNamesEachKeyAndWhereEachCheckWasQueued) {
  ScriptedBackend backend;
  Video video;
  backend.type("a");
  backend.type("Z ");
  // The check must stay on the line directly below this one, since its expected place is worked
  // out from here.
  const int check_line = __LINE__ + 1;
  backend.check([](const Video&) {});
  for (const Key& key : {keys::kEnter, keys::kF10, keys::kCtrlEnd, keys::kCtrlD, keys::kCtrlPgUp}) backend.press(key);
  EXPECT_EQ(backend.read_key(video), "a");
  // Two characters came from "Z " and five keys from the loop, which makes 7; the check is counted
  // apart.
  EXPECT_EQ(backend.keys_left(), 7u);
  EXPECT_EQ(backend.checks_left(), 1u);
  EXPECT_EQ(backend.left_over(), "Z <Space> [check at scripted_test.cpp:" + std::to_string(check_line) +
                                     "] <Enter> <F10> <Ctrl-End> <Ctrl-D> <scan 132>");
  while (backend.keys_left() > 0) backend.read_key(video);
  EXPECT_EQ(backend.left_over(), "");
}

TEST(ScriptedBackend, TonesAndBeepsAreRecordedInOrder) {
  ScriptedBackend backend("01-02-2027", 7);
  backend.tone(500, 1.0);
  backend.beep();
  backend.tone(1300, 0.1);
  // A beep is recorded as a tone too, 800 for 1.0, in its place between the others.
  EXPECT_EQ(backend.tones(), (std::vector<Tone>{{500, 1.0}, {800, 1.0}, {1300, 0.1}}));
  EXPECT_EQ(backend.beeps(), 1);
  backend.clear_tones();
  EXPECT_TRUE(backend.tones().empty());
  // Clearing the tones sets the count of beeps back as well.
  EXPECT_EQ(backend.beeps(), 0);
  EXPECT_EQ(backend.today(), "01-02-2027");
  EXPECT_EQ(backend.video_mode(), 7);
  EXPECT_FALSE(backend.ended());
  backend.program_ended(Video{});
  EXPECT_TRUE(backend.ended());
}

}  // namespace
}  // namespace inv::platform
