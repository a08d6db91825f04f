/*
 * Draws lines of code page 437 text on PDF pages with cairo and hands the PDF's bytes to a
 * caller's sink. The constructor finds the font, looks up a glyph for each byte value, works out
 * the page grid and opens a PDF surface that streams through Impl::write. Lines then land on grid
 * rows, with a page shown when the next line or report needs a fresh one. An exception from the
 * sink is held in Impl while cairo's C code unwinds, and comes out of finish(), which has to be
 * called for a complete PDF.
 */
#include "pdf_document.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

#include "platform/cp437.h"

namespace inv::invprint {
namespace {

constexpr double kMargin = 36;  // half an inch, in points
constexpr int kColumns = 80;
constexpr int kLines = 66;
// Glyph indices are not negative, so -1 cannot be mistaken for one.
constexpr int kBlank = -1;
// Metrics are read at this size and scaled, so that no rounding of a small
// size creeps in.
constexpr double kMetricsSize = 1000;

// The font as fontconfig finds it, refused when fontconfig would put another
// in its place: a substitute could lack the box and line glyphs.
cairo_font_face_t* load_font() {
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:style=Book"));
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  // Will point into `found`, which owns the string, so the comparison has to come before the
  // pattern is destroyed.
  FcChar8* family = nullptr;
  const bool ours = found != nullptr && FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch &&
                    std::string_view(reinterpret_cast<const char*>(family)) == kFontFamily;
  if (!ours) {
    if (found != nullptr) FcPatternDestroy(found);
    throw std::runtime_error(std::string("the font ") + kFontFamily +
                             " is not installed (Debian package fonts-dejavu-core)");
  }
  // The face keeps what it needs of the pattern, so the pattern can go at once. The caller owns
  // the face.
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(found);
  FcPatternDestroy(found);
  return face;
}

// Unhinted outlines at exact sizes: a PDF is drawn at whatever size it is shown.
cairo_font_options_t* exact_font_options() {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  return options;
}

// The font's glyph for each code page 437 byte, and its metrics per point.
struct FontTable {
  std::array<int, 256> glyph{};  // kBlank where nothing is drawn
  double advance = 0, ascent = 0, descent = 0;
};

// Looks the glyphs up once for the whole document, so that draw() needs just a table access for
// each byte. Distances come back for size 1000 and are divided by it: an advance of 602 becomes
// 0.602 for each point of font size.
FontTable read_font_table(cairo_font_face_t* face, const cairo_font_options_t* options) {
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, kMetricsSize, kMetricsSize);
  cairo_matrix_init_identity(&identity);
  cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &identity, options);
  FontTable table;
  std::string missing;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view text = platform::cp437_glyph(static_cast<std::uint8_t>(byte));
    table.glyph[byte] = kBlank;
    if (text == " ") continue;
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
        font, 0, 0, text.data(), static_cast<int>(text.size()), &glyphs, &count, nullptr, nullptr, nullptr);
    // Index 0 is a font's own "missing glyph" box, so it counts as not found. Exactly one glyph is
    // required because the table has room for one, and draw() ties one glyph to each byte.
    if (status == CAIRO_STATUS_SUCCESS && count == 1 && glyphs[0].index != 0) {
      table.glyph[byte] = static_cast<int>(glyphs[0].index);
    } else if (missing.empty()) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X",
                    static_cast<unsigned>(platform::cp437_code_point(static_cast<std::uint8_t>(byte))));
      missing = code;
    }
    cairo_glyph_free(glyphs);
  }
  cairo_text_extents_t digit;
  cairo_scaled_font_text_extents(font, "0", &digit);
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(font, &extents);
  const cairo_status_t status = cairo_scaled_font_status(font);
  cairo_scaled_font_destroy(font);
  // A font in an error state fails the lookups as well, so its status is reported ahead of a
  // missing glyph. Both throws wait until the scaled font is destroyed, which keeps it from
  // leaking.
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
  if (!missing.empty()) throw std::runtime_error(std::string(kFontFamily) + " has no glyph for " + missing);
  table.advance = digit.x_advance / kMetricsSize;
  table.ascent = extents.ascent / kMetricsSize;
  table.descent = extents.descent / kMetricsSize;
  return table;
}

}  // namespace

PageSize page_size(Paper paper) {
  switch (paper) {
    case Paper::kLetter: return {612, 792};
    case Paper::kA4: break;
  }
  // A4 is 210 by 297 mm; through 25.4 mm and 72 points to the inch that is about 595.28 by 841.89
  // points.
  return {210 / 25.4 * 72, 297 / 25.4 * 72};
}

// Owns the cairo objects. The pointers start as null so that the destructor also works when the
// constructor throws halfway, for instance because the font is missing.
struct PdfDocument::Impl {
  Sink sink;
  std::exception_ptr failure;
  bool abandoned = false;
  cairo_font_options_t* options = exact_font_options();
  cairo_font_face_t* face = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  FontTable font;
  double size = 0, cell = 0, pitch = 0, left = 0, first_baseline = 0;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;

  // Destroying an unfinished surface makes cairo finish it and call write(), so the flag has to be
  // set before anything is released.
  ~Impl() {
    abandoned = true;  // a document given up unfinished writes nothing more
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
    if (face != nullptr) cairo_font_face_destroy(face);
    cairo_font_options_destroy(options);
  }

  // Called by cairo with each piece of the PDF. An exception must not pass through C code, so it
  // is stored and turned into a write error. Later calls are refused before they reach the sink,
  // so nothing is written after a gap.
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* impl = static_cast<Impl*>(closure);
    if (impl->failure || impl->abandoned) return CAIRO_STATUS_WRITE_ERROR;
    try {
      impl->sink(std::string_view(reinterpret_cast<const char*>(data), length));
      return CAIRO_STATUS_SUCCESS;
    } catch (...) {
      impl->failure = std::current_exception();
      return CAIRO_STATUS_WRITE_ERROR;
    }
  }

  // 66 lines fill the height inside the margins; the font is as large as
  // those lines allow, or smaller should 80 columns not fit the width. With
  // lines as tall as the font, vertical box lines join from line to line.
  void lay_out(PageSize page) {
    pitch = (page.height - 2 * kMargin) / kLines;
    const double line_height = font.ascent + font.descent;
    // Letter paper gives a pitch of (792 - 72) / 66 = 10.91 points. For a font with line height
    // 1.16 and advance 0.6, the height allows size 9.40 and the width 540 / 48 = 11.25, so the
    // size is 9.40. A cell is then 5.64 wide, and 80 of them leave about 80 points at each side.
    size = std::min(pitch / line_height, (page.width - 2 * kMargin) / (kColumns * font.advance));
    cell = size * font.advance;
    left = (page.width - kColumns * cell) / 2;
    // Half of any spare pitch goes above the text; when the height decides the size there is none.
    first_baseline = kMargin + (pitch - size * line_height) / 2 + size * font.ascent;
  }

  // Places each glyph from its column number rather than from the glyph before it, so a skipped
  // blank still takes up its cell. `row` counts from 0 to 65 down the page.
  void draw(int row, std::string_view line) {
    glyphs.clear();
    clusters.clear();
    text.clear();
    const double baseline = first_baseline + row * pitch;
    for (std::size_t column = 0; column < line.size(); ++column) {
      const auto byte = static_cast<std::uint8_t>(line[column]);
      if (font.glyph[byte] == kBlank) continue;
      glyphs.push_back(
          {static_cast<unsigned long>(font.glyph[byte]), left + static_cast<double>(column) * cell, baseline});
      const std::string_view glyph = platform::cp437_glyph(byte);
      text.append(glyph);
      // A cluster ties a glyph to its UTF-8 bytes, so that text can be searched and copied from
      // the PDF: a box line of three bytes gives {3, 1}. The clusters must add up to exactly the
      // text and glyphs passed to cairo, which is why blanks are left out of all three.
      clusters.push_back({static_cast<int>(glyph.size()), 1});
    }
    if (glyphs.empty()) return;
    cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                           cairo_text_cluster_flags_t{});
  }
};

PdfDocument::PdfDocument(Sink sink, Paper paper, const std::string& title) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.sink = std::move(sink);
  impl.face = load_font();
  impl.font = read_font_table(impl.face, impl.options);
  const PageSize page = page_size(paper);
  impl.lay_out(page);
  // Cairo keeps the address of `impl` for write(); it stays valid because the Impl lives on the
  // heap until the document is destroyed.
  impl.surface = cairo_pdf_surface_create_for_stream(Impl::write, &impl, page.width, page.height);
  cairo_pdf_surface_set_metadata(impl.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(impl.surface, CAIRO_PDF_METADATA_CREATOR, "invprint");
  impl.cr = cairo_create(impl.surface);
  cairo_set_font_face(impl.cr, impl.face);
  cairo_set_font_size(impl.cr, impl.size);
  cairo_set_font_options(impl.cr, impl.options);
  cairo_set_source_rgb(impl.cr, 0, 0, 0);
}

// Defined here, where Impl is complete, because unique_ptr needs the whole type to delete it.
PdfDocument::~PdfDocument() = default;

void PdfDocument::start_report(const std::string& name) {
  if (lines_on_page_ > 0) {
    cairo_show_page(impl_->cr);
    lines_on_page_ = 0;
  }
  // The page is not begun yet: the report's first add_line() raises pages_ to this number. After a
  // first report of 70 lines pages_ is 2, and the second report links to page 3.
  const std::string link = "page=" + std::to_string(pages_ + 1);
  cairo_pdf_surface_add_outline(impl_->surface, CAIRO_PDF_OUTLINE_ROOT, name.c_str(), link.c_str(),
                                cairo_pdf_outline_flags_t{});
}

void PdfDocument::add_line(std::string_view line) {
  if (lines_on_page_ == kLines) {
    cairo_show_page(impl_->cr);
    lines_on_page_ = 0;
  }
  if (lines_on_page_ == 0) ++pages_;
  impl_->draw(lines_on_page_++, line);
}

// Finishing the surface pushes the remaining bytes through write(), so errors are looked at after
// it. The drawing context is gone from here on: no report or line may be added.
void PdfDocument::finish() {
  Impl& impl = *impl_;
  if (lines_on_page_ > 0) cairo_show_page(impl.cr);
  lines_on_page_ = 0;
  cairo_destroy(impl.cr);
  impl.cr = nullptr;
  cairo_surface_finish(impl.surface);
  const cairo_status_t status = cairo_surface_status(impl.surface);
  // The sink's own exception comes first, since cairo's status would say no more than that a write
  // failed.
  if (impl.failure) std::rethrow_exception(impl.failure);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
}

void release_pdf_libraries() {
  // Cairo goes first, as its font caches can still hold fontconfig objects.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace inv::invprint
