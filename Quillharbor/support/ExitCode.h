#pragma once
// The code the program ends with. The selection form sets 1 when it opens
// (a normal run) and 0 when the user chooses not to print; start-up sets 1
// when the user declines the job.

namespace qh::support {

int ExitCode();
void SetExitCode(int code);

}  // namespace qh::support
