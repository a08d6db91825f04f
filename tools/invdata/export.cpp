// invdata export FILE [OUT.csv]: every record of a data file as CSV, in key
// order: a header of the field names, then one row per record (see
// csv_records.h), to OUT.csv or the standard output.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "commands.h"
#include "csv.h"
#include "csv_data_file.h"
#include "csv_records.h"
#include "platform/failure.h"
#include "progress_line.h"

namespace inv::invdata {
namespace {

constexpr std::size_t kFlushSize = 1 << 16;

// Writes the CSV of every record to `sink`; returns the number of records.
std::size_t write_csv(ShapedDataFile& data_file, std::ostream& sink) {
  const RecordShape& shape = data_file.shape();
  std::string chunk;
  append_csv_row(chunk, csv_header(shape));
  data::DataFile& file = data_file.file();
  ProgressLine progress(file.name, data_file.calls().count(file));
  std::size_t records = 0;
  for (recman::Status status = data_file.calls().get_first(file); status == recman::kOk;
       status = data_file.calls().get_next(file)) {
    progress.step();
    append_csv_row(chunk, csv_cells(shape, file.buffer));
    ++records;
    if (chunk.size() >= kFlushSize) {
      sink.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  sink.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  sink.flush();
  return records;
}

}  // namespace

int export_command(const Arguments& arguments) {
  std::ostream& out = std::cout;
  std::ostream& err = std::cerr;
  if (arguments.empty() || arguments.size() > 2) {
    err << "usage: invdata export FILE [OUT.csv]\n";
    return 2;
  }
  const std::string output = arguments.size() == 2 ? arguments[1] : std::string();
  try {
    ShapedDataFile data_file(arguments[0]);
    if (output.empty()) {
      write_csv(data_file, out);
      if (!out) throw std::runtime_error("cannot write the standard output");
      return 0;
    }
    std::ofstream sink(output, std::ios::binary | std::ios::trunc);
    if (!sink) throw std::runtime_error(output + ": cannot be written");
    const std::size_t records = write_csv(data_file, sink);
    sink.close();
    if (!sink) {
      std::filesystem::remove(output);
      throw std::runtime_error(output + ": cannot be written");
    }
    out << records << (records == 1 ? " record" : " records") << " written to " << output << "\n";
    return 0;
  } catch (const platform::Failure& failure) {
    err << "invdata export: " << failure.what() << " (failure " << failure.code() << ")\n";
  } catch (const std::exception& error) {
    err << "invdata export: " << error.what() << "\n";
  }
  return 1;
}

}  // namespace inv::invdata
