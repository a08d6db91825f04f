// The screen-image loader on any file contents: a sound image lands in video
// memory byte for byte, anything else leaves its message on row 24, and the
// form over it still runs: the main menu takes a choice typed on it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "forms/engine.h"
#include "memory_files.h"
#include "platform/keys.h"
#include "platform/scripted.h"
#include "require.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace inv;
  const std::string image(reinterpret_cast<const char*>(data), size);
  fuzz::MemoryFiles files;
  files.files["INVMAIN.SCR"] = image;
  platform::ScriptedBackend backend;
  app::Program program(backend, files);
  data::Session& session = program.session();
  session.forms.init_form_engine();

  session.forms.load_screen_image("INVMAIN");
  const platform::Video& video = session.machine.video();
  const bool sound = size >= 7 && data[0] == 0xFD && size - 7 >= (data[5] | std::size_t{data[6]} << 8);
  if (sound) {
    const std::size_t length = std::min<std::size_t>(data[5] | std::size_t{data[6]} << 8, platform::kVideoBytes);
    for (std::size_t i = 0; i < platform::kVideoBytes; ++i) {
      // Cells past the image stay cleared: blanks, white on black.
      const std::uint8_t expected = i < length ? data[7 + i] : (i % 2 == 0 ? ' ' : 0x07);
      FUZZ_REQUIRE(video.memory()[i] == expected);
    }
  } else {
    FUZZ_REQUIRE(video.row_text(24).starts_with("Error !!! "));
  }

  backend.type("5");
  backend.press(platform::keys::kEnter);
  const platform::Key last = session.forms.run_form(forms::kInvmain);
  FUZZ_REQUIRE(last == platform::keys::kEnter);
  FUZZ_REQUIRE(session.values.menu_choice == 5);
  return 0;
}
