// Small owning wrappers over libpq handles, binary parameters and results,
// and the translation of the server's errors into failure codes. Private to
// the record manager.
#pragma once

#include <libpq-fe.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace inv::recman::pg {

struct ClearResult {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

struct FinishConnection {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, FinishConnection>;

// Type numbers of the server's built-in types, fixed for all its versions.
inline constexpr Oid kBoolType = 16;
inline constexpr Oid kByteaType = 17;
inline constexpr Oid kInt8Type = 20;
inline constexpr Oid kInt4Type = 23;
inline constexpr Oid kTextType = 25;

// Parameters sent in binary: bytes as they are, integers as 8 bytes in
// network order, texts as they are. Bytes are not copied: they must outlive
// the call.
class Parameters {
 public:
  Parameters& bytes(std::span<const std::uint8_t> value);
  Parameters& integer(std::int64_t value);
  Parameters& text(std::string_view value);

  int count() const { return static_cast<int>(values_.size()); }
  const Oid* types() const { return types_.data(); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  std::vector<Oid> types_;
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
  // Integers in network order; a deque keeps them where values_ points.
  std::deque<std::array<char, 8>> integers_;
};

// Reads binary result columns.
std::int64_t integer_at(const PGresult* result, int row, int column);
bool boolean_at(const PGresult* result, int row, int column);
std::span<const std::uint8_t> bytes_at(const PGresult* result, int row, int column);
// A bytea or text column as a string of its bytes.
std::string string_at(const PGresult* result, int row, int column);

// The server's five-character SQLSTATE of a failed result, or "" when there
// is none (the connection is gone).
std::string_view sqlstate(const PGresult* result);

// The failure code for a result that failed: a connection that is gone, a
// server out of room, a permission the server refuses, or any other error.
platform::FailureCode failure_code_of(PGconn* connection, const PGresult* result);

// The server's reason, on one line.
std::string reason_of(PGconn* connection, const PGresult* result);

// A connection to the server of a libpq connection string, set up for the
// stores: no notices on the terminal, no search path (every name is written
// with its schema, so that no object of another schema can stand in for a
// built-in one), and lock waits as long as a call waits. Throws
// platform::Failure with kDeviceFault and the server's reason.
Connection connect(const std::string& connection_string);

// True when a result is one of success.
bool succeeded(const PGresult* result);

// Runs SQL with binary results on a connection that holds no transaction of
// the store's; a failure throws, naming `about`.
Result run(PGconn* connection, const std::string& sql, const Parameters& parameters, const std::string& about);

// An SQL identifier in double quotes, escaped by libpq for this connection.
std::string quoted(PGconn* connection, std::string_view identifier);

}  // namespace inv::recman::pg
