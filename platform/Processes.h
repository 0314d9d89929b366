#pragma once

#include <sys/types.h>

#include <string>

namespace qh::platform {

// True when a running process's program matches `name`, letter case ignored:
// first the program's file name, then its full path, then the process name.
bool processExists(const std::string& name);

// True when a process of that user (its effective uid) runs that program
// (its path, links resolved).
bool programRunsAs(uid_t uid, const std::string& program);

}  // namespace qh::platform
