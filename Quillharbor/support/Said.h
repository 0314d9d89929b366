#pragma once

#include <string>
#include <vector>

namespace qh::support {

// A text in the language of the windows (the tools, which load no
// translation, say it in English). %1 to %9 take `values`, in one pass:
// a value holding "%2" (a path, a peer's words) stays as it is.
std::string Said(const char* context, const char* text, const std::vector<std::string>& values = {});

}  // namespace qh::support
