// The saved-query slots of the "Search" page and "Save column layout": both
// kept in the form's own store, which lives in the user's own settings file.

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <string>

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>

#include "CheckDatePicker.h"
#include "SelectPatientForm.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "query/OrvanePatientSelectorListView.h"
#include "settings/FormStore.h"
#include "settings/SettingsStore.h"
#include "support/AppFolders.h"
#include "ui_SelectPatientForm.h"

namespace qh::forms {

namespace {

// Day 0 of the date-time values the slots were first written with.
QDateTime dayZero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

// A stored value that does not convert counts as missing: one damaged key
// must not keep the rest of the slot from loading.
template <typename Read, typename T>
T readOr(Read read, T fallback) {
  try {
    return read();
  } catch (const std::exception&) {
    return fallback;
  }
}

// Saved queries name patients: an older settings file of the user's that
// others may read is made private before they are written to it.
bool settingsFileIsPrivate(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return true;  // a new file is created 0600
  if (st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) == 0) return true;
  return ::chmod(file.c_str(), st.st_mode & 07700) == 0;
}

// Every key a slot may hold, without the slot's number.
constexpr const char* kSlotKeys[] = {
    "PatientName_",         "PatientId_",           "PatientDob_",           "PatientDob_Enabled_",
    "PatientSex_",          "AccesionNumber_",      "StudyDate_",            "StudyDate_Enabled_",
    "RequestedProcedureId_", "ScheduledStationAET_", "ProcedureStartDate_", "ProcedureStartDate_Enabled_",
    "ProcedureModality_"};

void selectItem(QComboBox* combo, int index) { combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1); }

}  // namespace

void TSelectPatient::Button3Click() {
  log::LogMethod method("Button3Click");
  auto& u = *ui_;
  const int n = u.ComboBox1->currentIndex();
  if (n < 0) {
    platform::notifier().show(platform::Notifier::Kind::Warning, "", tr("Select a correct slot").toStdString());
    return;
  }
  const std::string file = userStore_->fileName().string();
  if (!settingsFileIsPrivate(file)) {
    const std::string text =
        tr("The saved query was not saved: other users could read %1").arg(QString::fromStdString(file)).toStdString();
    log::text("Saved query refused", text);
    platform::notifier().show(platform::Notifier::Kind::Warning, "", text);
    return;
  }
  {
    // Renaming the slot is no change of slot: nothing is loaded.
    const QSignalBlocker blocker(u.ComboBox1);
    u.ComboBox1->setItemText(n, u.SLEQueryName->text());
    u.ComboBox1->setCurrentIndex(n);
  }
  formStore_->SaveFormPlacement();
  const std::string s = std::to_string(n);
  auto& store = *formStore_;
  store.WriteString("PatientName_" + s, u.SEPName->text().toStdString());
  store.WriteString("PatientId_" + s, u.SEPid->text().toStdString());
  store.WriteDateTime("PatientDob_" + s, QDateTime(u.SDTPickBirthDate->date(), QTime(0, 0)));
  store.WriteBoolean("PatientDob_Enabled_" + s, u.SDTPickBirthDate->isChecked());
  store.WriteInteger("PatientSex_" + s, u.SCBSex->currentIndex());
  store.WriteString("AccesionNumber_" + s, u.SEAccessNr->text().toStdString());
  store.WriteDateTime("StudyDate_" + s, QDateTime(u.SDTPickStudyDate->date(), QTime(0, 0)));
  store.WriteBoolean("StudyDate_Enabled_" + s, u.SDTPickStudyDate->isChecked());
  store.WriteString("RequestedProcedureId_" + s, u.SEReqProcId->text().toStdString());
  store.WriteString("ScheduledStationAET_" + s, u.SESchedStatAET->text().toStdString());
  store.WriteDateTime("ProcedureStartDate_" + s, QDateTime(u.SDTPickProcDate->date(), QTime(0, 0)));
  store.WriteBoolean("ProcedureStartDate_Enabled_" + s, u.SDTPickProcDate->isChecked());
  store.WriteInteger("ProcedureModality_" + s, u.SCBModality->currentIndex());
  log::integer("Saved slot", n);
  u.ComboBox1->update();
}

void TSelectPatient::ComboBox1Change() {
  log::LogMethod method("ComboBox1Change");
  auto& u = *ui_;
  u.SLEQueryName->setText(u.ComboBox1->currentText());
  const int n = u.ComboBox1->currentIndex();
  log::integer("Slot", n);
  const std::string s = std::to_string(n);
  auto& store = *formStore_;
  auto text = [&](const std::string& key) { return QString::fromStdString(store.ReadString(key + s, "")); };
  auto date = [&](const std::string& key) {
    return readOr([&] { return store.ReadDateTime(key + s, dayZero()); }, dayZero()).date();
  };
  auto boolean = [&](const std::string& key) { return readOr([&] { return store.ReadBoolean(key + s, false); }, false); };
  auto integer = [&](const std::string& key) { return readOr([&] { return store.ReadInteger(key + s, 4); }, 4); };
  u.SEPName->setText(text("PatientName_"));
  u.SEPid->setText(text("PatientId_"));
  u.SDTPickBirthDate->setDate(date("PatientDob_"));
  u.SDTPickBirthDate->setChecked(boolean("PatientDob_Enabled_"));
  selectItem(u.SCBSex, integer("PatientSex_"));
  u.SEAccessNr->setText(text("AccesionNumber_"));
  u.SDTPickStudyDate->setDate(date("StudyDate_"));
  u.SDTPickStudyDate->setChecked(boolean("StudyDate_Enabled_"));
  u.SEReqProcId->setText(text("RequestedProcedureId_"));
  u.SESchedStatAET->setText(text("ScheduledStationAET_"));
  u.SDTPickProcDate->setDate(date("ProcedureStartDate_"));
  u.SDTPickProcDate->setChecked(boolean("ProcedureStartDate_Enabled_"));
  selectItem(u.SCBModality, integer("ProcedureModality_"));
}

void TSelectPatient::Button4Click() {
  log::LogMethod method("Button4Click");
  auto& u = *ui_;
  const int n = u.ComboBox1->currentIndex();
  if (n < 0) {
    platform::notifier().show(platform::Notifier::Kind::Warning, "", tr("Select a correct slot").toStdString());
    return;
  }
  const QString emptyName = tr("-- empty slot %1 --").arg(n + 1);
  {
    // The search fields stay as they are: the user may be in the middle of
    // a search.
    const QSignalBlocker blocker(u.ComboBox1);
    u.ComboBox1->setItemText(n, emptyName);
    u.ComboBox1->setCurrentIndex(n);
  }
  u.SLEQueryName->setText(emptyName);
  // One batch: the names and the removed values reach the file together.
  settings::SettingsStore::Batch batch(*userStore_);
  formStore_->SaveFormPlacement();
  for (const char* key : kSlotKeys) formStore_->DeleteKey(key + std::to_string(n));
  log::integer("Deleted slot", n);
}

void TSelectPatient::SaveColumnLayoutClick() {
  log::LogMethod method("SaveColumnLayoutClick");
  const auto& lv = listView();
  const bool worklist = lv.InformationModel() == INFORMATION_MODEL_MODALITY_WORKLIST;
  // The keys the completed search reads the widths back from.
  const std::string prefix = worklist ? "OrvanePatientSelectorListViewMWL1Column" : "OrvanePatientSelectorListView1Column";
  const int columns = worklist ? 6 : 4;
  for (int i = 0; i < columns; ++i) formStore_->WriteInteger(prefix + std::to_string(i), lv.columnWidth(i));
  formStore_->SaveFormPlacement();
}

}  // namespace qh::forms
