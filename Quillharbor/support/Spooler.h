#pragma once
// Kestrelrun's work: deliver every spool file of this user to the
// destination it was spooled for, until the spool folder is empty.

#include <chrono>
#include <functional>
#include <string>

namespace qh::support {

struct SpoolerOptions {
  std::chrono::milliseconds firstRetry {2000};  // wait after a round that left files, doubled each time
  std::chrono::milliseconds lastRetry {300000};
  // Told why the spooler cannot run at all.
  std::function<void(const std::string&)> onError;
};

// Runs until nothing is left to deliver; returns the exit status: 0, also
// when another spooler of the same user runs; 1 when the spool folder or the
// lock cannot be used, or a delivered file cannot be removed.
int RunSpooler(const SpoolerOptions& options);

// One round over the spool folder; returns how many files are left, or -1
// (naming the file in `stuck`) when a delivered file cannot be removed.
int DeliverSpoolFilesOnce(std::string* stuck = nullptr);

}  // namespace qh::support
