// "Import File": another document takes the print file's place as what
// "Continue" stores as Encapsulated PDF. It is checked when it is chosen, so
// that the user hears at once that a file cannot be stored, while the
// window is still open and the print file is still there.

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "DicomOptionsForm.h"
#include "SelectPatientForm.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "support/AppFolders.h"
#include "support/DataSetBuilding.h"
#include "ui_SelectPatientForm.h"

namespace qh::forms {

QString TSelectPatient::documentFile() const {
  // Secondary Capture always shows and stores the print file's pages, so the
  // preview shows an imported document only when it is what gets stored.
  const bool secondaryCapture = DicomOptionsForm_->storageType() == 1;
  return importFile_.isEmpty() || secondaryCapture ? ui_->Edit1->text() : importFile_;
}

void TSelectPatient::SBImportFileClick() {
  log::LogMethod method("SBImportFileClick");
  const QString file = ImportFileChooser ? ImportFileChooser(this) : QString();
  log::text("ImportFile", file.toStdString());
  // Cancelled: an earlier choice stays.
  if (file.isEmpty()) return;
  if (const std::string problem = support::PdfDocumentProblem(file.toStdString()); !problem.empty()) {
    log::text("Import refused", problem);
    platform::notifier().show(platform::Notifier::Kind::Error, support::kProductName,
                              tr("This file cannot be imported: %1. Nothing was imported.")
                                  .arg(QString::fromStdString(problem))
                                  .toStdString());
    return;
  }
  importFile_ = file;
  const QString caption = QFileInfo(file).fileName() + "\n imported";
  ui_->SLFileName->setText(caption);
  ui_->SLFileName->show();  // takes its room only once it names a file
  ui_->APLImportFileName->setText(caption);
  loadDocument();
  if (isVisible()) fitWindow();
}

}  // namespace qh::forms
