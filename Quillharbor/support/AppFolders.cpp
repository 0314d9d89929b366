/*
 * Works out where the program keeps its files and reports what the system says about its
 * surroundings, most routines logging their entry and exit under their own name. The user's data
 * folder is looked up once through the platform layer and kept in a process-wide cache until
 * ClearDataFolderCache empties it; Get_APPDATAFolderPath fills that cache and makes sure the
 * private Quillharbor/Config folders exist beneath it. Settings file names are a data folder plus
 * a fixed tail, and the options file prefers the machine-wide one whenever it exists. The
 * remaining routines pass platform answers through with logging.
 */
#include "AppFolders.h"

#include <cctype>
#include <filesystem>

#include "platform/BuildInfo.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Processes.h"
#include "platform/SiteConfig.h"

namespace qh::support {

namespace fs = std::filesystem;

namespace {

// Empty means no folder chosen yet; a failed lookup also leaves it empty, so the next call looks
// again.
std::string DataFolderCache;

constexpr const char* kSettingsTail = "/Quillharbor/Config/Quillharbor.ini";

// Strips every leading and trailing byte up to and including the space, so tabs, CR and LF go too;
// the unsigned cast keeps bytes from 0x80 as text, e.g. " \tapp\r\n" becomes "app".
std::string trimBlanksAndControls(const std::string& s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return s.substr(first, last - first);
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// Plain concatenation: the tail begins with "/", so dataFolder must not end in a separator.
std::string SettingsFileNameFor(const std::string& dataFolder) { return dataFolder + kSettingsTail; }

std::string uGetCOMMON_APPDATAFolderPath() {
  log::LogMethod method("uGetCOMMON_APPDATAFolderPath");
  std::string folder = platform::commonDataFolder();
  log::message(folder);
  return folder;
}

std::string uGetLOCAL_APPDATAFolderPath() {
  log::LogMethod method("uGetLOCAL_APPDATAFolderPath");
  std::string folder = platform::localDataFolder();
  // An empty folder is only logged; callers receive the empty string.
  if (folder.empty()) {
    log::error("SHGetFolderPath Failed");
    log::integer("HRes", -1);
  }
  return folder;
}

std::string Get_APPDATAFolderPath() {
  log::LogMethod method("Get_APPDATAFolderPath");
  if (DataFolderCache.empty()) DataFolderCache = uGetLOCAL_APPDATAFolderPath();
  // The folders are checked on every call, not only the first; the first failure skips the second
  // creation, and the error is logged while the path is still returned.
  if (!DataFolderCache.empty()) {
    std::string error;
    if (!platform::makePrivateFolder(DataFolderCache + "/Quillharbor", &error) ||
        !platform::makePrivateFolder(DataFolderCache + "/Quillharbor/Config", &error)) {
      log::error("Unable to create the data folder: " + error);
    }
  }
  log::text("APPDATA Path :", DataFolderCache);
  return DataFolderCache;
}

std::string UserSettingsFileName() { return SettingsFileNameFor(Get_APPDATAFolderPath()); }

std::string OptionsSettingsFileName() {
  log::LogMethod method("OptionsSettingsFileName");
  const std::string common = SettingsFileNameFor(uGetCOMMON_APPDATAFolderPath());
  // The machine-wide file wins only as a regular file; otherwise the user's own is used, which
  // also creates the user's Config folder.
  const std::string file = fileExists(common) ? common : UserSettingsFileName();
  log::text("Options file", file);
  return file;
}

void ClearDataFolderCache() { DataFolderCache.clear(); }

std::string Sto_GetFmtFileVersion(const std::string& fileName, const std::string& format) {
  log::LogMethod method("Sto_GetFmtFileVersion");
  const std::string own = platform::ownExecutablePath();
  std::string name = trimBlanksAndControls(fileName);
  // A blank name means this program itself.
  if (name.empty()) name = own;
  std::error_code ec;
  // Only this program carries a version of ours; other files have none.
  if (name.empty() || !fs::equivalent(name, own, ec) || ec) return {};

  const int numbers[] = {build::kVersionMajor, build::kVersionMinor, build::kVersionPatch,
                         build::kBuildNumber};
  std::string result;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // Each "%d" takes the next of the four numbers; a fifth "%d" and any other "%" are copied as
    // they stand. With numbers 2, 1, 0, 57, "%d.%d.%d (%d)" gives "2.1.0 (57)".
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && next < std::size(numbers)) {
      result += std::to_string(numbers[next++]);
      ++i;
    } else {
      result += format[i];
    }
  }
  return result;
}

bool processExists(const std::string& exeName) {
  log::LogMethod method("processExists");
  const bool found = platform::processExists(exeName);
  log::boolean(exeName, found);
  return found;
}

std::string GetOSName() {
  log::LogMethod method("GetOSName");
  using Family = platform::OsVersion::Family;
  const auto v = platform::osVersion();
  // Only the versions listed get a name; NT 6.2 and later fall through to "Unknown".
  if (v.family == Family::WindowsNT) {
    if (v.major <= 4) return "Windows NT";
    if (v.major == 5 && v.minor == 0) return "Windows 2000";
    if (v.major == 5 && v.minor == 1) return "Windows XP";
    if (v.major == 6 && v.minor == 0) return "Windows Vista";
    if (v.major == 6 && v.minor == 1) return "Windows 7";
  } else if (v.family == Family::Windows9x && v.major == 4) {
    if (v.minor == 0) return " Windows 95";
    // A second service-pack character of 'A' marks the Second Edition.
    if (v.minor == 10) return v.servicePack.size() > 1 && v.servicePack[1] == 'A' ? "Windows 98SE" : "Windows 98";
    if (v.minor == 90) return "Windows ME";
  }
  return "Unknown";
}

std::string GetCurrentUserName() {
  log::LogMethod method("GetCurrentUserName");
  return platform::currentUserName();
}

std::string GetRegistryParameter(const std::string& name) {
  log::LogMethod method("GetRegistryParameter");
  const auto value = platform::siteValue(name);
  if (!value) return {};
  log::text(name, *value);
  return *value;
}

std::string RetrieveClientName(const std::string& text) {
  log::LogMethod method("RetrieveClientName");
  log::text("Clientname1", text);
  const auto client = platform::remoteClientName();
  // Without a remote client the caller's text comes back unchanged.
  std::string result = client ? *client : text;
  log::text("Clientname2", result);
  return result;
}

}  // namespace qh::support
