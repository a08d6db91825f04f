// Printed pages as a PDF: one PDF page a printed page of 66 lines, in DejaVu
// Sans Mono, sized so that 80 columns and 66 lines fill the paper inside
// margins of at least half an inch. Lines are code page 437 bytes; every one
// of the 256 is drawn as its glyph, each in its own column.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace inv::invprint {

enum class Paper { kA4, kLetter };

struct PageSize {
  double width, height;  // in points
};
PageSize page_size(Paper paper);

class PdfDocument {
 public:
  // Takes the PDF's bytes as they are made. What it throws stops the
  // document, and finish() throws it again.
  using Sink = std::function<void(std::string_view)>;

  // Throws std::runtime_error when the font is missing or lacks a glyph.
  PdfDocument(Sink sink, Paper paper, const std::string& title);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // A report starts on a page of its own, under its name in the outline.
  void start_report(const std::string& name);
  // The next line; after 66 lines a new page starts.
  void add_line(std::string_view line);
  // Ends the last page and writes the rest of the PDF. Throws
  // std::runtime_error, or what the sink threw.
  void finish();
  int pages() const { return pages_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int lines_on_page_ = 0;
  int pages_ = 0;
};

// The name of the font, for messages.
inline constexpr const char* kFontFamily = "DejaVu Sans Mono";

// Gives back what the PDF and font libraries keep for the whole process
// (fontconfig loses some of it otherwise). For the end of the program, once
// no document is left.
void release_pdf_libraries();

}  // namespace inv::invprint
