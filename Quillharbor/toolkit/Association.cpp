/*
 * Wraps DCMTK's association and DIMSE calls for the requesting side. Each wrapper checks the
 * handles it needs, passes the call through and turns the outcome into a TOFCondition via
 * MakeCondition. The expected order is ASC_initializeNetwork, ASC_createAssociationParameters, the
 * setters and presentation contexts, and ASC_requestAssociation. Echo, find or store then run on
 * accepted contexts, followed by release or abort. network_, params_ and association_ are owned
 * here, with params_ passing to the association once one exists; Reset, also run by the
 * destructor, frees them and clears the flags.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Condition.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/dcmnet/assoc.h"
#include "dcmtk/dcmnet/dimse.h"
#include "dcmtk/dcmnet/dcmtrans.h"
#include "dcmtk/dcmnet/dul.h"
#include "platform/Log.h"

namespace qh::toolkit {

namespace {

// Every wrapper that finds a needed handle missing returns this EC_IllegalCall condition, logged
// through MakeCondition under the wrapper's name.
TOFCondition notReady(const char* what) { return MakeCondition(EC_IllegalCall, what); }

// A positive timeout makes DIMSE wait at most that many seconds for each message; zero or a
// negative value waits without limit.
T_DIMSE_BlockingMode blockingFor(int timeout) { return timeout > 0 ? DIMSE_NONBLOCKING : DIMSE_BLOCKING; }

// Read by storeProgress, which gets no per-call data; DIMSE_StoreUser sets it only for the length
// of one store and clears it afterwards.
StoreProgressCallback currentCallback = nullptr;

// DCMTK leaves Nagle's algorithm on unless TCP_NODELAY is set, and every
// exchange then waits 40 ms for delayed acknowledgements. Set while the
// program loads, when it has one thread: setenv may move the environment
// array, and a thread reading the environment meanwhile (Qt, fontconfig,
// DCMTK) reads freed memory and dies, as the window did when a query
// worker's first association set it during the window's first event loop.
[[maybe_unused]] const bool noDelaySet = ::setenv("TCP_NODELAY", "1", 0) == 0;

// Forwards the bytes sent so far and the total to the callback of the store in progress, and does
// nothing when none is set.
void storeProgress(void*, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ*) {
  if (currentCallback && progress) currentCallback(progress->progressBytes, progress->totalBytes);
}

// The peer's Error Comment of a response, made one line: it ends up in a
// report line, a log line and the first line of a Failed reason.
std::string errorComment(DcmDataset* detail) {
  OFString comment;
  if (detail == nullptr || detail->findAndGetOFStringArray(DCM_ErrorComment, comment).bad()) return {};
  std::string text(comment.c_str());
  // Control characters and DEL become spaces, then the outer spaces are trimmed, so "
  // Disk\r\nfull " gives "Disk  full". A comment made only of such characters gives an empty
  // string, as does a missing one.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) c = ' ';
  }
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// A negative or unknown value gives an empty string; any other value is read as DCMTK's
// E_TransferSyntax and its UID returned.
std::string TransferSyntaxUID(int xfer) {
  if (xfer < 0) return {};
  DcmXfer syntax(static_cast<E_TransferSyntax>(xfer));
  return syntax.getXfer() == EXS_Unknown ? std::string() : std::string(syntax.getXferID());
}

TAssociation::TAssociation() = default;

TAssociation::~TAssociation() { Reset(); }

// Once an association exists it owns the parameters, so only one of the two is destroyed. An open
// association is aborted first, not released. A second call finds every handle null and only
// clears the flags again.
void TAssociation::Reset() {
  if (association_ != nullptr) {
    if (open_) ::ASC_abortAssociation(association_);
    ASC_destroyAssociation(&association_);
  } else if (params_ != nullptr) {
    ASC_destroyAssociationParameters(&params_);
  }
  params_ = nullptr;
  if (network_ != nullptr) ASC_dropNetwork(&network_);
  tlsLayer_.reset();
  timeout_ = 0;
  open_ = abortSent_ = releaseSent_ = false;
  rejection_ = Rejection::None;
  tls_ = tlsRefused_ = tlsAmbiguous_ = clientCertificate_ = false;
  tlsPeerHost_.clear();
}

TOFCondition TAssociation::ASC_initializeNetwork(int role, int port, int timeout, unsigned long options) {
  // Both globals set below are process-wide DCMTK settings, so the last network initialised sets
  // them for all associations. For example, timeout 10 gives a 10 s connect limit and a 60 s
  // receive limit, while timeout 0 gives no connect limit and 60 s.
  timeout_ = timeout;
  // Without this a connection to a host that does not answer waits as long
  // as the system lets it.
  dcmConnectionTimeout.set(timeout > 0 ? timeout : -1);
  // Reads that wait on the socket give up too, also in the blocking mode a
  // long find runs in; never sooner than DCMTK's own minute, since an
  // archive may search a while before its first match.
  dcmSocketReceiveTimeout.set(std::max(timeout, 60));
  // kRoleRequestor maps to the requestor role, 2 maps to acceptor, and any other value maps to
  // both.
  const auto r = role == kRoleRequestor ? NET_REQUESTOR : role == 2 ? NET_ACCEPTOR : NET_ACCEPTORREQUESTOR;
  return MakeCondition(::ASC_initializeNetwork(r, port, timeout, &network_, options), "ASC_initializeNetwork");
}

TOFCondition TAssociation::ASC_createAssociationParameters(long maxReceivePdu, const std::string& classUid,
                                                           const std::string& versionName) {
  // On success the parameters belong to this object until ASC_requestAssociation hands them on;
  // strlcpy cuts a class UID or version name that is too long to the fixed field size.
  OFCondition cond = ::ASC_createAssociationParameters(&params_, maxReceivePdu);
  if (cond.good()) {
    OFStandard::strlcpy(params_->ourImplementationClassUID, classUid.c_str(),
                        sizeof params_->ourImplementationClassUID);
    OFStandard::strlcpy(params_->ourImplementationVersionName, versionName.c_str(),
                        sizeof params_->ourImplementationVersionName);
  }
  return MakeCondition(cond, "ASC_createAssociationParameters");
}

TOFCondition TAssociation::ASC_setAPTitles(const std::string& calling, const std::string& called,
                                           const std::string& responding) {
  // An empty responding title is passed as a null pointer.
  if (params_ == nullptr) return notReady("ASC_setAPTitles");
  return MakeCondition(::ASC_setAPTitles(params_, calling.c_str(), called.c_str(),
                                         responding.empty() ? nullptr : responding.c_str()),
                       "ASC_setAPTitles");
}

TOFCondition TAssociation::ASC_setTransportLayerType(bool secure) {
  if (params_ == nullptr) return notReady("ASC_setTransportLayerType");
  return MakeCondition(::ASC_setTransportLayerType(params_, secure), "ASC_setTransportLayerType");
}

TOFCondition TAssociation::ASC_setPresentationAddresses(const std::string& calling, const std::string& called) {
  if (params_ == nullptr) return notReady("ASC_setPresentationAddresses");
  return MakeCondition(::ASC_setPresentationAddresses(params_, calling.c_str(), called.c_str()),
                       "ASC_setPresentationAddresses");
}

TOFCondition TAssociation::ASC_addPresentationContext(std::uint8_t id, const std::string& abstractSyntax,
                                                      const std::vector<std::string>& transferSyntaxes, int role) {
  if (params_ == nullptr) return notReady("ASC_addPresentationContext");
  // These pointers borrow the strings of transferSyntaxes, which outlive the call. Role 1 is SCU,
  // 2 is SCP and 3 is both; any other value keeps the default role.
  std::vector<const char*> syntaxes;
  for (const auto& s : transferSyntaxes) syntaxes.push_back(s.c_str());
  const auto r = role == 1 ? ASC_SC_ROLE_SCU : role == 2 ? ASC_SC_ROLE_SCP : role == 3 ? ASC_SC_ROLE_SCUSCP
                                                                                       : ASC_SC_ROLE_DEFAULT;
  return MakeCondition(::ASC_addPresentationContext(params_, id, abstractSyntax.c_str(), syntaxes.data(),
                                                    static_cast<int>(syntaxes.size()), r),
                       "ASC_addPresentationContext");
}

TOFCondition TAssociation::ASC_requestAssociation() {
  if (network_ == nullptr || params_ == nullptr) return notReady("ASC_requestAssociation");
  // The TLS hooks surround the request: after a failed secure request, afterFailedHandshake may
  // supply its own condition, which ends the call there.
  if (tls_) beforeHandshake();
  OFCondition cond = ::ASC_requestAssociation(network_, params_, &association_);
  // DCMTK can hand back an association even for a rejected request, which is what the rejection
  // branch below reads; from then on the parameters go with it and Reset destroys them together.
  if (association_ == nullptr) {
    // The parameters stay ours when no association was made of them.
  } else {
    params_ = nullptr;  // now owned by the association
  }
  // open_ follows only this outcome, so a failed or rejected request leaves it false and Reset
  // will not abort.
  open_ = cond.good();
  if (tls_ && cond.bad()) {
    if (auto refused = afterFailedHandshake(cond.module() == OFM_dcmtls, cond.text())) return *refused;
  }
  // The reject parameters come from the association DCMTK returned. A transient result sets
  // Rejection::Transient and any other result sets Permanent. The printed reason replaces the
  // condition text, as "Association rejected: " followed by DCMTK's description.
  if (cond == DUL_ASSOCIATIONREJECTED && association_ != nullptr) {
    T_ASC_RejectParameters rej;
    ASC_getRejectParameters(association_->params, &rej);
    rejection_ = rej.result == ASC_RESULT_REJECTEDTRANSIENT ? Rejection::Transient : Rejection::Permanent;
    OFString reason;
    return MakeCondition(makeOFCondition(cond.module(), cond.code(), cond.status(),
                                         (std::string("Association rejected: ") +
                                          ASC_printRejectParameters(reason, &rej).c_str()).c_str()),
                         "ASC_requestAssociation");
  }
  return MakeCondition(cond, "ASC_requestAssociation");
}

TOFCondition TAssociation::ASC_abortAssociation() {
  if (association_ == nullptr) return notReady("ASC_abortAssociation");
  // The flags are set before the call, so the association counts as closed even if sending the
  // abort fails.
  abortSent_ = true;
  open_ = false;
  return MakeCondition(::ASC_abortAssociation(association_), "ASC_abortAssociation");
}

TOFCondition TAssociation::ASC_releaseAssociation() {
  if (association_ == nullptr) return notReady("ASC_releaseAssociation");
  // As with abort, releaseSent_ records the attempt whatever the outcome.
  releaseSent_ = true;
  open_ = false;
  return MakeCondition(::ASC_releaseAssociation(association_), "ASC_releaseAssociation");
}

int TAssociation::ASC_countAcceptedPresentationContexts() const {
  // Without an association nothing was accepted, so the count is 0; the lookups below likewise
  // answer 0 for no match.
  return association_ ? ::ASC_countAcceptedPresentationContexts(association_->params) : 0;
}

std::uint8_t TAssociation::ASC_findAcceptedPresentationContextID(const std::string& abstractSyntax) const {
  return association_ ? ::ASC_findAcceptedPresentationContextID(association_, abstractSyntax.c_str()) : 0;
}

std::uint8_t TAssociation::ASC_findAcceptedPresentationContextID(const std::string& abstractSyntax,
                                                                 const std::string& transferSyntax) const {
  return association_ ? ::ASC_findAcceptedPresentationContextID(association_, abstractSyntax.c_str(),
                                                                 transferSyntax.c_str())
                      : 0;
}

TAssociation::ContextResult TAssociation::ASC_presentationContextResult(std::uint8_t id) const {
  // Reads the negotiated parameters when there is an association, else the proposal still held
  // here. An id that is not found, or any result other than the three named, counts as Rejected.
  T_ASC_Parameters* params = association_ != nullptr ? association_->params : params_;
  if (params == nullptr) return ContextResult::Rejected;
  for (int i = 0; i < ::ASC_countPresentationContexts(params); ++i) {
    T_ASC_PresentationContext context;
    if (::ASC_getPresentationContext(params, i, &context).bad() ||
        context.presentationContextID != id) {
      continue;
    }
    switch (context.resultReason) {
      case ASC_P_ACCEPTANCE: return ContextResult::Accepted;
      case ASC_P_ABSTRACTSYNTAXNOTSUPPORTED: return ContextResult::AbstractSyntaxNotSupported;
      case ASC_P_TRANSFERSYNTAXESNOTSUPPORTED: return ContextResult::TransferSyntaxesNotSupported;
      default: return ContextResult::Rejected;
    }
  }
  return ContextResult::Rejected;
}

std::uint16_t TAssociation::NextMessageID() {
  // Post-increment, so the first call returns the association's current counter and each later
  // call one more; the answer is 0 without an association.
  return association_ ? association_->nextMsgID++ : 0;
}

TOFCondition TAssociation::DIMSE_EchoUser(int timeout, std::uint16_t& status) {
  if (!associated()) return notReady("DIMSE_EchoUser");
  DIC_US result = 0;
  DcmDataset* detail = nullptr;
  // The status detail is not used and is freed at once; status is written even when the call
  // fails.
  OFCondition cond = ::DIMSE_echoUser(association_, NextMessageID(), blockingFor(timeout), timeout, &result, &detail);
  delete detail;
  status = result;
  return MakeCondition(cond, "DIMSE_EchoUser");
}

namespace {

// Passed as DIMSE_findUser's callback data to findProgress, and read again after the find ends to
// see whether any answer was damaged.
struct FindContext {
  FindResponseCallback callback;
  void* data;
  int damaged = 0;  // the first response whose identifier could not be read whole
};

void findProgress(void* callbackData, T_DIMSE_C_FindRQ*, int responseCount, T_DIMSE_C_FindRSP* rsp,
                  DcmDataset* identifiers) {
  auto* context = static_cast<FindContext*>(callbackData);
  if (context->callback == nullptr || rsp == nullptr) return;
  TFindResponse response;
  response.MessageIDBeingRespondedTo = rsp->MessageIDBeingRespondedTo;
  response.DataSetType = rsp->DataSetType == DIMSE_DATASET_NULL ? 0 : 1;
  response.DimseStatus = rsp->DimseStatus;
  // A response without an identifier is reported as carrying no data set, whatever its header
  // says.
  if (identifiers == nullptr) response.DataSetType = 0;
  // The toolkit takes an identifier cut off inside a value for a whole one
  // and leaves that value unread until asked, when it turns out empty: a
  // patient without ID or name, shown as if nothing were wrong. Such an
  // identifier is kept from the caller, and the find fails at its end.
  if (identifiers != nullptr && identifiers->loadAllDataIntoMemory().bad()) {
    // Only the first damaged response number is kept; later damaged ones are withheld too but not
    // recorded.
    if (context->damaged == 0) context->damaged = responseCount;
    return;
  }
  if (identifiers) {
    // The identifier is wrapped by reference, not copied, for the length of the callback.
    TDcmItemRef identifier(*identifiers);
    context->callback(context->data, responseCount, response, &identifier);
  } else {
    context->callback(context->data, responseCount, response, nullptr);
  }
}

}  // namespace

TOFCondition TAssociation::DIMSE_FindUser(std::uint8_t contextId, const TFindRequest& request,
                                          TDcmDataSet& identifier, FindResponseCallback callback,
                                          void* callbackData, int timeout, TFindResponse& response) {
  if (!associated()) return notReady("DIMSE_FindUser");
  T_DIMSE_C_FindRQ rq;
  // Zeroed so that any field not set here, such as an unused UID, is empty.
  std::memset(&rq, 0, sizeof rq);
  rq.MessageID = request.MessageID;
  OFStandard::strlcpy(rq.AffectedSOPClassUID, request.AffectedSOPClassUID.c_str(), sizeof rq.AffectedSOPClassUID);
  rq.Priority = static_cast<T_DIMSE_Priority>(request.Priority);
  rq.DataSetType = request.DataSetType ? DIMSE_DATASET_PRESENT : DIMSE_DATASET_NULL;
  T_DIMSE_C_FindRSP rsp;
  std::memset(&rsp, 0, sizeof rsp);
  FindContext context {callback, callbackData};
  int responseCount = 0;
  DcmDataset* detail = nullptr;
  // With a time-out (non-blocking mode) every wait for the next response
  // ends after it, sooner than the socket's own receive time-out, which
  // network initialisation sets to at least a minute for everyone.
  OFCondition cond = ::DIMSE_findUser(association_, contextId, &rq, &identifier.raw(), responseCount, findProgress,
                                      &context, blockingFor(timeout), timeout, &rsp, &detail);
  // The response fields are filled even when the find failed, from whatever the last response left
  // in rsp, which is zeros if none came.
  response.ErrorComment = errorComment(detail);
  delete detail;
  response.MessageIDBeingRespondedTo = rsp.MessageIDBeingRespondedTo;
  response.DataSetType = rsp.DataSetType == DIMSE_DATASET_NULL ? 0 : 1;
  response.DimseStatus = rsp.DimseStatus;
  // A failed find clears open_ only when the peer aborted; other failures, such as a timeout,
  // leave the association counted as open.
  if (cond.bad()) open_ = open_ && cond != DUL_PEERABORTEDASSOCIATION;
  // A damaged answer outranks every other outcome, even success; for example, damaged response 3
  // gives "Answer 3 carried a damaged data set".
  if (context.damaged != 0) {
    cond = makeOFCondition(OFM_dcmnet, DIMSEC_PARSEFAILED, OF_error,
                           ("Answer " + std::to_string(context.damaged) + " carried a damaged data set").c_str());
  } else if (cond == DIMSE_NODATAAVAILABLE || cond == DUL_READTIMEOUT) {
    cond = makeOFCondition(cond.module(), cond.code(), OF_error,
                           ("No answer within " + std::to_string(timeout) + " s (the time-out)").c_str());
  }
  return MakeCondition(cond, "DIMSE_FindUser");
}

TOFCondition TAssociation::DIMSE_SendCancelRequest(std::uint8_t contextId, std::uint16_t messageId) {
  if (!associated()) return notReady("DIMSE_SendCancelRequest");
  return MakeCondition(::DIMSE_sendCancelRequest(association_, contextId, messageId), "DIMSE_SendCancelRequest");
}

TOFCondition TAssociation::DIMSE_StoreUser(std::uint8_t contextId, const TStoreRequest& request,
                                           TDcmDataSet& dataSet, StoreProgressCallback callback, int timeout,
                                           TStoreResponse& response) {
  if (!associated()) return notReady("DIMSE_StoreUser");
  T_DIMSE_C_StoreRQ rq;
  std::memset(&rq, 0, sizeof rq);
  rq.MessageID = request.MessageID;
  OFStandard::strlcpy(rq.AffectedSOPClassUID, request.AffectedSOPClassUID.c_str(), sizeof rq.AffectedSOPClassUID);
  OFStandard::strlcpy(rq.AffectedSOPInstanceUID, request.AffectedSOPInstanceUID.c_str(),
                      sizeof rq.AffectedSOPInstanceUID);
  rq.Priority = static_cast<T_DIMSE_Priority>(request.Priority);
  rq.DataSetType = request.DataSetType ? DIMSE_DATASET_PRESENT : DIMSE_DATASET_NULL;
  T_DIMSE_C_StoreRSP rsp;
  std::memset(&rsp, 0, sizeof rsp);
  DcmDataset* detail = nullptr;
  // Set only around the call: the progress function below is given null callback data and finds
  // the callback through this variable.
  currentCallback = callback;
  OFCondition cond = ::DIMSE_storeUser(association_, contextId, &rq, nullptr, &dataSet.raw(), storeProgress,
                                       nullptr, blockingFor(timeout), timeout, &rsp, &detail);
  currentCallback = nullptr;
  response.ErrorComment = errorComment(detail);
  delete detail;
  response.MessageIDBeingRespondedTo = rsp.MessageIDBeingRespondedTo;
  response.DimseStatus = rsp.DimseStatus;
  // Copied from the peer's response, not from the request.
  response.AffectedSOPInstanceUID = rsp.AffectedSOPInstanceUID;
  if (cond.bad()) open_ = open_ && cond != DUL_PEERABORTEDASSOCIATION;
  return MakeCondition(cond, "DIMSE_StoreUser");
}

}  // namespace qh::toolkit
