// Test helper: opens the options dialog on a settings file, as a new run of
// the program would, and prints what it holds, one "name=value" per line.
#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "forms/DicomOptionsForm.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  qh::forms::TDicomOptions dialog(argv[1]);
  auto line = [](const char* name, const QString& value) { std::printf("%s=%s\n", name, value.toUtf8().constData()); };
  for (const char* edit : {"LECallingAET", "LETimeout", "LEPollInterval", "LEStationName", "LEInstitutionName",
                           "LEStorageHost", "LEStoragePort", "LEStorageAET"}) {
    line(edit, dialog.text(edit));
  }
  for (const char* box : {"DOCBAddNewPatients", "DOCBAllCaps", "DOCBAppenStar", "DOCBDisableRasterEMF", "DOCBSaveQueries",
                          "DOCBStoreText", "DOCBPatientIDForStudyID", "DOCBCombineFiles", "DOCBRequireSeriesDescription",
                          "DOCBRequireStudyDescription", "DOCBRequireStudyID"}) {
    line(box, dialog.checked(box) ? "1" : "0");
  }
  line("StorageType", QString::number(dialog.storageType()));
  line("StudyDescriptions", dialog.studyDescriptions().join("|"));
  line("SeriesDescriptions", dialog.seriesDescriptions().join("|"));
  for (int r = 1; r <= dialog.destinationCount(); ++r) {
    const auto d = dialog.destinationAt(r);
    line("Destination", QStringList {d.description, d.host, d.port, d.aet, d.type}.join("|"));
  }
  return 0;
}
