#pragma once
// The life of one print job in the main program: log, settings, the
// print-mode question, conversion of the print file to PDF, the selection
// form, and the clean-up at the end.

#include <functional>
#include <memory>

#include <QStringList>
#include <QWidget>

namespace qh::platform { class Notifier; }

namespace qh::shell {

// Creates the patient selection form. The form holds the print file's PDF
// name in a hidden QLineEdit named "Edit1", sets the exit code, and ends the
// program when it closes.
using SelectionFormFactory = std::function<std::unique_ptr<QWidget>()>;

struct JobFiles {
  std::string xpsFileName;       // <data>/Quillharbor/QuillharborPort.xps
  std::string pdfFolder;         // the job's own folder under the temporary folder
  std::string pdfFileName;       // <pdfFolder>/Quillharbor.pdf
};

// Runs the job to its end and returns the exit code. `arguments` are the
// program's command-line arguments without the program name. A QApplication
// must exist.
int RunPrintJob(const QStringList& arguments, platform::Notifier& notifier,
                const SelectionFormFactory& createSelectionForm);

// The converter for a print file: Ghostscript for PDF and PostScript, the XPS
// converter for an XPS document (a ZIP file).
struct ConverterCommand {
  QString program;
  QStringList arguments;
};
ConverterCommand ConverterCommandFor(const std::string& printFile, const std::string& pdfFile);

}  // namespace qh::shell
