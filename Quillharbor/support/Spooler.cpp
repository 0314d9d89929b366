#include "Spooler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Elements.h"
#include "Sending.h"
#include "SpoolWaiting.h"
#include "Spooling.h"
#include "platform/FileLock.h"
#include "platform/FolderWatch.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::support {

namespace fs = std::filesystem;

namespace {

// Files a writer left half-done (it was killed, or the machine stopped) are
// older than any write in progress can be.
constexpr auto kStaleAfter = std::chrono::minutes(15);

bool stale(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
  return age > kStaleAfter;
}

// Removes this user's temporary files of writes that never finished, and
// destinations whose spool file is gone.
void removeLeftovers(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& file = it->path();
    const bool leftover = file.extension() == ".part" ||
                          (file.extension() == ".dest" && !fs::exists(fs::path(file).replace_extension(".dcm")));
    if (leftover && stale(file)) {
      log::text("Removed leftover", file.string());
      fs::remove(file, ec);
    }
  }
}

enum class Delivery {
  Done,      // delivered, or moved to Failed
  Waiting,   // for its destination, or for a Failed folder that can take it
  Stuck,     // it cannot be removed once delivered: every round would send it again
};

Delivery moved(bool ok) { return ok ? Delivery::Done : Delivery::Waiting; }

// Whether the file could be removed after its delivery, asked of the system
// with this process's own rights (a folder made read-only, a file system
// gone read-only, an immutable file).
bool removable(const fs::path& file, std::string& why) {
  for (const fs::path& p : {file.parent_path(), file}) {
    const int mode = p == file ? W_OK : W_OK | X_OK;
    if (::faccessat(AT_FDCWD, p.c_str(), mode, AT_EACCESS) != 0) {
      why = p.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

Delivery deliver(const fs::path& file, std::string& stuck) {
  log::LogMethod method("DeliverSpoolFile");
  log::text("Spool file", file.string());
  std::string why;
  if (!removable(file, why)) {
    log::error("Not sent, it could not be removed afterwards: " + why);
    stuck = "the spool file " + file.string() + " cannot be removed (" + why +
            "), so it is not sent: it would be sent again by every later round";
    return Delivery::Stuck;
  }
  const auto destination = ReadDestination(file.string(), &why);
  if (!destination) {
    // Sending it anywhere else than where it was spooled for is not an
    // option; waiting would wait for ever.
    return moved(MoveToFailed(file.string(), "no usable destination was recorded for it: " + why));
  }
  std::unique_ptr<toolkit::TDcmDataSet> dataSet;
  const auto loaded = toolkit::LoadFile(file.string(), dataSet);
  if (loaded.Bad()) return moved(MoveToFailed(file.string(), "the file cannot be read: " + loaded.Text()));
  const std::string sopClass = GetStringElement(*dataSet, 0x0008, 0x0016);
  if (sopClass.empty()) return moved(MoveToFailed(file.string(), "the object has no SOP class"));
  const StoreReport report = StoreDataSet(*dataSet, sopClass, *destination);
  switch (report.outcome) {
    case StoreOutcome::Stored:
    case StoreOutcome::StoredReleaseFailed: {
      log::text("Delivered", file.string() + ": " + StoredText(report));
      std::error_code ec;
      if (!fs::remove(file, ec) || ec) {
        log::error("Delivered, but cannot be removed: " + file.string() + ": " + ec.message());
        stuck = "the delivered file " + file.string() + " cannot be removed from the spool folder";
        return Delivery::Stuck;
      }
      fs::remove(DestinationFileFor(file.string()), ec);
      return Delivery::Done;
    }
    case StoreOutcome::Refused:
      return moved(MoveToFailed(file.string(), report.reason));
    case StoreOutcome::Unreachable:
    case StoreOutcome::NotStored:
      break;
  }
  log::text("Waiting", file.string() + ": " + report.reason);
  return Delivery::Waiting;
}

}  // namespace

int DeliverSpoolFilesOnce(std::string* stuck) {
  log::LogMethod method("DeliverSpoolFilesOnce");
  removeLeftovers(SpoolFolder());
  removeLeftovers(FailedFolder());
  int left = 0;
  for (const auto& file : OwnSpoolFiles()) {
    std::string why;
    switch (deliver(file, why)) {
      case Delivery::Done: break;
      case Delivery::Waiting: ++left; break;
      case Delivery::Stuck:
        // Sending it again and again would flood the archive with copies.
        if (stuck) *stuck = why;
        return -1;
    }
  }
  return left;
}

int RunSpooler(const SpoolerOptions& options) {
  log::LogMethod method("RunSpooler");
  std::string error;
  if (!platform::makePrivateFolder(fs::path(SpoolFolder()).parent_path(), &error)) {
    log::error("The spool folder cannot be used: " + error);
    if (options.onError) options.onError("the spool folder cannot be used: " + error);
    return 1;
  }
  auto lock = platform::FileLock::onOwnLockFile(SpoolerLockFile());
  if (!lock.tryLock()) {
    if (!lock.error().empty()) {
      log::error("The spooler lock cannot be used: " + lock.error());
      if (options.onError) options.onError("the spooler lock cannot be used: " + lock.error());
      return 1;
    }
    if (!options.waitForOther) {
      log::message("Another spooler runs");
      return 0;
    }
    log::message("Another spooler runs; waiting for it to end");
    if (!lock.lock()) {
      log::error("The spooler lock cannot be used: " + lock.error());
      if (options.onError) options.onError("the spooler lock cannot be used: " + lock.error());
      return 1;
    }
  }
  // Something new in the spool (a file spooled, or a program that just
  // stored to an archive touching the wake file) ends a wait at once: the
  // archive may well be back, and nobody should wait minutes for a
  // doubling that began while it was away.
  platform::FolderWatch news(SpoolFolder());
  auto wait = options.firstRetry;
  while (true) {
    std::string stuck;
    const std::size_t before = OwnSpoolFiles().size();
    const int left = DeliverSpoolFilesOnce(&stuck);
    if (left < 0) {
      log::error("Stopped: " + stuck);
      if (options.onError) options.onError(stuck);
      return 1;
    }
    if (left == 0) {
      // A program that spools while we leave sees the lock still held and
      // does not start a spooler; so look once more after letting go.
      lock.unlock();
      if (OwnSpoolFiles().empty() || !lock.tryLock()) break;
      continue;
    }
    log::integer("Files waiting", left);
    // A round that delivered anything found the archive there: the next
    // one comes soon.
    if (static_cast<std::size_t>(left) < before) wait = options.firstRetry;
    if (news.waitForChange(wait)) {
      log::message("Woken: something new in the spool folder");
      wait = options.firstRetry;
    } else {
      wait = std::min(wait * 2, options.lastRetry);
    }
  }
  log::message("Spool folder empty");
  return 0;
}

}  // namespace qh::support
