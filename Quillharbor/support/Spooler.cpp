#include "Spooler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Elements.h"
#include "Sending.h"
#include "Spooling.h"
#include "platform/FileLock.h"
#include "platform/Log.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::support {

namespace fs = std::filesystem;

namespace {

// Spool files of this user only: a folder shared by several users holds
// files that only their owner can read and deliver.
std::vector<fs::path> ownSpoolFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(SpoolFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".dcm") continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// False when the file is still waiting: for its destination, or for a
// Failed folder that can take it.
bool deliver(const fs::path& file) {
  log::LogMethod method("DeliverSpoolFile");
  log::text("Spool file", file.string());
  const auto destination = ReadDestination(file.string());
  if (!destination) return MoveToFailed(file.string(), "no destination was recorded for it");
  std::unique_ptr<toolkit::TDcmDataSet> dataSet;
  const auto loaded = toolkit::LoadFile(file.string(), dataSet);
  if (loaded.Bad()) return MoveToFailed(file.string(), "the file cannot be read: " + loaded.Text());
  const std::string sopClass = GetStringElement(*dataSet, 0x0008, 0x0016);
  const StoreReport report = StoreDataSet(*dataSet, sopClass, *destination);
  switch (report.outcome) {
    case StoreOutcome::Stored:
    case StoreOutcome::StoredReleaseFailed: {
      std::error_code ec;
      fs::remove(file, ec);
      fs::remove(DestinationFileFor(file.string()), ec);
      log::text("Delivered", file.string());
      return true;
    }
    case StoreOutcome::Refused:
      return MoveToFailed(file.string(), report.reason);
    case StoreOutcome::Unreachable:
    case StoreOutcome::NotStored:
      break;
  }
  log::text("Waiting", file.string() + ": " + report.reason);
  return false;
}

}  // namespace

int DeliverSpoolFilesOnce() {
  log::LogMethod method("DeliverSpoolFilesOnce");
  int left = 0;
  for (const auto& file : ownSpoolFiles()) {
    if (!deliver(file)) ++left;
  }
  return left;
}

int RunSpooler(const SpoolerOptions& options) {
  log::LogMethod method("RunSpooler");
  auto lock = platform::FileLock::onLockFile(SpoolerLockFile());
  if (!lock.tryLock()) {
    log::message("Another spooler runs");
    return 0;
  }
  auto wait = options.firstRetry;
  while (true) {
    const int left = DeliverSpoolFilesOnce();
    if (left == 0) {
      // A program that spools while we leave sees the lock still held and
      // does not start a spooler; so look once more after letting go.
      lock.unlock();
      if (ownSpoolFiles().empty() || !lock.tryLock()) break;
      continue;
    }
    log::integer("Files waiting", left);
    std::this_thread::sleep_for(wait);
    wait = std::min(wait * 2, options.lastRetry);
  }
  log::message("Spool folder empty");
  return 0;
}

}  // namespace qh::support
