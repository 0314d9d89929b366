#pragma once
// The watcher service: it watches every printer's jobs and, one quiet second
// after the last finished-job report of one of our queues, hands each
// finished job of the printer "Quillharbor" (or of any other queue on our
// backend) to the user who printed it. One job waits per user: a second
// finished job of the same user hands the first one off at once, jobs of
// different users never replace each other. A job whose user has no session
// waits in that user's print port and is handed off when the user logs in
// (also after a restart of the service: a login is a reason to look);
// a job that comes while the user's program has not yet read the previous
// print file waits there too, and is handed off once it has.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <atomic>

#include "EventLoop.h"
#include "HandOff.h"
#include "PrintPort.h"
#include "PrintersMonitor.h"
#include "platform/PrintServer.h"

namespace qh::portwatcher {

inline constexpr const char* kServiceName = "QuillharborPortWatcherSvc";
// The device URI scheme of our backend: a queue whose device starts with it
// writes into the users' print ports.
inline constexpr const char* kBackendScheme = "quillharbor:";

struct ServiceSettings {
  std::string printerName = "Quillharbor";
  HandOffSettings handOff;
  std::chrono::milliseconds quiet {1000};           // the hand-off timer
  std::chrono::milliseconds sessionRecheck {2000};  // how often the ports of waiting users are looked at again
  std::chrono::milliseconds poll {500};             // the watchers' ask for events
  // The print server's configuration: a job is handed off only while the
  // policy of its queue makes CUPS authenticate who printed it.
  std::string cupsdConf = "/etc/cups/cupsd.conf";
  // Where the backend says a job was just written (printport::nudge); empty: not listened for.
  std::string jobSocket = printport::kJobNudgeSocket;
};

class TQuillharborPortWatcherSvc {
 public:
  TQuillharborPortWatcherSvc(EventLoop& loop, platform::PrintServerFactory server, platform::UserSessions& sessions,
                             ServiceSettings settings);
  ~TQuillharborPortWatcherSvc();

  // The start handler; runs on the loop's thread.
  void NtServiceStart();

  // Observers for the journal and for tests: every job report, and
  // every hand-off with its result. Called on the loop's thread.
  std::function<void(const TJobInformation&)> onJobReport;
  std::function<void(const std::string& user, int jobId, HandOffResult)> onHandOff;
  std::function<void(const std::string&)> onEvent;

  std::vector<std::string> watchedPrinters() const;

 private:
  void JobNotification(const TJobInformation& info);
  bool isOurQueue(const TJobInformation& info) const;
  // New and changed jobs are only logged: the hand-off waits for the finish.
  void JobChange(const TJobInformation& info);
  void svtmr1Timer();
  // Whether CUPS authenticated the job's user (see platform::unprovenJobUser);
  // a job in a name the client only claimed is refused and said so.
  bool userIsProven(const TJobInformation& info);
  // Queues the hand-off for the user's own worker: a user whose hand-off
  // waits on them (a slow home folder, a session bus that does not answer,
  // a stopped child) delays nobody else, nor the job reports.
  void handOffJob(const std::string& user, int jobId, bool onlyIfSession = false);
  // Back on the loop's thread with what the worker's hand-off gave
  // (nothing: a look found no session); `slow` when it took long.
  void handOffDone(const std::string& user, int jobId, std::optional<HandOffResult> result, bool slow);
  void recheckWaiting();
  // Hands off what waits in the port of each user logged in since the last look.
  void handOffForNewLogins();
  void writeEvent(const std::string& text);

  // What the service shares with the users' workers, which may outlive it
  // for a moment at its end (a worker is never waited for longer).
  struct Workers {
    struct Work {
      int jobId = 0;
      bool onlyIfSession = false;  // a look again: no hand-off without a session, and nothing said then
    };
    std::mutex mutex;
    std::condition_variable ended;
    bool alive = true;                                 // the service still takes results
    std::map<std::string, std::deque<Work>> queues;  // per user, while a worker serves them
    int running = 0;
  };
  static void serveUser(std::shared_ptr<Workers> workers, std::shared_ptr<JobHandOff> handOff, EventLoop* loop,
                        TQuillharborPortWatcherSvc* service, std::string user);

  EventLoop& loop_;
  platform::PrintServerFactory server_;
  ServiceSettings settings_;
  std::shared_ptr<JobHandOff> handOff_;
  std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();
  std::unique_ptr<TPrintersMonitor> FMonitor;
  std::unique_ptr<platform::PrintServer> policyServer_;  // the loop thread's connection
  std::set<int> askAgain_;  // jobs whose queue's policy could not be found out yet (said once)
  static constexpr std::chrono::seconds kPolicyAskAgain {5};
  // The backend's word that a job was written, taken on a thread of its own.
  void listenForNudges();
  std::thread nudgeListener_;
  std::shared_ptr<std::atomic<bool>> nudgesAlive_ = std::make_shared<std::atomic<bool>>(true);
  int svtmr1 = -1;
  int recheckTimer_ = -1;
  std::map<std::string, TJobInformation> stored_job;   // per user: the job waiting for the quiet second
  std::set<uid_t> loggedIn_;  // at the last look
  std::map<std::string, std::chrono::steady_clock::time_point> slowUntil_;  // users whose last look took long
  std::map<std::string, int> waitingInPort_;  // per user: a job waits in the port (0: one queued behind another)
  TJobInformation currentJobInfo;
};

}  // namespace qh::portwatcher
