// A form engine on the scripted machine for the form tests: bound values
// held by the test, a temporary directory for screen images, and helpers
// to read the screen back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "data/screens.h"
#include "forms/bindings.h"
#include "forms/engine.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/scripted.h"
#include "support/keyboard.h"

namespace inv::test {

namespace keys = platform::keys;

// One bound value per field of every screen, of the kind its type asks for:
// a text for text and date fields, a 16-bit integer for "I", a double else.
class FakeBindings : public forms::Bindings {
 public:
  explicit FakeBindings(forms::FieldTable table);

  forms::BoundItem bound_item(int screen, int field) override;
  void preset(int screen) override;

  std::string& text(int screen, int field) { return std::get<std::string>(value(screen, field)); }
  double& number(int screen, int field) { return std::get<double>(value(screen, field)); }
  std::int16_t& integer(int screen, int field) { return std::get<std::int16_t>(value(screen, field)); }

  // Runs on every preset, after it is counted.
  std::function<void(int screen)> on_preset;
  int presets(int screen) const;

 private:
  using Value = std::variant<std::string, double, std::int16_t>;
  Value& value(int screen, int field);

  std::map<std::pair<int, int>, Value> values_;
  std::map<int, int> presets_;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  void write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

struct FormRig {
  explicit FormRig(forms::FieldTable table = data::screen_fields, int video_mode = 3);

  // The characters shown from a cell on.
  std::string text_at(int row, int column, int length) const;
  std::uint8_t attr_at(int row, int column) const { return machine.video().attr_at(row, column); }
  const platform::Video& video() const { return machine.video(); }
  // Every tone of one frequency, in order.
  std::vector<platform::Tone> tones_of(int frequency_hz) const;

  TempDir dir;
  Keyboard backend;
  platform::DirectoryFiles files;
  platform::Machine machine;
  FakeBindings bindings;
  forms::FormEngine engine;
};

// The text shown from a cell on, as a script check sees it.
std::string shown(const platform::Video& video, int row, int column, int length);

}  // namespace inv::test
