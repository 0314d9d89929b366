// A storage archive that misbehaves on purpose, for the tests of sending:
//   --mode refuse        accepts only Verification (no storage context)
//   --mode status:XXXX   answers every store, and every C-FIND (with no
//                        match), with the hexadecimal status XXXX; with
//                        --comment TEXT the answer carries TEXT as its Error
//                        Comment (0000,0902)
//   --mode nosyntax      takes storage only in JPEG Baseline, which no store
//                        of ours offers: every transfer syntax is refused
//   --mode abort         aborts the association when a store arrives
//   --mode release       asks to release the association when a store arrives
//   --mode drop          closes the connection when a store arrives
//   --mode reject        rejects (permanently) every association that asks
//                        for more than Verification
//   --mode rejectall     rejects (permanently) every association, echo included
//   --mode silent        accepts TCP connections and never says a word; with
//                        --marker FILE it appends a line per connection
//   --mode slowfind      answers a C-FIND with a pending response every 250 ms
//                        for 10 s, stopping at a C-CANCEL; with --marker FILE
//                        it writes "cancelled" into FILE when that happens
// Echo works in every mode. Serves associations one after another until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/assoc.h"
#include "dcmtk/dcmnet/dimse.h"

namespace {

std::string mode;
std::string marker;
std::string comment;
Uint16 status = 0;

// The status detail of an answer: the comment, when there is one. The
// toolkit copies it into the response and leaves it to us; it lives until
// the next answer.
DcmDataset* statusDetail() {
  static std::unique_ptr<DcmDataset> detail;
  detail.reset();
  if (comment.empty()) return nullptr;
  detail = std::make_unique<DcmDataset>();
  detail->putAndInsertString(DCM_ErrorComment, comment.c_str());
  return detail.get();
}

// Reads a C-FIND's identifier (and drops it); the response to fill in, or
// false when the identifier never came.
bool receiveFind(T_ASC_Association* assoc, T_ASC_PresentationContextID presId, const T_DIMSE_C_FindRQ& request,
                 T_DIMSE_C_FindRSP& response) {
  DcmDataset* query = nullptr;
  T_ASC_PresentationContextID dataPresId = presId;
  if (DIMSE_receiveDataSetInMemory(assoc, DIMSE_BLOCKING, 0, &dataPresId, &query, nullptr, nullptr).bad()) return false;
  delete query;
  std::memset(&response, 0, sizeof response);
  response.MessageIDBeingRespondedTo = request.MessageID;
  OFStandard::strlcpy(response.AffectedSOPClassUID, request.AffectedSOPClassUID, sizeof response.AffectedSOPClassUID);
  response.opts = O_FIND_AFFECTEDSOPCLASSUID;
  return true;
}

// Answers a C-FIND at once with the chosen status and comment.
void failFind(T_ASC_Association* assoc, T_ASC_PresentationContextID presId, T_DIMSE_C_FindRQ& request) {
  T_DIMSE_C_FindRSP response;
  if (!receiveFind(assoc, presId, request, response)) return;
  response.DimseStatus = status;
  response.DataSetType = DIMSE_DATASET_NULL;
  DIMSE_sendFindResponse(assoc, presId, &request, &response, nullptr, statusDetail());
}

void slowFind(T_ASC_Association* assoc, T_ASC_PresentationContextID presId, T_DIMSE_C_FindRQ& request) {
  T_DIMSE_C_FindRSP response;
  if (!receiveFind(assoc, presId, request, response)) return;
  for (int i = 0; i < 40; ++i) {
    if (DIMSE_checkForCancelRQ(assoc, presId, request.MessageID).good()) {
      if (!marker.empty()) {
        FILE* f = std::fopen(marker.c_str(), "w");
        if (f) {
          std::fputs("cancelled", f);
          std::fclose(f);
        }
      }
      response.DimseStatus = STATUS_FIND_Cancel_MatchingTerminatedDueToCancelRequest;
      response.DataSetType = DIMSE_DATASET_NULL;
      DIMSE_sendFindResponse(assoc, presId, &request, &response, nullptr, nullptr);
      return;
    }
    DcmDataset match;
    match.putAndInsertString(DCM_PatientName, ("SLOW^" + std::to_string(i)).c_str());
    match.putAndInsertString(DCM_PatientID, ("S" + std::to_string(i)).c_str());
    response.DimseStatus = STATUS_FIND_Pending_MatchesAreContinuing;
    response.DataSetType = DIMSE_DATASET_PRESENT;
    if (DIMSE_sendFindResponse(assoc, presId, &request, &response, &match, nullptr).bad()) return;
    OFStandard::milliSleep(250);
  }
  response.DimseStatus = STATUS_Success;
  response.DataSetType = DIMSE_DATASET_NULL;
  DIMSE_sendFindResponse(assoc, presId, &request, &response, nullptr, nullptr);
}

void storeCallback(void*, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ*, char*, DcmDataset**,
                   T_DIMSE_C_StoreRSP* response, DcmDataset** detail) {
  if (progress->state != DIMSE_StoreEnd) return;
  response->DimseStatus = status;
  if (detail != nullptr) *detail = statusDetail();
}

void serve(T_ASC_Association* assoc) {
  if (mode == "rejectall") {
    T_ASC_RejectParameters reject {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER,
                                   ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED};
    ASC_rejectAssociation(assoc, &reject);
    return;
  }
  if (mode == "reject") {
    for (int i = 0; i < ASC_countPresentationContexts(assoc->params); ++i) {
      T_ASC_PresentationContext context;
      ASC_getPresentationContext(assoc->params, i, &context);
      if (std::strcmp(context.abstractSyntax, UID_VerificationSOPClass) != 0) {
        T_ASC_RejectParameters reject {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER,
                                       ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED};
        ASC_rejectAssociation(assoc, &reject);
        return;
      }
    }
  }
  const char* transfer[] = {UID_LittleEndianExplicitTransferSyntax, UID_BigEndianExplicitTransferSyntax,
                            UID_LittleEndianImplicitTransferSyntax};
  const char* verification[] = {UID_VerificationSOPClass};
  ASC_acceptContextsWithPreferredTransferSyntaxes(assoc->params, verification, 1, transfer, 3);
  const char* find[] = {UID_FINDPatientRootQueryRetrieveInformationModel, UID_FINDStudyRootQueryRetrieveInformationModel,
                        UID_FINDModalityWorklistInformationModel};
  if (mode == "slowfind" || mode == "status") ASC_acceptContextsWithPreferredTransferSyntaxes(assoc->params, find, 3, transfer, 3);
  if (mode == "nosyntax") {
    const char* jpeg[] = {UID_JPEGProcess1TransferSyntax};
    ASC_acceptContextsWithPreferredTransferSyntaxes(assoc->params, dcmAllStorageSOPClassUIDs,
                                                    numberOfDcmAllStorageSOPClassUIDs, jpeg, 1);
  } else if (mode != "refuse" && mode != "slowfind") {
    ASC_acceptContextsWithPreferredTransferSyntaxes(assoc->params, dcmAllStorageSOPClassUIDs,
                                                    numberOfDcmAllStorageSOPClassUIDs, transfer, 3);
  }
  if (ASC_acknowledgeAssociation(assoc).bad()) return;
  while (true) {
    T_ASC_PresentationContextID presId = 0;
    T_DIMSE_Message msg;
    OFCondition cond = DIMSE_receiveCommand(assoc, DIMSE_BLOCKING, 0, &presId, &msg, nullptr);
    if (cond == DUL_PEERREQUESTEDRELEASE) {
      ASC_acknowledgeRelease(assoc);
      return;
    }
    if (cond.bad()) return;
    if (msg.CommandField == DIMSE_C_ECHO_RQ) {
      DIMSE_sendEchoResponse(assoc, presId, &msg.msg.CEchoRQ, STATUS_Success, nullptr);
    } else if (msg.CommandField == DIMSE_C_FIND_RQ && mode == "slowfind") {
      slowFind(assoc, presId, msg.msg.CFindRQ);
    } else if (msg.CommandField == DIMSE_C_FIND_RQ && mode == "status") {
      failFind(assoc, presId, msg.msg.CFindRQ);
    } else if (msg.CommandField == DIMSE_C_STORE_RQ) {
      if (mode == "abort") {
        ASC_abortAssociation(assoc);
        return;
      }
      if (mode == "release") {
        ASC_releaseAssociation(assoc);
        return;
      }
      if (mode == "drop") {
        ASC_dropAssociation(assoc);
        return;
      }
      DcmDataset* received = nullptr;
      cond = DIMSE_storeProvider(assoc, presId, &msg.msg.CStoreRQ, nullptr, OFTrue, &received, storeCallback,
                                 nullptr, DIMSE_BLOCKING, 0);
      delete received;
      if (cond.bad()) return;
    } else {
      return;
    }
  }
}

// Listens and takes every connection, then keeps quiet until killed.
int silent(int port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
    return 1;
  }
  std::vector<int> connections;
  while (connections.size() < 1000) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) {
      ::usleep(10000);
      continue;
    }
    connections.push_back(fd);
    if (FILE* f = marker.empty() ? nullptr : std::fopen(marker.c_str(), "a")) {
      std::fputs("connection\n", f);
      std::fclose(f);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--port") port = std::atoi(argv[i + 1]);
    if (option == "--mode") mode = argv[i + 1];
    if (option == "--marker") marker = argv[i + 1];
    if (option == "--comment") comment = argv[i + 1];
  }
  if (mode.rfind("status:", 0) == 0) {
    status = static_cast<Uint16>(std::strtoul(mode.c_str() + 7, nullptr, 16));
    mode = "status";
  }
  if (port <= 0 || mode.empty()) {
    std::fprintf(stderr, "usage: qh_test_store_scp --port P --mode refuse|status:XXXX|nosyntax|abort|release|drop|reject|rejectall|silent\n"
                         "                         [--comment TEXT] [--marker FILE]\n");
    return 2;
  }
  if (mode == "silent") return silent(port);
  T_ASC_Network* net = nullptr;
  if (ASC_initializeNetwork(NET_ACCEPTOR, port, 30, &net).bad()) return 1;
  while (true) {
    T_ASC_Association* assoc = nullptr;
    if (ASC_receiveAssociation(net, &assoc, ASC_DEFAULTMAXPDU).good()) serve(assoc);
    if (assoc) {
      ASC_dropSCPAssociation(assoc);
      ASC_destroyAssociation(&assoc);
    }
  }
}
