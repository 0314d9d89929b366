/*
 * Answers questions about the process's surroundings from environment variables and POSIX calls,
 * removing trailing slashes from folder paths. Nothing is cached, so each call reads the
 * environment again.
 */
#include "Environment.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace qh::platform {

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A lone "/" is kept as it is; "/tmp//" becomes "/tmp".
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string localDataFolder() {
  // A relative XDG_DATA_HOME is ignored in favour of HOME.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return withoutTrailingSeparators(*xdg);
  }
  if (auto home = env("HOME"); home && !home->empty()) {
    return withoutTrailingSeparators(*home) + "/.local/share";
  }
  return {};
}

std::string commonDataFolder() {
  if (auto common = env("QUILLHARBOR_COMMON_DATA"); common && !common->empty()) {
    return withoutTrailingSeparators(*common);
  }
  return "/var/lib";
}

std::string tempFolder() {
  if (auto tmp = env("TMPDIR"); tmp && !tmp->empty()) return withoutTrailingSeparators(*tmp);
  return "/tmp";
}

std::string currentUserName() {
  // sysconf can answer -1 when there is no fixed limit; 16384 bytes are used then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pwd {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pwd, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_name;
  }
  // Falls back to $USER when the effective uid has no passwd entry.
  return env("USER").value_or(std::string());
}

void useEnglishSystemMessages() { std::setlocale(LC_MESSAGES, "C"); }

std::string hostName() {
  char name[256] = {};
  // The zeroed buffer and the size minus one keep the name terminated even when gethostname
  // truncates it.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::optional<std::string> remoteClientName() { return env("CLIENTNAME"); }

// Every field keeps its default: family Other, version 0.0, no service pack.
OsVersion osVersion() { return OsVersion {}; }

std::string ownExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Returns an empty string when the link cannot be read.
  return ec ? std::string() : path.string();
}

}  // namespace qh::platform
