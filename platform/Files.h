#pragma once
// File operations for a machine shared by several users: a user's patient
// data lives in folders and files that only that user can open, nothing is
// opened through a link someone else planted, and what must survive a crash
// reaches the disk before anybody is told it is safe.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace qh::platform {

// Whose files this process makes and counts as its own: its file-system
// uid, which is its effective uid unless root's work for a user took that
// user's (see Identity::Files in UserAccounts.h).
uid_t ownFilesUid();

// Writes every byte to the descriptor, going on after interruptions and
// short writes; false (errno set) when the system refuses.
bool writeAll(int fd, std::string_view bytes);

// Makes sure `folder` is a folder of this user that nobody else can enter:
// creates it (and missing parents) with mode 0700, and takes group and other
// rights away from an existing one. A link, a file, or a folder of another
// user in its place is refused with the reason in `error`.
bool makePrivateFolder(const std::filesystem::path& folder, std::string* error);

// Opens a file of this user without following a link in its last component
// (flags as for open(2); O_NOFOLLOW and O_CLOEXEC are added, new files get
// mode 0600). A file that is not a regular file owned by this user, or that
// has other names (hard links), is refused: -1 with errno EPERM and the
// reason in `error`.
int openOwnFile(const std::filesystem::path& file, int flags, std::string* error);

// True when the file is a regular file of this user (checked without
// following a link); the reason otherwise.
bool isOwnFile(const std::filesystem::path& file, std::string* why);

// Flushes a folder's entries (a rename or a new name) to the disk.
bool syncFolder(const std::filesystem::path& folder);

// Writes `content` to a new temporary name beside `file`, flushes it, renames
// it over `file` and flushes the folder: after a true return the file is on
// the disk whole, and at no time does a half-written file carry its name.
bool writeFileDurably(const std::filesystem::path& file, std::string_view content, std::string* error);

// The temporary name writeFileDurably and its kind use: "<file>.<random>.part".
std::filesystem::path temporaryNameFor(const std::filesystem::path& file);

}  // namespace qh::platform
