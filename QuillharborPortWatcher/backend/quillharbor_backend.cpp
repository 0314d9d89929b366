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
//
// The backend stays root and waits for the user's part, done by a child that
// acts on the user's files with the user's rights but stays root's process,
// so the user cannot stop it. It may still wait on something the user put in
// their folders, and the queue of every user waits while the backend does:
// it waits at most a minute, and a job whose user's part does not end in
// time fails; the next job is printed.
//
// A job is written only when CUPS authenticated who printed it (the queue's
// operation policy); otherwise it fails with the reason. A job that cannot
// be written into the user's folder is kept by root (printport::holdJob)
// and counts as printed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PrintPort.h"
#include "platform/CupsPolicy.h"
#include "platform/Files.h"
#include "platform/UserAccounts.h"

namespace {

constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;

int fail(const std::string& job, const std::string& text) {
  std::fprintf(stderr, "ERROR: Quillharbor job %s: %s\n", job.c_str(), text.c_str());
  return kBackendFailed;
}

// A job that comes through CUPS's filters (stdin, a pipe) is kept in an
// unnamed file of CUPS's temporary folder first: the filters may take long,
// and only the user's part of the job is held to the time limit.
int keepInput(int input, std::string* error) {
  struct stat st {};
  if (::fstat(input, &st) == 0 && S_ISREG(st.st_mode)) return input;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  int kept = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (kept < 0) {
    std::string name = folder + "/quillharbor-XXXXXX";
    kept = ::mkostemp(name.data(), O_CLOEXEC);
    if (kept >= 0) ::unlink(name.c_str());
  }
  if (kept < 0) {
    *error = folder + ": " + std::strerror(errno);
    return -1;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(input, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || !qh::platform::writeAll(kept, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      *error = std::string("the print job could not be kept: ") + std::strerror(errno);
      ::close(kept);
      return -1;
    }
  }
  if (::lseek(kept, 0, SEEK_SET) != 0) {
    *error = std::string("the print job could not be kept: ") + std::strerror(errno);
    ::close(kept);
    return -1;
  }
  return kept;
}

// The job ends as soon as the backend does: the daemon asks CUPS at once.
void nudgeDaemon() {
  const char* printer = std::getenv("PRINTER");
  const char* socket = std::getenv("QUILLHARBOR_JOB_SOCKET");
  if (printer == nullptr) return;
  qh::printport::nudge(socket != nullptr && *socket == '/' ? socket : qh::printport::kJobNudgeSocket, printer);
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
  if (!user) return fail(job, "not written: " + error);
  if (::geteuid() != 0) {
    return fail(job, "the backend must run as root to write as the job's user (install it with mode 0700)");
  }
  // The job's user is only who CUPS proved the client to be when the queue's
  // policy asks for authentication; otherwise anyone could put a document
  // into another user's folder and session with "lp -U". CUPS names the
  // printer, its socket and its configuration folder; root running the
  // backend by hand (no printer named) names the user itself.
  if (const char* printer = std::getenv("PRINTER"); printer != nullptr) {
    const char* server = std::getenv("CUPS_SERVER");
    const char* root = std::getenv("CUPS_SERVERROOT");
    const std::string conf = std::string(root != nullptr && *root == '/' ? root : "/etc/cups") + "/cupsd.conf";
    auto cups = qh::platform::connectToCups(server != nullptr ? server : "");
    if (const auto why = qh::platform::unprovenJobUserOn(*cups, printer, conf)) {
      return fail(job, "not written for " + userName + ": " + *why +
                           "; make CUPS authenticate who prints: lpadmin -p " + printer +
                           " -o printer-op-policy=authenticated");
    }
  }
  if (input == STDIN_FILENO) input = keepInput(input, &error);
  if (input < 0) return fail(job, error);
  const int jobId = std::atoi(job.c_str());
  const char* held = std::getenv("QUILLHARBOR_HELD_JOBS");
  const std::string folder = held != nullptr && *held == '/' ? held : qh::printport::kHeldJobsFolder;
  // Documents reach the user in the order printed: while earlier ones are
  // kept here, a new one waits behind them rather than overtake them.
  auto earlier = qh::printport::heldJobsOf(folder, user->uid);
  std::erase_if(earlier, [&](const qh::printport::HeldJob& held) { return held.user != user->name; });
  std::string said;
  int written = 1;
  if (!earlier.empty()) {
    said = "waits behind job " + std::to_string(earlier.back().jobId) + ", kept earlier";
  } else {
    // The child takes the user's rights before it touches anything in their folders.
    written = qh::platform::runAsUser(
        *user,
        [&](std::string* text) { return qh::printport::writePortFile(user->home, input, jobId, text) ? 0 : 1; },
        &said, qh::printport::kCopyAsUserTimeLimit, qh::platform::Identity::Files);
  }
  if (written != 0) {
    // Nothing printed may vanish unseen: root keeps the job, the daemon tells
    // the user and hands it off once their folder takes it again.
    const std::string why = said.empty() ? "not written for " + user->name : said;
    std::string holdError;
    if (!qh::printport::holdJob(folder, user->uid, {jobId, user->name, argv[3], why, {}}, input, &holdError)) {
      return fail(job, why + "; it could not be kept either: " + holdError);
    }
    std::fprintf(stderr, "WARNING: Quillharbor job %s: %s; kept for %s in %s until their print port takes it\n",
                 job.c_str(), why.c_str(), user->name.c_str(), folder.c_str());
    nudgeDaemon();
    return kBackendOk;
  }
  std::fprintf(stderr, "INFO: Quillharbor job %s written for %s\n", job.c_str(), user->name.c_str());
  nudgeDaemon();
  return kBackendOk;
}
