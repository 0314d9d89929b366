#include "OrvanePatientSelectorListView.h"

#include "DocumentMatching.h"

#include <algorithm>
#include <utility>

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDate>
#include <QTime>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QStyle>
#include <QLocale>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTreeWidget>

#include "PersonName.h"
#include "QueryIdentifiers.h"
#include "QueryRetrieveThread.h"
#include "platform/Log.h"
#include "toolkit/OrvaneDicom.h"

namespace qh {

// Serves the rows on demand: nothing is kept but the columns and the count.
class PatientRowsModel final : public QAbstractTableModel {
 public:
  explicit PatientRowsModel(TOrvanePatientSelectorListView& view) : QAbstractTableModel(&view), view_(view) {}

  void setColumns(const QStringList& captions) {
    beginResetModel();
    captions_ = captions;
    rows_ = 0;
    endResetModel();
  }
  void setRows(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // A failed search's lines carry the toolkit's own words for those who need them.
    if (role == Qt::ToolTipRole) {
      return index.row() < view_.errorLines().size() ? QVariant(view_.errorDetail()) : QVariant();
    }
    if (role != Qt::DisplayRole) return {};
    return view_.HandleOwnerData(index.row(), index.column());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= captions_.size()) return {};
    return captions_[section];
  }

 private:
  TOrvanePatientSelectorListView& view_;
  QStringList captions_;
  int rows_ = 0;
};

TOrvanePatientSelectorListView::TOrvanePatientSelectorListView(QWidget* parent) : QTreeView(parent) {
  model_ = new PatientRowsModel(*this);
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  SetupColumns(Layout::Message);
  m_LoadingTimer.setInterval(1000);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) {
            if (!selected.indexes().isEmpty()) HandleSelectItem(selected.indexes().first().row());
          });
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { HandleColumnClick(column); });
}

TOrvanePatientSelectorListView::~TOrvanePatientSelectorListView() {
  // Workers post to this object: stop and wait for them before it goes.
  for (auto& [request, entry] : running_) {
    entry.worker->Abort();
    entry.worker->wait();
  }
  QCoreApplication::removePostedEvents(this);
}

void TOrvanePatientSelectorListView::Search() {
  log::LogMethod method("Search");
  stopCurrent();
  if (draining_ != nullptr) {
    pending_ = Pending::Search;
    return;
  }
  QCoreApplication::postEvent(this, new QEvent(MessageEventType(WM_SELECTOR_SEARCH)));
}

void TOrvanePatientSelectorListView::stopCurrent() {
  if (m_QueryRetrieveThread == nullptr) return;
  m_QueryRetrieveThread->Abort();
  draining_ = m_QueryRetrieveThread;
  m_QueryRetrieveThread = nullptr;
}

void TOrvanePatientSelectorListView::runPending() {
  const Pending pending = std::exchange(pending_, Pending::None);
  TListViewData* row = std::exchange(pendingRow_, nullptr);
  if (pending == Pending::Search) {
    QCoreApplication::postEvent(this, new QEvent(MessageEventType(WM_SELECTOR_SEARCH)));
  } else if (pending == Pending::Studies && fListTree != nullptr && fSelectedItem >= 0 &&
             fSelectedItem < static_cast<int>(fListTree->size()) &&
             (*fListTree)[static_cast<std::size_t>(fSelectedItem)].get() == row) {
    // Only for the patient still selected: another selection or a Clear
    // since then made the question moot.
    startStudyQueryNow(*row);
  }
}

bool TOrvanePatientSelectorListView::stopped(const TQueryRetrieveData& data) const {
  const auto found = running_.find(const_cast<TQueryRetrieveData*>(&data));
  return found == running_.end() || found->second.worker->isTerminated();
}

void TOrvanePatientSelectorListView::Clear() {
  log::LogMethod method("Clear");
  stopCurrent();
  pending_ = Pending::None;
  pendingRow_ = nullptr;
  exactPatientId_.reset();
  exactAccessionNumber_.reset();
  m_LoadingTimer.stop();
  fListError.clear();
  incomplete_ = false;
  searchError_.clear();
  setRowCount(0);
  if (fListTree != nullptr) fListTree->clear();
  lastStudies_.clear();
  if (fStudiesListView != nullptr) fStudiesListView->clear();
  Reset();
}

void TOrvanePatientSelectorListView::Cancel() {
  QCoreApplication::postEvent(this, new QEvent(MessageEventType(WM_SELECTOR_CANCEL)));
}

void TOrvanePatientSelectorListView::Reset() {
  clearSelection();
  fSelectedItem = -1;
}

void TOrvanePatientSelectorListView::AutoSetFont() {
  QCoreApplication::postEvent(this, new QEvent(MessageEventType(WM_SELECTOR_AUTOSETFONT)));
}

bool TOrvanePatientSelectorListView::hasSelectedPatient() const {
  return fSelectedItem >= 0 && selectionModel() != nullptr &&
         selectionModel()->isRowSelected(fSelectedItem + firstPatientRow(), QModelIndex());
}

void TOrvanePatientSelectorListView::selectRow(int row) {
  selectionModel()->select(model_->index(row + firstPatientRow(), 0),
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TOrvanePatientSelectorListView::customEvent(QEvent* event) {
  const int message = event->type() - QEvent::User + 1024;
  auto* query = dynamic_cast<TQueryMessage*>(event);
  switch (message) {
    case WM_SELECTOR_SEARCH: handleSearch(); break;
    case WM_SELECTOR_CANCEL: break;
    case WM_QR_PATIENTS_READY: if (query) handlePatientsReady(*query->data()); break;
    case WM_QR_STUDIES_READY: if (query) handleStudiesReady(*query->data()); break;
    case WM_QR_SERIES_READY: break;
    case WM_QR_FINISHED: if (query) handleFinished(query->data()); break;
    case WM_SELECTOR_AUTOSETFONT: chooseFont(); break;
    default: QTreeView::customEvent(event);
  }
}

void TOrvanePatientSelectorListView::handleSearch() {
  log::LogMethod method("WM_SELECTOR_SEARCH");
  setRowCount(0);
  fListError.clear();
  incomplete_ = false;
  searchError_.clear();
  StartNodeQuery();
}

TQueryRetrieveData* TOrvanePatientSelectorListView::newRequest() {
  auto* request = new TQueryRetrieveData;
  request->ClientHandle = this;
  // As the storing side passes them: the settings' text as UTF-8, whatever the locale.
  request->HostName = m_PacsHostName.toStdString();
  request->Port = m_PacsPort;
  request->CalledAET = m_PacsAET.toStdString();
  request->CallingAET = m_CallingAET.toStdString();
  request->Timeout = m_Timeout;
  request->Tls = m_Tls;
  request->DataSet = std::make_unique<toolkit::TDcmDataSet>(toolkit::kXferUnknown);
  return request;
}

void TOrvanePatientSelectorListView::startWorker(std::unique_ptr<TQueryRetrieveData> request) {
  TQueryRetrieveData* key = request.get();
  Running& entry = running_[key];
  entry.request = std::move(request);
  entry.worker = std::make_unique<TQueryRetrieveThread>(key);
  m_QueryRetrieveThread = entry.worker.get();
}

void TOrvanePatientSelectorListView::StartNodeQuery() {
  // Meant for this search only, whether it starts or not.
  const std::optional<QString> exactId = std::exchange(exactPatientId_, std::nullopt);
  const std::optional<QString> exactAccession = std::exchange(exactAccessionNumber_, std::nullopt);
  if (m_QueryRetrieveThread != nullptr) return;
  // A search that cannot be sent as typed is not sent at all: it would
  // find nothing, or someone else.
  if (const QString problem = SearchKeyProblem(criteria_); !problem.isEmpty()) {
    log::text("Search refused", problem.toStdString());
    searchError_ = problem;
    SetupColumns(Layout::Message);
    showMessages(problem, false);
    fSelectedItem = -1;
    NumberOfItems = 0;
    emit OnSearchCompleted();
    emit queryFinished(problem, true);
    return;
  }
  std::unique_ptr<TQueryRetrieveData> request(newRequest());
  request->InformationModel = m_InformationModel;
  if (exactId) request->ExactPatientID = exactId->toUtf8().toStdString();
  if (exactAccession) request->ExactAccessionNumber = exactAccession->toUtf8().toStdString();
  request->ExactCharacterSet = "ISO_IR 192";  // typed text
  request->QueryLevel = FillPatientSearch(*request->DataSet, m_InformationModel, criteria_);
  m_LoadingTimer.start();
  startWorker(std::move(request));
}

void TOrvanePatientSelectorListView::StartStudyQuery(TListViewData& row) {
  if (m_MaxLevel <= LEVEL_PATIENT || m_InformationModel != INFORMATION_MODEL_PATIENT_ROOT) return;
  // Without an ID the question would be for every study of the archive.
  if (row.patient().ID_0010_0020.empty()) {
    log::message("No studies asked for a patient without an ID");
    return;
  }
  // One query at a time: a study query still running for another patient is
  // stopped first, so that its studies can never land under this one.
  stopCurrent();
  if (pending_ == Pending::Search) return;  // these rows are about to be replaced
  if (draining_ != nullptr) {
    pending_ = Pending::Studies;
    pendingRow_ = &row;
    return;
  }
  startStudyQueryNow(row);
}

void TOrvanePatientSelectorListView::startStudyQueryNow(TListViewData& row) {
  std::unique_ptr<TQueryRetrieveData> request(newRequest());
  request->Node = &row;
  request->InformationModel = INFORMATION_MODEL_PATIENT_ROOT;
  request->QueryLevel = QUERY_LEVEL_STUDY;
  // The patient's studies, not those of every ID its own matches as a
  // pattern ("AB?1" would bring ABX1's), nor those of the same ID from
  // another issuer when the archive names one.
  request->ExactPatientID = row.patient().ID_0010_0020;
  request->ExactCharacterSet = row.patient().CharacterSet_0008_0005;
  request->ExactIssuer = row.patient().IssuerOfPatientID_0010_0021;
  FillStudyQuery(*request->DataSet, row.patient().ID_0010_0020, row.patient().CharacterSet_0008_0005);
  startWorker(std::move(request));
}

void TOrvanePatientSelectorListView::handlePatientsReady(TQueryRetrieveData& data) {
  log::LogMethod method("WM_QR_PATIENTS_READY");
  // A stopped search's rows would reappear after Clear or under a new search.
  if (stopped(data)) return;
  m_LoadingTimer.stop();
  searchError_ = data.ErrorMessage;
  errorDetail_ = data.ToolkitText;
  if (!data.Results.Patients.empty() && fListTree != nullptr) {
    SetupColumns(Layout::Result);
    fListTree->clear();
    for (auto& node : data.Results.Patients) {
      auto row = std::make_unique<TListViewData>();
      row->setPatientData(std::move(node->Patient));  // the node is not used afterwards
      row->setStudies(std::move(node->Studies));
      fListTree->push_back(std::move(row));
    }
    // A search that failed after some matches shows them under its error,
    // so that nobody takes them for the whole answer.
    if (!data.ErrorMessage.isEmpty()) {
      showMessages(data.ErrorMessage, true);
      emit OnSearchCompleted();
    } else {
      emit OnSearchCompleted();
      setRowCount(static_cast<int>(fListTree->size()));
    }
  } else if (!data.ErrorMessage.isEmpty()) {
    SetupColumns(Layout::Message);
    showMessages(data.ErrorMessage, false);
  }
  fSelectedItem = model_->rowCount() > 0 ? 0 : -1;
  clearSelection();
}

void TOrvanePatientSelectorListView::showMessages(const QString& text, bool withPatients) {
  fListError = text.split(QRegularExpression("\r\n|\n|\r"));
  incomplete_ = withPatients;
  if (withPatients) {
    fListError.front() = QCoreApplication::translate("Search", "Incomplete list: %1").arg(fListError.front());
  }
  const int patients = withPatients && fListTree != nullptr ? static_cast<int>(fListTree->size()) : 0;
  setRowCount(static_cast<int>(fListError.size()) + patients);
}

void TOrvanePatientSelectorListView::showStudies(const TStudyList& studies) {
  fStudiesListView->clear();
  for (const auto& node : studies) {
    const TStudyData& s = node.Study;
    auto* item = new QTreeWidgetItem(fStudiesListView);
    item->setText(0, DecodeText(s.ID_0020_0010, s.CharacterSet_0008_0005));
    item->setText(1, DecodeText(s.Description_0008_1030, s.CharacterSet_0008_0005));
    item->setText(2, FormatDicomDate(s.Date_0008_0020));
    item->setText(3, DecodeText(s.AccessionNumber_0008_0050, s.CharacterSet_0008_0005));
  }
}

void TOrvanePatientSelectorListView::handleStudiesReady(TQueryRetrieveData& data) {
  log::LogMethod method("WM_QR_STUDIES_READY");
  if (fStudiesListView == nullptr || stopped(data)) return;
  m_LoadingTimer.stop();
  TStudyList studies;
  for (const auto& node : data.Results.Studies) studies.push_back(*node);
  searchError_ = data.ErrorMessage;
  // The studies belong to the patient they were asked for, whichever row is
  // selected now.
  auto* asked = static_cast<TListViewData*>(data.Node);
  const bool known = fListTree != nullptr &&
                     std::any_of(fListTree->begin(), fListTree->end(), [&](const auto& r) { return r.get() == asked; });
  const bool selected = known && fSelectedItem >= 0 && fSelectedItem < static_cast<int>(fListTree->size()) &&
                        (*fListTree)[static_cast<std::size_t>(fSelectedItem)].get() == asked;
  if (selected && data.ErrorMessage.isEmpty()) {
    showStudies(studies);
  } else if (selected) {
    fStudiesListView->clear();
    // A failed study query's list is never offered for picking: its error
    // takes the place of the studies, which stay unknown, to be asked again.
    for (const QString& line : data.ErrorMessage.split(QRegularExpression("\r\n|\n|\r"))) {
      auto* item = new QTreeWidgetItem(fStudiesListView);
      item->setText(0, line);
      item->setFirstColumnSpanned(true);
    }
  }
  // A query that found nothing leaves the studies unknown, to be asked again.
  if (known && !studies.empty() && asked->Studies() == nullptr && data.ErrorMessage.isEmpty()) {
    asked->setStudies(std::make_unique<TStudyList>(studies));
  }
  lastStudies_ = std::move(studies);
  emit OnSearchCompleted();
}

void TOrvanePatientSelectorListView::handleFinished(TQueryRetrieveData* data) {
  log::LogMethod method("WM_QR_FINISHED");
  auto found = running_.find(data);
  if (found == running_.end()) return;
  Running entry = std::move(found->second);
  running_.erase(found);
  entry.worker->wait();
  const bool current = m_QueryRetrieveThread == entry.worker.get();
  const bool drained = draining_ == entry.worker.get();
  if (current) m_QueryRetrieveThread = nullptr;
  if (drained) draining_ = nullptr;
  if (current) searchError_ = entry.request->ErrorMessage;
  log::boolean("current", current);
  NumberOfItems = entry.request->NumberOfResults;
  const QString error = entry.request->ErrorMessage;
  const bool wasStopped = entry.worker->isTerminated();
  entry.worker.reset();
  entry.request.reset();
  // A stopped query showed nothing, so its end tells the host nothing
  // either: "No matching results found" after a Clear would be wrong.
  if (!wasStopped) emit OnSearchCompleted();
  emit queryFinished(error, current);
  if (drained) runPending();
}

void TOrvanePatientSelectorListView::SetupColumns(Layout layout) {
  struct Column {
    QString caption;
    int width;
  };
  std::vector<Column> columns;
  if (layout == Layout::Message) {
    columns = {{"", 1000}};
  } else if (m_InformationModel == INFORMATION_MODEL_MODALITY_WORKLIST) {
    columns = {{tr("Name"), 150}, {tr("Patient ID"), 85}, {tr("Accession #"), 75}, {tr("Req. Proc. ID"), 80},
               {tr("SPS Description"), 105}, {tr("SPS Start Date"), 95}};
  } else {
    columns = {{tr("Name"), 250}, {tr("Patient ID"), 150}, {tr("BirthDate"), 95}, {tr("Sex"), 45}};
  }
  QStringList captions;
  for (auto& c : columns) {
    captions << c.caption;
    // A caption longer in another language widens its column rather than being cut.
    const int margin = header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    c.width = std::max(c.width, QFontMetrics(header()->font()).horizontalAdvance(c.caption) + 2 * margin);
  }
  model_->setColumns(captions);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) setColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
}

void TOrvanePatientSelectorListView::setRowCount(int rows) {
  model_->setRows(rows);
  // Message lines run across every column, also above the patients of an incomplete list.
  if (model_->columnCount() > 1) {
    for (int r = 0; r < fListError.size() && r < rows; ++r) setFirstColumnSpanned(r, QModelIndex(), true);
  }
}

QString TOrvanePatientSelectorListView::HandleOwnerData(int row, int column) const {
  if (!fListError.isEmpty() && row < fListError.size()) return column == 0 ? fListError[row] : QString();
  if (!fListError.isEmpty() && !incomplete_) return {};
  row -= firstPatientRow();
  if (fListTree == nullptr || row < 0 || row >= static_cast<int>(fListTree->size())) return {};
  const TPatientData& p = (*fListTree)[static_cast<std::size_t>(row)]->patient();
  // The record's own character set (declared or guessed), not the locale's:
  // a Latin-1 worklist's descriptions would otherwise show broken.
  auto field = [&](const std::string& bytes) {
    return bytes.empty() ? m_MissingFieldText : DecodeText(bytes, p.CharacterSet_0008_0005);
  };
  switch (column) {
    // A name of nothing but separators is no name: said so, never a blank row.
    case 0: return matching::nameIsEmpty(p.UTF8DisplayName) ? matching::NoName() : ShownPersonName(p.UTF8DisplayName);
    case 1: return PatientIdText(p, m_MissingFieldText);
    default: break;
  }
  if (m_InformationModel == INFORMATION_MODEL_MODALITY_WORKLIST) {
    switch (column) {
      case 2: return field(p.MWL_AccessionNumber_0008_0050);
      case 3: return field(p.MWL_RequestedProcedureID_0040_1001);
      case 4: return field(p.MWL_SeqSPSDescription_0040_0007);
      case 5: {
        if (p.MWL_SeqSPSStartDate_0040_0002.empty()) return m_MissingFieldText;
        QString when = FormatDicomDate(p.MWL_SeqSPSStartDate_0040_0002);
        // The step's time tells two steps of one day apart: "14:30".
        const std::string& time = p.MWL_SeqSPSStartTime_0040_0003;
        const QTime at = QTime::fromString(QString::fromLatin1(time.substr(0, 4).c_str()), "HHmm");
        if (time.size() >= 4 && at.isValid()) when += ' ' + QLocale().toString(at, "HH:mm");
        return when;
      }
      default: return {};
    }
  }
  switch (column) {
    case 2: return p.BirthDate_0010_0030.empty() ? m_MissingFieldText : FormatDicomDate(p.BirthDate_0010_0030);
    case 3: return field(p.Sex_0010_0040);
    default: return {};
  }
}

QString TOrvanePatientSelectorListView::PatientIdText(const TPatientData& p, const QString& missing) {
  QString id = p.ID_0010_0020.empty() ? missing : DecodeText(p.ID_0010_0020, p.CharacterSet_0008_0005);
  // Two sites may hand out the same ID: whose it is must show.
  if (!p.IssuerOfPatientID_0010_0021.empty()) {
    id += " (" + DecodeText(p.IssuerOfPatientID_0010_0021, p.CharacterSet_0008_0005) + ")";
  }
  return id;
}

QString TOrvanePatientSelectorListView::DateFormat() {
  // The locale's short date, its year always with four digits: "1/2/55"
  // could be 1955 or 2055, and a day-month or month-day order is the
  // reader's own.
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  if (!format.contains("yyyy")) format.replace("yy", "yyyy");
  return format;
}

QString TOrvanePatientSelectorListView::FormatDate(const QDate& date) { return QLocale().toString(date, DateFormat()); }

QString TOrvanePatientSelectorListView::FormatDicomDate(const std::string& text) {
  // An empty date is the first day of year 1, as it always was; anything but
  // eight digits of a real date is shown as it came.
  if (text.empty()) return FormatDate(QDate(1, 1, 1));
  const QDate date = QDate::fromString(QString::fromLatin1(text.data(), static_cast<int>(text.size())), "yyyyMMdd");
  // A date is ASCII; whatever else a peer sent shows byte for byte.
  if (text.size() != 8 || !date.isValid()) return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
  return FormatDate(date);
}

void TOrvanePatientSelectorListView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // Reached by the keyboard with no row chosen, the list has no current row
  // either: the first arrow key then chooses the first row. (The view would
  // otherwise put an unselected cursor there, and with a single result no
  // arrow key could ever choose it.)
  if (event->reason() != Qt::MouseFocusReason && !selectionModel()->hasSelection()) {
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

void TOrvanePatientSelectorListView::HandleSelectItem(int row) {
  log::LogMethod method("HandleSelectItem");
  if (!fListError.isEmpty() && !incomplete_) return;
  row -= firstPatientRow();  // message rows above an incomplete list are no patients
  if (fListTree == nullptr || row < 0 || row >= static_cast<int>(fListTree->size())) return;
  fSelectedItem = row;
  if (fStudiesListView) fStudiesListView->clear();
  TListViewData& data = *(*fListTree)[static_cast<std::size_t>(row)];
  const TPatientData patient = data.PatientData();
  emit OnPatientSelected(patient);
  if (data.Studies() != nullptr) {
    if (fStudiesListView != nullptr && isSignalConnected(QMetaMethod::fromSignal(&TOrvanePatientSelectorListView::OnPatientSelected))) {
      m_LoadingTimer.stop();
      showStudies(*data.Studies());
      emit OnSearchCompleted();
    }
  } else {
    StartStudyQuery(data);
  }
  emit OnPatientSelected(patient);
}

void TOrvanePatientSelectorListView::HandleColumnClick(int column) {
  if (fListTree == nullptr) return;
  if (!fListTree->empty() && column == 0) {
    std::stable_sort(fListTree->begin(), fListTree->end(), [](const auto& a, const auto& b) {
      return a->patient().Name_0010_0010 < b->patient().Name_0010_0010;
    });
  }
  if (fListError.isEmpty() || incomplete_) setRowCount(firstPatientRow() + static_cast<int>(fListTree->size()));
}

void TOrvanePatientSelectorListView::chooseFont() {
  const QStringList families = QFontDatabase::families();
  criteria_.Unicode = false;
  QString family = "Arial";
  for (const char* candidate : {"Arial Unicode MS", "Lucida Sans Unicode"}) {
    if (families.contains(candidate)) {
      family = candidate;
      criteria_.Unicode = true;
      break;
    }
  }
  QFont chosen(family);
  chosen.setStyle(QFont::StyleNormal);
  chosen.setBold(false);
  setFont(chosen);
}

}  // namespace qh
