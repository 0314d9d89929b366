#pragma once

#include <string>

namespace qh::support {

// A new UID under `prefix`, or, when it is empty, under the site's UID root
// (site value "UIDRoot"). Without a root, or with one that is not a valid
// UID root of at most 30 characters, the UID is "2.25." followed by a random
// UUID as one decimal number.
std::string GenerateUID(const std::string& prefix);

// Digits and dots, no empty component, no leading zero in a component, at
// most 64 characters.
bool IsValidUID(const std::string& uid);

}  // namespace qh::support
