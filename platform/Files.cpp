/*
 * File helpers for a user's own files: creating a private folder, opening only a regular file
 * owned by the filesystem uid, and replacing a file's content durably. writeFileDurably writes a
 * uniquely named temporary file beside the target and syncs it. It then renames the temporary file
 * over the target and syncs the folder, so the name refers to either the old content or the
 * complete new content.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qh::platform {

uid_t ownFilesUid() {
  // An impossible id changes nothing and answers with the current one.
  return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}


namespace fs = std::filesystem;

// Loops over partial writes and retries writes interrupted by signals; on any other failure it
// returns false with errno set.
bool writeAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool makePrivateFolder(const fs::path& folder, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = folder.string() + ": " + why;
    return false;
  };
  std::error_code ec;
  // Errors from creating the parents are ignored; the mkdir below reports any real failure.
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // A new folder is itself a name in its parent: make that last too.
    syncFolder(folder.parent_path());
  } else if (errno != EEXIST) {
    return fail(std::strerror(errno));
  }
  // The folder is opened without following a link, so a symlink in its place fails as "not a
  // folder" (ELOOP).
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(errno == ENOTDIR || errno == ELOOP ? "not a folder" : std::strerror(errno));
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && st.st_uid != ownFilesUid()) {
    ::close(fd);
    return fail("the folder belongs to another user");
  }
  // Only the group and other bits are removed: mode 0755 becomes 0700, while the owner's bits
  // stay.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 0700) == 0;
  // errno is saved here because close can change it.
  const int err = errno;
  ::close(fd);
  return ok ? true : fail(std::strerror(err));
}

bool isOwnFile(const fs::path& file, std::string* why) {
  struct stat st {};
  // lstat does not follow a link, so a link fails the regular-file test below.
  if (::lstat(file.c_str(), &st) != 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (why) *why = "not a regular file";
    return false;
  }
  if (st.st_uid != ownFilesUid()) {
    if (why) *why = "the file belongs to another user";
    return false;
  }
  return true;
}

int openOwnFile(const fs::path& file, int flags, std::string* error) {
  // The mode 0600 applies only when O_CREAT creates the file.
  const int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    if (error) *error = file.string() + ": " + (err == ELOOP ? "a link stands in its place" : std::strerror(err));
    errno = err;
    return -1;
  }
  struct stat st {};
  const char* why = nullptr;
  if (::fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "not a regular file";
  else if (st.st_uid != ownFilesUid()) why = "the file belongs to another user";
  else if (st.st_nlink > 1) why = "the file has other names";
  if (why != nullptr) {
    ::close(fd);
    if (error) *error = file.string() + ": " + why;
    // Every failed check reports EPERM in errno.
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool syncFolder(const fs::path& folder) {
  // An empty folder, which is the parent of a bare file name, means the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

fs::path temporaryNameFor(const fs::path& file) {
  unsigned char bytes[6] = {};
  // Six random bytes give twelve hex characters, as in "notes.txt.1a2b3c4d5e6f.part". When
  // getrandom fails, the bytes of the process id are used instead.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto t = static_cast<unsigned long>(::getpid());
    std::memcpy(bytes, &t, sizeof bytes < sizeof t ? sizeof bytes : sizeof t);
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                bytes[5]);
  return file.string() + "." + suffix + ".part";
}

bool writeFileDurably(const fs::path& file, std::string_view content, std::string* error) {
  const fs::path temp = temporaryNameFor(file);
  // O_EXCL makes a name collision fail, instead of writing into a file that already exists.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = temp.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
  // errno from the write or the fsync is kept unless close or rename fails later.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error) *error = file.string() + ": " + std::strerror(err);
    return false;
  }
  // If this folder sync fails, the target already holds the new content.
  if (!syncFolder(file.parent_path())) {
    if (error) *error = file.parent_path().string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace qh::platform
