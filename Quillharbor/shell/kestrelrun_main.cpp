// Kestrelrun: delivers the spool folder's files, then exits.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/Spooler.h"

namespace {

// Printed on stderr after a usage error, and on stdout for --help.
constexpr const char* kUsage =
    "usage: Kestrelrun [--retry-ms MS] [--wait]\n"
    "Delivers this user's spooled documents to the archives they were spooled for,\n"
    "then exits. Documents an archive refuses go to the Failed folder with the reason.\n"
    "  --retry-ms MS  the first wait between delivery rounds, in milliseconds (default 2000)\n"
    "  --wait         when another spooler of this user runs, wait for it to end and\n"
    "                 deliver what it left, instead of exiting at once\n"
    "Exit status: 0 the spool folder is empty or another spooler of this user runs,\n"
    "1 the spool folder or its lock cannot be used, or a spool file could not be\n"
    "removed from it once delivered (it is not sent, or not again), 2 usage error.\n";

// The options, or a usage error; nothing when only the usage was asked for.
std::optional<qh::support::SpoolerOptions> parse(const std::vector<std::string>& args) {
  // Starts from SpoolerOptions' defaults; --retry-ms may be repeated, and the last value wins.
  qh::support::SpoolerOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Returning nothing instead of throwing lets main print the usage on stdout with status 0.
    if (args[i] == "--help" || args[i] == "-h") return std::nullopt;
    if (args[i] == "--wait") {
      options.waitForOther = true;
      continue;
    }
    // Every argument other than --help, -h and --wait must be --retry-ms, so any other word is a
    // usage error.
    if (args[i] != "--retry-ms") throw qh::shell::UsageError {"unknown argument " + args[i]};
    const std::string& text = qh::shell::OptionValue(args, i);
    long ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // Values below 1, such as 0 or -5, are refused, and "2000ms" fails the end check because of
    // its trailing characters.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || ms < 1) {
      throw qh::shell::UsageError {"--retry-ms must be a whole number of milliseconds above 0"};
    }
    options.firstRetry = std::chrono::milliseconds(ms);
  }
  return options;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::optional<qh::support::SpoolerOptions> parsed;
  try {
    parsed = parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const qh::shell::UsageError& e) {
    std::fprintf(stderr, "Kestrelrun: %s\n%s", e.text.c_str(), kUsage);
    return 2;
  }
  if (!parsed) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  qh::support::SpoolerOptions options = *parsed;

  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  // The log names patients: it goes to the user's own data folder only.
  if (const auto local = qh::platform::localDataFolder(); !local.empty()) {
    // Opened only when a local data folder is known; a log that cannot be opened is reported, and
    // the spooler still runs.
    const auto result = qh::log::setUpFileLog({local + "/Quillharbor/Kestrelrun.log"});
    if (!result.opened) std::fprintf(stderr, "Kestrelrun: no log file: %s\n", result.error.c_str());
  }
  qh::log::separator();
  // The spooler's error texts reach stderr with the program's name in front.
  options.onError = [](const std::string& text) { std::fprintf(stderr, "Kestrelrun: %s\n", text.c_str()); };
  const int status = qh::support::RunSpooler(options);
  // The exit status is logged before it is returned.
  qh::log::integer("ExitCode", status);
  return status;
}
