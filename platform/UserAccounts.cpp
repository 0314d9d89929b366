#include "UserAccounts.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <sstream>

#include "Files.h"

namespace qh::platform {

namespace {

std::optional<UserAccount> accountFrom(const passwd* pw) {
  UserAccount user;
  user.name = pw->pw_name;
  user.uid = pw->pw_uid;
  user.gid = pw->pw_gid;
  user.home = pw->pw_dir != nullptr ? pw->pw_dir : "";
  user.shell = pw->pw_shell != nullptr && *pw->pw_shell != '\0' ? pw->pw_shell : "/bin/sh";
  int count = 16;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<std::size_t>(count));
  if (groups.empty()) groups.push_back(pw->pw_gid);
  user.groups = std::move(groups);
  return user;
}

constexpr uid_t kNobodyUid = 65534;

template <typename Key, typename Lookup>
std::optional<UserAccount> lookUp(const Key& key, Lookup lookup, const std::string& what, std::string* error) {
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  const int rc = lookup(key, &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr) {
    if (error) *error = "no user " + what + " on this system" + (rc != 0 ? std::string(" (") + std::strerror(rc) + ")" : "");
    return std::nullopt;
  }
  // Services' accounts own no documents; acting for them would let a job
  // attributed to one of them write where that service keeps its files.
  const uid_t first = firstPersonUid();
  if (found->pw_uid < first || found->pw_uid == kNobodyUid) {
    if (error) {
      *error = "user " + std::string(found->pw_name) + " (uid " + std::to_string(found->pw_uid) +
               ") is a system account, not a person's (people's accounts start at uid " + std::to_string(first) +
               ")";
    }
    return std::nullopt;
  }
  return accountFrom(found);
}

// What is left of a child after the fork: the daemon's handlers and its
// blocked signals (it takes SIGTERM through its event loop) would keep the
// kill of a stopped child, or of what it starts, from working as usual.
void defaultSignals() {
  for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Without allocating: the child may have run out of memory.
void writeText(int fd, const char* text) { writeAll(fd, std::string_view(text)); }

constexpr std::size_t kSaidLimit = 65536;

void keep(std::string& text, const char* bytes, std::size_t n) {
  if (text.size() < kSaidLimit) text.append(bytes, std::min(n, kSaidLimit - text.size()));
}

[[noreturn]] void doWorkAsUser(const UserAccount& user, const WorkAsUser& work, int out, pid_t parent,
                               Identity identity) {
  int result = 126;
  try {
    defaultSignals();
    std::string text;
    if (identity == Identity::Files ? takeFileIdentity(user, &text) : dropToUser(user, &text)) {
      // A child whose parent died (the backend ended by CUPS) is not left
      // behind as the user's. Changing the uid cleared the setting: set it now.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(126);
      result = work(&text);
    }
    writeAll(out, text);
  } catch (const std::exception& e) {
    writeText(out, "the work as the user failed: ");
    writeText(out, e.what());
    result = 126;
  } catch (...) {
    writeText(out, "the work as the user failed");
    result = 126;
  }
  ::_exit(result);
}

int pidfdOf(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

constexpr std::chrono::milliseconds kReapTimeLimit {2000};

// Children killed that had not ended yet when their caller went on.
std::mutex unreapedMutex;
std::vector<pid_t> unreaped;

void reapLeftChildren() {
  std::lock_guard lock(unreapedMutex);
  std::erase_if(unreaped, [](pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

}  // namespace

uid_t firstPersonUid() {
  uid_t first = 1000;
  const int fd = ::open("/etc/login.defs", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return first;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[4096];
    for (ssize_t n; text.size() < 1048576 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  }
  ::close(fd);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, value;
    if (!(words >> name >> value) || name != "UID_MIN") continue;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(value.c_str(), &end, 0);
    if (errno == 0 && end != value.c_str() && *end == '\0' && v > 0 && v < kNobodyUid) first = static_cast<uid_t>(v);
  }
  return first;
}

namespace {

std::string unquote(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::optional<UserAccount> lookUpUser(const std::string& name, std::string* error) {
  if (name.empty()) {
    if (error) *error = "no user name given";
    return std::nullopt;
  }
  return lookUp(name.c_str(), ::getpwnam_r, "\"" + name + "\"", error);
}

std::optional<UserAccount> lookUpUser(uid_t uid, std::string* error) {
  return lookUp(uid, ::getpwuid_r, "with uid " + std::to_string(uid), error);
}

bool dropToUser(const UserAccount& user, std::string* error) {
  auto fail = [&](const char* step) {
    if (error) *error = std::string("cannot become user ") + user.name + " (" + step + "): " + std::strerror(errno);
    return false;
  };
  if (user.uid == 0) {
    errno = EPERM;
    return fail("root is not a user to act for");
  }
  if (::setgroups(user.groups.size(), user.groups.data()) != 0) return fail("setgroups");
  if (::setresgid(user.gid, user.gid, user.gid) != 0) return fail("setresgid");
  if (::setresuid(user.uid, user.uid, user.uid) != 0) return fail("setresuid");
  // A process that can get root back has not dropped anything.
  if (::setuid(0) == 0 || ::geteuid() != user.uid) {
    errno = EPERM;
    return fail("root could be regained");
  }
  return true;
}

bool takeFileIdentity(const UserAccount& user, std::string* error) {
  auto fail = [&](const char* step) {
    if (error) *error = std::string("cannot act on the files of user ") + user.name + " (" + step + "): " +
                        std::strerror(errno);
    return false;
  };
  if (user.uid == 0) {
    errno = EPERM;
    return fail("root is not a user to act for");
  }
  if (::setgroups(user.groups.size(), user.groups.data()) != 0) return fail("setgroups");
  // The effective ids become the user's (the file-system ids follow them),
  // which also empties the effective capabilities: no quota or reserve of
  // root's applies to what is written. The real and saved uid stay root's,
  // so the user can neither signal nor trace this process.
  if (::setresgid(static_cast<gid_t>(-1), user.gid, static_cast<gid_t>(-1)) != 0) return fail("setresgid");
  if (::setresuid(static_cast<uid_t>(-1), user.uid, static_cast<uid_t>(-1)) != 0) return fail("setresuid");
  if (::geteuid() != user.uid || ::getegid() != user.gid ||
      static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != user.uid) {
    errno = EPERM;
    return fail("file-system identity");
  }
  return true;
}

int runAsUser(const UserAccount& user, const WorkAsUser& work, std::string* said,
              std::chrono::milliseconds timeLimit, Identity identity) {
  reapLeftChildren();
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (said) *said = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    if (said) *said = std::string("fork: ") + std::strerror(errno);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    doWorkAsUser(user, work, pipeFds[1], parent, identity);
  }
  ::close(pipeFds[1]);
  const int readEnd = pipeFds[0];
  ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  // Without pidfds (kernels before 5.3) the end is looked for every 20 ms.
  const int exitFd = pidfdOf(pid);
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  std::string text;
  char buffer[4096];
  bool pipeOpen = true;
  bool exited = false;
  int status = 0;
  auto drain = [&] {
    for (;;) {
      const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
      if (n > 0) {
        keep(text, buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) pipeOpen = false;
      return;
    }
  };
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      if (r < 0) status = -1;
      exited = true;
      // All it wrote is in the pipe now; something it left running may
      // keep the pipe open, but is not waited for.
      if (pipeOpen) drain();
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{pipeOpen ? readEnd : -1, POLLIN, 0}, {exitFd, POLLIN, 0}};
    const int wait = static_cast<int>(std::min<long long>(left.count(), exitFd >= 0 ? 1000 : 20));
    if (::poll(fds, 2, wait) > 0 && fds[0].revents != 0) drain();
  }
  ::close(readEnd);
  if (!exited) {
    ::kill(pid, SIGKILL);
    // A process waiting for the answer of a file system the user serves
    // (FUSE) cannot be killed until it comes: after a short wait it is left
    // to a later call to reap, and the caller goes on.
    const auto killedAt = std::chrono::steady_clock::now();
    for (;;) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) break;
      const auto left = kReapTimeLimit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - killedAt);
      if (left.count() <= 0) {
        std::lock_guard lock(unreapedMutex);
        unreaped.push_back(pid);
        break;
      }
      pollfd ended {exitFd, POLLIN, 0};
      ::poll(&ended, exitFd >= 0 ? 1 : 0, static_cast<int>(std::min<long long>(left.count(), exitFd >= 0 ? 1000 : 20)));
    }
    if (exitFd >= 0) ::close(exitFd);
    if (said) {
      const auto ms = timeLimit.count();
      *said = "the work as user " + user.name + " did not end within " +
              (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") + " and was stopped";
    }
    return -1;
  }
  if (exitFd >= 0) ::close(exitFd);
  const int result = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result == -1 && text.empty()) {
    text = "the work as user " + user.name + " ended abnormally" +
           (status != -1 && WIFSIGNALED(status) ? " (signal " + std::to_string(WTERMSIG(status)) + ")" : "");
  }
  if (said) *said = text;
  return result > 125 ? -1 : result;
}

std::string documentsFolderOf(const std::string& home) {
  const std::string fallback = home + "/Documents";
  const std::string file = home + "/.config/user-dirs.dirs";
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fallback;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[4096];
    for (ssize_t n; text.size() < kSaidLimit && (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  }
  ::close(fd);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = unquote(line.substr(key.size()));
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // The file names the home itself when the user has no Documents folder
    // of its own: the print file still gets its usual place then.
    if (value.empty() || value.front() != '/' || value == home || value == home + "/") return fallback;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
  }
  return fallback;
}

}  // namespace qh::platform
