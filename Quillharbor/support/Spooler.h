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
  // When another spooler of this user runs: wait for it to end and deliver
  // what it left, instead of leaving at once. For a start that is repeated
  // for as long as spool files are there (the login unit).
  bool waitForOther = false;
  // Told why the spooler cannot run at all.
  std::function<void(const std::string&)> onError;
};

// Runs until nothing is left to deliver; returns the exit status: 0, also
// when another spooler of the same user runs (and it is not waited for); 1
// when the spool folder or the lock cannot be used, or a spool file could not
// be removed once delivered (it is then not sent).
int RunSpooler(const SpoolerOptions& options);

// One round over the spool folder; returns how many files are left, or -1
// (saying which file and why in `stuck`) when a file cannot be removed once
// delivered.
int DeliverSpoolFilesOnce(std::string* stuck = nullptr);

}  // namespace qh::support
