/*
 * Stores one data set on the archive described by TSendParameters and says what became of it.
 * StoreDataSet first checks the destination values with DestinationProblem, then echoes the
 * archive through EchoDestination and CreateAssociation. It then opens a second association for
 * the object's SOP class, picks a presentation context, sends the C-STORE and sorts the answer
 * with OutcomeOfStatus. CheckResult and recordFailure keep the last condition code and error text
 * in file-wide state, and each report copies its reason from there, so a reason always describes
 * the most recent failing call.
 */
#include "Sending.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <QCoreApplication>

#include "AppFolders.h"
#include "DataSetBuilding.h"
#include "DocumentSending.h"
#include "Elements.h"
#include "Said.h"
#include "Spooling.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::support {

using toolkit::TAssociation;
using toolkit::TDcmDataSet;
using toolkit::TOFCondition;

namespace {

// The Verification SOP class, the only abstract syntax EchoDestination offers.
constexpr const char* kVerification = "1.2.840.10008.1.1";

// The reasons in the language of the windows: the report shows them.
std::string said(const char* text, const std::vector<std::string>& values = {}) {
  return Said("Sending", text, values);
}

// Only ever overwritten, never cleared: lastErrorText can still hold an earlier failure's text
// after later calls succeed.
int lastConditionCode = 0;
std::string lastErrorText;

// A failure that no condition describes; the report shows it like one.
void recordFailure(const std::string& text) {
  // Leaves lastConditionCode alone, so the closing step in StoreDataSet goes by the toolkit's
  // condition, not by texts recorded here.
  lastErrorText = text;
  log::error(text);
}

std::optional<int> wholeNumber(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  // The whole text must be digits: "", " 5", "+5", "12a" and values beyond int all give nullopt,
  // while "-5" gives -5.
  if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
  return value;
}


std::string hex(std::uint16_t status) {
  char text[8];
  // "0x%04X" pads to four digits: status 1 gives "0x0001" and 0xB007 gives "0xB007". Eight bytes
  // hold the six characters and the terminator.
  std::snprintf(text, sizeof text, "0x%04X", status);
  return text;
}

// The archive's status with its comment, when it sent one.
std::string statusText(std::uint16_t status, const std::string& comment) {
  // For example, status 0xA700 with comment "Out of resources" gives "0xA700: Out of resources".
  return comment.empty() ? hex(status) : hex(status) + ": " + comment;
}

// "Encapsulated PDF Storage (1.2.840...)" for the kinds of object we store,
// else the UID alone.
std::string namedUid(const std::string& uid) {
  if (uid == kEncapsulatedPdfStorage) return "Encapsulated PDF Storage (" + uid + ")";
  if (uid == kSecondaryCaptureImageStorage) return "Secondary Capture Image Storage (" + uid + ")";
  return uid;
}

// Why the archive took none of the one presentation context offered.
std::string refusedContext(const TAssociation& association, const std::string& sopClassUid, std::uint8_t lastId) {
  // lastId is the context holding the uncompressed syntaxes, the only one asked here. Unless it
  // failed on its transfer syntaxes, the SOP class itself is blamed; otherwise every offered
  // syntax is listed with its name and UID.
  if (association.ASC_presentationContextResult(lastId) != TAssociation::ContextResult::TransferSyntaxesNotSupported) {
    return said(
        QT_TRANSLATE_NOOP("Sending", "Number of accepted associations is 0: the destination does not accept %1"),
        {namedUid(sopClassUid)});
  }
  std::string syntaxes;
  for (const auto& syntax : kOfferedTransferSyntaxes) {
    syntaxes += (syntaxes.empty() ? "" : ", ") + std::string(syntax.name) + " (" + syntax.uid + ")";
  }
  return said(QT_TRANSLATE_NOOP("Sending", "The destination accepts %1 in none of the transfer syntaxes offered: %2"),
              {namedUid(sopClassUid), syntaxes});
}

}  // namespace

int LastConditionCode() { return lastConditionCode; }
const std::string& LastErrorText() { return lastErrorText; }

std::string StoredText(const StoreReport& report) {
  // Any outcome that IsStored rejects, or a plain 0x0000 status, gives the bare word; only a
  // stored object with a warning status gets the status and comment.
  if (!IsStored(report.outcome) || report.status == 0x0000) return said(QT_TRANSLATE_NOOP("Sending", "stored"));
  return said(QT_TRANSLATE_NOOP("Sending", "stored with warning %1"), {statusText(report.status, report.errorComment)});
}

StoreOutcome OutcomeOfStatus(std::uint16_t status) {
  switch (status) {
    case 0x0000:
    // Warnings: the object is stored, perhaps with elements coerced or dropped.
    case 0x0001: case 0x0107: case 0x0116: case 0xB000: case 0xB006: case 0xB007:
      return StoreOutcome::Stored;
    default:
      // Statuses in 0xA700 to 0xA7FF, the standard's out-of-resources range, may pass on a later
      // try, so they count as NotStored. Every other status, for example 0xA900 or 0xC000, counts
      // as Refused.
      return (status & 0xFF00) == 0xA700 ? StoreOutcome::NotStored : StoreOutcome::Refused;
  }
}

int StoreAnswerTimeoutSeconds(int configuredSeconds, std::uint64_t bytes) {
  // One second is added per whole MiB, so anything under 1 MiB adds nothing. The count is capped
  // at 86400 before the cast so that it fits in an int, and a larger configured value wins.
  const auto megabytes = static_cast<int>(std::min<std::uint64_t>(bytes / (1024 * 1024), 24 * 3600));
  return std::max(configuredSeconds, kMinimumStoreAnswerSeconds + megabytes);
}

std::optional<int> TimeoutSeconds(const std::string& text) {
  auto value = wholeNumber(text);
  // Negative numbers are rejected, but "0" passes as zero seconds.
  if (value && *value < 0) return std::nullopt;
  return value;
}

bool CheckResult(const TOFCondition& condition) {
  // The code is stored on every call, success included, while the text is stored only on failure.
  lastConditionCode = static_cast<int>(condition.Code());
  if (condition.Bad()) {
    lastErrorText = condition.Text();
    log::error(lastErrorText);
  }
  return condition.Good();
}

std::vector<int> CompressedSyntaxesFor(const std::string& sopClassUid, COMPRESSION compression, int currentXfer) {
  // Only Secondary Capture pages are offered compressed; any other class, Encapsulated PDF
  // included, gets an empty list and therefore only the uncompressed context.
  if (sopClassUid != kSecondaryCaptureImageStorage) return {};
  // A spooled page keeps its compressed form: that syntax first.
  if (currentXfer == toolkit::kXferJpegLsLossless) return {toolkit::kXferJpegLsLossless, toolkit::kXferRleLossless};
  if (currentXfer == toolkit::kXferRleLossless) return {toolkit::kXferRleLossless, toolkit::kXferJpegLsLossless};
  switch (compression) {
    case COMPRESSION_JPEG_LS_LOSSLESS: return {toolkit::kXferJpegLsLossless, toolkit::kXferRleLossless};
    case COMPRESSION_RLE: return {toolkit::kXferRleLossless, toolkit::kXferJpegLsLossless};
    default: return {};
  }
}

namespace {

// Builds one association request. Context IDs run 1, 3, 5…, odd as the standard requires, one per
// compressed syntax, and then one more for the uncompressed syntaxes. StoreDataSet rebuilds these
// IDs as 1 + 2 * index, so this order and spacing must stay in step with it.
bool requestAssociationOnce(const std::string& host, const std::string& port, const std::string& calledAet,
                            const std::string& callingAet, const std::string& abstractSyntax, int timeout,
                            TAssociation& association, const std::vector<int>& compressed,
                            const toolkit::TTlsParameters& tls) {
  if (!CheckResult(association.ASC_initializeNetwork(toolkit::kRoleRequestor, 0, timeout, 0))) return false;
  const auto tlsFailed = [&] {
    // lastErrorText is read when the lambda runs, after CheckResult has stored the failing
    // condition's text, so the TLS message carries the toolkit's own reason.
    recordFailure(
        said(QT_TRANSLATE_NOOP("Sending", "TLS with %1 at %2:%3 failed: %4"), {calledAet, host, port, lastErrorText}));
    return false;
  };
  if (tls.Enabled && !CheckResult(association.UseTls(tls, host))) return tlsFailed();
  if (!CheckResult(association.ASC_createAssociationParameters(kMaxReceivePdu, kImplementationClassUID,
                                                               kImplementationVersionName))) {
    return false;
  }
  if (!CheckResult(association.ASC_setAPTitles(callingAet, calledAet, ""))) return false;
  if (!CheckResult(association.ASC_setTransportLayerType(tls.Enabled))) return false;
  const std::string ourHost = platform::hostName();
  // With no host name of our own, the request stops before any connection is tried.
  if (ourHost.empty()) {
    recordFailure(said(QT_TRANSLATE_NOOP("Sending", "This computer's host name is unknown")));
    return false;
  }
  log::text("Hostname", ourHost);
  log::text("Destination", host);
  if (!CheckResult(association.ASC_setPresentationAddresses(ourHost, host + ":" + port))) return false;
  // Each compressed syntax in a context of its own, so that the archive
  // says which it takes; the uncompressed ones together, last.
  std::uint8_t id = 1;
  for (const int xfer : compressed) {
    if (!CheckResult(association.ASC_addPresentationContext(id, abstractSyntax, {toolkit::TransferSyntaxUID(xfer)},
                                                            toolkit::kContextRoleDefault))) {
      return false;
    }
    id += 2;
  }
  std::vector<std::string> syntaxes;
  for (const auto& syntax : kOfferedTransferSyntaxes) syntaxes.emplace_back(syntax.uid);
  if (!CheckResult(association.ASC_addPresentationContext(id, abstractSyntax, syntaxes, toolkit::kContextRoleDefault))) {
    return false;
  }
  // A failed request caused by the peer refusing TLS is reported as a TLS failure; any other
  // failure keeps the condition's own text.
  if (!CheckResult(association.ASC_requestAssociation())) return association.tlsRefused() ? tlsFailed() : false;
  return true;
}

}  // namespace

bool CreateAssociation(const std::string& host, const std::string& port, const std::string& calledAet,
                       const std::string& callingAet, const std::string& abstractSyntax, int timeout,
                       TAssociation& association, const std::vector<int>& compressed,
                       const toolkit::TTlsParameters& tls) {
  log::LogMethod method("CreateAssociation");
  log::boolean("TLS", tls.Enabled);
  const auto portNumber = wholeNumber(port);
  // The port is checked before any network call, so "0", "70000" or "80a" fail at once with a
  // message naming the port.
  if (!portNumber || *portNumber < 1 || *portNumber > 65535) {
    recordFailure(said(QT_TRANSLATE_NOOP("Sending", "The port \"%1\" is not a port number"), {port}));
    return false;
  }
  const auto once = [&] {
    return requestAssociationOnce(host, port, calledAet, callingAet, abstractSyntax, timeout, association,
                                  compressed, tls);
  };
  if (once()) return true;
  // At most two attempts: the second is made only when the first ended in an ambiguous TLS
  // failure.
  if (!association.tlsAmbiguous()) return false;
  // A TLS connection that ended without a word may have met a passing
  // network fault; a peer that refuses us ends the next one the same way.
  log::message("TLS connection ended without a reason; one more try");
  association.Reset();
  return once();
}

EchoAnswer EchoDestination(const std::string& host, const std::string& port, const std::string& calledAet,
                           const std::string& callingAet, int timeoutSeconds, const toolkit::TTlsParameters& tls,
                           std::string* peerCertificate) {
  log::LogMethod method("IsOnLine");
  log::text("Hostname", host);
  TAssociation association;
  EchoAnswer answer = EchoAnswer::NoAnswer;
  // An empty compressed list means a single context carrying all uncompressed syntaxes for
  // Verification.
  if (CreateAssociation(host, port, calledAet, callingAet, kVerification, timeoutSeconds, association, {}, tls)) {
    // The certificate is filled in only when an association was made; on failure the string is
    // left as it was.
    if (peerCertificate != nullptr) *peerCertificate = association.peerCertificate();
    if (association.ASC_countAcceptedPresentationContexts() <= 0) {
      recordFailure(said(QT_TRANSLATE_NOOP("Sending", "The destination accepts no echo (Verification) from us")));
      answer = EchoAnswer::Refused;
    } else {
      std::uint16_t status = 0;
      // Only a good condition from the echo counts as Answered; an association that opened but
      // whose echo failed stays NoAnswer.
      if (CheckResult(association.DIMSE_EchoUser(timeoutSeconds, status))) answer = EchoAnswer::Answered;
    }
    association.ASC_releaseAssociation();
  } else {
    // A wrong AE title, or a calling AE title the archive does not know:
    // the archive answered, and will answer the same next time.
    if (association.rejection() == TAssociation::Rejection::Permanent || association.tlsRefused()) {
      answer = EchoAnswer::Refused;
    }
    log::text("Erorrtest", lastErrorText);
  }
  log::text("Errortext", lastErrorText);
  return answer;
}

bool IsOnLine(const std::string& host, const std::string& port, const std::string& calledAet,
              const std::string& callingAet, int timeoutSeconds) {
  // Refused and NoAnswer both give false here.
  return EchoDestination(host, port, calledAet, callingAet, timeoutSeconds) == EchoAnswer::Answered;
}

std::string DestinationProblem(const TSendParameters& d) {
  auto printable = [](const std::string& v) {
    // Each host byte must be above space and not DEL, so a host with spaces fails, while bytes of
    // 0x80 and above pass because the char is cast to unsigned.
    return std::all_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) > ' ' && c != 0x7F; });
  };
  // Checks run in a fixed order (host, port, called AE title, calling AE title, time-out), and
  // only the first problem is returned. An empty string means every value is usable.
  if (d.StoragePacsHost.empty() || !printable(d.StoragePacsHost)) {
    return said(QT_TRANSLATE_NOOP("Sending", "no usable host \"%1\""), {d.StoragePacsHost});
  }
  const auto port = wholeNumber(d.StoragePacsPort);
  if (!port || *port < 1 || *port > 65535) {
    return said(QT_TRANSLATE_NOOP("Sending", "the port \"%1\" is not a port number"), {d.StoragePacsPort});
  }
  auto aetProblem = [](const std::string& aet, bool required) {
    // An empty title is a problem only when it is required, so an empty calling AE title passes.
    if (aet.empty()) return required;
    // A title may have at most 16 bytes, no backslash and no control bytes, while spaces are
    // allowed: "MY AE" passes, and "A\B" or a title of 17 characters fails.
    return aet.size() > 16 || aet.find('\\') != std::string::npos ||
           !std::all_of(aet.begin(), aet.end(), [](char c) { return static_cast<unsigned char>(c) >= ' ' && c != 0x7F; });
  };
  if (aetProblem(d.StoragePacsAet, true)) {
    return said(QT_TRANSLATE_NOOP("Sending", "the called AE title \"%1\" cannot be used"), {d.StoragePacsAet});
  }
  if (aetProblem(d.CallingAET, false)) {
    return said(QT_TRANSLATE_NOOP("Sending", "the calling AE title \"%1\" cannot be used"), {d.CallingAET});
  }
  if (!TimeoutSeconds(d.TimeOut)) {
    return said(QT_TRANSLATE_NOOP("Sending", "the time-out \"%1\" is not a whole number of seconds"), {d.TimeOut});
  }
  return {};
}

bool IsOnLine(const QString& host, const QString& port, const QString& calledAet, const QString& callingAet) {
  return IsOnLine(host.toStdString(), port.toStdString(), calledAet.toStdString(), callingAet.toStdString());
}

void StoreUserCallback(unsigned long, unsigned long) {
  // Logs entry only; both progress arguments from DIMSE_StoreUser are ignored.
  log::LogMethod method("StoreUserCallback");
}

StoreReport StoreDataSet(TDcmDataSet& dataSet, const std::string& sopClassUid, const TSendParameters& params) {
  log::LogMethod method("StoreDataSet");
  StoreReport report;
  log::text("StorageHost retrieved", params.StoragePacsHost);
  log::text("StoragePort retrieved", params.StoragePacsPort);
  log::text("StorageAET retrieved", params.StoragePacsAet);
  // A destination that cannot work is refused before any waiting: another
  // try would fail the same way.
  if (const std::string problem = DestinationProblem(params); !problem.empty()) {
    recordFailure(said(QT_TRANSLATE_NOOP("Sending", "The destination cannot be used: %1"), {problem}));
    report.outcome = StoreOutcome::Refused;
    report.reason = lastErrorText;
    return report;
  }
  // Dereferencing is safe only because DestinationProblem has already rejected a time-out that
  // TimeoutSeconds cannot read.
  const int configured = *TimeoutSeconds(params.TimeOut);
  // The network steps never wait less than kMinimumNetworkTimeoutSeconds, even when the configured
  // time-out is smaller or 0.
  const int networkTimeout = std::max(configured, kMinimumNetworkTimeoutSeconds);
  log::message("before isonline");
  // The echo sorts out an absent archive before the object is touched. NoAnswer becomes
  // Unreachable, which callers handle apart from Refused.
  switch (EchoDestination(params.StoragePacsHost, params.StoragePacsPort, params.StoragePacsAet, params.CallingAET,
                          networkTimeout, params.Tls)) {
    case EchoAnswer::Answered: break;
    case EchoAnswer::Refused:
      report.outcome = StoreOutcome::Refused;
      report.reason = lastErrorText;
      return report;
    case EchoAnswer::NoAnswer:
      report.outcome = StoreOutcome::Unreachable;
      report.reason = lastErrorText;
      return report;
  }

  log::message("Step 00");
  TAssociation association;
  const std::vector<int> compressed =
      CompressedSyntaxesFor(sopClassUid, params.Compression, dataSet.GetCurrentXfer());
  if (!CreateAssociation(params.StoragePacsHost, params.StoragePacsPort, params.StoragePacsAet, params.CallingAET,
                         sopClassUid, networkTimeout, association, compressed, params.Tls)) {
    log::message(" Step 0");
    // Turned away for good after it answered the echo: the archive does not
    // want this object from us. Anything else may pass next time; a TLS
    // failure too, since the echo just passed over TLS with the same values.
    report.outcome = association.rejection() == TAssociation::Rejection::Permanent ? StoreOutcome::Refused
                                                                                   : StoreOutcome::NotStored;
    report.reason = lastErrorText;
    return report;
  }
  // The archive does not take this kind of object: another try fails the same way.
  auto refused = [&](const std::string& why) {
    recordFailure(why);
    association.ASC_releaseAssociation();
    report.outcome = StoreOutcome::Refused;
    report.reason = lastErrorText;
    return report;
  };
  log::message(" Step 1");
  // The ID of the uncompressed context, matching the one requestAssociationOnce built last: 1 with
  // no compressed syntaxes, 5 with two.
  const auto lastContext = static_cast<std::uint8_t>(1 + 2 * compressed.size());
  if (association.ASC_countAcceptedPresentationContexts() <= 0) {
    // No context was accepted at all, and refusedContext explains why from the uncompressed
    // context's result.
    return refused(refusedContext(association, sopClassUid, lastContext));
  }
  if (sopClassUid.empty()) return refused(said(QT_TRANSLATE_NOOP("Sending", "The object has no SOP class")));
  log::message(" Step 2");
  log::text("SOPClassUID", sopClassUid);
  // The first compressed syntax the archive took, the object converted to
  // it; else whichever uncompressed one it took (the toolkit converts
  // between those), a compressed object decompressed first.
  std::uint8_t contextId = 0;
  // For example, with {JPEG-LS, RLE} offered and only ID 3 accepted, ID 1 is skipped and the data
  // set is converted to RLE. A failed conversion also moves on to the next syntax.
  for (std::size_t i = 0; i < compressed.size(); ++i) {
    // Asked by the context's own ID: the toolkit's search by syntax falls
    // back to any accepted context of the class.
    const int xfer = compressed[i];
    contextId = static_cast<std::uint8_t>(1 + 2 * i);
    if (association.ASC_presentationContextResult(contextId) != TAssociation::ContextResult::Accepted) {
      contextId = 0;
      continue;
    }
    if (dataSet.GetCurrentXfer() != xfer && !CheckResult(dataSet.ChooseRepresentation(xfer))) {
      contextId = 0;
      continue;
    }
    log::text("Transfer syntax", toolkit::TransferSyntaxUID(xfer));
    break;
  }
  if (contextId == 0) {
    // No compressed context was usable, so the uncompressed one is used if the archive accepted
    // it.
    if (association.ASC_presentationContextResult(lastContext) == TAssociation::ContextResult::Accepted) {
      contextId = lastContext;
    }
    // A data set still in a compressed syntax is first converted to explicit little endian, and a
    // failure there refuses the object.
    if (contextId != 0 && toolkit::IsCompressedXfer(dataSet.GetCurrentXfer()) &&
        !CheckResult(dataSet.ChooseRepresentation(toolkit::kXferExplicitLittleEndian))) {
      return refused(said(QT_TRANSLATE_NOOP("Sending", "The object cannot be decompressed for the destination: %1"),
                          {lastErrorText}));
    }
  }
  if (contextId == 0) {
    return refused(said(QT_TRANSLATE_NOOP("Sending", "No presentation context for %1"), {sopClassUid}));
  }

  log::message(" Step 3");
  toolkit::TStoreRequest request;
  toolkit::TStoreResponse response;
  // The SOP Instance UID tag is read from the data set itself, so a missing tag sends an empty
  // UID.
  request.AffectedSOPInstanceUID = GetStringElement(dataSet, 0x0008, 0x0018);
  log::text("SOPInstanceUID", request.AffectedSOPInstanceUID);
  log::message(" Step 31");
  request.AffectedSOPClassUID = sopClassUid;
  request.MessageID = association.NextMessageID();
  request.Priority = 2;
  request.DataSetType = 1;
  // The answer time-out grows with the encoded size of the data set, not with the network
  // time-out.
  const int answerTimeout = StoreAnswerTimeoutSeconds(configured, dataSet.EncodedLength());
  log::integer("Store time-out", answerTimeout);
  log::message(" Step 32");
  bool result = CheckResult(
      association.DIMSE_StoreUser(contextId, request, dataSet, StoreUserCallback, answerTimeout, response));
  log::message(" Step 33");
  log::integer("error code", lastConditionCode);

  if (result) {
    // The condition was good, so the archive answered and its status decides the outcome.
    report.status = response.DimseStatus;
    report.errorComment = response.ErrorComment;
    log::text("Error comment", response.ErrorComment);
    report.outcome = OutcomeOfStatus(response.DimseStatus);
    const std::string status = statusText(response.DimseStatus, response.ErrorComment);
    if (report.outcome == StoreOutcome::Stored && response.DimseStatus != 0x0000) {
      log::warning("The object was " + StoredText(report));
    } else if (report.outcome == StoreOutcome::NotStored) {
      recordFailure(said(QT_TRANSLATE_NOOP("Sending", "The archive cannot take the object now (status %1)"), {status}));
    } else if (report.outcome == StoreOutcome::Refused) {
      recordFailure(said(QT_TRANSLATE_NOOP("Sending", "The archive refused the object with status %1"), {status}));
    }
  } else {
    // No usable answer came from the archive; the failing condition's text, already recorded by
    // CheckResult, becomes the reason.
    report.outcome = StoreOutcome::NotStored;
  }
  // A failing close after a failed store must not hide why the store failed.
  if (report.outcome != StoreOutcome::Stored) report.reason = lastErrorText;

  // Closing after the store: a clean store is released; a store the peer
  // aborted is left alone; any other failure aborts.
  if (lastConditionCode == 0) {
    const bool released = CheckResult(association.ASC_releaseAssociation());
    if (!released && report.outcome == StoreOutcome::Stored) {
      // The archive has the object; only the goodbye went wrong. Calling it
      // a failure would make the user print it again.
      log::warning("The object was stored, but the association did not close cleanly: " + lastErrorText);
      // The object stays counted as stored; only the outcome marks that the close failed.
      report.outcome = StoreOutcome::StoredReleaseFailed;
    }
  } else if (lastConditionCode != static_cast<int>(TOFCondition::kPeerAborted)) {
    // An association the peer already aborted is not aborted again.
    CheckResult(association.ASC_abortAssociation());
  }
  report.abortSent = association.abortSent();
  log::message(" Step 5");
  return report;
}

bool SendPage2Pacs(std::unique_ptr<TDcmDataSet> dataSet, const std::string& sopClassUid, TSendParameters params,
                   bool spoolingAllowed, SendOutcome* outcome) {
  log::LogMethod method("SendPage2Pacs");
  // One object is handled as a one-object document, so it gets the same spooling, keeping and
  // single report as a longer one.
  TDocumentSender document(std::move(params), spoolingAllowed);
  const SendOutcome done = document.Send(std::move(dataSet), sopClassUid);
  // Only SendOutcome::Stored counts as success, so an object that was spooled or kept gives false.
  const bool result = done == SendOutcome::Stored;
  log::boolean("ok2", result);
  log::boolean("ok3", result);
  log::boolean("ok4", result);
  if (!result) log::message("ok5");
  // Finish comes after Send, so any report about the object is shown before the outcome is passed
  // back.
  document.Finish();
  if (outcome) *outcome = done;
  return result;
}

}  // namespace qh::support
