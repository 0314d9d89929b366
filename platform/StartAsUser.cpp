#include "StartAsUser.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "Files.h"

namespace qh::platform {

namespace {

constexpr std::chrono::milliseconds kStartTimeLimit {10000};

// Without allocating: the child may have run out of memory.
void writeText(int fd, const char* text) { writeAll(fd, std::string_view(text)); }

// Nothing of the daemon is handed to the program: every descriptor above
// stderr closes when it runs (the pipe that reports a failure until then).
void closeOnExecAbove2() {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  rlimit limit {};
  const long last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                        ? static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1048576))
                        : 65536;
  for (long fd = 3; fd < last; ++fd) {
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

// The forked side: no exception may leave it, or a copy of the daemon would
// go on running in the caller's code.
[[noreturn]] void startInChild(const UserAccount& user, const ProgramStart& start, char* const* argv,
                               char* const* envp, const int pipeFds[2]) {
  try {
    ::close(pipeFds[0]);
    const int out = pipeFds[1];
    // The middle process ends at once, so that the program is adopted by
    // init (or the subreaper) instead of waiting as our zombie.
    const pid_t program = ::fork();
    if (program < 0) {
      writeText(out, "fork: ");
      writeText(out, std::strerror(errno));
      ::_exit(127);
    }
    if (program > 0) ::_exit(0);
    const pid_t self = ::getpid();
    writeAll(out, std::string_view(reinterpret_cast<const char*>(&self), sizeof self));
    auto report = [&](const char* what, const char* why) {
      writeText(out, what);
      writeText(out, why);
      ::_exit(127);
    };
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 2) ::close(null);
    }
    closeOnExecAbove2();
    std::string why;
    if (!dropToUser(user, &why)) report("", why.c_str());
    if (::chdir(start.workingFolder.c_str()) != 0 && ::chdir(user.home.c_str()) != 0 && ::chdir("/") != 0) {
      report("chdir: ", std::strerror(errno));
    }
    ::umask(077);
    ::execve(start.program.c_str(), argv, envp);
    const int err = errno;
    writeText(out, start.program.c_str());
    report(": ", std::strerror(err));
  } catch (...) {
  }
  ::_exit(127);
}

}  // namespace

bool startAsUser(const UserAccount& user, const ProgramStart& start, std::string* error) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> argStrings {start.program};
  argStrings.insert(argStrings.end(), start.arguments.begin(), start.arguments.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : start.environment) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t middle = ::fork();
  if (middle < 0) {
    if (error) *error = std::string("fork: ") + std::strerror(errno);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  if (middle == 0) startInChild(user, start, argv.data(), envp.data(), pipeFds);
  ::close(pipeFds[1]);
  // The middle process is root's and ends at once.
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  const int readEnd = pipeFds[0];
  ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  // Until the program runs, the pipe is open: the user can stop the process
  // after it has become theirs, and the daemon must not wait with it.
  std::string said;
  bool open = true;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeLimit;
  auto drain = [&] {
    char buffer[512];
    for (;;) {
      const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
      if (n > 0 && said.size() < 65536) said.append(buffer, static_cast<std::size_t>(n));
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      if (n == 0 || errno != EAGAIN) open = false;
      return;
    }
  };
  while (open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The program may have started since the last look.
      drain();
      break;
    }
    pollfd fd {readEnd, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) > 0) drain();
  }
  ::close(readEnd);
  const bool middleOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The program's process says its pid first; the rest is why it failed.
  pid_t program = -1;
  if (middleOk && said.size() >= sizeof program) {
    std::memcpy(&program, said.data(), sizeof program);
    said.erase(0, sizeof program);
  }
  if (open) {
    // Still open, so the process has neither run the program nor ended:
    // the pid is still its own.
    if (program > 0) ::kill(program, SIGKILL);
    if (error) {
      *error = "the start as user " + user.name + " did not finish within " +
               std::to_string(kStartTimeLimit.count() / 1000) + " s and was stopped";
    }
    return false;
  }
  if (!middleOk || program <= 0 || !said.empty()) {
    if (error) *error = said.empty() ? std::string("the start as user ") + user.name + " failed" : said;
    return false;
  }
  return true;
}

int runAsUserAndWait(const UserAccount& user, const ProgramStart& start, std::chrono::milliseconds timeLimit,
                     std::string* output) {
  // "timeout" ends the program itself when its time is up: the child that
  // waits for it is only killed after that, never leaving it behind.
  const long seconds = std::max<long>(1, static_cast<long>(timeLimit.count() / 1000));
  std::vector<std::string> argStrings {"/usr/bin/timeout", std::to_string(seconds), start.program};
  argStrings.insert(argStrings.end(), start.arguments.begin(), start.arguments.end());
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : start.environment) envStrings.push_back(name + "=" + value);
  std::string said;
  const int result = runAsUser(
      user,
      [&](std::string* text) {
        std::vector<char*> argv;
        for (auto& a : argStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
          *text = std::string("pipe: ") + std::strerror(errno);
          return 125;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        if (!start.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, start.workingFolder.c_str());
        // Nothing the daemon's other threads hold open reaches the user's program.
        closeOnExecAbove2();
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
          ::close(fds[0]);
          *text = argStrings[0] + ": " + std::strerror(spawned);
          return 125;
        }
        char buffer[4096];
        for (ssize_t n; text->size() < 65536 && (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
          if (n > 0) text->append(buffer, static_cast<std::size_t>(n));
          else if (errno != EINTR) break;
        }
        ::close(fds[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // 124: "timeout" stopped it; a program that could not run says 125 and up.
        return WIFEXITED(status) ? WEXITSTATUS(status) : kTimedOutStatus;
      },
      &said, timeLimit + std::chrono::seconds(5));
  if (output) *output = said;
  return result;
}

}  // namespace qh::platform
