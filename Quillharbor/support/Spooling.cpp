#include "Spooling.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include <QProcess>
#include <QString>

#include "AppFolders.h"
#include "DataSetBuilding.h"
#include "Elements.h"
#include "Sending.h"
#include "platform/Environment.h"
#include "platform/FileLock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::support {

namespace fs = std::filesystem;

namespace {

std::string oneLine(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return value;
}

// Writes a file under a temporary name and renames it, so that a reader
// never sees half of it. Readable by the user only: it holds patient data.
bool writeFileAtomically(const fs::path& path, const std::string& content, std::string* error) {
  const fs::path temp = path.string() + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && platform::writeAll(fd, content) && ::fsync(fd) == 0;
  if (fd >= 0) ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    if (error) *error = path.string() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
  }
  return ok;
}

// Saves the data set as a DICOM file, first under a temporary name.
bool saveDataSet(toolkit::TDcmDataSet& dataSet, const fs::path& path, std::string* error) {
  const fs::path temp = path.string() + ".part";
  const auto condition = toolkit::TDcmFileFormat(dataSet).SaveFile(temp.string());
  if (condition.Bad()) {
    if (error) *error = condition.Text();
    ::unlink(temp.c_str());
    return false;
  }
  ::chmod(temp.c_str(), 0600);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = path.string() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool anySpoolFile(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".dcm" && !it->is_directory(ec)) return true;
  }
  return false;
}

std::string nowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string destinationText(const TSendParameters& d) {
  return "Host=" + oneLine(d.StoragePacsHost) + "\nPort=" + oneLine(d.StoragePacsPort) +
         "\nCalledAET=" + oneLine(d.StoragePacsAet) + "\nCallingAET=" + oneLine(d.CallingAET) +
         "\nTimeOut=" + oneLine(d.TimeOut) + "\n";
}

// A program started from a folder that others may write to must be one that
// only its owner (this user or the system) can have put there.
bool trustworthyProgram(const std::string& file, std::string& why) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    why = "not a program";
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    why = "owned by another user";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = "writable by other users";
    return false;
  }
  return true;
}

}  // namespace

std::string SpoolFolder() { return Get_APPDATAFolderPath() + "/Quillharbor/Spool/"; }
std::string FailedFolder() { return Get_APPDATAFolderPath() + "/Quillharbor/Failed/"; }
std::string SpoolerFileName() { return Get_APPDATAFolderPath() + "/Quillharbor/Kestrelrun"; }

std::string SpoolerLockFile() {
  return SpoolFolder() + ".Kestrelrun." + std::to_string(::geteuid()) + ".lock";
}

bool SpoolerRuns() {
  auto lock = platform::FileLock::onLockFile(SpoolerLockFile());
  // The spooler holds its lock for as long as it may still look at the folder.
  return !lock.tryLock();
}

int TransferSyntaxIdFor(COMPRESSION compression) {
  return compression == COMPRESSION_RLE ? toolkit::kXferRleLossless : toolkit::kXferImplicitLittleEndian;
}

std::string DestinationFileFor(const std::string& spoolFile) {
  return fs::path(spoolFile).replace_extension(".dest").string();
}

bool WriteDestination(const std::string& spoolFile, const TSendParameters& destination) {
  std::string error;
  if (!writeFileAtomically(DestinationFileFor(spoolFile), destinationText(destination), &error)) {
    log::error("Destination not written: " + error);
    return false;
  }
  return true;
}

std::optional<TSendParameters> ReadDestination(const std::string& spoolFile) {
  std::ifstream in(DestinationFileFor(spoolFile));
  if (!in) return std::nullopt;
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const char* key : {"Host", "Port", "CalledAET", "CallingAET", "TimeOut"}) {
    if (!values.count(key)) return std::nullopt;
  }
  TSendParameters d;
  d.StoragePacsHost = values["Host"];
  d.StoragePacsPort = values["Port"];
  d.StoragePacsAet = values["CalledAET"];
  d.CallingAET = values["CallingAET"];
  d.TimeOut = values["TimeOut"];
  return d;
}

bool ProcessOfflineMode(toolkit::TDcmDataSet& dataSet, const TSendParameters& destination, std::string* spoolFile) {
  log::LogMethod method("ProcessOfflineMode");
  GetRegistryParameter("BufferFolder");
  const std::string folder = SpoolFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!anySpoolFile(folder)) {
    log::message("Spooler started");
    log::text("Spool folder", folder);
    platform::notifier().show(platform::Notifier::Kind::Warning, "Warning",
                              "PACS unavailable.\n\rPress Ok to start spooling.\n\r");
  }
  const std::string file = folder + GetStringElement(dataSet, 0x0008, 0x0018) + ".dcm";
  log::text("Filename", file);
  std::string error;
  const bool saved = WriteDestination(file, destination) && saveDataSet(dataSet, file, &error);
  if (!saved) {
    if (error.empty()) error = "the destination could not be recorded in " + folder;
    log::text("Error storing spool file", error);
    ::unlink(DestinationFileFor(file).c_str());
    platform::notifier().show(platform::Notifier::Kind::Warning, "Warning", "Error storing spool file :" + error);
  } else {
    log::text("Spool file", "Normal");
    if (spoolFile) *spoolFile = file;
  }
  if (!SpoolerRuns()) StartSpoolerAsUser(SpoolerFileName());
  return saved;
}

bool KeepFailedObject(toolkit::TDcmDataSet& dataSet, const TSendParameters& destination, const std::string& reason,
                      std::string* keptFile) {
  log::LogMethod method("KeepFailedObject");
  const std::string folder = FailedFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string uid = GetStringElement(dataSet, 0x0008, 0x0018);
  const std::string file = folder + uid + ".dcm";
  std::string error;
  const bool saved = saveDataSet(dataSet, file, &error) &&
                     writeFileAtomically(folder + uid + ".txt",
                                         nowText() + " not stored: " + reason + "\n" + destinationText(destination),
                                         &error);
  if (!saved) {
    log::text("Error keeping failed object", error);
    platform::notifier().show(platform::Notifier::Kind::Warning, "Warning", "Error storing spool file :" + error);
    return false;
  }
  if (keptFile) *keptFile = file;
  return true;
}

bool MoveToFailed(const std::string& spoolFile, const std::string& reason) {
  log::LogMethod method("MoveToFailed");
  const std::string folder = FailedFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path target = fs::path(folder) / fs::path(spoolFile).filename();
  std::ifstream destination(DestinationFileFor(spoolFile));
  const std::string recorded((std::istreambuf_iterator<char>(destination)), std::istreambuf_iterator<char>());
  std::string error;
  if (!writeFileAtomically(fs::path(target).replace_extension(".txt"),
                           nowText() + " not stored: " + reason + "\n" + recorded, &error) ||
      ::rename(spoolFile.c_str(), target.c_str()) != 0) {
    log::error("Spool file " + spoolFile + " not moved to " + folder + ": " + (error.empty() ? std::strerror(errno) : error));
    return false;
  }
  ::unlink(DestinationFileFor(spoolFile).c_str());
  log::text("Kept", target.string());
  return true;
}

bool PrepareHeader(TSendParameters params) {
  log::LogMethod method("PrepareHeader");
  log::text("SOPClassUID", kSecondaryCaptureImageStorage);
  log::text("StoragePacsHost", params.StoragePacsHost);
  const int xfer = TransferSyntaxIdFor(params.Compression);
  std::unique_ptr<toolkit::TDcmDataSet> dataSet;
  log::text("SopInstanceUID", "");
  std::string error;
  CreateFillDataSet(xfer, params.InformationModel, dataSet, kSecondaryCaptureImageStorage, "",
                    params.DataSetParameters, &error);
  log::text("SopInstanceUID", "");
  if (!params.SourceFile.empty()) PutAnsiElement(*dataSet, 0x0033, 0x0033, params.SourceFile);
  PutAnsiElement(*dataSet, 0x0033, 0x0034, params.StoragePacsHost);
  PutAnsiElement(*dataSet, 0x0033, 0x0035, params.StoragePacsPort);
  PutAnsiElement(*dataSet, 0x0033, 0x0036, params.StoragePacsAet);
  PutAnsiElement(*dataSet, 0x0033, 0x0037, params.TimeOut);
  PutAnsiElement(*dataSet, 0x0033, 0x0038, params.CallingAET);

  bool result = true;
  if (xfer != 0) {
    result = CheckResult(dataSet->ChooseRepresentation(xfer));
    if (result) result = dataSet->CanWriteXfer(xfer, toolkit::kXferUnknown);
  }
  const std::string file = params.DataSetParameters.PDFFile + ".hdr";
  log::text("Filename", file);
  const auto condition = toolkit::TDcmFileFormat(*dataSet).SaveFile(file);
  if (condition.Bad()) {
    platform::notifier().show(platform::Notifier::Kind::Warning, "Warning",
                              "Error storing spool file :" + condition.Text());
  }
  log::text("Header file", condition.Text());
  return result;
}

void StartSpoolerAsUser(const std::string& fileName) {
  log::LogMethod method("StartSpoolerAsUser");
  std::string program = fileName;
  std::string why;
  if (!trustworthyProgram(program, why)) {
    // An installation without the spooler in the data folder runs the one
    // installed beside this program.
    const std::string beside = (fs::path(platform::ownExecutablePath()).parent_path() / "Kestrelrun").string();
    log::warning("Spooler " + program + " not started (" + why + "); trying " + beside);
    program = beside;
    if (!trustworthyProgram(program, why)) {
      log::error("Spooler " + program + " not started: " + why);
      return;
    }
  }
  // The spooler outlives us: it must not hold on to our terminal or pipes.
  QProcess spooler;
  spooler.setProgram(QString::fromStdString(program));
  spooler.setStandardInputFile(QProcess::nullDevice());
  spooler.setStandardOutputFile(QProcess::nullDevice());
  spooler.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!spooler.startDetached(&pid)) {
    log::error("Spooler " + program + " could not be started");
    return;
  }
  log::integer("Spooler process", pid);
}

}  // namespace qh::support
