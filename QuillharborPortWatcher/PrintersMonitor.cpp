#include "PrintersMonitor.h"

#include <algorithm>
#include <set>

#include "platform/Log.h"

namespace qh::portwatcher {

namespace {

constexpr auto kReconnectInterval = std::chrono::seconds(1);
constexpr auto kRenewInterval = std::chrono::seconds(60);
constexpr auto kEnumerateAgain = std::chrono::seconds(3);
constexpr auto kJobInFlightPoll = std::chrono::milliseconds(50);
// After the backend's nudge: long enough for CUPS to end the job.
constexpr auto kNudgedFast = std::chrono::seconds(3);
constexpr auto kCheckFinished = std::chrono::seconds(1);

// IPP job states.
constexpr int kPending = 3, kHeld = 4, kProcessing = 5, kStopped = 6, kCanceled = 7, kAborted = 8, kCompleted = 9;

}  // namespace

const char* JobStatusText(TJobStatus status) {
  switch (status) {
    case TJobStatus::jsNone: return "none";
    case TJobStatus::jsNew: return "New";
    case TJobStatus::jsProcessing: return "Processing";
    case TJobStatus::jsPaused: return "Paused";
    case TJobStatus::jsResumed: return "Resumed";
    case TJobStatus::jsAborted: return "Aborted";
    case TJobStatus::jsCompleted: return "Completed";
    case TJobStatus::jsError: return "Error";
  }
  return "none";
}

TJobStatus StatusOfEvent(const std::string& event, int jobState) {
  if (event == "job-created") return TJobStatus::jsNew;
  if (event == "job-completed") return TJobStatus::jsCompleted;
  if (event != "job-state-changed") return TJobStatus::jsNone;
  switch (jobState) {
    case kProcessing: return TJobStatus::jsProcessing;
    case kHeld: return TJobStatus::jsPaused;
    case kStopped: return TJobStatus::jsError;
    case kCanceled:
    case kAborted:
    case kCompleted: return TJobStatus::jsCompleted;
    case kPending:
    default: return TJobStatus::jsNone;
  }
}

TPrintMonitor::TPrintMonitor(int index, platform::PrinterInfo printer, platform::PrintServerFactory server,
                             std::chrono::milliseconds pollInterval, TJobEvent onJobChange, bool addedLater)
    : server_(std::move(server)), poll_(pollInterval), FJobChangeEvent(std::move(onJobChange)), addedLater_(addedLater) {
  FJobInformation.PrinterIndex = index;
  FJobInformation.PrinterName = printer.name;
  FJobInformation.PrinterPort = printer.deviceUri;
  FJobInformation.PrinterServer = printer.server;
  FJobInformation.PrinterShare = printer.info;
}

TPrintMonitor::~TPrintMonitor() { stop(); }

void TPrintMonitor::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ = std::thread([this] { run(); });
}

void TPrintMonitor::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wakeup_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TPrintMonitor::waitForStop(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  return wakeup_.wait_for(lock, interval, [this] { return stop_ || nudged_; }) && stop_;
}

void TPrintMonitor::nudge() {
  {
    std::lock_guard lock(mutex_);
    nudged_ = true;
  }
  wakeup_.notify_all();
}

void TPrintMonitor::run() {
  const std::string& printer = FJobInformation.PrinterName;
  std::unique_ptr<platform::PrintServer> server;
  int subscription = 0;
  int sequence = 1;
  bool lost = false;
  bool subscribedBefore = addedLater_;  // then every finished job is reported at the first subscription
  std::set<int> unfinished;  // jobs created and not yet finished
  int lastJob = 0;  // the newest job this watcher reported
  auto renewed = std::chrono::steady_clock::now();
  auto checkedFinished = renewed;
  auto fastUntil = renewed;  // asked often until then after a nudge
  while (!waitForStop(std::chrono::milliseconds(0))) {
    {
      std::lock_guard lock(mutex_);
      if (nudged_) fastUntil = std::chrono::steady_clock::now() + kNudgedFast;
      nudged_ = false;
    }
    std::string error;
    if (!server) server = server_();
    if (subscription == 0) {
      subscription = server->subscribe(printer, &error);
      if (subscription == 0) {
        if (!lost) log::warning("Printer " + printer + " not watched: " + error + "; trying again");
        lost = true;
        server.reset();
        waitForStop(std::chrono::duration_cast<std::chrono::milliseconds>(kReconnectInterval));
        continue;
      }
      sequence = 1;
      renewed = std::chrono::steady_clock::now();
      if (lost) log::message("Printer " + printer + " watched again (reconnected to the print server)");
      lost = false;
      // Jobs that finished while no subscription listened would never be
      // handed off: report them now, as the events would have.
      if (subscribedBefore) {
        if (const auto finished = server->finishedJobsAfter(printer, lastJob, &error)) {
          for (const int job : *finished) {
            log::integer("Finished while not watched", job);
            handle(*server, platform::JobEvent {0, "job-completed", job, kCompleted});
            lastJob = std::max(lastJob, job);
          }
        } else {
          log::warning("Printer " + printer + ": jobs finished meanwhile cannot be asked for: " + error);
        }
      } else if (const auto finished = server->finishedJobsAfter(printer, 0, &error); finished && !finished->empty()) {
        lastJob = finished->back();  // what finished before the start is not ours to report
      }
      subscribedBefore = true;
    }
    bool gone = false;
    const auto events = server->notifications(subscription, sequence, &gone, &error);
    if (!events) {
      log::warning("Printer " + printer + ": job events lost (" + error + "); subscribing again");
      lost = true;
      subscription = 0;
      if (!gone) server.reset();
      waitForStop(poll_);
      continue;
    }
    for (const auto& event : *events) {
      handle(*server, event);
      lastJob = std::max(lastJob, event.jobId);
      // On its way: created or released, not held, not finished. A held
      // job may wait for days; polling fast for it would never stop.
      const bool finished = StatusOfEvent(event.event, event.jobState) == TJobStatus::jsCompleted;
      const bool waiting = event.jobState == kHeld || event.jobState == kStopped;
      if (finished || waiting) {
        unfinished.erase(event.jobId);
      } else if (event.event == "job-created" ||
                 (event.event == "job-state-changed" && (event.jobState == kPending || event.jobState == kProcessing))) {
        unfinished.insert(event.jobId);
      }
    }
    // The print server does not tell the end of every job (a job cancelled
    // before it reached the printer ends without an event): while jobs seem
    // on their way, ask now and then which of them have finished.
    if (!unfinished.empty() && std::chrono::steady_clock::now() - checkedFinished > kCheckFinished) {
      checkedFinished = std::chrono::steady_clock::now();
      if (const auto done = server->finishedJobsAfter(printer, *unfinished.begin() - 1, &error)) {
        for (const int job : *done) {
          if (unfinished.erase(job) != 0) log::integer("Finished without an event", job);
        }
      }
    }
    if (std::chrono::steady_clock::now() - renewed > kRenewInterval) {
      if (!server->renew(subscription, &error)) log::warning("Printer " + printer + ": " + error);
      renewed = std::chrono::steady_clock::now();
    }
    // Idle, the server is asked twice a second; while a job of this printer
    // is on its way, more often, so that its end is seen soon after it comes.
    const bool fast = !unfinished.empty() || std::chrono::steady_clock::now() < fastUntil;
    waitForStop(fast ? std::min(poll_, kJobInFlightPoll) : poll_);
  }
  if (server && subscription != 0) server->unsubscribe(subscription);
}

void TPrintMonitor::handle(platform::PrintServer& server, const platform::JobEvent& event) {
  const TJobStatus status = StatusOfEvent(event.event, event.jobState);
  if (status == TJobStatus::jsNone) return;
  FJobInformation.Status = status;
  FJobInformation.JobID = event.jobId;
  std::string error;
  if (const auto job = server.job(event.jobId, &error)) {
    FJobInformation.User = job->user;
    FJobInformation.Document = job->document;
    FJobInformation.Computer = job->computer;
    FJobInformation.Pages = job->pages;
    FJobInformation.TotalPages = job->totalPages;
    FJobInformation.TotalBytes = job->totalBytes;
    FJobInformation.BytesPrinted = status == TJobStatus::jsCompleted ? job->totalBytes : 0;
    FJobInformation.Copies = job->copies;
    // Landscape either way round. An orientation the job does not state is
    // portrait here: dropping the report, as an unknown one would be, could
    // drop a finished job.
    FJobInformation.Orientation = job->orientation == 4 || job->orientation == 5;
  } else {
    // Never another job's user: a report whose user is unknown is handed to nobody.
    FJobInformation.User.clear();
    FJobInformation.Document.clear();
    log::warning("Job " + std::to_string(event.jobId) + " of printer " + FJobInformation.PrinterName +
                 ": its attributes could not be read: " + error);
  }
  if (FJobChangeEvent) FJobChangeEvent(FJobInformation);
}

TPrintersMonitor::TPrintersMonitor(EventLoop& owner, platform::PrintServerFactory server,
                                   std::chrono::milliseconds pollInterval)
    : owner_(owner), server_(std::move(server)), poll_(pollInterval) {
  auto alive = alive_;
  retryTimer_ = owner_.addTimer([this, alive] {
    if (!*alive) return;
    createMonitors();
    if (FActive) {
      for (auto& n : FNotifiers) n->start();
    }
  });
  createMonitors();
}

TPrintersMonitor::~TPrintersMonitor() {
  *alive_ = false;
  owner_.stopTimer(retryTimer_);
  FNotifiers.clear();  // each stops and joins its thread
}

void TPrintersMonitor::createMonitors() {
  std::string error;
  const auto printers = server_()->printers(&error);
  // Asked again every few seconds also once answered: a queue added later
  // (another one on our backend among them) is watched from then on, or its
  // documents would wait in the port for another queue's job.
  owner_.startTimer(retryTimer_, std::chrono::duration_cast<std::chrono::milliseconds>(kEnumerateAgain));
  if (!printers) {
    if (!enumerationFailed_) log::warning("The print server cannot be asked for its printers: " + error + "; asking again");
    enumerationFailed_ = true;
    return;
  }
  enumerationFailed_ = false;
  std::lock_guard lock(namesMutex_);
  for (const auto& printer : *printers) {
    if (std::find(printerNames_.begin(), printerNames_.end(), printer.name) != printerNames_.end()) continue;
    log::LogMethod method("CreateMonitors");
    log::text("Printer", printer.name);
    printerNames_.push_back(printer.name);
    // Every job of a printer added since the first look is new: those that
    // finished before its watcher subscribed are reported too.
    FNotifiers.push_back(std::make_unique<TPrintMonitor>(static_cast<int>(FNotifiers.size()), printer, server_, poll_,
                                                         [this](const TJobInformation& info) { queueReport(info); },
                                                         looked_));
    log::integer("Printers", static_cast<std::int64_t>(FNotifiers.size()));
  }
  looked_ = true;
}

std::vector<std::string> TPrintersMonitor::watchedPrinters() const {
  std::lock_guard lock(namesMutex_);
  return printerNames_;
}

void TPrintersMonitor::setActive(bool active) {
  if (active == FActive) return;
  FActive = active;
  for (auto& n : FNotifiers) {
    if (active) n->start();
    else n->stop();
  }
}

void TPrintersMonitor::queueReport(const TJobInformation& info) {
  {
    std::lock_guard lock(pendingMutex_);
    FPendingNotifications.push_back(info);
  }
  auto alive = alive_;
  owner_.post([this, alive] {
    if (*alive) dispatch();
  });
}

void TPrintersMonitor::dispatch() {
  std::vector<TJobInformation> reports;
  {
    std::lock_guard lock(pendingMutex_);
    reports.swap(FPendingNotifications);
  }
  for (const auto& report : reports) {
    const TJobEvent& handler = report.Status == TJobStatus::jsNew         ? OnNewJob
                               : report.Status == TJobStatus::jsCompleted ? OnJobComplete
                                                                          : OnJobChange;
    if (!handler) continue;
    try {
      handler(report);
    } catch (const std::exception& e) {
      log::error(std::string("A job report's handler failed: ") + e.what());
    }
  }
}

void TPrintersMonitor::nudge(const std::string& printer) {
  for (auto& monitor : FNotifiers) {
    if (monitor->printerName() == printer) monitor->nudge();
  }
}

}  // namespace qh::portwatcher
