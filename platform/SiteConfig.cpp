/*
 * Reads the administrator's Name=Value file into a map keyed by lower-cased names, and keeps the
 * last result so the file is parsed again only when its path, existence, modification time, size
 * or inode change. siteValue goes through readSiteConfig, which resolves siteConfigPath and stats
 * it before taking the lock, then returns either the cached map or a fresh parse.
 */
#include "SiteConfig.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

namespace qh::platform {

namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::string siteConfigPath() {
  const char* path = std::getenv("QUILLHARBOR_SITE_CONF");
  return (path && *path) ? path : "/etc/quillharbor/site.conf";
}

namespace {

std::optional<std::map<std::string, std::string>> parseSiteConfig(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    // Only a line that starts with "#" after trimming is a comment; a "#" later in a line stays
    // part of the value.
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const auto name = lower(trim(line.substr(0, eq)));
    // The first "=" splits the line, so " Mode = a=b " gives "mode" with "a=b"; try_emplace keeps
    // the first of duplicate names.
    if (!name.empty()) values.try_emplace(name, trim(line.substr(eq + 1)));
  }
  return values;
}

}  // namespace

std::optional<std::map<std::string, std::string>> readSiteConfig() {
  // Every new UID asks for the root: the file is read again only when it changed.
  struct Cache {
    std::string path;
    struct stat st {};
    bool exists = false;
    std::optional<std::map<std::string, std::string>> values;
  };
  static std::mutex mutex;
  static std::optional<Cache> cache;

  const std::string path = siteConfigPath();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  std::lock_guard lock(mutex);
  if (cache && cache->path == path && cache->exists == exists &&
      (!exists || (cache->st.st_mtim.tv_sec == st.st_mtim.tv_sec && cache->st.st_mtim.tv_nsec == st.st_mtim.tv_nsec &&
                   cache->st.st_size == st.st_size && cache->st.st_ino == st.st_ino))) {
    return cache->values;
  }
  // A missing or unreadable file is cached too, as nullopt, until stat shows a change.
  cache = Cache {path, st, exists, parseSiteConfig(path)};
  return cache->values;
}

std::optional<std::string> siteValue(const std::string& name) {
  auto values = readSiteConfig();
  if (!values) return std::nullopt;
  auto it = values->find(lower(name));
  // A name set to an empty value and an absent name both give an empty text.
  return it == values->end() ? std::string() : it->second;
}

}  // namespace qh::platform
