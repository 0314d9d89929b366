#pragma once
// The print server's side of the printer job monitor: the printers, a
// subscription to one printer's job events, the events that arrived since
// the last ask, and a job's attributes. One object is one connection and is
// used by one thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qh::platform {

struct PrinterInfo {
  std::string name;
  std::string deviceUri;  // the "port"
  std::string server;     // empty for the local server
  std::string info;       // the description, in place of a share name
  std::string opPolicy;   // the operation policy (cupsd.conf's <Policy> for its jobs)
};

struct JobEvent {
  int sequence = 0;
  std::string event;  // "job-created", "job-state-changed", "job-completed"
  int jobId = 0;
  int jobState = 0;   // IPP job-state: 3 pending ... 9 completed
};

struct JobAttributes {
  std::string user;      // job-originating-user-name
  std::string document;  // job-name
  std::string computer;  // job-originating-host-name
  int state = 0;
  int pages = 0;       // job-impressions-completed
  int totalPages = 0;  // job-impressions
  long long totalBytes = 0;  // job-k-octets * 1024
  int copies = 0;
  int orientation = 0;  // orientation-requested: 3 portrait, 4 landscape, 5 reverse landscape, 6 reverse portrait
};

class PrintServer {
 public:
  virtual ~PrintServer() = default;
  virtual std::optional<std::vector<PrinterInfo>> printers(std::string* error) = 0;
  // A subscription to the printer's job events; 0 on failure.
  virtual int subscribe(const std::string& printer, std::string* error) = 0;
  // Events after `nextSequence` (updated); nothing on failure. `gone` is set
  // when the server no longer knows the subscription.
  virtual std::optional<std::vector<JobEvent>> notifications(int subscription, int& nextSequence, bool* gone,
                                                             std::string* error) = 0;
  // Keeps a subscription from running out.
  virtual bool renew(int subscription, std::string* error) = 0;
  virtual void unsubscribe(int subscription) = 0;
  virtual std::optional<JobAttributes> job(int jobId, std::string* error) = 0;
  // Ids of the printer's finished jobs (completed, canceled, aborted) above
  // `afterJobId`, oldest first: what finished while nobody was subscribed.
  virtual std::optional<std::vector<int>> finishedJobsAfter(const std::string& printer, int afterJobId,
                                                            std::string* error) = 0;
};

using PrintServerFactory = std::function<std::unique_ptr<PrintServer>()>;

// CUPS at `server` ("/path/to/socket", "host:port" or "host"); empty means
// the system's (CUPS_SERVER, client.conf, the local socket). Connects on the
// first request and again after a failed one.
std::unique_ptr<PrintServer> connectToCups(const std::string& server);

}  // namespace qh::platform
