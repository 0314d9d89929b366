// The patient named by the printed document itself: the document's text is
// read beside the window, the identifiers the rules find fill the search
// fields, and the window's own first search preselects the one entry that
// matches. Nothing is stored without "Continue"; whenever the document and
// the entry may disagree, nothing is preselected and the window says why.
// Which entry, if any, is matching::choosePatient's answer; the window only
// fills the fields, searches and shows that answer.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>

#include "CheckDatePicker.h"
#include "DicomOptionsForm.h"
#include "SelectPatientForm.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "support/AppFolders.h"
#include "query/OrvanePatientSelectorListView.h"
#include "ui_SelectPatientForm.h"

namespace qh::forms {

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
  const auto& lv = listView();
  if (!findings.conflicting.empty()) {
    // Nothing to search for: the decision is made without entries.
    const auto decided = matching::choosePatient(findings, {}, lv.InformationModel());
    documentConflict_ = findings;
    documentWarning_ = decided.notice;
    showMatchNotice(decided.notice, decided.warning);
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
  std::vector<TPatientData> entries;
  for (const auto& row : fListTree) entries.push_back(row->patient());
  log::integer("Entries for the document", static_cast<int>(entries.size()));
  if (entries.empty()) {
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
  const auto decided = matching::choosePatient(findings, entries, lv.InformationModel());
  // The ordinary selection: every field is filled as if the user clicked it.
  if (decided.row >= 0) lv.selectRow(decided.row);
  showMatchNotice(decided.notice, decided.warning);
}

void TSelectPatient::showMatchNotice(const QString& text, bool warning) {
  log::text(warning ? "Document match warning" : "Document match", text.toStdString());
  QLabel& label = *ui_->LMatchNotice;
  label.setText(text);
  // A warning reads in the error colour of the window's palette.
  label.setStyleSheet(warning ? "QLabel { color: #b00020; font-weight: bold; }" : QString());
  label.setVisible(!text.isEmpty());
  announce(label);
}

void TSelectPatient::announce(QLabel& label) {
  // A line that appears beside the list is said by a screen reader too,
  // not only seen.
  if (label.isHidden() || label.text().isEmpty()) return;
  QAccessibleEvent changed(&label, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  QAccessibleEvent alert(&label, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

QString TSelectPatient::matchNoticeText() const {
  return ui_->LMatchNotice->isHidden() ? QString() : ui_->LMatchNotice->text();
}

bool TSelectPatient::confirmPatient(const QString& patientName, const QString& patientId) {
  const int pages = pdf_ != nullptr && pdf_->pageCount() > 0 ? pdf_->pageCount() : 1;
  QStringList questions;
  if (documentConflict_) questions << matching::storeQuestion(*documentConflict_, pages, patientName);
  if (matching::nameIsEmpty(patientName)) {
    questions << tr("The patient %1 has no name. Store the document under this patient?").arg(patientId);
  }
  for (const QString& question : questions) {
    if (question.isEmpty()) continue;
    log::text("Asked before storing", question.toStdString());
    // "No" is what Enter gives: storing under the wrong patient is the harm.
    if (platform::notifier().askYesNo(support::kProductName, question.toStdString(), 0, platform::Notifier::kNo) !=
        platform::Notifier::kYes) {
      log::message("Not stored: the user said no");
      return false;
    }
  }
  return true;
}

}  // namespace qh::forms
