#pragma once
// What still waits in the user's spool: told to the user in one line, and
// handed to a spooler when none runs. A spooler ends with the session that
// started it (a logout, a reboot); what it left must not wait for the next
// time the archive happens to be away.

#include <ctime>
#include <string>
#include <vector>

namespace qh::support {

// This user's spool files ("*.dcm" in the spool folder that are regular
// files of this user), in name order. Anything else there is not ours to send.
std::vector<std::string> OwnSpoolFiles();

// The documents that wait for one destination.
struct WaitingDocuments {
  std::string destination;  // "ARCHIVE at pacs.example:104"; empty when none usable was recorded
  int documents = 0;        // the pages of one document are one file each, counted once
  std::time_t since = 0;    // when the oldest of them was spooled
};

// What waits, one entry per destination, the longest waiting first.
std::vector<WaitingDocuments> DocumentsWaiting();

// One line for the user, empty when nothing waits:
// "2 documents wait for PACS at pacs.example:104 since 12 Dec 14:02", or for
// several destinations "3 documents wait: 2 for ... since ..., 1 for ... since ...".
// The year is shown when it is not the year of `now`.
std::string WaitingDocumentsLine(const std::vector<WaitingDocuments>& waiting, std::time_t now);
std::string WaitingDocumentsLine();

// Documents kept in the Failed folder since the user last opened or
// dismissed the notice about them (a document's pages count once). What the
// user has seen is marked in the folder itself, so that the next window does
// not tell it again.
int DocumentsNotStored();
void DismissDocumentsNotStored();
// "1 document could not be stored", empty for none.
std::string NotStoredLine(int documents);

enum class SpoolerStart {
  NothingWaits,
  AlreadyRuns,
  Started,
  CannotRun,  // the folder, the lock or the program cannot be used; `error` says why
};

// Starts the spooler when spool files of this user wait and no spooler of
// this user runs, with the checks of the start after spooling (the folder's
// owner and mode, the per-user lock, a program nobody else can have put
// there). Never waits for the spooler.
SpoolerStart StartSpoolerForWaitingFiles(std::string* error = nullptr);

}  // namespace qh::support
