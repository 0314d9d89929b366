#pragma once
// Offline spooling: data sets that could not be stored wait in the spool
// folder, each with the destination it was meant for, until the spooler
// Kestrelrun delivers them. Objects an archive refuses are kept in the Failed
// folder beside it with the reason.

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
bool SpoolerRuns();

// The toolkit's transfer syntax id for a compression (0 unless RLE).
int TransferSyntaxIdFor(COMPRESSION compression);

// Writes the data set into the spool folder with its destination, tells the
// user once (when the folder held no spool file), and starts the spooler
// when it does not run. False, after telling the user, when the file could
// not be written.
bool ProcessOfflineMode(toolkit::TDcmDataSet& dataSet, const TSendParameters& destination,
                        std::string* spoolFile = nullptr);

// Writes the data set and a text file with the reason into the Failed folder.
bool KeepFailedObject(toolkit::TDcmDataSet& dataSet, const TSendParameters& destination, const std::string& reason,
                      std::string* keptFile = nullptr);
// Moves a spool file (and its destination) into the Failed folder with the reason.
bool MoveToFailed(const std::string& spoolFile, const std::string& reason);

// Writes "<PDFFile>.hdr": the shared attributes and the destination, for the
// "Add Patient" path. True when the data set can be written in the requested
// transfer syntax.
bool PrepareHeader(TSendParameters params);

void StartSpoolerAsUser(const std::string& fileName);

// The destination recorded beside a spool file ("<uid>.dcm" -> "<uid>.dest").
std::string DestinationFileFor(const std::string& spoolFile);
bool WriteDestination(const std::string& spoolFile, const TSendParameters& destination);
std::optional<TSendParameters> ReadDestination(const std::string& spoolFile);

}  // namespace qh::support
