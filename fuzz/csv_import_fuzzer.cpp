// The CSV reader and the importer on any text. What the reader reads, the
// writer writes so that it reads back the same; a row that makes a record
// makes it again from the record's own cells; and an import into a data file
// adds every row or none: on success the file holds its old records and one
// more for each row, on refusal exactly its old records, and either way it
// stays sound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "invdata/commands.h"
#include "invdata/csv.h"
#include "invdata/csv_records.h"
#include "recman/check.h"
#include "recman/record_manager.h"
#include "require.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;

// A directory for the whole run, with an empty data file of each shape made
// once, copied afresh for every input.
struct WorkDirectory {
  WorkDirectory() : path(scratch.path()) {
    fs::create_directory(path + "/empty");
    for (const invdata::RecordShape& shape : invdata::record_shapes()) {
      FUZZ_REQUIRE(recman::create_data_file(path + "/empty/" + shape.file_name, shape.definition) == recman::kOk);
    }
  }
  fuzz::ScratchDirectory scratch;
  std::string path;
};

std::int64_t record_count(const std::string& path) {
  const recman::FileReport report = recman::check_data_file(path);
  FUZZ_REQUIRE(report.status == recman::kOk && report.faults.empty());
  return report.records;
}

// The rows of the text, or nothing when it is malformed.
std::optional<std::vector<std::vector<std::string>>> read_rows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  try {
    invdata::CsvReader reader(text);
    for (invdata::CsvRow row; reader.next(row);) rows.push_back(row.fields);
  } catch (const invdata::CsvError&) {
    return std::nullopt;
  }
  return rows;
}

void check_reader_and_writer(const std::vector<std::vector<std::string>>& rows) {
  std::string written;
  for (const auto& row : rows) invdata::append_csv_row(written, row);
  const auto again = read_rows(written);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(*again == rows);
}

void check_records(const invdata::RecordShape& shape, const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return;
  std::optional<invdata::RowDecoder> decoder;
  try {
    decoder.emplace(shape, rows[0]);
  } catch (const std::invalid_argument&) {
    return;
  }
  const std::vector<std::string> header = invdata::csv_header(shape);
  const invdata::RowDecoder whole(shape, header);
  std::vector<std::uint8_t> record, again;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (!decoder->decode(rows[i], record).empty()) continue;
    FUZZ_REQUIRE(record.size() == static_cast<std::size_t>(shape.definition.record_length));
    const std::vector<std::string> cells = invdata::csv_cells(shape, record);
    FUZZ_REQUIRE(whole.decode(cells, again).empty());
    FUZZ_REQUIRE(again == record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const WorkDirectory work;
  FuzzedDataProvider input(data, size);
  const auto shapes = invdata::record_shapes();
  const invdata::RecordShape& shape = shapes[input.ConsumeIntegralInRange<std::size_t>(0, shapes.size() - 1)];
  const std::string csv = input.ConsumeRemainingBytesAsString();

  const auto rows = read_rows(csv);
  if (rows) {
    check_reader_and_writer(*rows);
    check_records(shape, *rows);
  }

  const std::string file = work.path + "/" + shape.file_name;
  const std::string csv_file = work.path + "/input.csv";
  fs::copy_file(work.path + "/empty/" + shape.file_name, file, fs::copy_options::overwrite_existing);
  fs::remove(file + "-journal");
  std::ofstream(csv_file, std::ios::binary) << csv;
  // A first import of the text itself, then the same again: the second
  // finds the keys of a unique file there already.
  for (int round = 0; round < 2; ++round) {
    const std::int64_t before = record_count(file);
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
    const int status = invdata::import_command({file, csv_file});
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    const std::int64_t after = record_count(file);
    FUZZ_REQUIRE(status == 0 || status == 1);
    if (status == 0) {
      FUZZ_REQUIRE(rows.has_value() && !rows->empty());
      const auto added = static_cast<std::int64_t>(rows->size() - 1);
      FUZZ_REQUIRE(after == before + added);
      if (round == 1 && !shape.definition.duplicates) FUZZ_REQUIRE(added == 0);
    } else {
      FUZZ_REQUIRE(after == before);
    }
  }
  return 0;
}
