#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "JobFlow.h"
#include "forms/DicomOptionsForm.h"
#include "forms/GuiNotifier.h"
#include "forms/SelectPatientForm.h"
#include "forms/Translations.h"
#include "platform/Environment.h"
#include "support/AppFolders.h"

namespace {

constexpr const char* kUsage =
    "usage: Quillharbor            the print job of this user waiting in the port: the window\n"
    "                              \"Select Patient and Study\" (started by the printer's daemon)\n"
    "       Quillharbor --settings the options dialog alone, without a print job\n"
    "       Quillharbor --help\n"
    "Exit status: 0 done, 2 usage error.\n";

}  // namespace

int main(int argc, char* argv[]) {
  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  QApplication app(argc, argv);
  qh::platform::useEnglishSystemMessages();
  auto notifier = std::make_shared<qh::forms::GuiNotifier>();
  qh::platform::setNotifier(notifier);

  const qh::shell::SelectionFormFactory createSelectionForm = [] {
    return std::make_unique<qh::forms::TSelectPatient>();
  };

  qh::forms::InstallTranslations(qh::forms::LanguageOfThisUser());

  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (arguments == QStringList {"--help"} || arguments == QStringList {"-h"}) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An administrator sets the program up without printing a document first.
  if (arguments == QStringList {"--settings"}) {
    qh::forms::TDicomOptions options(qh::support::OptionsSettingsFileName());
    options.exec();
    return 0;
  }
  if (!arguments.isEmpty() && arguments.front().startsWith("--")) {
    // The argument's own bytes, as given: no round trip through the locale.
    std::fprintf(stderr, "Quillharbor: unknown option %s\n%s", argc > 1 ? argv[1] : "", kUsage);
    return 2;
  }
  return qh::shell::RunPrintJob(arguments, *notifier, createSelectionForm);
}
