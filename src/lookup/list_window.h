// The list window: a window over the whole screen that lists the records of
// a data file in number order, moves through them with the arrow and page
// keys, and narrows them by what is typed, either to those at or after a
// number or to those whose text holds every word typed. What a list shows
// of its records is told by its kind. The screen beneath is kept in video
// memory and put back exactly when the window closes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/data_files.h"
#include "data/session.h"

namespace inv::lookup {

using RecordBytes = std::span<const std::uint8_t>;

struct ListKind {
  std::string_view title;     // on the window's frame
  std::string_view headings;  // over the columns
  // The data file listed; its key stands at the front of every record.
  data::DataFile& (*file)(data::DataFiles& files);
  // Letters typed are made capitals, as the numbers of the file are kept.
  bool capitals;
  // A record as one row of the list, without the blank before it.
  std::string (*row)(RecordBytes record);
};

// Runs the list of that kind, starting at the first record whose number is
// at or after `shown`; returns the number of the record chosen with Enter,
// the whole width of the key, or nothing when Esc closed the list.
std::optional<std::string> run_list(data::Session& session, const ListKind& kind, std::string_view shown);

}  // namespace inv::lookup
