/*
 * Turns a PDF into DICOM objects and delivers them. BuildDocumentObjects makes either one
 * Encapsulated PDF object or one Secondary Capture image per page, and hands each object to
 * `deliver` when one is given, otherwise to TDocumentSender::Send. Pages are built in one of two
 * ways: all compressed before any is sent (buildCompressedPagesFirst), or all checked for
 * rendering first and then each built while the one before it is sent. The sender tallies every
 * object's outcome: stored, spooled, kept in Failed, lost or not spooled. Finish, called after the
 * last object, keeps the whole document when objects were lost, wakes the spooler and shows one
 * report; a later call only repeats its answer.
 */
#include "DocumentSending.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <vector>

#include <QCoreApplication>
#include <QPdfDocument>

#include "DataSetBuilding.h"
#include "Said.h"
#include "Sending.h"
#include "Spooling.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::support {

namespace fs = std::filesystem;

namespace {

// Process-wide paths of documents left in place, filled by KeepDocumentFile and asked by
// DocumentFileKept; the function-local static is created on first use.
std::set<std::string>& keptDocumentFiles() {
  static std::set<std::string> files;
  return files;
}

// Splits on '\n' and drops one trailing '\r', so "a\r\nb" gives "a" and "b". An empty text gives
// no lines, and a final newline adds no empty line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Passes the text to Said under the "Report" context with up to three arguments; arguments left
// out are passed as empty strings.
std::string said(const char* text, const std::string& a = {}, const std::string& b = {},
                 const std::string& c = {}) {
  return Said("Report", text, {a, b, c});
}

// One page's object, or why it could not be built.
struct BuiltPage {
  std::unique_ptr<toolkit::TDcmDataSet> dataSet;
  std::string error;
};

// The pixel size is checked first, so a page too small or too large never reaches the data set
// routines. On any failure the data set is reset: a BuiltPage holds a data set only when it is
// complete, and `error` otherwise. CreateFillDataSet may complete empty values in `pageParams`.
BuiltPage buildPage(QPdfDocument& document, INFORMATION_MODEL model, int page, TDataSetParameters& pageParams,
                    int dotsPerInch) {
  BuiltPage b;
  const QSize size = PagePixelSize(document.pagePointSize(page), dotsPerInch);
  if (size.isEmpty()) {
    b.error = PageSizeProblem(document.pagePointSize(page), page);
    return b;
  }
  // Built in implicit little endian; any compression is chosen afterwards by the caller.
  if (!CreateFillDataSet(toolkit::kXferImplicitLittleEndian, model, b.dataSet, kSecondaryCaptureImageStorage, "",
                         pageParams, &b.error) ||
      !CreateSCDataSet(*b.dataSet, size.width(), size.height(), page, document, &b.error, dotsPerInch)) {
    b.dataSet.reset();
  }
  return b;
}

// Every page rendered and compressed once, two at a time, before the first
// is stored: a document is never half-stored because a late page cannot be
// rendered, and what is held meanwhile is compressed pages, not bitmaps.
bool buildCompressedPagesFirst(QPdfDocument& document, INFORMATION_MODEL model, TDataSetParameters& params,
                               TDocumentSender& sender, int xfer, int dotsPerInch,
                               const std::function<bool(std::unique_ptr<toolkit::TDcmDataSet>, const char*)>& handOn,
                               const std::function<void(const std::string&)>& fail) {
  log::LogMethod method("BuildCompressedPagesFirst");
  using Built = BuiltPage;
  // Used from two threads at once. Each call gets its own `pageParams`, and only the document and
  // the settings are shared.
  const auto build = [&](int page, TDataSetParameters& pageParams) {
    Built b = buildPage(document, model, page, pageParams, dotsPerInch);
    // Kept uncompressed when the codec cannot take it; sent so all the same.
    if (b.dataSet) {
      if (const auto done = b.dataSet->ChooseRepresentation(xfer); done.Bad()) {
        log::warning("Page " + std::to_string(page + 1) + " kept uncompressed: " + done.Text());
      }
    }
    return b;
  };
  const int count = document.pageCount();
  std::vector<Built> built(static_cast<std::size_t>(count));
  // The first page completes the study and series values the others share.
  if (sender.onCheckingPage) sender.onCheckingPage(0);
  // Page 0 is built on the caller's own `params`, so the values it completes reach the caller and
  // are copied into `shared` for every later page.
  built[0] = build(0, params);
  const TDataSetParameters shared = params;
  const auto buildCopy = [&](int page) {
    TDataSetParameters pageParams = shared;
    return build(page, pageParams);
  };
  // Pages go in pairs after page 0: with 5 pages, (1,2) and then (3,4). The loop stops at the
  // first pair with a failed page, and does not start when page 0 failed.
  for (int page = 1; page < count && built[0].dataSet; page += 2) {
    if (sender.onCheckingPage) sender.onCheckingPage(page);
    std::future<Built> other;
    // std::launch::async runs the second page on its own thread while this thread builds the
    // first.
    if (page + 1 < count) other = std::async(std::launch::async, buildCopy, page + 1);
    built[static_cast<std::size_t>(page)] = buildCopy(page);
    // Waits for the other thread's page before the pair is checked.
    if (other.valid()) built[static_cast<std::size_t>(page) + 1] = other.get();
    if (!built[static_cast<std::size_t>(page)].dataSet ||
        (page + 1 < count && !built[static_cast<std::size_t>(page) + 1].dataSet)) {
      break;
    }
  }
  // Entries left unbuilt after an early stop have no data set either. The first missing entry in
  // page order is the failed one, because every earlier page succeeded.
  for (const Built& b : built) {
    if (b.dataSet) continue;
    const std::string error = b.error.empty() ? "a page could not be built" : b.error;
    fail(error);
    sender.KeepWholeDocument(error);
    return false;
  }
  bool allDone = true;
  // The call comes before `&& allDone`, so every page is still handed on after one fails; the
  // result is false if any page failed.
  for (Built& b : built) allDone = handOn(std::move(b.dataSet), kSecondaryCaptureImageStorage) && allDone;
  return allDone;
}

}  // namespace

// Marks a document that the program must not remove when it ends.
void KeepDocumentFile(const std::string& file) { keptDocumentFiles().insert(file); }
bool DocumentFileKept(const std::string& file) { return keptDocumentFiles().count(file) > 0; }

// `spoolingAllowed` decides whether an object that was not stored may go to the spool or the
// Failed folder.
TDocumentSender::TDocumentSender(TSendParameters params, bool spoolingAllowed)
    : params_(std::move(params)), spoolingAllowed_(spoolingAllowed) {}

TDocumentSender::~TDocumentSender() = default;

// Stores one object and records its outcome in tally_. onSendingObject gets the count before this
// object, 0 for the first. After one Unreachable result, offline_ skips the network for every
// later object of the document, and each is reported with the first error.
SendOutcome TDocumentSender::Send(std::unique_ptr<toolkit::TDcmDataSet> dataSet, const std::string& sopClassUid) {
  log::LogMethod method("SendDocumentObject");
  if (onSendingObject) onSendingObject(objectsSent_);
  ++objectsSent_;
  lastReport_ = StoreReport {};
  StoreReport& report = lastReport_;
  if (offline_) {
    report.outcome = StoreOutcome::Unreachable;
    report.reason = firstError_;
  } else {
    report = StoreDataSet(*dataSet, sopClassUid, params_);
  }
  if (IsStored(report.outcome)) {
    ++tally_.stored;
    // A non-zero status on a stored object is a warning. Warnings with the same text share one
    // entry and count, so three alike become one line in the report.
    if (report.status != 0x0000) {
      const std::string stored = StoredText(report);
      const auto same = std::find_if(tally_.warnings.begin(), tally_.warnings.end(),
                                     [&](const auto& warning) { return warning.first == stored; });
      if (same == tally_.warnings.end()) tally_.warnings.emplace_back(stored, 1);
      else ++same->second;
    }
    return SendOutcome::Stored;
  }
  // Only the first failure's reason is kept; it heads the report in Finish.
  if (firstError_.empty()) firstError_ = report.reason;
  if (report.outcome == StoreOutcome::Unreachable) offline_ = true;
  // When spooling is not allowed, a failed object is only counted and nothing is kept.
  if (!spoolingAllowed_) {
    ++tally_.notSpooled;
    return SendOutcome::Failed;
  }

  // What waits in the spool or is kept in Failed keeps the compressed form
  // it would have been sent in; it is smaller there, and sent as it is.
  if (const auto syntaxes = CompressedSyntaxesFor(sopClassUid, params_.Compression, dataSet->GetCurrentXfer());
      !syntaxes.empty() && !toolkit::IsCompressedXfer(dataSet->GetCurrentXfer())) {
    // If compression fails, the failure is only logged and the object is spooled or kept
    // uncompressed.
    if (!CheckResult(dataSet->ChooseRepresentation(syntaxes.front()))) {
      log::warning("Kept uncompressed: " + LastErrorText());
    }
  }
  // A refused object goes to the Failed folder with its reason instead of the spool.
  if (report.outcome == StoreOutcome::Refused) {
    std::string kept, error;
    if (KeepFailedObject(*dataSet, params_, report.reason, &kept, &error)) {
      ++tally_.kept;
      failedFolder_ = fs::path(kept).parent_path().string();
      return SendOutcome::Kept;
    }
    ++tally_.lost;
    if (keepError_.empty()) keepError_ = error;
    return SendOutcome::Failed;
  }

  // The user hears of it once for the document, when all of it is safe.
  const SpoolResult spooled = ProcessOfflineMode(*dataSet, params_, false);
  if (!spooled.spoolerError.empty()) tally_.spoolerError = spooled.spoolerError;
  switch (spooled.where) {
    case SpoolResult::Where::Spool:
      // Only the first spooled object's flag decides whether Finish announces spooling.
      if (tally_.spooled == 0) firstSpoolFiles_ = spooled.firstSpoolFile;
      ++tally_.spooled;
      spoolFolder_ = fs::path(spooled.file).parent_path().string();
      return SendOutcome::Spooled;
    case SpoolResult::Where::Failed:
      ++tally_.kept;
      failedFolder_ = fs::path(spooled.file).parent_path().string();
      if (spoolError_.empty()) spoolError_ = spooled.error;
      return SendOutcome::Kept;
    case SpoolResult::Where::Nowhere:
      break;
  }
  // Neither spool nor Failed took the object. Its error is kept for the report and for the reason
  // keepDocument gives.
  ++tally_.lost;
  if (spoolError_.empty()) spoolError_ = spooled.error;
  if (keepError_.empty()) keepError_ = spooled.error;
  return SendOutcome::Failed;
}

// Acts only once per document. It tries to put a copy of the PDF in Failed with the reason, and
// falls back to leaving the file in place and marking it kept.
void TDocumentSender::keepDocument(const std::string& reason) {
  if (tally_.documentKept) return;
  const std::string& document = params_.DataSetParameters.PDFFile;
  tally_.documentKept = true;
  std::string kept, error;
  if (!document.empty() && KeepFailedDocument(document, reason, &kept, &error)) {
    tally_.documentLocation = kept;
    return;
  }
  // Not even a copy could be made: the document stays where it is, and the
  // program must not remove it when it ends.
  if (keepError_.empty()) keepError_ = error;
  // With no PDF file name there is nothing to keep in place, and documentLocation stays empty;
  // Finish then reports that the document could not be kept.
  if (document.empty()) return;
  KeepDocumentFile(document);
  tally_.documentLocation = document;
  log::text("Document kept in place", document);
}

// Also records the reason as the first error when no object has failed yet, so the report shows
// why the document was held back.
void TDocumentSender::KeepWholeDocument(const std::string& reason) {
  log::LogMethod method("KeepWholeDocument");
  log::text("Reason", reason);
  if (firstError_.empty()) firstError_ = reason;
  keepDocument(reason);
}

// True only when every object was stored and the document was not kept. For example, 3 stored and
// 1 spooled gives false, with a report that calls the document safe.
bool TDocumentSender::Finish() {
  log::LogMethod method("FinishDocument");
  const auto allStored = [this] {
    return !tally_.documentKept && tally_.spooled + tally_.kept + tally_.lost + tally_.notSpooled == 0;
  };
  if (finished_) return allStored();
  finished_ = true;
  // One lost object keeps the whole document, with the reason it could not be kept.
  if (tally_.lost > 0) keepDocument("it could not be kept: " + keepError_);
  log::integer("Stored", tally_.stored);
  log::integer("Spooled", tally_.spooled);
  log::integer("Kept", tally_.kept);
  log::integer("Lost", tally_.lost);
  // The archive is there now: what this user's spooler holds for it need
  // not wait for the spooler's next try.
  if (tally_.stored > 0) WakeSpooler();
  if (allStored()) return true;

  // Announced only when the first spooled object's result asked for it.
  if (tally_.spooled > 0 && firstSpoolFiles_) AnnounceSpooling();

  std::vector<std::string> lines{said(QT_TRANSLATE_NOOP("Report", "While sending the document to the destination:")),
                                 "",
                                 said(QT_TRANSLATE_NOOP("Report", "Hostname: %1"), params_.StoragePacsHost),
                                 said(QT_TRANSLATE_NOOP("Report", "Port: %1"), params_.StoragePacsPort),
                                 said(QT_TRANSLATE_NOOP("Report", "AET: %1"), params_.StoragePacsAet),
                                 "",
                                 said(QT_TRANSLATE_NOOP("Report", "The following error occurred:")),
                                 ""};
  // Falls back to the last error text when no object recorded a reason.
  const std::string& error = firstError_.empty() ? LastErrorText() : firstError_;
  for (auto& line : splitLines(error)) lines.push_back(std::move(line));
  lines.push_back("");
  // Each count said in a sentence of its own for one and for more, so that
  // every language can say it whole.
  const auto count = [](int n, const char* one, const char* more, const std::string& a = {},
                        const std::string& b = {}) {
    // With n == 1 the sentence for one has no number, so `a` fills its %1. Otherwise %1 is n and
    // `a` moves to %2: a warning text "x" counted 3 times gives "3 objects x".
    return n == 1 ? said(one, a, b) : said(more, std::to_string(n), a, b);
  };
  if (tally_.stored > 0) {
    lines.push_back(count(tally_.stored, QT_TRANSLATE_NOOP("Report", "1 object of the document stored."),
                          QT_TRANSLATE_NOOP("Report", "%1 objects of the document stored.")));
  }
  for (const auto& [text, n] : tally_.warnings)
    lines.push_back(
        count(n, QT_TRANSLATE_NOOP("Report", "1 object %1"), QT_TRANSLATE_NOOP("Report", "%1 objects %2"), text));
  if (tally_.spooled > 0) {
    lines.push_back(
        tally_.spoolerError.empty()
            ? count(tally_.spooled,
                    QT_TRANSLATE_NOOP("Report",
                                      "1 object spooled in %1; the spooler sends it when the destination answers."),
                    QT_TRANSLATE_NOOP("Report",
                                      "%1 objects spooled in %2; the spooler sends them when the destination answers."),
                    spoolFolder_)
            : count(tally_.spooled, QT_TRANSLATE_NOOP("Report", "1 object spooled in %1; no spooler can send it: %2"),
                    QT_TRANSLATE_NOOP("Report", "%1 objects spooled in %2; no spooler can send them: %3"), spoolFolder_,
                    tally_.spoolerError));
  }
  if (tally_.kept > 0) {
    lines.push_back(count(tally_.kept, QT_TRANSLATE_NOOP("Report", "1 object not stored, kept in %1 with the reason."),
                          QT_TRANSLATE_NOOP("Report", "%1 objects not stored, kept in %2 with the reason."),
                          failedFolder_));
  }
  if (!spoolError_.empty())
    lines.push_back(said(QT_TRANSLATE_NOOP("Report", "The spool folder could not take the document: %1"), spoolError_));
  if (tally_.notSpooled > 0)
    lines.push_back(count(tally_.notSpooled, QT_TRANSLATE_NOOP("Report", "1 object not stored."),
                          QT_TRANSLATE_NOOP("Report", "%1 objects not stored.")));
  if (tally_.documentKept) {
    if (!keepError_.empty())
      lines.push_back(
          said(QT_TRANSLATE_NOOP("Report", "The document could not be kept as DICOM objects: %1"), keepError_));
    lines.push_back(
        tally_.documentLocation.empty()
            ? said(QT_TRANSLATE_NOOP("Report", "The document could not be kept."))
            : said(QT_TRANSLATE_NOOP("Report", "The document is kept whole as %1."), tally_.documentLocation));
  }
  // Only a document that may really be missing says so: one whose every
  // object is stored or waits for a spooler is safe, and printing it again
  // would only store it twice.
  const bool safe = tally_.spooled > 0 && tally_.kept == 0 && tally_.lost == 0 && tally_.notSpooled == 0 &&
                    !tally_.documentKept && spoolError_.empty() && tally_.spoolerError.empty();
  // The final argument tells the notifier whether the document is safe. The headline uses the
  // singular spool sentence only when exactly one object is spooled.
  platform::notifier().showSendPageError(
      lines,
      !safe ? said(QT_TRANSLATE_NOOP("Report", "The document might not have been stored or only partially!"))
      : tally_.spooled == 1
          ? said(QT_TRANSLATE_NOOP("Report",
                                   "The document is safe: it waits in the spool and is sent when the archive answers."))
          : said(QT_TRANSLATE_NOOP(
                     "Report",
                     "The document is safe: %1 pages wait in the spool and are sent when the archive answers."),
                 std::to_string(tally_.spooled)),
      safe);
  // Every path that reaches the report returns false, even when the document is safe.
  return false;
}

// `pages` is needed only for Secondary Capture, and `pdfFile` only for the Encapsulated PDF.
// `fail` receives each error text.
bool BuildDocumentObjects(bool secondaryCapture, INFORMATION_MODEL model, const std::string& pdfFile,
                          QPdfDocument* pages, TDataSetParameters& params, TDocumentSender* sender,
                          const ObjectDelivery& deliver, const std::function<void(const std::string&)>& fail,
                          int dotsPerInch) {
  log::LogMethod method("BuildDocumentObjects");
  log::boolean("SecondaryCapture", secondaryCapture);
  log::integer("Resolution", dotsPerInch);
  // `deliver`, when set, takes the objects instead of the sender. Only Stored and Spooled count as
  // success; Kept and Failed do not. With neither `deliver` nor a sender every object fails.
  auto handOn = [&](std::unique_ptr<toolkit::TDcmDataSet> dataSet, const char* sopClass) {
    if (deliver) return deliver(std::move(dataSet), sopClass);
    if (sender == nullptr) return false;
    const SendOutcome outcome = sender->Send(std::move(dataSet), sopClass);
    return outcome == SendOutcome::Stored || outcome == SendOutcome::Spooled;
  };

  // The Encapsulated PDF path makes exactly one object. A build error and an EDocumentError from
  // reading the file are both passed to `fail`.
  if (!secondaryCapture) {
    std::unique_ptr<toolkit::TDcmDataSet> dataSet;
    std::string error;
    if (!CreateFillDataSet(toolkit::kXferImplicitLittleEndian, model, dataSet, kEncapsulatedPdfStorage, "", params,
                           &error) ||
        !CreatePDFDataSet(*dataSet, "", &error)) {
      fail(error);
      return false;
    }
    try {
      AddPdfToDataSet(pdfFile, *dataSet);
    } catch (const EDocumentError& e) {
      fail(e.what());
      return false;
    }
    return handOn(std::move(dataSet), kEncapsulatedPdfStorage);
  }

  if (pages == nullptr || pages->pageCount() < 1) {
    fail("the document has no pages");
    return false;
  }
  QPdfDocument& document = *pages;
  // Lets CheckPagesRender report progress through the sender's page callback; empty without a
  // sender.
  const std::function<void(int)> checking = sender != nullptr ? sender->onCheckingPage : nullptr;
  // Compression is chosen only when there is a sender. Objects that go to `deliver` alone are
  // built uncompressed.
  const std::vector<int> compressed =
      sender != nullptr ? CompressedSyntaxesFor(kSecondaryCaptureImageStorage, sender->params().Compression,
                                                toolkit::kXferImplicitLittleEndian)
                        : std::vector<int> {};
  if (!compressed.empty()) {
    return buildCompressedPagesFirst(document, model, params, *sender, compressed.front(), dotsPerInch, handOn, fail);
  }
  // A document stored with a page missing looks complete to whoever opens
  // it: every page must render before the first one is stored.
  if (std::string error; !CheckPagesRender(document, &error, checking, dotsPerInch)) {
    fail(error);
    if (sender != nullptr) sender->KeepWholeDocument(error);
    return false;
  }
  // One page is built while the one before it is being sent, so rendering
  // and the network use both cores; at most two pages are held at a time.
  using Built = BuiltPage;
  auto build = [model, &document, dotsPerInch](int page, TDataSetParameters& pageParams) {
    return buildPage(document, model, page, pageParams, dotsPerInch);
  };
  bool allDone = true;
  // The first page completes the study and series values that the others
  // share; each later page is built from its own copy of them.
  Built current = build(0, params);
  const TDataSetParameters shared = params;
  // While `current` is handed on on this thread, the next page is built on another, so at most two
  // pages are held at once.
  for (int page = 0; page < document.pageCount(); ++page) {
    std::future<Built> next;
    if (page + 1 < document.pageCount()) {
      // `build` and `shared` are captured by reference. Each iteration takes or waits for the
      // future before leaving, so they outlive the thread.
      next = std::async(std::launch::async, [&build, &shared, page] {
        TDataSetParameters pageParams = shared;
        return build(page + 1, pageParams);
      });
    }
    if (current.dataSet) {
      allDone = handOn(std::move(current.dataSet), kSecondaryCaptureImageStorage) && allDone;
    } else {
      // Without a sender the failure is only passed to `fail`, and the later pages are still built
      // and handed on.
      fail(current.error);
      allDone = false;
      if (sender != nullptr) {
        // Rendered once, not now: keep the document whole rather than send it with a gap.
        sender->KeepWholeDocument(current.error);
        // Waits for the page already being built, so its thread ends before the loop is left.
        if (next.valid()) next.wait();
        break;
      }
    }
    // Takes the next page, waiting for its build to end; it becomes `current` for the next round.
    if (next.valid()) current = next.get();
  }
  return allDone;
}

}  // namespace qh::support
