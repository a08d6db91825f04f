/*
 * Asks the system afresh on each call for the local time, the user and the terminal, and keeps
 * nothing between calls.
 */
#include "platform/station.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string_view>

namespace inv::platform {

DateTime local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  char time[16];
  std::strftime(date, sizeof date, "%m-%d-%Y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return {date, time};
}

Station this_station() {
  Station station;
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  // A user id without a passwd entry gives 0 and a null pointer, so both are tested; user 1000 is
  // then recorded as "1000".
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    station.user = found->pw_name;
  } else {
    station.user = std::to_string(::getuid());
  }
  // The first descriptor on a terminal names it, so redirected input still leaves output or error
  // to tell.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    std::array<char, 256> name{};
    if (::ttyname_r(fd, name.data(), name.size()) != 0) continue;
    std::string_view terminal(name.data());
    if (terminal.starts_with("/dev/")) terminal.remove_prefix(5);
    station.terminal = terminal;
    break;
  }
  return station;
}

void pause_for(int milliseconds) {
  timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  // An interrupted sleep leaves the remaining time in wait, so the loop does not start over.
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace inv::platform
