#include "Spooling.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include "AppFolders.h"
#include "DataSetBuilding.h"
#include "Elements.h"
#include "Said.h"
#include "Sending.h"
#include "Uid.h"
#include "platform/BuildInfo.h"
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

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// The folder, made private to the user; the reason when that cannot be.
bool privateFolder(const std::string& folder, std::string* error) {
  std::string why;
  if (Get_APPDATAFolderPath().empty()) {
    if (error) *error = "the user has no data folder (neither XDG_DATA_HOME nor HOME is set)";
    return false;
  }
  if (platform::makePrivateFolder(fs::path(folder).parent_path().parent_path(), &why) &&
      platform::makePrivateFolder(fs::path(folder).parent_path(), &why)) {
    return true;
  }
  if (error) *error = why;
  return false;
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

// Only a destination reached over TLS says so; the files of every other
// stay as they always were.
std::string tlsText(const toolkit::TTlsParameters& t) {
  if (!t.Enabled) return {};
  return "TLS=1\nTLSProfile=" + oneLine(t.Profile) + "\nCAFile=" + oneLine(t.CAFile) + "\nCAFolder=" +
         oneLine(t.CAFolder) + "\nVerifyPeer=" + (t.VerifyPeer ? "1" : "0") +
         "\nVerifyHostName=" + (t.VerifyHostName ? "1" : "0") + "\nCertificateFile=" + oneLine(t.CertificateFile) +
         "\nKeyFile=" + oneLine(t.KeyFile) + "\nKeyPasswordFile=" + oneLine(t.KeyPasswordFile) + "\n";
}

std::string destinationText(const TSendParameters& d) {
  return "Host=" + oneLine(d.StoragePacsHost) + "\nPort=" + oneLine(d.StoragePacsPort) +
         "\nCalledAET=" + oneLine(d.StoragePacsAet) + "\nCallingAET=" + oneLine(d.CallingAET) +
         "\nTimeOut=" + oneLine(d.TimeOut) + "\n" + tlsText(d.Tls);
}

// Reads a small file of this user's; nothing when it is not one.
std::optional<std::string> readOwnFile(const std::string& file, std::string* error) {
  const int fd = platform::openOwnFile(file, O_RDONLY, error);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() < 65536) content.append(buffer, n);
  const int err = errno;
  ::close(fd);
  if (n < 0) {
    if (error) *error = file + ": " + std::strerror(err);
    return std::nullopt;
  }
  return content;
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

SpoolerState GetSpoolerState(std::string* error) {
  std::string why;
  if (!privateFolder(SpoolFolder(), &why)) {
    if (error) *error = why;
    return SpoolerState::Broken;
  }
  auto lock = platform::FileLock::onOwnLockFile(SpoolerLockFile());
  // The spooler holds its lock for as long as it may still look at the folder.
  if (lock.tryLock()) return SpoolerState::Idle;
  if (lock.error().empty()) return SpoolerState::Runs;
  if (error) *error = lock.error();
  return SpoolerState::Broken;
}

bool SpoolerRuns() { return GetSpoolerState() == SpoolerState::Runs; }

void WakeSpooler() {
  // Without a running spooler nobody listens; the folder is not created for it.
  if (!fs::is_directory(SpoolFolder()) || !SpoolerRuns()) return;
  const std::string wake = SpoolFolder() + ".wake";
  const int fd = ::open(wake.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    log::warning(errnoText("The spooler could not be woken through " + wake));
    return;
  }
  ::futimens(fd, nullptr);
  ::close(fd);
  log::message("Spooler woken");
}

int TransferSyntaxIdFor(COMPRESSION compression) {
  return compression == COMPRESSION_RLE ? toolkit::kXferRleLossless : toolkit::kXferImplicitLittleEndian;
}

std::string DestinationFileFor(const std::string& spoolFile) {
  return fs::path(spoolFile).replace_extension(".dest").string();
}

bool WriteDestination(const std::string& spoolFile, const TSendParameters& destination, std::string* error) {
  std::string why;
  if (!platform::writeFileDurably(DestinationFileFor(spoolFile), destinationText(destination), &why)) {
    log::error("Destination not written: " + why);
    if (error) *error = why;
    return false;
  }
  return true;
}

void AnnounceSpooling() {
  log::message("Spooler started");
  platform::notifier().show(
      platform::Notifier::Kind::Warning, Said("Report", QT_TRANSLATE_NOOP("Report", "Warning")),
      Said("Report", QT_TRANSLATE_NOOP("Report", "PACS unavailable.\n\rPress Ok to start spooling.\n\r")));
}

std::optional<TSendParameters> ReadDestination(const std::string& spoolFile, std::string* error) {
  const auto content = readOwnFile(DestinationFileFor(spoolFile), error);
  if (!content) return std::nullopt;
  std::map<std::string, std::string> values;
  std::istringstream in(*content);
  std::string line;
  while (std::getline(in, line)) {
    // A file edited by hand may carry CR LF line ends; the values are the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const char* key : {"Host", "Port", "CalledAET", "CallingAET", "TimeOut"}) {
    if (!values.count(key)) {
      if (error) *error = "the recorded destination has no " + std::string(key);
      return std::nullopt;
    }
  }
  TSendParameters d;
  d.StoragePacsHost = values["Host"];
  d.StoragePacsPort = values["Port"];
  d.StoragePacsAet = values["CalledAET"];
  d.CallingAET = values["CallingAET"];
  d.TimeOut = values["TimeOut"];
  // What was meant to go over TLS never goes in the clear: a TLS line that
  // does not say plainly yes or no makes the file unusable, and so do TLS
  // values whose TLS line is gone (they are always written together).
  const bool tlsValues = std::any_of(values.begin(), values.end(), [](const auto& value) {
    static const std::set<std::string> keys {"TLSProfile", "CAFile", "CAFolder", "VerifyPeer", "VerifyHostName",
                                             "CertificateFile", "KeyFile", "KeyPasswordFile"};
    return keys.count(value.first) > 0;
  });
  if (tlsValues && !values.count("TLS")) {
    if (error) *error = "the recorded destination's TLS values cannot be read";
    return std::nullopt;
  }
  if (values.count("TLS")) {
    const auto flag = [&values](const char* key, bool fallback) -> std::optional<bool> {
      const auto v = values.find(key);
      if (v == values.end()) return fallback;
      if (v->second == "1") return true;
      if (v->second == "0") return false;
      return std::nullopt;
    };
    const auto enabled = flag("TLS", false);
    const auto verifyPeer = flag("VerifyPeer", true);
    const auto verifyHost = flag("VerifyHostName", true);
    if (!enabled || !verifyPeer || !verifyHost) {
      if (error) *error = "the recorded destination's TLS values cannot be read";
      return std::nullopt;
    }
    toolkit::TTlsParameters& t = d.Tls;
    t.Enabled = *enabled;
    t.VerifyPeer = *verifyPeer;
    t.VerifyHostName = *verifyHost;
    if (values.count("TLSProfile")) t.Profile = values["TLSProfile"];
    t.CAFile = values["CAFile"];
    t.CAFolder = values["CAFolder"];
    t.CertificateFile = values["CertificateFile"];
    t.KeyFile = values["KeyFile"];
    t.KeyPasswordFile = values["KeyPasswordFile"];
  }
  if (const std::string problem = DestinationProblem(d); !problem.empty()) {
    if (error) *error = "the recorded destination cannot be used: " + problem;
    return std::nullopt;
  }
  return d;
}

bool SaveDataSetDurably(toolkit::TDcmDataSet& dataSet, const std::string& file, std::string* error) {
  const fs::path temp = platform::temporaryNameFor(file);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = errnoText(temp.string());
    return false;
  }
  const auto saved = toolkit::TDcmFileFormat(dataSet).SaveToDescriptor(fd);
  std::string why = saved.Bad() ? file + ": " + saved.Text() : std::string();
  if (why.empty() && ::fsync(fd) != 0) why = errnoText(file);
  if (::close(fd) != 0 && why.empty()) why = errnoText(file);
  if (why.empty() && ::rename(temp.c_str(), file.c_str()) != 0) why = errnoText(file);
  if (!why.empty()) {
    ::unlink(temp.c_str());
    if (error) *error = why;
    return false;
  }
  if (!platform::syncFolder(fs::path(file).parent_path())) {
    // Not known to be on the disk: withdrawn, so that the caller's fallback
    // is the only copy and no half-recorded file stays behind.
    if (error) *error = errnoText(fs::path(file).parent_path().string());
    ::unlink(file.c_str());
    return false;
  }
  return true;
}

SpoolResult ProcessOfflineMode(toolkit::TDcmDataSet& dataSet, const TSendParameters& destination, bool announce) {
  log::LogMethod method("ProcessOfflineMode");
  GetRegistryParameter("BufferFolder");
  SpoolResult result;
  const std::string folder = SpoolFolder();
  const std::string uid = GetStringElement(dataSet, 0x0008, 0x0018);
  const std::string file = folder + uid + ".dcm";
  log::text("Filename", file);
  std::string error;
  bool firstSpoolFile = false;
  bool saved = false;
  if (uid.empty()) {
    error = "the object has no SOP Instance UID";
  } else if (privateFolder(folder, &error)) {
    firstSpoolFile = !anySpoolFile(folder);
    // The destination first: the spooler takes only a ".dcm" that has one.
    saved = WriteDestination(file, destination, &error) && SaveDataSetDurably(dataSet, file, &error);
    if (!saved) ::unlink(DestinationFileFor(file).c_str());
  }
  if (saved) {
    log::text("Spool file", "Normal");
    result.where = SpoolResult::Where::Spool;
    result.file = file;
    result.firstSpoolFile = firstSpoolFile;
    if (announce && firstSpoolFile) {
      log::text("Spool folder", folder);
      AnnounceSpooling();
    }
    std::string spoolerError;
    switch (GetSpoolerState(&spoolerError)) {
      case SpoolerState::Idle: StartSpoolerAsUser(SpoolerFileName()); break;
      case SpoolerState::Runs: break;
      case SpoolerState::Broken:
        log::error("No spooler can run: " + spoolerError);
        result.spoolerError = spoolerError;
        break;
    }
    return result;
  }

  // No message box per object here: a box that waits for the user before the
  // object is written anywhere would lose it with a session that ends.
  log::text("Error storing spool file", error);
  result.error = error;
  std::string kept;
  std::string keptError;
  if (KeepFailedObject(dataSet, destination, "it could not be spooled: " + error, &kept, &keptError)) {
    result.where = SpoolResult::Where::Failed;
    result.file = kept;
  } else {
    result.error += "; " + keptError;
  }
  return result;
}

bool KeepFailedObject(toolkit::TDcmDataSet& dataSet, const TSendParameters& destination, const std::string& reason,
                      std::string* keptFile, std::string* error) {
  log::LogMethod method("KeepFailedObject");
  const std::string folder = FailedFolder();
  std::string uid = GetStringElement(dataSet, 0x0008, 0x0018);
  if (uid.empty()) uid = GenerateUID("");
  const std::string file = folder + uid + ".dcm";
  std::string why;
  const bool saved = privateFolder(folder, &why) && SaveDataSetDurably(dataSet, file, &why) &&
                     platform::writeFileDurably(folder + uid + ".txt",
                                                nowText() + " not stored: " + reason + "\n" + destinationText(destination),
                                                &why);
  if (!saved) {
    log::text("Error keeping failed object", why);
    if (error) *error = why;
    return false;
  }
  log::text("Kept", file);
  if (keptFile) *keptFile = file;
  return true;
}

bool KeepFailedDocument(const std::string& document, const std::string& reason, std::string* keptFile,
                        std::string* error) {
  log::LogMethod method("KeepFailedDocument");
  const std::string folder = FailedFolder();
  const std::string name = fs::path(document).stem().string() + "-" + GenerateUID("") + ".pdf";
  std::string why;
  bool saved = privateFolder(folder, &why);
  if (saved) {
    std::ifstream in(document, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      why = document + ": cannot be read";
      saved = false;
    } else {
      saved = platform::writeFileDurably(folder + name, bytes, &why) &&
              platform::writeFileDurably(folder + name + ".txt", nowText() + " not stored: " + reason + "\n", &why);
    }
  }
  if (!saved) {
    log::text("Error keeping failed document", why);
    if (error) *error = why;
    return false;
  }
  log::text("Kept", folder + name);
  if (keptFile) *keptFile = folder + name;
  return true;
}

bool MoveToFailed(const std::string& spoolFile, const std::string& reason) {
  log::LogMethod method("MoveToFailed");
  const std::string folder = FailedFolder();
  const fs::path target = fs::path(folder) / fs::path(spoolFile).filename();
  std::string recorded;
  if (platform::isOwnFile(DestinationFileFor(spoolFile), nullptr)) {
    recorded = readOwnFile(DestinationFileFor(spoolFile), nullptr).value_or("");
  }
  std::string error;
  if (!privateFolder(folder, &error) ||
      !platform::writeFileDurably(fs::path(target).replace_extension(".txt"),
                                  nowText() + " not stored: " + reason + "\n" + recorded, &error)) {
    log::error("Spool file " + spoolFile + " not moved to " + folder + ": " + error);
    return false;
  }
  if (::rename(spoolFile.c_str(), target.c_str()) != 0) {
    log::error(errnoText("Spool file " + spoolFile + " not moved to " + folder));
    return false;
  }
  if (!platform::syncFolder(folder) || !platform::syncFolder(fs::path(spoolFile).parent_path())) {
    log::warning(errnoText("Folders not flushed after moving " + spoolFile));
  }
  if (!recorded.empty()) ::unlink(DestinationFileFor(spoolFile).c_str());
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
  error.clear();
  if (!SaveDataSetDurably(*dataSet, file, &error)) {
    platform::notifier().show(platform::Notifier::Kind::Warning, Said("Report", QT_TRANSLATE_NOOP("Report", "Warning")),
                              Said("Report", QT_TRANSLATE_NOOP("Report", "Error storing spool file :%1"), {error}));
  }
  log::text("Header file", error.empty() ? "Normal" : error);
  return result;
}

bool StartSpoolerAsUser(const std::string& fileName, std::string* error) {
  log::LogMethod method("StartSpoolerAsUser");
  // An installation without the spooler in the data folder runs the one the
  // package installed in the program folder (or, installed by hand, in the
  // common folder), else the one beside this program (a build folder; a
  // tool in the PATH has none beside it).
  const std::string candidates[] = {
      fileName,
      std::string(build::kProgramFolder) + "/Kestrelrun",
      uGetCOMMON_APPDATAFolderPath() + "/Quillharbor/Kestrelrun",
      (fs::path(platform::ownExecutablePath()).parent_path() / "Kestrelrun").string(),
  };
  std::string program;
  std::string reasons;
  for (const auto& candidate : candidates) {
    std::string why;
    if (trustworthyProgram(candidate, why)) {
      program = candidate;
      break;
    }
    log::warning("Spooler " + candidate + " not started: " + why);
    reasons += (reasons.empty() ? "" : "; ") + candidate + ": " + why;
  }
  if (program.empty()) {
    log::error("No spooler can be started: " + reasons);
    if (error) *error = "the spooler cannot be started (" + reasons + ")";
    return false;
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
    if (error) *error = "the spooler " + program + " could not be started";
    return false;
  }
  log::integer("Spooler process", pid);
  return true;
}

}  // namespace qh::support
