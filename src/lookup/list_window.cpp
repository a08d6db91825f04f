#include "lookup/list_window.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "data/records.h"
#include "forms/formatting.h"
#include "platform/keys.h"
#include "recman/record_manager.h"

namespace inv::lookup {
namespace {

namespace keys = platform::keys;
using namespace platform::colors;

// The window takes rows 3 to 24, so that the title of the screen beneath
// stays in sight above it; row 25 holds its keys.
constexpr int kTop = 3;
constexpr int kLeft = 1;
constexpr int kWidth = 80;
constexpr int kHeight = 22;
constexpr int kRight = kLeft + kWidth - 1;
constexpr int kSearchRow = 4;
constexpr int kSearchColumn = 12;
constexpr int kSearchLength = 30;
constexpr int kHeadingsRow = 6;
constexpr int kFirstRow = 7;
constexpr std::size_t kPage = 17;  // rows 7 to 23
constexpr int kHelpRow = 25;

constexpr std::uint8_t kThinTeeLeft = 0xC7;   // ╟
constexpr std::uint8_t kThinLine = 0xC4;      // ─
constexpr std::uint8_t kThinTeeRight = 0xB6;  // ╢

constexpr int kFullLineHz = 1300;

constexpr std::string_view kHelpByNumber =
    " Enter = Choose   Esc = Leave   F1 = Find by words   \x18 \x19 PgUp PgDn Home End ";
constexpr std::string_view kHelpByWords =
    " Enter = Choose   Esc = Leave   F1 = Find by number   \x18 \x19 PgUp PgDn Home End ";

enum class Mode { kByNumber, kByWords };

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    words.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

class ListWindow {
 public:
  ListWindow(data::Session& session, const ListKind& kind)
      : session_(session),
        video_(session.video()),
        kind_(kind),
        file_(kind.file(session.files)),
        key_length_(file_.key.size()) {}

  std::optional<std::string> run(std::string_view shown) {
    draw_frame();
    show_from(as_key(kind_.capitals ? data::capitals(shown) : std::string(shown)));
    for (;;) {
      // Keys typed ahead are taken before the list is looked up again, so
      // that it follows a fast typist without looking up every letter.
      if (stale_ && !session_.machine.key_waiting()) refresh();
      if (stale_) {
        draw_search_line();
      } else {
        draw();
      }
      const platform::Key key = session_.machine.read_key();
      if (key == keys::kEsc) return std::nullopt;
      // Every other key acts on the list as the line typed so far gives it.
      if (stale_ && !changes_line(key)) refresh();
      if (key == keys::kEnter) {
        if (!rows_.empty()) return key_of(rows_[bar_]);
        session_.machine.beep();
      } else {
        act_on(key);
      }
    }
  }

 private:
  using Rows = std::vector<std::string>;

  static bool changes_line(const platform::Key& key) {
    return key == keys::kBackspace || (key.size() == 1 && key[0] >= 0x20 && key[0] <= 0x7E);
  }

  void act_on(const platform::Key& key) {
    if (key == keys::kDown) {
      step(+1);
    } else if (key == keys::kUp) {
      step(-1);
    } else if (key == keys::kPgDn) {
      page_down();
    } else if (key == keys::kPgUp) {
      page_up();
    } else if (key == keys::kHome) {
      rows_ = read({}, false, false, kPage);
      bar_ = 0;
    } else if (key == keys::kEnd) {
      rows_ = read({}, false, true, kPage);
      std::reverse(rows_.begin(), rows_.end());
      bar_ = rows_.empty() ? 0 : rows_.size() - 1;
    } else if (key == keys::kF1) {
      switch_mode();
    } else if (key == keys::kBackspace) {
      if (!line_.empty()) {
        line_.pop_back();
        stale_ = true;
      }
    } else if (changes_line(key)) {
      type(key[0]);
    }
  }

  void type(char c) {
    if (line_.size() >= static_cast<std::size_t>(kSearchLength)) {
      session_.machine.tone(kFullLineHz, 1.0);
      return;
    }
    line_ += kind_.capitals ? data::capitals(std::string(1, c)) : std::string(1, c);
    stale_ = true;
  }

  // The list again after the search line changed.
  void refresh() {
    stale_ = false;
    if (mode_ == Mode::kByNumber) {
      show_from(as_key(line_));
    } else {
      rows_ = read({}, false, false, kPage);
      bar_ = 0;
    }
  }

  // F1: the other way of narrowing, from an empty search line; the record
  // under the bar stays where it is.
  void switch_mode() {
    mode_ = mode_ == Mode::kByNumber ? Mode::kByWords : Mode::kByNumber;
    line_.clear();
    stale_ = false;
    std::string at;
    if (!rows_.empty()) at = key_of(rows_[bar_]);
    show_from(at);
    draw_help();
  }

  // The page that starts at the first record at or after `from`, filled
  // from before it when the file ends too soon; the bar on that record (on
  // the last one when none is at or after).
  void show_from(const std::string& from) {
    rows_ = read(from, false, false, kPage);
    const bool none_after = rows_.empty();
    if (rows_.size() < kPage) {
      Rows before = read(none_after ? from : key_of(rows_.front()), true, true, kPage - rows_.size());
      std::reverse(before.begin(), before.end());
      bar_ = none_after ? (before.empty() ? 0 : before.size() - 1) : before.size();
      before.insert(before.end(), rows_.begin(), rows_.end());
      rows_ = std::move(before);
    } else {
      bar_ = 0;
    }
  }

  void step(int direction) {
    if (rows_.empty()) return;
    if (direction > 0 && bar_ + 1 < rows_.size()) {
      ++bar_;
    } else if (direction < 0 && bar_ > 0) {
      --bar_;
    } else {
      const bool backward = direction < 0;
      Rows next = read(key_of(backward ? rows_.front() : rows_.back()), true, backward, 1);
      if (next.empty()) return;
      if (backward) {
        rows_.insert(rows_.begin(), next.front());
        if (rows_.size() > kPage) rows_.pop_back();
      } else {
        rows_.push_back(next.front());
        if (rows_.size() > kPage) rows_.erase(rows_.begin());
        bar_ = rows_.size() - 1;
      }
    }
  }

  // A page on: the bar a page further, the page full as long as the list is.
  void page_down() {
    if (rows_.empty()) return;
    const Rows more = read(key_of(rows_.back()), true, false, kPage);
    Rows all = rows_;
    all.insert(all.end(), more.begin(), more.end());
    const std::size_t first = all.size() > kPage ? all.size() - kPage : 0;
    const std::size_t target = std::min(bar_ + kPage, all.size() - 1);
    rows_.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    bar_ = more.empty() ? rows_.size() - 1 : target - first;
  }

  void page_up() {
    if (rows_.empty()) return;
    Rows all = read(key_of(rows_.front()), true, true, kPage);
    std::reverse(all.begin(), all.end());
    const std::size_t before = all.size();
    all.insert(all.end(), rows_.begin(), rows_.end());
    const std::size_t target = bar_ + before >= kPage ? bar_ + before - kPage : 0;
    rows_.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), kPage)));
    bar_ = before == 0 ? 0 : target;
  }

  // Records from the file in number order (descending when backward), from
  // the key on or after it, the words of the search line in force.
  Rows read(const std::string& from, bool after, bool backward, std::size_t limit) {
    recman::Search search;
    search.from.assign(from.begin(), from.end());
    search.after = after;
    search.backward = backward;
    if (mode_ == Mode::kByWords) search.words = words_of(line_);
    search.limit = limit;
    std::vector<std::uint8_t> bytes;
    Rows rows;
    // A file that cannot be read shows as a list without records, as a read
    // that finds nothing does everywhere else.
    if (session_.files.search(file_, search, bytes) != recman::kOk) return rows;
    for (std::size_t at = 0; at + file_.record_length <= bytes.size(); at += file_.record_length) {
      rows.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + file_.record_length));
    }
    return rows;
  }

  // A number as a key: blank-filled, as the file's keys are.
  std::string as_key(std::string text) const {
    if (text.empty()) return text;
    text.resize(key_length_, ' ');
    return text;
  }
  std::string key_of(const std::string& record) const { return record.substr(0, key_length_); }

  void draw_frame() {
    video_.set_colors(kCyan, kBlack);
    for (int row = kTop; row < kTop + kHeight; ++row) {
      video_.locate(row, kLeft);
      video_.write(std::string(kWidth, ' '));
    }
    // A frame of its own, not joined to whatever the screen shows there.
    session_.ui.draw_box(kTop, kLeft, kWidth, kHeight);
    video_.put(kSearchRow + 1, kLeft, kThinTeeLeft, video_.colors());
    for (int column = kLeft + 1; column < kRight; ++column) {
      video_.put(kSearchRow + 1, column, kThinLine, video_.colors());
    }
    video_.put(kSearchRow + 1, kRight, kThinTeeRight, video_.colors());
    video_.set_colors(kBrown, kBlack);
    session_.ui.print_at(kTop, kLeft + 3, " " + std::string(kind_.title) + " ");
    video_.set_colors(kCyan, kBlack);
    session_.ui.print_at(kHeadingsRow, kLeft + 2, kind_.headings);
    draw_help();
  }

  void draw_help() {
    const std::string_view help = mode_ == Mode::kByNumber ? kHelpByNumber : kHelpByWords;
    video_.set_colors(kWhite, kBlack);
    video_.locate(kHelpRow, 1);
    video_.write(std::string(79, ' '));
    video_.set_colors(kBlack, kWhite);
    session_.ui.print_at(kHelpRow, forms::message_column(help.size()), help);
  }

  void draw() {
    draw_mode();
    draw_rows();
    draw_search_line();
  }

  void draw_mode() {
    const std::string_view mode = mode_ == Mode::kByNumber ? " By number " : " By words ";
    video_.set_colors(kCyan, kBlack);
    session_.ui.print_at(kTop, kRight - 14, std::string(13, '\xCD'));
    video_.set_colors(kBrown, kBlack);
    session_.ui.print_at(kTop, kRight - 2 - static_cast<int>(mode.size()), mode);
  }

  void draw_rows() {
    for (std::size_t n = 0; n < kPage; ++n) {
      const int row = kFirstRow + static_cast<int>(n);
      std::string text(kWidth - 2, ' ');
      if (n < rows_.size()) {
        const std::string shown = " " + kind_.row(as_bytes(rows_[n]));
        text.replace(0, std::min(shown.size(), text.size()), shown.substr(0, text.size()));
      }
      const bool on_bar = n < rows_.size() && n == bar_;
      video_.set_colors(on_bar ? kBlack : kWhite, on_bar ? kCyan : kBlack);
      session_.ui.print_at(row, kLeft + 1, text);
    }
    if (rows_.empty()) {
      video_.set_colors(kBrown, kBlack);
      session_.ui.print_at(kFirstRow, kLeft + 2, "NO RECORDS FOUND!");
    }
  }

  void draw_search_line() {
    video_.set_colors(kCyan, kBlack);
    session_.ui.print_at(kSearchRow, kLeft + 2, mode_ == Mode::kByNumber ? "Number:" : "Words: ");
    video_.set_colors(kBlack, kWhite);
    std::string field = line_;
    field.resize(kSearchLength, ' ');
    session_.ui.print_at(kSearchRow, kSearchColumn, field);
    video_.locate(kSearchRow, kSearchColumn + static_cast<int>(std::min(line_.size(), std::size_t{kSearchLength - 1})));
    video_.show_cursor(true);
  }

  static RecordBytes as_bytes(const std::string& record) {
    return {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()};
  }

  data::Session& session_;
  platform::Video& video_;
  const ListKind& kind_;
  data::DataFile& file_;
  std::size_t key_length_;
  Mode mode_ = Mode::kByNumber;
  std::string line_;    // what has been typed
  bool stale_ = false;  // the search line changed since the list was read
  Rows rows_;           // the page shown, each a record's bytes
  std::size_t bar_ = 0;
};

}  // namespace

std::optional<std::string> run_list(data::Session& session, const ListKind& kind, std::string_view shown) {
  platform::Video& video = session.video();
  const platform::Video screen = video;
  std::optional<std::string> chosen = ListWindow(session, kind).run(shown);
  video = screen;
  return chosen;
}

}  // namespace inv::lookup
