#pragma once
// Where the program keeps its files and what it asks the system about its
// surroundings. Every routine logs its entry and exit under its own name.

#include <string>

namespace qh::support {

inline constexpr const char* kProductName = "Quillharbor";

// The data folder: the user's own, whatever folder the options come from,
// since several users share the machine and each one's documents, spool,
// logs and saved queries must stay theirs. Chosen once per process. Creates
// "<folder>/Quillharbor/Config" when missing, "Quillharbor" and "Config"
// readable by the user only. No trailing separator.
std::string Get_APPDATAFolderPath();
// Forgets the choice, as at the end of the program.
void ClearDataFolderCache();

std::string uGetCOMMON_APPDATAFolderPath();
std::string uGetLOCAL_APPDATAFolderPath();

// "<data folder>/Quillharbor/Config/Quillharbor.ini"
std::string SettingsFileNameFor(const std::string& dataFolder);
// The user's own settings file: the selection form's state always lives here.
std::string UserSettingsFileName();
// Where the options are read from: the administrator's machine-wide file
// when it exists, else the user's own.
std::string OptionsSettingsFileName();

// The version compiled into this program, four numbers put into `format` at
// its "%d" placeholders in turn; empty for a file that is not this program.
std::string Sto_GetFmtFileVersion(const std::string& fileName, const std::string& format);

bool processExists(const std::string& exeName);
std::string GetOSName();
std::string GetCurrentUserName();
// A value of the site's settings, or empty.
std::string GetRegistryParameter(const std::string& name);
// The remote-desktop client's name when there is one, else `text` unchanged.
std::string RetrieveClientName(const std::string& text);

}  // namespace qh::support
