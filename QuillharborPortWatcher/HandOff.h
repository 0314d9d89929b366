#pragma once
// The hand-off of a finished job to the user who printed it: the print file
// moves from that user's print port to where the main program reads it, and
// the program starts in that user's graphical session, as that user. Every
// file step runs in a child with the user's file rights (a process of
// root's, which the user cannot stop); the program is started with the
// user's groups and the session's display and bus.

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "PrintPort.h"
#include "platform/UserAccounts.h"
#include "platform/UserSessions.h"

namespace qh::portwatcher {

struct HandOffSettings {
  std::string program;        // the main program
  std::string workingFolder;  // "<common>/Quillharbor/"
  std::string heldJobs = printport::kHeldJobsFolder;  // jobs root keeps for users whose port could not be written
  // Starts the program as a transient unit of the user's own service manager;
  // empty: always started directly.
  std::string userManagerRun = "/usr/bin/systemd-run";
};

enum class HandOffResult {
  Started,        // moved and started
  StartedMoreWaiting,  // and another job of the user waits in the port for its own start
  NoSession,      // the user has no active graphical session: the file stays in the port for later
  Busy,           // the user's program has not read the previous print file yet: the job waits in the port
  NoPrintFile,    // nothing to hand off (the backend failed the job, or it was already taken)
  UnknownUser,    // the job's user is not a user of this machine
  Failed,         // refused or not started; the reason was logged
  Held,           // the document is kept by root until the user's print port can be written; the user was told
};

const char* HandOffResultText(HandOffResult result);

class JobHandOff {
 public:
  JobHandOff(platform::UserSessions& sessions, HandOffSettings settings);

  // `writeEvent` receives the event texts for the system log. A look that
  // only checks whether something waits (`quietIfNothing`) says nothing when
  // the port is empty.
  HandOffResult handOff(const std::string& userName, int jobId,
                        const std::function<void(const std::string&)>& writeEvent, bool quietIfNothing = false);

  // The Documents folder (where the print port is) of every user with an
  // active session, found as that user.
  std::vector<std::string> portFoldersOfUsersLoggedIn();

  platform::UserSessions& sessions() { return sessions_; }

 private:
  bool StartProcessAsCurrentUser(const platform::UserAccount& user, const platform::UserSession& session,
                                 const std::function<void(const std::string&)>& writeEvent);
  // Moves the jobs root keeps for the user into their print port, oldest
  // first; true while one still cannot go there (its user told once).
  bool deliverHeldJobs(const platform::UserAccount& user, const platform::UserSession& session,
                       const std::function<void(const std::string&)>& writeEvent);

  platform::UserSessions& sessions_;
  HandOffSettings settings_;
  // Hand-offs of different users run at the same time (one worker each).
  std::mutex restartedMutex_;
  std::set<uid_t> restartedForUnread_;  // users whose unread print file got its one more start
  std::set<std::pair<uid_t, int>> toldHeld_;  // held jobs whose user was told
};

}  // namespace qh::portwatcher
