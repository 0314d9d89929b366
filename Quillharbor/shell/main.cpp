#include <cstdlib>
#include <memory>

#include <QApplication>

#include "JobFlow.h"
#include "forms/GuiNotifier.h"

int main(int argc, char* argv[]) {
  // DCMTK leaves Nagle's algorithm on unless this is set; every association waits for it otherwise.
  ::setenv("TCP_NODELAY", "1", 0);
  QApplication app(argc, argv);
  auto notifier = std::make_shared<qh::forms::GuiNotifier>();
  qh::platform::setNotifier(notifier);

  // The patient selection form plugs in here.
  const qh::shell::SelectionFormFactory createSelectionForm;

  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  return qh::shell::RunPrintJob(arguments, *notifier, createSelectionForm);
}
