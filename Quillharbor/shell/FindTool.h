#pragma once
// quillharbor-find: the patient selector's search from the command line, for
// administrators checking a worklist or archive connection and for scripts.

#include <string>
#include <vector>

namespace qh::shell {

// Needs a QApplication. Returns 0 when the query ran, 1 when it failed, 2 for a usage error.
int RunFindTool(const std::vector<std::string>& arguments);

// A JSON string of raw bytes: each byte becomes the code point of the same value.
std::string JsonBytes(const std::string& bytes);
// A JSON string of UTF-8 text.
std::string JsonText(const std::string& utf8);

}  // namespace qh::shell
