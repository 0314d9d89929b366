#pragma once
// Storing one document, made of one or more objects, as a whole: one echo
// decides whether the archive is there, one "PACS unavailable" message is
// shown for the document, and one report says what became of every object.
// Nothing is lost: what the archive does not take waits in the spool folder
// or is kept in the Failed folder with its reason, and when neither can take
// it the printed document itself is kept and the user is told where.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sending.h"
#include "query/OrvaneTypes.h"

class QPdfDocument;
namespace qh::toolkit { class TDcmDataSet; }

namespace qh::support {

// How the objects of one document ended.
struct DocumentTally {
  int stored = 0;
  int spooled = 0;
  int kept = 0;  // in the Failed folder, with the reason
  int lost = 0;  // kept nowhere: the document itself is kept instead
  int notSpooled = 0;  // not stored, and the caller did not allow spooling
  // What the archive said of objects it stored with a warning status
  // ("stored with warning 0xB007: ..."), each text once, with its count.
  std::vector<std::pair<std::string, int>> warnings;
  bool documentKept = false;     // the whole document was kept (a page could not be built, or objects were lost)
  std::string documentLocation;  // where the document is, when it was kept
  std::string spoolerError;      // why no spooler can send what was spooled
};

class TDocumentSender {
 public:
  // `params.DataSetParameters.PDFFile` names the document to keep when its
  // objects cannot be kept.
  TDocumentSender(TSendParameters params, bool spoolingAllowed);
  ~TDocumentSender();
  TDocumentSender(const TDocumentSender&) = delete;
  TDocumentSender& operator=(const TDocumentSender&) = delete;

  // Stores one object of the document, which it takes over.
  SendOutcome Send(std::unique_ptr<toolkit::TDcmDataSet> dataSet, const std::string& sopClassUid);

  // The document cannot be turned into objects whole (a page that cannot be
  // rendered): nothing of it is sent, the document is kept with the reason.
  void KeepWholeDocument(const std::string& reason);

  // Ends the document: shows the one report when not everything was stored.
  // True when every object was stored.
  bool Finish();

  const DocumentTally& tally() const { return tally_; }
  const TSendParameters& params() const { return params_; }
  // The archive's answer to the last object sent (an outcome of Unreachable
  // without asking it when an earlier object found it away).
  const StoreReport& lastReport() const { return lastReport_; }

  // Told before each page is rendered for the check that every page renders,
  // and before each object is stored (both counted from 0), so that a window
  // can show how far the document is.
  std::function<void(int page)> onCheckingPage;
  std::function<void(int object)> onSendingObject;

 private:
  void keepDocument(const std::string& reason);

  TSendParameters params_;
  bool spoolingAllowed_;
  bool offline_ = false;    // the archive did not answer: the rest of the document goes straight to the spool
  bool firstSpoolFiles_ = false;  // the spool folder held nothing of this user before this document
  bool finished_ = false;
  std::string firstError_;
  std::string spoolFolder_;
  std::string failedFolder_;
  std::string spoolError_;  // why the spool folder could not take objects
  std::string keepError_;   // why objects could be kept nowhere
  DocumentTally tally_;
  StoreReport lastReport_;
  int objectsSent_ = 0;
};

// Hands one built object on; false when it was neither stored, spooled nor
// written.
using ObjectDelivery = std::function<bool(std::unique_ptr<toolkit::TDcmDataSet>, const std::string& sopClassUid)>;

// Builds the objects of one document and hands each on as soon as it is
// built: one Encapsulated PDF of `pdfFile`, or one Secondary Capture image
// per page of `pages`, each sized to its own page at `dotsPerInch`. All objects share
// `params`, which the first one completes (study and series UIDs, dates).
// Objects go to `deliver` when one is given, else through `sender`. A page
// that cannot be rendered stops the document so that none is stored with a
// gap, and `sender`, when there is one, keeps the document whole. Every
// problem goes to `fail`; true when every object was handed on.
bool BuildDocumentObjects(bool secondaryCapture, INFORMATION_MODEL model, const std::string& pdfFile,
                          QPdfDocument* pages, TDataSetParameters& params, TDocumentSender* sender,
                          const ObjectDelivery& deliver, const std::function<void(const std::string&)>& fail,
                          int dotsPerInch = 72);

// The document files that must not be removed at the end of the program,
// because they are the only copy of a document that was not stored.
void KeepDocumentFile(const std::string& file);
bool DocumentFileKept(const std::string& file);

}  // namespace qh::support
