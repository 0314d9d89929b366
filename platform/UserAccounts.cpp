#include "UserAccounts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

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
  return accountFrom(found);
}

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

int runAsUser(const UserAccount& user, const WorkAsUser& work, std::string* said) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (said) *said = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    if (said) *said = std::string("fork: ") + std::strerror(errno);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string text;
    int result = 126;
    if (dropToUser(user, &text)) result = work(&text);
    writeAll(pipeFds[1], text);
    ::_exit(result);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result == -1 && text.empty()) text = "the work as user " + user.name + " ended abnormally";
  if (said) *said = text;
  return result > 125 ? -1 : result;
}

std::string documentsFolderOf(const std::string& home) {
  const std::string fallback = home + "/Documents";
  std::ifstream in(home + "/.config/user-dirs.dirs");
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
