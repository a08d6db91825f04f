// Where and when the program works: the local date and time of the system
// clock, and the station (the user and the terminal) that a change is made
// from, as the stock ledger records them.
#pragma once

#include <string>

namespace inv::platform {

struct DateTime {
  std::string date;  // MM-DD-YYYY
  std::string time;  // HH:MM:SS
};

struct Station {
  std::string user;      // the login name of the process's user
  std::string terminal;  // its terminal without /dev/ (pts/3, tty1), empty without one
};

DateTime local_now();
Station this_station();

// Waits, doing nothing, for about this long.
void pause_for(int milliseconds);

}  // namespace inv::platform
