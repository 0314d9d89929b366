#pragma once
// The print port: the file "QuillharborPort" in the printing user's Documents
// folder, written by the CUPS backend and taken by the watcher daemon to the
// place the main program reads it from. Both sides run as root; every routine
// here must be called only after taking the user's identity (platform::
// runAsUser), so that a link or a file someone planted in the user's folders
// is judged with the user's rights.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qh::printport {

inline constexpr const char* kPortFileName = "QuillharborPort";

// How long root waits for a job's copy made as its user (the backend's into
// the port, the hand-off's out of it): long enough for a large document on a
// slow home folder, short enough that one user cannot hold up the others.
inline constexpr std::chrono::seconds kCopyAsUserTimeLimit {60};

// Where the main program reads the print file: "<home>/.local/share/
// Quillharbor/QuillharborPort.xps" (the program is started without
// XDG_DATA_HOME, so this is its data folder).
std::string handedOffFileOf(const std::string& home);

// Writes what `input` delivers to "<Documents>/QuillharborPort", mode 0600,
// through a temporary name that is flushed and renamed, so that the daemon
// never takes half a job. While an earlier job still waits there, the new
// one waits as "QuillharborPort.<job>" instead of replacing it. A Documents
// folder that is a link or not the user's own, or a link or somebody else's
// file under the port's name, is refused with the reason.
bool writePortFile(const std::string& home, int input, int jobId, std::string* error);

enum class Taken {
  Moved,            // handed to the program's print file
  MovedMoreWaiting, // and another job of the user waits in the port now
  NoPortFile,
  Busy,             // the program has not yet read the previous print file: try again later
  Refused,
};

// Moves the port file to handedOffFileOf(home) (0600, flushed before the
// source goes), unless the previous one is still there. The source is first
// renamed to a name of its own, so that a job the backend writes meanwhile
// is left for its own hand-off; then the oldest job waiting behind it takes
// the port's name.
Taken takePortFile(const std::string& home, std::string* error);

// Jobs the backend could not write into their user's port (a full quota, a
// Documents folder the user cannot write, a file in its place) wait here
// instead of vanishing: "<folder>/<uid>/<job>.job" with "<job>.about"
// beside it, root's alone (0700 folders, 0600 files), outside the user's
// reach. The daemon moves them into the port as soon as it can be written
// and tells the user meanwhile.
inline constexpr const char* kHeldJobsFolder = "/var/spool/quillharbor/held";

struct HeldJob {
  int jobId = 0;
  std::string user;    // the account's name: a later account with the same uid is not its owner
  std::string title;   // the job's title, as CUPS gave it
  std::string reason;  // why the port could not be written
  std::string file;    // the document
};

// Keeps what `input` delivers (from its start) for the user; false and the
// reason when even that fails. Run as root: the folders are made root's
// when missing, and refused when they are anything else (a link, another
// owner's, writable by others).
bool holdJob(const std::string& folder, uid_t uid, const HeldJob& job, int input, std::string* error);

// The user's held jobs, oldest job first; nothing when there are none or
// the folder is not root's own.
std::vector<HeldJob> heldJobsOf(const std::string& folder, uid_t uid);

// After the job reached the port.
void forgetHeldJob(const HeldJob& job);

// The backend tells the daemon that a job of a printer was just written
// (one datagram naming the printer) so that it asks CUPS at once instead of
// at its next look; only a hint, never needed: a lost one costs the look.
// The socket lives in a folder only root may enter.
inline constexpr const char* kJobNudgeSocket = "/run/quillharbor/jobs.sock";

// The daemon's side: a datagram socket at `path` (its folder made root's
// alone), non-blocking; -1 and the reason when it cannot be made.
int listenForNudges(const std::string& path, std::string* error);
// The backend's side; says nothing when nobody listens.
void nudge(const std::string& path, const std::string& printer);

}  // namespace qh::printport
