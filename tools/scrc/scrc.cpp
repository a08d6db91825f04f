/*
 * Checks the command line, then either parses a source and writes the encoded image, or decodes an
 * image and prints it as a source. Files are reached through the FileSystem passed in, and
 * failures to read, parse, decode or write become a ScreenError, so one handler prints the message
 * and returns 1. Input is fully converted before output starts, so bad input leaves the target
 * file and `out` untouched.
 */
#include "scrc/scrc.h"

#include "platform/failure.h"
#include "scrc/screen_image.h"
#include "scrc/screen_source.h"

namespace inv::scrc {
namespace {

constexpr std::string_view kUsage =
    "usage: scrc compile SOURCE OUTPUT.SCR\n"
    "       scrc dump FILE.SCR\n";

std::string failure_text(platform::FailureCode code) {
  switch (code) {
    case platform::kFileNotFound: return "no such file";
    case platform::kPathNotFound: return "no such directory";
    case platform::kAccessDenied: return "access denied";
    case platform::kDiskFull: return "disk full";
    case platform::kWriteProtected: return "write-protected";
    default: return "input/output error (failure " + std::to_string(platform::number(code)) + ")";
  }
}

std::string read_file(platform::FileSystem& files, const std::string& name) {
  platform::FileRead read = files.read(name);
  if (read.failure != 0) throw ScreenError(name + ": cannot read: " + failure_text(read.failure));
  return std::move(read.bytes);
}

}  // namespace

int run_scrc(std::span<const std::string> arguments, platform::FileSystem& files, std::ostream& out,
             std::ostream& err) {
  const bool compile = arguments.size() == 3 && arguments[0] == "compile";
  const bool dump = arguments.size() == 2 && arguments[0] == "dump";
  if (!compile && !dump) {
    err << kUsage;
    return 2;
  }
  try {
    if (compile) {
      const ScreenImage image = parse_source(read_file(files, arguments[1]), arguments[1]);
      try {
        // replace reports trouble by throwing, unlike read, which returns a failure code;
        // rethrowing as ScreenError adds the output name and reaches the handler below.
        files.replace(arguments[2], encode_image(image));
      } catch (const platform::Failure& failure) {
        throw ScreenError(arguments[2] + ": cannot write: " + failure_text(failure.code()));
      }
    } else {
      const std::string file = read_file(files, arguments[1]);
      ScreenImage image;
      try {
        // decode_image sees only bytes, so its messages get the file name here; parse_source is
        // given the name and adds it itself.
        image = decode_image(file);
      } catch (const ScreenError& error) {
        throw ScreenError(arguments[1] + ": " + error.what());
      }
      out << write_source(image);
    }
  } catch (const ScreenError& error) {
    err << "scrc: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace inv::scrc
