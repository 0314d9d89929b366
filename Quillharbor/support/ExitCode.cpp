/*
 * Keeps the program's exit code in an atomic that starts at 0.
 */
#include "ExitCode.h"

#include <atomic>

namespace qh::support {

namespace {
std::atomic<int> exitCode {0};
}

int ExitCode() { return exitCode.load(); }
void SetExitCode(int code) { exitCode.store(code); }

}  // namespace qh::support
