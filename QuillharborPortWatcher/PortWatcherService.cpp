#include "PortWatcherService.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/CupsPolicy.h"

#include <set>
#include <thread>

#include "platform/Log.h"
#include "platform/SystemLog.h"

namespace qh::portwatcher {

namespace {
constexpr std::chrono::seconds kSlowLook {2};
constexpr std::chrono::seconds kSlowLookPause {60};
constexpr std::chrono::seconds kWorkersAtStop {3};
}  // namespace

TQuillharborPortWatcherSvc::TQuillharborPortWatcherSvc(EventLoop& loop, platform::PrintServerFactory server,
                                                       platform::UserSessions& sessions, ServiceSettings settings)
    : loop_(loop),
      server_(std::move(server)),
      settings_(std::move(settings)),
      handOff_(std::make_shared<JobHandOff>(sessions, settings_.handOff)) {
  svtmr1 = loop_.addTimer([this] { svtmr1Timer(); });
  recheckTimer_ = loop_.addTimer([this] { recheckWaiting(); });
}

TQuillharborPortWatcherSvc::~TQuillharborPortWatcherSvc() {
  *nudgesAlive_ = false;
  if (nudgeListener_.joinable()) nudgeListener_.join();
  loop_.stopTimer(svtmr1);
  loop_.stopTimer(recheckTimer_);
  FMonitor.reset();
  // The users' workers take no more work and report nothing from now on.
  // Each ends within its child's time limit; the service waits a little
  // for them and then goes without them, so that a user whose hand-off
  // hangs cannot hold up the daemon's stop.
  std::unique_lock lock(workers_->mutex);
  workers_->alive = false;
  for (auto& [user, queue] : workers_->queues) queue.clear();
  workers_->ended.wait_for(lock, kWorkersAtStop, [this] { return workers_->running == 0; });
  if (workers_->running != 0) log::integer("Hand-offs still running at the stop", workers_->running);
}

std::vector<std::string> TQuillharborPortWatcherSvc::watchedPrinters() const {
  return FMonitor ? FMonitor->watchedPrinters() : std::vector<std::string> {};
}

void TQuillharborPortWatcherSvc::writeEvent(const std::string& text) {
  platform::systemLogInfo(text);
  log::text("Event", text);
  if (onEvent) onEvent(text);
}

void TQuillharborPortWatcherSvc::NtServiceStart() {
  log::LogMethod method("NtServiceStart");
  FMonitor = std::make_unique<TPrintersMonitor>(loop_, server_, settings_.poll);
  FMonitor->OnJobComplete = [this](const TJobInformation& info) { JobNotification(info); };
  FMonitor->OnNewJob = FMonitor->OnJobChange = [this](const TJobInformation& info) { JobChange(info); };
  FMonitor->setActive(true);
  stored_job.clear();
  writeEvent("startup: 1");
  // A print file left in the port of a user logged in now is a job this
  // service did not hand off (it was stopped or restarted meanwhile, as a
  // package upgrade does): the first look hands it off like a job kept for
  // a login, instead of removing a document its user printed. The user can
  // still say "Don't print". Done before the first job can be reported, so
  // it never takes a new job's file from under that job's own hand-off.
  const auto folders = handOff_->portFoldersOfUsersLoggedIn();
  if (folders.empty()) writeEvent("");
  for (const auto& folder : folders) writeEvent(folder);
  handOffForNewLogins();
  writeEvent("startup:4 ");
  loop_.startTimer(recheckTimer_, settings_.sessionRecheck);
  listenForNudges();
}

void TQuillharborPortWatcherSvc::listenForNudges() {
  if (settings_.jobSocket.empty() || nudgeListener_.joinable()) return;
  std::string error;
  const int fd = printport::listenForNudges(settings_.jobSocket, &error);
  if (fd < 0) {
    log::warning("Jobs are seen at the next look at the print server only: " + error);
    return;
  }
  nudgeListener_ = std::thread([fd, alive = nudgesAlive_, loop = &loop_, this] {
    while (*alive) {
      pollfd ready {fd, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      char printer[512];
      const ssize_t n = ::recv(fd, printer, sizeof printer, 0);
      if (n <= 0) continue;
      loop->post([alive, this, name = std::string(printer, static_cast<std::size_t>(n))] {
        if (*alive && FMonitor) FMonitor->nudge(name);
      });
    }
    ::close(fd);
  });
}

void TQuillharborPortWatcherSvc::JobChange(const TJobInformation& info) {
  log::text("job state", std::to_string(info.JobID) + " " + info.PrinterName + " " + JobStatusText(info.Status));
  if (onJobReport) onJobReport(info);
}

bool TQuillharborPortWatcherSvc::isOurQueue(const TJobInformation& info) const {
  // Every queue on our backend writes into the same print port, whatever
  // its name: its jobs are handed off like those of "Quillharbor".
  return info.PrinterName == settings_.printerName || info.PrinterPort.rfind(kBackendScheme, 0) == 0;
}

void TQuillharborPortWatcherSvc::JobNotification(const TJobInformation& info) {
  log::LogMethod method("JobNotification");
  log::text("job user", info.User);
  log::integer("page ", info.Pages);
  log::text("status", info.StatusString);
  log::integer("page count", info.TotalPages);
  log::integer("bytes ", info.BytesPrinted);
  log::integer("total bytes", info.TotalBytes);
  log::text("job state", JobStatusText(info.Status));
  if (onJobReport) onJobReport(info);
  // Only our queues' jobs restart the quiet second: a busy ward printer
  // finishing a job every moment would otherwise hold every hand-off.
  if (!isOurQueue(info)) return;
  loop_.stopTimer(svtmr1);
  if (info.User.empty()) {
    writeEvent("job " + std::to_string(info.JobID) + " of printer " + info.PrinterName +
               ": its user is unknown; not handed off");
  } else {
    auto stored = stored_job.find(info.User);
    if (stored != stored_job.end() && stored->second.JobID != info.JobID) {
      const auto earlier = stored->second;
      stored_job.erase(stored);
      if (userIsProven(earlier)) handOffJob(info.User, earlier.JobID);
    }
    stored_job[info.User] = info;
    currentJobInfo = info;
  }
  loop_.startTimer(svtmr1, settings_.quiet);
}

void TQuillharborPortWatcherSvc::svtmr1Timer() {
  log::LogMethod method("svtmr1Timer");
  loop_.stopTimer(svtmr1);
  auto jobs = std::move(stored_job);
  stored_job.clear();
  for (const auto& [user, info] : jobs) {
    if (userIsProven(info)) handOffJob(user, info.JobID);
  }
}

bool TQuillharborPortWatcherSvc::userIsProven(const TJobInformation& info) {
  if (!policyServer_) policyServer_ = server_();
  bool unknown = false;
  const auto why = platform::unprovenJobUserOn(*policyServer_, info.PrinterName, settings_.cupsdConf, &unknown);
  if (!why) return true;
  if (unknown) {
    // The print server or its configuration did not answer this time: the
    // job waits (its document stays in the port) and is looked at again.
    policyServer_.reset();
    if (askAgain_.insert(info.JobID).second) {
      writeEvent("job " + std::to_string(info.JobID) + " of " + info.User + " waits: " + *why + "; asked again");
    }
    stored_job.emplace(info.User, info);
    loop_.startTimer(svtmr1, kPolicyAskAgain);
    return false;
  }
  askAgain_.erase(info.JobID);
  writeEvent("job " + std::to_string(info.JobID) + " of printer " + info.PrinterName + " for " + info.User +
             " not handed off: " + *why + "; make CUPS authenticate who prints: lpadmin -p " + info.PrinterName +
             " -o printer-op-policy=authenticated");
  if (onHandOff) onHandOff(info.User, info.JobID, HandOffResult::Failed);
  return false;
}

void TQuillharborPortWatcherSvc::handOffJob(const std::string& user, int jobId, bool onlyIfSession) {
  std::lock_guard lock(workers_->mutex);
  if (!workers_->alive) return;
  const bool serving = workers_->queues.count(user) != 0;
  workers_->queues[user].push_back({jobId, onlyIfSession});
  if (serving) return;
  ++workers_->running;
  std::thread(serveUser, workers_, handOff_, &loop_, this, user).detach();
}

void TQuillharborPortWatcherSvc::serveUser(std::shared_ptr<Workers> workers, std::shared_ptr<JobHandOff> handOff,
                                           EventLoop* loop, TQuillharborPortWatcherSvc* service, std::string user) {
  // Every word for the service goes through its loop, and only while it lives.
  const auto toService = [&](std::function<void()> work) {
    std::lock_guard lock(workers->mutex);
    if (!workers->alive) return;
    loop->post([workers, work = std::move(work)] {
      {
        std::lock_guard lock(workers->mutex);
        if (!workers->alive) return;
      }
      work();
    });
  };
  const auto writeEvent = [&](const std::string& text) { toService([service, text] { service->writeEvent(text); }); };
  for (;;) {
    Workers::Work work;
    {
      std::lock_guard lock(workers->mutex);
      auto& queue = workers->queues[user];
      if (queue.empty() || !workers->alive) {
        workers->queues.erase(user);
        --workers->running;
        workers->ended.notify_all();
        return;
      }
      work = queue.front();
      queue.pop_front();
    }
    const auto started = std::chrono::steady_clock::now();
    std::optional<HandOffResult> result;
    bool look = true;
    if (work.onlyIfSession) {
      std::string error;
      const auto account = platform::lookUpUser(user, &error);
      if (!account) {
        result = HandOffResult::UnknownUser;
        look = false;
      } else {
        look = handOff->sessions().activeSessionOf(account->uid).has_value();
        if (look) log::text("Handing off what waits in the port of", user);
      }
    }
    if (look && !result) {
      try {
        result = handOff->handOff(user, work.jobId, writeEvent, work.jobId == 0);
      } catch (const std::exception& e) {
        log::error("Hand-off for " + user + " failed: " + e.what());
        result = HandOffResult::Failed;
      }
    }
    // Only looks again are paused for a slow user; a job's own hand-off always runs.
    const bool slow = work.onlyIfSession && std::chrono::steady_clock::now() - started > kSlowLook;
    toService([service, user, jobId = work.jobId, result, slow] { service->handOffDone(user, jobId, result, slow); });
  }
}

void TQuillharborPortWatcherSvc::handOffDone(const std::string& user, int jobId, std::optional<HandOffResult> result,
                                             bool slow) {
  // A look that took long (the user's manager or a copy made as the user
  // did not answer) is not repeated every few seconds.
  if (slow) {
    log::text("Looked at slowly, next look in a minute", user);
    slowUntil_[user] = std::chrono::steady_clock::now() + kSlowLookPause;
  }
  if (!result) return;  // still no session: the job keeps waiting
  log::text("hand-off", HandOffResultText(*result));
  // What waits in the user's port is handed off by the next look: at the
  // user's login, once the program has read the previous print file, or for
  // the job that queued behind this one.
  if (*result == HandOffResult::Busy && waitingInPort_.count(user) == 0) {
    writeEvent("job " + std::to_string(jobId) + " of " + user +
               " waits in the user's print port until their program has read the previous print file");
  }
  if (*result == HandOffResult::NoSession || *result == HandOffResult::Busy ||
      *result == HandOffResult::StartedMoreWaiting || *result == HandOffResult::Held) {
    waitingInPort_[user] = *result == HandOffResult::StartedMoreWaiting ? 0 : jobId;
  } else {
    waitingInPort_.erase(user);
  }
  if (onHandOff) onHandOff(user, jobId, *result);
}

void TQuillharborPortWatcherSvc::recheckWaiting() {
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [user, jobId] : waitingInPort_) {
    if (const auto slow = slowUntil_.find(user); slow != slowUntil_.end()) {
      if (now < slow->second) continue;
      slowUntil_.erase(slow);
    }
    // A user whose worker is still busy is looked at once it is done.
    bool serving = false;
    {
      std::lock_guard lock(workers_->mutex);
      serving = workers_->queues.count(user) != 0;
    }
    if (!serving) handOffJob(user, jobId, true);
  }
  handOffForNewLogins();
  loop_.startTimer(recheckTimer_, settings_.sessionRecheck);
}

void TQuillharborPortWatcherSvc::handOffForNewLogins() {
  // A user who logs in may have a job waiting in the port that this service
  // does not know of (kept while it was stopped, or before it restarted).
  std::set<uid_t> now;
  for (const uid_t uid : handOff_->sessions().usersWithActiveSessions()) now.insert(uid);
  for (const uid_t uid : now) {
    if (loggedIn_.count(uid) != 0) continue;
    std::string error;
    const auto account = platform::lookUpUser(uid, &error);
    if (!account || account->uid == 0 || waitingInPort_.count(account->name) != 0) continue;
    log::text("Logged in", account->name);
    handOffJob(account->name, 0);
  }
  loggedIn_ = std::move(now);
}

}  // namespace qh::portwatcher
