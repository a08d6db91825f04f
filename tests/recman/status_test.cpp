// The record manager's statuses and the platform's failure codes share some
// names for different numbers (kIoError is 2 as a status and 57 as a failure
// code): neither may pass for the other, nor for a plain number.
#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>

#include "platform/failure.h"
#include "recman/record_manager.h"

namespace inv {
namespace {

template <class A, class B>
concept comparable = requires(A a, B b) {
  a == b;
};

static_assert(!comparable<recman::Status, platform::FailureCode>);
static_assert(!std::is_convertible_v<recman::Status, platform::FailureCode>);
static_assert(!std::is_convertible_v<platform::FailureCode, recman::Status>);
static_assert(!std::is_constructible_v<platform::Failure, recman::Status>);
static_assert(std::is_constructible_v<platform::Failure, platform::FailureCode>);
static_assert(!std::is_convertible_v<recman::Status, int> && !std::is_convertible_v<int, recman::Status>);
static_assert(!std::is_convertible_v<platform::FailureCode, int> && !std::is_convertible_v<int, platform::FailureCode>);
// Statuses are tested against zero, as the business code does.
static_assert(comparable<recman::Status, int> && comparable<int, recman::Status>);

TEST(StatusAndFailureCode, ShowTheirOwnNumbers) {
  std::ostringstream shown;
  shown << recman::kIoError << ' ' << platform::kIoError << ' ' << recman::kFileNotFound << ' '
        << platform::kFileNotFound;
  EXPECT_EQ(shown.str(), "2 57 12 53");
  EXPECT_TRUE(recman::kOk == 0);
  EXPECT_TRUE(recman::kEndOfFile != 0);
  EXPECT_EQ(platform::Failure(platform::kDiskFull, "X.DAT").what(), std::string("failure 61: X.DAT"));
}

}  // namespace
}  // namespace inv
