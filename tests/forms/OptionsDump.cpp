// Test helper: opens the options dialog on a settings file, as a new run of
// the program would, and prints what it holds, one "name=value" per line.
//
//   qh_options_dump <settings file>
//   qh_options_dump --rules <settings file>   the matching rules, one per line
//   qh_options_dump --opening   the options file the program would choose;
//                               opens the dialog once and prints its lock state
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "forms/DicomOptionsForm.h"
#include "support/AppFolders.h"

namespace {

void line(const char* name, const QString& value) { std::printf("%s=%s\n", name, value.toUtf8().constData()); }

int dumpOpening() {
  const std::string file = qh::support::OptionsSettingsFileName();
  qh::forms::TDicomOptions dialog(file);
  dialog.findChild<QLabel*>("Label1")->hide();  // as the selection form does after creating it
  dialog.show();
  line("File", QString::fromStdString(file));
  line("Locked", dialog.locked() ? "1" : "0");
  line("OkEnabled", dialog.findChild<QPushButton*>("DOBSave")->isEnabled() ? "1" : "0");
  line("LabelVisible", dialog.findChild<QLabel*>("Label1")->isVisible() ? "1" : "0");
  dialog.reject();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--rules") == 0) {
    qh::forms::TDicomOptions dialog(argv[2]);
    for (const auto& rule : dialog.matchingRules()) {
      line("Rule", qh::matching::keyOf(rule.field) + ":" + rule.expression);
    }
    return 0;
  }
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "--opening") == 0) return dumpOpening();
  qh::forms::TDicomOptions dialog(argv[1]);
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
    const auto& t = d.tls;
    if (t == qh::toolkit::TTlsParameters {}) continue;  // no TLS section, or one saying only the defaults
    const auto text = [](const std::string& v) { return QString::fromStdString(v); };
    line("TLS", QStringList {d.description, t.Enabled ? "1" : "0", text(t.Profile), text(t.CAFile), text(t.CAFolder),
                             t.VerifyPeer ? "1" : "0", t.VerifyHostName ? "1" : "0", text(t.CertificateFile),
                             text(t.KeyFile), text(t.KeyPasswordFile)}
                    .join("|"));
  }
  return 0;
}
