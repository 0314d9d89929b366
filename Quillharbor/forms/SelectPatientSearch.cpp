// The "Search" page of the selection window: the search, what was found, the
// patient, worklist item or study taken over, and when "Continue" may be pressed.

#include <QApplication>
#include <QTimer>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include "DicomOptionsForm.h"
#include "SelectPatientForm.h"
#include "platform/Log.h"
#include "query/DocumentMatching.h"
#include "query/OrvanePatientSelectorListView.h"
#include "query/PersonName.h"
#include "settings/FormStore.h"
#include "support/AppFolders.h"
#include "ui_SelectPatientForm.h"

namespace qh::forms {

namespace {

// DescriptionChange compares LastDescriptionKey with this value, skips one completion pass when
// they match, and then resets the record to 0.
constexpr int kBackspace = 8;  // the key code the completion rule speaks of

// A value of an answer in the character set that answer declared (or the
// one guessed for it), never the locale's.
QString decoded(const std::string& bytes, const std::string& characterSet) { return DecodeText(bytes, characterSet); }

// Returns 0 when the text is not a whole number, for example "" or "2a". DicomdateToTDate relies
// on that 0 to make the QDate invalid.
int digitsOf(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

// Only a–z are raised, so "müller" becomes "MüLLER" and not "MÜLLER" as QString::toUpper would
// give.
QString asciiCapitals(QString text) {
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
  }
  return text;
}

}  // namespace

// Reads "YYYYMMDD" as year from the first four characters, month from characters 4–5 and day from
// the last two, so "19850317" gives 17 March 1985. An empty or malformed text such as "" gives
// year, month and day 0, an invalid date, and so today.
QDate TSelectPatient::DicomdateToTDate(const std::string& text) {
  // Latin-1 is enough here because only ASCII digits are read.
  const QString t = QString::fromLatin1(text.data(), static_cast<int>(text.size()));
  const QDate date(digitsOf(t.left(4)), digitsOf(t.mid(4, 2)), digitsOf(t.right(2)));
  return date.isValid() ? date : QDate::currentDate();
}

void TSelectPatient::SBSearchClick() {
  log::LogMethod method("SBSearchClick");
  // A call made while the button is disabled sets no cursor and no "Searching" text.
  if (!ui_->SBSearch->isEnabled()) return;
  // The user's own search replaces the one started for the document.
  if (userSearched_) {
    preselect_.reset();
    matchDone_ = matchStarted_;
    showMatchNotice(documentWarning_, !documentWarning_.isEmpty());
  }
  // Once per search that runs: a second search while one waits would
  // otherwise stack a second hourglass that nothing restores.
  if (!waitCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
  // OrvanePatientSelectorListView1SearchCompleted and SBClearClick restore the cursor only while
  // this flag is set, so each override is restored once.
  waitCursor_ = true;
  // Said at once: a worklist that does not answer would otherwise show an
  // empty list for the whole time-out. The search's end replaces it.
  const QString source = ui_->CBQueryDestinations->currentText();
  ui_->LNoData->setText(source.isEmpty() ? tr("Searching…") : tr("Searching %1…").arg(source));
  ui_->LNoData->show();
  auto& lv = listView();
  // Indices 0–3 stand for M, F, O and "any" (""), the same order
  // OrvanePatientSelectorListView1PatientSelected uses. Any other index, such as -1, leaves the
  // sex from an earlier search in place.
  switch (ui_->SCBSex->currentIndex()) {
    case 0: lv.setPatientSex("M"); break;
    case 1: lv.setPatientSex("F"); break;
    case 2: lv.setPatientSex("O"); break;
    case 3: lv.setPatientSex(""); break;
    default: break;
  }
  const bool allCaps = DicomOptionsForm_->checked("DOCBAllCaps");
  // With the "all caps" option set, "smith^john" is sent as "SMITH^JOHN"; otherwise the name goes
  // out as typed.
  lv.setPatientName(allCaps ? asciiCapitals(ui_->SEPName->text()) : ui_->SEPName->text());
  lv.setPatientID(ui_->SEPid->text());
  lv.setPatientBirthDate(ui_->SDTPickBirthDate->dicomDate());
  lv.setAccessionNumber(ui_->SEAccessNr->text());
  lv.setStudyDate(ui_->SDTPickStudyDate->dicomDate());
  lv.setScheduledStationAET(ui_->SESchedStatAET->text());
  lv.setSPSStartDate(ui_->SDTPickProcDate->dicomDate());
  // Index -1, which SBClearClick sets, sends an empty modality, meaning no modality filter.
  lv.setModality(ui_->SCBModality->currentIndex() < 0 ? QString() : ui_->SCBModality->currentText());
  lv.setRequestedProcedureId(ui_->SEReqProcId->text());
  // The document's own identifiers are searched as written: "12345*" could
  // find only someone else's "123456".
  lv.setAppendAsterixToQuery(DicomOptionsForm_->checked("DOCBAppenStar") && !preselect_);
  // What the document names is one patient or entry: answers for another
  // identifier (an archive matches "*" and "?" inside one as wildcards) are
  // not listed.
  if (preselect_) {
    const auto id = preselect_->only(matching::Field::PatientId);
    const auto accession = preselect_->only(matching::Field::AccessionNumber);
    // Accession number is a study-level attribute in DICOM, so under patient root it is not held
    // to exactly and nullopt is passed instead.
    const bool accessionAnswered = lv.InformationModel() != INFORMATION_MODEL_PATIENT_ROOT;
    lv.setExactIdentifiers(id ? std::optional<QString>(id->value) : std::nullopt,
                           accession && accessionAnswered ? std::optional<QString>(accession->value) : std::nullopt);
  } else {
    lv.setExactIdentifiers(std::nullopt, std::nullopt);
  }
  // The study rows belong to a patient picked from the previous answers, so they go before the new
  // search starts.
  ui_->ListView1->clear();
  // OrvanePatientSelectorListView1SearchCompleted later restores the cursor set above and replaces
  // the "Searching" text.
  lv.Search();
}

void TSelectPatient::OrvanePatientSelectorListView1SearchCompleted() {
  log::LogMethod method("OrvanePatientSelectorListView1SearchCompleted");
  // The cursor is restored only if SBSearchClick set it; SBClearClick may already have restored
  // it.
  if (waitCursor_) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }
  auto& lv = listView();
  log::integer("NumberOfItems", lv.NumberOfItems);
  // This was the search started for what the document names.
  std::optional<matching::Findings> documentSearch;
  // The swap leaves preselect_ empty, so any later search runs with the asterisk option and
  // without exact identifiers, even one started before the timer below fires.
  documentSearch.swap(preselect_);
  // After the list view has put its rows in place and cleared the selection.
  if (documentSearch) {
    // The findings are copied into the lambda because documentSearch is gone when the timer fires.
    // Passing this as the context drops the call if the window is destroyed first.
    QTimer::singleShot(0, this, [this, findings = *documentSearch] { preselectFromDocument(findings); });
  }
  // A failed search shows its own lines in the list: it is no "nothing found".
  if (!lv.searchError().isEmpty()) log::text("Search error", lv.searchError().toStdString());
  // NumberOfItems also counts the message rows of a failed search.
  if (lv.NumberOfItems >= 1) {
    ui_->LNoData->hide();
    // The queued preselection above still runs when this returns early.
    if (!lv.searchError().isEmpty() && !lv.listIncomplete()) return;  // only message rows: nothing to preselect
    const bool worklist = lv.InformationModel() == INFORMATION_MODEL_MODALITY_WORKLIST;
    // Worklist answers have six columns and other answers four. For example, worklist column 0
    // reads the key "OrvanePatientSelectorListViewMWL1Column0" with a default of 150 pixels.
    const std::vector<int> defaults = worklist ? std::vector<int> {150, 85, 75, 80, 105, 95}
                                               : std::vector<int> {250, 150, 95, 45};
    const std::string prefix = worklist ? "OrvanePatientSelectorListViewMWL1Column" : "OrvanePatientSelectorListView1Column";
    for (std::size_t i = 0; i < defaults.size(); ++i) {
      int width = defaults[i];
      try {
        // A stored width that cannot be read leaves the default in place.
        width = formStore_->ReadInteger(prefix + std::to_string(i), defaults[i]);
      } catch (const std::exception&) {
      }
      lv.setColumnWidth(static_cast<int>(i), width);
    }
  } else {
    ui_->LNoData->setText(tr("No matching results found"));
    // After a failed search the label stays hidden, because the list already shows the error
    // lines.
    ui_->LNoData->setVisible(lv.searchError().isEmpty());
    announce(*ui_->LNoData);
  }
}

// Returns the page to an empty search: fields blank, every picker set to today with only the
// procedure date checked, no patient or study shown, the study fields locked and Save disabled.
void TSelectPatient::SBClearClick() {
  log::LogMethod method("SBClearClick");
  auto& u = *ui_;
  u.LNoData->hide();
  // What the document says against one patient holds for the whole document.
  showMatchNotice(documentWarning_, !documentWarning_.isEmpty());
  for (QLineEdit* e : {u.SEPName, u.SEPid, u.SEAccessNr, u.SEReqProcId, u.SESchedStatAET}) e->clear();
  for (QWidget* w : std::initializer_list<QWidget*> {
           u.SEPName, u.SEPid, u.SLPName, u.SLPId, u.SDTPickBirthDate, u.Label5, u.SCBSex, u.Label6, u.SEAccessNr,
           u.SLAccesNr, u.SDTPickStudyDate, u.SLStudyDate, u.SEReqProcId, u.SLReqProcId, u.SESchedStatAET, u.Label3,
           u.SDTPickProcDate, u.Label1, u.SCBModality, u.Label4, u.SLEOperatorName, u.SLEOperatorNameLabel}) {
    w->setEnabled(true);
  }
  const QDate today = QDate::currentDate();
  u.SDTPickBirthDate->setDate(today);
  u.SDTPickBirthDate->setChecked(false);
  // Index 3 is the "any" entry that SBSearchClick sends as "".
  u.SCBSex->setCurrentIndex(3);
  u.SDTPickStudyDate->setDate(today);
  u.SDTPickStudyDate->setChecked(false);
  u.SDTPickProcDate->setDate(today);
  u.SDTPickProcDate->setChecked(true);
  // Index -1 leaves the combo blank, so the next search has no modality filter.
  u.SCBModality->setCurrentIndex(-1);

  // A search still running is stopped with the rows: its end reports nothing,
  // so the cursor it set is restored here.
  auto& lv = listView();
  lv.Clear();
  if (waitCursor_) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }

  u.ListView1->clear();
  // Only archive answers have studies to pick from; a worklist entry fills the study fields
  // itself.
  u.ListView1->setVisible(lv.InformationModel() != INFORMATION_MODEL_MODALITY_WORKLIST);
  u.ListView1->setEnabled(false);
  for (QLabel* l : {u.SLVisiblePatientLabel, u.SLVisiblePatientIdLabel, u.SLVisibleBirthdateLabel, u.SLVisibleSexLabel}) {
    l->clear();
  }
  for (QWidget* w : std::initializer_list<QWidget*> {u.SLPatientId, u.SLBirthdate, u.SLSex}) w->setEnabled(false);
  u.SLEStudyID->clear();
  u.SCBStudyDescription->setEditText("");
  u.SLESeriesNumber->clear();
  {
    // The blocker keeps the combo's change signals from reaching their handlers while the value is
    // reset.
    const QSignalBlocker blocker(u.SCBSeriesDescription);
    if (u.SCBSeriesDescription->count() > 0) u.SCBSeriesDescription->setCurrentIndex(0);
    else u.SCBSeriesDescription->setEditText("");
  }
  u.SLERefPhysician->clear();
  for (QWidget* w : std::initializer_list<QWidget*> {
           u.SLEStudyID, u.SLEStudyIDLabel, u.SCBStudyDescription, u.SLStudyDescription, u.SLESeriesNumber,
           u.SLESeriesNumberLabel, u.SCBSeriesDescription, u.SLSeriesDescription, u.SLERefPhysician,
           u.SLERefPhysicianLabel}) {
    w->setEnabled(false);
  }
  // Both pages start with the logged-in user as the operator.
  const QString user = QString::fromStdString(support::GetCurrentUserName());
  u.SLEOperatorName->setText(user);
  u.ALEOperatorname->setText(user);
  // A hidden destination combo keeps its value; CheckInputRequirementsSearchPatient ignores a
  // hidden combo's empty text.
  if (u.CBStorageDestinations->isVisibleTo(this)) u.CBStorageDestinations->setCurrentIndex(-1);
  // Save stays off until a patient is picked and the requirements are checked again.
  u.Save->setEnabled(false);
  // Resizing is done only while the window is shown.
  if (isVisible()) fitWindow();
}

// Fills the page from one answer row, then locks the search fields that now describe the chosen
// patient. A worklist entry also fills and locks its order fields. Save is decided again at the
// end.
void TSelectPatient::OrvanePatientSelectorListView1PatientSelected(const TPatientData& patient) {
  log::LogMethod method("OrvanePatientSelectorListView1PatientSelected");
  auto& u = *ui_;
  auto& lv = listView();
  lv.viewport()->update();
  // Save is switched off first, so a requirement that fails further down cannot leave it on from
  // the previous pick.
  u.Save->setEnabled(false);

  // The previous pick's study values go, so none of them carries over to this patient.
  u.SEAccessNr->clear();
  u.SDTPickStudyDate->setChecked(false);
  u.SDTPickStudyDate->setDate(QDate::currentDate());

  u.SLEStudyID->setEnabled(true);
  u.SLEStudyIDLabel->setEnabled(true);
  u.SLEStudyID->clear();
  u.SCBStudyDescription->setEnabled(true);
  u.SLStudyDescription->setEnabled(true);
  u.SCBSeriesDescription->setEditText("");
  u.SLERefPhysician->setEnabled(true);
  u.SLERefPhysicianLabel->setEnabled(true);
  u.SLERefPhysician->clear();

  const std::string& charset = patient.CharacterSet_0008_0005;
  // Each field is decoded in the character set the answer declared in (0008,0005), not the
  // locale's.
  const auto text = [&charset](const std::string& bytes) { return decoded(bytes, charset); };
  const QString id = text(patient.ID_0010_0020);
  const std::string& birth = patient.BirthDate_0010_0030;
  u.SLVisiblePatientLabel->setText(
      matching::nameIsEmpty(patient.UTF8DisplayName) ? matching::NoName() : ShownPersonName(patient.UTF8DisplayName));
  u.SLVisiblePatientIdLabel->setText(TOrvanePatientSelectorListView::PatientIdText(patient));
  u.SLVisibleBirthdateLabel->setText(birth.empty() ? QString() : TOrvanePatientSelectorListView::FormatDicomDate(birth));
  u.SLVisibleSexLabel->setText(text(patient.Sex_0010_0040));
  for (QWidget* w : std::initializer_list<QWidget*> {u.SLPatientId, u.SLVisiblePatientLabel, u.SLBirthdate, u.SLSex}) {
    w->setEnabled(true);
  }

  // These fields now show the chosen patient, so they are locked and no longer serve as a search.
  for (QWidget* w : std::initializer_list<QWidget*> {u.SLPId, u.SEPid, u.Label6, u.SCBSex, u.SLPName, u.SEPName,
                                                     u.Label5, u.SDTPickBirthDate}) {
    w->setEnabled(false);
  }
  u.SEPName->setText(patient.UTF8DisplayName);
  u.SEPid->setText(id);

  const std::string& sex = patient.Sex_0010_0040;
  // Any other value, for example "U", leaves the combo where it was.
  if (sex == "M") u.SCBSex->setCurrentIndex(0);
  else if (sex == "F") u.SCBSex->setCurrentIndex(1);
  else if (sex == "O") u.SCBSex->setCurrentIndex(2);
  else if (sex.empty()) u.SCBSex->setCurrentIndex(3);

  u.SDTPickBirthDate->setDate(DicomdateToTDate(birth));
  u.SDTPickBirthDate->setChecked(true);

  // A worklist entry brings its own order values; each one is copied and locked.
  if (lv.InformationModel() == INFORMATION_MODEL_MODALITY_WORKLIST) {
    u.SLERefPhysician->setText(DecodePersonName(patient.MWL_ReferringPhysicianName_0008_0090, charset));
    u.SEAccessNr->setText(text(patient.MWL_AccessionNumber_0008_0050));
    u.SEAccessNr->setEnabled(false);
    u.SLAccesNr->setEnabled(false);
    u.SEReqProcId->setText(text(patient.MWL_RequestedProcedureID_0040_1001));
    u.SEReqProcId->setEnabled(false);
    u.SLReqProcId->setEnabled(false);
    u.SESchedStatAET->setText(text(patient.MWL_SeqSPSAET_0040_0001));
    u.SESchedStatAET->setEnabled(false);
    u.Label3->setEnabled(false);
    // MatchFixedString compares without case, so "ct" finds "CT". A modality not in the list gives
    // -1, which blanks the combo and leaves it enabled so the user can choose one.
    const int modality = u.SCBModality->findText(text(patient.MWL_SeqModality_0008_0060), Qt::MatchFixedString);
    u.SCBModality->setCurrentIndex(modality);
    u.SCBModality->setEnabled(modality < 0);
    u.Label4->setEnabled(modality < 0);
    u.SDTPickProcDate->setDate(DicomdateToTDate(patient.MWL_SeqSPSStartDate_0040_0002));
    u.SDTPickProcDate->setEnabled(false);
    u.Label1->setEnabled(false);
    u.SCBStudyDescription->setEditText(text(patient.MWL_StudyDescription_0008_1030));
    // The study ID is taken from the entry first, then from the patient ID when that option is
    // set; otherwise it stays empty from the clearing above.
    if (!patient.MWL_StudyId_0020_0010.empty()) {
      u.SLEStudyID->setText(text(patient.MWL_StudyId_0020_0010));
    } else if (DicomOptionsForm_->checked("DOCBPatientIDForStudyID")) {
      u.SLEStudyID->setText(id);
    }
    log::text("SLEStudyID WORKLIST", u.SLEStudyID->text().toStdString());
    // An entry without a series description keeps the empty text set earlier.
    if (!patient.MWL_SeriesDescription_0008_103E.empty()) {
      u.SCBSeriesDescription->setEditText(text(patient.MWL_SeriesDescription_0008_103E));
    }
  } else {
    u.SLAccesNr->setEnabled(true);
    u.SEAccessNr->setEnabled(true);
  }

  // The study list is enabled so the user can pick an existing study of this patient.
  u.ListView1->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*> {
           u.SLVisiblePatientLabel, u.SLVisiblePatientIdLabel, u.SLVisibleBirthdateLabel, u.SLVisibleSexLabel,
           u.SLEStudyID, u.SLEStudyIDLabel, u.SCBStudyDescription, u.SLStudyDescription, u.SLESeriesNumber,
           u.SLESeriesNumberLabel, u.SLSeriesDescription, u.SCBSeriesDescription}) {
    w->setEnabled(true);
  }
  log::integer("SCBSeriesDescription item cont", u.SCBSeriesDescription->count());
  if (u.SCBSeriesDescription->count() > 0) u.SCBSeriesDescription->setCurrentIndex(0);
  for (QWidget* w : std::initializer_list<QWidget*> {u.SLERefPhysician, u.SLERefPhysicianLabel, u.SDTPickStudyDate,
                                                     u.SLStudyDate}) {
    w->setEnabled(true);
  }
  // Emptying a study ID that was empty already is no change, so nothing
  // above re-checks "Continue": a patient picked with nothing else required
  // would leave it disabled.
  CheckInputRequirementsSearchPatient();
}

// Copies the chosen study's columns into the study fields (column 0 is the study ID, 1 the
// description, 3 the accession) and locks them. The date and the referring physician come from the
// patient's study data instead.
void TSelectPatient::ListView1SelectItem(QTreeWidgetItem* item, bool selected) {
  log::LogMethod method("ListView1SelectItem");
  auto& u = *ui_;
  if (selected && item != nullptr) {
    u.SLEStudyID->setText(item->text(0));
    u.SCBStudyDescription->setEditText(item->text(1));
    // The date is looked up by the row's position in the selected patient's study list, so
    // ListView1's top-level rows must stay in that list's order.
    const int row = u.ListView1->indexOfTopLevelItem(item);
    const int patient = listView().SelectedItem();
    const TStudyList* studies = nullptr;
    if (patient >= 0 && patient < static_cast<int>(fListTree.size())) studies = fListTree[patient]->Studies();
    // A row or patient outside the lists leaves the study date unchecked and the referring
    // physician untouched.
    const bool known = studies != nullptr && row >= 0 && row < static_cast<int>(studies->size());
    if (known) u.SDTPickStudyDate->setDate(DicomdateToTDate((*studies)[row].Study.Date_0008_0020));
    u.SDTPickStudyDate->setChecked(known);
    u.SEAccessNr->setText(item->text(3));
    for (QWidget* w : std::initializer_list<QWidget*> {u.SLEStudyID, u.SLEStudyIDLabel, u.SLAccesNr, u.SEAccessNr,
                                                       u.SDTPickStudyDate, u.SLStudyDate, u.SCBStudyDescription,
                                                       u.SLStudyDescription}) {
      w->setEnabled(false);
    }
    if (known) {
      const TStudyData& study = (*studies)[row].Study;
      u.SLERefPhysician->setText(DecodePersonName(study.ReferringPhysicianName_0008_0090, study.CharacterSet_0008_0005));
      u.SLERefPhysician->setEnabled(false);
      u.SLERefPhysicianLabel->setEnabled(false);
      // For a known study, only the operator and series fields stay editable.
      for (QWidget* w : std::initializer_list<QWidget*> {u.SLEOperatorName, u.SLEOperatorNameLabel, u.SLESeriesNumber,
                                                         u.SLESeriesNumberLabel, u.SLSeriesDescription,
                                                         u.SCBSeriesDescription}) {
        w->setEnabled(true);
      }
    }
  }
  // The check also runs on deselection, with the fields as they stand.
  CheckInputRequirementsSearchPatient();
}

void TSelectPatient::DescriptionChange(QComboBox* combo) {
  // setCurrentIndex below changes the text again; without this guard it would complete the
  // completion.
  if (completing_) return;
  // After a backspace the text is left as the user shortened it; otherwise the tail just deleted
  // would be completed straight back in.
  if (LastDescriptionKey == kBackspace) {
    LastDescriptionKey = 0;
    return;
  }
  LastDescriptionKey = 0;
  const QString typed = combo->currentText();
  // Only what the user types is completed from the default descriptions: a
  // worklist's or study's own "CT", set by the window, must stay "CT" and
  // not become "CT Thorax". Text set by the program leaves the line
  // unmodified.
  const bool userTyped = combo->lineEdit() != nullptr && combo->lineEdit()->isModified();
  if (userTyped && !typed.isEmpty() && combo->count() > 0) {
    // From the second item on, then the first: the order the platform's list search takes.
    for (int step = 1; step <= combo->count(); ++step) {
      // For a count of 3 the order is 1, 2, 0.
      const int i = step % combo->count();
      if (!combo->itemText(i).startsWith(typed, Qt::CaseInsensitive)) continue;
      completing_ = true;
      combo->setCurrentIndex(i);
      // Selects the completed tail: typing "CT" with the item "CT Thorax" selects " Thorax" (start
      // 2, length 7), so the next key overwrites it.
      combo->lineEdit()->setSelection(static_cast<int>(typed.size()),
                                      static_cast<int>(combo->itemText(i).size() - typed.size()));
      completing_ = false;
      break;
    }
  }
  // The two description combos of the add page check that page's button; all others check Save.
  if (combo == ui_->CBSeriesDescription || combo == ui_->ACBStudyDescription) CheckInputRequirementsAddPatient();
  else CheckInputRequirementsSearchPatient();
}

// Enables Save only if the study ID, study description and series description are each filled or
// not required by the options. A visible destination must also be chosen, a destination must exist
// and no document notice may be pending.
void TSelectPatient::CheckInputRequirementsSearchPatient() {
  auto& u = *ui_;
  auto& options = *DicomOptionsForm_;
  bool ok = !u.SLEStudyID->text().isEmpty() || !options.checked("DOCBRequireStudyID");
  ok = ok && (!u.SCBStudyDescription->currentText().isEmpty() || !options.checked("DOCBRequireStudyDescription"));
  ok = ok && (!u.SCBSeriesDescription->currentText().isEmpty() || !options.checked("DOCBRequireSeriesDescription"));
  // An empty destination passes only while its combo is hidden.
  ok = ok && (!u.CBStorageDestinations->currentText().isEmpty() || u.CBStorageDestinations->isHidden());
  // Nothing could be stored: no destination, or no document to store.
  ok = ok && !noStorageDestination_ && documentNotice_.isEmpty();
  u.Save->setEnabled(ok);
}

// The same field rules as the search page, for Button7, without any destination or document
// condition.
void TSelectPatient::CheckInputRequirementsAddPatient() {
  auto& u = *ui_;
  auto& options = *DicomOptionsForm_;
  bool ok = !u.ALEStudyId->text().isEmpty() || !options.checked("DOCBRequireStudyID");
  ok = ok && (!u.ACBStudyDescription->currentText().isEmpty() || !options.checked("DOCBRequireStudyDescription"));
  ok = ok && (!u.CBSeriesDescription->currentText().isEmpty() || !options.checked("DOCBRequireSeriesDescription"));
  u.Button7->setEnabled(ok);
}

}  // namespace qh::forms
