#pragma once

#include <string>

namespace qh::platform {

// True when a running process's program matches `name`, letter case ignored:
// first the program's file name, then its full path, then the process name.
bool processExists(const std::string& name);

}  // namespace qh::platform
