/*
 * Turns C++ values into binary query parameters, runs SQL through libpq and reads the binary
 * results back, with failures thrown as platform::Failure. A caller opens a session with connect,
 * fills a Parameters object, passes it to run and reads the returned rows with the column readers.
 * Parameters keeps parallel arrays, so each value appended must add one entry to the type, value,
 * length and format arrays alike. The error helpers read the result first and the connection
 * second, so both must still be alive when a failure is built.
 */
#include "recman/postgres_support.h"

#include <cstring>

#include "platform/failure.h"
#include "recman/store.h"

namespace inv::recman::pg {

Parameters& Parameters::bytes(std::span<const std::uint8_t> value) {
  types_.push_back(kByteaType);
  // A null pointer would send NULL rather than no bytes.
  static const char kNothing = 0;
  values_.push_back(value.empty() ? &kNothing : reinterpret_cast<const char*>(value.data()));
  lengths_.push_back(static_cast<int>(value.size()));
  formats_.push_back(1);
  return *this;
}

// Shifts the low byte out first while filling from the end, so 258 is stored as six zero bytes,
// then 1, then 2. The unsigned copy keeps the shifts well defined for negative values.
Parameters& Parameters::integer(std::int64_t value) {
  auto& stored = integers_.emplace_back();
  auto bits = static_cast<std::uint64_t>(value);
  for (int i = 7; i >= 0; --i) {
    stored[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xff);
    bits >>= 8;
  }
  types_.push_back(kInt8Type);
  values_.push_back(stored.data());
  lengths_.push_back(8);
  formats_.push_back(1);
  return *this;
}

// The view's characters are borrowed, so they must outlive the call that sends them. The explicit
// length means they need no terminating zero.
Parameters& Parameters::text(std::string_view value) {
  static const char kNothing = 0;
  types_.push_back(kTextType);
  values_.push_back(value.empty() ? &kNothing : value.data());
  lengths_.push_back(static_cast<int>(value.size()));
  formats_.push_back(1);
  return *this;
}

// The width comes from the column itself: four bytes FF FF FF FE give -2, and eight bytes fill the
// whole value. A null column has length 0 and reads as 0.
std::int64_t integer_at(const PGresult* result, int row, int column) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(PQgetvalue(result, row, column));
  const int length = PQgetlength(result, row, column);
  std::uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | bytes[i];
  // Four-byte integers are widened with their sign.
  if (length == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return static_cast<std::int64_t>(value);
}

// A null has length 0 and so reads as false.
bool boolean_at(const PGresult* result, int row, int column) {
  return PQgetlength(result, row, column) == 1 && PQgetvalue(result, row, column)[0] != 0;
}

// The span points into the result and is valid only until that is cleared. Null and an empty value
// both come back as an empty span.
std::span<const std::uint8_t> bytes_at(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return {};
  return {reinterpret_cast<const std::uint8_t*>(PQgetvalue(result, row, column)),
          static_cast<std::size_t>(PQgetlength(result, row, column))};
}

std::string string_at(const PGresult* result, int row, int column) {
  const std::span<const std::uint8_t> bytes = bytes_at(result, row, column);
  return std::string(bytes.begin(), bytes.end());
}

std::string_view sqlstate(const PGresult* result) {
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr ? std::string_view(state) : std::string_view();
}

// The connection is tested before the state, so a lost connection is a device fault whatever the
// result says. An unlisted state such as 23505, a unique violation, ends as kIoError.
platform::FailureCode failure_code_of(PGconn* connection, const PGresult* result) {
  const std::string_view state = sqlstate(result);
  // Class 08 is the connection's; 57P01 to 57P03 a server shutting down or
  // starting up.
  if (PQstatus(connection) != CONNECTION_OK || state.empty() || state.starts_with("08") || state.starts_with("57P")) {
    return platform::kDeviceFault;
  }
  if (state == "53100") return platform::kDiskFull;
  if (state == "42501") return platform::kAccessDenied;
  if (state == "25006") return platform::kWriteProtected;  // a read-only server or transaction
  return platform::kIoError;
}

std::string reason_of(PGconn* connection, const PGresult* result) {
  const char* message = result != nullptr ? PQresultErrorMessage(result) : "";
  if (message == nullptr || *message == 0) message = PQerrorMessage(connection);
  // libpq's lines and the tabs that indent them, as single blanks.
  std::string reason;
  // Runs of blanks collapse to one and leading ones are dropped: "ERROR:  x\nDETAIL:  y\n" becomes
  // "ERROR: x DETAIL: y".
  for (const char* c = message != nullptr ? message : ""; *c != 0; ++c) {
    const bool blank = *c == '\n' || *c == '\t' || *c == ' ';
    if (!blank) {
      reason += *c;
    } else if (!reason.empty() && reason.back() != ' ') {
      reason += ' ';
    }
  }
  if (!reason.empty() && reason.back() == ' ') reason.pop_back();
  return reason.empty() ? "the database server did not answer" : reason;
}

Connection connect(const std::string& connection_string) {
  // The application name is the one libpq falls back on, so that the
  // connection string may give another.
  const char* keywords[] = {"fallback_application_name", "dbname", nullptr};
  const char* values[] = {"inventory", connection_string.c_str(), nullptr};
  // The final 1 lets libpq expand dbname as a whole connection string. The handle is owned at once
  // because even a failed connection must be finished.
  Connection connection(PQconnectdbParams(keywords, values, 1));
  if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
    throw platform::Failure(platform::kDeviceFault,
                            "database: " + (connection ? reason_of(connection.get(), nullptr) : "out of memory"));
  }
  PQsetNoticeProcessor(
      connection.get(), [](void*, const char*) {}, nullptr);
  // Both settings last for the session. The server takes a bare lock_timeout as milliseconds.
  const std::string set_up = "SET search_path = ''; SET lock_timeout = " + std::to_string(kDefaultLockWait.count());
  const Result result(PQexec(connection.get(), set_up.c_str()));
  if (!succeeded(result.get())) {
    throw platform::Failure(failure_code_of(connection.get(), result.get()),
                            "database: " + reason_of(connection.get(), result.get()));
  }
  return connection;
}

bool succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

Result run(PGconn* connection, const std::string& sql, const Parameters& parameters, const std::string& about) {
  // The last argument asks for binary columns, which the readers above rely on.
  Result result(PQexecParams(connection, sql.c_str(), parameters.count(), parameters.types(), parameters.values(),
                             parameters.lengths(), parameters.formats(), 1));
  if (!succeeded(result.get())) {
    throw platform::Failure(failure_code_of(connection, result.get()),
                            about + ": " + reason_of(connection, result.get()));
  }
  return result;
}

std::string quoted(PGconn* connection, std::string_view identifier) {
  char* escaped = PQescapeIdentifier(connection, identifier.data(), identifier.size());
  if (escaped == nullptr) throw platform::Failure(platform::kIoError, reason_of(connection, nullptr));
  // The escaped text already includes its quotes, with inner ones doubled: a"b becomes "a""b". It
  // is copied because libpq's buffer must go back through PQfreemem.
  std::string result(escaped);
  PQfreemem(escaped);
  return result;
}

}  // namespace inv::recman::pg
