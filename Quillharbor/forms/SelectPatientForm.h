#pragma once
// "Select Patient and Study": the one window the user works in. It finds the
// patient by a query of the patient selector list view, takes over the
// patient, worklist item or study the user picks, and decides when
// "Continue" may be pressed. The options come from the one options dialog it
// owns; its own state (saved queries, the last query destination, column
// widths) stays in the user's own settings file.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QDate>
#include <QMainWindow>
#include <QMap>
#include <QStringList>

#include "query/DocumentMatching.h"
#include "query/ListViewData.h"
#include "query/NodeDataTypes.h"
#include "query/OrvaneTypes.h"

namespace Ui { class SelectPatient; }
class QLabel;
class QScrollArea;
class QComboBox;
class QPdfDocument;
class QTreeWidgetItem;

namespace qh { class TOrvanePatientSelectorListView; }
namespace qh::settings {
class FormStore;
class SettingsStore;
}  // namespace qh::settings

namespace qh::forms {

class TDicomOptions;

// Said in the search's message line when a backslash is typed into a search field.
inline const QString kBackslashNotSearched = QStringLiteral("\\ cannot be searched");

class TSelectPatient : public QMainWindow {
  Q_OBJECT

 public:
  explicit TSelectPatient(QWidget* parent = nullptr);
  ~TSelectPatient() override;

  TDicomOptions& DicomOptionsForm() { return *DicomOptionsForm_; }
  TOrvanePatientSelectorListView& listView() const;
  TListTree& ListTree() { return fListTree; }
  settings::FormStore& formStore() { return *formStore_; }
  QPdfDocument& pdfDocument() { return *pdf_; }
  bool DebugMode = false;
  // Asks for the document to import; empty when the user cancels. A file
  // dialog unless replaced (tests answer it themselves).
  std::function<QString(QWidget* parent)> ImportFileChooser;
  // Asks where to write the debug archive; empty when the user cancels.
  std::function<QString(QWidget* parent)> DebugArchiveChooser;
  // The page images the debug mode shows, one per thumbnail.
  const QStringList& PageImageFiles() const { return pageImages_; }
  // The document the user chose to import instead of the print file; empty
  // until one was chosen.
  QString ImportFileName() const { return importFile_; }

  // Start-up could not turn the print file into a readable document: the
  // window says so (with where the print file was kept) and "Continue"
  // stays disabled; "Don't print" still ends the job.
  Q_INVOKABLE void documentNotReadable(const QString& text);
  // The line above the pages that tells what keeps the window from working.
  QString noticeText() const;
  // The line above the results that says what the document itself named
  // and whether that patient was preselected; empty when it says nothing.
  QString matchNoticeText() const;
  // The document's identifiers were read and, when they named a patient,
  // searched for (the search's end follows later).
  bool documentMatchDone() const { return matchDone_; }
  // The desktop session ends (start-up has already kept the document): the
  // window closes without asking, since nobody is left to answer.
  Q_INVOKABLE void sessionEnded();
  // A document is being built and stored: it is finished before the window
  // closes, and what becomes of it is decided there (stored, spooled or kept).
  Q_INVOKABLE bool isStoring() const { return storing_; }

  void FormShow();
  void UpdateDicomSettings();
  void CBQueryDestinationsChange();
  void CBStorageDestinationsChange();
  void DeviceSettings1Click();
  void TabSheet2Show();
  void SBSearchClick();
  void SBClearClick();
  void SaveClick();
  void Button5Click();
  void Button7Click();
  void SBImportFileClick();
  void About1Click();
  void Button3Click();
  void Button4Click();
  void Image1Click();
  void Image2Click();
  void btn1Click();
  void ComboBox1Change();
  void SaveColumnLayoutClick();
  void CheckInputRequirementsSearchPatient();
  void CheckInputRequirementsAddPatient();

  // "yyyymmdd" to a date; today when that is no calendar date.
  static QDate DicomdateToTDate(const std::string& text);

 signals:
  // Each step of storing a document, as the progress window says it.
  void storeProgress(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void bindStore();
  void configureFromRow(const QString& description, bool report);
  void applyLayout();
  // Shows or takes away one page of PageControl1. A page that is not offered
  // is taken out of the tab bar, not merely hidden: a hidden tab is still
  // announced to a screen reader as one the user could choose.
  void setPageShown(QWidget* page, bool shown);
  void loadDocument();
  void updateNotice();
  void refreshWaitingLine();
  // "Open" shows the Failed folder, "dismiss" only marks it seen.
  void notStoredLinkActivated(const QString& link);
  void OrvanePatientSelectorListView1PatientSelected(const TPatientData& patient);
  void OrvanePatientSelectorListView1SearchCompleted();
  void ListView1SelectItem(QTreeWidgetItem* item, bool selected);
  void DescriptionChange(QComboBox* combo);
  TSendParameters GatherSendParameters(const TPatientData& patient) const;
  TSendParameters GatherAddPatientParameters() const;
  // What "Continue" stores as Encapsulated PDF and the preview shows.
  QString documentFile() const;
  // Builds and stores the document, showing how far it is; `destination`
  // names the archive in that window.
  void storeDocument(const TSendParameters& params, const QString& destination);
  static QString destinationName(const TSendParameters& params);
  void writeDebugArchive();
  void startDocumentMatching();
  void documentMatched(const matching::Findings& findings);
  void preselectFromDocument(const matching::Findings& findings);
  void showMatchNotice(const QString& text, bool warning);
  void showPageImage(int index);
  void fitWindow();
  static constexpr int kResultLines = 9;       // the result list's height, in lines
  static constexpr int kFewestResultLines = 3;  // on a screen too small for that
  QScrollArea* pagesScroll_ = nullptr;  // around the pages, once they do not fit the screen
  std::vector<std::pair<QWidget*, QString>> pageTitles_;  // every page of PageControl1, in its order
  void centreOnScreen();

  std::unique_ptr<Ui::SelectPatient> ui_;
  TListTree fListTree;
  TDicomOptions* DicomOptionsForm_ = nullptr;
  std::unique_ptr<settings::SettingsStore> userStore_;
  std::unique_ptr<settings::FormStore> formStore_;
  QPdfDocument* pdf_ = nullptr;
  int LastDescriptionKey = 0;
  bool allCaps_ = false;
  bool mayClose_ = false;
  bool storing_ = false;
  bool completing_ = false;
  bool waitCursor_ = false;
  bool noStorageDestination_ = false;
  QStringList setupNotices_;
  QStringList querySourceNotices_;  // those of setupNotices_ the query source's choice made
  QString documentNotice_;
  QString waitingLine_;  // documents of this user still waiting in the spool
  int notStored_ = 0;    // documents kept in the Failed folder the user has not seen yet
  QString importFile_;
  QStringList pageImages_;
  // Reading the document's identifiers runs beside the window.
  std::thread matcher_;
  bool matchStarted_ = false;
  bool matchDone_ = false;
  bool userSearched_ = false;
  // The findings the window's own first search was started for.
  std::optional<matching::Findings> preselect_;
  // What the document says against storing it under one patient, and the
  // line that says so: kept for the whole document, asked about at "Continue".
  std::optional<matching::Findings> documentConflict_;
  QString documentWarning_;
  // Asks before storing under that patient when the document names several
  // patients or the patient has no name; false when the user said no.
  bool confirmPatient(const QString& patientName, const QString& patientId);
  // Tells assistive technology that the line now says something.
  static void announce(QLabel& label);
  // The search fields (by name) the document filled, and with what.
  QMap<QString, QString> filledFromDocument_;
};

}  // namespace qh::forms
