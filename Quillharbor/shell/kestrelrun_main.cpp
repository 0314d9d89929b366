// Kestrelrun: delivers the spool folder's files, then exits.
#include <cstdlib>
#include <string>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/Spooler.h"

int main(int argc, char* argv[]) {
  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  const std::string tail = "/Quillharbor/Kestrelrun.log";
  std::vector<std::filesystem::path> logs {qh::platform::commonDataFolder() + tail};
  if (const auto local = qh::platform::localDataFolder(); !local.empty()) logs.push_back(local + tail);
  qh::log::setUpFileLog(logs);
  qh::log::separator();

  qh::support::SpoolerOptions options;
  // For tests and impatient administrators: the first wait between rounds, in milliseconds.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--retry-ms") options.firstRetry = std::chrono::milliseconds(std::atoi(argv[i + 1]));
  }
  if (options.firstRetry.count() < 1) options.firstRetry = std::chrono::milliseconds(1);
  const int status = qh::support::RunSpooler(options);
  qh::log::integer("ExitCode", status);
  return status;
}
