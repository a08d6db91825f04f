/*
 * Converts between the bytes of a .SCR file and a ScreenImage. Data bytes are split at the end of
 * the screen: the first part lives in `cells`, the excess in `beyond`, and what follows the
 * announced length in `trailer`. encode_image joins the three again behind the header, so decoding
 * a file and encoding the result gives the same bytes.
 */
#include "scrc/screen_image.h"

#include <algorithm>

namespace inv::scrc {
namespace {

// Low byte first: B800h is written as 00 B8.
void put_word(std::string& out, std::uint16_t word) {
  out.push_back(static_cast<char>(word & 0xFF));
  out.push_back(static_cast<char>(word >> 8));
}

// The caller must have checked that `at` + 1 is inside the file. The unsigned casts keep bytes
// from 80h up from being sign-extended into the other half of the word.
std::uint16_t get_word(std::string_view file, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(file[at]) |
                                    (static_cast<unsigned char>(file[at + 1]) << 8));
}

}  // namespace

std::string hex_byte(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::array<std::uint8_t, platform::kVideoBytes> ScreenImage::blank_cells() {
  std::array<std::uint8_t, platform::kVideoBytes> cells{};
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = platform::attribute(7, 0);
  }
  return cells;
}

std::string encode_image(const ScreenImage& image) {
  std::string out;
  out.reserve(kHeaderBytes + image.length + image.trailer.size());
  out.push_back(static_cast<char>(kSignature));
  put_word(out, image.segment);
  put_word(out, image.offset);
  put_word(out, image.length);
  // A length under the screen size cuts `cells` short. Above it, `beyond` must hold exactly the
  // difference, or the header would disagree with the data; this is not checked here.
  const std::size_t on_screen = std::min<std::size_t>(image.length, image.cells.size());
  out.append(reinterpret_cast<const char*>(image.cells.data()), on_screen);
  out.append(image.beyond);
  out.append(image.trailer);
  return out;
}

ScreenImage decode_image(std::string_view file) {
  if (file.size() < kHeaderBytes) {
    throw ScreenError("short file: " + std::to_string(file.size()) + " bytes, a screen image starts with a " +
                      std::to_string(kHeaderBytes) + "-byte header");
  }
  const auto signature = static_cast<unsigned char>(file[0]);
  if (signature != kSignature) {
    throw ScreenError("bad signature " + hex_byte(signature) + "h: a screen image starts with " + hex_byte(kSignature) +
                      "h");
  }
  ScreenImage image;
  image.segment = get_word(file, 1);
  image.offset = get_word(file, 3);
  image.length = get_word(file, 5);
  const std::string_view data = file.substr(kHeaderBytes);
  if (data.size() < image.length) {
    throw ScreenError("short file: the header announces " + std::to_string(image.length) +
                      " data bytes, the file holds " + std::to_string(data.size()));
  }
  const std::size_t on_screen = std::min<std::size_t>(image.length, image.cells.size());
  // With length 5000, 4000 bytes go to `cells` and 1000 to `beyond`. With length 2000, the
  // remaining cells keep their blank default.
  std::copy_n(reinterpret_cast<const std::uint8_t*>(data.data()), on_screen, image.cells.begin());
  image.beyond = std::string(data.substr(on_screen, image.length - on_screen));
  image.trailer = std::string(data.substr(image.length));
  return image;
}

}  // namespace inv::scrc
