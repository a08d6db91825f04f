// The process's environment variables.
#pragma once

#include <optional>
#include <string>

namespace inv::platform {

// The value of a variable; none when it is not set.
std::optional<std::string> environment_variable(const char* name);

}  // namespace inv::platform
