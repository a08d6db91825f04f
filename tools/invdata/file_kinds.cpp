/*
 * Ties each record type to a file name, a definition and a printing function, and turns raw bytes
 * and numbers into text. A caller finds its entry with kind_of and prints through that entry's
 * function pointer, which leads to the template instance for the record type. The instance walks
 * the type's field list and builds the line with quote_text, format_double and hex. The table of
 * kinds is built on first use and is the only state kept.
 */
#include "file_kinds.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "data/data_files.h"
#include "data/records.h"

namespace inv::invdata {
namespace {

template <class Record>
void write_record(std::span<const std::uint8_t> record, std::ostream& out) {
  // The first byte not yet written. Fields must come in offset order: after a field on bytes 0-11
  // and before one at 14, bytes 12-13 come out as reserved_12.
  std::size_t at = 0;
  const char* separator = "";
  const auto reserved_up_to = [&](std::size_t end) {
    if (end <= at) return;
    out << separator << "reserved_" << at << "=" << hex(record.subspan(at, end - at));
    separator = " ";
  };
  for (const auto& field : data::named_fields<Record>()) {
    reserved_up_to(field.offset);
    out << separator << field.name << "=";
    separator = " ";
    if (field.text) {
      out << quote_text(record.subspan(field.offset, field.width));
    } else {
      out << format_double(data::read_double(record, {field.offset}));
    }
    at = field.offset + field.width;
  }
  reserved_up_to(record.size());
}

template <class Record>
FileKind kind(const char* contents) {
  return {data::Layout<Record>::file_name, contents, data::definition_of<Record>(), write_record<Record>};
}

}  // namespace

std::span<const FileKind> file_kinds() {
  // Static, so the pointers kind_of hands out stay valid after it returns.
  static const FileKind kinds[] = {
      kind<data::ItemRecord>("item records"),         kind<data::SaleRecord>("sale records"),
      kind<data::PurchaseRecord>("purchase records"), kind<data::SupplierRecord>("supplier records"),
      kind<data::LedgerRecord>("ledger entries"),
  };
  return kinds;
}

const FileKind* kind_of(std::string_view file_name, int record_length) {
  std::string upper(file_name);
  // The unsigned char parameter matters: toupper is undefined for the negative values a plain char
  // can hold.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto kinds = file_kinds();
  for (const auto& kind : kinds) {
    if (upper == kind.file_name && kind.definition.record_length == record_length) return &kind;
  }
  const auto matching = [&](const FileKind& kind) { return kind.definition.record_length == record_length; };
  // The length decides alone only when a single kind has it; if two kinds shared it, a renamed
  // file would get null and not a guess.
  if (std::count_if(kinds.begin(), kinds.end(), matching) != 1) return nullptr;
  return &*std::find_if(kinds.begin(), kinds.end(), matching);
}

std::string quote_text(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (std::uint8_t byte : bytes) {
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      text += "\\x";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 0xF];
    }
  }
  return text + "\"";
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::string format_double(double value) {
  char buffer[64];
  // Without a precision to_chars writes the shortest form, at most 24 characters for a double, so
  // the buffer suffices. It adds no terminating null, hence the end taken from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The last byte is offset + length - 1, so offset 12 and length 25 read as 12-36. A text length of
// 0 means no text index.
std::string describe(const recman::FileDefinition& definition) {
  return std::to_string(definition.record_length) + "-byte records, key bytes " +
         std::to_string(definition.key_offset) + "-" +
         std::to_string(definition.key_offset + definition.key_length - 1) +
         (definition.duplicates ? ", duplicates allowed" : ", unique") +
         (definition.text_length == 0 ? ""
                                      : ", text index on bytes " + std::to_string(definition.text_offset) + "-" +
                                            std::to_string(definition.text_offset + definition.text_length - 1));
}

}  // namespace inv::invdata
