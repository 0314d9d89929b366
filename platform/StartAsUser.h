#pragma once
// Starts a program as another user, detached: it keeps running after the
// starter ends and is never the starter's child to wait for.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "UserAccounts.h"

namespace qh::platform {

struct ProgramStart {
  std::string program;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // the whole environment; nothing is inherited
  std::string workingFolder;
};

// Drops to the user (groups, gid, uid) in a new session of processes, moves
// to the working folder (the home when that fails), and runs the program
// with stdin, stdout and stderr on /dev/null and no other descriptor of the
// caller. True when the program was started; otherwise `error` says which
// step failed and why. Waits at most 10 s for the program to start: a start
// that has not got that far by then is killed and reported failed.
bool startAsUser(const UserAccount& user, const ProgramStart& start, std::string* error);

// Runs `start` as the user (for good: groups, gid, uid) and waits for it, at
// most `timeLimit` (it is stopped then). Its exit status, or -1; `output`
// holds what it wrote (stdout and stderr), or why it did not run.
int runAsUserAndWait(const UserAccount& user, const ProgramStart& start, std::chrono::milliseconds timeLimit,
                     std::string* output);
// runAsUserAndWait's status for a program stopped at its time limit.
inline constexpr int kTimedOutStatus = 124;

}  // namespace qh::platform
