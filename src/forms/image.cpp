/*
 * Loads a screen image from a .SCR file straight into video memory. The seven-byte header must
 * start with the signature and carries the length of the data that follows. Each check depends on
 * the one before it, and the first to fail is kept in one value, which is reported on a cleared
 * screen rather than thrown.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "forms/engine.h"
#include "platform/failure.h"

namespace inv::forms {
namespace {

constexpr unsigned char kSignature = 0xFD;
constexpr std::size_t kHeaderSize = 7;

// Where a load failed, printed after " at line ".
enum LoadStep : int { kReadingFile = 100, kReadingHeader = 110, kCheckingSignature = 120, kReadingData = 130 };

struct LoadFailure {
  platform::FailureCode code;
  int step;
};

}  // namespace

void FormEngine::load_screen_image(std::string_view name) {
  platform::Video& video = machine_.video();
  // Done before the name is looked at, so an empty name still leaves a cleared screen.
  video.clear(7, state_.background_color);
  if (name.empty()) return;
  detect_video_adapter();

  const std::string file_name = std::string(name) + ".SCR";
  const platform::FileRead file = machine_.files().read(file_name);
  std::optional<LoadFailure> failure;
  if (file.failure != 0) {
    failure = LoadFailure{file.failure, kReadingFile};
  } else if (file.bytes.size() < kHeaderSize) {
    failure = LoadFailure{platform::kShortFile, kReadingHeader};
  } else if (static_cast<unsigned char>(file.bytes[0]) != kSignature) {
    failure = LoadFailure{platform::kBadFileFormat, kCheckingSignature};
  } else {
    // The low byte comes first: 0xA0 0x0F means 4000. The casts keep bytes above 0x7F from turning
    // negative where char is signed.
    const std::size_t length = static_cast<unsigned char>(file.bytes[5]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(file.bytes[6])) << 8;
    // The subtraction cannot wrap, because shorter files were turned away above.
    if (file.bytes.size() - kHeaderSize < length) {
      failure = LoadFailure{platform::kShortFile, kReadingData};
    } else {
      // Whatever lies past the 80 x 25 cells has no place on the screen.
      const auto data = file.bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderSize);
      // The smaller count keeps the copy within video memory; shorter data leaves the remaining
      // cells cleared.
      std::copy_n(data, std::min(length, platform::kVideoBytes), video.memory().begin());
    }
  }
  if (!failure) return;

  video.clear(7, 0);
  video.locate(24, 1);
  if (failure->code == platform::kFileNotFound) {
    video.write(" File " + file_name + " not found in current directory ");
  } else {
    video.write("Error !!! " + std::to_string(platform::number(failure->code)) + " at line " +
                std::to_string(failure->step));
    video.new_line();
  }
}

}  // namespace inv::forms
