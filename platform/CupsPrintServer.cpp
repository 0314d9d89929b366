// The print server on CUPS: IPP over libcups. Events are pulled (ippget),
// since CUPS does not honour notify-wait.

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

#include "PrintServer.h"

namespace qh::platform {

namespace {

// Lease, in seconds, asked for by subscribe and again by each renew.
constexpr int kLeaseSeconds = 300;

// Operation attributes come before any other group: the target, then the
// requesting user (root: only root is told a job's user).
ipp_t* newRequest(ipp_op_t operation, const char* uri = "ipp://localhost/") {
  // The default URI addresses the whole server; operations on one queue pass printerUri(printer)
  // instead.
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

// A PrintServer over one libcups connection shared by every request. The connection is opened by
// the first request and reopened after a transport failure. Every request is posted to the
// resource "/".
class CupsPrintServer final : public PrintServer {
 public:
  explicit CupsPrintServer(std::string server) : server_(std::move(server)) {}
  ~CupsPrintServer() override {
    if (http_ != nullptr) httpClose(http_);
  }

  // Each printer arrives as its own attribute group. Attributes are gathered into current until a
  // separator (an attribute with a null name) ends the group. A group without printer-name is
  // dropped, and only the first value of each attribute is kept.
  std::optional<std::vector<PrinterInfo>> printers(std::string* error) override {
    ipp_t* request = newRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const wanted[] = {"printer-name", "device-uri", "printer-info", "printer-op-policy"};
    // 4 is the number of entries in wanted.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    ipp_t* response = send(request, "/", error);
    if (response == nullptr) return std::nullopt;
    std::vector<PrinterInfo> result;
    PrinterInfo current;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
      const char* name = ippGetName(a);
      if (name == nullptr) {  // group separator
        if (!current.name.empty()) result.push_back(current);
        current = {};
        continue;
      }
      // This skips the operation-attributes group that opens the response.
      if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
      const char* value = ippGetString(a, 0, nullptr);
      if (value == nullptr) continue;
      if (std::strcmp(name, "printer-name") == 0) current.name = value;
      else if (std::strcmp(name, "device-uri") == 0) current.deviceUri = value;
      else if (std::strcmp(name, "printer-info") == 0) current.info = value;
      else if (std::strcmp(name, "printer-op-policy") == 0) current.opPolicy = value;
    }
    // The last printer group has no separator after it, so it is added here.
    if (!current.name.empty()) result.push_back(current);
    ippDelete(response);
    return result;
  }

  // Returns the new subscription id, or 0 on any failure with error filled in.
  int subscribe(const std::string& printer, std::string* error) override {
    ipp_t* request = newRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, printerUri(printer).c_str());
    // With ippget, events are pulled later by notifications() rather than pushed by the server.
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    static const char* const events[] = {"job-created", "job-state-changed", "job-completed"};
    ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", 3, nullptr, events);
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", kLeaseSeconds);
    ipp_t* response = send(request, "/", error);
    if (response == nullptr) return 0;
    ipp_attribute_t* id = ippFindAttribute(response, "notify-subscription-id", IPP_TAG_INTEGER);
    const int result = id != nullptr ? ippGetInteger(id, 0) : 0;
    if (result == 0 && error) *error = "no subscription id in the answer";
    ippDelete(response);
    return result;
  }

  // Pulls the events of subscription from nextSequence on, without waiting, and moves nextSequence
  // past the newest one returned. gone is true only when the server answers not-found. A
  // connection failure reports service-unavailable, so gone stays false in that case.
  std::optional<std::vector<JobEvent>> notifications(int subscription, int& nextSequence, bool* gone,
                                                     std::string* error) override {
    ipp_t* request = newRequest(IPP_OP_GET_NOTIFICATIONS);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", subscription);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", nextSequence);
    ippAddBoolean(request, IPP_TAG_OPERATION, "notify-wait", 0);
    ipp_status_t status = IPP_STATUS_OK;
    ipp_t* response = send(request, "/", error, &status);
    if (gone) *gone = status == IPP_STATUS_ERROR_NOT_FOUND;
    if (response == nullptr) return std::nullopt;
    std::vector<JobEvent> events;
    JobEvent current;
    bool inEvent = false;
    // flush ends one event group; events older than nextSequence, which the server can send again,
    // are dropped.
    auto flush = [&] {
      if (inEvent && current.sequence >= nextSequence) {
        events.push_back(current);
      }
      current = {};
      inEvent = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
      const char* name = ippGetName(a);
      // A separator, or an attribute outside an event-notification group, ends the current event.
      if (name == nullptr || ippGetGroupTag(a) != IPP_TAG_EVENT_NOTIFICATION) {
        flush();
        continue;
      }
      inEvent = true;
      if (std::strcmp(name, "notify-sequence-number") == 0) current.sequence = ippGetInteger(a, 0);
      else if (std::strcmp(name, "notify-subscribed-event") == 0) current.event = ippGetString(a, 0, nullptr);
      else if (std::strcmp(name, "notify-job-id") == 0) current.jobId = ippGetInteger(a, 0);
      else if (std::strcmp(name, "job-state") == 0) current.jobState = ippGetInteger(a, 0);
    }
    flush();
    ippDelete(response);
    // Example: nextSequence 5 with events 5, 6 and 7 leaves nextSequence at 8; no events leave it
    // unchanged.
    for (const auto& e : events) nextSequence = std::max(nextSequence, e.sequence + 1);
    return events;
  }

  bool renew(int subscription, std::string* error) override {
    ipp_t* request = newRequest(IPP_OP_RENEW_SUBSCRIPTION);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", subscription);
    // The lease is renewed for another kLeaseSeconds; the contents of the answer are not examined.
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", kLeaseSeconds);
    ipp_t* response = send(request, "/", error);
    if (response == nullptr) return false;
    ippDelete(response);
    return true;
  }

  void unsubscribe(int subscription) override {
    ipp_t* request = newRequest(IPP_OP_CANCEL_SUBSCRIPTION);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", subscription);
    // Failures are neither reported nor retried.
    if (ipp_t* response = send(request, "/", nullptr)) ippDelete(response);
  }

  // Attributes missing from the answer read as an empty string or 0.
  std::optional<JobAttributes> job(int jobId, std::string* error) override {
    ipp_t* request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    static const char* const wanted[] = {"job-originating-user-name", "job-name", "job-originating-host-name",
                                         "job-state", "job-impressions", "job-impressions-completed",
                                         "job-k-octets", "copies", "orientation-requested"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 9, nullptr, wanted);
    ipp_t* response = send(request, "/", error);
    if (response == nullptr) return std::nullopt;
    JobAttributes job;
    // IPP_TAG_ZERO matches any value tag; only the first value is read.
    auto text = [&](const char* name) {
      ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
      const char* v = a != nullptr ? ippGetString(a, 0, nullptr) : nullptr;
      return std::string(v != nullptr ? v : "");
    };
    auto integer = [&](const char* name) {
      ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
      return a != nullptr ? ippGetInteger(a, 0) : 0;
    };
    job.user = text("job-originating-user-name");
    job.document = text("job-name");
    job.computer = text("job-originating-host-name");
    job.state = integer("job-state");
    job.totalPages = integer("job-impressions");
    job.pages = integer("job-impressions-completed");
    // job-k-octets counts units of 1024 bytes: 12 becomes 12288. The value is widened to long long
    // before the multiply so that large jobs do not overflow int.
    job.totalBytes = static_cast<long long>(integer("job-k-octets")) * 1024;
    job.copies = integer("copies");
    job.orientation = integer("orientation-requested");
    ippDelete(response);
    return job;
  }

  // Returns the ids of completed jobs on printer that are greater than afterJobId, in ascending
  // order: ids 7, 3 and 9 after 5 give 7, 9.
  std::optional<std::vector<int>> finishedJobsAfter(const std::string& printer, int afterJobId,
                                                    std::string* error) override {
    ipp_t* request = newRequest(IPP_OP_GET_JOBS, printerUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-id");
    ipp_t* response = send(request, "/", error);
    if (response == nullptr) return std::nullopt;
    std::vector<int> ids;
    for (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); a != nullptr;
         a = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
      if (ippGetInteger(a, 0) > afterJobId) ids.push_back(ippGetInteger(a, 0));
    }
    ippDelete(response);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

 private:
  // HTTP_URI_CODING_ALL encodes the queue name in the path; a name that does not fit in 1024 bytes
  // cannot form a full URI here.
  static std::string printerUri(const std::string& printer) {
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     printer.c_str());
    return uri;
  }

  // An open connection is reused. An empty server_ means the libcups default from cupsServer(). A
  // host that starts with "/" is a local socket path and keeps the default port. Otherwise
  // "host:port" is split at the last colon, unless a "]" shows a bracketed IPv6 address, which
  // then also keeps the default port.
  bool connect(std::string* error) {
    if (http_ != nullptr) return true;
    const std::string host = server_.empty() ? cupsServer() : server_;
    int port = ippPort();
    std::string name = host;
    if (!host.empty() && host.front() != '/') {
      if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
        name = host.substr(0, colon);
        // atoi gives 0 when the port is not a number.
        port = std::atoi(host.c_str() + colon + 1);
      }
    }
    // The connection is blocking, with a 5000 ms connect timeout; AF_UNSPEC lets either address
    // family be used.
    http_ = httpConnect2(name.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    if (http_ == nullptr && error) *error = "cannot connect to CUPS at " + host + ": " + cupsLastErrorString();
    return http_ != nullptr;
  }

  // Sends and returns the answer when it is a success; closes the connection
  // on a transport failure so that the next request connects again.
  ipp_t* send(ipp_t* request, const char* resource, std::string* error, ipp_status_t* statusOut = nullptr) {
    if (!connect(error)) {
      ippDelete(request);
      if (statusOut) *statusOut = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
      return nullptr;
    }
    // cupsDoRequest frees the request, so no path after this point deletes it.
    ipp_t* response = cupsDoRequest(http_, request, resource);
    const ipp_status_t status = cupsLastError();
    if (statusOut) *statusOut = status;
    // Every status up to successful-ok-events-complete counts as success.
    if (response != nullptr && status <= IPP_STATUS_OK_EVENTS_COMPLETE) return response;
    if (error) *error = std::string(ippErrorString(status)) + ": " + cupsLastErrorString();
    if (response != nullptr) ippDelete(response);
    // A missing response or a server-error status drops the connection so that the next request
    // reconnects. Client-error statuses, such as not-found, keep the connection open.
    if (response == nullptr || status >= IPP_STATUS_ERROR_INTERNAL) {
      httpClose(http_);
      http_ = nullptr;
    }
    return nullptr;
  }

  std::string server_;
  // Owned by this object and closed by the destructor.
  http_t* http_ = nullptr;
};

}  // namespace

// No connection is made here; the first request opens it.
std::unique_ptr<PrintServer> connectToCups(const std::string& server) {
  return std::make_unique<CupsPrintServer>(server);
}

}  // namespace qh::platform
