// The CUPS backend "quillharbor": the print port of the printer "Quillharbor".
// CUPS runs it as root (its mode is 0700) with the job's id, user, title,
// copies, options and, when there is one, the file; the job is otherwise on
// stdin. It writes the job, as the job's user, to that user's print port
// file, where the watcher daemon takes it from.
//
// Messages go to stderr with CUPS's prefixes and end up in CUPS's error log
// and the job's state message. A job that cannot be written fails with
// status 1; the queue is created with the error policy "abort-job", so one
// bad job never stops the printer for everybody else.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PrintPort.h"
#include "platform/UserAccounts.h"

namespace {

constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;

int fail(const std::string& job, const std::string& text) {
  std::fprintf(stderr, "ERROR: Quillharbor job %s: %s\n", job.c_str(), text.c_str());
  return kBackendFailed;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 1) {
    // Device discovery (lpinfo -v).
    std::printf("direct quillharbor \"Quillharbor\" \"Quillharbor print port\"\n");
    return kBackendOk;
  }
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return kBackendFailed;
  }
  const std::string job = argv[1];
  const std::string userName = argv[2];

  // The job's file is CUPS's own (its spool folder): open it while still root.
  int input = STDIN_FILENO;
  if (argc == 7) {
    input = ::open(argv[6], O_RDONLY | O_CLOEXEC);
    if (input < 0) return fail(job, std::string(argv[6]) + ": " + std::strerror(errno));
  }

  std::string error;
  const auto user = qh::platform::lookUpUser(userName, &error);
  if (!user) return fail(job, "the job's user is unknown here: " + error);
  if (::geteuid() != 0) {
    return fail(job, "the backend must run as root to write as the job's user (install it with mode 0700)");
  }
  // From here on nothing of root is left: the user's folders are opened with the user's rights only.
  if (!qh::platform::dropToUser(*user, &error)) return fail(job, error);
  if (!qh::printport::writePortFile(user->home, input, std::atoi(job.c_str()), &error)) return fail(job, error);
  std::fprintf(stderr, "INFO: Quillharbor job %s written for %s\n", job.c_str(), user->name.c_str());
  return kBackendOk;
}
