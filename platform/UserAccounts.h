#pragma once
// Acting for another user of the machine. Root programs (the CUPS backend,
// the watcher daemon) touch a user's folders only after becoming that user:
// whatever links or files the user planted there, the system then checks
// them against the user's rights, never root's.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qh::platform {

struct UserAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
  std::string shell;
  std::vector<gid_t> groups;  // supplementary groups, the primary one included
};

// The system's account of that name or uid with its groups; nothing (and the
// reason in `error`) for a user the system does not know, for root and for
// the system's own accounts (uid below UID_MIN of /etc/login.defs, 1000
// without one, and "nobody"): a job attributed to "lp" or "www-data" is
// never written or handed off in their folders.
std::optional<UserAccount> lookUpUser(const std::string& name, std::string* error);
std::optional<UserAccount> lookUpUser(uid_t uid, std::string* error);

// Becomes the user for good: supplementary groups, then gid, then uid, so
// that nothing of root is left to regain. Refuses to "drop" to root.
bool dropToUser(const UserAccount& user, std::string* error);

// The smallest uid of a person's account: UID_MIN of /etc/login.defs, else 1000.
uid_t firstPersonUid();

// Runs `work` in a child process that has dropped to the user and waits for
// it, at most `timeLimit`: the user can stop that child or make it wait on
// something of theirs, and the caller must not wait with it. A child still
// running then is killed and reaped. Returns what the work returned (0 to
// 125), or -1 when it could not run as the user, threw, or ran out of time;
// `said` holds what the work (or the failed drop) wrote into its argument,
// or why it failed. The work must not touch threads or locks of the parent:
// it runs in a fork, with default signal handling and nothing blocked.
//
// `Identity::Files` is for work that only touches the user's files: the
// child takes the user's groups and effective ids (and with them the
// file-system ids, and no effective capability), so every path is judged
// with the user's rights and the user's quota applies, but its real and
// saved uid stay root's, so the user cannot stop or signal the process
// working for them. `Identity::Whole`
// becomes the user for good, for work that must be the user to others (a
// bus that checks who connects).
using WorkAsUser = std::function<int(std::string* said)>;
inline constexpr std::chrono::milliseconds kWorkAsUserTimeLimit {10000};
enum class Identity { Files, Whole };
int runAsUser(const UserAccount& user, const WorkAsUser& work, std::string* said,
              std::chrono::milliseconds timeLimit = kWorkAsUserTimeLimit, Identity identity = Identity::Whole);

// The user's groups and effective ids, root's real and saved uid kept (see
// Identity::Files); only in a process of its own, never in a thread of a
// program that goes on as root.
bool takeFileIdentity(const UserAccount& user, std::string* error);

// The user's Documents folder from "~/.config/user-dirs.dirs"
// (XDG_DOCUMENTS_DIR), else "~/Documents". Reads the user's file: call it
// only as that user. Only a regular file is read (not through a link, never
// waiting on a FIFO); anything else counts as no file.
std::string documentsFolderOf(const std::string& home);

}  // namespace qh::platform
