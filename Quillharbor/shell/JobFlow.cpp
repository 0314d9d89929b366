#include "JobFlow.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QLineEdit>
#include <QPdfDocument>
#include <QSessionManager>
#include <QSocketNotifier>

#include "ConverterRunner.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "settings/IniFile.h"
#include "settings/SettingsText.h"
#include "support/AppFolders.h"
#include "support/DocumentSending.h"
#include "support/ExitCode.h"
#include "support/Said.h"
#include "support/SpoolWaiting.h"
#include "support/Spooling.h"
#include "platform/Files.h"

namespace qh::shell {

namespace fs = std::filesystem;

namespace {

// The job's messages in the language of the windows.
std::string said(const char* text, const std::vector<std::string>& values = {}) {
  return support::Said("Job", text, values);
}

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

struct Conversion {
  std::optional<std::string> failure;  // why the converter could not be started
  QByteArray output;                   // what it wrote
  int exitCode = 0;
};

Conversion convert(const JobFiles& files) {
  const ConverterCommand command = ConverterCommandFor(files.xpsFileName, files.pdfFileName);
  Conversion result;
  ConverterRunner runner;
  runner.setCommand(command.program, command.arguments);
  log::text("Commandline", runner.commandLine().toStdString());
  if (runner.start()) {
    while (runner.isRunning()) {
      runner.waitForFinished(kPollMs);
      QCoreApplication::processEvents();
    }
    result.output = runner.output();
    result.exitCode = runner.exitCode();
    log::integer("Converter exit code", result.exitCode);
    if (!result.output.isEmpty()) log::text("Converter output", result.output.right(2000).toStdString());
  } else {
    log::error("Converter not started: " + runner.errorText().toStdString());
    result.failure =
        said(QT_TRANSLATE_NOOP("Job", "The print file could not be converted to PDF.\n\nCommand: %1\nReason: %2"),
             {runner.commandLine().toStdString(), runner.errorText().toStdString()});
  }
  return result;
}

// Why the converted document cannot be shown or stored, or nothing.
std::optional<std::string> unreadablePdf(const JobFiles& files, int exitCode) {
  if (exitCode != 0) {
    return said(QT_TRANSLATE_NOOP("Job", "the converter ended with status %1"), {std::to_string(exitCode)});
  }
  if (!fs::exists(files.pdfFileName)) return said(QT_TRANSLATE_NOOP("Job", "the converter wrote no PDF"));
  QPdfDocument document;
  if (document.load(QString::fromStdString(files.pdfFileName)) != QPdfDocument::Error::None) {
    return said(QT_TRANSLATE_NOOP("Job", "the converter's PDF cannot be opened"));
  }
  if (document.pageCount() < 1) return said(QT_TRANSLATE_NOOP("Job", "the converter's PDF has no page"));
  return std::nullopt;
}

QByteArray lastLines(const QByteArray& output, int count) {
  QList<QByteArray> lines = output.trimmed().split('\n');
  if (lines.size() > count) lines = lines.mid(lines.size() - count);
  return lines.join('\n');
}

// Keeps a copy of `source` in the user's Failed folder under a name of its
// own ("<stem>-<time>[-n]<extension>", 0600), with `reason` in a ".txt"
// beside it; both are on disk before anybody is told. Returns where it is,
// or why it could not be kept.
std::string keepInFailedFolder(const std::string& source, const std::string& stem, const std::string& extension,
                               const std::string& reason, bool* kept) {
  *kept = false;
  const std::string folder = support::FailedFolder();
  std::string error;
  if (!platform::makePrivateFolder(folder, &error)) {
    return said(QT_TRANSLATE_NOOP("Job", "it could not be kept: %1"), {error});
  }
  const std::string stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz").toStdString();
  std::string target;
  for (int n = 0; n < 1000; ++n) {
    target = folder + stem + "-" + stamp + (n ? "-" + std::to_string(n) : "") + extension;
    if (!fs::exists(target) && !fs::exists(target + ".txt")) break;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    return said(QT_TRANSLATE_NOOP("Job", "it could not be kept: %1 cannot be opened (%2)"),
                {source, std::strerror(errno)});
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    return said(QT_TRANSLATE_NOOP("Job", "it could not be kept: %1 cannot be read"), {source});
  }
  if (!platform::writeFileDurably(target, bytes, &error) || !platform::writeFileDurably(target + ".txt", reason, &error)) {
    return said(QT_TRANSLATE_NOOP("Job", "it could not be kept: %1"), {error});
  }
  *kept = true;
  log::text("Kept in the Failed folder", target);
  return target;
}

// The print file is the only copy of a job the converter could not read: it
// goes into the user's Failed folder, with the reason beside it, instead of
// being deleted.
std::string keepPrintFile(const JobFiles& files, const std::string& reason, const QByteArray& output, bool* kept) {
  const std::string text = said(
      QT_TRANSLATE_NOOP("Job", "The printed document could not be read: %1.\nConverter output (last lines):\n%2\n"),
      {reason, lastLines(output, 20).toStdString()});
  return keepInFailedFolder(files.xpsFileName, "QuillharborPort", ".xps", text, kept);
}

// The end of the desktop session while the window is open: SIGTERM (from
// logind or the session manager) and the session manager's request to save.
// A signal handler may only write(), so SIGTERM reaches the event loop
// through a pipe.
class SessionEndWatcher {
 public:
  explicit SessionEndWatcher(std::function<void(const std::string&)> onEnd) : onEnd_(std::move(onEnd)) {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      log::error(std::string("No SIGTERM pipe: ") + std::strerror(errno));
      fds_[0] = fds_[1] = -1;
    } else {
      writeEnd_ = fds_[1];
      notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char drained[16];
        while (::read(fds_[0], drained, sizeof drained) > 0) {
        }
        onEnd_(said(QT_TRANSLATE_NOOP("Job", "the program was asked to end (SIGTERM)")));
      });
      struct sigaction action {};
      action.sa_handler = &SessionEndWatcher::onSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      installed_ = ::sigaction(SIGTERM, &action, &previous_) == 0;
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      commitConnection_ = QObject::connect(app, &QGuiApplication::commitDataRequest, [this](QSessionManager&) {
        onEnd_(said(QT_TRANSLATE_NOOP("Job", "the desktop session ended")));
      });
    }
  }
  ~SessionEndWatcher() {
    QObject::disconnect(commitConnection_);
    if (installed_) ::sigaction(SIGTERM, &previous_, nullptr);
    writeEnd_ = -1;
    notifier_.reset();
    for (const int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  SessionEndWatcher(const SessionEndWatcher&) = delete;
  SessionEndWatcher& operator=(const SessionEndWatcher&) = delete;

 private:
  static void onSignal(int) {
    const int saved = errno;
    if (writeEnd_ >= 0) {
      [[maybe_unused]] const auto written = ::write(writeEnd_, "T", 1);
    }
    errno = saved;
  }

  static inline volatile sig_atomic_t writeEnd_ = -1;
  std::function<void(const std::string&)> onEnd_;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_ {};
  bool installed_ = false;
  QMetaObject::Connection commitConnection_;
};

void runSelectionForm(const QStringList& arguments, const JobFiles& files, platform::Notifier& notifier,
                      const SelectionFormFactory& createSelectionForm, const std::string& documentProblem) {
  std::unique_ptr<QWidget> form = createSelectionForm ? createSelectionForm() : nullptr;
  auto* edit = form ? form->findChild<QLineEdit*>("Edit1") : nullptr;
  if (edit == nullptr) {
    support::SetExitCode(1);
    log::error("No selection form");
    notifier.show(
        platform::Notifier::Kind::Error, support::kProductName,
        said(QT_TRANSLATE_NOOP(
            "Job", "The patient selection form is not available in this installation; the document was not stored.")));
    return;
  }
  log::integer("paramcount", arguments.size());
  log::text("Pdffilename", files.pdfFileName);
  // Named before the form shows, so that it loads the document when shown.
  edit->setText(QString::fromStdString(files.pdfFileName));
  if (!documentProblem.empty()) {
    QMetaObject::invokeMethod(form.get(), "documentNotReadable", Q_ARG(QString, QString::fromStdString(documentProblem)));
  }
  // The session may end before the user has decided: the document is kept
  // where an unreadable print file goes, then the window closes as usual.
  bool sessionOver = false;
  QWidget* window = form.get();
  const SessionEndWatcher watcher([&](const std::string& why) {
    if (sessionOver) return;
    sessionOver = true;
    log::text("Session end", why);
    // A document being stored is not "not stored": the window finishes it
    // and keeps it itself when the archive, the spool and Failed all fail.
    bool storing = false;
    QMetaObject::invokeMethod(window, "isStoring", Qt::DirectConnection, Q_RETURN_ARG(bool, storing));
    if (storing) {
      log::text("Session end", "the document is being stored; the window closes when it is");
    } else if (fs::exists(files.pdfFileName)) {
      bool kept = false;
      const std::string where = keepInFailedFolder(
          files.pdfFileName, support::kProductName, ".pdf",
          said(QT_TRANSLATE_NOOP("Job",
                                 "The printed document was not stored: %1 while the selection window was open.\n"),
               {why}),
          &kept);
      if (!kept) log::error("Document not kept at the session's end: " + where);
    }
    if (!QMetaObject::invokeMethod(window, "sessionEnded")) window->close();
    // A box that is open would keep the program running into a dead session.
    QCoreApplication::quit();
  });
  form->show();
  form->raise();
  form->activateWindow();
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

  // What a spooler that ended with an earlier session left behind goes out
  // now, not only when the archive is away again during some later print.
  std::string spoolerError;
  if (support::StartSpoolerForWaitingFiles(&spoolerError) == support::SpoolerStart::CannotRun) {
    log::error("Waiting spool files cannot be sent: " + spoolerError);
  }

  int printModeAnswer = platform::Notifier::kYes;
  if (ini.value("DicomOptions", "DOCBCombineFiles_Checked").value_or("f") == "TRUE" && arguments.size() == 1) {
    printModeAnswer =
        notifier.askYesNo(said(QT_TRANSLATE_NOOP("Job", "Select printingmode")),
                          said(QT_TRANSLATE_NOOP("Job", "Continue to select patient ?")), kQuestionTimeoutMs);
  }

  const JobFiles files = jobFiles(dataFolder);
  const Conversion conversion = convert(files);
  const auto& conversionFailure = conversion.failure;
  std::string documentProblem;
  bool printFileNeeded = false;  // unreadable and not kept elsewhere: the only copy stays
  if (!conversionFailure) {
    if (const auto why = unreadablePdf(files, conversion.exitCode)) {
      bool kept = false;
      const std::string where = keepPrintFile(files, *why, conversion.output, &kept);
      documentProblem =
          kept ? said(QT_TRANSLATE_NOOP("Job", "The printed document could not be read (%1). It was kept in %2."),
                      {*why, where})
               : said(QT_TRANSLATE_NOOP("Job", "The printed document could not be read (%1); %2."), {*why, where});
      log::error(documentProblem);
      printFileNeeded = !kept;
    }
  }
  if (!printFileNeeded && fs::exists(files.xpsFileName)) {
    std::error_code ec;
    log::boolean("return value delete", fs::remove(files.xpsFileName, ec));
  }
  QGuiApplication::restoreOverrideCursor();

  if (conversionFailure) {
    notifier.show(platform::Notifier::Kind::Error, support::kProductName, *conversionFailure);
    support::SetExitCode(1);
  } else if (printModeAnswer == platform::Notifier::kYes) {
    runSelectionForm(arguments, files, notifier, createSelectionForm, documentProblem);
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
