// The message box (one message of up to 30 characters in a framed window on
// rows 20 to 23, acknowledged with Enter) and the general error handling,
// which shows a failure's message and lets the program end.
#pragma once

#include <string>
#include <string_view>

#include "data/session.h"
#include "platform/failure.h"

namespace inv::data {

void message_box(Session& session, std::string_view message);

// Work that waited for another station past the wait limit, and stopped.
inline constexpr std::string_view kFilesBusy = "FILES BUSY AT ANOTHER STATION!";

// The message the general error handling shows for a failure code.
std::string failure_message(platform::FailureCode code);

// Clears the screen and shows the failure's message in the message box;
// the caller then ends the program.
void general_error_handling(Session& session, platform::FailureCode code);

}  // namespace inv::data
