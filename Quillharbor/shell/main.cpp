#include <cstdlib>
#include <memory>

#include <QApplication>

#include "JobFlow.h"
#include "forms/GuiNotifier.h"
#include "forms/SelectPatientForm.h"

int main(int argc, char* argv[]) {
  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  QApplication app(argc, argv);
  auto notifier = std::make_shared<qh::forms::GuiNotifier>();
  qh::platform::setNotifier(notifier);

  const qh::shell::SelectionFormFactory createSelectionForm = [] {
    return std::make_unique<qh::forms::TSelectPatient>();
  };

  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  return qh::shell::RunPrintJob(arguments, *notifier, createSelectionForm);
}
