#pragma once
// A list of patients found in an archive or worklist: the host sets the
// search criteria and the connection, calls Search, and hears of results by
// signals. Rows are served on demand from the host's row list (ListTree);
// selecting a patient fills the host's studies list, querying the studies
// of a Patient Root patient first when they are not known yet.

#include <map>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

#include "ListViewData.h"
#include "NodeDataTypes.h"
#include "OrvaneTypes.h"
#include "QueryIdentifiers.h"

class QTreeWidget;

namespace qh {

struct TQueryRetrieveData;
class TQueryRetrieveThread;
class PatientRowsModel;

class TOrvanePatientSelectorListView : public QTreeView {
  Q_OBJECT

 public:
  explicit TOrvanePatientSelectorListView(QWidget* parent = nullptr);
  ~TOrvanePatientSelectorListView() override;

  // Search criteria.
  QString PatientName() const { return criteria_.PatientName; }
  void setPatientName(const QString& v) { criteria_.PatientName = v; }
  QString PatientID() const { return criteria_.PatientID; }
  void setPatientID(const QString& v) { criteria_.PatientID = v; }
  QString PatientBirthDate() const { return criteria_.PatientBirthDate; }
  void setPatientBirthDate(const QString& v) { criteria_.PatientBirthDate = v; }
  QString PatientSex() const { return criteria_.PatientSex; }
  void setPatientSex(const QString& v) { criteria_.PatientSex = v; }
  QString StudyDate() const { return criteria_.StudyDate; }
  void setStudyDate(const QString& v) { criteria_.StudyDate = v; }
  QString AccessionNumber() const { return criteria_.AccessionNumber; }
  void setAccessionNumber(const QString& v) { criteria_.AccessionNumber = v; }
  QString RequestedProcedureId() const { return criteria_.RequestedProcedureId; }
  void setRequestedProcedureId(const QString& v) { criteria_.RequestedProcedureId = v; }
  QString ScheduledStationAET() const { return criteria_.ScheduledStationAET; }
  void setScheduledStationAET(const QString& v) { criteria_.ScheduledStationAET = v; }
  QString SPSStartDate() const { return criteria_.SPSStartDate; }
  void setSPSStartDate(const QString& v) { criteria_.SPSStartDate = v; }
  QString Modality() const { return criteria_.Modality; }
  void setModality(const QString& v) { criteria_.Modality = v; }

  // Connection.
  QString PacsHostName() const { return m_PacsHostName; }
  void setPacsHostName(const QString& v) { m_PacsHostName = v; }
  std::uint32_t PacsPort() const { return m_PacsPort; }
  void setPacsPort(std::uint32_t v) { m_PacsPort = v; }
  QString PacsAET() const { return m_PacsAET; }
  void setPacsAET(const QString& v) { m_PacsAET = v; }
  QString CallingAET() const { return m_CallingAET; }
  void setCallingAET(const QString& v) { m_CallingAET = v; }
  // How the query source is reached over TLS (not at all by default).
  const toolkit::TTlsParameters& Tls() const { return m_Tls; }
  void setTls(const toolkit::TTlsParameters& v) { m_Tls = v; }
  // Milliseconds.
  std::uint32_t Timeout() const { return m_Timeout; }
  void setTimeout(std::uint32_t v) { m_Timeout = v; }

  // The next patient search asks for one known patient or entry (what the
  // document names): only answers whose Patient ID and accession number
  // equal these exactly are listed. Cleared by every search once it starts.
  void setExactIdentifiers(std::optional<QString> patientId, std::optional<QString> accessionNumber) {
    exactPatientId_ = std::move(patientId);
    exactAccessionNumber_ = std::move(accessionNumber);
  }
  bool AppendAsterixToQuery() const { return criteria_.AppendAsterixToQuery; }
  void setAppendAsterixToQuery(bool v) { criteria_.AppendAsterixToQuery = v; }
  QString MissingFieldText() const { return m_MissingFieldText; }
  void setMissingFieldText(const QString& v) { m_MissingFieldText = v; }
  QString HeaderWidths() const { return {}; }
  void setHeaderWidths(const QString&) {}
  INPUT_CHECK InputCheck() const { return m_InputCheck; }
  void setInputCheck(INPUT_CHECK v) { m_InputCheck = v; }
  INFORMATION_MODEL InformationModel() const { return m_InformationModel; }
  void setInformationModel(INFORMATION_MODEL v) { m_InformationModel = v; }
  qh::LEVEL LEVEL() const { return LEVEL_PATIENT; }
  qh::LEVEL MaxLevel() const { return m_MaxLevel; }
  bool unicode() const { return criteria_.Unicode; }

  TListTree* ListTree() const { return fListTree; }
  void setListTree(TListTree* tree) { fListTree = tree; }
  QTreeWidget* StudiesListView() const { return fStudiesListView; }
  void setStudiesListView(QTreeWidget* view) { fStudiesListView = view; }

  int SelectedItem() const { return fSelectedItem; }
  // The row of SelectedItem() is selected in the view: after a search it is
  // 0 while nobody has picked anything yet.
  bool hasSelectedPatient() const;
  int NumberOfItems = 0;
  // The lines shown in place of rows after a failed search, or above the
  // rows that arrived before the search failed (listIncomplete()).
  const QStringList& errorLines() const { return fListError; }
  // The toolkit's words for the failure the error lines say (their tooltip); may be empty.
  const QString& errorDetail() const { return errorDetail_; }
  // The patient rows shown are those that arrived before the search failed
  // or stopped at its cap; errorLines() say why.
  bool listIncomplete() const { return incomplete_; }
  // The view row of ListTree's first patient: after the message rows of an
  // incomplete list, else 0.
  int firstPatientRow() const { return incomplete_ ? static_cast<int>(fListError.size()) : 0; }
  // Whether the query that OnSearchCompleted reports failed (an empty text
  // when it ran to its end): valid in every OnSearchCompleted of the
  // current search or study query.
  const QString& searchError() const { return searchError_; }
  // The studies the last study query brought, also when it failed (a failed
  // query's studies are shown and kept nowhere else).
  const TStudyList& lastStudies() const { return lastStudies_; }
  // A query runs, or waits for a stopped one to end before it starts.
  bool queryRunning() const { return m_QueryRetrieveThread != nullptr || pending_ != Pending::None; }

  void Search();
  // Removes every patient row, every message row and every study shown, and
  // forgets the patients (ListTree is emptied); a running query is stopped
  // as Search stops it, and nothing it brought is shown.
  void Clear();
  void Cancel();
  void Reset();
  void AutoSetFont();
  // Selects the patient ListTree[row] as the user would.
  void selectRow(int row);
  // Shows every row of ListTree (as a column click does).
  void showAllRows() { HandleColumnClick(-1); }

  // A date "YYYYMMDD" in the user's short date format; an empty date is
  // 1 January of year 1; any other text that is no calendar date is shown as received.
  // Every date the windows show: the locale's short form with a four-digit year.
  static QString DateFormat();
  static QString FormatDate(const QDate& date);
  static QString FormatDicomDate(const std::string& text);
  // The patient's ID as shown, with its issuer when the answer named one:
  // "12345 (SITE-A)".
  static QString PatientIdText(const TPatientData& patient, const QString& missing = {});

 signals:
  void OnPatientSelected(const qh::TPatientData& patient);
  void OnStudySelected(const qh::TPatientData& patient, const qh::TStudyData& study);
  void OnSeriesSelected(const qh::TPatientData& patient, const qh::TStudyData& study,
                        const qh::TSeriesData& series);
  void OnSearchCompleted();
  // After every query's end: the worker's error text (empty when it ran),
  // and whether the query was still the current one, the search or study
  // query last started. A query that a later Search or selection replaced
  // ends with current false (reported before the replacing query's end), so
  // whoever waits for the end of the query they started waits for current.
  void queryFinished(const QString& errorMessage, bool current);

 protected:
  void customEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  enum class Layout { Message, Result };

  void handleSearch();
  // The query for the search root: the patient search.
  void StartNodeQuery();
  void StartStudyQuery(TListViewData& row);
  TQueryRetrieveData* newRequest();
  void startWorker(std::unique_ptr<TQueryRetrieveData> request);
  // Stops the current worker without waiting for it: a peer that never
  // answers the cancel would hold the window for a whole time-out. Its
  // WM_QR_FINISHED ends the wait and starts what was asked for meanwhile.
  void stopCurrent();
  void runPending();
  void startStudyQueryNow(TListViewData& row);
  bool stopped(const TQueryRetrieveData& data) const;
  void handlePatientsReady(TQueryRetrieveData& data);
  void handleStudiesReady(TQueryRetrieveData& data);
  void showStudies(const TStudyList& studies);
  void handleFinished(TQueryRetrieveData* data);
  void SetupColumns(Layout layout);
  void setRowCount(int rows);
  // Shows the message lines and, for an incomplete list, the patients after them.
  void showMessages(const QString& text, bool withPatients);
  void HandleSelectItem(int row);
  void HandleColumnClick(int column);
  void chooseFont();

 public:
  // The texts of one cell, as the list asks for them.
  QString HandleOwnerData(int row, int column) const;

 private:
  // The search criteria, the wildcard rule and the Unicode flag.
  TPatientSearchCriteria criteria_;
  std::optional<QString> exactPatientId_;
  std::optional<QString> exactAccessionNumber_;
  QString m_PacsHostName;
  std::uint32_t m_PacsPort = 0;
  QString m_PacsAET;
  QString m_CallingAET;
  toolkit::TTlsParameters m_Tls;
  std::uint32_t m_Timeout = 1000;
  qh::LEVEL m_MaxLevel = LEVEL_SERIES;
  QString m_MissingFieldText = QCoreApplication::translate("Search", ">Unknown<");
  INPUT_CHECK m_InputCheck = INPUT_CHECK_NONE;
  INFORMATION_MODEL m_InformationModel = INFORMATION_MODEL_PATIENT_ROOT;
  TQueryRetrieveThread* m_QueryRetrieveThread = nullptr;
  // The stopped worker that has not ended yet, and what starts when it has:
  // one find at a time, so the new one never races the old one's answers.
  TQueryRetrieveThread* draining_ = nullptr;
  enum class Pending { None, Search, Studies };
  Pending pending_ = Pending::None;
  TListViewData* pendingRow_ = nullptr;
  QTimer m_LoadingTimer;
  int fSelectedItem = 0;
  TListTree* fListTree = nullptr;
  QString errorDetail_;
  QStringList fListError;
  bool incomplete_ = false;
  QString searchError_;
  TStudyList lastStudies_;
  QTreeWidget* fStudiesListView = nullptr;
  PatientRowsModel* model_ = nullptr;

  // Every worker with its request, until its WM_QR_FINISHED frees both.
  struct Running {
    std::unique_ptr<TQueryRetrieveData> request;
    std::unique_ptr<TQueryRetrieveThread> worker;
  };
  std::map<TQueryRetrieveData*, Running> running_;
};

}  // namespace qh
