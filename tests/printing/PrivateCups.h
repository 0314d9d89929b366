#pragma once
// A cupsd of the test's own: its configuration, spool, logs and socket in a
// temporary folder, no network port, our backend in its ServerBin beside
// CUPS's own filters, and the queue "Quillharbor" made from our PPD. Needs
// root (cupsd runs backends of mode 0700 as root only when it is root).

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/RunProgram.h"
#include "common/TestSupport.h"

namespace qh::test {

class PrivateCups {
 public:
  // `root` must be traversable by the user "lp": CUPS's filters run as lp.
  PrivateCups(const std::filesystem::path& root, const std::string& backend) : root_(root) {
    namespace fs = std::filesystem;
    for (const char* d : {"etc", "lib", "lib/backend", "spool", "run", "cache", "log"}) fs::create_directories(root_ / d);
    fs::create_directories(root_ / "spool/tmp");
    fs::permissions(root_ / "spool", fs::perms(0710));
    fs::permissions(root_ / "spool/tmp", fs::perms(01770));
    for (const char* d : {"spool", "spool/tmp"}) ::chown((root_ / d).c_str(), 0, lpGroup());
    for (const char* d : {"filter", "daemon", "notifier", "cgi-bin", "monitor", "driver"}) {
      if (fs::exists(fs::path("/usr/lib/cups") / d)) fs::create_symlink(fs::path("/usr/lib/cups") / d, root_ / "lib" / d);
    }
    // A copy of cupsd runs it outside the system's AppArmor profile for
    // /usr/sbin/cupsd, which would not let it start a backend from here.
    fs::create_directories(root_ / "sbin");
    fs::copy_file("/usr/sbin/cupsd", root_ / "sbin/cupsd");
    fs::copy_file(backend, root_ / "lib/backend/quillharbor");
    fs::permissions(root_ / "lib/backend/quillharbor", fs::perms(0700));
    writeFile(root_ / "etc/cups-files.conf",
              "ServerRoot " + (root_ / "etc").string() + "\n" + "ServerBin " + (root_ / "lib").string() + "\n" +
                  "DataDir /usr/share/cups\n" + "RequestRoot " + (root_ / "spool").string() + "\n" + "TempDir " +
                  (root_ / "spool/tmp").string() + "\n" + "StateDir " + (root_ / "run").string() + "\n" +
                  "CacheDir " + (root_ / "cache").string() + "\n" + "AccessLog " +
                  (root_ / "log/access_log").string() + "\n" + "ErrorLog " + (root_ / "log/error_log").string() +
                  "\n" + "PageLog " + (root_ / "log/page_log").string() + "\n" + "Printcap " +
                  (root_ / "run/printcap").string() +
                  "\nUser lp\nGroup lp\nSystemGroup root\nFileDevice No\n" +
                  "SetEnv QUILLHARBOR_HELD_JOBS " + heldJobs() + "\n" +
                  "SetEnv QUILLHARBOR_JOB_SOCKET " + jobSocket() + "\n");
    // Authentication and the operation policies are Debian's own, as the
    // package finds them: local clients prove who they are (peer
    // credentials), and a queue with the policy "authenticated" takes the
    // job's user from that proof, not from what the client claims.
    writeFile(root_ / "etc/cupsd.conf",
              "Listen " + socket() + "\n" +
                  "LogLevel debug\nMaxLogSize 0\nBrowsing Off\nBrowseLocalProtocols none\nWebInterface No\n"
                  "PreserveJobHistory Yes\nDefaultAuthType Basic\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n" +
                  debianPolicies());
    start();
  }
  ~PrivateCups() { stop(); }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  std::string socket() const { return (root_ / "cups.sock").string(); }
  std::string errorLog() const { return readFile(root_ / "log/error_log"); }

  void start() {
    const std::string program = (root_ / "sbin/cupsd").string();
    const std::string conf = (root_ / "etc/cupsd.conf").string();
    const std::string files = (root_ / "etc/cups-files.conf").string();
    std::vector<char*> argv {const_cast<char*>(program.c_str()), const_cast<char*>("-f"), const_cast<char*>("-c"),
                             const_cast<char*>(conf.c_str()), const_cast<char*>("-s"),
                             const_cast<char*>(files.c_str()), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start cupsd");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (run({"/usr/bin/lpstat", "-r"}).out != "scheduler is running\n") {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("cupsd ended at once:\n" + errorLog());
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("cupsd does not answer");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  // A CUPS command against this server.
  ProgramResult run(std::vector<std::string> command) {
    std::vector<std::string> args {"CUPS_SERVER=" + socket(), "CUPS_STATEDIR=" + (root_ / "run").string()};
    args.insert(args.end(), command.begin(), command.end());
    return runProgram("/usr/bin/env", args, std::chrono::seconds(30));
  }

  std::string conf() const { return (root_ / "etc/cupsd.conf").string(); }
  // Where the backend keeps the jobs it cannot write into their user's port.
  std::string heldJobs() const { return (root_ / "held").string(); }
  // Where the backend says that a job was written.
  std::string jobSocket() const { return (root_ / "nudge/jobs.sock").string(); }

  // A queue on our backend as the package makes it: the operation policy
  // "authenticated" unless the test says otherwise.
  ProgramResult addQueue(const std::string& name, const std::string& ppd,
                         const std::string& policy = "authenticated") {
    return run({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", "quillharbor:/", "-P", ppd, "-o",
                "printer-error-policy=abort-job", "-o", "printer-op-policy=" + policy});
  }

  // A queue on a backend other than ours, which takes every job and throws
  // it away: the traffic of an ordinary printer.
  ProgramResult addPlainQueue(const std::string& name, const std::string& ppd) {
    namespace fs = std::filesystem;
    const fs::path backend = root_ / "lib/backend/discard";
    if (!fs::exists(backend)) {
      writeFile(backend, "#!/bin/sh\n[ $# -eq 0 ] && exit 0\ncat > /dev/null\nexit 0\n");
      fs::permissions(backend, fs::perms(0755));
    }
    return run({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", "discard:/", "-P", ppd, "-o",
                "printer-error-policy=abort-job"});
  }

  // `lp` run by the user (the file on its stdin, opened by the test), the
  // job id it reports ("request id is Quillharbor-7 (1 file(s))"), or 0.
  // With `claimed`, the user asks for the job to be in that name ("lp -U").
  int print(const std::string& user, const std::string& file, const std::string& queue = "Quillharbor",
            const std::string& claimed = {}, const std::vector<std::string>& options = {}) {
    std::vector<std::string> lp {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups",
                                 "--reset-env", "/usr/bin/env", "CUPS_SERVER=" + socket(), "/usr/bin/lp",
                                 "-d", queue};
    if (std::find(options.begin(), options.end(), "-t") == options.end()) {
      lp.insert(lp.end(), {"-t", std::filesystem::path(file).filename().string()});
    }
    if (!claimed.empty()) lp.insert(lp.end(), {"-U", claimed});
    lp.insert(lp.end(), options.begin(), options.end());
    std::vector<std::string> shell {"-c", "exec \"$@\" < \"$0\"", file};
    shell.insert(shell.end(), lp.begin(), lp.end());
    const auto r = runProgram("/bin/sh", shell, std::chrono::seconds(30));
    lastPrint_ = r;
    const auto dash = r.out.find(queue + "-");
    return r.status == 0 && dash != std::string::npos ? std::atoi(r.out.c_str() + dash + queue.size() + 1) : 0;
  }
  const ProgramResult& lastPrint() const { return lastPrint_; }

 private:
  static gid_t lpGroup() {
    const group* g = ::getgrnam("lp");
    return g != nullptr ? g->gr_gid : 0;
  }

  // The policies of the cupsd.conf Debian ships.
  static std::string debianPolicies() {
    const std::string shipped = readFile("/usr/share/cups/cupsd.conf.default");
    const auto first = shipped.find("<Policy ");
    if (first == std::string::npos) throw std::runtime_error("no policies in Debian's cupsd.conf.default");
    return shipped.substr(first);
  }

  std::filesystem::path root_;
  pid_t pid_ = -1;
  ProgramResult lastPrint_;
};

}  // namespace qh::test
