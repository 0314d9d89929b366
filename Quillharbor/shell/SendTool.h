#pragma once
// quillharbor-send: builds the DICOM objects of a PDF document from the
// command line, for scripts and for checking objects.

#include <string>
#include <vector>

namespace qh::shell {

// Runs the tool with its arguments (without the program name); returns the
// exit status: 0 all objects done, 1 any failed, 2 usage error.
int RunSendTool(const std::vector<std::string>& arguments);

}  // namespace qh::shell
