#include "Processes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace qh::platform {

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The program file a process in /proc runs; empty when it cannot be read
// (processes of other users hide it from all but root).
std::string programOf(const std::filesystem::path& process) {
  std::error_code error;
  std::string exe = std::filesystem::read_symlink(process / "exe", error).string();
  if (error) return {};
  // A program replaced on disk while it runs shows as "path (deleted)".
  constexpr std::string_view deleted = " (deleted)";
  if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return exe;
}

}  // namespace

bool processExists(const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty()) return false;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (!allDigits(it->path().filename().string())) continue;
    if (const std::string exe = programOf(it->path()); !exe.empty()) {
      if (sameIgnoringCase(fs::path(exe).filename().string(), name) || sameIgnoringCase(exe, name)) {
        return true;
      }
    }
    // Processes of other users hide their exe link; their name is still readable.
    std::ifstream comm(it->path() / "comm");
    std::string processName;
    if (comm && std::getline(comm, processName) && sameIgnoringCase(processName, name)) return true;
  }
  return false;
}

bool programRunsAs(uid_t uid, const std::string& program) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path wanted = fs::weakly_canonical(program, ec);
  if (ec || wanted.empty()) return false;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (!allDigits(it->path().filename().string())) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != uid) continue;
    const std::string exe = programOf(it->path());
    if (!exe.empty() && fs::path(exe) == wanted) return true;
  }
  return false;
}

}  // namespace qh::platform
