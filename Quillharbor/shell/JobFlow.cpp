#include "JobFlow.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QLineEdit>

#include "ConverterRunner.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "settings/IniFile.h"
#include "settings/SettingsText.h"
#include "support/AppFolders.h"
#include "support/DocumentSending.h"
#include "support/ExitCode.h"

namespace qh::shell {

namespace fs = std::filesystem;

namespace {

constexpr int kQuestionTimeoutMs = 5000;
constexpr int kPollMs = 100;

// The log names patients, so it is the user's own file in the user's own
// folder; a machine-wide log would mix every user's patients in one file.
void setUpLogging() {
  const std::string tail = std::string("/") + support::kProductName + "/" + support::kProductName + ".log";
  std::vector<fs::path> candidates;
  if (const auto local = platform::localDataFolder(); !local.empty()) candidates.push_back(local + tail);
  const auto result = log::setUpFileLog(candidates);
  if (!result.opened) std::fprintf(stderr, "Quillharbor: no log file: %s\n", result.error.c_str());
  log::enable(true);
}

// Read the way the system's own profile reader does: leading digits count,
// anything else is the default.
int profileInteger(const settings::IniFile& ini, const char* section, const char* key, int fallback) {
  const auto value = ini.value(section, key);
  if (!value) return fallback;
  return static_cast<int>(std::strtol(value->c_str(), nullptr, 10));
}

// The PDF goes into a folder of its own, readable only by the user: the
// temporary folder is shared by every user of the machine, and several jobs
// of one user may be open at once, each with its own document.
JobFiles jobFiles(const std::string& dataFolder) {
  JobFiles files;
  files.xpsFileName = dataFolder + "/Quillharbor/QuillharborPort.xps";
  std::string folder = platform::tempFolder() + "/Quillharbor-XXXXXX";
  if (::mkdtemp(folder.data()) != nullptr) {
    files.pdfFolder = folder;
  } else {
    log::error("Unable to create a folder for the PDF under " + platform::tempFolder());
    files.pdfFolder = platform::tempFolder();
  }
  std::error_code ec;
  const auto absolute = fs::absolute(files.pdfFolder, ec);
  if (!ec) files.pdfFolder = absolute.string();
  files.pdfFileName = files.pdfFolder + "/Quillharbor.pdf";
  return files;
}

void removeFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

void removePdf(const JobFiles& files) {
  // The only copy of a document that could be neither stored nor kept as
  // DICOM objects stays; the user was told where.
  if (support::DocumentFileKept(files.pdfFileName)) {
    log::text("PDF kept", files.pdfFileName);
    return;
  }
  removeFile(files.pdfFileName);
  if (files.pdfFolder != platform::tempFolder()) {
    std::error_code ec;
    fs::remove(files.pdfFolder, ec);  // stays when something else was left beside the PDF
  }
}

// Runs the converter; returns why it could not be started, or nothing.
std::optional<std::string> convert(const JobFiles& files) {
  const ConverterCommand command = ConverterCommandFor(files.xpsFileName, files.pdfFileName);
  bool started = false;
  std::optional<std::string> failure;
  {
    ConverterRunner runner;
    runner.setCommand(command.program, command.arguments);
    log::text("Commandline", runner.commandLine().toStdString());
    started = runner.start();
    if (started) {
      while (runner.isRunning()) {
        runner.waitForFinished(kPollMs);
        QCoreApplication::processEvents();
      }
      const QByteArray output = runner.output();
      if (!output.isEmpty()) log::text("Converter output", output.right(2000).toStdString());
    } else {
      log::error("Converter not started: " + runner.errorText().toStdString());
    }

    if (fs::exists(files.xpsFileName)) {
      std::error_code ec;
      log::boolean("return value delete", fs::remove(files.xpsFileName, ec));
    }
    if (!started) {
      failure = "The print file could not be converted to PDF.\n\nCommand: " + runner.commandLine().toStdString() +
                "\nReason: " + runner.errorText().toStdString();
    }
  }
  removeFile(files.xpsFileName);
  return failure;
}

void runSelectionForm(const QStringList& arguments, const JobFiles& files, platform::Notifier& notifier,
                      const SelectionFormFactory& createSelectionForm) {
  std::unique_ptr<QWidget> form = createSelectionForm ? createSelectionForm() : nullptr;
  auto* edit = form ? form->findChild<QLineEdit*>("Edit1") : nullptr;
  if (edit == nullptr) {
    support::SetExitCode(1);
    log::error("No selection form");
    notifier.show(platform::Notifier::Kind::Error, support::kProductName,
                  "The patient selection form is not available in this installation; the document was not stored.");
    return;
  }
  form->show();
  form->raise();
  form->activateWindow();
  log::integer("paramcount", arguments.size());
  log::text("Pdffilename", files.pdfFileName);
  edit->setText(QString::fromStdString(files.pdfFileName));
  log::separator();
  QApplication::exec();
}

}  // namespace

ConverterCommand ConverterCommandFor(const std::string& printFile, const std::string& pdfFile) {
  char signature[4] = {};
  std::ifstream in(printFile, std::ios::binary);
  in.read(signature, sizeof signature);
  const QString input = QString::fromStdString(printFile);
  const QString output = QString::fromStdString(pdfFile);
  if (in.gcount() == 4 && signature[0] == 'P' && signature[1] == 'K' && signature[2] == 3 && signature[3] == 4) {
    return {"xpstopdf", {input, output}};
  }
  // Ghostscript reads "%" in an output name as a page-number pattern.
  QString escaped = output;
  escaped.replace('%', "%%");
  return {"gs",
          {"-sDEVICE=pdfwrite", "-dNOPAUSE", "-dNOCACHE", "-dBATCH", "-sOutputFile=" + escaped, input}};
}

int RunPrintJob(const QStringList& arguments, platform::Notifier& notifier,
                const SelectionFormFactory& createSelectionForm) {
  log::separator();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  setUpLogging();

  const std::string dataFolder = support::Get_APPDATAFolderPath();
  const std::string settingsFileName = support::OptionsSettingsFileName();
  // A settings file that cannot be read (a folder in its place, binary
  // bytes) leaves every setting at its default; the print job goes on.
  std::string settingsError;
  const auto settingsText = settings::ReadSettingsText(settingsFileName, &settingsError);
  if (!settingsText) log::error("Settings file not read: " + settingsError + "; defaults are used");
  const auto ini = settings::IniFile::parse(settingsText.value_or(""));
  if (profileInteger(ini, "DebugOptions", "Quillharbor", 0) == 1) log::enable(true);
  log::separator();

  int printModeAnswer = platform::Notifier::kYes;
  if (ini.value("DicomOptions", "DOCBCombineFiles_Checked").value_or("f") == "TRUE" && arguments.size() == 1) {
    printModeAnswer = notifier.askYesNo("Select printingmode", "Continue to select patient ?", kQuestionTimeoutMs);
  }

  const JobFiles files = jobFiles(dataFolder);
  const auto conversionFailure = convert(files);
  QGuiApplication::restoreOverrideCursor();

  if (conversionFailure) {
    notifier.show(platform::Notifier::Kind::Error, support::kProductName, *conversionFailure);
    support::SetExitCode(1);
  } else if (printModeAnswer == platform::Notifier::kYes) {
    runSelectionForm(arguments, files, notifier, createSelectionForm);
  } else {
    support::SetExitCode(1);
    removePdf(files);
  }

  removePdf(files);
  log::integer("ExitCode", support::ExitCode());
  log::message("Exit Quillharbor.exe");
  support::ClearDataFolderCache();
  return support::ExitCode();
}

}  // namespace qh::shell
