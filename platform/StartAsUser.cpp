#include "StartAsUser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "Files.h"

namespace qh::platform {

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
  if (middle == 0) {
    // The middle process ends at once, so that the program is adopted by
    // init (or the subreaper) instead of waiting as our zombie.
    ::close(pipeFds[0]);
    if (::fork() != 0) ::_exit(0);
    auto report = [&](const std::string& text) {
      writeAll(pipeFds[1], text);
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
    std::string why;
    if (!dropToUser(user, &why)) report(why);
    if (::chdir(start.workingFolder.c_str()) != 0 && ::chdir(user.home.c_str()) != 0) ::chdir("/");
    ::umask(077);
    ::execve(start.program.c_str(), argv.data(), envp.data());
    report(start.program + ": " + std::strerror(errno));
  }
  ::close(pipeFds[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  std::string said;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(pipeFds[0]);
  if (!said.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (error) *error = said.empty() ? std::string("the start as user ") + user.name + " failed" : said;
    return false;
  }
  return true;
}

}  // namespace qh::platform
