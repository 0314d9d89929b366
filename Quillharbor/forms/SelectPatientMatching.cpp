// The patient named by the printed document itself: the document's text is
// read beside the window, the identifiers the rules find fill the search
// fields, and the window's own first search preselects the one entry that
// matches. Nothing is stored without "Continue"; whenever the document and
// the entry may disagree, nothing is preselected and the window says why.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CheckDatePicker.h"
#include "DicomOptionsForm.h"
#include "SelectPatientForm.h"
#include "platform/Log.h"
#include "query/OrvanePatientSelectorListView.h"
#include "ui_SelectPatientForm.h"

namespace qh::forms {

namespace {

QString joined(const std::vector<matching::Finding>& findings) {
  QStringList parts;
  for (const auto& f : findings) parts << matching::describe(f);
  return parts.join("; ");
}

}  // namespace

void TSelectPatient::startDocumentMatching() {
  if (matchStarted_) return;
  matchStarted_ = true;
  log::LogMethod method("startDocumentMatching");
  // Only a worklist or archive can be searched, and only a readable
  // document has text.
  if (DicomOptionsForm_->Q_destinations().isEmpty() || !documentNotice_.isEmpty()) {
    matchDone_ = true;
    return;
  }
  QStringList problems;
  const auto rules = DicomOptionsForm_->matchingRules(&problems);
  for (const QString& p : problems) log::warning("Matching rule not used: " + p.toStdString());
  const QString file = ui_->Edit1->text();
  if (rules.empty() || file.isEmpty()) {
    matchDone_ = true;
    return;
  }
  matcher_ = std::thread([this, file, rules] {
    const auto findings = matching::match(matching::documentText(file), rules);
    // Delivered only while the window lives: its destructor waits for this
    // thread, and events for a destroyed window are dropped.
    QMetaObject::invokeMethod(this, [this, findings] { documentMatched(findings); }, Qt::QueuedConnection);
  });
}

void TSelectPatient::documentMatched(const matching::Findings& findings) {
  log::LogMethod method("documentMatched");
  // Done here unless a search is started for the findings.
  matchDone_ = true;
  for (const auto& f : findings.found) log::text("Found in the document", matching::describe(f).toStdString());
  for (const auto& f : findings.unread) log::text("No value in the document", matching::describe(f).toStdString());
  if (findings.empty()) return;
  // A search of the user's own is not replaced.
  if (userSearched_ || listView().queryRunning()) return;
  if (const QStringList reasons = matching::conflictReasons(findings); !reasons.isEmpty()) {
    showMatchNotice("The document names " + reasons.join(" and ") + ": no patient was preselected.", true);
    return;
  }
  auto& u = *ui_;
  const bool worklist = listView().InformationModel() == INFORMATION_MODEL_MODALITY_WORKLIST;
  bool identifier = false;
  filledFromDocument_.clear();
  const auto fill = [this](QLineEdit* edit, const QString& value) {
    edit->setText(value);
    filledFromDocument_[edit->objectName()] = value;
  };
  if (const auto id = findings.only(matching::Field::PatientId)) {
    fill(u.SEPid, id->value);
    identifier = true;
  }
  if (const auto accession = findings.only(matching::Field::AccessionNumber)) {
    fill(u.SEAccessNr, accession->value);
    identifier = true;
  }
  if (const auto procedure = findings.only(matching::Field::RequestedProcedureId); procedure && worklist) {
    fill(u.SEReqProcId, procedure->value);
    identifier = true;
  }
  // Name and birth date search only when no identifier was found; otherwise
  // they check the entry the identifiers found.
  if (!identifier) {
    const auto name = findings.only(matching::Field::PatientName);
    if (!name) return;  // a birth date alone would find too many
    fill(u.SEPName, name->value);
    if (const auto birth = findings.only(matching::Field::BirthDate)) {
      u.SDTPickBirthDate->setDate(QDate::fromString(birth->value, "yyyyMMdd"));
      u.SDTPickBirthDate->setChecked(true);
      filledFromDocument_["SDTPickBirthDate"] = birth->value;
    }
  }
  if (!u.SBSearch->isEnabled()) return;  // no source to search: the fields stay filled for the user
  preselect_ = findings;
  matchDone_ = false;
  SBSearchClick();
}

void TSelectPatient::preselectFromDocument(const matching::Findings& findings) {
  log::LogMethod method("preselectFromDocument");
  struct Done {
    bool& flag;
    ~Done() { flag = true; }
  } done {matchDone_};
  auto& lv = listView();
  if (!lv.searchError().isEmpty()) return;  // the list says what went wrong
  std::vector<matching::Finding> searched;
  for (const auto& f : findings.found) {
    if (f.field != matching::Field::PatientName && f.field != matching::Field::BirthDate) searched.push_back(f);
  }
  if (searched.empty()) searched = findings.found;
  const auto count = fListTree.size();
  log::integer("Entries for the document", static_cast<int>(count));
  if (count == 0) {
    // The window goes back to how it opened; what the user typed meanwhile stays.
    auto& u = *ui_;
    for (QLineEdit* edit : {u.SEPid, u.SEAccessNr, u.SEReqProcId, u.SEPName}) {
      if (filledFromDocument_.contains(edit->objectName()) && edit->text() == filledFromDocument_[edit->objectName()]) {
        edit->clear();
      }
    }
    if (filledFromDocument_.contains("SDTPickBirthDate")) u.SDTPickBirthDate->setChecked(false);
    u.LNoData->hide();
    return;
  }
  if (count > 1) {
    showMatchNotice(QString("%1 entries match %2: pick the patient.").arg(count).arg(joined(searched)), false);
    return;
  }
  const TPatientData& patient = fListTree[0]->patient();
  const QString shownName = patient.UTF8DisplayName.isEmpty() ? QString::fromStdString(patient.Name_0010_0010)
                                                              : patient.UTF8DisplayName;
  // The one entry must carry the identifiers exactly as the document wrote
  // them: an archive may match more loosely than asked (a wildcard, a key
  // it ignores), and the only entry is then someone else.
  const bool worklist = lv.InformationModel() == INFORMATION_MODEL_MODALITY_WORKLIST;
  const auto differs = [&](matching::Field field, const std::string& entryValue) -> std::optional<matching::Finding> {
    const auto found = findings.only(field);
    if (found && found->value.toStdString() != entryValue) return found;
    return std::nullopt;
  };
  std::optional<matching::Finding> mismatch = differs(matching::Field::PatientId, patient.ID_0010_0020);
  if (!mismatch && worklist) mismatch = differs(matching::Field::AccessionNumber, patient.MWL_AccessionNumber_0008_0050);
  if (!mismatch && worklist) {
    mismatch = differs(matching::Field::RequestedProcedureId, patient.MWL_RequestedProcedureID_0040_1001);
  }
  if (mismatch) {
    showMatchNotice(QString("%1, but the entry found is %2 (patient ID %3): no patient was preselected.")
                        .arg(matching::describe(*mismatch), shownName, QString::fromStdString(patient.ID_0010_0020)),
                    true);
    return;
  }
  // Outside a worklist the entry is a patient: an accession number alone
  // cannot be checked against it.
  if (!worklist && !findings.only(matching::Field::PatientId) && !findings.only(matching::Field::PatientName)) {
    showMatchNotice(QString("1 entry matches %1: check it and pick the patient.").arg(joined(searched)), false);
    return;
  }
  // A name alone found the entry: it must be the same name both ways.
  if (const auto name = findings.only(matching::Field::PatientName);
      name && !findings.only(matching::Field::PatientId) && !findings.only(matching::Field::AccessionNumber) &&
      !findings.only(matching::Field::RequestedProcedureId) && matching::nameContradicts(shownName, name->value)) {
    showMatchNotice(QString("%1, but the entry found is %2: no patient was preselected.")
                        .arg(matching::describe(*name), shownName),
                    true);
    return;
  }
  if (const auto name = findings.only(matching::Field::PatientName);
      name && matching::nameContradicts(name->value, shownName)) {
    showMatchNotice(QString("%1, but the entry found is %2: no patient was preselected.")
                        .arg(matching::describe(*name), shownName),
                    true);
    return;
  }
  if (const auto birth = findings.only(matching::Field::BirthDate);
      birth && !patient.BirthDate_0010_0030.empty() && birth->value.toStdString() != patient.BirthDate_0010_0030) {
    showMatchNotice(QString("%1, but %2 was born %3: no patient was preselected.")
                        .arg(matching::describe(*birth), shownName,
                             QDate::fromString(QString::fromStdString(patient.BirthDate_0010_0030), "yyyyMMdd")
                                 .toString("dd.MM.yyyy")),
                    true);
    return;
  }
  // The ordinary selection: every field is filled as if the user clicked it.
  lv.selectRow(0);
  showMatchNotice(joined(searched) + ".", false);
}

void TSelectPatient::showMatchNotice(const QString& text, bool warning) {
  log::text(warning ? "Document match warning" : "Document match", text.toStdString());
  QLabel& label = *ui_->LMatchNotice;
  label.setText(text);
  // A warning reads in the error colour of the window's palette.
  label.setStyleSheet(warning ? "QLabel { color: #b00020; font-weight: bold; }" : QString());
  label.setVisible(!text.isEmpty());
}

QString TSelectPatient::matchNoticeText() const {
  return ui_->LMatchNotice->isHidden() ? QString() : ui_->LMatchNotice->text();
}

}  // namespace qh::forms
