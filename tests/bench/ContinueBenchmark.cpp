// Benchmark (not a test): "Continue" of the selection window storing a PDF
// as Secondary Capture into an archive, from the click to the last page
// stored. Prints the milliseconds and the process's peak memory so that
// continue_benchmark.sh can set them against quillharbor-send.
//
//   qh_bench_continue PDF HOST PORT AET

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "forms/SelectPatientForm.h"
#include "platform/Notifier.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PDF HOST PORT AET\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // Nobody answers a message here: they go to stderr.
  qh::platform::setNotifier(std::make_shared<qh::platform::ConsoleNotifier>());
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  QDir().mkpath(data + "/Quillharbor/Config");
  QFile settings(data + "/Quillharbor/Config/Quillharbor.ini");
  settings.open(QIODevice::WriteOnly);
  settings.write(QString("[DicomOptions]\r\nStringGrid1_RowCount=2\r\nCell_1_0=Archive\r\nCell_1_1=%1\r\n"
                         "Cell_1_2=%2\r\nCell_1_3=%3\r\nCell_1_4=3\r\nStorageTypeRB_ItemIndex=1\r\n"
                         "DOCBAddNewPatients_Checked=TRUE\r\nLETimeout_Text=30\r\n")
                     .arg(argv[2], argv[3], argv[4])
                     .toUtf8());
  settings.close();

  qh::forms::TSelectPatient form;
  form.findChild<QLineEdit*>("Edit1")->setText(QString::fromLocal8Bit(argv[1]));
  form.show();
  QCoreApplication::processEvents();
  form.findChild<QLineEdit*>("AEPatientName")->setText("BENCH^MARK");
  form.findChild<QLineEdit*>("AEPatientId")->setText("B-1");
  form.findChild<QLineEdit*>("ALEStudyId")->setText("1");
  const auto start = std::chrono::steady_clock::now();
  form.findChild<QPushButton*>("Button7")->click();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%lld ms, peak %ld MB\n", static_cast<long long>(ms), usage.ru_maxrss / 1024);
  return form.isVisible() ? 1 : 0;
}
