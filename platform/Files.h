#pragma once

#include <string_view>

namespace qh::platform {

// Writes every byte to the descriptor, going on after interruptions and
// short writes; false (errno set) when the system refuses.
bool writeAll(int fd, std::string_view bytes);

}  // namespace qh::platform
