// A worklist and query archive that misbehaves on purpose, for the tests of
// searching. It answers every C-FIND (worklist, Study Root, Patient Root)
// with --pending N matches and then, by --mode:
//   success              a final success status
//   status:XXXX          a final response with the hexadecimal status XXXX
//   close                closes the connection without a word
//   abort                sends an A-ABORT
//   truncated            response --bad K carries a data set cut off in the
//                        middle of a value; the others and success follow
//   garbage              response --bad K carries bytes that are no data set,
//                        and nothing follows
//   silent               says nothing more, keeping the connection open
//   flood                pending matches until a C-CANCEL arrives (at most
//                        --pending of them), then the final cancel status;
//                        with --marker FILE it writes "cancelled after M"
//                        (M matches sent) into FILE
// Each match is a patient PENDING^<n> with ID P<n> and, in the worklist, a
// scheduled procedure step; with --answers DIR the matches are instead the
// data sets of DIR's .dcm files, in the order of their names, sent as they are.
// With --record FILE each request's identifier is written to FILE as it
// arrived, for the tests to read what was asked. Echo works too. Started with the loopback shim
// preloaded it listens on 127.0.0.1 only; it serves associations one after another until killed.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcostrmb.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/assoc.h"
#include "dcmtk/dcmnet/dimse.h"
#include "dcmtk/dcmnet/dul.h"

namespace {

std::string mode;
std::string marker;
std::string record;
std::string comment;  // the Error Comment of a final failure status
std::vector<std::string> answers;
int pending = 3;
int bad = 2;
Uint16 finalStatus = STATUS_Success;

void writeMarker(const std::string& text) {
  if (marker.empty()) return;
  if (FILE* f = std::fopen(marker.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

DcmDataset matchFor(int n, bool worklist) {
  DcmDataset match;
  match.putAndInsertString(DCM_PatientName, ("PENDING^" + std::to_string(n)).c_str());
  match.putAndInsertString(DCM_PatientID, ("P" + std::to_string(n)).c_str());
  match.putAndInsertString(DCM_PatientBirthDate, "19700101");
  match.putAndInsertString(DCM_PatientSex, "F");
  if (worklist) {
    match.putAndInsertString(DCM_AccessionNumber, ("ACC" + std::to_string(n)).c_str());
    match.putAndInsertString(DCM_RequestedProcedureID, ("RP" + std::to_string(n)).c_str());
    DcmItem* step = nullptr;
    if (match.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step).good() && step != nullptr) {
      step->putAndInsertString(DCM_Modality, "OT");
      step->putAndInsertString(DCM_ScheduledProcedureStepStartDate, "20261213");
      step->putAndInsertString(DCM_ScheduledProcedureStepDescription, ("Scan " + std::to_string(n)).c_str());
    }
  } else {
    match.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    match.putAndInsertString(DCM_StudyInstanceUID, ("1.2.826.0.1.3680043.2.1125.8." + std::to_string(n)).c_str());
    match.putAndInsertString(DCM_StudyID, ("ST" + std::to_string(n)).c_str());
  }
  return match;
}

std::vector<char> encode(DcmDataset& ds, bool command) {
  if (command) ds.computeGroupLengthAndPadding(EGL_withGL, EPD_noChange, EXS_LittleEndianImplicit, EET_ExplicitLength);
  std::vector<char> buffer(1 << 16);
  DcmOutputBufferStream out(buffer.data(), buffer.size());
  ds.transferInit();
  ds.write(out, EXS_LittleEndianImplicit, EET_ExplicitLength, nullptr);
  ds.transferEnd();
  void* data = nullptr;
  offile_off_t length = 0;
  out.flushBuffer(data, length);
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

bool sendPdv(T_ASC_Association* assoc, T_ASC_PresentationContextID presId, std::vector<char>& bytes, bool command) {
  DUL_PDV pdv;
  pdv.fragmentLength = static_cast<unsigned long>(bytes.size());
  pdv.presentationContextID = presId;
  pdv.pdvType = command ? DUL_COMMANDPDV : DUL_DATASETPDV;
  pdv.lastPDV = OFTrue;
  pdv.data = bytes.data();
  DUL_PDVLIST list;
  list.count = 1;
  list.pdv = &pdv;
  return DUL_WritePDVs(&assoc->DULassociation, &list).good();
}

// A pending response whose data set is `dataSet` byte for byte, written past
// the toolkit, which would only ever send a well-formed one.
bool sendRawPending(T_ASC_Association* assoc, T_ASC_PresentationContextID presId, const T_DIMSE_C_FindRQ& request,
                    std::vector<char> dataSet) {
  DcmDataset command;
  command.putAndInsertString(DCM_AffectedSOPClassUID, request.AffectedSOPClassUID);
  command.putAndInsertUint16(DCM_CommandField, 0x8020);
  command.putAndInsertUint16(DCM_MessageIDBeingRespondedTo, request.MessageID);
  command.putAndInsertUint16(DCM_CommandDataSetType, 0x0000);
  command.putAndInsertUint16(DCM_Status, STATUS_FIND_Pending_MatchesAreContinuing);
  auto bytes = encode(command, true);
  return sendPdv(assoc, presId, bytes, true) && sendPdv(assoc, presId, dataSet, false);
}

// Waits (bounded) until the other side goes away.
void waitForTheEnd(T_ASC_Association* assoc, int seconds) {
  T_ASC_PresentationContextID presId = 0;
  T_DIMSE_Message msg;
  for (int i = 0; i < seconds; ++i) {
    const OFCondition cond = DIMSE_receiveCommand(assoc, DIMSE_NONBLOCKING, 1, &presId, &msg, nullptr);
    if (cond.bad() && cond != DIMSE_NODATAAVAILABLE) return;
  }
}

// Answers one find; returns false when the association is to end.
bool find(T_ASC_Association* assoc, T_ASC_PresentationContextID presId, T_DIMSE_C_FindRQ& request) {
  DcmDataset* query = nullptr;
  T_ASC_PresentationContextID dataPresId = presId;
  if (DIMSE_receiveDataSetInMemory(assoc, DIMSE_BLOCKING, 0, &dataPresId, &query, nullptr, nullptr).bad()) return false;
  if (!record.empty()) {
    DcmFileFormat file(query);
    file.saveFile(record.c_str(), EXS_LittleEndianExplicit);
  }
  delete query;
  const bool worklist = std::strcmp(request.AffectedSOPClassUID, UID_FINDModalityWorklistInformationModel) == 0;
  T_DIMSE_C_FindRSP response;
  std::memset(&response, 0, sizeof response);
  response.MessageIDBeingRespondedTo = request.MessageID;
  OFStandard::strlcpy(response.AffectedSOPClassUID, request.AffectedSOPClassUID, sizeof response.AffectedSOPClassUID);
  response.opts = O_FIND_AFFECTEDSOPCLASSUID;
  response.DimseStatus = STATUS_FIND_Pending_MatchesAreContinuing;
  response.DataSetType = DIMSE_DATASET_PRESENT;

  if (!answers.empty()) {
    for (const auto& path : answers) {
      DcmFileFormat file;
      if (file.loadFile(path.c_str()).bad()) return false;
      if (DIMSE_sendFindResponse(assoc, presId, &request, &response, file.getDataset(), nullptr).bad()) return false;
    }
    response.DimseStatus = STATUS_Success;
    response.DataSetType = DIMSE_DATASET_NULL;
    return DIMSE_sendFindResponse(assoc, presId, &request, &response, nullptr, nullptr).good();
  }
  for (int n = 1; n <= pending; ++n) {
    if (mode == "flood" && DIMSE_checkForCancelRQ(assoc, presId, request.MessageID).good()) {
      writeMarker("cancelled after " + std::to_string(n - 1));
      response.DimseStatus = STATUS_FIND_Cancel_MatchingTerminatedDueToCancelRequest;
      response.DataSetType = DIMSE_DATASET_NULL;
      return DIMSE_sendFindResponse(assoc, presId, &request, &response, nullptr, nullptr).good();
    }
    DcmDataset match = matchFor(n, worklist);
    if ((mode == "truncated" || mode == "garbage") && n == bad) {
      std::vector<char> bytes = encode(match, false);
      if (mode == "truncated") {
        // Cut inside the last value, keeping the even length every PDV has.
        bytes.resize(bytes.size() - 4);
      } else {
        // An element that claims 4 KB of value, of which 20 bytes follow.
        const unsigned char claim[] = {0x10, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x00};
        bytes.assign(claim, claim + sizeof claim);
        bytes.insert(bytes.end(), 20, static_cast<char>(0xA5));
      }
      sendRawPending(assoc, presId, request, bytes);
      // A cut-off data set reads like a whole one, so the answers go on as
      // if nothing had happened; after garbage nobody could go on.
      if (mode == "truncated") continue;
      waitForTheEnd(assoc, 30);
      return false;
    }
    if (DIMSE_sendFindResponse(assoc, presId, &request, &response, &match, nullptr).bad()) return false;
  }
  if (mode == "close") {
    ASC_dropAssociation(assoc);
    return false;
  }
  if (mode == "abort") {
    ASC_abortAssociation(assoc);
    return false;
  }
  if (mode == "silent") {
    waitForTheEnd(assoc, 600);
    return false;
  }
  if (mode == "flood") writeMarker("never cancelled");
  response.DimseStatus = finalStatus;
  response.DataSetType = DIMSE_DATASET_NULL;
  DcmDataset detail;
  if (!comment.empty()) detail.putAndInsertString(DCM_ErrorComment, comment.c_str());
  return DIMSE_sendFindResponse(assoc, presId, &request, &response, nullptr, comment.empty() ? nullptr : &detail)
      .good();
}

void serve(T_ASC_Association* assoc) {
  const char* transfer[] = {UID_LittleEndianImplicitTransferSyntax};
  const char* syntaxes[] = {UID_VerificationSOPClass, UID_FINDPatientRootQueryRetrieveInformationModel,
                            UID_FINDStudyRootQueryRetrieveInformationModel, UID_FINDModalityWorklistInformationModel};
  ASC_acceptContextsWithPreferredTransferSyntaxes(assoc->params, syntaxes, 4, transfer, 1);
  if (ASC_acknowledgeAssociation(assoc).bad()) return;
  while (true) {
    T_ASC_PresentationContextID presId = 0;
    T_DIMSE_Message msg;
    const OFCondition cond = DIMSE_receiveCommand(assoc, DIMSE_BLOCKING, 0, &presId, &msg, nullptr);
    if (cond == DUL_PEERREQUESTEDRELEASE) {
      ASC_acknowledgeRelease(assoc);
      return;
    }
    if (cond.bad()) return;
    if (msg.CommandField == DIMSE_C_ECHO_RQ) {
      DIMSE_sendEchoResponse(assoc, presId, &msg.msg.CEchoRQ, STATUS_Success, nullptr);
    } else if (msg.CommandField == DIMSE_C_FIND_RQ) {
      if (!find(assoc, presId, msg.msg.CFindRQ)) return;
    } else {
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--port") port = std::atoi(argv[i + 1]);
    if (option == "--mode") mode = argv[i + 1];
    if (option == "--marker") marker = argv[i + 1];
    if (option == "--pending") pending = std::atoi(argv[i + 1]);
    if (option == "--bad") bad = std::atoi(argv[i + 1]);
    if (option == "--record") record = argv[i + 1];
    if (option == "--comment") comment = argv[i + 1];
    if (option == "--answers") {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i + 1])) {
        if (entry.path().extension() == ".dcm") answers.push_back(entry.path().string());
      }
      std::sort(answers.begin(), answers.end());
    }
  }
  if (mode.rfind("status:", 0) == 0) {
    finalStatus = static_cast<Uint16>(std::strtoul(mode.c_str() + 7, nullptr, 16));
    mode = "status";
  }
  const std::vector<std::string> modes {"success", "status", "close", "abort", "truncated", "garbage", "silent", "flood"};
  bool known = false;
  for (const auto& m : modes) known = known || m == mode;
  if (port <= 0 || !known || pending < 0) {
    std::fprintf(stderr,
                 "usage: qh_test_find_scp --port P --mode success|status:XXXX|close|abort|truncated|garbage|silent|flood\n"
                 "                        [--pending N] [--bad K] [--marker FILE] [--record FILE] [--answers DIR] [--comment TEXT]\n");
    return 2;
  }
  if (mode == "success") finalStatus = STATUS_Success;
  // The bind to 127.0.0.1 comes from the loopback shim the tests preload
  // (tests/common/DicomPeers.h); no look-up of the caller's name either.
  dcmDisableGethostbyaddr.set(OFTrue);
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
