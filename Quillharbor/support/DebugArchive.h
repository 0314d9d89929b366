#pragma once
// The archive of the program's working files a user sends to support: the
// settings, the spool, the print file and its header. It holds patient data,
// so it is written for its user's eyes only.

#include <string>
#include <vector>

namespace qh::support {

inline constexpr int kMaxDebugArchiveFiles = 100;

// Appends the regular files of "<data folder>/<folder>" whose names match
// `pattern` (a shell wildcard), in name order, to `names`, never beyond
// kMaxDebugArchiveFiles; `count` follows the list's length. Files of other
// users and links are left out.
void RetrieveFileNames(const std::string& folder, const std::string& pattern, std::vector<std::string>& names,
                       int& count);

// The files the debug archive holds, in the order they are collected.
std::vector<std::string> CollectDebugFiles();

// Writes a ZIP archive of `files` at `target` (mode 0600, replacing an
// earlier file of that name only as a whole); entries are named by their
// path below `baseFolder`. False with the reason when any file cannot be
// read or the archive cannot be written.
bool WriteDebugArchive(const std::string& target, const std::vector<std::string>& files,
                       const std::string& baseFolder, std::string* error);

}  // namespace qh::support
