#pragma once
// The printer job monitor: one watcher thread per printer of the print
// server, each on a subscription to that printer's job events, polled twice
// a second, and more often while a job is on its way (the server does not
// hold a request open until an event comes). A watcher that loses the server
// subscribes again and reports the jobs that finished meanwhile. Reports
// reach the owner's event loop through one locked list, in the order they
// arrived.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventLoop.h"
#include "platform/PrintServer.h"

namespace qh::portwatcher {

enum class TJobStatus { jsNone, jsNew, jsProcessing, jsPaused, jsResumed, jsAborted, jsCompleted, jsError };

// "none", "New", ... as the trace log writes them.
const char* JobStatusText(TJobStatus status);

// One printer's job report. A copy is a clone: it shares nothing.
struct TJobInformation {
  int PrinterIndex = 0;
  std::string PrinterName;
  std::string PrinterPort;
  std::string PrinterServer;
  std::string PrinterShare;
  std::string Computer;
  std::string User;
  std::string Document;
  std::string StatusString;
  int Pages = 0;
  int TotalPages = 0;
  long long BytesPrinted = 0;
  long long TotalBytes = 0;
  int JobID = 0;
  TJobStatus Status = TJobStatus::jsNone;
  int Copies = 0;
  bool Orientation = false;
};

using TJobEvent = std::function<void(const TJobInformation&)>;

// The report a job event gives, from the event and the job's state:
// created is new; processing, held and stopped are processing, paused and
// error; completed, canceled and aborted are finished (jsCompleted), like a
// job leaving the queue. Anything else reports nothing (jsNone).
TJobStatus StatusOfEvent(const std::string& event, int jobState);

// The watcher of one printer.
class TPrintMonitor {
 public:
  // `addedLater`: the printer appeared after the service's first look, so
  // every job it finished before the watcher subscribed is reported.
  TPrintMonitor(int index, platform::PrinterInfo printer, platform::PrintServerFactory server,
                std::chrono::milliseconds pollInterval, TJobEvent onJobChange, bool addedLater = false);
  ~TPrintMonitor();
  void start();
  void stop();
  // A job of this printer was just written: ask the server now, and often
  // for a moment, so that its end is seen soon after it comes.
  void nudge();
  const std::string& printerName() const { return FJobInformation.PrinterName; }

 private:
  void run();
  bool waitForStop(std::chrono::milliseconds interval);
  void handle(platform::PrintServer& server, const platform::JobEvent& event);

  TJobInformation FJobInformation;
  platform::PrintServerFactory server_;
  std::chrono::milliseconds poll_;
  TJobEvent FJobChangeEvent;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wakeup_;
  bool stop_ = false;
  bool nudged_ = false;
  bool addedLater_ = false;
};

class TPrintersMonitor {
 public:
  // Asks the server for its printers and prepares a watcher for each; the
  // watchers start when the monitor becomes active. The server is asked
  // again every few seconds: a printer added later gets its watcher then,
  // and a server that cannot be reached is asked until it answers.
  TPrintersMonitor(EventLoop& owner, platform::PrintServerFactory server,
                   std::chrono::milliseconds pollInterval = std::chrono::milliseconds(500));
  ~TPrintersMonitor();

  bool Active() const { return FActive; }
  void setActive(bool active);
  std::vector<std::string> watchedPrinters() const;
  // See TPrintMonitor::nudge; on the owner's thread.
  void nudge(const std::string& printer);

  TJobEvent OnNewJob;
  TJobEvent OnJobChange;
  TJobEvent OnJobComplete;

 private:
  void createMonitors();
  void queueReport(const TJobInformation& info);
  void dispatch();

  EventLoop& owner_;
  platform::PrintServerFactory server_;
  std::chrono::milliseconds poll_;
  int retryTimer_ = -1;
  bool enumerationFailed_ = false;
  bool looked_ = false;  // the printers were listed once
  mutable std::mutex namesMutex_;  // printerNames_ is read from other threads
  std::vector<std::string> printerNames_;
  std::vector<std::unique_ptr<TPrintMonitor>> FNotifiers;
  std::mutex pendingMutex_;
  std::vector<TJobInformation> FPendingNotifications;
  bool FActive = false;
  // Dispatches posted to the owner's loop check this before touching the monitor.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace qh::portwatcher
