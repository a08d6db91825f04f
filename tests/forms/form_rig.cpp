/*
 * Gives the form tests an engine they can drive without the real program. FakeBindings builds one
 * typed value per field from the field table and lends the engine pointers to them, so a test and
 * the form work on the same storage. TempDir supplies the folder that screen images are read from
 * and removes it afterwards. FormRig joins these to a scripted keyboard, and its readers turn
 * screen cells and recorded tones into values a test can compare.
 */
#include "forms/form_rig.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace inv::test {

FakeBindings::FakeBindings(forms::FieldTable table) {
  // Fields are numbered from 1 in table order, starting again on each screen.
  for (int screen = forms::kFirstScreen; screen <= forms::kLastScreen; ++screen) {
    int field = 1;
    for (const forms::FieldDef& def : table(screen)) {
      Value initial;
      // 'I' is tested before the number types, so such a field holds an int16_t. The kind set here
      // must match the accessor used later: std::get throws on another one.
      if (def.type == 'I') {
        initial = std::int16_t{0};
      } else if (forms::is_number_type(def.type)) {
        initial = 0.0;
      } else {
        initial = std::string();
      }
      values_[{screen, field++}] = initial;
    }
  }
}

FakeBindings::Value& FakeBindings::value(int screen, int field) {
  auto found = values_.find({screen, field});
  if (found == values_.end()) {
    throw std::out_of_range("no field " + std::to_string(field) + " on screen " + std::to_string(screen));
  }
  return found->second;
}

forms::BoundItem FakeBindings::bound_item(int screen, int field) {
  // Taking the held value by reference yields a pointer into the map itself. It stays valid
  // because no entry is added or removed after construction.
  return std::visit([](auto& held) -> forms::BoundItem { return &held; }, value(screen, field));
}

void FakeBindings::preset(int screen) {
  ++presets_[screen];
  if (on_preset) on_preset(screen);
}

int FakeBindings::presets(int screen) const {
  auto found = presets_.find(screen);
  return found == presets_.end() ? 0 : found->second;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "forms-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the path can be copied only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ + "/" + std::string(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FormRig::FormRig(forms::FieldTable table, int video_mode)
    : backend("12-20-2026", video_mode),
      files(dir.path()),
      machine(backend, files),
      bindings(table),
      engine(machine, bindings, table) {
  engine.init_form_engine();
}

std::string shown(const platform::Video& video, int row, int column, int length) {
  // Columns count from 1 and string positions from 0.
  return video.row_text(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
}

std::string FormRig::text_at(int row, int column, int length) const { return shown(video(), row, column, length); }

std::vector<platform::Tone> FormRig::tones_of(int frequency_hz) const {
  std::vector<platform::Tone> found;
  for (const platform::Tone& tone : backend.tones()) {
    if (tone.frequency_hz == frequency_hz) found.push_back(tone);
  }
  return found;
}

}  // namespace inv::test
