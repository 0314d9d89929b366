// Test helper: opens the selection window as a new run of the program would,
// acts through its controls, and leaves through "Don't print", which writes
// the window's stored properties back to the user's settings file.
//
//   qh_selectpatient_dump --set <query destination> <slot> <slot name>
//       picks the query destination, names saved-query slot <slot> and selects it
//   qh_selectpatient_dump --print
//       prints what the window restored, one "name=value" per line
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "forms/SelectPatientForm.h"
#include "query/OrvanePatientSelectorListView.h"

namespace {

void line(const char* name, const QString& value) { std::printf("%s=%s\n", name, value.toUtf8().constData()); }

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const bool set = argc == 5 && std::strcmp(argv[1], "--set") == 0;
  const bool print = argc == 2 && std::strcmp(argv[1], "--print") == 0;
  if (!set && !print) return 2;
  qh::forms::TSelectPatient form;
  form.show();
  auto* slotList = form.findChild<QComboBox*>("ComboBox1");
  auto* query = form.findChild<QComboBox*>("CBQueryDestinations");
  if (set) {
    const QString destination = QString::fromLocal8Bit(argv[2]);
    query->setCurrentIndex(query->findText(destination));
    emit query->textActivated(destination);
    const int slot = std::atoi(argv[3]);
    slotList->setItemText(slot, QString::fromLocal8Bit(argv[4]));
    slotList->setCurrentIndex(slot);
  } else {
    QStringList items;
    for (int i = 0; i < slotList->count(); ++i) items << slotList->itemText(i);
    line("ComboBox1.Items", items.join("|"));
    line("ComboBox1.ItemIndex", QString::number(slotList->currentIndex()));
    line("CBQueryDestinations.Text", query->currentText());
    const auto& lv = form.listView();
    line("InformationModel", QString::number(static_cast<int>(lv.InformationModel())));
    line("PacsAET", lv.PacsAET());
    line("PacsHostName", lv.PacsHostName());
    line("PacsPort", QString::number(lv.PacsPort()));
    line("WorklistFields", form.findChild<QWidget*>("SGBMwl")->isVisible() ? "1" : "0");
  }
  form.findChild<QPushButton*>("Button5")->click();
  return 0;
}
