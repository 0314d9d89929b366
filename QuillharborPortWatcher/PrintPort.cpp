#include "PrintPort.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"
#include "platform/UserAccounts.h"

namespace qh::printport {

namespace fs = std::filesystem;

namespace {

std::string reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The Documents folder, opened without following a link and checked to be
// the user's own; -1 and the reason otherwise (errno ENOENT when missing).
int openDocuments(const std::string& folder, bool create, std::string* error) {
  if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = reason(folder, errno);
    return -1;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (error) {
      *error = folder + ": " +
               (err == ELOOP || err == ENOTDIR ? std::string("a link or a file stands in the folder's place")
                                               : std::strerror(err));
    }
    errno = err;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != platform::ownFilesUid()) {
    ::close(fd);
    if (error) *error = folder + ": the folder belongs to another user";
    errno = EPERM;
    return -1;
  }
  return fd;
}

// Nothing, or a regular file of the user with one name: anything else under
// the port's name was put there by somebody to be followed or overwritten.
bool portNameUsable(int folder, const std::string& name, const std::string& shown, bool* exists, std::string* error) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      if (error) *error = reason(shown, errno);
      return false;
    }
    if (exists) *exists = false;
    return true;
  }
  if (exists) *exists = true;
  const char* why = nullptr;
  if (S_ISLNK(st.st_mode)) why = "a link stands in the print file's place";
  else if (!S_ISREG(st.st_mode)) why = "not a regular file";
  else if (st.st_uid != platform::ownFilesUid()) why = "the file belongs to another user";
  else if (st.st_nlink > 1) why = "the file has other names";
  if (why == nullptr) return true;
  if (error) *error = shown + ": " + why;
  return false;
}

bool copyAll(int from, int to, std::string* error, const std::string& source, const std::string& target) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = reason(source, errno);
      return false;
    }
    if (!platform::writeAll(to, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      if (error) *error = reason(target, errno);
      return false;
    }
  }
}

// Renames without ever replacing a file that appeared meanwhile (a job
// waiting behind the port may just have taken its name). File systems
// without the flag get the same from a hard link.
bool renameNoReplace(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
  ::unlinkat(folder, from.c_str(), 0);
  return true;
}

// Writes `input` to a new temporary name in `folder` and gives it the name
// `name`, or `fallback` when `name` was taken meanwhile, flushing the file
// and then the folder. An existing file is never replaced.
bool writeDurablyAt(int folder, const std::string& folderPath, const std::string& name, int input,
                    const std::string& sourceShown, std::string* error, const std::string& fallback = {}) {
  const std::string temp = fs::path(platform::temporaryNameFor(name)).filename().string();
  const std::string shown = folderPath + "/" + name;
  Fd out(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    if (error) *error = reason(folderPath + "/" + temp, errno);
    return false;
  }
  bool ok = ::fchmod(out.get(), 0600) == 0 && copyAll(input, out.get(), error, sourceShown, shown);
  if (ok && ::fsync(out.get()) != 0) {
    ok = false;
    if (error) *error = reason(shown, errno);
  }
  if (ok && ::close(out.release()) != 0) {
    ok = false;
    if (error) *error = reason(shown, errno);
  }
  if (ok && !renameNoReplace(folder, temp, name) &&
      !(errno == EEXIST && !fallback.empty() && renameNoReplace(folder, temp, fallback))) {
    ok = false;
    if (error) *error = reason(shown, errno);
  }
  if (!ok) {
    ::unlinkat(folder, temp.c_str(), 0);
    return false;
  }
  if (::fsync(folder) != 0) {
    if (error) *error = reason(folderPath, errno);
    return false;
  }
  return true;
}

}  // namespace

std::string handedOffFileOf(const std::string& home) {
  return home + "/.local/share/Quillharbor/QuillharborPort.xps";
}

namespace {
bool hasWaitingJob(int folder);
}  // namespace

bool writePortFile(const std::string& home, int input, int jobId, std::string* error) {
  ::umask(077);
  const std::string documents = platform::documentsFolderOf(home);
  Fd folder(openDocuments(documents, true, error));
  if (folder.get() < 0) return false;
  const std::string shown = documents + "/" + kPortFileName;
  bool taken = false;
  if (!portNameUsable(folder.get(), kPortFileName, shown, &taken, error)) return false;
  // Older jobs waiting behind a port that is free for a moment (a hand-off
  // has just taken it and not yet given it to the next) go first: the
  // user's documents arrive in the order printed.
  taken = taken || hasWaitingJob(folder.get());
  const std::string queued = std::string(kPortFileName) + "." + std::to_string(jobId);
  const std::string name = taken ? queued : kPortFileName;
  if (taken && !portNameUsable(folder.get(), name, documents + "/" + name, nullptr, error)) return false;
  // The port may be given to a waiting job between the look above and the
  // rename: this job then waits behind it.
  return writeDurablyAt(folder.get(), documents, name, input, "the print job", error, taken ? std::string() : queued);
}

namespace {

// The entries of a folder held open (closedir when done), read from its
// start: the copy shares its position with `folder`, and an earlier listing
// left that at the end.
DIR* listingOf(int folder) {
  const int dup = ::dup(folder);
  DIR* entries = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (entries == nullptr) {
    if (dup >= 0) ::close(dup);
    return nullptr;
  }
  ::rewinddir(entries);
  return entries;
}

// A job waits behind the port ("QuillharborPort.<job>"), or was claimed
// by a hand-off that never finished.
bool hasWaitingJob(int folder) {
  DIR* entries = listingOf(folder);
  if (entries == nullptr) return false;
  const std::string prefix = std::string(kPortFileName) + ".";
  bool waiting = false;
  while (const dirent* e = ::readdir(entries)) {
    const std::string name = e->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const bool number = !rest.empty() && rest.size() <= 9 && rest.find_first_not_of("0123456789") == std::string::npos;
    const bool claimed = name.size() > prefix.size() + 11 && name.compare(name.size() - 11, 11, ".part.taken") == 0;
    if (number || claimed) {
      waiting = true;
      break;
    }
  }
  ::closedir(entries);
  return waiting;
}

// The oldest job waiting behind the port ("QuillharborPort.<job>") takes
// the port's name; true when there was one.
bool promoteWaitingJob(int folder) {
  DIR* entries = listingOf(folder);
  if (entries == nullptr) return false;
  const std::string prefix = std::string(kPortFileName) + ".";
  long oldest = -1;
  std::string claimed;  // a job claimed for a hand-off that never finished
  while (const dirent* e = ::readdir(entries)) {
    const std::string name = e->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    if (name.size() > prefix.size() + 11 && name.compare(name.size() - 11, 11, ".part.taken") == 0) {
      if (claimed.empty() || name < claimed) claimed = name;
      continue;
    }
    const std::string number = name.substr(prefix.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) continue;
    const long job = std::stol(number);
    if (oldest < 0 || job < oldest) oldest = job;
  }
  ::closedir(entries);
  // A claimed job is older than any waiting one: it goes first.
  if (!claimed.empty() && portNameUsable(folder, claimed, claimed, nullptr, nullptr) &&
      renameNoReplace(folder, claimed, kPortFileName)) {
    return true;
  }
  if (oldest < 0) return false;
  const std::string name = prefix + std::to_string(oldest);
  if (!portNameUsable(folder, name, name, nullptr, nullptr)) return false;
  return renameNoReplace(folder, name, kPortFileName);
}

// Copies cut off (the time limit killed them) leave their temporary names
// behind: "<name>.<random>.part". Those older than `age` go; a younger one
// may belong to a copy that is still being written.
void removeLeftParts(int folder, const std::string& name, std::chrono::seconds age) {
  DIR* entries = listingOf(folder);
  if (entries == nullptr) return;
  const std::string prefix = name + ".";
  const std::string suffix = ".part";
  const auto now = std::chrono::system_clock::now();
  while (const dirent* e = ::readdir(entries)) {
    const std::string entry = e->d_name;
    if (entry.size() <= prefix.size() + suffix.size() || entry.rfind(prefix, 0) != 0 ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    struct stat st {};
    if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - std::chrono::system_clock::from_time_t(st.st_mtime) < age) continue;
    ::unlinkat(folder, entry.c_str(), 0);
  }
  ::closedir(entries);
}

}  // namespace

Taken takePortFile(const std::string& home, std::string* error) {
  ::umask(077);
  const std::string documents = platform::documentsFolderOf(home);
  std::string why;
  Fd folder(openDocuments(documents, false, &why));
  if (folder.get() < 0) {
    if (errno == ENOENT) return Taken::NoPortFile;
    if (error) *error = why;
    return Taken::Refused;
  }
  const std::string shown = documents + "/" + kPortFileName;
  bool exists = false;
  if (!portNameUsable(folder.get(), kPortFileName, shown, &exists, error)) return Taken::Refused;
  // A job may wait behind an empty port (its turn came while the service
  // was away, or a hand-off stopped half-way): it takes the port now.
  if (!exists && (!promoteWaitingJob(folder.get()) ||
                  !portNameUsable(folder.get(), kPortFileName, shown, &exists, error) || !exists)) {
    return Taken::NoPortFile;
  }

  // The program reads one print file at a time: the next one waits until it
  // has taken the previous one.
  const fs::path target = handedOffFileOf(home);
  if (struct stat previous {}; ::lstat(target.c_str(), &previous) == 0) {
    if (S_ISREG(previous.st_mode) && previous.st_uid == platform::ownFilesUid() && previous.st_nlink == 1) {
      if (error) *error = target.string() + ": the previous print file has not been read yet";
      return Taken::Busy;
    }
    if (error) *error = target.string() + ": a link or a file not the user's own stands in the print file's place";
    return Taken::Refused;
  }

  const std::string claimed = fs::path(platform::temporaryNameFor(kPortFileName)).filename().string() + ".taken";
  if (::renameat(folder.get(), kPortFileName, folder.get(), claimed.c_str()) != 0) {
    if (errno == ENOENT) return Taken::NoPortFile;
    if (error) *error = reason(shown, errno);
    return Taken::Refused;
  }
  const std::string claimedShown = documents + "/" + claimed;
  // The backend's copy into the port may be under way: only an old part goes.
  removeLeftParts(folder.get(), kPortFileName, std::chrono::minutes(10));
  // A job written meanwhile is newer than the refused one: it keeps the name.
  // Failing that, the claimed name stays and the next look promotes it.
  auto putBack = [&] { renameNoReplace(folder.get(), claimed, kPortFileName); };
  // The name was checked before the rename; what was renamed is checked again
  // once open, since the user may have swapped it in between.
  Fd source(::openat(folder.get(), claimed.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (source.get() < 0 || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != platform::ownFilesUid() ||
      st.st_nlink > 1) {
    if (error) *error = claimedShown + ": not a regular file of the user's own";
    putBack();
    return Taken::Refused;
  }

  if (!platform::makePrivateFolder(target.parent_path(), error)) {
    putBack();
    return Taken::Refused;
  }
  Fd targetFolder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (targetFolder.get() < 0) {
    if (error) *error = reason(target.parent_path().string(), errno);
    putBack();
    return Taken::Refused;
  }
  // Only this service copies into the user's private folder, one job at a
  // time: any part there is left from a copy that was cut off.
  removeLeftParts(targetFolder.get(), target.filename().string(), std::chrono::seconds(0));
  if (!portNameUsable(targetFolder.get(), target.filename().string(), target.string(), nullptr, error) ||
      !writeDurablyAt(targetFolder.get(), target.parent_path().string(), target.filename().string(), source.get(),
                      claimedShown, error)) {
    putBack();
    return Taken::Refused;
  }
  ::unlinkat(folder.get(), claimed.c_str(), 0);
  const bool more = promoteWaitingJob(folder.get());
  ::fsync(folder.get());
  return more ? Taken::MovedMoreWaiting : Taken::Moved;
}

namespace {

// A folder of root's that only root can enter, made when missing.
bool rootsOwnFolder(const std::string& folder, bool create, std::string* error) {
  if (create) {
    std::error_code ec;
    fs::create_directories(fs::path(folder).parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = reason(folder, errno);
      return false;
    }
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (error) *error = reason(folder, errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & 0077) != 0) {
    if (error) *error = folder + ": not a folder of root's alone";
    return false;
  }
  return true;
}

std::string heldFolderOf(const std::string& folder, uid_t uid) { return folder + "/" + std::to_string(uid); }

}  // namespace

bool holdJob(const std::string& folder, uid_t uid, const HeldJob& job, int input, std::string* error) {
  const std::string mine = heldFolderOf(folder, uid);
  if (!rootsOwnFolder(folder, true, error) || !rootsOwnFolder(mine, true, error)) return false;
  if (::lseek(input, 0, SEEK_SET) != 0) {
    if (error) *error = reason("the print job", errno);
    return false;
  }
  const std::string name = std::to_string(job.jobId);
  const auto oneLine = [](std::string text) {
    for (auto& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
  };
  const std::string about =
      "user=" + oneLine(job.user) + "\ntitle=" + oneLine(job.title) + "\nreason=" + oneLine(job.reason) + "\n";
  Fd dir(::open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) {
    if (error) *error = reason(mine, errno);
    return false;
  }
  // The description before the document: a held document is never without it.
  if (!platform::writeFileDurably(mine + "/" + name + ".about", about, error)) return false;
  return writeDurablyAt(dir.get(), mine, name + ".job", input, "the print job", error);
}

std::vector<HeldJob> heldJobsOf(const std::string& folder, uid_t uid) {
  const std::string mine = heldFolderOf(folder, uid);
  std::vector<HeldJob> held;
  if (!rootsOwnFolder(folder, false, nullptr) || !rootsOwnFolder(mine, false, nullptr)) return held;
  std::error_code ec;
  for (fs::directory_iterator it(mine, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (it->path().extension() != ".job" || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    HeldJob job;
    job.jobId = std::atoi(name.c_str());
    if (job.jobId <= 0 || name != std::to_string(job.jobId) + ".job") continue;
    job.file = it->path().string();
    std::string about;
    if (Fd fd(::open((mine + "/" + std::to_string(job.jobId) + ".about").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        fd.get() >= 0) {
      char buffer[8192];
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n > 0) about.assign(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t start = 0; start < about.size();) {
      const std::size_t end = std::min(about.find('\n', start), about.size());
      const std::string line = about.substr(start, end - start);
      if (line.rfind("user=", 0) == 0) job.user = line.substr(5);
      if (line.rfind("title=", 0) == 0) job.title = line.substr(6);
      if (line.rfind("reason=", 0) == 0) job.reason = line.substr(7);
      start = end + 1;
    }
    held.push_back(job);
  }
  std::sort(held.begin(), held.end(), [](const HeldJob& a, const HeldJob& b) { return a.jobId < b.jobId; });
  return held;
}

void forgetHeldJob(const HeldJob& job) {
  const fs::path file(job.file);
  ::unlink(file.c_str());
  ::unlink((file.parent_path() / (file.stem().string() + ".about")).c_str());
  platform::syncFolder(file.parent_path());
}

int listenForNudges(const std::string& path, std::string* error) {
  const std::string folder = fs::path(path).parent_path().string();
  if (!rootsOwnFolder(folder, true, error)) return -1;
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    if (error) *error = path + ": the name is too long for a socket";
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = reason("socket", errno);
    return -1;
  }
  ::unlink(path.c_str());  // left by an earlier run; the folder is root's alone
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (error) *error = reason(path, errno);
    ::close(fd);
    return -1;
  }
  ::chmod(path.c_str(), 0600);
  return fd;
}

void nudge(const std::string& path, const std::string& printer) {
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::sendto(fd, printer.data(), printer.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
  ::close(fd);
}

}  // namespace qh::printport
