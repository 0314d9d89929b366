#pragma once
// Where the program keeps its files and what it asks the system about its
// surroundings. Every routine logs its entry and exit under its own name.

#include <string>

namespace qh::support {

inline constexpr const char* kProductName = "Quillharbor";

// The data folder, chosen once per process: the user's own data folder,
// unless only the machine-wide one holds a settings file. Creates
// "<folder>/Quillharbor/Config" when missing. No trailing separator.
std::string Get_APPDATAFolderPath();
// Forgets the choice, as at the end of the program.
void ClearDataFolderCache();

std::string uGetCOMMON_APPDATAFolderPath();
std::string uGetLOCAL_APPDATAFolderPath();

// "<data folder>/Quillharbor/Config/Quillharbor.ini"
std::string SettingsFileNameFor(const std::string& dataFolder);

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
