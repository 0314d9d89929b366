#pragma once
// Runs a program of ours with arguments, waits for it (bounded), and returns
// its exit status and what it printed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace qh::test {

struct ProgramResult {
  int status = -1;  // exit status; -1 killed or crashed; -2 did not end in time
  std::string out;
  std::string err;
};

// Starts a program in the background with this process's environment, its
// output thrown away; its pid, or -1. The caller ends and reaps it.
inline pid_t startProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (args.empty() || ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                std::chrono::seconds limit = std::chrono::seconds(120)) {
  TempDir capture;
  const auto outFile = (capture / "out").string();
  const auto errFile = (capture / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv {const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  ProgramResult result;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) return result;
  posix_spawn_file_actions_destroy(&actions);

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    result.status = -2;
  } else {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  result.out = readFile(outFile);
  result.err = readFile(errFile);
  return result;
}

// Ends every process of `program` whose environment mentions `needle`
// (a test's own folder): spoolers a test caused to start.
inline void killProcessesOf(const std::string& program, const std::string& needle) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    if (fs::read_symlink(it->path() / "exe", linkError) != fs::path(program) || linkError) continue;
    if (readFile(it->path() / "environ").find(needle) == std::string::npos) continue;
    const pid_t pid = std::stoi(it->path().filename().string());
    ::kill(pid, SIGKILL);
  }
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

}  // namespace qh::test
