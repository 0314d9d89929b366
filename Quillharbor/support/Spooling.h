#pragma once
// Offline spooling: data sets that could not be stored wait in the user's
// spool folder, each with the destination it was meant for, until the
// spooler Kestrelrun delivers them. Objects an archive refuses, and objects
// the spool folder cannot take, are kept in the Failed folder beside it with
// the reason. Every file reaches the disk whole before anybody is told it is
// safe.

#include <optional>
#include <string>

#include "query/OrvaneTypes.h"

namespace qh::toolkit { class TDcmDataSet; }

namespace qh::support {

// "<data>/Quillharbor/Spool/" and "<data>/Quillharbor/Failed/", with the separator.
std::string SpoolFolder();
std::string FailedFolder();
// The spooler program: "<data>/Quillharbor/Kestrelrun".
std::string SpoolerFileName();
// The lock a running spooler holds for the current user.
std::string SpoolerLockFile();

enum class SpoolerState {
  Idle,    // no spooler of this user runs
  Runs,
  Broken,  // the lock cannot be used, so no spooler can run
};
SpoolerState GetSpoolerState(std::string* error = nullptr);
bool SpoolerRuns();
// Tells this user's running spooler that an archive just took an object,
// so that it tries what waits now rather than at the end of its wait.
void WakeSpooler();

// The toolkit's transfer syntax id for a compression (0 unless RLE).
int TransferSyntaxIdFor(COMPRESSION compression);

// Where an object that was not stored ended up.
struct SpoolResult {
  enum class Where { Spool, Failed, Nowhere };
  Where where = Where::Nowhere;
  std::string file;           // the file it is kept in
  std::string error;          // why it is not in the spool folder
  std::string spoolerError;   // why no spooler will deliver it, when none can run
  bool firstSpoolFile = false;  // the spool folder held no spool file before this one
};

// Writes the data set into the spool folder with its destination and starts
// the spooler when it does not run. When `announce` is set and the folder
// held no spool file before, the user is told, after the file is safe, that
// spooling starts. When the spool folder cannot take the object, it goes to
// the Failed folder with the reason; the caller's report says so.
SpoolResult ProcessOfflineMode(toolkit::TDcmDataSet& dataSet, const TSendParameters& destination,
                               bool announce = true);

// Writes the data set and a text file with the reason into the Failed folder.
bool KeepFailedObject(toolkit::TDcmDataSet& dataSet, const TSendParameters& destination, const std::string& reason,
                      std::string* keptFile = nullptr, std::string* error = nullptr);
// Copies a whole document (a PDF) into the Failed folder with the reason.
bool KeepFailedDocument(const std::string& document, const std::string& reason, std::string* keptFile = nullptr,
                        std::string* error = nullptr);
// Moves a spool file (and its destination) into the Failed folder with the reason.
bool MoveToFailed(const std::string& spoolFile, const std::string& reason);

// Writes "<PDFFile>.hdr": the shared attributes and the destination, for the
// "Add Patient" path. True when the data set can be written in the requested
// transfer syntax.
bool PrepareHeader(TSendParameters params);

// Starts the spooler without waiting for it; false, with the reason, when no
// program that can be trusted was found or it did not start.
bool StartSpoolerAsUser(const std::string& fileName, std::string* error = nullptr);

// Tells the user, once per document, that the archive did not answer and
// the document waits in the spool.
void AnnounceSpooling();

// The destination recorded beside a spool file ("<uid>.dcm" -> "<uid>.dest").
std::string DestinationFileFor(const std::string& spoolFile);
bool WriteDestination(const std::string& spoolFile, const TSendParameters& destination,
                      std::string* error = nullptr);
// The recorded destination, when it is a file of this user that names a
// destination one can send to; nothing, with the reason, otherwise.
std::optional<TSendParameters> ReadDestination(const std::string& spoolFile, std::string* error = nullptr);

// Writes a data set durably under `file` (a temporary name first, flushed,
// renamed, the folder flushed), readable by the user only.
bool SaveDataSetDurably(toolkit::TDcmDataSet& dataSet, const std::string& file, std::string* error);

}  // namespace qh::support
