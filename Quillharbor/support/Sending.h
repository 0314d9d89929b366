#pragma once
// Storing data sets in an archive: C-ECHO to see that it answers, then one
// association and one C-STORE per data set. Runs on the calling thread and
// blocks it while the network works.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "query/OrvaneTypes.h"

namespace qh::toolkit {
class TAssociation;
class TDcmDataSet;
class TOFCondition;
}  // namespace qh::toolkit

namespace qh::support {

// Implementation class UID and version name every association announces.
inline constexpr const char* kImplementationClassUID = "2.25.92133405612094487542760154237601870763.0.3.6.3";
inline constexpr const char* kImplementationVersionName = "ORVANE_DCMTK_363";
inline constexpr int kMaxReceivePdu = 16384;
// How long the options dialog's check of a destination may take, connection included (seconds).
inline constexpr int kEchoTimeoutSeconds = 30;
// Connecting, associating and the echo wait the configured time-out, but
// never less than this: a busy network needs a moment.
inline constexpr int kMinimumNetworkTimeoutSeconds = 5;
// An archive may take its time to answer a store (it writes the object
// first): at least this long, and a second more per megabyte.
inline constexpr int kMinimumStoreAnswerSeconds = 60;

// The code of the last condition checked, good or bad, and the text of the
// last one that was bad; kept for the life of the process.
int LastConditionCode();
const std::string& LastErrorText();

// Records the condition; true when it is good.
bool CheckResult(const toolkit::TOFCondition& condition);

// The compressed transfer syntaxes an object is offered in, best first
// (each in a presentation context of its own, before the uncompressed
// ones): a page image in the syntax it is already held in, else as
// `compression` says; none for an Encapsulated PDF.
std::vector<int> CompressedSyntaxesFor(const std::string& sopClassUid, COMPRESSION compression, int currentXfer);

// Over TLS when `tls` is enabled, and then never in the clear. When TLS
// fails (a certificate refused, a file that cannot be used) the association's
// tlsRefused() is set and the error names the destination.
bool CreateAssociation(const std::string& host, const std::string& port, const std::string& calledAet,
                       const std::string& callingAet, const std::string& abstractSyntax, int timeout,
                       toolkit::TAssociation& association, const std::vector<int>& compressed = {},
                       const toolkit::TTlsParameters& tls = {});

// How a destination answered a C-ECHO.
enum class EchoAnswer {
  Answered,
  Refused,   // turned the association away for good, or takes no echo at all: waiting will not help
  NoAnswer,  // nobody listens, or no answer in time
};
// A TLS refusal is Refused: a certificate does not mend itself. With TLS,
// `peerCertificate` gets the peer certificate's subject and expiry.
EchoAnswer EchoDestination(const std::string& host, const std::string& port, const std::string& calledAet,
                           const std::string& callingAet, int timeoutSeconds, const toolkit::TTlsParameters& tls = {},
                           std::string* peerCertificate = nullptr);

// What makes a destination impossible to send to (a port that is no port, a
// host or AE title that cannot be sent, a time-out that is no number); empty
// when it can be used.
std::string DestinationProblem(const TSendParameters& destination);

// True when the destination answers a C-ECHO within the time-out (seconds).
bool IsOnLine(const std::string& host, const std::string& port, const std::string& calledAet,
              const std::string& callingAet, int timeoutSeconds = kEchoTimeoutSeconds);
bool IsOnLine(const QString& host, const QString& port, const QString& calledAet, const QString& callingAet);

void StoreUserCallback(unsigned long sent, unsigned long total);

// What became of one store.
enum class StoreOutcome {
  Stored,                // success or warning status
  StoredReleaseFailed,   // acknowledged, but the association did not close cleanly: stored all the same
  Unreachable,           // no answer to the echo
  NotStored,             // no answer, connection lost, or the archive is out of resources: worth another try
  Refused,               // rejected, no presentation context, a failure status, or a destination that
                         // cannot be used: another try fails the same way
};

// True for the outcomes in which the archive has acknowledged the object.
inline bool IsStored(StoreOutcome outcome) {
  return outcome == StoreOutcome::Stored || outcome == StoreOutcome::StoredReleaseFailed;
}

// How an archive's answer to a store counts: success and warning statuses
// are stored, 0xA7xx (out of resources) is worth another try, anything else
// is a refusal.
StoreOutcome OutcomeOfStatus(std::uint16_t status);

// How long to wait for the answer to a store of `bytes` bytes.
int StoreAnswerTimeoutSeconds(int configuredSeconds, std::uint64_t bytes);

struct StoreReport {
  StoreOutcome outcome = StoreOutcome::NotStored;
  std::uint16_t status = 0;  // the archive's answer to the store, when there was one
  std::string errorComment;  // the archive's Error Comment (0000,0902) with that answer, when it sent one
  bool abortSent = false;
  std::string reason;        // why it was not stored
};

// "stored", or "stored with warning 0xB007: <the archive's comment>" for a
// store the archive answered with a warning status.
std::string StoredText(const StoreReport& report);

// The transfer syntaxes every store and echo offers, in order of preference.
struct TransferSyntax {
  const char* uid;
  const char* name;
};
inline constexpr TransferSyntax kOfferedTransferSyntaxes[] = {
    {"1.2.840.10008.1.2.1", "Explicit VR Little Endian"},
    {"1.2.840.10008.1.2.2", "Explicit VR Big Endian"},
    {"1.2.840.10008.1.2", "Implicit VR Little Endian"},
};

// Echo, associate, store and close; no dialogs and no spooling. Kestrelrun
// delivers spool files through this.
StoreReport StoreDataSet(toolkit::TDcmDataSet& dataSet, const std::string& sopClassUid,
                         const TSendParameters& params);

// What SendPage2Pacs did with the data set.
enum class SendOutcome {
  Stored,
  Spooled,  // waits in the spool folder for the spooler
  Kept,     // not stored; kept in the Failed folder with the reason
  Failed,   // not stored and not kept
};

// Stores the data set, which it takes over: a document of one object. When
// it is not stored and spooling is allowed, nothing is lost: an archive that
// does not answer or a store that broke off sends the data set to the spool
// folder; an object the archive refuses is kept in the Failed folder with its
// reason. Shows the error report when the result is false.
bool SendPage2Pacs(std::unique_ptr<toolkit::TDcmDataSet> dataSet, const std::string& sopClassUid,
                   TSendParameters params, bool spoolingAllowed, SendOutcome* outcome = nullptr);

// The time-out of the send parameters in seconds, or nothing when it is not a whole number.
std::optional<int> TimeoutSeconds(const std::string& text);

}  // namespace qh::support
