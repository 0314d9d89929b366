#pragma once
// What the programs ask the system about their surroundings: the standard
// folders, the user, the host and a remote-desktop client.

#include <optional>
#include <string>

namespace qh::platform {

// The current user's data folder: $XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share; empty when neither is known.
std::string localDataFolder();

// The machine-wide data folder: $QUILLHARBOR_COMMON_DATA when set, else /var/lib.
std::string commonDataFolder();

// The user's folder for temporary files: $TMPDIR when set, else /tmp; no
// trailing separator.
std::string tempFolder();

// The name of the user the process runs as; empty when the system has none.
std::string currentUserName();

// gethostname(); empty on failure.
std::string hostName();

// The client machine of a remote-desktop session ($CLIENTNAME), when there is one.
std::optional<std::string> remoteClientName();

struct OsVersion {
  enum class Family { WindowsNT, Windows9x, Other };
  Family family = Family::Other;
  unsigned major = 0;
  unsigned minor = 0;
  std::string servicePack;
};

OsVersion osVersion();

// Absolute path of the running program's file.
std::string ownExecutablePath();

// The system's error texts ("Connection refused") in English whatever the
// locale: the toolkit passes them through, failures are told apart by them,
// and the log stays readable for support. Call after the Qt application
// object, which sets the locale from the environment.
void useEnglishSystemMessages();

}  // namespace qh::platform
