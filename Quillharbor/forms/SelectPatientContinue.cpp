// "Continue" on the "Search" page: the selected patient, worklist item or
// study with the form's study and series values become the send parameters,
// and the printed document goes to the archive as one Encapsulated PDF or as
// one Secondary Capture image per page.

#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include <QComboBox>
#include <QCoreApplication>
#include <QThread>
#include <QLineEdit>
#include <QPdfDocument>
#include <QTreeWidget>

#include "CheckDatePicker.h"
#include "DicomOptionsForm.h"
#include "SelectPatientForm.h"
#include "StoreProgress.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "query/OrvanePatientSelectorListView.h"
#include "query/PersonName.h"
#include "support/CharacterSets.h"
#include "support/AppFolders.h"
#include "support/DataSetBuilding.h"
#include "support/DocumentSending.h"
#include "ui_SelectPatientForm.h"

namespace qh::forms {

namespace {

// Stands in for the installed notifier while a document is stored on its
// own thread: every message and question reaches the user from the thread
// of the windows, while the storing thread waits for the answer.
class MainThreadNotifier final : public platform::Notifier {
 public:
  explicit MainThreadNotifier(std::shared_ptr<platform::Notifier> inner) : inner_(std::move(inner)) {}

  int askYesNo(const std::string& caption, const std::string& text, int timeoutMs,
               int defaultAnswer = kYes) override {
    int answer = kNo;
    onMainThread([&] { answer = inner_->askYesNo(caption, text, timeoutMs, defaultAnswer); });
    return answer;
  }
  void show(Kind kind, const std::string& caption, const std::string& text) override {
    onMainThread([&] { inner_->show(kind, caption, text); });
  }
  void showSendPageError(const std::vector<std::string>& reportLines, const std::string& label,
                         bool safe = false) override {
    onMainThread([&] { inner_->showSendPageError(reportLines, label, safe); });
  }

 private:
  template <typename F>
  static void onMainThread(F&& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
      call();
    } else {
      QMetaObject::invokeMethod(app, std::forward<F>(call), Qt::BlockingQueuedConnection);
    }
  }

  std::shared_ptr<platform::Notifier> inner_;
};

class MainThreadNotifierScope {
 public:
  MainThreadNotifierScope() : previous_(platform::installedNotifier()) {
    platform::setNotifier(std::make_shared<MainThreadNotifier>(previous_));
  }
  ~MainThreadNotifierScope() { platform::setNotifier(previous_); }
  MainThreadNotifierScope(const MainThreadNotifierScope&) = delete;
  MainThreadNotifierScope& operator=(const MainThreadNotifierScope&) = delete;

 private:
  std::shared_ptr<platform::Notifier> previous_;
};

void refuse(const std::string& text) {
  log::text("Continue refused", text);
  platform::notifier().show(platform::Notifier::Kind::Error, support::kProductName, text);
}

}  // namespace

QString TSelectPatient::destinationName(const TSendParameters& params) {
  return QString::fromStdString(params.StoragePacsAet + " at " + params.StoragePacsHost + ":" + params.StoragePacsPort);
}

void TSelectPatient::SaveClick() {
  log::LogMethod method("SaveClick");
  if (storing_) return;
  auto& u = *ui_;
  // The window stays open after each refusal: closing it would drop the
  // document without storing it.
  QComboBox* storage = u.CBStorageDestinations;
  if (storage->isVisibleTo(this) && storage->currentText().isEmpty()) {
    refuse(tr("Please select a destination").toStdString());
    return;
  }
  if (!DicomOptionsForm_->destination(storage->currentText())) {
    refuse(tr("No storage destination is configured, so the document cannot be stored: Options > Settings").toStdString());
    return;
  }
  // A search that ran again after the pick leaves the first row current
  // but unselected: that row is nobody's choice.
  const int selected = listView().SelectedItem();
  if (selected < 0 || selected >= static_cast<int>(fListTree.size()) || !listView().hasSelectedPatient()) {
    refuse(tr("Please search for the patient and select it").toStdString());
    return;
  }
  const TPatientData& patient = fListTree[selected]->patient();
  if (!confirmPatient(patient.UTF8DisplayName, TOrvanePatientSelectorListView::PatientIdText(patient))) return;
  const TSendParameters params = GatherSendParameters(patient);
  storeDocument(params, storage->currentText().isEmpty() ? destinationName(params) : storage->currentText());
  if (DebugMode) writeDebugArchive();
  mayClose_ = true;
  close();
}

TSendParameters TSelectPatient::GatherSendParameters(const TPatientData& patient) const {
  log::LogMethod method("GatherSendParameters");
  auto& u = *ui_;
  auto& options = *DicomOptionsForm_;
  auto& lv = listView();
  TSendParameters p;
  const QString description = u.CBStorageDestinations->currentText();
  const auto row = options.destination(description);
  log::text("destination", description.toStdString());
  log::integer("destination_row", u.CBStorageDestinations->currentIndex());
  p.StoragePacsHost = row->host.toStdString();
  p.StoragePacsPort = row->port.trimmed().toStdString();
  p.StoragePacsAet = row->aet.toStdString();
  p.Tls = row->tls;
  log::boolean("TLS", p.Tls.Enabled);
  log::text("StoragePacsHost", p.StoragePacsHost);
  log::text("StoragePacsAet", p.StoragePacsAet);
  p.CallingAET = options.text("LECallingAET").toStdString();
  // What page images are offered in first; an Encapsulated PDF is never compressed.
  p.Compression = options.scCompression();
  p.TimeOut = options.text("LETimeout").trimmed().toStdString();
  // An empty time-out is the default the searches use too; refusing to
  // store for it would keep every document in the Failed folder.
  if (p.TimeOut.empty()) p.TimeOut = "5";
  p.InformationModel = lv.InformationModel();
  const bool worklist = p.InformationModel == INFORMATION_MODEL_MODALITY_WORKLIST;

  // Typed values travel as UTF-8; the data set builder fits them into the
  // patient's character set. A value the worklist or the chosen study gave
  // and the user left as shown goes back as the peer's own bytes: decoded
  // for the window and typed back, a text would pass through the locale.
  TDataSetParameters& d = p.DataSetParameters;
  const std::string& declared = patient.CharacterSet_0008_0005;
  const auto fromForm = [&](const char* field, std::string& target, const QString& shown, const std::string& peerBytes,
                            const std::string& peerCharset) {
    const bool name = std::string_view(field).find("PhysicianName") != std::string_view::npos;
    const QString peerText = name ? DecodePersonName(peerBytes, peerCharset) : DecodeText(peerBytes, peerCharset);
    if (!peerBytes.empty() && shown == peerText) {
      if (support::IsAscii(peerBytes) || peerCharset == declared) {
        target = peerBytes;
        d.PeerTexts.emplace_back(field);
        return;
      }
      // Another answer's set than the patient's: the text itself travels.
      if (const auto utf8 = support::DecodeValue(peerBytes, peerCharset, name)) {
        target = *utf8;
        return;
      }
    }
    target = shown.toStdString();
  };
  const TStudyData* study = nullptr;
  if (!worklist) {
    const int selected = lv.SelectedItem();
    const TStudyList* studies = fListTree[selected]->Studies();
    const auto rows = u.ListView1->selectedItems();
    const int row = rows.isEmpty() ? -1 : u.ListView1->indexOfTopLevelItem(rows.first());
    if (studies != nullptr && row >= 0 && row < static_cast<int>(studies->size())) study = &(*studies)[row].Study;
  }
  const std::string none;
  fromForm("SeriesDescription_0008_103E", d.SeriesDescription_0008_103E, u.SCBSeriesDescription->currentText(),
           worklist ? patient.MWL_SeriesDescription_0008_103E : none, declared);
  d.SeriesNumber_0020_0011 = u.SLESeriesNumber->text().isEmpty() ? "1" : u.SLESeriesNumber->text().toStdString();
  d.OperatorsName_0008_1070 = u.SLEOperatorName->text().toStdString();
  d.StudyAccessionNumber_0008_0050 = u.SEAccessNr->text().toStdString();
  if (worklist) {
    fromForm("MWL_ReferringPhysicianName_0008_0090", d.MWL_ReferringPhysicianName_0008_0090,
             u.SLERefPhysician->text(), patient.MWL_ReferringPhysicianName_0008_0090, declared);
  } else {
    d.StudyReferringPhysicianName_0008_0090 = u.SLERefPhysician->text().toStdString();
  }
  d.StudyDate_0008_0020 = u.SDTPickStudyDate->dicomDate().toStdString();
  d.DefaultInstitutionName = options.text("LEInstitutionName").toStdString();
  d.DefaultStationName_0008_1010 = options.text("LEStationName").toStdString();

  // The patient as the archive or worklist sent it, never the search fields
  // (they may hold wildcards or a display form of the name).
  d.CharacterSet_0008_0005 = patient.CharacterSet_0008_0005;
  d.PatientName_0010_0010 = patient.Name_0010_0010;
  d.PatientID_0010_0020 = patient.ID_0010_0020;
  d.IssuerOfPatientID_0010_0021 = patient.IssuerOfPatientID_0010_0021;
  d.PatientBirthDate_0010_0030 = patient.BirthDate_0010_0030;
  d.PatientSex_0010_0040 = patient.Sex_0010_0040;
  d.MWL_AccessionNumber_0008_0050 = patient.MWL_AccessionNumber_0008_0050;
  d.MWL_OtherPatientIDs_0010_1000 = patient.MWL_OtherPatientIds_0010_1000;
  d.MWL_InstanceUID_0020_000D = patient.MWL_StudyInstanceUID_0020_000D;
  d.MWL_RequestedProcedureID_0040_1001 = patient.MWL_RequestedProcedureID_0040_1001;
  if (worklist) {
    d.MWL_ScheduledProcedureStepID_0040_0009 = patient.MWL_SeqSPSID_0040_0009;
    d.MWL_ScheduledProcedureStepDescription_0040_0007 = patient.MWL_SeqSPSDescription_0040_0007;
    d.MWL_ScheduledProtocolCodes_0040_0008 = patient.MWL_SeqProtocolCodes_0040_0008;
    d.MWL_RequestedProcedureDescription_0032_1060 = patient.MWL_RequestedProcedureDescription_0032_1060;
    d.MWL_RequestedProcedureCodes_0032_1064 = patient.MWL_RequestedProcedureCodes_0032_1064;
    d.MWL_ReferencedStudies_0008_1110 = patient.MWL_ReferencedStudies_0008_1110;
    d.MWL_IssuerOfAccessionNumber_0008_0051 = patient.MWL_IssuerOfAccessionNumber_0008_0051;
  }

  fromForm("StudyID_0020_0010", d.StudyID_0020_0010, u.SLEStudyID->text(),
           worklist ? patient.MWL_StudyId_0020_0010 : none, declared);
  fromForm("StudyDescription_0008_1030", d.StudyDescription_0008_1030, u.SCBStudyDescription->currentText(),
           worklist ? patient.MWL_StudyDescription_0008_1030 : none, declared);
  // Left empty, and no default offered one: the order's own description.
  if (worklist && d.StudyDescription_0008_1030.empty() && !patient.MWL_RequestedProcedureDescription_0032_1060.empty()) {
    d.StudyDescription_0008_1030 = patient.MWL_RequestedProcedureDescription_0032_1060;
    d.PeerTexts.push_back("StudyDescription_0008_1030");
  }
  if (study != nullptr) {
    // Stored into the archive's own study, with its own values.
    const std::string& set = study->CharacterSet_0008_0005;
    d.StudyInstanceUID_0020_000D = study->InstanceUID_0020_000D;
    d.StudyDate_0008_0020 = study->Date_0008_0020;
    d.StudyTime_0008_0030 = study->Time_0008_0030;
    const auto own = [&](const char* field, std::string& target, const std::string& bytes) {
      const bool name = std::string_view(field).find("PhysicianName") != std::string_view::npos;
      fromForm(field, target, name ? DecodePersonName(bytes, set) : DecodeText(bytes, set), bytes, set);
    };
    own("StudyID_0020_0010", d.StudyID_0020_0010, study->ID_0020_0010);
    own("StudyDescription_0008_1030", d.StudyDescription_0008_1030, study->Description_0008_1030);
    own("StudyAccessionNumber_0008_0050", d.StudyAccessionNumber_0008_0050, study->AccessionNumber_0008_0050);
    own("StudyReferringPhysicianName_0008_0090", d.StudyReferringPhysicianName_0008_0090,
        study->ReferringPhysicianName_0008_0090);
  }
  log::text("StudyInstanceUID", d.StudyInstanceUID_0020_000D);
  d.ImageNumber_0020_0013 = "1";
  d.PDFFile = u.Edit1->text().toStdString();
  return p;
}

void TSelectPatient::storeDocument(const TSendParameters& params, const QString& destination) {
  log::LogMethod method("storeDocument");
  const std::string& pdfFile = params.DataSetParameters.PDFFile;
  log::text("pdf file name", pdfFile);
  const bool secondaryCapture = DicomOptionsForm_->storageType() == 1;
  const int dotsPerInch = DicomOptionsForm_->scResolution();
  log::integer("Resolution", dotsPerInch);
  log::boolean("SecondaryCapture", secondaryCapture);
  // An imported document is what gets encapsulated; Secondary Capture
  // always takes the print file's pages.
  const std::string document = secondaryCapture ? pdfFile : documentFile().toStdString();
  log::text("document", document);
  // A document of its own, not the preview's: the pages render while the
  // previous one is sent, apart from what the view draws.
  QPdfDocument pages;
  const bool pagesRead =
      secondaryCapture && pages.load(QString::fromStdString(pdfFile)) == QPdfDocument::Error::None;
  TStoreProgress progress(this, destination, pagesRead ? pages.pageCount() : 1, pagesRead);
  progress.show();

  // Building and storing run on a thread of their own, so that the windows
  // repaint and the session's end is heard while a slow archive takes its
  // time; messages for the user still open on this thread.
  storing_ = true;
  const MainThreadNotifierScope messages;
  bool finished = false;
  std::string failure;  // what stopped the storing thread, when something did
  const auto storeAll = [&] {
    // One sender for the whole document: an archive that is away costs one
    // echo, one "PACS unavailable" and one report, and nothing is lost.
    support::TDocumentSender sender(params, true);
    const auto report = [this, &progress](auto step, int index) {
      QMetaObject::invokeMethod(&progress, [this, &progress, step, index] {
        (progress.*step)(index);
        emit storeProgress(progress.text());
      });
    };
    sender.onCheckingPage = [&](int page) { report(&TStoreProgress::preparing, page); };
    sender.onSendingObject = [&](int object) { report(&TStoreProgress::storing, object); };
    TDataSetParameters shared = params.DataSetParameters;
    std::string notBuilt;
    const auto fail = [&notBuilt](const std::string& reason) {
      log::error("Document not built: " + reason);
      if (notBuilt.empty()) notBuilt = reason;
    };
    if (const std::string problem = support::PdfDocumentProblem(document); !problem.empty()) {
      sender.KeepWholeDocument(problem);
    } else if (!secondaryCapture) {
      support::BuildDocumentObjects(false, params.InformationModel, document, nullptr, shared, &sender, {}, fail);
    } else if (!pagesRead) {
      sender.KeepWholeDocument("the document cannot be read as a PDF");
    } else {
      support::BuildDocumentObjects(true, params.InformationModel, pdfFile, &pages, shared, &sender, {}, fail,
                                    dotsPerInch);
    }
    // An object that could not even be built was never sent: without this
    // the window would close and start-up would remove the only copy.
    if (!notBuilt.empty() && !sender.tally().documentKept) sender.KeepWholeDocument(notBuilt);
    QMetaObject::invokeMethod(&progress, [&progress] { progress.hide(); });
    sender.Finish();
  };
  std::thread worker([&] {
    try {
      storeAll();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "an unknown error";
    }
    QMetaObject::invokeMethod(&progress, [&finished] { finished = true; });
  });
  // Not an event loop of its own: the end of the program (quit) must not
  // stop the waiting while the document is still being stored.
  while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
  storing_ = false;
  if (!failure.empty()) {
    // Whatever was stored or spooled stays; the print file is kept as well,
    // since nobody can tell how much of the document arrived.
    log::error("Storing stopped: " + failure);
    support::KeepDocumentFile(pdfFile);
    platform::notifier().show(platform::Notifier::Kind::Error, support::kProductName,
                              tr("Storing the document stopped (%1); the printed document was kept at %2")
                                  .arg(QString::fromStdString(failure), QString::fromStdString(pdfFile))
                                  .toStdString());
  }
}

}  // namespace qh::forms
